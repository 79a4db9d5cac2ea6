/*
 * Converts a stereo signal to mid and side or back, in place, with the direction fixed at compile
 * time. Blocks run sample pair by sample pair through the stereo frame method, so both paths give
 * equal results, and no state is kept between calls.
 */
#pragma once

#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/parameter/ParameterData.h"

namespace lattix::routing
{

/** Mid-side coding of a stereo signal; other channel counts and mono frames pass unchanged. */
template <bool encode>
struct ms_coder
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;
    static constexpr bool hasTail = false;

    static juce::Identifier getStaticId()       { return encode ? "ms_encode" : "ms_decode"; }
    static juce::String getDescription()        { return encode ? "A MS encoder (`L-R -> M-S`)" : "A MS decoder (`M-S -> L-R`)"; }

    void prepare (PrepareSpecs) noexcept                {}
    void reset() noexcept                               {}
    void handleOrvoEvent (orvo::OrvoEvent&) noexcept    {}
    bool handleModulation (double&) noexcept            { return false; }
    void createParameters (parameter::data::List&)      {}
    void processMonoFrame (float&) noexcept             {}

    void process (BlockData& d) noexcept
    {
        if (d.numChannels != 2)
            return;

        for (int i = 0; i < d.numSamples; ++i)
            processStereoFrame (d.channels[0][i], d.channels[1][i]);
    }

    void processStereoFrame (float& l, float& r) noexcept
    {
        // Both inputs are copied first, because l is overwritten before r is worked out from the
        // old l.
        const auto a = l, b = r;

        if constexpr (encode)
        {
            // The half is applied here so that decoding needs none: 1.0 and 0.5 give 0.75 and
            // 0.25, whose sum and difference are 1.0 and 0.5 again.
            l = (a + b) * 0.5f;
            r = (a - b) * 0.5f;
        }
        else
        {
            l = a + b;
            r = a - b;
        }
    }
};

using ms_encode = ms_coder<true>;
using ms_decode = ms_coder<false>;

} // namespace lattix::routing
