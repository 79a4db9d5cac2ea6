/*
 * Keeps a scrolling list of toggles in step with the MIDI inputs of the audio driver. Position
 * ties the parts together: toggle i stands for device i in the list of names and for bit i in the
 * driver's input state. A click goes from the list to the driver by device name, while the
 * driver's state flows back without notification. The list's timer triggers the check for added or
 * removed devices.
 */
#include "ui/floating_tiles/panels/MidiSourcePanel.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/settings/GlobalSettingManager.h"
#include "ui/floating_tiles/panels/MidiChannelPanel.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace orvo
{

juce::StringArray MidiSourcePanel::getDeviceNames()
{
    juce::StringArray names;

    for (const auto& d : juce::MidiInput::getAvailableDevices())
        names.add (d.name);

    return names;
}

MidiSourcePanel::MidiSourcePanel (FloatingTile* parentTile)
    : FloatingTileContent (parentTile)
{
    setDefaultPanelColour (bgColour, juce::Colours::black);
    setDefaultPanelColour (textColour, juce::Colours::white);

    const auto names = getDeviceNames();
    numDevices = names.size();

    toggleList = new ToggleButtonList (names, this);
    // The viewport takes ownership of the list; toggleList is only a plain pointer to it.
    viewport.setViewedComponent (toggleList, true);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);

    lookAndFeel = SettingsPanelLayout::createScriptedLookAndFeel (getMainController());

    if (lookAndFeel != nullptr)
    {
        viewport.setLookAndFeel (lookAndFeel.get());
        toggleList->setLookAndFeel (lookAndFeel.get());
    }

    toggleList->startTimer (checkIntervalMs);
    setTogglesFromDriver();
}

MidiSourcePanel::~MidiSourcePanel()
{
    // The timer is stopped first, then the viewport deletes the list while the panel, its
    // listener, is still whole.
    toggleList->stopTimer();
    viewport.setViewedComponent (nullptr, true);
}

GlobalSettingManager* MidiSourcePanel::getDriver() const
{
    // Null when the controller is not also a GlobalSettingManager; the toggles then have no effect
    // on any device.
    return dynamic_cast<GlobalSettingManager*> (getMainController());
}

void MidiSourcePanel::setTogglesFromDriver()
{
    if (auto* driver = getDriver())
    {
        const auto state = driver->getMidiInputState();

        // With bits 0 and 2 set the highest bit is 2, so toggles 0 to 2 become on, off, on. With
        // no bit set it is -1 and the loop does not run. No notification is sent, or the update
        // would come back as clicks.
        for (int i = 0; i <= state.getHighestBit(); ++i)
            toggleList->setValue (i, state[i], juce::dontSendNotification);
    }
}

void MidiSourcePanel::restoreFromObject (const juce::var& object)
{
    FloatingTileContent::restoreFromObject (object);
    // Applies the restored font and text colour, which reach the list in resized().
    resized();
}

void MidiSourcePanel::toggleButtonWasClicked (ToggleButtonList*, int index, bool value)
{
    const auto names = getDeviceNames();

    if (auto* driver = getDriver())
        if (juce::isPositiveAndBelow (index, names.size()))
            driver->toggleMidiInput (names[index], value);
}

void MidiSourcePanel::periodicCheckCallback (ToggleButtonList* list)
{
    const auto names = getDeviceNames();

    if (names.size() != numDevices)
    {
        // The rebuild comes first, as the driver's state and the text colours have to be applied
        // to the new buttons.
        list->rebuildList (names);
        numDevices = names.size();
        setTogglesFromDriver();
        resized();
    }
}

void MidiSourcePanel::resized()
{
    SettingsPanelLayout::layout (*this, viewport, *toggleList);
    toggleList->setFont (getFont());

    for (int i = 0; i < toggleList->getNumButtons(); ++i)
        toggleList->getButton (i)->setColour (juce::ToggleButton::textColourId, getPanelColour (textColour));
}

} // namespace orvo
