#pragma once

#include "engine/modules/sampler/ModulatorSamplerVoice.h"

namespace orvo
{

//==============================================================================
/** The sampler's voice when its sample map has several microphone positions: one streaming
    voice per position, each rendering into its own channel pair of the voice buffer
    (channels 2i and 2i + 1 for position i), which the sampler's routing matrix mixes.

    The base's own streaming voice does not play. Audio-thread rules as for the base.
*/
class MultiMicModulatorSamplerVoice  : public ModulatorSamplerVoice
{
public:
    MultiMicModulatorSamplerVoice (ModulatorSynth* ownerSynth, int numPositions);
    ~MultiMicModulatorSamplerVoice() override;

    //==============================================================================
    void computeBlock (int startSample, int numSamples) override;

    /** Sizes the voice buffer to two channels per position, then prepares every position. */
    void prepareToPlay (double sampleRate, int blockSize) override;
    void resetVoice() override;
    void checkRelease() override;

    //==============================================================================
    void handleReleaseStart() override;
    void setNonRealtime (bool shouldBeNonRealtime) override;
    void setStreamBufferSize (int newBufferSize) override;
    int getStreamBufferSize() const override;
    double readDiskLoad() override;
    void setStreamingSampleFormat (bool isFloat) override;
    void setTimestretchOptions (const TimestretchOptions& options) override;
    void setTimestretchRatio (double newRatio) override;
    void beginVoicePlayback (int noteNumber, float velocity) override;

    int getNumMicPositions() const noexcept             { return streamingVoices.size(); }
    StreamingSamplerVoice& getStreamingVoice (int position)  { return *streamingVoices[position]; }

private:
    bool hasStreamingVoicePlaying() const noexcept;

    juce::OwnedArray<StreamingSamplerVoice> streamingVoices;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiMicModulatorSamplerVoice)
};

} // namespace orvo
