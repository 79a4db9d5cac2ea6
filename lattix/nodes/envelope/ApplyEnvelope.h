#pragma once

#include "lattix/core/NodeSpecs.h"

namespace lattix::envelope
{

/** Multiplies a block by an envelope state's ticks: one tick per sample of a single channel,
    else one tick per frame of the first two channels (further channels are left alone).
    The state needs a `tick()` that returns the next envelope value. Audio-thread safe.
*/
template <typename State>
void applyEnvelope (BlockData& d, State& s) noexcept
{
    if (d.numChannels == 1)
    {
        auto* x = d.channels[0];

        for (int i = 0; i < d.numSamples; ++i)
            x[i] *= s.tick();

        return;
    }

    auto* l = d.channels[0];
    auto* r = d.channels[1];

    for (int i = 0; i < d.numSamples; ++i)
    {
        const auto v = s.tick();
        l[i] *= v;
        r[i] *= v;
    }
}

} // namespace lattix::envelope
