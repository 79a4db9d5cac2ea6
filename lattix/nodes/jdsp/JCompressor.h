#pragma once

#include "lattix/core/data/display_buffer_base.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/core/ModulationPlot.h"
#include "lattix/nodes/jdsp/JWrapper.h"

#include <cmath>

namespace lattix::jdsp
{

/** JUCE's compressor as a node, with threshold, ratio, attack and release. Its modulation is
    the ducking amount, 1 - the gain applied to the last processed sample (0..1), which is also
    plotted in its display buffer.

    JUCE's compressor keeps its gain to itself, so it is read back as output / input; a silent
    sample shows nothing of it and keeps the gain read before.
*/
struct jcompressor  : public base::jwrapper<juce::dsp::Compressor<float>, 1>
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = true;
    static constexpr int numDisplayBuffers = 1;

    static juce::Identifier getStaticId()       { static const juce::Identifier id ("jcompressor"); return id; }
    static juce::String getDescription()        { return {}; }

    void prepare (PrepareSpecs specs)
    {
        display.prepare (specs);
        prepareProcessor (specs);
    }

    /** A display attached while audio runs re-applies the specs to itself only: the JUCE
        compressor is prepared by prepare() alone.
    */
    void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* data, int index)
    {
        lattix::core::registerModulationPlotProperties();
        display.setExternalData (t, data, index);
    }

    /** The display and modulation part: it writes the plot and owns the buffer's writer role. */
    base::jmod<1> display;

    void reset() noexcept
    {
        processor.reset();
        lastGain = 1.0f;
    }

    void process (BlockData& d) noexcept
    {
        for (int c = 0; c < juce::jmin (d.numChannels, numChannels); ++c)
            for (int i = 0; i < d.numSamples; ++i)
                d.channels[c][i] = step (c, d.channels[c][i]);

        numUnshown += d.numSamples;
    }

    void processMonoFrame (float& s) noexcept
    {
        if (numChannels > 0)
            s = step (0, s);

        ++numUnshown;
    }

    void processStereoFrame (float& l, float& r) noexcept
    {
        if (numChannels > 0) l = step (0, l);
        if (numChannels > 1) r = step (1, r);

        ++numUnshown;
    }

    /** Always reports the ducking amount; the samples processed since the last query are
        plotted with it.
    */
    bool handleModulation (double& v) noexcept
    {
        const auto duck = getDuckingAmount();
        display.writeDisplayValue ((double) duck, numUnshown);
        numUnshown = 0;
        v = (double) duck;
        return true;
    }

    float getDuckingAmount() const noexcept     { return juce::jlimit (0.0f, 1.0f, 1.0f - lastGain); }

    void createParameters (parameter::data::List& list);

    void setThreshold (double dB) noexcept      { processor.setThreshold ((float) dB); }

    /** Raised to at least 1. */
    void setRatio (double v) noexcept           { processor.setRatio ((float) juce::jmax (1.0, v)); }
    void setAttack (double ms) noexcept         { processor.setAttack ((float) ms); }
    void setRelease (double ms) noexcept        { processor.setRelease ((float) ms); }

private:
    float step (int channel, float x) noexcept
    {
        const auto y = processor.processSample (channel, x);

        if (std::abs (x) > 1.0e-30f)
            lastGain = y / x;

        return y;
    }

    float lastGain = 1.0f;
    int numUnshown = 0;
};

} // namespace lattix::jdsp
