/*
 * Runs each channel through two high-pass and two low-pass state-variable stages, then scales the
 * result and blends it with the input. Each block or frame starts in updateBlock, which moves the
 * applied values towards the atomic targets and derives from them the coefficients, mix and gain
 * that processSample reads. prepare stores the sample rate, on which both the glide and the
 * corners depend, and then resets. After rendering, the output is tested, and a non-finite result
 * clears the filter memories.
 */
#pragma once

#include "lattix/core/Error.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/core/FiniteBlock.h"

#include <array>
#include <atomic>
#include <cmath>

namespace project
{

/** The instrument's band filter: two 12 dB high-pass stages and two resonant 12 dB low-pass
    stages (24 dB per octave each side), an output gain and a dry/wet mix, every setting
    gliding once per block with a 35 ms one-pole law. Two channels, one voice.

    The setters may run on any thread: they store atomic targets, which the audio thread
    reads once per block.
*/
template <int NV>
class VarnoFilter
{
public:
    static_assert (NV == 1, "the band filter has no polyphonic form");

    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;
    static constexpr bool hasTail = true;
    static constexpr int numChannels = 2;

    static juce::Identifier getStaticId()       { return "VarnoFilter"; }
    static juce::String getDescription()        { return {}; }

    enum Index { Highpass, Lowpass, Mix, Resonance, Gain, numParameters };

    // Fills only the targets. The applied values stay at zero until reset copies the targets over,
    // which prepare does.
    VarnoFilter() noexcept
    {
        for (int i = 0; i < numParameters; ++i)
            targets[(size_t) i].store (initialValues[(size_t) i]);
    }

    template <int P>
    void setParameter (double v) noexcept
    {
        static_assert (P >= 0 && P < numParameters);
        setTarget (P, v);
    }

    /** Stores a finite value as the target of parameter i; anything else changes nothing. */
    void setTarget (int i, double v) noexcept
    {
        // The value is not clamped to the parameter's range here. updateBlock limits the corners,
        // the resonance and the mix; the gain is used as it comes.
        const auto f = (float) v;

        if (std::isfinite (f) && i >= 0 && i < numParameters)
            targets[(size_t) i].store (f);
    }

    float getTarget (int i) const noexcept      { return targets[(size_t) i].load(); }
    float getApplied (int i) const noexcept     { return applied[(size_t) i]; }

    void prepare (lattix::PrepareSpecs specs) noexcept
    {
        // Stored unchecked and has to be above zero, because updateBlock divides by it.
        sampleRate = (float) specs.sampleRate;
        reset();
    }

    /** Clears the filters and jumps to the targets, so the next block runs unsmoothed. */
    void reset() noexcept
    {
        clearStages();

        for (int i = 0; i < numParameters; ++i)
            applied[(size_t) i] = targets[(size_t) i].load();
    }

    void process (lattix::BlockData& d) noexcept
    {
        // An empty block would give a glide factor of exp(0) = 1 and move nothing.
        if (d.numSamples <= 0)
            return;

        updateBlock (d.numSamples);

        // Channels beyond the second stay untouched, and a one-channel block uses the left stages
        // alone.
        const auto width = juce::jmin (d.numChannels, numChannels);

        for (int c = 0; c < width; ++c)
            for (int i = 0; i < d.numSamples; ++i)
                d.channels[c][i] = processSample (c, d.channels[c][i]);

        // a non-finite sample stays in the integrators for good: they start again from silence
        if (! lattix::isFiniteBlock (d.channels, width, d.numSamples))
            clearStages();
    }

    void processStereoFrame (float& l, float& r) noexcept
    {
        // The glide advances by one sample per call, so the tangents and the power are computed
        // anew for each frame.
        updateBlock (1);
        l = processSample (0, l);
        r = processSample (1, r);

        if (! (std::isfinite (l) && std::isfinite (r)))
            clearStages();
    }

    /** A one-channel frame runs the left filters on its one sample. */
    void processMonoFrame (float& x) noexcept
    {
        updateBlock (1);
        x = processSample (0, x);

        if (! std::isfinite (x))
            clearStages();
    }

    void handleOrvoEvent (orvo::OrvoEvent&) noexcept    {}
    bool handleModulation (double&) noexcept            { return false; }

    void createParameters (lattix::parameter::data::List& l)
    {
        addParameter<Highpass> (l, "Highpass", 20.0, 2000.0);
        addParameter<Lowpass> (l, "Lowpass", 1000.0, 20000.0);
        addParameter<Mix> (l, "Mix", 0.0, 1.0);
        addParameter<Resonance> (l, "Resonance", 0.5, 1.4);
        addParameter<Gain> (l, "Gain", -12.0, 12.0);
    }

private:
    // Clears the memories and keeps the coefficients, which the next updateBlock rewrites anyway.
    void clearStages() noexcept
    {
        for (auto& channel : stages)
            for (auto& s : channel)
                s.ic1 = s.ic2 = 0.0f;
    }

    struct Stage
    {
        float ic1 = 0.0f, ic2 = 0.0f, g = 0.0f, k = 0.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;

        void setCoefficients (float newG, float newK) noexcept
        {
            g = newG;
            k = newK;
            // Solves the feedback loop within the current sample. With g and k positive the
            // divisor is above 1; g = 1 and k = 1.4142 give a1 = 1 / 3.4142 = 0.293.
            a1 = 1.0f / (1.0f + g * (g + k));
            a2 = g * a1;
            a3 = g * a2;
        }

        /** Advances the state; returns the band-pass and low-pass outputs. */
        void tick (float x, float& bp, float& lp) noexcept
        {
            // Both outputs come from the old memories, so the two memory updates have to stay
            // last.
            const auto d = x - ic2;
            bp = a1 * ic1 + a2 * d;
            lp = ic2 + a2 * ic1 + a3 * d;
            ic1 = 2.0f * bp - ic1;
            ic2 = 2.0f * lp - ic2;
        }
    };

    // In Index order. Mix starts at 0, so the input passes unchanged until Mix is raised.
    static constexpr std::array<float, numParameters> initialValues { 20.0f, 20000.0f, 0.0f, 0.707f, 0.0f };

    template <int P>
    void addParameter (lattix::parameter::data::List& l, const char* name, double start, double end)
    {
        lattix::parameter::data p (name, lattix::ParameterRange (start, end, 0.01), (double) initialValues[(size_t) P]);
        // The callback holds a raw pointer to this object, so the filter has to stay at its
        // address for as long as the parameter can be called. P is a template argument, which
        // leaves the lambda without captures.
        p.callback = { this, [] (void* o, double v) { static_cast<VarnoFilter*> (o)->setTarget (P, v); } };
        l.add (p);
    }

    void updateBlock (int numSamples) noexcept
    {
        // The share of the old value that remains. At 48 kHz the time constant is 1680 samples, so
        // a block of 512 keeps exp(-512 / 1680) = 0.74 and moves 26 % of the way. Two blocks of
        // 256 end at the same point as one of 512.
        const auto a = std::exp (-(float) numSamples / (sampleRate * 0.035f));

        for (int i = 0; i < numParameters; ++i)
            applied[(size_t) i] = (1.0f - a) * targets[(size_t) i].load() + a * applied[(size_t) i];

        // Keeps the tangent's argument at or below 0.43 pi, short of its pole at half the sample
        // rate. At 44.1 kHz the limit is 18963 Hz, so a low-pass at 20000 Hz is lowered to that;
        // at 48 kHz it is 20640 Hz.
        const auto limitCorner = [this] (float f) { return juce::jmax (juce::jmin (f, 0.43f * sampleRate), 10.0f); };
        const auto gh = std::tan (limitCorner (applied[Highpass]) * 3.1415927f / sampleRate);
        const auto r = juce::jmax (juce::jmin (applied[Resonance], 1.4f), 0.5f);
        const auto gl = std::tan (limitCorner (applied[Lowpass]) * 3.1415927f / sampleRate);

        for (auto& channel : stages)
        {
            channel[0].setCoefficients (gh, 1.4142135f);
            channel[1].setCoefficients (gh, 1.4142135f);
            // A low-pass stage has a gain of r at its corner, so the pair gives r squared: 0.5 for
            // 0.707 and 1.96 for 1.4.
            channel[2].setCoefficients (gl, 1.0f / r);
            channel[3].setCoefficients (gl, 1.0f / r);
        }

        mix = juce::jlimit (0.0f, 1.0f, applied[Mix]);
        gain = std::pow (10.0f, applied[Gain] * 0.05f);
    }

    float processSample (int channel, float x) noexcept
    {
        auto y = x;
        float bp, lp;

        for (int s = 0; s < 2; ++s)
        {
            auto& st = stages[(size_t) channel][(size_t) s];
            st.tick (y, bp, lp);
            // The high-pass output is the input less the damped band-pass and the low-pass.
            y = y - st.k * bp - lp;
        }

        for (int s = 2; s < 4; ++s)
        {
            stages[(size_t) channel][(size_t) s].tick (y, bp, lp);
            y = lp;
        }

        // The gain acts on the wet part only. The filters run even at mix 0, so their memories are
        // current when Mix is raised.
        return x + mix * (y * gain - x);
    }

    std::array<std::atomic<float>, numParameters> targets;
    std::array<float, numParameters> applied {};
    float sampleRate = 48000.0f, mix = 0.0f, gain = 1.0f;
    std::array<std::array<Stage, 4>, numChannels> stages {};
};

} // namespace project
