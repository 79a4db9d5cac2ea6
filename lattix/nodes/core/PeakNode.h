#pragma once

#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/VoiceIndexHandler.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/core/ModulationPlot.h"

#include <cmath>

namespace lattix::core
{

/** Reports the signal's magnitude as its modulation value and leaves the audio alone: the
    largest absolute sample of the block or frame ("peak"), or the extreme value with its sign
    ("peak_unscaled", the maximum when both extremes are equally large). The display buffer
    gets the value for each sample, unless a voice other than the first renders.
    Audio-thread code neither allocates nor locks.
*/
template <int Unscaled>
struct peak_base  : public orvo::SimpleRingBuffer::WriterBase
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = Unscaled == 0;
    static constexpr int numDisplayBuffers = 1;

    static juce::Identifier getStaticId()       { return Unscaled == 0 ? "peak" : "peak_unscaled"; }

    static juce::String getDescription()
    {
        return Unscaled == 0 ? "create a modulation signal from the (absolute) input magnitude"
                             : "create a raw modulation signal from the input";
    }

    void prepare (PrepareSpecs specs) noexcept
    {
        // only a polyphonic network has voices whose display would be out of place
        handler = specs.voiceIndex != nullptr && specs.voiceIndex->isEnabled() ? specs.voiceIndex : nullptr;
    }

    void reset() noexcept                       { value = 0.0; }

    void handleOrvoEvent (orvo::OrvoEvent&) noexcept {}

    bool handleModulation (double& v) noexcept
    {
        v = value;
        return true;
    }

    void process (BlockData& d) noexcept
    {
        float lo = 0.0f, hi = 0.0f;

        for (int c = 0; c < d.numChannels; ++c)
        {
            if (d.numSamples <= 0)
                break;

            const auto r = juce::FloatVectorOperations::findMinAndMax (d.channels[c], d.numSamples);
            lo = juce::jmin (lo, r.getStart());
            hi = juce::jmax (hi, r.getEnd());
        }

        setFromRange (lo, hi, d.numSamples);
    }

    void processMonoFrame (float& x) noexcept
    {
        setFromRange (juce::jmin (0.0f, x), juce::jmax (0.0f, x), 1);
    }

    void processStereoFrame (float& l, float& r) noexcept
    {
        setFromRange (juce::jmin (0.0f, l, r), juce::jmax (0.0f, l, r), 1);
    }

    void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* data, int)
    {
        if (t != kurn::ExternalData::DataType::DisplayBuffer)
            return;

        displayBuffer = dynamic_cast<orvo::SimpleRingBuffer*> (data);

        if (auto* rb = displayBuffer.get())
        {
            rb->setCurrentWriter (this);
            showAsModulationPlot (*rb);
        }
    }

    void createParameters (parameter::data::List&) {}

    double getValue() const noexcept            { return value; }

private:
    void setFromRange (float lo, float hi, int numSamples) noexcept
    {
        if constexpr (Unscaled == 0)
            value = (double) juce::jmax (-lo, hi);
        else
            value = (double) (-lo > hi ? lo : hi);

        if (handler != nullptr && handler->getVoiceIndex() > 0)
            return;

        if (displayBuffer != nullptr && numSamples > 0)
            displayBuffer->write (value, numSamples);
    }

    double value = 0.0;
    VoiceIndexHandler* handler = nullptr;
    orvo::SimpleRingBuffer::Ptr displayBuffer;
};

using peak = peak_base<0>;
using peak_unscaled = peak_base<1>;

} // namespace lattix::core
