#pragma once

#include "scripting/components/ScriptAudioWaveform.h"
#include "scripting/processors/wrappers/ScriptCreatedComponentWrapper.h"
#include "ui/data_editors/MultiChannelAudioBufferDisplay.h"

namespace orvo
{
namespace ScriptCreatedComponentWrappers
{

/** Shows a script audio waveform in a MultiChannelAudioBufferDisplay on the waveform's current
    audio buffer and maps its properties onto it: colours, opacity, lines, file name, the range
    area and the load-with-left-click switch. A style-sheet look-and-feel of its own also draws
    the area handles. Message thread only.
*/
class AudioWaveformWrapper  : public ScriptCreatedComponentWrapper
{
public:
    using ScriptAudioWaveform = ScriptingApi::Content::ScriptAudioWaveform;

    AudioWaveformWrapper (ScriptContentComponent* contentComponent, ScriptAudioWaveform* waveform, int index);
    ~AudioWaveformWrapper() override;

    void onPropertyChange (int propertyIndex, const juce::var& newValue) override;
    void refreshComponent() override {}

private:
    AudioDisplayComponent* getDisplay() const;
    ScriptAudioWaveform* getWaveform() const;

    /** Gives every area's handles the look-and-feel; null gives them back their own. */
    void setEdgeLookAndFeel (juce::LookAndFeel* laf);

    void updateWaveformColours();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioWaveformWrapper)
};

} // namespace ScriptCreatedComponentWrappers
} // namespace orvo
