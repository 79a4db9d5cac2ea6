#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>

namespace orvo
{

/** A one-pole low-pass with its own state for each of 256 voices.

    The cutoff is set before each block of a voice and moves there over the block from the
    voice's previous cutoff, so that an envelope that steps once per block does not click.
*/
class PolyOnePoleLowPass
{
public:
    static constexpr int numVoices = 256;
    static constexpr float minFrequency = 20.0f;
    static constexpr float maxFrequency = 20000.0f;

    PolyOnePoleLowPass() = default;

    /** Sizes the state for the channel count. Allocates: not for the audio thread. */
    void prepare (double sampleRate, int numChannels);

    /** Clears every voice's state. */
    void reset() noexcept;

    /** Clears one voice's state; its next block starts at its cutoff without a glide. */
    void reset (int voiceIndex) noexcept;

    /** The cutoff (limited to 20 Hz ... 20 kHz) that the voice's next block moves to. */
    void setFrequency (int voiceIndex, float frequency) noexcept;

    /** Filters the range of every channel in place with the voice's state. Audio thread. */
    void process (int voiceIndex, float* const* channels, int numChannels, int numSamples) noexcept;

    bool isEnabled() const noexcept                     { return enabled; }
    void setEnabled (bool shouldBeEnabled) noexcept     { enabled = shouldBeEnabled; }

private:
    float getCoefficient (float frequency) const noexcept;

    struct VoiceState
    {
        float targetCoefficient = 1.0f;
        float coefficient = 1.0f;
        bool gliding = false;
        bool justReset = true;
    };

    double sampleRate = 44100.0;
    int numPreparedChannels = 0;
    bool enabled = true;
    std::array<VoiceState, numVoices> voices;
    juce::HeapBlock<float> states;      // numVoices * numPreparedChannels filter memories

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PolyOnePoleLowPass)
};

//==============================================================================
/** The low-pass that a sound's low-pass envelope drives: up to five one-pole stages in series,
    one filter state per voice.

    The sampler owns one and its voices run their buffers through it once per block with the
    envelope's frequency; an envelope table makes its own to apply the envelope to a buffer.
*/
class EnvelopeFilterBank
{
public:
    static constexpr int numStages = 5;

    /** A bank with one active stage, every stage enabled, reset and set to 20 kHz. */
    explicit EnvelopeFilterBank (juce::uint8 argument = 0);

    /** Prepares every stage, then resets them. Allocates: not for the audio thread. */
    void prepare (double sampleRate, int maximumBlockSize, int numChannels);

    /** Clears every voice of every stage. */
    void reset() noexcept;

    /** Clears one voice of every stage (a voice that starts a note). */
    void reset (int voiceIndex) noexcept;

    /** Filters numSamples from startSample of every channel in place for the voice, through
        each active stage at the frequency (0 samples: to the end of the buffer). Channels
        beyond the prepared count are left alone. Audio thread: no allocation, no lock.
    */
    void process (int voiceIndex, float frequency, juce::AudioSampleBuffer& buffer, int startSample, int numSamples) noexcept;

    /** The number of stages in use, kept within 1 ... 5. */
    void setNumActiveStages (int newNumStages) noexcept;
    int getNumActiveStages() const noexcept             { return numActiveStages; }

    juce::uint8 getArgument() const noexcept            { return argument; }
    PolyOnePoleLowPass& getStage (int index) noexcept   { return stages[(size_t) juce::jlimit (0, numStages - 1, index)]; }

private:
    juce::uint8 argument;
    int numActiveStages = 1;
    int numPreparedChannels = 0;
    std::array<PolyOnePoleLowPass, numStages> stages;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeFilterBank)
};

} // namespace orvo
