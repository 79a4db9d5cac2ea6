#pragma once

#include "lattix/core/nodes/RampedValue.h"
#include "lattix/nodes/project/containers/StaticMembers.h"

#include <atomic>
#include <vector>

namespace lattix::bypass
{

/** Switches T in and out over a linear ramp of SmoothingMs: while the ramp runs, each sample's
    ramp value r scales a copy of the input, T processes that copy, and the output is
    (1 - r) x input + r x processed; once settled, an active T processes in place and a bypassed
    one passes its input. A switch may come from any thread: it only stores the new state, which
    the next audio call takes up (an activation then resets T first). The copy is made in prepare.
*/
template <int SmoothingMs, typename T>
struct smoothed
{
    void initialise (NodeBase* n)                   { container::members::initialise (obj, n); }

    void prepare (PrepareSpecs specs)
    {
        obj.prepare (specs);
        numChannels = juce::jlimit (0, BlockData::maxChannels, specs.numChannels);
        blockSize = juce::jmax (1, specs.blockSize);
        work.assign ((size_t) (numChannels * blockSize), 0.0f);
        ramps.assign ((size_t) blockSize, 0.0f);
        ramp.setNumSteps ((int) std::nearbyint ((double) SmoothingMs * 0.001 * specs.sampleRate));
        prepared = true;
        ramp.setValueAndStop (requestedBypass.load() ? 0.0f : 1.0f);
        appliedBypass = requestedBypass.load();
    }

    void reset() noexcept                           { container::members::reset (obj); }
    void handleOrvoEvent (orvo::OrvoEvent& e) noexcept  { container::members::handleOrvoEvent (obj, e); }

    void setBypassed (bool shouldBeBypassed) noexcept   { requestedBypass.store (shouldBeBypassed); }
    bool isBypassed() const noexcept                { return requestedBypass.load(); }

    void process (BlockData& d) noexcept
    {
        takeUpSwitch();

        if (! ramp.isActive())
        {
            if (! appliedBypass)
                obj.process (d);

            return;
        }

        if (d.numChannels > numChannels || d.numSamples > blockSize)
            return;

        float* pointers[BlockData::maxChannels];

        for (int i = 0; i < d.numSamples; ++i)
            ramps[(size_t) i] = juce::jlimit (0.0f, 1.0f, ramp.advance());

        for (int c = 0; c < d.numChannels; ++c)
        {
            pointers[c] = work.data() + (size_t) (c * blockSize);

            for (int i = 0; i < d.numSamples; ++i)
                pointers[c][i] = ramps[(size_t) i] * d.channels[c][i];
        }

        BlockData copy { pointers, d.events, d.numSamples, d.numEvents, d.numChannels };
        obj.process (copy);

        for (int c = 0; c < d.numChannels; ++c)
            for (int i = 0; i < d.numSamples; ++i)
                d.channels[c][i] = (1.0f - ramps[(size_t) i]) * d.channels[c][i] + ramps[(size_t) i] * pointers[c][i];
    }

    void processStereoFrame (float& l, float& r) noexcept
    {
        takeUpSwitch();

        if (! ramp.isActive())
        {
            if (! appliedBypass)
                container::members::processStereoFrame (obj, l, r);

            return;
        }

        const auto g = juce::jlimit (0.0f, 1.0f, ramp.advance());
        auto pl = g * l, pr = g * r;
        container::members::processStereoFrame (obj, pl, pr);
        l = (1.0f - g) * l + g * pl;
        r = (1.0f - g) * r + g * pr;
    }

    /** The ramp's value now: 1 active, 0 bypassed. */
    float getRampValue() const noexcept             { return ramp.current; }

    T obj;

private:
    void takeUpSwitch() noexcept
    {
        const auto b = requestedBypass.load();

        if (b == appliedBypass || ! prepared)
            return;

        appliedBypass = b;

        if (! b)
            container::members::reset (obj);

        ramp.setTarget (b ? 0.0f : 1.0f);
    }

    RampedValue ramp;
    std::atomic<bool> requestedBypass { false };
    bool appliedBypass = false, prepared = false;
    int numChannels = 0, blockSize = 0;
    std::vector<float> work, ramps;
};

} // namespace lattix::bypass
