#pragma once

#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/jdsp/JuceProcessorNode.h"

namespace lattix::jdsp
{

/** JUCE's compressor as a node, with threshold, ratio, attack and release. */
struct jcompressor  : public JuceProcessorNode<juce::dsp::Compressor<float>>
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;

    static juce::Identifier getStaticId()       { return "jcompressor"; }
    static juce::String getDescription()        { return "A compressor"; }

    void prepare (NodeSpecs specs)              { prepareProcessor (specs); }

    void createParameters (parameter::data::List& list);

    void setThreshold (double dB) noexcept      { processor.setThreshold ((float) dB); }

    /** Raised to at least 1. */
    void setRatio (double v) noexcept           { processor.setRatio ((float) juce::jmax (1.0, v)); }
    void setAttack (double ms) noexcept         { processor.setAttack ((float) ms); }
    void setRelease (double ms) noexcept        { processor.setRelease ((float) ms); }
};

} // namespace lattix::jdsp
