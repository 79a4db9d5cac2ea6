/*
 * Turns data values into small display components. The static creators test a value's type and
 * hand back null when it does not fit, so the constructors behind them receive pointers that were
 * already checked. A constructor first gathers its text or rows and then sets the preferred size,
 * which is measured from them. The polling bodies also store the state they start with; on each
 * timer tick they compare the live state with it, store a difference and repaint. Where a body
 * flashes, the change triggers a Blink, and the same tick already takes the first step of its
 * fade.
 */
#include "scripting/broadcasters/BroadcasterMapBodies.h"

#include "engine/main_controller/MainController.h"
#include "engine/processors/helpers/ProcessorHelpers.h"
#include "engine/processors/synths/ModulatorSynthChain.h"

namespace orvo
{
namespace ScriptingObjects
{

using ScriptComponent = ScriptingApi::Content::ScriptComponent;

namespace
{
    const juce::Colour bodyWhite (juce::Colours::white);

    /** The text's width in the bodies' font. */
    int textWidth (const juce::String& text)
    {
        // Rounded up, so a name is not given less room than it measures: 61.2 becomes 62. The
        // measuring uses the same font as the painting, and the two must stay the same.
        return juce::roundToInt (std::ceil (BroadcasterMapBody::getFont().getStringWidthFloat (text)));
    }
}

//==============================================================================
bool BroadcasterMapBody::Blink::decay() noexcept
{
    // A dark flash reports no change, which keeps idle bodies from repainting on every tick.
    if (alpha <= 0.0f)
        return false;

    // A full flash fades in about 20 ticks. The clamp stops the last step from going below zero,
    // and that step still returns true so that the dark state gets painted.
    alpha = juce::jmax (0.0f, alpha - decayPerTick);
    return true;
}

juce::Font BroadcasterMapBody::getFont()
{
    return juce::Font ("Consolas", 14.0f, juce::Font::plain);
}

juce::Rectangle<float> BroadcasterMapBody::leftSquare (juce::Rectangle<float> area)
{
    const auto side = juce::jmin (area.getWidth(), area.getHeight());
    // The square is centred vertically when the area is taller than wide: 20 by 50 at the origin
    // gives a side of 20 at y = 25 - 10 = 15. An area of 100 by 28 gives a side of 28 at y = 0.
    return area.withWidth (side).withHeight (side).withY (area.getCentreY() - side * 0.5f);
}

std::unique_ptr<juce::ShapeButton> BroadcasterMapBody::createGotoButton()
{
    // An arrow pointing right; a click is left to whoever jumps to script places.
    juce::Path arrow;
    arrow.addArrow ({ 0.0f, 50.0f, 100.0f, 50.0f }, 25.0f, 70.0f, 45.0f);

    auto b = std::make_unique<juce::ShapeButton> ("goto", bodyWhite.withAlpha (0.5f), bodyWhite.withAlpha (0.8f), bodyWhite);
    // The button keeps its own size and scales the arrow into it with its proportions kept, so the
    // path's 100 units set only the shape. The owner has to give the button its bounds.
    b->setShape (arrow, false, true, false);
    return b;
}

//==============================================================================
ParameterConnection::ParameterConnection (PooledUIUpdater* updater, Processor* p, int index)
    : SimpleTimer (updater, true),
      processor (p),
      parameterIndex (index),
      lastValue (p != nullptr ? p->getAttribute (index) : 0.0f)
{
}

juce::String ParameterConnection::getText() const
{
    // The reference is weak because the module may be deleted while its row still exists.
    auto* p = processor.get();

    if (p == nullptr)
        return {};

    return p->getId() + "." + p->getParameterId (parameterIndex).toString() + ": "
         + juce::String (p->getAttribute (parameterIndex), 1);
}

int ParameterConnection::getPreferredWidth() const
{
    // The painting trims 9 pixels on each side, so 12 of the 30 are spare. The width follows the
    // current value, and a text that later outgrows the row is cut with an ellipsis.
    return textWidth (getText()) + 30;
}

void ParameterConnection::timerCallback()
{
    if (auto* p = processor.get())
    {
        const auto v = p->getAttribute (parameterIndex);

        // Compares the full value, not the displayed text: a step from 0.51 to 0.52 flashes
        // although the row shows 0.5 both times.
        if (v != lastValue)
        {
            lastValue = v;
            blink.trigger();
        }
    }

    // Runs even when the module is gone, so a flash that has begun still fades out.
    if (blink.decay() || blink.alpha > 0.0f)
        repaint();
}

void ParameterConnection::paint (juce::Graphics& g)
{
    g.setFont (BroadcasterMapBody::getFont());
    // The text rests at 0.3 opacity and brightens with the flash; at a blink of 0.5 it has 0.65.
    g.setColour (bodyWhite.withAlpha (juce::jlimit (0.0f, 1.0f, 0.3f + 0.7f * blink.alpha)));
    g.drawText (getText(), getLocalBounds().toFloat().reduced (4.0f).reduced (5.0f), juce::Justification::left, true);
}

//==============================================================================
std::unique_ptr<ModuleConnectionViewer> ModuleConnectionViewer::create (MainController* mc, const juce::var& value)
{
    static const juce::Identifier processorId ("processorId"), parameterIds ("parameterIds");

    if (mc == nullptr || value.getDynamicObject() == nullptr)
        return {};

    auto* p = findProcessorWithId (mc->getMainSynthChain(), value[processorId].toString());
    auto* ids = value[parameterIds].getArray();

    // An empty id list is accepted and gives a viewer without rows, 0 wide and 10 high.
    if (p == nullptr || ids == nullptr)
        return {};

    juce::Array<int> indexes;

    for (const auto& id : *ids)
    {
        // A source attached by index keeps numbers: they name the parameter at that index,
        // which read as text would name none.
        if (id.isInt() || id.isInt64() || id.isDouble())
        {
            const auto number = (double) id;

            // Checked as a double before the cast, so negative, fractional or oversized numbers
            // never become an index. With 4 parameters, 3 is taken while 4, -1 and 1.5 are
            // dropped.
            if (number >= 0.0 && number < (double) p->getNumParameters() && number == std::floor (number))
                indexes.add ((int) number);

            continue;
        }

        const auto text = id.toString();
        // An empty text is sorted out first, because a juce::Identifier must not be made from one.
        // An id listed twice gives two rows.
        const auto index = text.isNotEmpty() ? p->getParameterIndex (juce::Identifier (text)) : -1;

        if (index != -1)
            indexes.add (index);
    }

    return std::make_unique<ModuleConnectionViewer> (mc->getGlobalUIUpdater(), p, indexes);
}

ModuleConnectionViewer::ModuleConnectionViewer (PooledUIUpdater* updater, Processor* p, const juce::Array<int>& indexes)
{
    // The array owns the row, and add() returns the same pointer for the child list.
    for (auto i : indexes)
        addAndMakeVisible (rows.add (new ParameterConnection (updater, p, i)));

    // Only after the rows exist: the size is computed from them, and the resized() it causes
    // places them.
    setSize (getPreferredWidth(), getPreferredHeight());
}

int ModuleConnectionViewer::getPreferredWidth() const
{
    int w = 0;

    // Hidden rows count as well, so hiding one does not narrow the list.
    for (auto* r : rows)
        w = juce::jmax (w, r->getPreferredWidth());

    return w;
}

int ModuleConnectionViewer::getPreferredHeight() const
{
    // Three visible rows of 24 pixels give 10 + 72 = 82.
    int h = topMargin;

    for (auto* r : rows)
        if (r->isVisible())
            h += r->getPreferredHeight();

    return h;
}

void ModuleConnectionViewer::resized()
{
    // Must use the same margin, row heights and visibility test as getPreferredHeight(), or the
    // last rows would not fit. Hidden rows leave no gap: the second visible row starts at y = 34.
    auto area = getLocalBounds().withTrimmedTop (topMargin);

    for (auto* r : rows)
        if (r->isVisible())
            r->setBounds (area.removeFromTop (r->getPreferredHeight()));
}

//==============================================================================
std::unique_ptr<RadioButtonItem> RadioButtonItem::create (PooledUIUpdater* updater, const juce::var& value)
{
    if (auto* sc = dynamic_cast<ScriptComponent*> (value.getObject()))
        return std::make_unique<RadioButtonItem> (updater, sc);

    return {};
}

// The component must not be null. Its text is read only here, so a later change of the property
// does not show; the timer follows the on state alone.
RadioButtonItem::RadioButtonItem (PooledUIUpdater* updater, ScriptComponent* sc)
    : SimpleTimer (updater, true),
      component (sc),
      text (sc->getScriptObjectProperty (juce::Identifier ("text")).toString()),
      on ((bool) sc->getValue())
{
    setSize (getPreferredWidth(), getPreferredHeight());
}

void RadioButtonItem::timerCallback()
{
    // Once the component is gone, the cast gives null and the item keeps its last state.
    if (auto* sc = dynamic_cast<ScriptComponent*> (component.get()))
    {
        const auto nowOn = (bool) sc->getValue();

        if (nowOn != on)
        {
            on = nowOn;
            repaint();
        }
    }
}

void RadioButtonItem::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    const auto square = BroadcasterMapBody::leftSquare (area);
    // At the preferred height of 28 this is an 8 pixel circle around (14, 14); the dot inside it
    // is 4 pixels wide.
    const auto circle = square.withSizeKeepingCentre (8.0f, 8.0f);

    g.setColour (bodyWhite.withAlpha (on ? 0.8f : 0.4f));
    g.drawEllipse (circle, 1.0f);

    if (on)
        g.fillEllipse (circle.reduced (2.0f));

    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::bold));
    g.drawText (text, area.withTrimmedLeft (square.getWidth()), juce::Justification::centredLeft, true);
}

//==============================================================================
std::unique_ptr<DebugableObjectItem> DebugableObjectItem::create (OrvoJavascriptEngine* engine, const juce::var& value)
{
    // Both casts must succeed: the first admits script objects only, the second finds the
    // debuggable side of the same object.
    if (dynamic_cast<ConstScriptingObject*> (value.getObject()) != nullptr)
        if (auto* d = dynamic_cast<DebugableObjectBase*> (value.getObject()))
            return std::make_unique<DebugableObjectItem> (engine, d);

    return {};
}

// The object serves only to find its name and is not stored, so the item does not depend on its
// lifetime. Without an engine the name stays empty.
DebugableObjectItem::DebugableObjectItem (OrvoJavascriptEngine* engine, DebugableObjectBase* object)
    : gotoButton (BroadcasterMapBody::createGotoButton())
{
    if (engine != nullptr)
    {
        for (int i = 0; i < engine->getNumDebugObjects(); ++i)
        {
            // An entry may lead to the object in either of two ways, so both pointers are
            // compared. The first match wins, and null entries are skipped.
            if (auto info = engine->getDebugInformationAt (i); info != nullptr && (info->getObject() == object || info->getDebugableObject() == object))
            {
                text = info->getTextForName();
                break;
            }
        }
    }

    addAndMakeVisible (*gotoButton);
    setSize (getPreferredWidth(), getPreferredHeight());
}

int DebugableObjectItem::getPreferredWidth() const
{
    // 28 pixels go to the button's square and 26 are spare; without a name the item is 54 wide.
    return textWidth (text) + 54;
}

void DebugableObjectItem::resized()
{
    gotoButton->setBounds (BroadcasterMapBody::leftSquare (getLocalBounds().toFloat()).reduced (6.0f).toNearestInt());
}

void DebugableObjectItem::paint (juce::Graphics& g)
{
    g.setFont (BroadcasterMapBody::getFont());
    g.setColour (bodyWhite.withAlpha (0.5f));
    // The 28 equals the preferred height and thus the side of the button's square; change them
    // together.
    g.drawText (text, getLocalBounds().withTrimmedLeft (28), juce::Justification::centredLeft, true);
}

//==============================================================================
std::unique_ptr<CallItem> CallItem::create (PooledUIUpdater* updater, const juce::var& value)
{
    if (auto* item = dynamic_cast<Item*> (value.getObject()))
        return std::make_unique<CallItem> (updater, item);

    return {};
}

// The item must not be null. Its counter is copied at the start, so calls made before this body
// existed do not flash.
CallItem::CallItem (PooledUIUpdater* updater, Item* i)
    : SimpleTimer (updater, true),
      item (i),
      gotoButton (BroadcasterMapBody::createGotoButton()),
      active (i->active),
      callCounter (i->callCounter)
{
    addAndMakeVisible (*gotoButton);
    setSize (getPreferredWidth(), getPreferredHeight());
}

int CallItem::getPreferredWidth() const
{
    return textWidth (item->methodName) + 50;
}

void CallItem::timerCallback()
{
    if (item->active != active)
    {
        active = item->active;
        repaint();
    }

    // Tested for any difference, so several calls between two ticks, say 5 to 8, make one flash.
    if (item->callCounter != callCounter)
    {
        callCounter = item->callCounter;
        blink.trigger();
    }

    if (blink.decay())
        repaint();
}

void CallItem::resized()
{
    gotoButton->setBounds (BroadcasterMapBody::leftSquare (getLocalBounds().toFloat()).reduced (5.0f).toNearestInt());
}

void CallItem::paint (juce::Graphics& g)
{
    auto area = getLocalBounds().toFloat().withTrimmedLeft (6.0f);
    const auto square = BroadcasterMapBody::leftSquare (area);
    const auto circle = square.reduced (8.0f);

    // This colour also draws the method's name below, so name and circle brighten together, from
    // 0.2 at rest.
    g.setColour (bodyWhite.withAlpha (0.2f + 0.8f * blink.alpha));
    g.drawEllipse (circle, 1.0f);

    if (active)
        g.fillEllipse (circle.reduced (2.0f));

    g.setFont (BroadcasterMapBody::getFont());
    g.drawText (item->methodName, area.withTrimmedLeft (square.getWidth()), juce::Justification::centredLeft, true);
}

//==============================================================================
std::unique_ptr<RefreshBlinkComponent> RefreshBlinkComponent::create (PooledUIUpdater* updater, const juce::var& value)
{
    auto* a = value.getArray();

    // The size is checked before the entries are read, since getReference() needs a valid index.
    if (a == nullptr || a->size() != 3)
        return {};

    auto* sc = dynamic_cast<ScriptComponent*> (a->getReference (0).getObject());
    auto* time = dynamic_cast<RefCountedTime*> (a->getReference (1).getObject());

    if (sc == nullptr || time == nullptr)
        return {};

    return std::make_unique<RefreshBlinkComponent> (updater, sc, time, a->getReference (2).toString());
}

RefreshBlinkComponent::RefreshBlinkComponent (PooledUIUpdater* updater, ScriptComponent* sc, RefCountedTime* t,
                                              const juce::String& mode)
    : SimpleTimer (updater, true),
      component (sc),
      time (t),
      lastTime (t->lastTime.load()),
      modeText (mode)
{
    setSize (getPreferredWidth(), getPreferredHeight());
}

int RefreshBlinkComponent::getPreferredWidth() const
{
    return textWidth (modeText) + 50;
}

void RefreshBlinkComponent::timerCallback()
{
    // Loaded once, so the value compared is the value stored; a refresh arriving in between is
    // noticed on the next tick.
    const auto t = time->lastTime.load();

    if (t != lastTime)
    {
        lastTime = t;
        blink.trigger();
    }

    if (blink.decay())
        repaint();
}

void RefreshBlinkComponent::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (5.0f);
    const auto square = BroadcasterMapBody::leftSquare (area);
    const auto circle = square.reduced (5.0f);

    g.setColour (bodyWhite.withAlpha (0.8f));
    g.drawEllipse (circle, 1.0f);

    g.setFont (BroadcasterMapBody::getFont());
    g.drawText (modeText, area.withTrimmedLeft (square.getWidth()), juce::Justification::centredLeft, true);

    // Drawn last with the flash's own opacity: at rest the dot is fully transparent, while the
    // ring and text stay constant.
    g.setColour (bodyWhite.withAlpha (blink.alpha));
    g.fillEllipse (circle.reduced (3.0f));
}

} // namespace ScriptingObjects
} // namespace orvo
