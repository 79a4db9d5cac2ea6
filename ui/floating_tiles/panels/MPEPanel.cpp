/*
 * Lists the connected MPE modulators and turns user edits into changes of a modulator or of the
 * shared MPE data. Row controls write to their modulator directly, while switching the mode,
 * connecting and disconnecting run as static functions passed to callOn(), which may execute them
 * off the message thread. The MPE data then answers through the listener callbacks, and
 * refreshModel() reads the connections again and updates the rows. Rows and model hold modulators
 * by weak reference, so code that fetches one has to expect null.
 */
#include "ui/floating_tiles/panels/MPEPanel.h"

#include "engine/main_controller/DelayedFunctionCaller.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/automation/MidiControllerAutomationHandler.h"
#include "engine/processors/synths/ModulatorSynthChain.h"

namespace orvo
{

namespace
{
    // Starts from the controller, not from a panel, so that the static actions can use it after
    // the panel is gone. Gives null when there is no controller or no automation handler.
    MidiControllerAutomationHandler::MPEData* findMpeData (MainController* mc)
    {
        if (mc == nullptr)
            return nullptr;

        auto* handler = mc->getMacroManager().getMidiControlAutomationHandler();
        return handler != nullptr ? &handler->getMPEData() : nullptr;
    }

    // The position of a name is the value stored in the modulator's GestureCC attribute, so the
    // order must not change: "Glide" at index 2 is written as 2.0.
    const juce::StringArray gestureNames { "Press", "Slide", "Glide", "Stroke", "Lift" };
}

//==============================================================================
juce::Path MPEPanel::Factory::createPath (const juce::String& name)
{
    juce::Path p;

    // The icons are drawn in a unit square from 0 to 1 on both axes. A name that matches neither
    // branch gives an empty path.
    if (name == "delete")
    {
        p.startNewSubPath (0.0f, 0.0f);
        p.lineTo (1.0f, 1.0f);
        p.startNewSubPath (1.0f, 0.0f);
        p.lineTo (0.0f, 1.0f);
    }
    else if (name == "add")
    {
        p.startNewSubPath (0.5f, 0.0f);
        p.lineTo (0.5f, 1.0f);
        p.startNewSubPath (0.0f, 0.5f);
        p.lineTo (1.0f, 0.5f);
    }

    return p;
}

//==============================================================================
MPEPanel::LookAndFeel::LookAndFeel (juce::Typeface::Ptr typefaceToUse)
    : typeface (typefaceToUse != nullptr ? typefaceToUse
                                         : juce::Typeface::createSystemTypefaceFor (juce::Font (14.0f)))
{
}

//==============================================================================
MPEPanel::Model::Row::Row (MPEModulator* m)
    : target (m)
{
    // Item ids are the index plus one, because a juce::ComboBox reserves id 0 for "nothing
    // selected". The handlers and updateValueControls() undo or repeat this shift.
    for (int i = 0; i < gestureNames.size(); ++i)
        gestureBox.addItem (gestureNames[i], i + 1);

    // The order has to match the ModeItem enum: three voice modes, then the same three as bipolar,
    // so that id 5 is both "Legato Bipolar" and LegatoBipolar.
    const char* modeNames[] = { "Polyphonic", "Legato", "Retrigger", "Polyphonic Bipolar", "Legato Bipolar", "Retrigger Bipolar" };

    for (int i = 0; i < 6; ++i)
        modeBox.addItem (modeNames[i], i + 1);

    smoothing.setRange (0.0, 2000.0, 1.0);
    defaultValue.setRange (0.0, 1.0, 0.01);
    intensity.setRange (0.0, 1.0, 0.01);

    for (auto* s : { &smoothing, &defaultValue, &intensity })
    {
        s->setSliderStyle (juce::Slider::LinearBar);
        s->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        addAndMakeVisible (s);
    }

    addAndMakeVisible (gestureBox);
    addAndMakeVisible (modeBox);
    addAndMakeVisible (deleteButton);

    gestureBox.onChange = [this]
    {
        // The modulator may be deleted while its row still exists, so every handler fetches it
        // again and does nothing on null.
        if (auto* mod = getModulator())
            mod->setAttribute (MPEModulator::GestureCC, (float) (gestureBox.getSelectedId() - 1), dispatch::DispatchType::async);
    };

    // The voice mode; whether a modulator is bipolar is part of its slot, not of this box.
    modeBox.onChange = [this]
    {
        if (auto* mod = getModulator())
        {
            // Folds the bipolar items onto their voice modes: id 6 gives 5 % 3 = 2, the same as id
            // 3. Attribute 0 is then set for Legato and Retrigger, attribute 1 for Retrigger
            // alone, which is the pair setControlsMode() reads back.
            const auto voiceMode = (modeBox.getSelectedId() - 1) % 3;
            mod->setAttribute (0, voiceMode != 0 ? 1.0f : 0.0f, dispatch::DispatchType::async);
            mod->setAttribute (1, voiceMode == 2 ? 1.0f : 0.0f, dispatch::DispatchType::async);
        }
    };

    smoothing.onValueChange = [this]
    {
        if (auto* mod = getModulator())
            mod->setAttribute (MPEModulator::SmoothingTime, (float) smoothing.getValue(), dispatch::DispatchType::async);
    };

    defaultValue.onValueChange = [this]
    {
        if (auto* mod = getModulator())
            mod->setAttribute (MPEModulator::DefaultValue, (float) defaultValue.getValue(), dispatch::DispatchType::async);
    };

    intensity.onValueChange = [this]
    {
        if (auto* mod = getModulator())
            mod->setIntensity ((float) intensity.getValue());
    };

    deleteButton.onClick = [this]
    {
        // The row is given no panel, so it finds it by walking up its parents. The action captures
        // nothing of the row, which the list may have deleted by the time the action runs.
        if (auto* panel = findParentComponentOfClass<MPEPanel>())
            panel->callOn (getModulator(), [] (Processor* p) { return MPEPanel::removeModulator (p); });
    };

    // Comes last, when the boxes have their items and the sliders their ranges; a value set
    // earlier would find no item or be clipped to another range.
    setControlsMode();
}

// Copies the modulator's state into the controls. Nothing is notified, as the change handlers
// would otherwise write the same values straight back to the modulator. With the modulator gone,
// the controls keep what they last showed.
void MPEPanel::Model::Row::updateValueControls()
{
    auto* mod = getModulator();

    if (mod == nullptr)
        return;

    gestureBox.setSelectedId ((int) mod->getAttribute (MPEModulator::GestureCC) + 1, juce::dontSendNotification);
    smoothing.setValue (mod->getAttribute (MPEModulator::SmoothingTime), juce::dontSendNotification);
    defaultValue.setValue (mod->getAttribute (MPEModulator::DefaultValue), juce::dontSendNotification);
    intensity.setValue (mod->getIntensity(), juce::dontSendNotification);
}

void MPEPanel::Model::Row::setControlsMode()
{
    updateValueControls();

    if (auto* mod = getModulator())
    {
        const auto bypassed = mod->isBypassed();
        auto item = (int) Polyphonic;

        // Attribute 1 counts only when attribute 0 is on. With both on the item is Retrigger (3);
        // with attribute 0 off it stays Polyphonic (1), whatever attribute 1 holds.
        if (mod->getAttribute (0) > 0.5f)
            item = mod->getAttribute (1) > 0.5f ? (int) Retrigger : (int) Legato;

        // Moves to the bipolar half of the box: Legato (2) becomes LegatoBipolar (5).
        if (mod->isBipolar() && mod->getMode() == 2)
            item += 3;

        modeBox.setSelectedId (item, juce::dontSendNotification);

        // Only the three value sliders follow the bypass state; the gesture box, the mode box and
        // the delete button stay usable on a bypassed modulator.
        for (auto* c : { static_cast<juce::Component*> (&smoothing), static_cast<juce::Component*> (&defaultValue),
                         static_cast<juce::Component*> (&intensity) })
            c->setEnabled (! bypassed);

        // The brightness of the name painted by the row depends on the bypass state as well. There
        // is no parent yet when this runs from the constructor.
        if (auto* parent = getParentComponent())
            parent->repaint();
    }
}

void MPEPanel::Model::Row::resized()
{
    // A row of 640 x 40 becomes 632 x 32; the square delete button takes 32 and the painted name
    // 100, which leaves 500, or 100 for each of the five controls. The last one takes what
    // remains, so pixels lost in the division end up there.
    auto b = getLocalBounds().reduced (4);
    deleteButton.setBounds (b.removeFromRight (b.getHeight()));
    b.removeFromLeft (100);

    const auto w = b.getWidth() / 5;
    gestureBox.setBounds (b.removeFromLeft (w).reduced (2));
    modeBox.setBounds (b.removeFromLeft (w).reduced (2));
    smoothing.setBounds (b.removeFromLeft (w).reduced (2));
    defaultValue.setBounds (b.removeFromLeft (w).reduced (2));
    intensity.setBounds (b.reduced (2));
}

void MPEPanel::Model::Row::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.fillRect (getLocalBounds().reduced (1));

    if (auto* mod = getModulator())
    {
        g.setColour (juce::Colours::white.withAlpha (mod->isBypassed() ? 0.4f : 0.8f));
        g.setFont (juce::Font (14.0f));
        // The text ends within the 100 pixels at the left that resized() keeps free of controls.
        g.drawText (MidiControllerAutomationHandler::MPEData::prettifyModulatorId (mod->getId()),
                    getLocalBounds().reduced (8, 0).withWidth (100), juce::Justification::centredLeft, true);
    }
}

//==============================================================================
void MPEPanel::Model::refresh()
{
    // Rebuilds the whole array instead of patching it, so rows keep the order of the MPE data.
    // Without MPE data the list is left with its add row alone.
    modulators.clear();

    if (auto* data = panel.getMpeData())
        for (int i = 0; i < data->getNumConnected(); ++i)
            if (auto* m = data->getModulator (i))
                modulators.add (m);
}

// The list hands over ownership of the existing component: each path must return it or delete it,
// or it leaks. Rows are recycled, so it may be a Row where the add button is now needed, and the
// other way round.
juce::Component* MPEPanel::Model::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    // The index just past the last modulator is the add row: with three modulators, row 3.
    if (row == modulators.size())
    {
        auto* addButton = dynamic_cast<juce::TextButton*> (existing);

        if (addButton == nullptr)
        {
            delete existing;
            addButton = new juce::TextButton ("Add MPE Modulation");
            addButton->onClick = [this, addButton] { panel.showAddMenu (*addButton); };
        }

        return addButton;
    }

    auto* m = getModulator (row);

    // Reached for a row past the add row, where the array yields an empty reference, and for a
    // modulator deleted since the last refresh().
    if (m == nullptr)
    {
        delete existing;
        return nullptr;
    }

    // A Row is bound to one modulator for life, so it is kept only for that same modulator and
    // then just updated. Keeping it avoids replacing controls the user may be dragging.
    if (auto* r = dynamic_cast<Row*> (existing); r != nullptr && r->getModulator() == m)
    {
        r->setControlsMode();
        return r;
    }

    delete existing;
    return new Row (m);
}

void MPEPanel::Model::deleteKeyPressed (int lastRowSelected)
{
    // The add row has no modulator, so pressing delete there does nothing.
    if (auto* m = getModulator (lastRowSelected))
        panel.callOn (m, [] (Processor* p) { return MPEPanel::removeModulator (p); });
}

//==============================================================================
MPEPanel::MPEPanel (FloatingTile* parentTile)
    : FloatingTileContent (parentTile)
{
    setLookAndFeel (&laf);

    addAndMakeVisible (enableButton);
    addAndMakeVisible (list);
    list.setRowHeight (Model::rowHeight);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);

    enableButton.onClick = [this]
    {
        const auto on = enableButton.getToggleState();

        // The main synth chain only carries the call; setMpeMode() takes nothing from it but the
        // controller. The toggle state is captured by value because the action may run on another
        // thread.
        if (auto* mc = getMainController())
            callOn (Processor::getMainSynthChainAsProcessor (mc), [on] (Processor* p) { return MPEPanel::setMpeMode (p, on); });
    };

    if (auto* data = getMpeData())
    {
        // Listening starts before the state is read, so a change made in between is still
        // reported.
        data->addListener (this);
        enableButton.setToggleState (data->isMpeEnabled(), juce::dontSendNotification);
    }

    refreshModel();
}

MPEPanel::~MPEPanel()
{
    // Waits for a call on another thread that is under way; none can come after.
    if (auto* data = getMpeData())
        data->removeListener (this);

    // Has to follow removeListener(): a callback still running on another thread could otherwise
    // trigger a new update after the cancel.
    cancelPendingUpdate();

    list.setModel (nullptr);
    // The look and feel is a member of this panel and must be detached before it is destroyed.
    setLookAndFeel (nullptr);
}

MidiControllerAutomationHandler::MPEData* MPEPanel::getMpeData() const
{
    return findMpeData (getMainController());
}

void MPEPanel::callOn (Processor* p, const SafeFunctionCall::Function& f)
{
    // A null processor or a missing controller drops the call silently, so callers can pass the
    // result of a lookup unchecked.
    if (auto* mc = getMainController(); mc != nullptr && p != nullptr)
        mc->getKillStateHandler().killVoicesAndCall (p, f, KillStateHandler::SampleLoadingThread);
}

void MPEPanel::refreshModel()
{
    model.refresh();
    list.updateContent();
    list.repaint();
}

void MPEPanel::showAddMenu (juce::Component& attachTo)
{
    auto* data = getMpeData();

    if (data == nullptr)
        return;

    // The ids are copied into the callback, so the chosen number still fits the menu shown even if
    // connections change while it is open.
    const auto ids = data->getUnconnectedModulatorIds (false);
    juce::PopupMenu m;

    for (int i = 0; i < ids.size(); ++i)
        m.addItem (i + 1, MidiControllerAutomationHandler::MPEData::prettifyModulatorId (ids[i]));

    juce::Component::SafePointer<MPEPanel> safeThis (this);

    m.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&attachTo), [safeThis, ids] (int result)
    {
        // A result of 0 means the menu was dismissed. Otherwise it is the index plus one: the
        // second entry returns 2 and picks ids[1].
        if (safeThis == nullptr || result <= 0)
            return;

        if (auto* data = safeThis->getMpeData())
        {
            const juce::Component::SafePointer<juce::Component> listComponent (&safeThis->list);

            // Looked up by id only now, since the modulator may have been deleted while the menu
            // was open.
            if (auto* mod = data->findMpeModulator (ids[result - 1]))
                safeThis->callOn (mod, [listComponent] (Processor* p) { return MPEPanel::addModulator (p, listComponent); });
        }
    });
}

//==============================================================================
SafeFunctionCall::Status MPEPanel::setMpeMode (Processor* p, bool shouldBeOn)
{
    // Any processor will do, as it only leads to the controller. OK is returned even when no MPE
    // data is found.
    if (auto* data = findMpeData (p != nullptr ? p->getMainController() : nullptr))
        data->setMpeMode (shouldBeOn);

    return SafeFunctionCall::OK;
}

SafeFunctionCall::Status MPEPanel::removeModulator (Processor* p)
{
    if (auto* m = dynamic_cast<MPEModulator*> (p))
    {
        if (auto* data = findMpeData (m->getMainController()))
            data->removeConnection (m, juce::sendNotification);

        m->notifyOtherChange (4, dispatch::DispatchType::async);
    }

    return SafeFunctionCall::OK;
}

SafeFunctionCall::Status MPEPanel::addModulator (Processor* p, juce::Component::SafePointer<juce::Component> safeList)
{
    // Held weakly because the delayed function below may run after the modulator is deleted. A
    // processor of another type gives null here and ends the call without a change.
    juce::WeakReference<Processor> weakModulator (dynamic_cast<MPEModulator*> (p));

    auto* m = dynamic_cast<MPEModulator*> (weakModulator.get());

    if (m == nullptr)
        return SafeFunctionCall::OK;

    if (auto* data = findMpeData (m->getMainController()))
        data->addConnection (m, juce::sendNotification);

    // After the listeners have heard of the connection, the list shows the new row selected.
    new DelayedFunctionCaller ([safeList, weakModulator]
    {
        // The safe pointer turns null with the list, so a panel closed during the delay is left
        // alone.
        auto* l = dynamic_cast<juce::ListBox*> (safeList.getComponent());

        if (l == nullptr)
            return;

        if (auto* panel = l->findParentComponentOfClass<MPEPanel>())
        {
            // The rows must be read again before selecting, as the row count below comes from the
            // refreshed model.
            panel->refreshModel();
            panel->getModel().setSelectedModulator (dynamic_cast<MPEModulator*> (weakModulator.get()));

            const auto numRows = panel->getModel().getNumRows();
            // The last row adds a modulator, so the last modulator sits one above it: with three
            // modulators there are 4 rows, row 2 is selected and row 3 scrolled into view, which
            // keeps the add button visible.
            l->selectRow (numRows - 2, false, true);
            l->scrollToEnsureRowIsOnscreen (numRows - 1);
        }
    }, 51);

    return SafeFunctionCall::OK;
}

//==============================================================================
void MPEPanel::onMpeSwitched (bool isEnabled)
{
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        // Sent without notification, since a click callback would issue another mode change
        // through callOn().
        enableButton.setToggleState (isEnabled, juce::dontSendNotification);
        refreshModel();
        return;
    }

    triggerAsyncUpdate();
}

void MPEPanel::followMpeData()
{
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        refreshModel();
    else
        triggerAsyncUpdate();
}

void MPEPanel::handleAsyncUpdate()
{
    // Reads the current mode instead of a remembered one: several triggers can merge into one
    // update, and only the latest state counts.
    if (auto* data = getMpeData())
        enableButton.setToggleState (data->isMpeEnabled(), juce::dontSendNotification);

    refreshModel();
}

void MPEPanel::paint (juce::Graphics& g)
{
    g.fillAll (getPanelColour (bgColour));
}

void MPEPanel::resized()
{
    auto b = getLocalBounds();
    enableButton.setBounds (b.removeFromTop (32).reduced (4));
    list.setBounds (b);
}

} // namespace orvo
