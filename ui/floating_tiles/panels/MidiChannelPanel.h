#pragma once

#include "engine/main_controller/settings/ToggleButtonList.h"
#include "ui/floating_tiles/FloatingTileContent.h"

#include <memory>

namespace orvo
{

/** What the settings panels share: the layout of their viewport in the hosting tile's
    content area (the area reduced by 5 pixels, the content as wide as the area minus the
    visible scroll bar minus 5) and the look they take from a script.
*/
struct SettingsPanelLayout
{
    static constexpr int margin = 5;

    static void layout (FloatingTileContent& panel, juce::Viewport& viewport, juce::Component& content);

    /** A look-and-feel that draws through the controller's global scripted look, or null when
        no script set one (the panel then keeps the default look).
    */
    static std::unique_ptr<juce::LookAndFeel> createScriptedLookAndFeel (MainController* mc);
};

//==============================================================================
/** The panel type "MidiChannelList": one toggle for all channels and one per MIDI channel,
    switching the channels of the main synth chain's MIDI channel filter.
*/
class MidiChannelPanel  : public FloatingTileContent,
                          public juce::Component,
                          public ToggleButtonList::Listener
{
public:
    ORVO_PANEL_TYPE_ID ("MidiChannelList")

    static constexpr int numChannels = 16;

    explicit MidiChannelPanel (FloatingTile* parentTile);
    ~MidiChannelPanel() override;

    void restoreFromObject (const juce::var& object) override;

    /** Index 0 sets the all-channels flag, index k > 0 channel k - 1. */
    void toggleButtonWasClicked (ToggleButtonList* list, int index, bool value) override;

    void resized() override;

    ToggleButtonList& getToggleList() noexcept                 { return *toggleList; }
    juce::Viewport& getViewport() noexcept                     { return viewport; }

private:
    // Declared first, so that it outlives the viewport and the list that draw through it.
    std::unique_ptr<juce::LookAndFeel> lookAndFeel;
    juce::Viewport viewport;
    ToggleButtonList* toggleList = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiChannelPanel)
};

} // namespace orvo
