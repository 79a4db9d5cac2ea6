/*
 * Each voice owns one JUCE delay line, and audio goes through it by pushing a sample and popping
 * the delayed one. The setters take milliseconds; prepare() turns the limit into a buffer length,
 * and applyDelay() turns the delay time into samples and hands it to the lines, held to
 * limitSamples. While sampleRate is 0 no conversion is possible, so the setters leave their values
 * in the pending fields for prepare() to take up. The id and description follow from the
 * interpolation type.
 */
#pragma once

#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/voices/VoiceData.h"

#include <juce_dsp/juce_dsp.h>

namespace lattix::jdsp
{

/** A JUCE delay line per voice, with a "Limit" (the buffer length) and a "DelayTime", both in
    milliseconds. Before the first prepare both wait as pending values.

    The buffer is sized only in prepare: a "Limit" set while the node is prepared takes effect
    at once as a cap on the delay and resizes the buffer at the next prepare, so a host or a
    macro moving it never allocates on the audio thread.
*/
template <typename InterpolationType, int NV>
struct jdelay_base
{
    using DelayLine = juce::dsp::DelayLine<float, InterpolationType>;

    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;
    static constexpr int initialMaximumDelay = 1024;

    static juce::Identifier getStaticId()
    {
        if constexpr (std::is_same_v<InterpolationType, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>)
            return "jdelay_cubic";
        else if constexpr (std::is_same_v<InterpolationType, juce::dsp::DelayLineInterpolationTypes::Thiran>)
            return "jdelay_thiran";
        else
            return "jdelay";
    }

    static juce::String getDescription()
    {
        if constexpr (std::is_same_v<InterpolationType, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>)
            return "A delay line using a 3rd order Lagrange interpolator. Flat amplitude response, modulatable but the highest CPU usage";
        else if constexpr (std::is_same_v<InterpolationType, juce::dsp::DelayLineInterpolationTypes::Thiran>)
            return "A delay line using the thiran interpolation. Good performance, flat amplitude response but not suitable for fast modulation";
        else
            return "A linear interpolating delay line with low computational cost and a low-pass filtering effect.";
    }

    jdelay_base()
    {
        for (auto& d : objects.getAll())
            d.setMaximumDelayInSamples (initialMaximumDelay);
    }

    void prepare (PrepareSpecs specs)
    {
        objects.prepare (specs.voiceIndex);
        numChannels = juce::jlimit (0, (int) BlockData::maxChannels, specs.numChannels);
        // Stored before toSamples() is called below, as the conversion uses it.
        sampleRate = specs.sampleRate;

        if (sampleRate > 0.0 && pendingLimit >= 0.0)
            limitMs = pendingLimit;

        pendingLimit = -1.0;

        // 1000 ms at 44100 Hz asks for 44100 samples. Without a rate or a limit, the constructor's
        // 1024 is used again.
        const auto bufferSize = sampleRate > 0.0 && limitMs >= 0.0 ? toSamples (limitMs) : (float) initialMaximumDelay;

        for (auto& d : objects.getAll())
        {
            d.setMaximumDelayInSamples ((int) std::nearbyint (bufferSize));
            // The line is given a positive rate and at least one channel, hence the fallbacks.
            // numChannels itself may stay 0, which makes the processing methods leave the audio
            // alone.
            d.prepare ({ sampleRate > 0.0 ? sampleRate : 44100.0, (juce::uint32) juce::jmax (1, specs.blockSize),
                         (juce::uint32) juce::jmax (1, numChannels) });
        }

        // Read back from the line, as JUCE enforces a minimum buffer and can hold more than was
        // asked for.
        maximumDelay = (float) objects.getFirst().getMaximumDelayInSamples();
        limitSamples = maximumDelay;

        if (sampleRate > 0.0 && pendingDelayTime >= 0.0)
            delayMs = pendingDelayTime;

        pendingDelayTime = -1.0;

        // Comes after limitSamples is renewed, since applyDelay() caps with it. A negative delayMs
        // means that no delay time has been taken up yet.
        if (delayMs >= 0.0)
            applyDelay();
    }

    void reset() noexcept
    {
        for (auto& d : objects)
            d.reset();
    }

    void process (BlockData& data) noexcept
    {
        auto& d = objects.get();

        // The lines have buffers for the prepared channels only, so further channels pass
        // undelayed.
        for (int c = 0; c < juce::jmin (data.numChannels, numChannels); ++c)
        {
            auto* s = data.channels[c];

            for (int i = 0; i < data.numSamples; ++i)
            {
                // Pushing first lets a delay of 0 return the sample just written.
                d.pushSample (c, s[i]);
                s[i] = d.popSample (c);
            }
        }
    }

    void processMonoFrame (float& s) noexcept
    {
        if (numChannels > 0)
            tick (objects.get(), 0, s);
    }

    void processStereoFrame (float& l, float& r) noexcept
    {
        auto& d = objects.get();

        if (numChannels > 0) tick (d, 0, l);
        if (numChannels > 1) tick (d, 1, r);
    }

    void handleOrvoEvent (orvo::OrvoEvent&) noexcept    {}
    bool handleModulation (double&) noexcept            { return false; }

    void setLimit (double ms) noexcept
    {
        if (sampleRate <= 0.0)
        {
            pendingLimit = sanitise (ms);
            return;
        }

        // resized at the next prepare; until then the delay is capped within the buffer
        pendingLimit = sanitise (ms);
        // With a buffer of 44100 samples at 44100 Hz, 500 ms caps the delay at 22050, while 2000
        // ms leaves the cap at 44100.
        limitSamples = juce::jmin (maximumDelay, (float) std::nearbyint (toSamples (pendingLimit)));
        applyDelay();
    }

    void setDelayTime (double ms) noexcept
    {
        if (sampleRate <= 0.0)
        {
            pendingDelayTime = sanitise (ms);
            return;
        }

        // Kept uncapped, so a limit raised later brings back the requested time.
        delayMs = sanitise (ms);
        applyDelay();
    }

    void createParameters (parameter::data::List& list)
    {
        // the polyphonic lines keep short buffers: 256 voices of a second each would not fit
        const auto range = NV > 1 ? ParameterRange (0.0, 30.0, 0.0, 1.0)
                                  : ParameterRange (0.0, 1000.0, 0.0, (double) (float) (std::log (0.5) / std::log (0.1)));

        // Limit starts at the top of the range, so by default it doesn't shorten a DelayTime
        // within that range.
        parameter::data limit ("Limit", range, range.end);
        limit.callback = parameter::ParameterCallback::forMember<jdelay_base, &jdelay_base::setLimit> (this);
        limit.converter = "Time";

        parameter::data time ("DelayTime", range, 0.0);
        time.callback = parameter::ParameterCallback::forMember<jdelay_base, &jdelay_base::setDelayTime> (this);
        time.converter = "Time";

        list.add (limit);
        list.add (time);
    }

    float getDelayInSamples() noexcept      { return objects.getFirst().getDelay(); }
    int getMaximumDelayInSamples() noexcept { return objects.getFirst().getMaximumDelayInSamples(); }

    // Zero means not prepared, and both setters test for it.
    double sampleRate = 0.0;
    // Negative means nothing is waiting; sanitise() never yields a negative value, so 0 ms remains
    // a real request.
    double pendingLimit = -1.0;
    double pendingDelayTime = -1.0;
    VoiceData<DelayLine, NV> objects;

private:
    // A non-finite time counts as 0 ms here; it does not keep the previous setting.
    static double sanitise (double ms) noexcept     { return std::isfinite (ms) ? juce::jmax (0.0, ms) : 0.0; }

    float toSamples (double ms) const noexcept
    {
        const auto s = (float) (ms * 0.001 * sampleRate);
        // A finite but huge time can overflow the float to infinity, which gives 0 and not the
        // maximum.
        return std::isfinite (s) && std::fpclassify (s) != FP_SUBNORMAL ? juce::jmax (0.0f, s) : 0.0f;
    }

    void applyDelay() noexcept
    {
        // 750 ms at 44100 Hz is 33075 samples; with limitSamples at 22050 the lines get 22050.
        const auto samples = juce::jmin (toSamples (juce::jmax (0.0, delayMs)), limitSamples);

        for (auto& d : objects)
            d.setDelay (samples);
    }

    static void tick (DelayLine& d, int channel, float& s) noexcept
    {
        d.pushSample (channel, s);
        s = d.popSample (channel);
    }

    // Zero until prepare(), so audio processed before it passes unchanged.
    int numChannels = 0;
    double limitMs = -1.0, delayMs = -1.0;
    float maximumDelay = (float) initialMaximumDelay, limitSamples = (float) initialMaximumDelay;
};

template <int NV> using jdelay = jdelay_base<juce::dsp::DelayLineInterpolationTypes::Linear, NV>;
template <int NV> using jdelay_cubic = jdelay_base<juce::dsp::DelayLineInterpolationTypes::Lagrange3rd, NV>;
template <int NV> using jdelay_thiran = jdelay_base<juce::dsp::DelayLineInterpolationTypes::Thiran, NV>;

} // namespace lattix::jdsp
