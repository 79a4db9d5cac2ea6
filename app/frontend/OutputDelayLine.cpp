/*
 * Delays a channel through a circular buffer whose read position trails the write position by the
 * delay. A delay change moves the read position and, when a fade length is set, blends from the
 * old position to the new one over that many samples. The setters, the clearing and the block
 * processing take the same spin lock, and startDelayChange relies on its caller already holding
 * it.
 */
#include "app/frontend/OutputDelayLine.h"

namespace orvo
{

void OutputDelayLine::setSampleRate (double newSampleRate) noexcept
{
    const juce::SpinLock::ScopedLockType sl (lock);

    if (newSampleRate > 0.0)
        sampleRate = newSampleRate;
}

void OutputDelayLine::setFadeTimeMs (double milliseconds) noexcept
{
    const juce::SpinLock::ScopedLockType sl (lock);
    // 20 ms at 44100 Hz give 882 samples. The length is not computed again when the sample rate
    // changes later, so the rate is set first.
    fadeLength = juce::jmax (0, juce::roundToInt (milliseconds * 0.001 * sampleRate));
}

void OutputDelayLine::setDelay (int numSamples) noexcept
{
    const juce::SpinLock::ScopedLockType sl (lock);
    const auto newDelay = juce::jlimit (0, maxDelay, numSamples);

    if (isFading())
        pendingDelay = newDelay;
    else
        startDelayChange (newDelay);
}

void OutputDelayLine::startDelayChange (int newDelay) noexcept
{
    oldReadIndex = readIndex;
    fadeCounter = 0;
    delay = newDelay;
    // The mask wraps a negative difference: writeIndex 50 and delay 100 give -50, which becomes
    // 32718.
    readIndex = (writeIndex - delay) & mask;
}

void OutputDelayLine::clear() noexcept
{
    const juce::SpinLock::ScopedLockType sl (lock);
    buffer.fill (0.0f);
}

void OutputDelayLine::processBlock (float* samples, int numSamples) noexcept
{
    const juce::SpinLock::ScopedLockType sl (lock);

    for (int i = 0; i < numSamples; ++i)
    {
        // Written before the read, so that a delay of 0 returns the sample itself.
        buffer[(size_t) writeIndex] = samples[i];

        const auto fading = isFading();

        if (fading)
        {
            const auto alpha = (float) fadeCounter / (float) fadeLength;
            samples[i] = (1.0f - alpha) * buffer[(size_t) oldReadIndex] + alpha * buffer[(size_t) readIndex];
            oldReadIndex = (oldReadIndex + 1) & mask;
        }
        else
        {
            samples[i] = buffer[(size_t) readIndex];
        }

        readIndex = (readIndex + 1) & mask;
        writeIndex = (writeIndex + 1) & mask;

        if (fading && ++fadeCounter >= fadeLength)
        {
            fadeCounter = -1;

            if (pendingDelay != noPendingDelay)
            {
                const auto next = pendingDelay;
                pendingDelay = noPendingDelay;
                startDelayChange (next);
            }
        }
    }
}

} // namespace orvo
