#pragma once

#include "engine/processors/base/ExternalDataHolder.h"
#include "lattix/nodes/analysis/WaveletPitchTracker.h"
#include "lattix/nodes/control/ControlNodeBases.h"
#include "lattix/nodes/control/SliderPackNodes.h"
#include "lattix/nodes/properties/NodeProperty.h"

#include <cmath>

namespace lattix::file_analysers
{

/** The analysis a file analyser runs, chosen by its "Mode": 0 "Peak" (the largest absolute
    sample), 1 "Pitch" (the detected pitch in Hz), 2 "Length" (in ms, 0 without a rate).
*/
struct dynamic
{
    class editor;

    static juce::StringArray getModes()     { return { "Peak", "Pitch", "Length" }; }

    void initialise (NodeBase* node)
    {
        modeProperty.initialise (node);
        modeProperty.setAdditionalCallback ([this] (const juce::Identifier&, const juce::var& v)
        {
            mode = juce::jmax (0, getModes().indexOf (v.toString()));
        }, true);
    }

    /** The result for a file's samples in the current mode. Message thread (the pitch search allocates). */
    double analyse (const kurn::ExternalData& d) const
    {
        if (mode == 2)
            return d.sampleRate > 0.0 ? (double) d.numSamples * 1000.0 / d.sampleRate : 0.0;

        auto buffer = d.toAudioSampleBuffer();

        if (mode == 1)
        {
            orvo::WaveletPitchTracker tracker;
            return tracker.detectPitch (buffer, 0, buffer.getNumSamples(), d.sampleRate);
        }

        float peak = 0.0f;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            peak = juce::jmax (peak, buffer.getMagnitude (c, 0, buffer.getNumSamples()));

        return (double) peak;
    }

    int mode = 0;
    NodePropertyT<juce::String> modeProperty { "Mode", juce::String ("Peak") };
};

} // namespace lattix::file_analysers

namespace lattix::control
{

/** "file_analyser": analyses the audio file its slot holds whenever the slot's data changes
    and sends a result other than 0. The analysis runs where the data is handed over (the
    message thread), never in the audio callback.
*/
template <typename ParameterType, typename AnalyserType>
struct file_analyser  : public pimpl::data_control_base,
                        public pimpl::parameter_node_base<ParameterType>
{
    static constexpr int numAudioFiles = 1;

    static juce::Identifier getStaticId()       { return "file_analyser"; }
    static juce::String getDescription()        { return "Extracts file information (pitch, length, etc) and sends it as modulation signal"; }

    file_analyser()
        : pimpl::data_control_base (getStaticId()),
          pimpl::parameter_node_base<ParameterType> (getStaticId())
    {
    }

    static ParameterType* getOutput (void* o) noexcept      { return static_cast<file_analyser*> (o)->output.get(); }

    void initialise (NodeBase* n)               { analyser.initialise (n); }

    void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* d, int)
    {
        const auto incoming = d != nullptr ? kurn::ExternalData (d) : kurn::ExternalData();

        if (incoming.numSamples == 0)
            return;

        storeData (t, d);
        lastResult = analyser.analyse (externalData);

        if (lastResult != 0.0)
            this->getParameter().call (lastResult);
    }

    void createParameters (parameter::data::List&) {}

    AnalyserType analyser;
    double lastResult = 0.0;
};

} // namespace lattix::control
