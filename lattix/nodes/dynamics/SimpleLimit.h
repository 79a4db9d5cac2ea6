#pragma once

#include "engine/modules/dsp/DynamicsEnvelope.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace chunkware_simple
{

/** The limiter core of the "limiter" node: a stereo-linked peak limiter that looks ahead.

    The held peak is the loudest magnitude (of the pair, or of the key) among the pairs still
    in the delay line, the one leaving now included: a sliding maximum, so every peak is
    limited as it leaves, a smaller one behind a larger one too. An attack/release envelope
    follows the held peak, and the pair leaves delayed by the look-ahead, scaled by
    threshold / envelope while the envelope is above the threshold. The attack time is the
    look-ahead (at least 0.02 ms, at most 4095 samples), so the gain is already falling when a
    peak comes out. The threshold is linear (0 at -100 dB or below). Before any setting:
    threshold 0 dB, attack 1 ms, release 10 ms, 44.1 kHz.

    The delay lines and the peak queue are part of the object: nothing is allocated, setters
    and processing are audio-thread safe. The queue covers the longest look-ahead whatever the
    present one, so the window is right at once when the attack time shortens or lengthens.
*/
class SimpleLimit
{
public:
    static constexpr int maxLookAhead = 4095;

    SimpleLimit() noexcept     { updateLookAhead(); }

    //==============================================================================
    void setThreshold (double newThresholdDb) noexcept
    {
        thresholdDb = newThresholdDb;
        threshold = newThresholdDb <= -100.0 ? 0.0 : std::pow (10.0, newThresholdDb / 20.0);
    }

    double getThreshold() const noexcept            { return thresholdDb; }

    void setAttack (double newAttackMs) noexcept    { times.setAttack (std::max (minAttackMs, newAttackMs)); updateLookAhead(); }
    void setRelease (double newReleaseMs) noexcept  { times.setRelease (std::max (0.0, newReleaseMs)); }
    double getAttack() const noexcept               { return times.getAttack(); }
    double getRelease() const noexcept              { return times.getRelease(); }

    void setSampleRate (double newSampleRate) noexcept  { times.setSampleRate (newSampleRate); updateLookAhead(); }

    /** The delay in samples between a pair going in and coming out. */
    int getLookAhead() const noexcept               { return lookAhead; }

    /** Empties the delay lines and forgets the envelope. */
    void reset() noexcept
    {
        for (auto& d : delay)
            d.fill (0.0f);

        writePosition = 0;
        peaks.reset();
        envelope = 0.0;
        gain = 1.0;
    }

    //==============================================================================
    /** Limits one sample pair in place, keyed by its own louder magnitude. Audio thread. */
    void process (float& left, float& right) noexcept
    {
        process (left, right, std::max (std::abs (left), std::abs (right)));
    }

    /** Limits one sample pair in place, keyed by the magnitude of another signal. Audio thread. */
    void process (float& left, float& right, float key) noexcept
    {
        auto level = std::abs (key);

        // a NaN or infinity passes the line but must not stick in the envelope
        if (! std::isfinite (level))
            level = 0.0f;

        const auto window = lookAhead;
        const auto peakHold = (double) peaks.push (level, window);

        const auto coefficient = peakHold > envelope ? times.getAttackCoefficient() : times.getReleaseCoefficient();
        envelope = peakHold + coefficient * (envelope - peakHold);
        gain = envelope > threshold ? threshold / envelope : 1.0;

        delay[0][(size_t) writePosition] = left;
        delay[1][(size_t) writePosition] = right;

        const auto readPosition = (writePosition - window) & mask;
        writePosition = (writePosition + 1) & mask;

        left = (float) (delay[0][(size_t) readPosition] * gain);
        right = (float) (delay[1][(size_t) readPosition] * gain);
    }

    /** The gain factor applied to the last pair (1 = no reduction). */
    double getGainFactor() const noexcept           { return gain; }

private:
    static constexpr double minAttackMs = 0.02;
    static constexpr int bufferSize = maxLookAhead + 1;
    static constexpr int mask = bufferSize - 1;
    static_assert ((bufferSize & mask) == 0);

    /** The loudest level of the last (window + 1) pushes, for any window up to maxLookAhead.

        A monotonic queue: levels fall from the oldest entry to the newest, because a level
        that a later, louder or equal one outlasts can never be the loudest again. It keeps
        the last bufferSize pushes whatever the window, so a longer window finds its older
        peaks still there; `first` marks the oldest entry inside the present window. O(1)
        amortised per push, a binary search when the window changes.
    */
    struct SlidingMaximum
    {
        void reset() noexcept
        {
            head = tail = first = 0;
            now = 0;
            lastWindow = -1;
        }

        float push (float level, int window) noexcept
        {
            ++now;

            // the queue holds stamps now - maxLookAhead .. now: at most bufferSize entries
            if (head != tail && now - stamps[head & mask] > (juce::uint32) maxLookAhead)
                ++head;

            while (tail != head && levels[(tail - 1) & mask] <= level)
                --tail;

            levels[tail & mask] = level;
            stamps[tail & mask] = now;
            ++tail;

            // entries newer than the window's oldest can have left from the back, older ones
            // from the front
            if (isAfter (first, tail - 1))  first = tail - 1;
            if (isAfter (head, first))      first = head;

            if (window != lastWindow)
            {
                // the oldest entry inside a window of another length: ages fall towards the back
                lastWindow = window;
                auto low = head, count = tail - head;

                while (count > 0)
                {
                    const auto half = count / 2;

                    if (age (low + half) > (juce::uint32) window)  { low += half + 1; count -= half + 1; }
                    else                                           { count = half; }
                }

                first = low;
            }
            else
            {
                while (age (first) > (juce::uint32) window)
                    ++first;
            }

            return levels[first & mask];
        }

    private:
        static bool isAfter (juce::uint32 a, juce::uint32 b) noexcept   { return (juce::int32) (a - b) > 0; }
        juce::uint32 age (juce::uint32 index) const noexcept            { return now - stamps[index & mask]; }

        std::array<float, (size_t) bufferSize> levels {};
        std::array<juce::uint32, (size_t) bufferSize> stamps {};
        juce::uint32 head = 0, tail = 0, first = 0, now = 0;
        int lastWindow = -1;
    };

    void updateLookAhead() noexcept
    {
        lookAhead = juce::jlimit (0, maxLookAhead, juce::roundToInt (times.getAttack() * 0.001 * times.getSampleRate()));
    }

    orvo::DynamicsTimes times { 1.0, 10.0 };
    double thresholdDb = 0.0;
    double threshold = 1.0;
    int lookAhead = 0;

    std::array<std::array<float, (size_t) bufferSize>, 2> delay {};
    int writePosition = 0;
    SlidingMaximum peaks;
    double envelope = 0.0;
    double gain = 1.0;

    JUCE_LEAK_DETECTOR (SimpleLimit)
};

} // namespace chunkware_simple
