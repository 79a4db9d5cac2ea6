#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace orvo
{

//==============================================================================
/** Delays one output channel by a number of samples, with an optional cross-fade when the
    delay changes.

    The plug-in parameter processor keeps one per output channel and delays its output by the
    latency it reports. A change of the delay during a running fade waits until the fade has
    ended. Its spin lock guards it against a change of the delay while a block is processed.
*/
class OutputDelayLine
{
public:
    static constexpr int bufferSize = 32768;
    static constexpr int maxDelay = bufferSize - 1;
    static constexpr double defaultSampleRate = 44100.0;

    OutputDelayLine() = default;

    void setSampleRate (double newSampleRate) noexcept;

    /** The length of the cross-fade of later delay changes; 0 switches at once. */
    void setFadeTimeMs (double milliseconds) noexcept;

    /** Sets the delay in samples (limited to 0..maxDelay): at once, or, while a fade runs,
        when it has ended. Any thread.
    */
    void setDelay (int numSamples) noexcept;

    int getDelay() const noexcept                       { return delay; }
    int getFadeLength() const noexcept                  { return fadeLength; }

    /** Delays the samples in place. Audio thread: no allocation; holds the spin lock. */
    void processBlock (float* samples, int numSamples) noexcept;

    /** Empties the buffer. */
    void clear() noexcept;

private:
    static constexpr int mask = bufferSize - 1;

    // A pending change to a delay of 0 is a change as well.
    static constexpr int noPendingDelay = -1;

    /** Moves the read position to the new delay and starts a fade from the old one. */
    void startDelayChange (int newDelay) noexcept;

    bool isFading() const noexcept                      { return fadeCounter >= 0 && fadeLength != 0; }

    juce::SpinLock lock;
    std::array<float, (size_t) bufferSize> buffer {};
    int writeIndex = 0;
    int readIndex = 0;
    int oldReadIndex = 0;
    int fadeCounter = -1;
    int fadeLength = 0;
    int pendingDelay = noPendingDelay;
    int delay = 0;
    double sampleRate = defaultSampleRate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputDelayLine)
};

} // namespace orvo
