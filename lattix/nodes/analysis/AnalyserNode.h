#pragma once

#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/data/display_buffer_base.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/analysis/FftProperties.h"
#include "lattix/nodes/analysis/GonioMeterProperties.h"
#include "lattix/nodes/analysis/OscilloscopeProperties.h"

#include <type_traits>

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

namespace Helpers
{
    /** The display-buffer slot every analyser writes through. */
    struct AnalyserDataProvider  : public data::display_buffer_base<1>
    {
        ~AnalyserDataProvider() override = default;

        JUCE_DECLARE_WEAK_REFERENCEABLE (AnalyserDataProvider)
    };
}

/** A pass-through node that copies its signal (one channel for the spectrum, two for the
    oscilloscope and goniometer) into its display buffer, whose property object T turns it into
    a picture on the message thread. The audio thread only writes the buffer: no allocation, and
    the buffer drops a block rather than wait while it is being resized.
*/
template <typename T>
struct analyse_base  : public Helpers::AnalyserDataProvider
{
    using Traits = Helpers::AnalyserTraits<T>;

    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = std::is_same_v<T, Helpers::Oscilloscope>;
    static constexpr bool isNormalisedModulation = false;
    static constexpr bool hasTail = false;
    static constexpr int numDisplayBuffers = 1;

    static juce::Identifier getStaticId()       { static const juce::Identifier id (Traits::getId()); return id; }
    static juce::String getDescription()        { return Traits::getDescription(); }

    /** Zeroes the display's contents. Containers reset on the audio thread too, so this goes
        through the writer's path, which skips rather than waits while the buffer is resized.
    */
    void reset() noexcept
    {
        if (auto* b = getCurrentRingBuffer())
            b->write (0.0, b->getWriteBuffer().getNumSamples());
    }

    void process (BlockData& d) noexcept
    {
        auto* b = getCurrentRingBuffer();

        if (b == nullptr || ! b->isActive() || d.numChannels < 1)
            return;

        // a one-channel block gives the second channel's pointer the first one
        const float* channels[2] = { d.channels[0], d.channels[d.numChannels > 1 ? 1 : 0] };
        b->write (channels, juce::jmin (Traits::numChannels, d.numChannels), d.numSamples);
    }

    void processMonoFrame (float&) noexcept                 {}
    void processStereoFrame (float&, float&) noexcept      {}
    bool handleModulation (double&) noexcept                { return false; }
    void createParameters (parameter::data::List&)          {}

    /** The oscilloscope shows one period of the played note from its start. */
    void handleOrvoEvent (orvo::OrvoEvent& e) noexcept
    {
        if constexpr (isProcessingOrvoEvent)
        {
            auto* b = getCurrentRingBuffer();

            if (b != nullptr && e.isNoteOn())
                if (const auto f = e.getFrequency(); f > 0.0)
                    b->setPeriodLength (b->getSamplerate() / f);
        }
        else
        {
            juce::ignoreUnused (e);
        }
    }

    void initialiseRingBuffer (orvo::SimpleRingBuffer::Ptr b) override
    {
        registerPropertyTypes();
        b->propertyObjectClassIndex = T::classIndex;
    }
};

} // namespace lattix::analyse
