#pragma once

#include "engine/modules/dsp/OscillatorDisplayProvider.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/core/OscillatorVoiceBase.h"

#include <cmath>

namespace lattix::core
{

/** A sine oscillator whose phase the incoming signal drives: each sample of the first channel
    is replaced by the table sine at the voice's phase, and the phase then moves by one step
    (frequency x ratio) plus the input times the voice's modulation amount (in table steps,
    2048 per cycle). It always keeps 256 voice states and takes each voice's pitch from its
    note-on; the setters address voices by the voice rule. Other channels pass unchanged. A
    closed gate leaves the signal untouched and holds the phase at 0.

    Audio-thread code neither allocates nor locks.
*/
struct fm  : public oscillator_voice_base<fm, 256>
{
    static constexpr int NV = 256;
    static constexpr bool isPolyphonic = true;
    static constexpr bool isProcessingOrvoEvent = true;
    static constexpr bool isNormalisedModulation = false;

    static juce::Identifier getStaticId()       { return "fm"; }
    static juce::String getDescription()        { return "A FM oscillator that uses the signal input as FM source"; }

    /** The modulation amount per unit of input: "Modulator" 1 moves the phase by 102.4 steps. */
    static constexpr double modulationScale = 2048.0 * 0.05;

    fm() = default;

    void prepare (PrepareSpecs specs) noexcept
    {
        // the increments wait for the next frequency: only the rate is kept
        sampleRate = specs.sampleRate;
        voices.prepare (specs.voiceIndex);
        modulation.prepare (specs.voiceIndex);
    }

    void process (BlockData& d) noexcept
    {
        auto* v = getEnabledVoice (d);

        if (v == nullptr)
            return;

        const auto amount = modulation.get();
        auto* s = d.channels[0];

        for (int i = 0; i < d.numSamples; ++i)
            s[i] = tick (*v, amount, s[i]);
    }

    void processMonoFrame (float& s) noexcept
    {
        if (auto* v = getEnabledVoice())
            s = tick (*v, modulation.get(), s);
    }

    void processStereoFrame (float& l, float&) noexcept
    {
        processMonoFrame (l);
    }

    //==============================================================================
    void setFrequency (double hz) noexcept
    {
        if (! std::isfinite (hz) || sampleRate <= 0.0)
            return;

        const auto delta = hz / sampleRate * (double) orvo::OscillatorWaveforms::tableSize;

        for (auto& v : voices)
            v.data.uptimeDelta = delta;
    }

    void setModulator (double value) noexcept
    {
        const auto amount = std::isfinite (value) ? value * modulationScale : 0.0;

        for (auto& m : modulation)
            m = amount;
    }

    void setFreqMultiplier (double value) noexcept
    {
        if (! std::isfinite (value))
            return;

        for (auto& v : voices)
            v.data.multiplier = value;
    }

    void setGate (double value) noexcept
    {
        const auto open = value > 0.5;

        for (auto& v : voices)
        {
            v.enabled = open;

            if (! open)
                v.data.uptime = 0.0;
        }
    }

    void createParameters (parameter::data::List& list)
    {
        using Self = fm;

        const auto freqSkew = (double) (float) (std::log (0.5) / std::log ((1000.0 - 20.0) / (20000.0 - 20.0)));
        parameter::data freq ("Frequency", ParameterRange (20.0, 20000.0, 0.1, freqSkew), 20.0);
        freq.callback = parameter::ParameterCallback::forMember<Self, &Self::setFrequency> (this);
        list.add (freq);

        parameter::data mod ("Modulator", ParameterRange (0.0, 1.0), 0.0);
        mod.callback = parameter::ParameterCallback::forMember<Self, &Self::setModulator> (this);
        list.add (mod);

        parameter::data ratio ("FreqMultiplier", ParameterRange (1.0, 12.0, 1.0), 1.0);
        ratio.callback = parameter::ParameterCallback::forMember<Self, &Self::setFreqMultiplier> (this);
        list.add (ratio);

        parameter::data gate ("Gate", ParameterRange (0.0, 1.0, 1.0), 1.0);
        gate.callback = parameter::ParameterCallback::forMember<Self, &Self::setGate> (this);
        list.add (gate);
    }

    VoiceData<double, NV>& getModulationAmounts() noexcept         { return modulation; }

private:
    float tick (OscillatorVoiceState& v, double amount, float input) noexcept
    {
        using W = orvo::OscillatorWaveforms;
        const auto out = W::sineAt (sinTable, v.data.uptime + v.data.phaseOffset);
        v.data.uptime += v.data.uptimeDelta * v.data.multiplier;

        // a sample that is not a number leaves the phase as it is; beyond 2^52 a double keeps no
        // fraction of a step, so the phase is folded back into one cycle (the same table point)
        if (const auto step = (double) input * amount; std::isfinite (step))
            v.data.uptime += step;

        if (std::abs (v.data.uptime) >= 4503599627370496.0)
            v.data.uptime = std::fmod (v.data.uptime, (double) W::tableSize);

        return (float) out;
    }

    double sampleRate = 0.0;
    VoiceData<double, NV> modulation;
    const float* sinTable = orvo::OscillatorDisplayProvider::getSharedSineTable();
};

} // namespace lattix::core
