#pragma once

#include "lattix/core/MotherNode.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/control/ControlNodeBases.h"
#include "lattix/nodes/voices/VoiceData.h"

namespace lattix::core
{

/** Runs channel 0 through a one-pole low-pass whose cut-off is 1000 / smoothing time (ms) Hz,
    one filter per voice in the 256-voice form. Reset and every note-on set the filter's memory
    to the default value, so each voice starts from a known level. A smoothing time of 0 leaves
    the signal untouched.

    The setters and the frame path take the voice's spin lock (never held for long); block
    processing reads the coefficients without it.
*/
template <int NV>
struct smoother  : public mothernode,
                   public polyphonic_base
{
    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;

    static juce::Identifier getStaticId()       { return "smoother"; }
    static juce::String getDescription()        { return "Smoothes the input signal using a low pass filter"; }

    smoother() : polyphonic_base (getStaticId()) {}

    /** One voice's filter. */
    struct Voice
    {
        void updateCoefficients() noexcept
        {
            active = smoothingTimeMs != 0.0f;

            if (sampleRate > 0.0f && smoothingTimeMs > 0.0f)
            {
                const auto b0 = (float) std::exp (-2.0 * juce::MathConstants<double>::pi * 1000.0 / ((double) smoothingTimeMs * (double) sampleRate));
                a0 = 1.0f - b0;
                b1 = -b0;
            }
        }

        float step (float x) noexcept
        {
            const auto y = a0 * x - b1 * previousOutput;
            previousOutput = lastValue = y;
            return y;
        }

        float sampleRate = -1.0f;
        float smoothingTimeMs = 0.0f;
        bool active = false;
        float a0 = 0.0f, b1 = 0.0f;
        float lastValue = 0.0f, previousOutput = 0.0f;
        juce::SpinLock lock;
    };

    void prepare (PrepareSpecs specs) noexcept
    {
        voices.prepare (specs.voiceIndex);

        for (auto& v : voices)
        {
            const juce::SpinLock::ScopedLockType sl (v.lock);
            v.sampleRate = (float) specs.sampleRate;
            v.smoothingTimeMs = (float) smoothingTimeMs;
            v.updateCoefficients();
        }
    }

    void reset() noexcept
    {
        for (auto& v : voices)
            v.lastValue = v.previousOutput = defaultValue;
    }

    void handleOrvoEvent (orvo::OrvoEvent& e) noexcept
    {
        if (e.isNoteOn())
            reset();
    }

    bool handleModulation (double&) noexcept    { return false; }

    void process (BlockData& d) noexcept
    {
        auto& v = voices.get();

        if (! v.active || d.numChannels < 1)
            return;

        // the state in locals: the samples are floats as well, so the compiler would reload it
        auto* s = d.channels[0];
        const auto a0 = v.a0, b1 = v.b1;
        auto y = v.previousOutput;

        for (int i = 0; i < d.numSamples; ++i)
            s[i] = y = a0 * s[i] - b1 * y;

        if (d.numSamples > 0)
            v.previousOutput = v.lastValue = y;
    }

    void processMonoFrame (float& s) noexcept
    {
        auto& v = voices.get();
        const juce::SpinLock::ScopedLockType sl (v.lock);

        if (v.active)
            s = v.step (s);
    }

    void processStereoFrame (float& l, float&) noexcept    { processMonoFrame (l); }

    void setSmoothingTime (double ms) noexcept
    {
        smoothingTimeMs = std::isfinite (ms) ? juce::jmax (0.0, ms) : 0.0;

        for (auto& v : voices)
        {
            const juce::SpinLock::ScopedLockType sl (v.lock);
            v.smoothingTimeMs = (float) smoothingTimeMs;
            v.updateCoefficients();
        }
    }

    void setDefaultValue (double value) noexcept
    {
        defaultValue = std::isfinite (value) ? (float) value : 0.0f;

        // with a positive time the memory waits for the next reset or note-on
        if (smoothingTimeMs <= 0.0)
            for (auto& v : voices)
                v.lastValue = v.previousOutput = defaultValue;
    }

    void createParameters (parameter::data::List& list)
    {
        parameter::data time ("SmoothingTime", ParameterRange (0.0, 2000.0, 0.1, skewForCentre (0.0, 2000.0, 100.0)), 100.0);
        time.callback = parameter::ParameterCallback::forMember<smoother, &smoother::setSmoothingTime> (this);
        time.converter = "Time";

        parameter::data def ("DefaultValue", ParameterRange (0.0, 1.0), 0.0);
        def.callback = parameter::ParameterCallback::forMember<smoother, &smoother::setDefaultValue> (this);
        def.converter = "NormalizedPercentage";

        list.add (time);
        list.add (def);
    }

    static double skewForCentre (double start, double end, double centre) noexcept
    {
        return (double) (float) (std::log (0.5) / std::log ((centre - start) / (end - start)));
    }

    double smoothingTimeMs = 100.0;
    float defaultValue = 0.0f;
    VoiceData<Voice, NV> voices;
};

} // namespace lattix::core
