#pragma once

#include "lattix/nodes/rnbo/RnboWrapper.h"
#include "lattix/rnbo/RnboTubeTapeSaturation.h"

namespace project
{

/** The tube/tape saturation patch as the node "RnboTubeTapeSaturation". */
template <int NV>
struct RnboTubeTapeSaturation  : public lattix::wrap::rnbo_wrapper<RNBO::RnboTubeTapeSaturation, NV>
{
    static juce::Identifier getStaticId()       { return "RnboTubeTapeSaturation"; }
};

} // namespace project
