#pragma once

#include "lattix/nodes/project/networks/ColorSaturation.h"

namespace ColorDiode_impl
{

struct Settings
{
    using Saturator = lattix::faust::VarnoColorDiode<1>;

    static constexpr const char* id = "ColorDiode";

    // the diode's controls: 0 "Bias", 1 "Drive", 2 "Output", 3 "Tone"
    static constexpr int driveControl = 1, toneControl = 3, biasControl = 0, outputControl = 2;

    static constexpr std::array<lattix::networks::NetworkParameter, 5> descriptions
    {{
        { "KnbDryWet", 0.0, 100.0, 50.0 },
        { "KnbDrive", 0.0, 12.0, 8.0 },
        { "KnbTone", 1000.0, 20000.0, 9000.0 },
        { "KnbBias", 0.0, 100.0, 62.0 },
        { "KnbOutput", -18.0, 6.0, -3.0 },
    }};
};

/** The diode colour: the diode clipper at four times the rate, mixed at equal power. */
template <int NV>
class instance  : public ColorSaturation_impl::network<Settings>
{
    static_assert (NV == 1, "the diode colour has no polyphonic form");
};

} // namespace ColorDiode_impl
