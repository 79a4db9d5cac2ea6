#pragma once

#include "engine/modules/dsp/OscillatorDisplayProvider.h"
#include "engine/modules/dsp/PolyBLEP.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "engine/foundation/runtime_target/NodeTraitRegistry.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/control/ControlNodeBases.h"
#include "lattix/nodes/core/OscillatorVoiceBase.h"

#include <limits>

namespace lattix::core
{

/** Adds a tone of one of five waveforms (sine, saw, triangle, square, noise) to its signal.
    The sine reads the engine's shared table; saw, triangle and square are the waveform
    generator's band-limited edges (short two-sample corrections alias far too loudly at high
    notes), computed from the voice's phase and its actual step, the ratio included. The
    256-voice form keeps one state per voice and takes each voice's pitch from its note-on.

    Two-channel blocks and frames get the same value on both channels; any other channel count
    gets the tone on its first channel only. A step above half a cycle per sample adds silence.
    The display slot's ring buffer shows one period of the current waveform. Audio-thread code
    neither allocates nor locks.
*/
template <int NV>
struct oscillator  : public orvo::OscillatorDisplayProvider,
                     public oscillator_voice_base<oscillator<NV>, NV>,
                     public polyphonic_base
{

    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = true;
    static constexpr bool isNormalisedModulation = false;
    static constexpr int numDisplayBuffers = 1;

    static juce::Identifier getStaticId()       { return "oscillator"; }
    static juce::String getDescription()        { return "A tone generator with multiple waveforms"; }

    oscillator() : polyphonic_base (getStaticId())
    {
        NodeTraitRegistry::addNodeToTrait (getStaticId(), "IsProcessingOrvoEvent");
        setDisplayedVoiceData (displayState.data);
    }

    void prepare (PrepareSpecs specs) noexcept
    {
        sampleRate = specs.sampleRate;
        this->voices.prepare (specs.voiceIndex);

        // the preview is asked to redraw once, when everything is set
        const ScopedDeferredDisplayUpdate deferred (*this);

        for (auto& v : this->voices.getAll())
        {
            if (sampleRate > 0.0)
                v.data.uptimeDelta = frequency / sampleRate * (double) orvo::OscillatorWaveforms::tableSize;

            v.data.multiplier = displayState.data.multiplier;
        }

        if (sampleRate > 0.0)
            displayState.data.uptimeDelta = frequency / sampleRate * (double) orvo::OscillatorWaveforms::tableSize;

        updateDisplay (true);
    }

    void process (BlockData& d) noexcept
    {
        auto* voice = this->getEnabledVoice (d);

        if (voice == nullptr)
            return;

        auto& v = *voice;

        const auto g = v.gain * nyquistFactor (v);
        auto* l = d.channels[0];
        auto* r = d.numChannels == 2 ? d.channels[1] : nullptr;

        auto render = [&] (auto&& next)
        {
            if (r != nullptr)
            {
                for (int i = 0; i < d.numSamples; ++i)
                {
                    const auto s = (float) next() * g;
                    l[i] += s;
                    r[i] += s;
                }
            }
            else
            {
                for (int i = 0; i < d.numSamples; ++i)
                    l[i] += (float) next() * g;
            }
        };

        const auto mode = getMode();

        if (mode >= 1 && mode <= 3)
        {
            // the edges' settings hold for the block; only the phase moves per sample
            using W = orvo::OscillatorWaveforms;
            const auto step = v.data.uptimeDelta * v.data.multiplier;
            const auto shift = mode == 2 ? 0.25 : 0.0;
            edges.setWaveform (mode == 1 ? mf::PolyBLEP::sawtooth : mode == 2 ? mf::PolyBLEP::triangle : mf::PolyBLEP::rectangle);
            edges.setBaseFrequency (step / (double) W::tableSize);
            edges.setCurrentFrequency (step / (double) W::tableSize);

            auto uptime = v.data.uptime;
            const auto offset = v.data.phaseOffset;

            render ([&]
            {
                auto t = (uptime + offset) * (1.0 / (double) W::tableSize) + shift;
                t -= (double) (std::int64_t) t;
                edges.setPhase (t < 0.0 ? t + 1.0 : t);
                uptime += step;
                return edges.getValue();
            });

            v.data.uptime = uptime;
            return;
        }

        // the sine without the per-sample choice of waveform: it is most of the block's cost
        if (mode == 0)
        {
            render ([&] { return orvo::OscillatorWaveforms::tickSine (v.data, sinTable); });
            return;
        }

        render ([&] { return tick (v); });
    }

    void processMonoFrame (float& s) noexcept
    {
        auto* v = this->getEnabledVoice();

        if (v == nullptr)
            return;

        if (getMode() != 0)
            return addFrameOfOtherWaveform (*v, s, s, false);

        s += (float) orvo::OscillatorWaveforms::tickSine (v->data, sinTable) * v->gain * nyquistFactor (*v);
    }

    void processStereoFrame (float& l, float& r) noexcept
    {
        auto* v = this->getEnabledVoice();

        if (v == nullptr)
            return;

        if (getMode() != 0)
            return addFrameOfOtherWaveform (*v, l, r, true);

        const auto s = (float) orvo::OscillatorWaveforms::tickSine (v->data, sinTable) * v->gain * nyquistFactor (*v);
        l += s;
        r += s;
    }

    /** The frames of a block in turn, as processMonoFrame / processStereoFrame would run them:
        the sine's phase stays in a register instead of going through the voice for each frame.
        Flattened: the compiler would otherwise call the sine tick per frame in some forms.
        Audio thread.
    */
    [[gnu::flatten]] void processFrames (float* const* channels, int numChannels, int numSamples) noexcept
    {
        auto* v = this->getEnabledVoice();

        if (v == nullptr)
            return;

        const bool stereo = numChannels == 2;
        auto* const l = channels[0];
        auto* const r = stereo ? channels[1] : l;

        if (getMode() != 0)
        {
            for (int i = 0; i < numSamples; ++i)
                addFrameOfOtherWaveform (*v, l[i], r[i], stereo);

            return;
        }

        // one factor for the run: the Nyquist factor is 0 or 1, so (x * gain) * nyquist and
        // x * (gain * nyquist) are the same float, the signs of zeros and NaNs included; at the
        // usual factor of 1 the frames take the tone as it is (x * 1 is x)
        const auto g = v->gain * nyquistFactor (*v);
        auto data = v->data;

        if (g == 1.0f)
            addSine (data, l, r, stereo, numSamples, [] (float x) { return x; });
        else
            addSine (data, l, r, stereo, numSamples, [g] (float x) { return x * g; });

        v->data = data;
    }

    void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* d, int)
    {
        if (t == kurn::ExternalData::DataType::DisplayBuffer)
            setDisplayBuffer (d);
    }

    //==============================================================================
    void setMode (double v) noexcept
    {
        // a value past the int range would make the conversion undefined
        OscillatorDisplayProvider::setMode (std::isfinite (v) ? (int) juce::jlimit ((double) std::numeric_limits<int>::min(),
                                                                                  (double) std::numeric_limits<int>::max(), v)
                                                              : 0);
        updateDisplay (true);
    }

    void setFrequency (double hz) noexcept
    {
        if (! std::isfinite (hz))
            return;

        frequency = hz;

        // before a valid prepare the frequency waits for it
        if (sampleRate <= 0.0)
            return;

        const auto delta = frequency / sampleRate * (double) orvo::OscillatorWaveforms::tableSize;
        displayState.data.uptimeDelta = delta;

        for (auto& v : this->voices)
            v.data.uptimeDelta = delta;
    }

    void setFreqRatio (double ratio) noexcept
    {
        if (! std::isfinite (ratio))
            return;

        displayState.data.multiplier = ratio;

        for (auto& v : this->voices)
            v.data.multiplier = ratio;

        updateDisplay (true);
    }

    void setGate (double value) noexcept
    {
        const auto on = value > 0.5;

        for (auto& v : this->voices)
        {
            if (on && ! v.enabled)
                v.data.uptime = 0.0;

            v.enabled = on;
        }
    }

    void setPhase (double value) noexcept
    {
        const auto offset = std::isfinite (value) ? value * (double) orvo::OscillatorWaveforms::tableSize : 0.0;
        displayState.data.phaseOffset = offset;

        for (auto& v : this->voices)
            v.data.phaseOffset = offset;

        updateDisplay (false);
    }

    void setGain (double value) noexcept
    {
        const auto g = std::isfinite (value) ? (float) value : 0.0f;
        displayState.gain = g;

        for (auto& v : this->voices)
            v.gain = g;

        updateDisplay (true);
    }

    void createParameters (parameter::data::List& list)
    {
        using Self = oscillator;

        parameter::data mode ("Mode", ParameterRange (0.0, 4.0, 1.0), 0.0);
        mode.callback = parameter::ParameterCallback::forMember<Self, &Self::setMode> (this);
        mode.valueNames = { "Sine", "Saw", "Triangle", "Square", "Noise" };
        list.add (mode);

        const auto freqSkew = (double) (float) (std::log (0.5) / std::log ((1000.0 - 20.0) / (20000.0 - 20.0)));
        parameter::data freq ("Frequency", ParameterRange (20.0, 20000.0, 0.1, freqSkew), 220.0);
        freq.callback = parameter::ParameterCallback::forMember<Self, &Self::setFrequency> (this);
        freq.converter = "Frequency";
        list.add (freq);

        parameter::data ratio ("Freq Ratio", ParameterRange (1.0, 16.0, 1.0), 1.0);
        ratio.callback = parameter::ParameterCallback::forMember<Self, &Self::setFreqRatio> (this);
        list.add (ratio);

        parameter::data gate ("Gate", ParameterRange (0.0, 1.0, 1.0), 1.0);
        gate.callback = parameter::ParameterCallback::forMember<Self, &Self::setGate> (this);
        gate.valueNames = { "Off", "On" };
        list.add (gate);

        parameter::data phase ("Phase", ParameterRange (0.0, 1.0), 0.0);
        phase.callback = parameter::ParameterCallback::forMember<Self, &Self::setPhase> (this);
        phase.converter = "NormalizedPercentage";
        list.add (phase);

        parameter::data gain ("Gain", ParameterRange (0.0, 1.0), 1.0);
        gain.callback = parameter::ParameterCallback::forMember<Self, &Self::setGain> (this);
        list.add (gain);
    }

    double getFrequency() const noexcept                        { return frequency; }

protected:
    /** Starts the noise waveform's generator at a fixed point (it starts at a random one), for
        owners whose output must be the same on every run.
    */
    void setNoiseSeed (juce::int64 seed) noexcept               { noise.setSeed (seed); }

private:
    /** 0 when the step exceeds half a cycle per sample, else 1. */
    static float nyquistFactor (const OscillatorVoiceState& v) noexcept
    {
        return v.data.uptimeDelta * v.data.multiplier > 1024.0 ? 0.0f : 1.0f;
    }

    /** The sine's frames of a run added to one channel or (stereo) two, each tone sample
        scaled by `scale`. One loop per width: a test of the width in the loop costs a mono
        frame more than its add.
    */
    template <typename Scale>
    void addSine (orvo::OscillatorVoiceData& data, float* l, float* r, bool stereo, int numSamples, Scale scale) const noexcept
    {
        if (stereo)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const auto x = scale ((float) orvo::OscillatorWaveforms::tickSine (data, sinTable));
                l[i] += x;
                r[i] += x;
            }
        }
        else
        {
            for (int i = 0; i < numSamples; ++i)
                l[i] += scale ((float) orvo::OscillatorWaveforms::tickSine (data, sinTable));
        }
    }

    /** The frame of any waveform but the sine, out of line: with its calls inline, the
        sine's frames (called once per sample) saved and restored registers for them.
    */
    [[gnu::noinline]] void addFrameOfOtherWaveform (OscillatorVoiceState& v, float& l, float& r, bool stereo) noexcept
    {
        const auto s = (float) tick (v) * v.gain * nyquistFactor (v);
        l += s;

        if (stereo)
            r += s;
    }

    double tick (OscillatorVoiceState& v) noexcept
    {
        using W = orvo::OscillatorWaveforms;

        switch (getMode())
        {
            case 0:  return W::tickSine (v.data, sinTable);
            case 1:  return tickBandLimited (v, mf::PolyBLEP::sawtooth, 0.0);
            case 2:  return tickBandLimited (v, mf::PolyBLEP::triangle, 0.25);     // starts at 0, rising
            case 3:  return tickBandLimited (v, mf::PolyBLEP::rectangle, 0.0);
            case 4:
            {
                v.data.uptime += v.data.uptimeDelta * v.data.multiplier;
                return 2.0 * (double) noise.nextFloat() - 1.0;
            }
            default:
                v.data.uptime += v.data.uptimeDelta * v.data.multiplier;
                return 0.0;
        }
    }

    /** The band-limited shape at the voice's phase (shifted by a part of a cycle), then one step. */
    double tickBandLimited (OscillatorVoiceState& v, int waveform, double phaseShift) noexcept
    {
        using W = orvo::OscillatorWaveforms;
        const auto step = v.data.uptimeDelta * v.data.multiplier / (double) W::tableSize;

        edges.setWaveform (waveform);
        edges.setBaseFrequency (step);
        edges.setCurrentFrequency (step);
        edges.setPhase (W::fractionalPart ((v.data.uptime + v.data.phaseOffset) / (double) W::tableSize + phaseShift));

        const auto value = edges.getValue();
        v.data.uptime += v.data.uptimeDelta * v.data.multiplier;
        return value;
    }

    /** Hands the display state to the preview and asks it to redraw; unforced, only when
        the state changed. Allocates nothing and never waits: the setters run on the audio
        thread.
    */
    void updateDisplay (bool force) noexcept
    {
        setDisplayedVoiceData (displayState.data);
        requestDisplayRedraw (force);
    }

    double sampleRate = 44100.0;
    double frequency = 220.0;
    OscillatorVoiceState displayState;
    juce::Random noise;
    mf::PolyBLEP edges { 44100.0, mf::PolyBLEP::sawtooth, 0.0 };
};

} // namespace lattix::core
