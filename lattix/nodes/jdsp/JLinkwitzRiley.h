#pragma once

#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/jdsp/JuceProcessorNode.h"

namespace lattix::jdsp
{

/** JUCE's Linkwitz-Riley filter as a node: a cut-off and the type low-pass, high-pass or all-pass. */
struct jlinkwitzriley  : public JuceProcessorNode<juce::dsp::LinkwitzRileyFilter<float>>
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;

    static juce::Identifier getStaticId()       { return "jlinkwitzriley"; }
    static juce::String getDescription()        { return "A Linkwitz-Riley filter"; }

    void prepare (NodeSpecs specs)              { prepareProcessor (specs); }

    void createParameters (parameter::data::List& list);

    /** A finite value strictly between 20 and 20000 Hz; any other value is ignored. */
    void setFrequency (double hz) noexcept
    {
        if (std::isfinite (hz) && hz > 20.0 && hz < 20000.0)
            processor.setCutoffFrequency ((float) hz);
    }

    /** Truncated: 0 low-pass, 1 high-pass, 2 all-pass. */
    void setType (double v) noexcept
    {
        const auto t = std::isfinite (v) ? juce::jlimit (0, 2, (int) v) : 0;
        processor.setType ((juce::dsp::LinkwitzRileyFilterType) t);
    }
};

} // namespace lattix::jdsp
