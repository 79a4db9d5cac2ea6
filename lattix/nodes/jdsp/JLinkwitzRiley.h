#pragma once

#include "engine/foundation/complex_data/FilterDataObject.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "engine/processors/base/filter_base.h"
#include "lattix/core/PropertyHelpers.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/jdsp/JWrapper.h"

namespace lattix::jdsp
{

/** JUCE's Linkwitz-Riley filter as a node: a cut-off and the type low-pass, high-pass or
    all-pass. Its filter data slot draws the curve; a change of rate is handed to the data
    object only when it differs from the object's own, so preparing again at one rate sends
    nothing.
*/
struct jlinkwitzriley  : public base::jwrapper<juce::dsp::LinkwitzRileyFilter<float>, 1>,
                         public data::filter_base
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;
    static constexpr int numFilters = 1;

    static juce::Identifier getStaticId()       { return "jlinkwitzriley"; }
    static juce::String getDescription()        { return {}; }

    ~jlinkwitzriley() override
    {
        // leaves the data object while the filter it asks for curves is still here
        data::filter_base::setExternalData (kurn::ExternalData::DataType::FilterCoefficients, nullptr, 0);
    }

    void prepare (PrepareSpecs specs)
    {
        prepareProcessor (specs);
        sampleRate = specs.sampleRate;
        pushSampleRateIfChanged();
    }

    void createParameters (parameter::data::List& list);

    /** A finite value strictly between 20 and 20000 Hz; any other value is ignored. */
    void setFrequency (double hz) noexcept
    {
        if (std::isfinite (hz) && hz > 20.0 && hz < 20000.0)
        {
            processor.setCutoffFrequency ((float) hz);
            sendCoefficientUpdateMessage();
        }
    }

    /** Truncated: 0 low-pass, 1 high-pass, 2 all-pass. */
    void setType (double v) noexcept
    {
        const auto t = juce::jlimit (0, 2, PropertyHelpers::toIntClamped (v, 0));
        processor.setType ((juce::dsp::LinkwitzRileyFilterType) t);
        sendCoefficientUpdateMessage();
    }

    /** Binds the filter data slot that draws the curve. Message thread. */
    void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* d, int index) override
    {
        if (t != kurn::ExternalData::DataType::FilterCoefficients)
            return;

        data::filter_base::setExternalData (t, d, index);
        pushSampleRateIfChanged();
    }

    /** One biquad with Q 1 for the curve, counted as one stage. Before a rate is known the
        curve is the identity and counts no stage (not valid); an unknown type draws the
        identity as valid.
    */
    orvo::FilterDataObject::DisplayCoefficients getDisplayCoefficients() override
    {
        orvo::FilterDataObject::DisplayCoefficients d;
        d.coefficients = identityCoefficients();

        if (! (sampleRate > 0.0))
            return d;

        const auto f = (double) processor.getCutoffFrequency();
        d.numStages = 1;

        switch ((int) processor.getType())
        {
            case 0:  d.coefficients = juce::IIRCoefficients::makeLowPass (sampleRate, f, 1.0); break;
            case 1:  d.coefficients = juce::IIRCoefficients::makeHighPass (sampleRate, f, 1.0); break;
            case 2:  d.coefficients = juce::IIRCoefficients::makeAllPass (sampleRate, f, 1.0); break;
            default: break;
        }

        return d;
    }

    orvo::FilterDataObject* getFilterData() const noexcept
    {
        return getBoundFilterData();
    }

    double sampleRate = 0.0;

private:
    static juce::IIRCoefficients identityCoefficients() noexcept
    {
        return juce::IIRCoefficients (1.0, 0.0, 0.0, 1.0, 0.0, 0.0);
    }

    void pushSampleRateIfChanged()
    {
        auto* fd = getFilterData();

        if (fd == nullptr || ! (sampleRate > 0.0) || fd->getSampleRate() == sampleRate)
            return;

        fd->setSampleRate (sampleRate);

        // the data object refreshes its sources' curves on a display-index event
        fd->getUpdater().sendDisplayIndexMessage ((float) sampleRate, juce::sendNotificationAsync, false);
    }
};

} // namespace lattix::jdsp
