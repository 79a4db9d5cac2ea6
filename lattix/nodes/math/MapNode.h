#pragma once

#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/parameter/ParameterData.h"

namespace lattix::math
{

/** Maps a signal from an input range to an output range: an input is clamped to the input
    range (measured from its start), scaled and offset. Equal input bounds give the output
    start for every input. Monophonic; audio-thread safe.
*/
struct map
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;
    static constexpr bool hasTail = false;

    static juce::Identifier getStaticId()       { return "map"; }
    static juce::String getDescription()        { return "A math operator that maps a signal from one range to another"; }

    void prepare (PrepareSpecs) noexcept        {}
    void reset() noexcept                       {}
    void handleOrvoEvent (orvo::OrvoEvent&) noexcept    {}
    bool handleModulation (double&) noexcept    { return false; }

    void process (BlockData& d) noexcept;
    void processMonoFrame (float& s) noexcept               { s = mapSample (s); }
    void processStereoFrame (float& l, float& r) noexcept   { l = mapSample (l); r = mapSample (r); }

    float mapSample (float x) const noexcept
    {
        auto d = x - inputStart;
        d = d < 0.0f ? 0.0f : juce::jmin (inputRange, d);
        return d * scale + outputStart;
    }

    void setInputStart (double v) noexcept      { inputStart = (float) v; update(); }
    void setInputEnd (double v) noexcept        { inputEnd = (float) v; update(); }
    void setOutputStart (double v) noexcept     { outputStart = (float) v; update(); }
    void setOutputEnd (double v) noexcept       { outputEnd = (float) v; update(); }

    void createParameters (parameter::data::List& list);

    float inputStart = 0.0f, inputEnd = 1.0f, outputStart = 0.0f, outputEnd = 1.0f;
    float inputRange = 1.0f, scale = 1.0f;

private:
    void update() noexcept;
};

} // namespace lattix::math
