#pragma once

#include "lattix/nodes/project/networks/ColorSaturation.h"

namespace ColorTube_impl
{

struct Settings
{
    using Saturator = lattix::faust::VarnoColorTube<1>;

    static constexpr const char* id = "ColorTube";

    // the tube's controls: 0 "Drive", 1 "Output", 2 "Tone", 3 "Warmth" (the bias knob)
    static constexpr int driveControl = 0, toneControl = 2, biasControl = 3, outputControl = 1;

    static constexpr std::array<lattix::networks::NetworkParameter, 5> descriptions
    {{
        { "KnbDryWet", 0.0, 100.0, 50.0 },
        { "KnbDrive", 0.0, 12.0, 7.0 },
        { "KnbTone", 1200.0, 20000.0, 11500.0 },
        { "KnbBias", 0.0, 100.0, 58.0 },
        { "KnbOutput", -18.0, 6.0, -3.0 },
    }};
};

/** The tube colour: the two-stage tube model at four times the rate, mixed at equal power. */
template <int NV>
class instance  : public ColorSaturation_impl::network<Settings>
{
    static_assert (NV == 1, "the tube colour has no polyphonic form");
};

} // namespace ColorTube_impl
