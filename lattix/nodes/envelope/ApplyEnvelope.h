#pragma once

#include "engine/foundation/dsp/FloatSanitizers.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/parameter/dynamic_list.h"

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

/** The output step of an envelope node after its block or frame: while active the value goes
    to output 0 ("CV"); a change of activity goes to output 1 ("Gate") and sends 0 to "CV".
*/
inline void sendEnvelopeOutputs (parameter::dynamic_list& outputs, float value, bool wasActive, bool active) noexcept
{
    if (active)
    {
        orvo::FloatSanitizers::sanitizeFloatNumber (value);
        outputs.call (0, (double) value);
    }

    if (active != wasActive)
    {
        outputs.call (1, active ? 1.0 : 0.0);
        outputs.call (0, 0.0);
    }
}

} // namespace lattix::envelope
