#pragma once

#include "engine/modules/dsp/DelayLine.h"
#include "lattix/core/ParameterHolder.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/parameter/ParameterData.h"

namespace lattix::core
{

/** A delay of up to 65535 samples per channel whose time changes crossfade over the fade
    length. Prepare makes one line per channel (the only allocation); processing and the
    setters take each line's spin lock only.
*/
struct fix_delay  : public OrvoDspBase
{
    using Line = orvo::DelayLine<65536>;

    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;

    static juce::Identifier getStaticId()       { return "fix_delay"; }
    static juce::String getDescription()        { return "a non-interpolating delay line"; }

    void prepare (PrepareSpecs specs);
    void reset() noexcept;
    void process (BlockData& d) noexcept;
    void processMonoFrame (float& s) noexcept;
    void processStereoFrame (float& l, float& r) noexcept;
    void handleOrvoEvent (orvo::OrvoEvent&) noexcept    {}
    bool handleModulation (double&) noexcept            { return false; }

    void createParameters (parameter::data::List& list) override;

    /** Stored as seconds; each line gets it in samples, at most 65535. */
    void setDelayTimeMilliseconds (double ms) noexcept;

    /** Truncated to whole samples, for every line. */
    void setFadeTime (double samples) noexcept;

    juce::OwnedArray<Line> lines;
    double delayTimeSeconds = 0.1;
    int fadeLength = 512;
};

} // namespace lattix::core
