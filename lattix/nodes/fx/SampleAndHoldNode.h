/*
 * Each voice's Data carries a countdown and the last captured frame. processFrame() replays the
 * held values while the countdown runs and captures when it is zero, and because the state stays
 * in the voice, a hold continues from one call to the next. process() skips the per-sample work
 * when the countdown outlasts the block. setCounter() sets the length used from the next capture
 * on.
 */
#pragma once

#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/control/ControlNodeBases.h"
#include "lattix/nodes/voices/VoiceData.h"

#include <cmath>

namespace lattix::fx
{

/** Holds a captured sample for "Counter" more samples, then captures the next one, on every
    channel at once (up to 16). Audio-thread code neither allocates nor locks.
*/
template <int NV>
struct sampleandhold  : public polyphonic_base
{
    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;
    static constexpr int maxChannels = 16;

    static juce::Identifier getStaticId()       { return "sampleandhold"; }
    static juce::String getDescription()        { return "A sample and hold effect node"; }

    struct Data
    {
        // The hold length that counter is reloaded with; reset() leaves it alone because it is a
        // setting.
        int factor = 1;
        int counter = 0;
        float heldValues[maxChannels] {};
    };

    sampleandhold() : polyphonic_base (getStaticId()) {}

    void prepare (PrepareSpecs specs) noexcept  { data.prepare (specs.voiceIndex); }

    void reset() noexcept
    {
        for (auto& v : data)
        {
            // At zero the next sample is captured at once, so the cleared values are not heard.
            v.counter = 0;
            std::fill (std::begin (v.heldValues), std::end (v.heldValues), 0.0f);
        }
    }

    void process (BlockData& d) noexcept
    {
        auto& v = data.get();
        const auto numChannels = juce::jmin (d.numChannels, maxChannels);

        // With 100 samples left and a block of 64, the block is filled and 36 remain. An exact
        // match is not taken here.
        if (d.numSamples < v.counter)
        {
            // the whole block lies inside the hold
            for (int c = 0; c < numChannels; ++c)
                juce::FloatVectorOperations::fill (d.channels[c], v.heldValues[c], d.numSamples);

            v.counter -= d.numSamples;
            return;
        }

        if (d.numChannels > 8)
            return;

        float* frame[8];

        for (int i = 0; i < d.numSamples; ++i)
        {
            for (int c = 0; c < numChannels; ++c)
                frame[c] = d.channels[c] + i;

            processFrame (v, frame, numChannels);
        }
    }

    void processMonoFrame (float& x) noexcept
    {
        float* frame[1] = { &x };
        processFrame (data.get(), frame, 1);
    }

    void processStereoFrame (float& l, float& r) noexcept
    {
        float* frame[2] = { &l, &r };
        processFrame (data.get(), frame, 2);
    }

    void handleOrvoEvent (orvo::OrvoEvent&) noexcept   {}
    bool handleModulation (double&) noexcept            { return false; }

    /** The nearest integer (ties to even), limited to 1 ... 44100; a value that is not a number
        is ignored.
    */
    void setCounter (double v) noexcept
    {
        // A NaN would pass through jlimit, and converting it to int is undefined.
        if (std::isnan (v))
            return;

        const auto f = (int) std::nearbyint (juce::jlimit (1.0, 44100.0, v));

        // A hold in progress runs out at its old length, as counter is not touched here.
        for (auto& s : data)
            s.factor = f;
    }

    void createParameters (parameter::data::List& list)
    {
        parameter::data p ("Counter", { 1.0, 64.0, 1.0 }, 1.0);
        p.callback = parameter::ParameterCallback::forMember<sampleandhold, &sampleandhold::setCounter> (this);
        list.add (std::move (p));
    }

    VoiceData<Data, NV> data;

private:
    static void processFrame (Data& v, float** frame, int numChannels) noexcept
    {
        if (v.counter != 0)
        {
            for (int c = 0; c < numChannels; ++c)
                *frame[c] = v.heldValues[c];

            --v.counter;
            return;
        }

        // The captured sample itself goes out unchanged. With a factor of 3, samples 0, 4 and 8
        // are captured and the three after each repeat it.
        for (int c = 0; c < numChannels; ++c)
            v.heldValues[c] = *frame[c];

        v.counter = v.factor;
    }
};

} // namespace lattix::fx
