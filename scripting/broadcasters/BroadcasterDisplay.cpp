#include "scripting/broadcasters/BroadcasterDisplay.h"
#include "scripting/broadcasters/BroadcasterItems.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "language/interpreter/ValueNesting.h"

namespace orvo
{
namespace ScriptingObjects
{

namespace
{
    const juce::Colour displayWhite (juce::Colours::white);

    juce::Path displayResetIcon()
    {
        juce::Path p;
        p.addCentredArc (50.0f, 50.0f, 40.0f, 40.0f, 0.0f, 0.5f, 5.8f, true);
        p.addTriangle (50.0f, 0.0f, 75.0f, 10.0f, 50.0f, 25.0f);
        return p;
    }

    juce::Path displayBreakpointIcon()
    {
        juce::Path p;
        p.addEllipse (0.0f, 0.0f, 100.0f, 100.0f);
        return p;
    }

    juce::Path displayWorkspaceIcon()
    {
        juce::Path p;
        p.addRectangle (0.0f, 0.0f, 100.0f, 20.0f);
        p.addRectangle (0.0f, 30.0f, 45.0f, 70.0f);
        p.addRectangle (55.0f, 30.0f, 45.0f, 70.0f);
        return p;
    }

    juce::Path displayEnableIcon()
    {
        juce::Path p;
        p.addCentredArc (50.0f, 55.0f, 40.0f, 40.0f, 0.0f, 0.6f, 5.7f, true);
        p.addRectangle (45.0f, 0.0f, 10.0f, 50.0f);
        return p;
    }

    juce::Path displayDelayIcon()
    {
        juce::Path p;
        p.addEllipse (0.0f, 0.0f, 100.0f, 100.0f);
        p.addRectangle (45.0f, 15.0f, 10.0f, 40.0f);
        p.addRectangle (45.0f, 45.0f, 30.0f, 10.0f);
        p.setUsingNonZeroWinding (false);
        return p;
    }

    juce::Font displayFont()      { return juce::Font ("Consolas", 14.0f, juce::Font::plain); }

    /** The value as JSON; a value that holds itself or is nested too deep for the recursive
        writer shows why it is not written instead.
    */
    juce::String displayJson (const juce::var& v, bool allOnOneLine)
    {
        const auto shape = ValueNesting::getShape (v);

        if (shape != ValueNesting::Shape::tree)
            return ValueNesting::getErrorText (shape);

        return juce::JSON::toString (v, allOnOneLine, 15);
    }
}

//==============================================================================
juce::Component* ScriptBroadcaster::createPopupComponent (const juce::MouseEvent&, juce::Component*)
{
    auto* owner = getScriptProcessor();
    auto* mc = owner != nullptr ? owner->getMainControllerForScripts() : nullptr;
    return new Display (mc != nullptr ? mc->getGlobalUIUpdater() : nullptr, this);
}

//==============================================================================
juce::Path ScriptBroadcaster::Display::createPath (const juce::String& name)
{
    // Every name the display knows is listed at the first look-up, as the icon factories of
    // the interface do.
    for (auto* id : { "workspace", "reset", "breakpoint", "enable", "delay" })
        iconIds.addIfNotAlreadyThere (id);

    if (name == "workspace")    return displayWorkspaceIcon();
    if (name == "reset")        return displayResetIcon();
    if (name == "breakpoint")   return displayBreakpointIcon();
    if (name == "enable")       return displayEnableIcon();
    if (name == "delay")        return displayDelayIcon();

    return {};
}

//==============================================================================
ScriptBroadcaster::Display::Row::Row (TargetBase* t)
    : item (t)
{
    addAndMakeVisible (enableButton);
    addAndMakeVisible (workspaceButton);
}

juce::String ScriptBroadcaster::Display::Row::getText() const
{
    auto* t = item.get();

    if (t == nullptr)
        return "Dangling";

    const auto& object = t->targetObject;

    if (auto* d = dynamic_cast<DebugableObjectBase*> (object.getObject()))
        return d->getDebugName();

    if (object.isObject() || object.isArray())
        return displayJson (object, true);

    return object.toString();
}

bool ScriptBroadcaster::Display::Row::showsPendingCall() const
{
    auto* delayed = dynamic_cast<DelayedItem*> (item.get());
    return delayed != nullptr && delayed->hasPendingCall();
}

void ScriptBroadcaster::Display::Row::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (displayWhite.withAlpha (0.1f));
    g.fillRoundedRectangle (area, 3.0f);
    g.drawRoundedRectangle (area, 3.0f, 1.0f);

    auto icon = getLocalBounds().removeFromLeft (rowHeight).toFloat().reduced (9.0f);
    g.setColour (showsPendingCall() ? juce::Colour (pendingColour) : displayWhite.withAlpha (0.3f));
    g.fillEllipse (icon);

    g.setFont (displayFont());
    g.setColour (displayWhite.withAlpha (0.7f));
    g.drawText (shownText, getLocalBounds().withTrimmedLeft (rowHeight + 10).withTrimmedRight (20), juce::Justification::centredLeft, true);
}

void ScriptBroadcaster::Display::Row::resized()
{
    auto b = getLocalBounds();
    enableButton.setBounds (b.removeFromLeft (rowHeight).reduced (3));
    workspaceButton.setBounds (b.removeFromRight (rowHeight).reduced (3));
}

//==============================================================================
ScriptBroadcaster::Display::Display (PooledUIUpdater* updater, ScriptBroadcaster* b)
    : ComponentForDebugInformation (b, dynamic_cast<ApiProviderBase::Holder*> (b != nullptr ? b->getScriptProcessor() : nullptr)),
      SimpleTimer (updater, true),
      broadcaster (b),
      uiUpdater (updater),
      resetButton ("reset", displayWhite.withAlpha (0.5f), displayWhite.withAlpha (0.8f), displayWhite),
      breakpointButton ("breakpoint", displayWhite.withAlpha (0.5f), displayWhite.withAlpha (0.8f), displayWhite)
{
    resetButton.setShape (createPath ("reset"), false, true, false);
    breakpointButton.setShape (createPath ("breakpoint"), false, true, false);
    breakpointButton.setClickingTogglesState (true);
    resetButton.setTooltip ("Reset to initial value");
    breakpointButton.setTooltip ("Set a breakpoint when a message is sent");

    resetButton.onClick = [this]
    {
        // The reset runs the targets at once, on the message thread: as any other script call
        // it waits for the script lock.
        // Typed, so that a script thread holding the lock and asking for the message thread
        // gives up instead of hanging both.
        if (auto* bc = broadcaster.get())
        {
            const ScopedScriptLock sl (bc->getScriptProcessor());

            if (sl.isHeld())
                bc->reset();
        }
    };

    addAndMakeVisible (resetButton);
    addAndMakeVisible (breakpointButton);

    valueLabel.setColour (juce::Label::textColourId, juce::Colours::black);
    valueLabel.setColour (juce::Label::backgroundColourId, displayWhite.withAlpha (0.35f));
    valueLabel.setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (0xff90ffb1));
    valueLabel.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff90ffb1));
    valueLabel.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff90ffb1));
    valueLabel.setColour (juce::TextEditor::outlineColourId, juce::Colours::black.withAlpha (0.8f));
    valueLabel.setEditable (true, true, false);
    valueLabel.setFont (displayFont());
    valueLabel.addListener (this);
    addAndMakeVisible (valueLabel);

    onInputError = [] (const juce::String& message)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Error at evaluating input", message);
    };

    addAndMakeVisible (bodies);

    rebuildRows();
    timerCallback();
}

ScriptBroadcaster::Display::~Display()
{
    valueLabel.removeListener (this);
}

juce::String ScriptBroadcaster::Display::getValueText (const juce::Array<juce::var>& values)
{
    const juce::var list (values);

    if (const auto shape = ValueNesting::getShape (list); shape != ValueNesting::Shape::tree)
        return ValueNesting::getErrorText (shape);

    const auto json = displayJson (list, true).trim();
    return json.substring (1, json.length() - 1).trim();
}

void ScriptBroadcaster::Display::refresh()
{
    // The search may run while painting: the rows and bodies are rebuilt on the next tick.
    broadcaster = dynamic_cast<ScriptBroadcaster*> (getObject());
    numItemsInBodies = -1;
    rowsOutdated = true;
}

void ScriptBroadcaster::Display::timerCallback()
{
    // Before any lock: the search waits for the debug lock, which a compile may hold.
    searchAgain();

    auto* b = broadcaster.get();

    if (b == nullptr || rowsOutdated || rows.size() != b->getNumTargets())
        rebuildRows();

    if (b != nullptr && ! valueLabel.isBeingEdited())
    {
        // The values' lists and objects are the script's, which it may change on its own thread
        // meanwhile: they are read under the script lock, and while the script runs this refresh
        // leaves the text as it is rather than wait on the message thread.
        const auto* scriptLock = getScriptLock (b->getScriptProcessor());
        juce::CriticalSection unused;
        const LockHelpers::ScopedTrySectionLock sl (scriptLock != nullptr ? *scriptLock : unused);

        // A compile holds the debug lock for writing while it may wait for the script lock:
        // the debug lock is only tried, and a compile under way leaves the text as it is too.
        const juce::ScopedTryReadLock dl (getPaintLock());

        if (! sl.isLocked() || ! dl.isLocked())
        {
            flash *= 0.8f;
            repaint();
            return;
        }

        for (auto* r : rows)
            r->refreshShownText();

        if (numItemsInBodies != b->getNumSources() + b->getNumTargets())
            rebuildBodies();
        else if (bodies.getHeight() != bodies.getPreferredHeight() || getWidth() < bodies.getPreferredWidth()
                 || bodies.getBottom() > getHeight())
            updateSize();   // a body grew (a longer value text) and laid the list out again

        const auto text = getValueText (b->getLastValues());

        // New values light the top line.
        if (text != valueLabel.getText())
        {
            valueLabel.setText (text, juce::dontSendNotification);
            flash = 1.0f;
        }
    }

    flash *= 0.8f;
    repaint();
}

void ScriptBroadcaster::Display::rebuildRows()
{
    rowsOutdated = false;
    rows.clear();

    if (auto* b = broadcaster.get())
        for (int i = 0; i < b->getNumTargets(); ++i)
            addAndMakeVisible (rows.add (new Row (b->getTarget (i).get())));

    updateSize();
}

void ScriptBroadcaster::Display::rebuildBodies()
{
    bodies.clearChildrenWithPreferredSize();
    numItemsInBodies = 0;

    if (auto* b = broadcaster.get())
    {
        auto* owner = b->getScriptProcessor();
        const BodyContext context { owner != nullptr ? owner->getMainControllerForScripts() : nullptr,
                                    uiUpdater, b->getScriptEngine(), getScriptLock (owner) };

        auto addBodiesOf = [&] (const ItemBase& item)
        {
            // Each item's children go only to the creators of that item's kind.
            ComponentWithPreferredSize::BodyFactory factory;
            item.registerSpecialBodyItems (factory, context);

            if (factory.getNumCreators() == 0)
                return;

            for (const auto& child : item.getDebugChildren())
                if (auto body = factory.create (child))
                    bodies.addChildWithPreferredSize (std::move (body));
        };

        for (int i = 0; i < b->getNumSources(); ++i)
            if (auto s = b->getSource (i))
                addBodiesOf (*s);

        for (int i = 0; i < b->getNumTargets(); ++i)
            if (auto t = b->getTarget (i))
                addBodiesOf (*t);

        numItemsInBodies = b->getNumSources() + b->getNumTargets();
    }

    updateSize();
}

void ScriptBroadcaster::Display::updateSize()
{
    const auto bodyHeight = bodies.getPreferredHeight();
    const auto width = juce::jmax (400, bodies.getPreferredWidth());
    // The value line ends at 61 + the rows; the bodies start 5 below it.
    setSize (width, rowHeight * rows.size() + 60 + (bodyHeight > 0 ? bodyHeight + 6 : 0));
    resized();
}

void ScriptBroadcaster::Display::sendInput (const juce::String& text)
{
    juce::JavascriptEngine evaluator;
    auto result = juce::Result::ok();
    const auto value = evaluator.evaluate ("[" + text + "]", &result);

    if (result.failed())
    {
        if (onInputError != nullptr)
            onInputError (result.getErrorMessage());

        return;
    }

    searchAgain();

    if (auto* b = broadcaster.get())
    {
        // A broadcaster that forces synchronous delivery runs its targets here and now. Typed,
        // as for the reset.
        const ScopedScriptLock sl (b->getScriptProcessor());

        if (! sl.isHeld())
            return;

        // Held by a compile that waits for the script lock: the broadcaster is on its way out,
        // and the input goes with it.
        const juce::ScopedTryReadLock dl (getPaintLock());

        if (! dl.isLocked())
            return;

        try
        {
            b->sendMessageInternal (value, false);
        }
        catch (const juce::String& error)
        {
            if (onInputError != nullptr)
                onInputError (error);
        }
    }
}

void ScriptBroadcaster::Display::labelTextChanged (juce::Label* l)
{
    if (l == &valueLabel)
        sendInput (valueLabel.getText());
}

void ScriptBroadcaster::Display::paint (juce::Graphics& g)
{
    searchAgain();

    // Tried, not waited for, as in the refresh: a compile may hold it for writing.
    const juce::ScopedTryReadLock dl (getPaintLock());

    auto top = getLocalBounds().removeFromTop (rowHeight);
    g.setColour (displayWhite.withAlpha (0.3f * flash));
    g.fillRect (top);

    g.setColour (displayWhite.withAlpha (0.8f));
    g.setFont (juce::Font (14.0f));

    if (auto* b = broadcaster.get(); dl.isLocked() && b != nullptr && b->getNumSources() > 0)
        g.drawText ("Source: " + b->getSource (0)->getItemType().toString(), top, juce::Justification::centred);

    auto valueLine = getLocalBounds().withTrimmedTop (rowHeight * (rows.size() + 1) + 5);
    g.drawText ("Current Value: ", valueLine.removeFromLeft (captionWidth).removeFromTop (rowHeight), juce::Justification::centredRight);
}

void ScriptBroadcaster::Display::resized()
{
    auto b = getLocalBounds();
    auto top = b.removeFromTop (rowHeight);
    resetButton.setBounds (top.removeFromLeft (rowHeight).reduced (4));
    breakpointButton.setBounds (top.removeFromLeft (rowHeight).reduced (4));

    for (auto* r : rows)
        r->setBounds (b.removeFromTop (rowHeight));

    b.removeFromTop (5);
    auto valueLine = b.removeFromTop (rowHeight);
    valueLine.removeFromLeft (captionWidth + 5);
    valueLabel.setBounds (valueLine);

    b.removeFromTop (5);
    bodies.setBounds (b.withHeight (bodies.getPreferredHeight()).withWidth (juce::jmax (b.getWidth(), bodies.getPreferredWidth())));
}

} // namespace ScriptingObjects
} // namespace orvo
