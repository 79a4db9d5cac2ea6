#pragma once

#include "ui/floating_tiles/FloatingTileContent.h"

namespace orvo
{

/** The panel type "ActivityLed": a light that is on while MIDI input arrives, with an
    optional label and an optional custom shape given as base-64 path data.

    It looks at the main controller's MIDI-input flag every 100 ms and repaints only when
    the light changes, so a panel at rest draws nothing.
*/
class ActivityLedPanel  : public FloatingTileContent,
                          public juce::Timer,
                          public juce::Component
{
public:
    ORVO_PANEL_TYPE_ID ("ActivityLed")

    enum SpecialPanelIds
    {
        ShowMidiLabel = numBasePanelProperties,
        MidiLabel,
        UseMidiPath,
        Base64MidiPath,
        numSpecialPanelIds
    };

    static constexpr int timerIntervalMs = 100;

    explicit ActivityLedPanel (FloatingTile* parentTile);

    juce::var storeToObject() const override;
    void restoreFromObject (const juce::var& object) override;

    int getNumDefaultProperties() const override               { return numSpecialPanelIds; }
    juce::Identifier getDefaultPropertyId (int index) const override;
    juce::var getDefaultValue (int index) const override;

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    bool isLightOn() const noexcept                            { return isOn; }
    const juce::Path& getMidiPath() const noexcept             { return midiPath; }

private:
    bool showMidiLabel = true;
    bool useMidiPath = false;
    juce::String midiLabel { "MIDI" };
    juce::String base64MidiPath;
    juce::Path midiPath;
    bool midiPathFitsPanel = false;
    bool isOn = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ActivityLedPanel)
};

} // namespace orvo
