#pragma once

#include "engine/foundation/complex_data/FilterDataObject.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/jdsp/JuceProcessorNode.h"

namespace lattix::jdsp
{

/** JUCE's Linkwitz-Riley filter as a node: a cut-off and the type low-pass, high-pass or all-pass. */
struct jlinkwitzriley  : public JuceProcessorNode<juce::dsp::LinkwitzRileyFilter<float>>,
                        public orvo::FilterDataObject::Broadcaster
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;

    static constexpr int numFilters = 1;

    static juce::Identifier getStaticId()       { return "jlinkwitzriley"; }
    static juce::String getDescription()        { return "A Linkwitz-Riley filter"; }

    jlinkwitzriley() = default;

    ~jlinkwitzriley() override
    {
        orvo::FilterDataObject::removeFilterSource (this, filterData.get());
    }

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

        orvo::FilterDataObject::removeFilterSource (this, filterData.get());
        filterData = d;
        orvo::FilterDataObject::addFilterSource (this, d);

        if (auto* fd = orvo::FilterDataObject::fromComplexData (d); fd != nullptr && sampleRate > 0.0 && fd->getSampleRate() != sampleRate)
        {
            fd->setSampleRate (sampleRate);
            fd->getUpdater().sendDisplayIndexMessage ((float) sampleRate, juce::sendNotificationAsync, false);
        }
    }

    void createParameters (parameter::data::List& list);

    /** The curve for the filter graph: JUCE's biquad of the current type at the cut-off with
        Q 1 and one stage; before the first prepare the pass-through set with no stage.
    */
    orvo::FilterDataObject::DisplayCoefficients getDisplayCoefficients() override
    {
        orvo::FilterDataObject::DisplayCoefficients d;
        d.coefficients.coefficients[0] = 1.0f;

        if (sampleRate <= 0.0)
            return d;

        const auto frequency = (double) processor.getCutoffFrequency();

        switch (processor.getType())
        {
            case juce::dsp::LinkwitzRileyFilterType::lowpass:   d.coefficients = juce::IIRCoefficients::makeLowPass (sampleRate, frequency, 1.0); break;
            case juce::dsp::LinkwitzRileyFilterType::highpass:  d.coefficients = juce::IIRCoefficients::makeHighPass (sampleRate, frequency, 1.0); break;
            case juce::dsp::LinkwitzRileyFilterType::allpass:   d.coefficients = juce::IIRCoefficients::makeAllPass (sampleRate, frequency, 1.0); break;
            default: break;
        }

        d.numStages = 1;
        return d;
    }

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
