/*
 * Turns a running position into a ramp, one voice at a time. Parameter callbacks and note-ons
 * (through the shared voice base, which calls setFrequency()) write step, ratio, offset and gate
 * into the voice states; process() and the frame calls then take the enabled voice and let step()
 * compute the output and advance the position. Frequency and ratio are also kept in the node, so
 * that prepare() can work out the steps again for a new sample rate.
 */
#pragma once

#include "engine/foundation/runtime_target/NodeTraitRegistry.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/control/ControlNodeBases.h"
#include "lattix/nodes/core/OscillatorVoiceBase.h"

#include <cmath>

namespace lattix::core
{

/** A naive ramp from 0 to 1 at its frequency, written over the first channel; other channels
    are left alone. The FM form scales each step by one plus the sample it replaces. Positions,
    steps and the phase offset are in cycles. Audio-thread code neither allocates nor locks.
*/
template <int NV, bool useFM>
struct phasor_base  : public polyphonic_base,
                      public oscillator_voice_base<phasor_base<NV, useFM>, NV>
{

    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = true;
    static constexpr bool isNormalisedModulation = false;
    static constexpr bool hasTail = false;

    static juce::Identifier getStaticId()       { return useFM ? "phasor_fm" : "phasor"; }

    static juce::String getDescription()
    {
        return useFM ? "A ramp oscillator with FM modulation from the input signal" : "A oscillator that creates a naive ramp from 0...1";
    }

    phasor_base() : polyphonic_base (getStaticId())
    {
        NodeTraitRegistry::addNodeToTrait (getStaticId(), "IsProcessingOrvoEvent");
    }

    // Applies the latest frequency and ratio to the voices: 441 Hz at a rate of 44100 gives a step
    // of 0.01 cycles, at 88200 one of 0.005. Positions are not reset, and without a positive rate
    // the former step stays.
    void prepare (PrepareSpecs specs) noexcept
    {
        sampleRate = specs.sampleRate;
        this->voices.prepare (specs.voiceIndex);

        for (auto& s : this->voices.getAll())
        {
            if (sampleRate > 0.0)
                s.data.uptimeDelta = frequency / sampleRate;

            s.data.multiplier = juce::jlimit (0.001, 100.0, ratio);
        }
    }

    void process (BlockData& d) noexcept
    {
        auto* s = this->getEnabledVoice (d);

        // A closed gate leaves the input in the channel and the position where it was, instead of
        // writing silence.
        if (s == nullptr)
            return;

        auto* x = d.channels[0];

        // step() gets the old sample by value before the result replaces it, which the FM form
        // depends on.
        for (int i = 0; i < d.numSamples; ++i)
            x[i] = step (*s, x[i]);
    }

    void processMonoFrame (float& x) noexcept
    {
        if (auto* s = this->getEnabledVoice())
            x = step (*s, x);
    }

    void processStereoFrame (float& l, float&) noexcept     { processMonoFrame (l); }

    void setGate (double v) noexcept
    {
        const auto on = v > 0.5;

        for (auto& s : this->voices)
        {
            // Only a closed voice that opens starts again at 0; a repeated "On" lets the ramp run
            // through.
            if (on && ! s.enabled)
                s.data.uptime = 0.0;

            s.enabled = on;
        }
    }

    // A non-finite value (a script's 1/0 or 0/0) is ignored: the phase it reached would stay
    // non-finite after the value is set back.
    void setFrequency (double f) noexcept
    {
        if (! std::isfinite (f))
            return;

        frequency = f;

        if (sampleRate > 0.0)
            for (auto& s : this->voices)
                s.data.uptimeDelta = f / sampleRate;
    }

    void setFreqRatio (double v) noexcept
    {
        if (! std::isfinite (v))
            return;

        // The lower limit keeps the ratio positive: 0 becomes 0.001, so the ramp slows down but
        // does not stop.
        ratio = juce::jlimit (0.001, 100.0, v);

        for (auto& s : this->voices)
            s.data.multiplier = ratio;
    }

    void setPhase (double v) noexcept
    {
        if (! std::isfinite (v))
            return;

        // The offset is added when the position is read, so a change shifts the output at once and
        // leaves uptime alone.
        for (auto& s : this->voices)
            s.data.phaseOffset = v;
    }

    void createParameters (parameter::data::List& list)
    {
        parameter::data gate ("Gate", { 0.0, 1.0, 1.0 }, 1.0);
        gate.valueNames = { "Off", "On" };
        gate.callback = parameter::ParameterCallback::forMember<phasor_base, &phasor_base::setGate> (this);
        list.add (std::move (gate));

        // 1000 Hz in the middle of the knob
        const auto skew = std::log (0.5) / std::log ((1000.0 - 20.0) / (20000.0 - 20.0));
        parameter::data f ("Frequency", { 20.0, 20000.0, 0.1, skew }, 220.0);
        f.callback = parameter::ParameterCallback::forMember<phasor_base, &phasor_base::setFrequency> (this);
        f.converter = "Frequency";
        list.add (std::move (f));

        parameter::data r ("Freq Ratio", { 1.0, 16.0, 1.0 }, 1.0);
        r.callback = parameter::ParameterCallback::forMember<phasor_base, &phasor_base::setFreqRatio> (this);
        list.add (std::move (r));

        parameter::data p ("Phase", { 0.0, 1.0 }, 0.0);
        p.callback = parameter::ParameterCallback::forMember<phasor_base, &phasor_base::setPhase> (this);
        p.converter = "NormalizedPercentage";
        list.add (std::move (p));
    }

private:
    // The output is taken before the position moves, so the first sample after a reset shows the
    // phase offset alone.
    static float step (OscillatorVoiceState& s, float input) noexcept
    {
        // The position grows without being wrapped and only its fraction goes out: uptime 3.25
        // with offset 0.5 gives 3.75, so the output is 0.75.
        const auto x = s.data.uptime + s.data.phaseOffset;
        const auto out = (float) (x - std::trunc (x));
        const auto delta = s.data.uptimeDelta * s.data.multiplier;

        // With a delta of 0.01, an input of 0.5 advances by 0.015, an input of -1 holds the
        // position and a lower one moves it backwards.
        if constexpr (useFM)
            s.data.uptime += delta * (1.0 + (double) input);
        else
            s.data.uptime += delta;

        return out;
    }

    double sampleRate = 44100.0;
    double frequency = 220.0;
    double ratio = 1.0;
};

template <int NV> using phasor = phasor_base<NV, false>;
template <int NV> using phasor_fm = phasor_base<NV, true>;

} // namespace lattix::core
