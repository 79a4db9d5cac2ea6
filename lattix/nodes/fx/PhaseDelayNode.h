/*
 * Shifts phase while leaving the level of each frequency unchanged, using a one-state recursive
 * filter per voice and channel slot. setFrequency stores the frequency and derives a coefficient
 * from it and the sample rate; the process methods then run samples through the filter in place.
 * prepare derives the coefficient again for all voices when a frequency has been set. Until then
 * the coefficient is 0 and the filter is a plain one-sample delay.
 */
#pragma once

#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/control/ControlNodeBases.h"
#include "lattix/nodes/voices/VoiceData.h"

#include <cmath>

namespace lattix::fx
{

/** A first-order allpass per channel whose phase turns through 90 degrees at "Frequency".
    Channels from the third on share the second channel's state. Audio-thread code neither
    allocates nor locks.
*/
template <int NV>
struct phase_delay  : public polyphonic_base
{
    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;

    static juce::Identifier getStaticId()       { return "phase_delay"; }
    static juce::String getDescription()        { return "A phase delay for comb filtering"; }

    struct Allpass
    {
        float process (float x) noexcept
        {
            // The output must be computed before the state, which feeds it back. With a
            // coefficient of 0.5 and a cleared state, the input 1, 0, 0 gives -0.5, 0.75, 0.375.
            const auto y = state - coefficient * x;
            state = coefficient * y + x;
            return y;
        }

        float coefficient = 0.0f;
        float state = 0.0f;
    };

    phase_delay() : polyphonic_base (getStaticId()) {}

    void prepare (PrepareSpecs specs) noexcept
    {
        for (auto& d : delays)
            d.prepare (specs.voiceIndex);

        // An invalid rate keeps the previous value, so the division in updateCoefficients has a
        // positive divisor.
        if (specs.sampleRate > 0.0)
            halfRate = specs.sampleRate * 0.5;

        // the coefficient depends on the rate: one set before it was known is made again
        if (frequencySet)
            updateCoefficients (lastFrequency, true);
    }

    void reset() noexcept
    {
        // Just the history is cleared; the coefficients stay, so the frequency survives a reset.
        for (auto& d : delays)
            for (auto& a : d)
                a.state = 0.0f;
    }

    void process (BlockData& d) noexcept
    {
        for (int c = 0; c < d.numChannels; ++c)
        {
            auto& a = delays[juce::jmin (c, 1)].get();
            auto* x = d.channels[c];

            for (int i = 0; i < d.numSamples; ++i)
                x[i] = a.process (x[i]);
        }
    }

    void processMonoFrame (float& x) noexcept               { x = delays[0].get().process (x); }

    void processStereoFrame (float& l, float& r) noexcept
    {
        l = delays[0].get().process (l);
        r = delays[1].get().process (r);
    }

    void handleOrvoEvent (orvo::OrvoEvent&) noexcept   {}
    bool handleModulation (double&) noexcept            { return false; }

    /** c = frequency / half the rate; coefficient (1 - c) / (1 + c) on both channels. */
    void setFrequency (double v) noexcept
    {
        // A NaN or infinite frequency would give a NaN coefficient, which the feedback would then
        // carry into the state.
        if (! std::isfinite (v))
            return;

        lastFrequency = v;
        frequencySet = true;
        updateCoefficients (v, false);
    }

    void createParameters (parameter::data::List& list)
    {
        // 1000 Hz in the middle of the knob
        const auto skew = std::log (0.5) / std::log ((1000.0 - 20.0) / (20000.0 - 20.0));
        parameter::data f ("Frequency", { 20.0, 20000.0, 0.1, skew }, 400.0);
        f.converter = "Frequency";
        f.callback = parameter::ParameterCallback::forMember<phase_delay, &phase_delay::setFrequency> (this);
        list.add (std::move (f));
    }

    VoiceData<Allpass, NV> delays[2];
    double halfRate = 44100.0;

private:
    void updateCoefficients (double frequency, bool allVoices) noexcept
    {
        // Clamping negative frequencies to 0 keeps c at 0 or above, so 1 + c cannot reach zero.
        // For 400 Hz at 44.1 kHz, c is about 0.0181 and the coefficient about 0.964; at half the
        // sample rate the coefficient falls to 0.
        const auto c = juce::jmax (0.0, frequency) / halfRate;
        const auto a = (float) ((1.0 - c) / (1.0 + c));

        for (auto& d : delays)
        {
            // prepare asks for all voices, while a parameter change leaves the choice of voices to
            // VoiceData's own iteration.
            if (allVoices)
                for (auto& v : d.getAll())
                    v.coefficient = a;
            else
                for (auto& v : d)
                    v.coefficient = a;
        }
    }

    double lastFrequency = 400.0;
    // Tells a frequency that was really set from the initial 400 above, which prepare does not
    // apply by itself.
    bool frequencySet = false;
};

} // namespace lattix::fx
