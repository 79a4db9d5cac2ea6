#pragma once

#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "lattix/core/NodeSpecs.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/analysis/FftProperties.h"
#include "lattix/nodes/analysis/GonioMeterProperties.h"
#include "lattix/nodes/analysis/OscilloscopeProperties.h"

#include <atomic>

namespace lattix::analyse
{

/** Lets display buffers make the analysers' property objects by class index; once. */
void registerPropertyTypes();

namespace Helpers
{
    /** What each analyser hands to its display. */
    template <typename T> struct AnalyserTraits;

    template <> struct AnalyserTraits<FFT>
    {
        static constexpr int numChannels = 1;
        static juce::Identifier getId()         { return "fft"; }
        static juce::String getDescription()    { return "A FFT analyser"; }
    };

    template <> struct AnalyserTraits<Oscilloscope>
    {
        static constexpr int numChannels = 2;
        static juce::Identifier getId()         { return "oscilloscope"; }
        static juce::String getDescription()    { return "an oscilloscope with optional MIDI input sync"; }
    };

    template <> struct AnalyserTraits<GonioMeter>
    {
        static constexpr int numChannels = 2;
        static juce::Identifier getId()         { return "goniometer"; }
        static juce::String getDescription()    { return "A goniometer (stereo correlation display)."; }
    };
}

/** A pass-through node that copies its signal (one channel for the spectrum, two for the
    oscilloscope and goniometer) into its display buffer, whose property object T turns it into
    a picture on the message thread. The audio thread only writes the buffer: no allocation, and
    the buffer drops a block rather than wait while it is being resized.
*/
template <typename T>
struct analyse_base  : public orvo::SimpleRingBuffer::WriterBase
{
    using Traits = Helpers::AnalyserTraits<T>;

    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;
    static constexpr bool hasTail = false;
    static constexpr int numDisplayBuffers = 1;

    static juce::Identifier getStaticId()       { return Traits::getId(); }
    static juce::String getDescription()        { return Traits::getDescription(); }

    /** Keeps the specs; a bound buffer takes their channel count (as its properties allow) at its
        length, and their rate. Not on the audio thread.
    */
    void prepare (NodeSpecs specs)
    {
        lastSpecs = specs;

        if (auto* b = buffer.get())
        {
            b->setRingBufferSize (specs.numChannels, b->getWriteBuffer().getNumSamples());
            b->setSamplerate (specs.sampleRate);
        }
    }

    void reset()
    {
        if (auto* b = buffer.get())
            b->clear();
    }

    void process (BlockData& d) noexcept
    {
        auto* b = current.load (std::memory_order_acquire);

        if (b == nullptr || ! b->isActive() || d.numChannels < 1)
            return;

        // a one-channel block gives the second channel's pointer the first one
        const float* channels[2] = { d.channels[0], d.channels[d.numChannels > 1 ? 1 : 0] };
        b->write (channels, juce::jmin (Traits::numChannels, d.numChannels), d.numSamples);
    }

    void processMonoFrame (float&) noexcept                 {}
    void processStereoFrame (float&, float&) noexcept      {}
    void handleOrvoEvent (orvo::OrvoEvent&) noexcept        {}
    bool handleModulation (double&) noexcept                { return false; }
    void createParameters (parameter::data::List&)          {}

    /** Leaves the old buffer, writes into the new one (a display buffer, else none) and asks it
        for T's properties; with a known rate it is prepared again.
    */
    void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* data, int)
    {
        if (t != kurn::ExternalData::DataType::DisplayBuffer)
            return;

        registerPropertyTypes();

        if (auto* old = buffer.get(); old != nullptr && old->getCurrentWriter() == this)
            old->setCurrentWriter (nullptr);

        orvo::SimpleRingBuffer::Ptr newBuffer (orvo::SimpleRingBuffer::fromComplexData (data));
        current.store (newBuffer.get(), std::memory_order_release);

        if (newBuffer != buffer)
            buffer = newBuffer;

        if (buffer != nullptr)
        {
            {
                const orvo::SimpleRingBuffer::ScopedPropertyRefresh refresh (buffer.get());
                buffer->propertyObjectClassIndex = T::classIndex;
                buffer->setCurrentWriter (this);
            }

            if (lastSpecs.sampleRate > 0.0)
                prepare (lastSpecs);
        }
    }

    orvo::SimpleRingBuffer* getRingBuffer() const noexcept  { return buffer.get(); }

    NodeSpecs lastSpecs;

private:
    orvo::SimpleRingBuffer::Ptr buffer;
    std::atomic<orvo::SimpleRingBuffer*> current { nullptr };
};

} // namespace lattix::analyse
