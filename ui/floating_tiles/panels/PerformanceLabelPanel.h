#pragma once

#include "ui/floating_tiles/FloatingTileContent.h"

namespace orvo
{

/** The panel type "PerformanceLabel": one line with the CPU load, the sample memory and the
    number of active voices, refreshed every 200 ms. The label repaints only when its text
    changes.
*/
class PerformanceLabelPanel  : public juce::Component,
                               public juce::Timer,
                               public FloatingTileContent
{
public:
    ORVO_PANEL_TYPE_ID ("PerformanceLabel")

    static constexpr int timerIntervalMs = 200;

    explicit PerformanceLabelPanel (FloatingTile* parentTile);

    bool showTitleByDefault() const override                   { return false; }
    void restoreFromObject (const juce::var& object) override;

    /** "CPU: 3%, RAM: 512.0MB , Voices: 12" for 3.7 %, 512 MB and 12 voices. */
    static juce::String createText (float cpuUsage, juce::int64 sampleMemoryBytes, int numVoices);

    /** The preload memory of the main sample pool and of every expansion's pool, in bytes. */
    static juce::int64 getSampleMemory (MainController& mc);

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Label& getLabel() noexcept                           { return label; }

private:
    juce::Label label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PerformanceLabelPanel)
};

} // namespace orvo
