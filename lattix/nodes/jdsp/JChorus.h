#pragma once

#include "lattix/core/NodeSpecs.h"
#include "lattix/core/parameter/ParameterData.h"

#include <juce_dsp/juce_dsp.h>

namespace lattix::jdsp
{

/** JUCE's chorus as a node: centre delay, depth, feedback, rate and mix. Frames go through
    as blocks of one sample. Audio thread, but for prepare.
*/
struct jchorus
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;

    static juce::Identifier getStaticId()       { return "jchorus"; }
    static juce::String getDescription()        { return "A chorus"; }

    void prepare (NodeSpecs specs);
    void reset() noexcept                       { if (numChannels > 0) chorus.reset(); }
    void process (BlockData& d) noexcept;
    void processMonoFrame (float& s) noexcept;
    void processStereoFrame (float& l, float& r) noexcept;
    void handleOrvoEvent (orvo::OrvoEvent&) noexcept    {}
    bool handleModulation (double&) noexcept            { return false; }

    void createParameters (parameter::data::List& list);

    /** At most 99.9 ms (JUCE takes delays and rates below 100 only). */
    void setCentreDelay (double ms) noexcept    { chorus.setCentreDelay ((float) juce::jlimit (0.0, 99.9, ms)); }
    void setDepth (double v) noexcept           { chorus.setDepth ((float) juce::jlimit (0.0, 1.0, v)); }
    void setFeedback (double v) noexcept        { chorus.setFeedback ((float) juce::jlimit (-1.0, 1.0, v)); }
    void setRate (double hz) noexcept           { chorus.setRate ((float) juce::jlimit (0.0, 99.9, hz)); }
    void setMix (double v) noexcept             { chorus.setMix ((float) juce::jlimit (0.0, 1.0, v)); }

    juce::dsp::Chorus<float> chorus;
    int numChannels = 0;
};

} // namespace lattix::jdsp
