/*
 * Lays out the settings panels and fills one of them, a toggle list that mirrors a MIDI channel
 * filter. The constructor builds the list, hands it to the viewport and copies the filter's state
 * into it; from then on clicks travel back through toggleButtonWasClicked. Both directions fetch
 * the filter through getChannelData, and without a controller or synth chain the list still shows
 * but changes nothing.
 */
#include "ui/floating_tiles/panels/MidiChannelPanel.h"

#include "engine/main_controller/MainController.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "ui/controls/ScriptedLookAndFeelHooks.h"

namespace orvo
{

void SettingsPanelLayout::layout (FloatingTileContent& panel, juce::Viewport& viewport, juce::Component& content)
{
    const auto area = panel.getParentContentBounds();

    viewport.setBounds (area.reduced (margin));

    const auto barWidth = viewport.isVerticalScrollBarShown() ? viewport.getScrollBarThickness() : 0;
    // Only the width is set here, the content keeps its own height. An area 300 wide with an 8
    // pixel bar gives 300 - 8 - 5 = 287, and the clamp stops a tiny tile from yielding a negative
    // width.
    content.setSize (juce::jmax (0, area.getWidth() - barWidth - margin), content.getHeight());
}

std::unique_ptr<juce::LookAndFeel> SettingsPanelLayout::createScriptedLookAndFeel (MainController* mc)
{
    // Only a global look the script set before the panel was made is taken.
    if (mc == nullptr || mc->getGlobalScriptedLookAndFeel() == nullptr)
        return {};

    return ScriptedLookAndFeelHooks::createForOverlay (mc);
}

//==============================================================================
namespace
{
    juce::StringArray getChannelNames()
    {
        juce::StringArray names { "All Channels" };

        for (int i = 1; i <= MidiChannelPanel::numChannels; ++i)
            names.add ("Channel " + juce::String (i));

        return names;
    }

    MidiChannelFilterData* getChannelData (MainController* mc)
    {
        if (mc == nullptr)
            return nullptr;

        auto* chain = mc->getMainSynthChain();
        return chain != nullptr ? &chain->getActiveChannelData() : nullptr;
    }
}

MidiChannelPanel::MidiChannelPanel (FloatingTile* parentTile)
    : FloatingTileContent (parentTile)
{
    setDefaultPanelColour (bgColour, juce::Colours::black);
    setDefaultPanelColour (textColour, juce::Colours::white);

    toggleList = new ToggleButtonList (getChannelNames(), this);
    // Passing true gives the viewport ownership, so toggleList is only a borrowed pointer.
    viewport.setViewedComponent (toggleList, true);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);

    lookAndFeel = SettingsPanelLayout::createScriptedLookAndFeel (getMainController());

    if (lookAndFeel != nullptr)
    {
        viewport.setLookAndFeel (lookAndFeel.get());
        toggleList->setLookAndFeel (lookAndFeel.get());
    }

    if (auto* data = getChannelData (getMainController()))
    {
        toggleList->setValue (0, data->areAllChannelsEnabled(), juce::dontSendNotification);

        // Row 0 is the all-channels toggle, so channel i sits in row i + 1. Nothing is notified,
        // or filling the list would write back into the filter.
        for (int i = 0; i < numChannels; ++i)
            toggleList->setValue (i + 1, data->isChannelEnabled (i), juce::dontSendNotification);
    }
}

MidiChannelPanel::~MidiChannelPanel()
{
    // Deletes the list, so toggleList must not be used after this.
    viewport.setViewedComponent (nullptr, true);
}

void MidiChannelPanel::restoreFromObject (const juce::var& object)
{
    FloatingTileContent::restoreFromObject (object);
    // Fonts and colours reach the toggles in resized(), so restored ones need this call even at an
    // unchanged size.
    resized();
}

void MidiChannelPanel::toggleButtonWasClicked (ToggleButtonList*, int index, bool value)
{
    auto* data = getChannelData (getMainController());

    if (data == nullptr)
        return;

    if (index == 0)
        data->setEnableAllChannels (value);
    else if (juce::isPositiveAndNotGreaterThan (index, numChannels))
        data->setEnableMidiChannel (index - 1, value);
}

void MidiChannelPanel::resized()
{
    SettingsPanelLayout::layout (*this, viewport, *toggleList);
    toggleList->setFont (getFont());

    for (int i = 0; i < toggleList->getNumButtons(); ++i)
    {
        auto* b = toggleList->getButton (i);
        b->setColour (juce::ToggleButton::textColourId, getPanelColour (textColour));
        b->setColour (juce::ToggleButton::tickColourId, getPanelColour (textColour));
    }
}

} // namespace orvo
