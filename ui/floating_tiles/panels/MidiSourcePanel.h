#pragma once

#include "engine/main_controller/settings/ToggleButtonList.h"
#include "ui/floating_tiles/FloatingTileContent.h"

namespace orvo
{

class GlobalSettingManager;

/** The panel type "MidiSources": one toggle per MIDI input device, switching the device on
    the instrument's audio driver. The device list is checked every four seconds and rebuilt
    when the number of devices changed.
*/
class MidiSourcePanel  : public FloatingTileContent,
                         public juce::Component,
                         public ToggleButtonList::Listener
{
public:
    ORVO_PANEL_TYPE_ID ("MidiSources")

    static constexpr int checkIntervalMs = 4000;

    explicit MidiSourcePanel (FloatingTile* parentTile);
    ~MidiSourcePanel() override;

    bool showTitleByDefault() const override                   { return false; }
    void restoreFromObject (const juce::var& object) override;

    void toggleButtonWasClicked (ToggleButtonList* list, int index, bool value) override;
    void periodicCheckCallback (ToggleButtonList* list) override;

    void resized() override;

    ToggleButtonList& getToggleList() noexcept                 { return *toggleList; }
    juce::Viewport& getViewport() noexcept                     { return viewport; }

    /** The names of the available MIDI input devices. */
    static juce::StringArray getDeviceNames();

private:
    GlobalSettingManager* getDriver() const;
    void setTogglesFromDriver();

    // Declared first, so that it outlives the viewport and the list that draw through it.
    std::unique_ptr<juce::LookAndFeel> lookAndFeel;
    juce::Viewport viewport;
    ToggleButtonList* toggleList = nullptr;
    int numDevices = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiSourcePanel)
};

} // namespace orvo
