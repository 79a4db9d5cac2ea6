#pragma once

#include "lattix/rnbo/RnboList.h"


#include <cmath>
#include <cstdint>

namespace RNBO
{

/** The signal ramp of the mix: a list of segments, each running linearly to its target and
    ending at an absolute sample time, so that a new value starts at the sample of the event
    that brought it. A new value starts from the value reached there, and the end of a segment
    lands on its target exactly.
*/
class MixRamp
{
public:
    /** A new list at sample time `now` (the block's first sample plus the event's offset).
        One element ramps to it over the default time; pairs of target and time (ms) ramp
        through each in turn, and the last time becomes the new default.
    */
    void setTargets (number_list& targets, std::int64_t now, std::int64_t blockStart, double sampleRate) noexcept
    {
        cutAt (now, blockStart);

        if (targets.count == 1)
        {
            if (defaultTimeMs <= 0.0)
            {
                // no ramp time: the value is set at once
                numSegments = 0;
                value = (float) targets[0];
                return;
            }

            append ((float) targets[0], defaultTimeMs, sampleRate, true);
            return;
        }

        double lastTime = defaultTimeMs;

        for (int i = 0; i < targets.count; i += 2)
        {
            lastTime = targets[i + 1];
            append ((float) targets[i], lastTime, sampleRate, i == 0);
        }

        defaultTimeMs = lastTime;
    }

    /** One new value: the patch's chain sends the mix as a one-element list. */
    void setTarget (float target, std::int64_t now, std::int64_t blockStart, double sampleRate, Engine* engine) noexcept
    {
        double element = target;
        number_list l (&element, 1, engine);
        setTargets (l, now, blockStart, sampleRate);
    }

    /** Renders the block that starts at sample time `blockStart`. `onRampEnd` hears the sample
        time of every ramp that reaches its target in the block: one with nothing after it, or
        only the hold that waits for a later ramp, or a later list's ramp that starts right
        there. A ramp that runs on into the next pair of its own list gives none, nor one cut
        short by a later list. What follows a ramp is known only when a later event was heard
        before its block ran, which depends on how the blocks are cut; the notices do not.
    */
    template <typename OnRampEnd>
    void render (float* out, int numSamples, std::int64_t blockStart, OnRampEnd&& onRampEnd) noexcept
    {
        int i = 0;

        while (numSegments > 0 && i < numSamples)
        {
            auto& s = segments[0];

            for (; i < numSamples && blockStart + i < s.end; ++i)
            {
                out[i] = value;
                value += s.increment;
            }

            if (blockStart + i >= s.end)
            {
                value = s.target;
                const auto ended = s;
                removeFirst();

                if (! ended.hold && ! ended.cut && (numSegments == 0 || segments[0].hold || segments[0].startsList))
                    onRampEnd (ended.end);
            }
        }

        for (; i < numSamples; ++i)
            out[i] = value;
    }

    void render (float* out, int numSamples, std::int64_t blockStart) noexcept
    {
        render (out, numSamples, blockStart, [] (std::int64_t) {});
    }

    float getValue() const noexcept             { return value; }
    int getNumPendingSegments() const noexcept  { return numSegments; }
    double getDefaultTime() const noexcept      { return defaultTimeMs; }

private:
    struct Segment
    {
        float target = 0.0f, increment = 0.0f;
        std::int64_t end = 0;
        bool hold = false, cut = false, startsList = false;
        std::int64_t begin = 0;
    };

    // room for a hold and a ramp for each of the 128 samples the events of one piece of a block
    // of the core fall on, each after the last one's ramp has ended, and for a ramp cut short;
    // another change on the same sample takes the place of the ramp begun there
    static constexpr int maxSegments = 2 * 128 + 2;

    void cutAt (std::int64_t now, std::int64_t blockStart) noexcept
    {
        lastCut = now;

        for (int i = 0; i < numSegments; ++i)
        {
            auto& s = segments[i];

            // one that would start right here goes altogether: what it reaches here is the value
            // it starts from, and a cut of no length would only round that value and take room
            if (s.end > now && s.begin >= now)
            {
                numSegments = i;
                break;
            }

            if (s.end > now)
            {
                s.target = s.target - s.increment * (float) (s.end - now);
                s.end = now;
                s.cut = true;
                numSegments = i + 1;
                break;
            }
        }

        const auto lastEnd = numSegments > 0 ? segments[numSegments - 1].end : blockStart;

        // the value reached is held until the new segments start
        if (now > lastEnd)
            push ({ endValue(), 0.0f, now, true, false, false, lastEnd });
    }

    void append (float target, double timeMs, double sampleRate, bool startsList) noexcept
    {
        auto length = (std::int64_t) std::llround (timeMs * sampleRate * 0.001);
        length = length > 0 ? length : 1;

        const auto start = endValue();
        const auto begin = numSegments > 0 ? segments[numSegments - 1].end : lastCut;
        push ({ target, (target - start) / (float) length, begin + length, false, false, startsList, begin });
    }

    float endValue() const noexcept             { return numSegments > 0 ? segments[numSegments - 1].target : value; }

    void push (Segment s) noexcept
    {
        // a full list keeps its last segment as the latest wish
        if (numSegments == maxSegments)
            --numSegments;

        segments[numSegments++] = s;
    }

    void removeFirst() noexcept
    {
        for (int i = 1; i < numSegments; ++i)
            segments[i - 1] = segments[i];

        --numSegments;
    }

    Segment segments[maxSegments];
    int numSegments = 0;
    std::int64_t lastCut = 0;
    double defaultTimeMs = 10.0;
    float value = 0.0f;
};

} // namespace RNBO
