#pragma once

#include "engine/foundation/complex_data/FilterDataObject.h"
#include "engine/processors/base/ExternalDataHolder.h"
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

    static constexpr int numFilters = 1;

    static juce::Identifier getStaticId()       { return "jlinkwitzriley"; }
    static juce::String getDescription()        { return "A Linkwitz-Riley filter"; }

    void prepare (NodeSpecs specs)
    {
        prepareProcessor (specs);
        sampleRate = specs.sampleRate;
    }

    /** Keeps the filter data of its slot; once prepared it tells that data its sample rate,
        so that the data's graph draws at the rate the filter runs. Message thread.
    */
    void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* d, int)
    {
        if (t != kurn::ExternalData::DataType::FilterCoefficients)
            return;

        filterData = d;

        if (auto* fd = orvo::FilterDataObject::fromComplexData (d); fd != nullptr && sampleRate > 0.0 && fd->getSampleRate() != sampleRate)
        {
            fd->setSampleRate (sampleRate);
            fd->getUpdater().sendDisplayIndexMessage ((float) sampleRate, juce::sendNotificationAsync, false);
        }
    }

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

private:
    juce::WeakReference<orvo::ComplexDataUIBase> filterData;
    double sampleRate = 0.0;
};

} // namespace lattix::jdsp
