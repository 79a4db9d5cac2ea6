#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cmath>

namespace orvo
{

//==============================================================================
/** A delay line of a fixed power-of-two capacity that never jumps when its time changes:
    it crossfades from the old read position to the new one over the fade length.

    The stereo delay, the gain effect's static delay, the shape effect's dry delay and the
    convolution predelay each run one per channel. Every operation holds the line's spin lock,
    so the message thread can set a time while the audio thread processes; the lock is held
    for one block or one sample at a time. Nothing allocates after construction: the buffer has its
    full capacity from the start and indices wrap by masking.

    A time requested while a crossfade runs is only recorded; when the running fade ends the
    last such request starts its own fade.
*/
template <int Capacity>
class DelayLine
{
public:
    static_assert (Capacity > 1 && (Capacity & (Capacity - 1)) == 0, "the capacity must be a power of two");

    /** The number of samples the ring holds; delays reach at most one sample less. */
    static constexpr int capacity = Capacity;

    /** The longest delay in samples. */
    static constexpr int maxDelayInSamples = Capacity - 1;

    static constexpr double defaultSampleRate = 44100.0;
    static constexpr int defaultFadeLength = 1024;

    DelayLine()
    {
        buffer.calloc ((size_t) Capacity);

        // The ring is written all round whatever the delay: memory the system maps only when
        // first written would be mapped on the audio thread, a page fault per page. It is
        // written here, on the thread that builds the line.
        juce::FloatVectorOperations::clear (buffer.get(), Capacity);
    }

    //==============================================================================
    void setSampleRate (double newSampleRate) noexcept
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        sampleRate = newSampleRate;
    }

    double getSampleRate() const noexcept           { return sampleRate; }

    /** The crossfade length in samples; 0 (or less) moves the read position at once. */
    void setFadeLength (int newFadeLength) noexcept
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        fadeLength = juce::jmax (0, newFadeLength);
    }

    int getFadeLength() const noexcept              { return fadeLength; }

    /** Sets the delay from a time; truncated to whole samples and limited to 0 ... capacity - 1
        (so a time too long for the ring, or negative, never reads outside it).
    */
    void setDelayTimeSeconds (double seconds) noexcept
    {
        setDelayTimeSamples (secondsToSamples (seconds, sampleRate));
    }

    /** Sets the delay in samples, limited to 0 ... capacity - 1. Starts a crossfade, or records
        the delay as pending while one is running.
    */
    void setDelayTimeSamples (int newDelay) noexcept
    {
        newDelay = limitDelay (newDelay);

        const juce::SpinLock::ScopedLockType sl (lock);

        if (fadeLength < 1 || fadeCounter < 1)
        {
            clearPendingDelay();
            startFadeTo (newDelay);
        }
        else
        {
            // A flag, not the value, marks the request: a delay of 0 is a request too.
            pendingDelay = newDelay;
            hasPending = true;
        }
    }

    /** The delay in samples that the read position follows (or fades towards). */
    int getDelayInSamples() const noexcept
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        return currentDelay;
    }

    /** The delay waiting for the running fade to end; 0 when none. */
    int getPendingDelay() const noexcept
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        return pendingDelay;
    }

    /** True while a delay (0 included) waits for the running fade to end. */
    bool hasPendingDelay() const noexcept
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        return hasPending;
    }

    bool isFading() const noexcept
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        return fadeCounter >= 0 && fadeLength > 0;
    }

    //==============================================================================
    /** Delays the samples in place. Audio thread. */
    void processBlock (float* data, int numSamples) noexcept
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        hasRun = true;

        if (fadeCounter < 0 || fadeLength == 0)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                buffer[writeIndex] = data[i];
                data[i] = buffer[readIndex];
                readIndex = (readIndex + 1) & mask;
                writeIndex = (writeIndex + 1) & mask;
            }

            return;
        }

        for (int i = 0; i < numSamples; ++i)
            data[i] = processSample (data[i]);
    }

    /** Writes one sample and returns the delayed one. Audio thread. */
    float getDelayedValue (float input) noexcept
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        return processSample (input);
    }

    //==============================================================================
    /** The lock that a caller holds for a whole block while it uses the unlocked forms below,
        as the delay effect does to feed the held sample back.
    */
    juce::SpinLock& getProcessLock() const noexcept { return lock; }

    /** The sample at the read position, which the next processSampleUnlocked() returns (unless
        a fade is running). At a delay of 0 the line holds no such sample (the read position
        holds the oldest one of the ring), so this is 0. Only under the process lock.
    */
    float getValueAtReadPositionUnlocked() const noexcept
    {
        return readIndex == writeIndex ? 0.0f : buffer[readIndex];
    }

    /** getDelayedValue() for a caller that holds the process lock. Audio thread. */
    float processSampleUnlocked (float input) noexcept      { return processSample (input); }

    /** Zeroes the samples of the current delay and restarts the ring without a fade. A time
        that was waiting for the fade becomes the current one, as no fade is left to apply it.
    */
    void clear() noexcept
    {
        const juce::SpinLock::ScopedLockType sl (lock);

        if (hasPending)
        {
            currentDelay = limitDelay (pendingDelay);
            clearPendingDelay();
        }

        juce::FloatVectorOperations::clear (buffer.get(), currentDelay);
        writeIndex = currentDelay & mask;
        readIndex = 0;
        fadeCounter = -1;
    }

    //==============================================================================
    /** seconds x sampleRate truncated, limited to 0 ... capacity - 1 before any integer
        conversion (a huge or non-finite time cannot overflow).
    */
    static int secondsToSamples (double seconds, double rate) noexcept
    {
        const auto samples = seconds * rate;

        if (! (samples > 0.0))
            return 0;

        return samples >= (double) maxDelayInSamples ? maxDelayInSamples : (int) samples;
    }

private:
    static constexpr int mask = Capacity - 1;

    static int limitDelay (int d) noexcept          { return juce::jlimit (0, maxDelayInSamples, d); }

    void clearPendingDelay() noexcept
    {
        pendingDelay = 0;
        hasPending = false;
    }

    void startFadeTo (int newDelay) noexcept
    {
        // A fade that has not yet run a sample still starts where the output is heard: its
        // fade source stays, only the target moves. A line that has never run has nothing heard
        // to keep.
        if (fadeCounter != 0 || ! hasRun)
            previousReadIndex = readIndex;

        currentDelay = newDelay;
        readIndex = (writeIndex - newDelay) & mask;
        fadeCounter = fadeLength > 0 ? 0 : -1;
    }

    float processSample (float x) noexcept
    {
        hasRun = true;
        buffer[writeIndex] = x;

        if (fadeCounter < 0 || fadeLength == 0)
        {
            const auto y = buffer[readIndex];
            readIndex = (readIndex + 1) & mask;
            writeIndex = (writeIndex + 1) & mask;
            return y;
        }

        const auto a = (float) fadeCounter / (float) fadeLength;
        const auto y = (1.0f - a) * buffer[previousReadIndex] + a * buffer[readIndex];

        previousReadIndex = (previousReadIndex + 1) & mask;
        readIndex = (readIndex + 1) & mask;
        writeIndex = (writeIndex + 1) & mask;

        if (++fadeCounter >= fadeLength)
        {
            fadeCounter = -1;

            if (hasPending)
            {
                const auto next = limitDelay (pendingDelay);
                clearPendingDelay();
                startFadeTo (next);
            }
        }

        return y;
    }

    mutable juce::SpinLock lock;
    double sampleRate = defaultSampleRate;
    int currentDelay = 0;
    int pendingDelay = 0;
    bool hasPending = false;
    bool hasRun = false;
    int readIndex = 0;
    int previousReadIndex = 0;
    int writeIndex = 0;
    int fadeCounter = -1;
    int fadeLength = defaultFadeLength;
    juce::HeapBlock<float> buffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayLine)
};

} // namespace orvo
