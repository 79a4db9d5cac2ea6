/*
 * Tests the filter subtypes mainly against formulas and against themselves, not against stored
 * output. For the frequency responses, an impulse goes through a MultiChannelFilter, a Fourier sum
 * reads the result at single frequencies, and the magnitude is compared with the transfer function
 * of the design. Other tests drive a subtype directly and require exactly equal samples from its
 * block loop, its frame loop and differently cut blocks. The rest push filters into difficult
 * conditions, such as a reset, a falling cutoff, a cutoff above Nyquist or a NaN input, and put
 * limits on what comes out.
 */
#include "engine/modules/filters/LadderSubType.h"
#include "engine/modules/filters/LinkwitzRiley.h"
#include "engine/modules/filters/MoogFilterSubType.h"
#include "engine/modules/filters/MultiChannelFilter.h"
#include "engine/modules/filters/PhaseAllpassSubType.h"
#include "engine/modules/filters/RingmodFilterSubType.h"
#include "engine/modules/filters/SimpleOnePoleSubType.h"
#include "engine/modules/filters/StateVariableEqSubType.h"
#include "engine/modules/filters/StateVariableFilterSubType.h"
#include "engine/modules/filters/StaticBiquadSubType.h"

#include <gtest/gtest.h>

#include <complex>
#include <functional>
#include <memory>
#include <vector>

namespace orvo
{
namespace
{
using Complex = std::complex<double>;

// Used by the renderers and by the expected formulas alike, so both sides of a comparison change
// together. Helpers that work at other rates set or take their own.
constexpr double fs = 44100.0;
// 32768 samples, about 0.74 s at 44.1 kHz. The response has to die away within this length,
// because measureAt sums just these samples and a cut-off tail would show as an error in the
// level.
constexpr int impulseLength = 1 << 15;
constexpr double pi = juce::MathConstants<double>::pi;

// Filled by position in the tables below, in the order mode, frequency, q, gain. Three of the four
// are doubles, so swapping two of them still compiles.
struct Settings
{
    int mode;
    double frequency;
    double q;
    // A linear factor, not decibels: 4.0 means about +12 dB at the centre of a peak.
    double gain;
};

/** Renders the impulse response of a filter of the subtype, after a stretch of silence
    long enough for gliding coefficients to settle.
*/
template <class SubType>
std::vector<float> renderImpulseResponse (const Settings& s, int length = impulseLength)
{
    auto filter = std::make_unique<MultiChannelFilter<SubType>>();
    filter->setSampleRate (fs);
    filter->setNumChannels (1);
    filter->setType (s.mode);
    filter->setFrequency (s.frequency);
    filter->setQ (s.q);
    filter->setGain (s.gain);

    // 8192 samples are about 186 ms. Silence leaves a linear filter's state at zero, so the
    // coefficients can settle while the impulse still meets a filter at rest.
    juce::AudioSampleBuffer silence (1, 8192);
    silence.clear();
    FilterRenderData settle (silence, -1, 0, silence.getNumSamples());
    filter->process (settle);

    juce::AudioSampleBuffer buffer (1, length);
    buffer.clear();
    // With a single 1.0 in the first sample and zeros after it, the output is the impulse response
    // itself and needs no scaling.
    buffer.setSample (0, 0, 1.0f);
    FilterRenderData block (buffer, -1, 0, length);
    filter->process (block);

    // The two pointers select the vector's range constructor, since pointers don't convert to
    // float. The samples are copied out because the buffer ends with this function.
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + length };
}

// Evaluates the Fourier sum of h at one frequency, so the frequency doesn't have to fall on an FFT
// bin. At 1000 Hz each sample turns the phase by about 0.1425 radians. A lone 1.0 at index 0 sums
// to 1, which toDb turns into 0 dB. Each call walks the whole response.
Complex measureAt (const std::vector<float>& h, double frequency)
{
    Complex sum;
    const auto w = 2.0 * pi * frequency / fs;

    for (size_t n = 0; n < h.size(); ++n)
        sum += (double) h[n] * std::polar (1.0, -w * (double) n);

    return sum;
}

// A factor of 2 gives about 6.02 dB. A magnitude of 0 gives minus infinity, which no finite
// measurement comes near, so the tables must not ask for a frequency where the expected response
// is exactly zero.
double toDb (double magnitude)      { return 20.0 * std::log10 (magnitude); }

/** The normalised analogue frequency that a bilinear design prewarped at f0 maps f to. */
Complex prewarped (double f, double f0)
{
    // At f = f0 the ratio is 1 and the result is i, the corner of the prototypes below. f has to
    // stay below fs / 2, where the tangent has its pole.
    return { 0.0, std::tan (pi * f / fs) / std::tan (pi * f0 / fs) };
}

// A delay of one sample, seen at frequency f. The recursive designs are written in terms of it and
// so need no prewarping.
Complex zInverse (double f)         { return std::polar (1.0, -2.0 * pi * f / fs); }

// Analogue prototypes of the second-order designs (s normalised to the corner frequency).
Complex lowPass (Complex s, double q)         { return 1.0 / (s * s + s / q + 1.0); }
Complex highPass (Complex s, double q)        { return s * s / (s * s + s / q + 1.0); }
// The peak is q, not 1: at s = i the terms s * s and 1 cancel, which leaves i / (i / q).
Complex bandPass (Complex s, double q)        { return s / (s * s + s / q + 1.0); }
// At s = i the numerator is 0 and the level minus infinity, which is why the notch case below has
// its own frequency list without its centre of 1000 Hz.
Complex notch (Complex s, double q)           { return (s * s + 1.0) / (s * s + s / q + 1.0); }

// At the centre, s = i, what remains is (A / q) / (1 / (A * q)) = A * A = gain, whatever q is.
// With a gain of 4, A is 2 and the centre lies at about +12 dB. Far away on both sides the
// response goes to 1.
Complex peak (Complex s, double q, double gain)
{
    const auto A = std::sqrt (gain);
    return (s * s + s * A / q + 1.0) / (s * s + s / (A * q) + 1.0);
}

// At s = 0 the result is A * A = gain, and for large s it goes to 1. At the corner the magnitude
// is A, half the gain in decibels: a gain of 2 gives about +6 dB at the bottom and +3 dB at the
// corner.
Complex lowShelf (Complex s, double q, double gain)
{
    const auto A = std::sqrt (gain), r = std::sqrt (A) / q;
    return A * (s * s + r * s + A) / (A * s * s + r * s + 1.0);
}

Complex highShelf (Complex s, double q, double gain)
{
    const auto A = std::sqrt (gain), r = std::sqrt (A) / q;
    return A * (A * s * s + r * s + 1.0) / (s * s + r * s + A);
}

// Pairs a rendering with its formula. The rendering is stored as a function, so building the table
// runs no filter. The formula returns a complex value, but the test compares magnitudes only, so a
// formula may leave out the phase.
struct ResponseCase
{
    const char* name;
    std::function<std::vector<float>()> render;
    std::function<Complex (double)> expected;
    std::vector<double> frequencies;
};

const std::vector<double> spread { 50.0, 200.0, 700.0, 1000.0, 1500.0, 3000.0, 8000.0 };

// Turns settings into a deferred render call. They are captured by value, because the parameter is
// gone by the time the test calls the function.
template <class SubType>
std::function<std::vector<float>()> rendering (Settings s)
{
    return [s] { return renderImpulseResponse<SubType> (s); };
}

// The helper lambdas return lambdas that hold copies of their parameters. This matters because the
// table is used after this function, and the locals in it, have ended.
std::vector<ResponseCase> makeResponseCases()
{
    // The biquad low-pass and high-pass cases set q to 5 but are compared with this value. They
    // expect about -3 dB at the corner, where a filter that followed q would give about +14 dB.
    const double butterworthQ = 1.0 / std::sqrt (2.0);
    // The state-variable filter turns q into a damping: for a q of 2 it is 1 - 0.198 = 0.802. The
    // prototypes divide by q, so they are given 1 / 0.802, about 1.247, instead of the q that was
    // set.
    const double svfQ = 2.0, svfDamping = 1.0 - 0.99 * 0.1 * svfQ;

    // Recursive designs: their transfer functions in z.
    auto onePole = [] (double fc)
    {
        // The pole of the filter, about 0.867 for 1000 Hz. The factor 1 - c in the numerator makes
        // the gain at 0 Hz exactly 1, and the high-pass case can then be the input minus this
        // low-pass.
        const auto c = std::exp (-2.0 * pi * fc / fs);
        return [c] (double f) { return (1.0 - c) / (1.0 - c * zInverse (f)); };
    };

    // Four equal stages in a row, with the output fed back one sample late, which is the fb * z1
    // in the denominator. It is the closed form of the recursion that
    // TheMoogFilterRendersItsRecursionStageByStageInOrder writes out sample by sample.
    auto moog = [] (double frequency, double q)
    {
        return [=] (double fr)
        {
            const auto f = 1.16 * frequency / (fs * 0.5);
            // The feedback stops growing at a q of 8, where q * 0.5 reaches 4. The second factor
            // lowers it slightly as the cutoff rises: at 2000 Hz, f is about 0.105 and the factor
            // about 0.998.
            const auto fb = juce::jmin (4.0, q * 0.5) * (1.0 - 0.15 * f * f);
            // Each stage has a gain of 1.3 / f at 0 Hz. The fourth power of f cancels the
            // divisions, and 0.35013 * 1.3^4 is about 1, so the forward path passes 0 Hz nearly
            // unchanged.
            const auto gain = 0.35013 * std::pow (f, 4.0);
            const auto z1 = zInverse (fr);
            const auto stage = (1.0 + 0.3 * z1) / (1.0 - (1.0 - f) * z1);
            const auto forward = gain * std::pow (stage, 4);
            return 2.0 * forward / (1.0 + fb * z1 * forward);
        };
    };

    auto ladder = [] (double frequency, double q)
    {
        return [=] (double fr)
        {
            // The detour through float rounds the coefficient to single precision before the
            // formula uses it.
            const auto g = (double) (float) (2.0 * pi * frequency / fs);
            const auto res = q * 0.5;
            const auto z1 = zInverse (fr);
            const auto forward = std::pow (g / (1.0 - (1.0 - g) * z1), 4);
            // forward is 1 at 0 Hz, so the level there is 2 / (1 + res). The case below has a q of
            // 2, which makes res 1 and the level 0 dB.
            return 2.0 * forward / (1.0 + res * z1 * forward);
        };
    };

    auto phaser = [] (double frequency, double q)
    {
        return [=] (double fr)
        {
            const auto w = frequency / (fs * 0.5);
            // About 0.913 for 1000 Hz, where w is about 0.0454. A higher frequency makes it
            // smaller, and at half the sample rate it would be 0.
            const auto a = (1.0 - w) / (1.0 + w);
            const auto fb = (q - 0.3) * 0.99 / 9.6;
            const auto z1 = zInverse (fr);
            const auto chain = std::pow ((z1 - a) / (1.0 - a * z1), 6);
            // The chain alone has magnitude 1 at any frequency, as it consists of all-pass stages.
            // The peaks and dips come from the feedback and from the added 1.0, the dry signal:
            // where the wet part arrives in opposite phase, the two cancel.
            return chain / (1.0 - fb * z1 * chain) + 1.0;
        };
    };

    auto crossover = [] (double fc, int mode)
    {
        return [=] (double f)
        {
            const auto w4 = std::pow (std::abs (prewarped (f, fc)), 4.0);
            // Magnitudes only. At the crossover frequency w4 is 1, so low-pass and high-pass are
            // both 0.5, about -6 dB, and add up to 1.
            return Complex (mode == 0 ? 1.0 / (1.0 + w4) : (mode == 1 ? w4 / (1.0 + w4) : 1.0));
        };
    };

    using B = StaticBiquadSubType;
    using E = StateVariableEqSubType;
    using V = StateVariableFilterSubType;

    // The numbers inside rendering and those in the formula beside it are written separately, so a
    // change to one needs the same change in the other. The shelf at unity gain expects 1.0
    // throughout, because with A = 1 its numerator and denominator are the same.
    return {
        { "biquad low-pass ignores q", rendering<B> ({ B::LowPass, 1000.0, 5.0, 1.0 }),
          [=] (double f) { return lowPass (prewarped (f, 1000.0), butterworthQ); }, spread },
        { "biquad high-pass ignores q", rendering<B> ({ B::HighPass, 1000.0, 5.0, 1.0 }),
          [=] (double f) { return highPass (prewarped (f, 1000.0), butterworthQ); }, spread },
        { "biquad low shelf", rendering<B> ({ B::LowShelf, 500.0, 0.7, 2.0 }),
          [] (double f) { return lowShelf (prewarped (f, 500.0), 0.7, 2.0); }, spread },
        { "biquad high shelf", rendering<B> ({ B::HighShelf, 4000.0, 1.0, 0.5 }),
          [] (double f) { return highShelf (prewarped (f, 4000.0), 1.0, 0.5); }, spread },
        { "biquad peak", rendering<B> ({ B::Peak, 1000.0, 2.0, 4.0 }),
          [] (double f) { return peak (prewarped (f, 1000.0), 2.0, 4.0); }, spread },
        { "biquad resonant low-pass follows q", rendering<B> ({ B::ResoLow, 2000.0, 4.0, 1.0 }),
          [] (double f) { return lowPass (prewarped (f, 2000.0), 4.0); }, spread },

        { "equaliser low-pass", rendering<E> ({ E::LowPass, 1000.0, 0.8, 1.0 }),
          [] (double f) { return lowPass (prewarped (f, 1000.0), 0.8); }, spread },
        { "equaliser high-pass", rendering<E> ({ E::HighPass, 1000.0, 0.8, 1.0 }),
          [] (double f) { return highPass (prewarped (f, 1000.0), 0.8); }, spread },
        { "equaliser low shelf", rendering<E> ({ E::LowShelf, 500.0, 0.7, 4.0 }),
          [] (double f) { return lowShelf (prewarped (f, 500.0), 0.7, 4.0); }, spread },
        { "equaliser high shelf", rendering<E> ({ E::HighShelf, 3000.0, 1.0, 0.25 }),
          [] (double f) { return highShelf (prewarped (f, 3000.0), 1.0, 0.25); }, spread },
        { "equaliser peak", rendering<E> ({ E::Peak, 1000.0, 3.0, 2.0 }),
          [] (double f) { return peak (prewarped (f, 1000.0), 3.0, 2.0); }, spread },
        { "equaliser shelf at unity gain is flat", rendering<E> ({ E::LowShelf, 500.0, 0.7, 1.0 }),
          [] (double) { return Complex (1.0); }, spread },

        { "state-variable low-pass", rendering<V> ({ V::LP, 1000.0, svfQ, 1.0 }),
          [=] (double f) { return lowPass (prewarped (f, 1000.0), 1.0 / svfDamping); }, spread },
        { "state-variable high-pass", rendering<V> ({ V::HP, 1000.0, svfQ, 1.0 }),
          [=] (double f) { return highPass (prewarped (f, 1000.0), 1.0 / svfDamping); }, spread },
        { "state-variable band-pass", rendering<V> ({ V::BP, 1000.0, svfQ, 1.0 }),
          [=] (double f) { return bandPass (prewarped (f, 1000.0), 1.0 / svfDamping); }, spread },
        { "state-variable notch", rendering<V> ({ V::Notch, 1000.0, svfQ, 1.0 }),
          [=] (double f) { return notch (prewarped (f, 1000.0), 1.0 / svfDamping); }, { 50.0, 200.0, 700.0, 1500.0, 3000.0, 8000.0 } },
        { "state-variable all-pass", rendering<V> ({ V::Allpass, 1000.0, 0.5, 1.0 }),
          [] (double) { return Complex (1.0); }, spread },

        { "one-pole low-pass", rendering<SimpleOnePoleSubType> ({ 0, 1000.0, 1.0, 1.0 }), onePole (1000.0), spread },
        { "one-pole high-pass", rendering<SimpleOnePoleSubType> ({ 1, 1000.0, 1.0, 1.0 }),
          [=] (double f) { return 1.0 - onePole (1000.0) (f); }, spread },
        { "moog low-pass", rendering<MoogFilterSubType> ({ 0, 2000.0, 1.0, 1.0 }), moog (2000.0, 1.0), spread },
        { "moog resonant low-pass", rendering<MoogFilterSubType> ({ 2, 1000.0, 5.0, 1.0 }), moog (1000.0, 5.0), spread },
        { "ladder low-pass", rendering<LadderSubType> ({ 0, 1500.0, 2.0, 1.0 }), ladder (1500.0, 2.0), spread },
        { "phaser all-pass with feedback", rendering<PhaseAllpassSubType> ({ 0, 1000.0, 4.0, 1.0 }), phaser (1000.0, 4.0), spread },

        { "crossover low-pass", rendering<LinkwitzRiley> ({ 0, 1000.0, 1.0, 1.0 }), crossover (1000.0, 0), spread },
        { "crossover high-pass", rendering<LinkwitzRiley> ({ 1, 1000.0, 1.0, 1.0 }), crossover (1000.0, 1), spread },
        { "crossover all-pass", rendering<LinkwitzRiley> ({ 2, 1000.0, 1.0, 1.0 }), crossover (1000.0, 2), spread },
    };
}

TEST (FilterSubTypes, MeasuredMagnitudeMatchesTheDesignWithinATenthOfADecibel)
{
    for (const auto& c : makeResponseCases())
    {
        const auto h = c.render();

        for (auto f : c.frequencies)
        {
            const auto measured = toDb (std::abs (measureAt (h, f)));
            const auto expected = toDb (std::abs (c.expected (f)));
            // 0.1 dB is a difference of a little over one percent in magnitude.
            EXPECT_NEAR (measured, expected, 0.1) << c.name << " at " << f << " Hz";
        }
    }
}

TEST (FilterSubTypes, LinkwitzRileyLowAndHighPassSumFlat)
{
    for (auto crossoverFrequency : { 200.0, 1000.0, 5000.0 })
    {
        auto low = renderImpulseResponse<LinkwitzRiley> ({ 0, crossoverFrequency, 1.0, 1.0 });
        const auto high = renderImpulseResponse<LinkwitzRiley> ({ 1, crossoverFrequency, 1.0, 1.0 });

        // Adding the impulse responses sample by sample adds the outputs of the two linear filters
        // with their phases. At the crossover both are 0.5, which makes 1 only when they are in
        // phase; 90 degrees apart they would give about 0.71, or -3 dB. Adding magnitudes would
        // hide that.
        for (size_t i = 0; i < low.size(); ++i)
            low[i] += high[i];

        // The list has points close to each crossover, such as 190 and 210 Hz around 200 Hz, where
        // both filters contribute strongly and a phase error would show most.
        for (auto f : { 30.0, 100.0, 190.0, 210.0, 500.0, 999.0, 1000.0, 2000.0, 4900.0, 5100.0, 12000.0, 19000.0 })
            EXPECT_NEAR (toDb (std::abs (measureAt (low, f))), 0.0, 0.01) << crossoverFrequency << " Hz crossover at " << f << " Hz";
    }
}

TEST (FilterSubTypes, LinkwitzRileyOutsideItsModesIsSilent)
{
    // Mode 3 comes right after the modes 0 to 2 used above. Not even the impulse in the first
    // sample may pass.
    const auto h = renderImpulseResponse<LinkwitzRiley> ({ 3, 1000.0, 1.0, 1.0 }, 256);

    for (auto s : h)
        ASSERT_EQ (s, 0.0f);
}

TEST (FilterSubTypes, RingModulatorMixesBySetQ)
{
    struct Case { double q; float mix; };

    // The mix rises linearly with q from 0 at 0.3: 4.8 gives 4.5 / 9.6, about 0.469. At 9.999 the
    // same formula would give about 1.01, so the expected 1.0 also checks that the mix is limited.
    for (auto c : { Case { 0.3, 0.0f }, Case { 4.8, (4.8f - 0.3f) / 9.599999f }, Case { 9.999, 1.0f } })
    {
        RingmodFilterSubType ring;
        ring.updateCoefficients (fs, 1000.0, c.q, 1.0);

        juce::AudioSampleBuffer buffer (2, 200);
        buffer.clear();

        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 200);

        ring.processSamples (buffer, 0, 200);

        for (int i = 0; i < 200; ++i)
        {
            // The oscillator starts at phase 0. The dry part is weighted with 1 - mix and the wet
            // part with mix, so a mix of 0 leaves the constant 0.5 as it is, while a mix of 1
            // makes the first sample 0.
            const auto m = (float) std::sin (2.0 * pi * 1000.0 / fs * i) * c.mix;
            const auto expected = 0.5f * (m + 1.0f - c.mix);

            // Both channels see the same oscillator value: it advances once per sample.
            ASSERT_NEAR (buffer.getSample (0, i), expected, 1.0e-5f) << "q " << c.q << " sample " << i;
            ASSERT_EQ (buffer.getSample (1, i), buffer.getSample (0, i));
        }
    }
}

TEST (FilterSubTypes, StateVariableDampingFollowsQ)
{
    struct Case { double q; float damping; };

    // The values follow 1 - 0.099 * q, the formula behind svfDamping above: a q of 1 gives 0.901.
    // At 9.999 only about 0.0101 is left, so the damping stays positive just below a q of 10.
    for (auto c : { Case { 9.999, 0.010099f }, Case { 0.3, 0.9703f }, Case { 1.0, 0.901f } })
    {
        StateVariableFilterSubType svf;
        svf.updateCoefficients (fs, 1000.0, c.q, 1.0);
        EXPECT_NEAR (svf.getDamping(), c.damping, 1.0e-6f) << "q " << c.q;
    }
}

TEST (FilterSubTypes, EqualiserTreatsANonPositiveGainAsMinus100Decibels)
{
    // 1.0e-5 is exactly -100 dB and so shows the level that the other two, which have no
    // logarithm, must reach as well.
    for (auto gain : { 0.0, -1.0, 1.0e-5 })
    {
        // A peak at -100 dB notches its centre frequency out.
        const auto h = renderImpulseResponse<StateVariableEqSubType> ({ StateVariableEqSubType::Peak, 1000.0, 1.0, gain });
        // The magnitude at the centre of a peak equals its gain, so about -100 dB is expected. The
        // limit leaves 10 dB for rounding and for the end of the render.
        EXPECT_LT (toDb (std::abs (measureAt (h, 1000.0))), -90.0) << "gain " << gain;
    }
}

/** Renders a block through processSamples and the same signal frame by frame through a
    second instance; both must agree sample for sample.
*/
template <class SubType>
void expectBlockAndFrameAgree (int mode, double frequency, double q, double gain)
{
    // Three channels give a loop that works on channel pairs one pair and one single channel to
    // render.
    constexpr int numChannels = 3, numSamples = 300;

    // Filters carry state from sample to sample, so each path needs its own instance. Both get the
    // same calls in the same order, or the comparison would mean nothing.
    SubType a, b;
    a.setMode (mode);
    b.setMode (mode);
    a.reset (numChannels);
    b.reset (numChannels);
    a.updateCoefficients (fs, frequency, q, gain);
    b.updateCoefficients (fs, frequency, q, gain);

    juce::Random r (42);
    juce::AudioSampleBuffer block (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            block.setSample (c, i, r.nextFloat() * 2.0f - 1.0f);

    // Copied before the next line, because processSamples writes its output over its input.
    juce::AudioSampleBuffer frames (block);
    a.processSamples (block, 0, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        float frame[numChannels];

        for (int c = 0; c < numChannels; ++c)
            frame[c] = frames.getSample (c, i);

        b.processFrame (frame, numChannels);

        // Exact equality, so both loops must do the same arithmetic in the same order. A failed
        // ASSERT leaves only this helper, and the test goes on with the next subtype.
        for (int c = 0; c < numChannels; ++c)
            ASSERT_EQ (frame[c], block.getSample (c, i)) << SubType::getStaticId().toString() << " channel " << c << " sample " << i;
    }
}

TEST (FilterSubTypes, BlockAndFrameProcessingGiveTheSameSamples)
{
    expectBlockAndFrameAgree<LinkwitzRiley> (0, 1000.0, 1.0, 1.0);
    expectBlockAndFrameAgree<MoogFilterSubType> (0, 1000.0, 3.0, 1.0);
    expectBlockAndFrameAgree<SimpleOnePoleSubType> (0, 1000.0, 1.0, 1.0);
    expectBlockAndFrameAgree<SimpleOnePoleSubType> (1, 1000.0, 1.0, 1.0);
    expectBlockAndFrameAgree<RingmodFilterSubType> (0, 300.0, 6.0, 1.0);
    expectBlockAndFrameAgree<PhaseAllpassSubType> (0, 1000.0, 5.0, 1.0);
    expectBlockAndFrameAgree<LadderSubType> (0, 1000.0, 3.0, 1.0);
    // By the mode names checked in IdentitiesAndModeNames, 4 is the peak here and 2 the low shelf
    // in the next line. Both depend on gain, hence the 2.0.
    expectBlockAndFrameAgree<StaticBiquadSubType> (4, 1000.0, 3.0, 2.0);
    expectBlockAndFrameAgree<StateVariableEqSubType> (2, 1000.0, 1.0, 2.0);
    expectBlockAndFrameAgree<StateVariableFilterSubType> (3, 1000.0, 2.0, 1.0);
    expectBlockAndFrameAgree<StateVariableFilterSubType> (4, 1000.0, 2.0, 1.0);
}

TEST (FilterSubTypes, TheBiquadGivesTheSameSamplesForEveryWayOfSplittingABlock)
{
    // The stereo pair runs four samples at a time with a sample-by-sample tail: pieces of
    // every length from 1 to 9 put each sample in both, and the bad values land in both.
    constexpr int numChannels = 2, numSamples = 517;

    juce::AudioSampleBuffer input (numChannels, numSamples);
    juce::Random r (7);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            input.setSample (c, i, r.nextFloat() * 2.0f - 1.0f);

    // Where a bad sample lands depends on the cut. Rendered whole, sample 41 is in the group of
    // four from 40 to 43. With pieces of 7 it ends the piece from 35 to 41, whose tail is 39 to
    // 41.
    input.setSample (0, 41, std::numeric_limits<float>::quiet_NaN());
    input.setSample (1, 42, std::numeric_limits<float>::infinity());
    input.setSample (0, 203, -std::numeric_limits<float>::infinity());
    input.setSample (1, 203, std::numeric_limits<float>::denorm_min());

    // Each call starts with a new filter and a fresh copy of the input, so no state passes from
    // one way of cutting to the next. A length of 0 selects the frame loop; it could not be a step
    // width, as the loop below would never advance.
    const auto render = [&] (int pieceLength)
    {
        StaticBiquadSubType f;
        f.setMode (StaticBiquadSubType::ResoLow);
        f.reset (numChannels);
        f.updateCoefficients (fs, 1500.0, 3.0, 1.0);

        juce::AudioSampleBuffer out (input);

        if (pieceLength == 0)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                float frame[numChannels] = { out.getSample (0, i), out.getSample (1, i) };
                f.processFrame (frame, numChannels);
                out.setSample (0, i, frame[0]);
                out.setSample (1, i, frame[1]);
            }

            return out;
        }

        // The last piece is shortened to what remains: with 64, eight full pieces cover 512
        // samples and the ninth has 5.
        for (int start = 0; start < numSamples; start += pieceLength)
            f.processSamples (out, start, juce::jmin (pieceLength, numSamples - start));

        return out;
    };

    // 517 is 129 groups of four plus one sample, so the reference run uses the tail as well.
    const auto whole = render (numSamples);

    // Has to come before the comparisons. Matching infinities would pass ASSERT_EQ unnoticed, and
    // a NaN would fail it without saying why.
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            ASSERT_TRUE (std::isfinite (whole.getSample (c, i))) << "channel " << c << " sample " << i;

    for (auto pieceLength : { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 64 })
    {
        const auto pieces = render (pieceLength);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                ASSERT_EQ (pieces.getSample (c, i), whole.getSample (c, i))
                    << "pieces of " << pieceLength << " (0: frame by frame), channel " << c << " sample " << i;
    }
}

// The one-pole's block loop runs channel pairs side by side and a single channel alone: for
// every channel count up to past its last channel and every way of cutting the block, it
// gives the samples of the frame loop, and channels past its last one stay as they were.
TEST (FilterSubTypes, TheOnePoleGivesTheFrameLoopsSamplesForEveryChannelCountAndPiece)
{
    constexpr int numSamples = 203;

    for (int mode : { (int) SimpleOnePoleSubType::LP, (int) SimpleOnePoleSubType::HP })
    {
        // The last count has one channel more than the filter runs. The NaN below then goes into
        // channel maxChannels - 1, not into the extra one: a channel that is left alone would keep
        // it, and the final comparison would fail, as a NaN never equals itself.
        for (int numChannels : { 1, 2, 3, 4, 5, SimpleOnePoleSubType::maxChannels, SimpleOnePoleSubType::maxChannels + 1 })
        {
            juce::AudioSampleBuffer input (numChannels, numSamples);
            juce::Random r (numChannels);

            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < numSamples; ++i)
                    input.setSample (c, i, r.nextFloat() * 2.0f - 1.0f);

            // a bad sample in the last channel the filter runs
            input.setSample (juce::jmin (numChannels, (int) SimpleOnePoleSubType::maxChannels) - 1, 50, std::numeric_limits<float>::quiet_NaN());

            const auto render = [&] (int pieceLength)
            {
                SimpleOnePoleSubType f;
                f.setMode (mode);
                f.reset (numChannels);
                f.updateCoefficients (fs, 700.0, 1.0, 1.0);
                juce::AudioSampleBuffer out (input);

                if (pieceLength == 0)
                {
                    // A vector, because the channel count changes from run to run here. The frame
                    // also carries the extra channel, which processFrame has to leave alone.
                    std::vector<float> frame ((size_t) numChannels);

                    for (int i = 0; i < numSamples; ++i)
                    {
                        for (int c = 0; c < numChannels; ++c)
                            frame[(size_t) c] = out.getSample (c, i);

                        f.processFrame (frame.data(), numChannels);

                        for (int c = 0; c < numChannels; ++c)
                            out.setSample (c, i, frame[(size_t) c]);
                    }

                    return out;
                }

                for (int start = 0; start < numSamples; start += pieceLength)
                    f.processSamples (out, start, juce::jmin (pieceLength, numSamples - start));

                return out;
            };

            const auto frames = render (0);

            // Here the frame loop is the reference. A NaN left in the output would fail these
            // comparisons too, so the filter also has to get rid of the bad sample.
            for (auto pieceLength : { 1, 2, 7, 64, numSamples })
            {
                const auto pieces = render (pieceLength);

                for (int c = 0; c < numChannels; ++c)
                    for (int i = 0; i < numSamples; ++i)
                        ASSERT_EQ (pieces.getSample (c, i), frames.getSample (c, i))
                            << "mode " << mode << ", " << numChannels << " channels, pieces of " << pieceLength << ", channel " << c << " sample " << i;
            }

            // Runs only for the count of maxChannels + 1. Checking the frame loop's result is
            // enough, since the pieces were just found equal to it in each channel.
            for (int c = SimpleOnePoleSubType::maxChannels; c < numChannels; ++c)
                for (int i = 0; i < numSamples; ++i)
                    ASSERT_EQ (frames.getSample (c, i), input.getSample (c, i)) << "channel " << c;
        }
    }
}

/** Feeds noise, resets and feeds silence: returns the largest output after the reset. */
template <class SubType>
float ringingAfterReset()
{
    SubType s;
    s.reset (2);
    s.updateCoefficients (fs, 1000.0, 6.0, 1.0);

    juce::AudioSampleBuffer buffer (2, 256);
    juce::Random r (7);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            buffer.setSample (c, i, r.nextFloat() - 0.5f);

    // The noise fills the filter's state. After the reset the input is pure silence, so whatever
    // comes out of the second call can only stem from state that the reset left behind.
    s.processSamples (buffer, 0, 256);
    s.reset (2);
    buffer.clear();
    s.processSamples (buffer, 0, 256);
    return buffer.getMagnitude (0, 256);
}

TEST (FilterSubTypes, ResetClearsTheStateExceptForThePhaser)
{
    // Compared with exactly 0, so even a tiny remainder in the state fails.
    EXPECT_EQ (ringingAfterReset<MoogFilterSubType>(), 0.0f);
    EXPECT_EQ (ringingAfterReset<LadderSubType>(), 0.0f);
    EXPECT_EQ (ringingAfterReset<LinkwitzRiley>(), 0.0f);
    EXPECT_EQ (ringingAfterReset<StaticBiquadSubType>(), 0.0f);
    EXPECT_EQ (ringingAfterReset<StateVariableFilterSubType>(), 0.0f);
    EXPECT_EQ (ringingAfterReset<SimpleOnePoleSubType>(), 0.0f);

    // The phaser keeps its stages across a reset, so a sweep through it does not click.
    EXPECT_GT (ringingAfterReset<PhaseAllpassSubType>(), 0.0f);
}

TEST (FilterSubTypes, IdentitiesAndModeNames)
{
    EXPECT_EQ (MultiChannelFilter<StaticBiquadSubType>::getModeNames(),
               juce::StringArray ({ "LowPass", "High Pass", "Low Shelf", "High Shelf", "Peak", "Reso Low" }));
    EXPECT_EQ (MultiChannelFilter<StateVariableEqSubType>::getModeNames(),
               juce::StringArray ({ "LowPass", "HighPass", "LowShelf", "HighShelf", "Peak" }));

    struct Case { juce::Identifier id; int bankType; };

    for (auto c : { Case { MoogFilterSubType::getStaticId(), MoogFilterSubType::getFilterTypeIndex() },
                    Case { LadderSubType::getStaticId(), LadderSubType::getFilterTypeIndex() },
                    Case { StateVariableFilterSubType::getStaticId(), StateVariableFilterSubType::getFilterTypeIndex() },
                    Case { StateVariableEqSubType::getStaticId(), StateVariableEqSubType::getFilterTypeIndex() },
                    Case { StaticBiquadSubType::getStaticId(), StaticBiquadSubType::getFilterTypeIndex() },
                    Case { SimpleOnePoleSubType::getStaticId(), SimpleOnePoleSubType::getFilterTypeIndex() },
                    Case { PhaseAllpassSubType::getStaticId(), PhaseAllpassSubType::getFilterTypeIndex() },
                    Case { RingmodFilterSubType::getStaticId(), RingmodFilterSubType::getFilterTypeIndex() },
                    Case { LinkwitzRiley::getStaticId(), LinkwitzRiley::getFilterTypeIndex() } })
    {
        // The position in this list is the expected index: moog is 0, svf is 2 and linkwitzriley
        // is 8. Inserting or reordering entries shifts the indices. An id that isn't listed gives
        // -1.
        static const juce::StringArray ids { "moog", "ladder", "svf", "svf_eq", "biquad", "one_pole", "allpass", "ring_mod", "linkwitzriley" };
        EXPECT_EQ (ids.indexOf (c.id.toString()), c.bankType) << c.id.toString();
    }
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
/** The largest output of a 130 Hz sine through a filter at 2000 Hz whose cutoff then falls to
    20 Hz within 10 ms, as an envelope's release on the cutoff does.
*/
template <class SubType>
float peakAfterACutoffDrop (int mode)
{
    auto filter = std::make_unique<MultiChannelFilter<SubType>>();
    filter->setSampleRate (fs);
    filter->setType (mode);
    filter->setFrequency (2000.0);

    juce::AudioSampleBuffer block (2, 64);
    float peak = 0.0f;

    // 1000 blocks of 64 samples, about 1.45 s, most of it after the drop, so a burst that builds
    // up slowly is still caught.
    for (int cell = 0; cell < 1000; ++cell)
    {
        // The phase counts on across blocks through cell * 64 + i. A sine that restarted in each
        // block would have jumps, which could cause peaks of their own.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                block.setSample (c, i, (float) std::sin (2.0 * pi * 130.0 / fs * (cell * 64 + i)));

        FilterRenderData r (block, 0, 0, 64);
        // Stays at 1 up to block 100, is 4 / 7 at block 103 and reaches 0 at block 107, where the
        // limit holds it. The seven blocks are 448 samples, about 10 ms.
        r.frequencyModulation = juce::jlimit (0.0, 1.0, 1.0 - (cell - 100) / 7.0);
        filter->process (r);
        // Channel 0 is enough, since both channels carry the same sine.
        peak = juce::jmax (peak, block.getMagnitude (0, 0, 64));
    }

    return peak;
}

TEST (FilterSubTypes, ACutoffDropDoesNotReleaseABurst)
{
    // The sine has a peak of 1, so 4 allows about 12 dB for the filter's own gain and resonance
    // before the output counts as a burst.
    EXPECT_LT (peakAfterACutoffDrop<MoogFilterSubType> (0), 4.0f);
    EXPECT_LT (peakAfterACutoffDrop<LadderSubType> (0), 4.0f);
    EXPECT_LT (peakAfterACutoffDrop<StateVariableFilterSubType> (0), 4.0f);
    EXPECT_LT (peakAfterACutoffDrop<StaticBiquadSubType> (5), 4.0f);
    EXPECT_LT (peakAfterACutoffDrop<SimpleOnePoleSubType> (0), 4.0f);
    EXPECT_LT (peakAfterACutoffDrop<PhaseAllpassSubType> (0), 4.0f);
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
/** The largest output of a filter set to 20 kHz, fed with noise at a 32 kHz sample rate,
    where 20 kHz lies above the Nyquist frequency.
*/
template <class SubType>
float peakAboveNyquist (int mode)
{
    auto filter = std::make_unique<MultiChannelFilter<SubType>>();
    filter->setSampleRate (32000.0);
    filter->setType (mode);
    // In a prewarped design the cutoff enters as tan (pi * 20000 / 32000), about -2.41 if nothing
    // limits it. The negative sign would turn a decaying filter into a growing one.
    filter->setFrequency (20000.0);

    juce::AudioSampleBuffer block (2, 512);
    juce::Random r (11);
    float peak = 0.0f;

    // 51200 samples, or 1.6 s, so that slow growth has time to pass the limit.
    for (int n = 0; n < 100; ++n)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                block.setSample (c, i, r.nextFloat() - 0.5f);

        FilterRenderData data (block, 0, 0, 512);
        filter->process (data);

        const auto magnitude = block.getMagnitude (0, 0, 512);
        peak = std::isfinite (magnitude) ? juce::jmax (peak, magnitude) : 1.0e30f;
    }

    return peak;
}

TEST (FilterSubTypes, ACutoffAboveNyquistStaysStable)
{
    // The noise lies between -0.5 and 0.5, so the limit is eight times its largest value.
    EXPECT_LT (peakAboveNyquist<StateVariableFilterSubType> (StateVariableFilterSubType::LP), 4.0f);
    EXPECT_LT (peakAboveNyquist<StateVariableFilterSubType> (StateVariableFilterSubType::Allpass), 4.0f);
    EXPECT_LT (peakAboveNyquist<StateVariableEqSubType> (StateVariableEqSubType::Peak), 4.0f);
    EXPECT_LT (peakAboveNyquist<LinkwitzRiley> (LinkwitzRiley::LP), 4.0f);
    EXPECT_LT (peakAboveNyquist<StaticBiquadSubType> (StaticBiquadSubType::ResoLow), 4.0f);
    EXPECT_LT (peakAboveNyquist<MoogFilterSubType> (0), 4.0f);
    EXPECT_LT (peakAboveNyquist<LadderSubType> (0), 4.0f);
    EXPECT_LT (peakAboveNyquist<PhaseAllpassSubType> (0), 4.0f);
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
/** The magnitude in dB at frequency f of an impulse response rendered at sample rate sr. */
double measuredDbAt (const std::vector<float>& h, double f, double sr)
{
    Complex sum;
    // The same sum as in measureAt, which is tied to fs. For a response rendered at 96 kHz that
    // function would read about 2177 Hz when asked for 1000 Hz.
    const auto w = 2.0 * pi * f / sr;

    for (size_t n = 0; n < h.size(); ++n)
        sum += (double) h[n] * std::polar (1.0, -w * (double) n);

    return toDb (std::abs (sum));
}

template <class SubType>
std::vector<float> renderImpulseAt (double sr, int mode, double frequency, double q)
{
    auto filter = std::make_unique<MultiChannelFilter<SubType>>();
    filter->setSampleRate (sr);
    filter->setNumChannels (1);
    filter->setType (mode);
    filter->setFrequency (frequency);
    filter->setQ (q);

    // 65536 samples, twice impulseLength, because the response at a cutoff of 20 Hz dies away
    // slowly. Unlike renderImpulseResponse, no silence comes first, so the impulse meets the
    // filter right after its setters, with no time for a glide. The gain is never set.
    juce::AudioSampleBuffer buffer (1, 1 << 16);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    FilterRenderData block (buffer, -1, 0, buffer.getNumSamples());
    filter->process (block);

    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples() };
}

TEST (FilterSubTypes, ResponsesHoldAtTheLowestAndHighestCutoffAtEverySampleRate)
{
    using B = StaticBiquadSubType;
    using V = StateVariableFilterSubType;

    for (double sr : { 44100.0, 48000.0, 96000.0 })
    for (double fc : { 20.0, 20000.0 })
    {
        // The analogue prototype prewarped to fc at this sample rate.
        const auto s = [sr, fc] (double f) { return Complex (0.0, std::tan (pi * f / sr) / std::tan (pi * fc / sr)); };
        // The q that the prototype needs, about 1.247 for a set q of 2. In makeResponseCases the
        // same name stands for the q that is set.
        const auto svfQ = 1.0 / (1.0 - 0.99 * 0.1 * 2.0);

        struct Case
        {
            const char* name;
            std::vector<float> h;
            std::function<Complex (double)> expected;
        };

        // The responses are rendered here, while the array is built, unlike the deferred ones in
        // makeResponseCases. The peak expects a gain of 1, which makes its numerator and
        // denominator equal, so it has to be flat at both cutoffs.
        const Case cases[] = {
            { "biquad low-pass", renderImpulseAt<B> (sr, B::LowPass, fc, 1.0),
              [=] (double f) { return lowPass (s (f), 1.0 / std::sqrt (2.0)); } },
            { "biquad high-pass", renderImpulseAt<B> (sr, B::HighPass, fc, 1.0),
              [=] (double f) { return highPass (s (f), 1.0 / std::sqrt (2.0)); } },
            { "biquad peak", renderImpulseAt<B> (sr, B::Peak, fc, 2.0),
              [=] (double f) { return peak (s (f), 2.0, 1.0); } },
            { "state-variable low-pass", renderImpulseAt<V> (sr, V::LP, fc, 2.0),
              [=] (double f) { return lowPass (s (f), svfQ); } },
            { "state-variable high-pass", renderImpulseAt<V> (sr, V::HP, fc, 2.0),
              [=] (double f) { return highPass (s (f), svfQ); } },
        };

        // The last frequency is held below Nyquist. Twice 20 kHz becomes 19845 Hz at 44.1 kHz and
        // 21600 Hz at 48 kHz, while at 96 kHz the full 40 kHz fits.
        for (const auto& c : cases)
            for (double f : { fc * 0.25, fc * 0.5, fc, juce::jmin (fc * 2.0, sr * 0.45) })
                EXPECT_NEAR (measuredDbAt (c.h, f, sr), toDb (std::abs (c.expected (f))), 0.1)
                    << c.name << " at " << fc << " Hz, " << sr << " Hz, measured at " << f << " Hz";
    }
}

} // namespace
} // namespace orvo

#include <limits>

namespace orvo
{
namespace
{
/** What a filter does after one bad sample on every channel in the middle of the first
    block: noise for twenty blocks, then a sine below the cutoff for ten more. The blocks go
    through the block loop, or frame by frame as a per-voice filter renders them.
*/
struct AfterOneBadSample
{
    int numNonFinite = 0;       // outputs after the first block
    double sineRms = 0.0;       // the least of the channels, over the last block of the sine
                                // (a 24 dB high-pass lets about -32 dB of it through)
};

template <class SubType>
AfterOneBadSample renderAfterOneBadSample (int mode, int numChannels, float bad, bool byFrame)
{
    SubType s;
    s.setMode (mode);
    s.reset (numChannels);
    s.updateCoefficients (fs, 1000.0, 3.0, 2.0);

    constexpr int blockSize = 128, numNoiseBlocks = 20, numSineBlocks = 10;
    juce::AudioSampleBuffer block (numChannels, blockSize);
    juce::Random r (5);
    AfterOneBadSample result;

    for (int n = 0; n < numNoiseBlocks + numSineBlocks; ++n)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                // Counts samples across blocks, so the sine runs on without a jump at the block
                // borders.
                const auto t = (double) (n * blockSize + i);
                // The bad value is tested first and takes the place of one noise sample. From
                // block 20 on the sine replaces the noise; at 400 Hz it lies below the cutoff of
                // 1000 Hz.
                block.setSample (c, i, n == 0 && i == 50 ? bad
                                     : n < numNoiseBlocks ? r.nextFloat() - 0.5f
                                                          : (float) (0.5 * std::sin (2.0 * pi * 400.0 * t / fs)));
            }
        }

        if (byFrame)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                // Holds one sample per channel and so limits numChannels to 3, the largest count
                // the test below uses.
                float frame[3];

                for (int c = 0; c < numChannels; ++c)
                    frame[c] = block.getSample (c, i);

                s.processFrame (frame, numChannels);

                for (int c = 0; c < numChannels; ++c)
                    block.setSample (c, i, frame[c]);
            }
        }
        else
        {
            s.processSamples (block, 0, blockSize);
        }

        // The n > 0 in the loop condition leaves out the first block, in which the bad sample
        // itself arrives and may still show in the output.
        for (int c = 0; c < numChannels && n > 0; ++c)
            for (int i = 0; i < blockSize; ++i)
                result.numNonFinite += std::isfinite (block.getSample (c, i)) ? 0 : 1;
    }

    // The largest double gives way to the first channel's level. The block still holds the output
    // of the last sine block, which is what the levels are taken from.
    result.sineRms = std::numeric_limits<double>::max();

    for (int c = 0; c < numChannels; ++c)
    {
        // A NaN level is taken too, so that it fails the test's comparison.
        const auto rms = (double) block.getRMSLevel (c, 0, blockSize);

        if (! (rms >= result.sineRms))
            result.sineRms = rms;
    }

    return result;
}

TEST (FilterSubTypes, RecoverFromOneNaNOrInfiniteInputSample)
{
    using Render = AfterOneBadSample (*) (int mode, int numChannels, float bad, bool byFrame);

    struct Case
    {
        const char* name;
        Render render;
        // Both ends are included, and the loop below steps through the integers between them. A
        // mode added after the last one is tested only once lastMode is moved.
        int firstMode, lastMode;
    };

    const Case cases[] = {
        { "biquad",         &renderAfterOneBadSample<StaticBiquadSubType>,        0, StaticBiquadSubType::ResoLow },
        { "moog",           &renderAfterOneBadSample<MoogFilterSubType>,          0, 0 },
        { "state-variable", &renderAfterOneBadSample<StateVariableFilterSubType>, 0, StateVariableFilterSubType::Allpass },
        { "ladder",         &renderAfterOneBadSample<LadderSubType>,              0, 0 },
        { "one-pole",       &renderAfterOneBadSample<SimpleOnePoleSubType>,       0, SimpleOnePoleSubType::HP },
        { "all-pass",       &renderAfterOneBadSample<PhaseAllpassSubType>,        0, 0 },
        { "state-variable eq", &renderAfterOneBadSample<StateVariableEqSubType>,  0, StateVariableEqSubType::Peak },
        { "linkwitz-riley", &renderAfterOneBadSample<LinkwitzRiley>,              0, LinkwitzRiley::AP },
    };

    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity() })
    {
        // One channel takes the biquad's scalar loop, two its paired one, three both.
        for (int numChannels : { 1, 2, 3 })
        {
            for (const auto& c : cases)
            {
                for (int mode = c.firstMode; mode <= c.lastMode; ++mode)
                {
                    for (const bool byFrame : { false, true })
                    {
                        const auto result = c.render (mode, numChannels, bad, byFrame);
                        EXPECT_EQ (result.numNonFinite, 0) << c.name << " mode " << mode << ", " << numChannels
                                                           << " channels, input " << bad << ", by frame " << byFrame;
                        // The sine has an RMS of about 0.354. Even 32 dB lower, about 0.009 is
                        // left, well above the limit, so only a filter that has fallen practically
                        // silent fails.
                        EXPECT_GT (result.sineRms, 0.001) << c.name << " mode " << mode << ", " << numChannels
                                                         << " channels, input " << bad << ", by frame " << byFrame;
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
TEST (FilterSubTypes, TheMoogFilterRendersItsRecursionStageByStageInOrder)
{
    // The stages sum (input + 0.3 * last input) * f, then (1 - f) * last output, in this
    // order. A regrouping changes the double state at once but a float output only about
    // once in a million samples, hence the long render: fifteen channels, seven pairs and a
    // single one, of 2^17 samples.
    constexpr int numChannels = 15, numSamples = 1 << 17;
    // This q would give a feedback of almost 5, so the limit of 4 below applies and the recursion
    // runs with its strongest feedback.
    constexpr double frequency = 700.0, q = 9.999;

    MoogFilterSubType moog;
    moog.reset (numChannels);
    moog.updateCoefficients (fs, frequency, q, 1.0);

    // The inner brackets divide first. The formula in makeResponseCases multiplies first, which
    // may round differently; within 0.1 dB that is harmless, but here the samples have to match
    // exactly.
    const auto f = 1.16 * (frequency / (fs * 0.5));
    const auto fb = juce::jmin (4.0, q * 0.5) * (1.0 - 0.15 * f * f);

    juce::Random r (9);
    juce::AudioSampleBuffer block (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            block.setSample (c, i, r.nextFloat() - 0.5f);

    juce::AudioSampleBuffer input (block);
    moog.processSamples (block, 0, numSamples);

    for (int c = 0; c < numChannels; ++c)
    {
        // Each channel starts from zeros, the state after a reset. The state is kept in double,
        // and only the finished output is rounded to float.
        double in[4] = {}, out[4] = {};

        for (int i = 0; i < numSamples; ++i)
        {
            // out[3] still holds the value of the previous sample here. This is the one-sample
            // delay in the feedback.
            auto u = ((double) input.getSample (c, i) - out[3] * fb) * 0.35013;

            for (int stage = 0; stage < 4; ++stage)
            {
                // in[stage] has to be read before the next line overwrites it with the current
                // input. An input of 1.0 after a reset makes u 0.35013, and with f at about 0.0368
                // the first stage puts out about 0.0129, which becomes the input of the second.
                out[stage] = f * (u + 0.3 * in[stage]) + (1.0 - f) * out[stage];
                in[stage] = u;
                u = out[stage];
            }

            ASSERT_EQ (block.getSample (c, i), (float) (2.0 * out[3])) << "channel " << c << " sample " << i;
        }
    }
}

} // namespace
} // namespace orvo
