/*
 * Duplicates the left channel onto the right, overwriting what the right one held. Blocks go
 * through process() and single stereo frames through processStereoFrame(); the node keeps no state
 * between calls, so preparing and resetting have nothing to do.
 */
#pragma once

#include "lattix/core/ParameterHolder.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/parameter/ParameterData.h"

#include <cstring>

namespace lattix::core
{

/** Copies the first channel into the second; mono signals and further channels are left alone. */
struct mono2stereo  : public OrvoDspBase
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;
    static constexpr bool hasTail = false;

    static juce::Identifier getStaticId()       { return "mono2stereo"; }
    static juce::String getDescription()        { return "converts a mono signal to a stereo signal (`L->L+R`)"; }

    void prepare (PrepareSpecs) noexcept                {}
    void reset() noexcept                               {}
    void handleOrvoEvent (orvo::OrvoEvent&) noexcept    {}
    bool handleModulation (double&) noexcept            { return false; }
    void createParameters (parameter::data::List&) override {}
    void processMonoFrame (float&) noexcept             {}
    void processStereoFrame (float& l, float& r) noexcept   { r = l; }

    void process (BlockData& d) noexcept
    {
        // channels[1] may be used only past this test. memcpy needs two buffers that do not
        // overlap and a sample count of zero or more.
        if (d.numChannels > 1)
            std::memcpy (d.channels[1], d.channels[0], sizeof (float) * (size_t) d.numSamples);
    }
};

} // namespace lattix::core
