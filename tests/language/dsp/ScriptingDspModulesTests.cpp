/*
 * Builds DSP modules by their string id, sets parameters by index, runs sample blocks through them
 * in place and compares the result with values worked out in the test itself: a closed formula, a
 * short recursion, a second module or a saved copy of the input. Noise inputs come from fixed
 * seeds, so those runs repeat exactly and exact float comparison is possible. The tests share
 * helpers but no state, since modules, smoothers and buffers are created inside the test that uses
 * them. Some tests leave out prepareToPlay or call it after the parameters on purpose, because the
 * order of these calls is part of what they check.
 */
#include "language/dsp/OrvoCoreDspFactory.h"
#include "language/dsp/ScriptingDspModules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace orvo
{
namespace
{

// Takes ownership of the raw pointer the factory returns. The factory is a local and is destroyed
// on return, so a module must not depend on its factory staying alive. An unknown name gives an
// empty pointer, and the callers use the result without checking it.
std::unique_ptr<DspBaseObject> makeCoreModule (const char* name)
{
    OrvoCoreDspFactory factory;
    return std::unique_ptr<DspBaseObject> (factory.createDspBaseObject (name));
}

// Two channels of equal length. The vectors start at zero, so a fresh block is silence, which the
// decay, delay and glitch tests rely on. Copying a block copies its samples.
struct StereoBlock
{
    explicit StereoBlock (int n) : left ((size_t) n), right ((size_t) n) {}

    // Overwrites left and right with the module's output, so a test that needs the input must copy
    // it first. With numChannels 1 the right pointer is still in the array, but the count tells
    // the module to handle the left alone.
    void process (DspBaseObject& m, int numChannels = 2)
    {
        float* channels[2] = { left.data(), right.data() };
        m.processBlock (channels, numChannels, (int) left.size());
    }

    std::vector<float> left, right;
};

// The same seed gives the same samples, which lets two modules be fed identical input. nextFloat
// lies in [0, 1), so the values lie in [-1, 1): 0.75 becomes 0.5.
void fillWithNoise (std::vector<float>& v, int seed)
{
    juce::Random r (seed);

    for (auto& x : v)
        x = r.nextFloat() * 2.0f - 1.0f;
}

/** The power of one frequency in a block (Goertzel). */
double powerAt (const std::vector<float>& x, double frequency, double sampleRate)
{
    // The result is not divided by the block length and grows with it, so it is useful as a ratio
    // between two blocks of equal length. The frequency need not fall on a whole bin.
    const auto w = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    const auto coefficient = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;

    for (auto v : x)
    {
        // s1 and s2 hold the two previous states. s2 must take the old s1 before s1 is
        // overwritten, or the recursion loses its second delay.
        const auto s = (double) v + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }

    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

/** |H|^2 of the standard second-order low pass (Q = 1/sqrt 2) at f, written from its formula. */
double lowPassPowerResponse (double cutoff, double f, double sampleRate)
{
    // The tangent maps the analogue cutoff to the digital one. For 1000 Hz at 44100 Hz, n is about
    // 14.0 and c1 about 0.0046. At f = 0 both coefficient sums equal 4 * c1, so the gain there is
    // exactly 1.
    const auto n = 1.0 / std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate);
    const auto c1 = 1.0 / (1.0 + std::sqrt (2.0) * n + n * n);
    const double b[3] = { c1, 2.0 * c1, c1 };
    const double a[3] = { 1.0, 2.0 * c1 * (1.0 - n * n), c1 * (1.0 - std::sqrt (2.0) * n + n * n) };
    const auto w = juce::MathConstants<double>::twoPi * f / sampleRate;
    // z1 and z2 are one and two samples of delay at frequency f. std::norm gives the squared
    // magnitude, not the magnitude, so the result compares directly with a ratio of powerAt
    // values.
    const std::complex<double> z1 = std::polar (1.0, -w), z2 = std::polar (1.0, -2.0 * w);
    const auto h = (b[0] + b[1] * z1 + b[2] * z2) / (a[0] + a[1] * z1 + a[2] * z2);
    return std::norm (h);
}

} // namespace

TEST (ScriptDspModules, TheCoreFactoryListsItsTwelveModulesInRegistrationOrder)
{
    OrvoCoreDspFactory factory;
    const auto list = factory.getModuleList();
    const char* expected[] = { "delay", "smoother", "smoothed_gainer", "stereo", "sine", "noise", "allpass",
                               "ms_encoder", "peak_meter", "additive_synth", "glitch_creator", "biquad" };

    // Stops the test on a wrong size, because the loop below indexes the list up to 11.
    ASSERT_EQ (list.size(), 12);

    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ (list[i].toString(), juce::String (expected[i]));
        EXPECT_NE (std::unique_ptr<DspBaseObject> (factory.createDspBaseObject (expected[i])), nullptr) << expected[i];
    }

    // Modules are found by their listed id. A class name is not an id and gives null.
    EXPECT_EQ (factory.createDspBaseObject ("StereoWidener"), nullptr);
    // The temporary owner lives until the whole expression ends, so the cast pointer is compared
    // while the module still exists.
    EXPECT_NE (dynamic_cast<ScriptingDsp::StereoWidener*> (makeCoreModule ("stereo").get()), nullptr);
    EXPECT_NE (dynamic_cast<ScriptingDsp::MidSideEncoder*> (makeCoreModule ("ms_encoder").get()), nullptr);
}

TEST (ScriptDspModules, NamedParametersAreConstantsHoldingTheirIndex)
{
    auto m = makeCoreModule ("peak_meter");
    ASSERT_EQ (m->getNumConstants(), 9);

    for (int i = 0; i < 9; ++i)
    {
        // -1 is outside the valid indices 0 to 8, so a call that reports success without writing
        // the value is caught.
        int v = -1;
        EXPECT_TRUE (m->getConstant (i, v));
        EXPECT_EQ (v, i);
    }

    EXPECT_STREQ (m->getConstantName (3), "PeakDecayFactor");
    EXPECT_EQ (makeCoreModule ("delay")->getNumConstants(), 0);
    EXPECT_EQ (makeCoreModule ("additive_synth")->getNumConstants(), 0);
}

TEST (ScriptDspModules, AMidSideEncoderKeepsWidthOneAndMakesWidthZeroMono)
{
    for (const auto width : { 1.0f, 0.0f })
    {
        auto m = makeCoreModule ("ms_encoder");
        m->setParameter (0, width);
        StereoBlock b (64);
        fillWithNoise (b.left, 1);
        fillWithNoise (b.right, 2);
        // Copies are needed because the encoder writes over its input.
        const auto l = b.left, r = b.right;
        b.process (*m);

        for (size_t i = 0; i < l.size(); ++i)
        {
            // Width 1 must give the input back, within rounding. Width 0 leaves the mean of both
            // channels on each side: 0.8 and 0.2 both become 0.5.
            EXPECT_NEAR (b.left[i], width == 1.0f ? l[i] : (l[i] + r[i]) * 0.5f, 1.0e-6f);
            EXPECT_NEAR (b.right[i], width == 1.0f ? r[i] : (l[i] + r[i]) * 0.5f, 1.0e-6f);
        }
    }
}

TEST (ScriptDspModules, AMonoBlockPassesTheWidenerAndTheEncoderUnchanged)
{
    for (const auto* name : { "stereo", "ms_encoder" })
    {
        auto m = makeCoreModule (name);
        m->prepareToPlay (44100.0, 64);
        // For the encoder this is the width that folds a pair to mono. The right buffer is silent,
        // so mixing it in by mistake would halve the left and break the exact comparison.
        m->setParameter (0, 0.0f);
        StereoBlock b (64);
        fillWithNoise (b.left, 3);
        const auto l = b.left;
        b.process (*m, 1);
        EXPECT_EQ (b.left, l) << name;
    }
}

TEST (ScriptDspModules, NoiseIsIdenticalOnAStereoPairAndReplacesAMonoChannel)
{
    auto m = makeCoreModule ("noise");
    m->prepareToPlay (44100.0, 256);
    StereoBlock b (256);
    b.process (*m);
    EXPECT_EQ (b.left, b.right);
    // Two silent channels would also be equal, so this proves that noise was written.
    EXPECT_GT (*std::max_element (b.left.begin(), b.left.end()), 0.1f);

    // Starting from 5 tells replacing from adding: noise in [-1, 1] added to 5 would stay at 4 or
    // above and fail the limit of 1.
    std::fill (b.left.begin(), b.left.end(), 5.0f);
    b.process (*m, 1);

    for (auto x : b.left)
        EXPECT_LE (std::abs (x), 1.0f);
}

TEST (ScriptDspModules, ANewNoiseModulesGainRampsToOneOver881Samples)
{
    ScriptingDsp::LinearSmoother<float> s;
    s.stepsPerRamp = 881;
    s.setTarget (1.0f);

    // A ramp from 0 to 1 in 881 steps is at about 0.9989 after 880. The exact comparison after the
    // loop means the last step must land on the target itself, not on a sum of rounded increments.
    for (int i = 0; i < 880; ++i)
        EXPECT_LT (s.getNextValue(), 1.0f);

    EXPECT_EQ (s.getNextValue(), 1.0f);
    EXPECT_FLOAT_EQ (makeCoreModule ("noise")->getParameter (0), 1.0f);
}

TEST (ScriptDspModules, APeakMeterReportsTheBlockPeakAndDecaysByItsCoefficient)
{
    auto m = makeCoreModule ("peak_meter");

    // Indices 5 to 8 read 0 before a block has been metered; 5 and 6 are the left and right levels
    // checked below.
    for (int i = 5; i < 9; ++i)
        EXPECT_EQ (m->getParameter (i), 0.0f);

    EXPECT_FLOAT_EQ (m->getParameter (3), 0.3f);
    EXPECT_FLOAT_EQ (m->getParameter (4), 0.5f);

    m->prepareToPlay (44100.0, 512);
    StereoBlock b (512);
    // A constant -1 must read as a peak of 1, so the meter has to use absolute values.
    std::fill (b.left.begin(), b.left.end(), -1.0f);
    std::fill (b.right.begin(), b.right.end(), 0.5f);
    b.process (*m);
    EXPECT_FLOAT_EQ (m->getParameter (5), 1.0f);
    EXPECT_FLOAT_EQ (m->getParameter (6), 0.5f);

    StereoBlock silence (512);
    silence.process (*m);
    // Silence has no peak of its own, so the old level remains, scaled by the default factor: 1.0
    // * 0.3 = 0.3.
    EXPECT_NEAR (m->getParameter (5), 0.3f, 1.0e-6f);

    // At twice the block length the factor applies twice.
    auto m2 = makeCoreModule ("peak_meter");
    // The factor describes the fall over 512 samples. A block of 1024 gives 0.3 to the power 1024
    // / 512, which is 0.09.
    m2->prepareToPlay (44100.0, 1024);
    StereoBlock ones (1024);
    std::fill (ones.left.begin(), ones.left.end(), 1.0f);
    ones.process (*m2);
    StereoBlock quiet (1024);
    quiet.process (*m2);
    EXPECT_NEAR (m2->getParameter (5), 0.09f, 1.0e-5f);
}

TEST (ScriptDspModules, APeakMeterDecayFactorAboveOneHoldsTheLevelInsteadOfGrowingIt)
{
    // Above 1 the level grew by the factor every block to infinity, and stayed there once a
    // valid factor came back: infinity times any factor is infinity.
    auto m = makeCoreModule ("peak_meter");
    m->prepareToPlay (44100.0, 512);
    m->setParameter (3, 2.0f);
    // The parameter reads back as it was set, although the metering treats a factor above 1 as a
    // hold.
    EXPECT_FLOAT_EQ (m->getParameter (3), 2.0f);

    StereoBlock ones (512);
    std::fill (ones.left.begin(), ones.left.end(), 1.0f);

    // A level that doubled per block would pass the largest float after about 128 blocks, so 300
    // are enough to expose growth.
    for (int block = 0; block < 300; ++block)
        ones.process (*m);

    EXPECT_FLOAT_EQ (m->getParameter (5), 1.0f);

    // A normal fall to 0.3 shows that the stored level stayed finite while the factor was too
    // large.
    m->setParameter (3, 0.3f);
    StereoBlock silence (512);
    silence.process (*m);
    EXPECT_NEAR (m->getParameter (5), 0.3f, 1.0e-6f);
}

TEST (ScriptDspModules, ABiquadLowPassAtOneKilohertzCutsWhiteNoiseAsItsResponseSays)
{
    constexpr double rate = 44100.0;
    constexpr int n = 1 << 16;

    auto m = makeCoreModule ("biquad");
    m->prepareToPlay (rate, n);
    // Parameter 3 selects the mode, with 0 the low pass, and parameter 0 is the cutoff in Hz.
    m->setParameter (3, 0.0f);
    m->setParameter (0, 1000.0f);

    StereoBlock b (n);
    fillWithNoise (b.left, 7);
    const auto input = b.left;
    b.process (*m, 1);

    // Averaged over a band of bins, so that the noise's own ripple evens out.
    for (const auto centre : { 2000.0, 4000.0, 8000.0, 12000.0 })
    {
        double in = 0.0, out = 0.0, expected = 0.0;

        // 41 frequencies, 5 Hz apart, cover 100 Hz on both sides of the centre. With 65536 samples
        // a bin is about 0.67 Hz wide, so neighbouring points measure nearly independent parts of
        // the noise.
        for (int k = -20; k <= 20; ++k)
        {
            const auto f = centre + k * 5.0;
            in += powerAt (input, f, rate);
            out += powerAt (b.left, f, rate);
            expected += lowPassPowerResponse (1000.0, f, rate);
        }

        const auto measuredDb = 10.0 * std::log10 (out / in);
        // The expected sum is divided by 41 to get a mean. The measured ratio needs no such step,
        // because in and out have the same number of terms.
        const auto expectedDb = 10.0 * std::log10 (expected / 41.0);
        EXPECT_NEAR (measuredDb, expectedDb, 1.0) << centre << " Hz";
        // Even the lowest centre, 2000 Hz, is one octave above the cutoff, where the response is
        // about -12 dB.
        EXPECT_LT (measuredDb, -10.0);
    }

    // Below the cutoff the noise passes.
    EXPECT_NEAR (10.0 * std::log10 (powerAt (b.left, 200.0, rate) / powerAt (input, 200.0, rate)), 0.0, 1.5);
}

// Settings made before the module is prepared filter at the rate it is prepared for.
TEST (ScriptDspModules, ABiquadSetBeforeItIsPreparedFiltersAtThePreparedRate)
{
    // The same settings reach both modules in opposite order. For the outputs to match exactly,
    // prepareToPlay must rework the coefficients from the stored parameters when the rate becomes
    // 96000.
    auto setFirst = makeCoreModule ("biquad");
    auto prepareFirst = makeCoreModule ("biquad");

    setFirst->setParameter (3, 0.0f);
    setFirst->setParameter (0, 1000.0f);
    setFirst->prepareToPlay (96000.0, 256);

    prepareFirst->prepareToPlay (96000.0, 256);
    prepareFirst->setParameter (3, 0.0f);
    prepareFirst->setParameter (0, 1000.0f);

    StereoBlock a (256), b (256);
    fillWithNoise (a.left, 9);
    b.left = a.left;
    a.process (*setFirst, 1);
    b.process (*prepareFirst, 1);
    EXPECT_EQ (a.left, b.left);
}

TEST (ScriptDspModules, ABiquadPassesUntilSetAndKeepsItsFilterForAnUnknownMode)
{
    auto m = makeCoreModule ("biquad");
    StereoBlock b (128);
    fillWithNoise (b.left, 4);
    fillWithNoise (b.right, 5);
    const auto l = b.left, r = b.right;
    // With no parameter set and no call to prepareToPlay, the samples must come back bit for bit.
    b.process (*m);
    EXPECT_EQ (b.left, l);
    EXPECT_EQ (b.right, r);

    auto reference = makeCoreModule ("biquad");
    m->setParameter (0, 500.0f);
    reference->setParameter (0, 500.0f);
    // 7 is stored and read back but must not alter the filter, so the reference is never given a
    // mode. The reference has also not run a block, so nothing of m's first pass-through block may
    // remain in its filter state.
    m->setParameter (3, 7.0f);
    EXPECT_EQ (m->getParameter (3), 7.0f);

    StereoBlock a (128), c (128);
    fillWithNoise (a.left, 6);
    c.left = a.left;
    a.process (*m, 1);
    c.process (*reference, 1);
    EXPECT_EQ (a.left, c.left);
}

TEST (ScriptDspModules, ASineGeneratorAddsItsToneAndReadsMinusOneForEveryParameter)
{
    auto m = makeCoreModule ("sine");

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (m->getParameter (i), -1.0f);

    // Parameter 1 is the frequency. It is set before the rate is known, so the phase step has to
    // be right after prepareToPlay as well.
    m->setParameter (1, 1000.0f);
    m->prepareToPlay (48000.0, 256);
    StereoBlock b (256);
    b.process (*m);

    // The block began silent, so the added tone is the whole output. It starts at phase 0: sample
    // 12 is a quarter of the 48-sample period and should be close to 1.
    for (int i = 0; i < 256; ++i)
        EXPECT_NEAR (b.left[(size_t) i], std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / 48000.0), 1.0e-4);

    EXPECT_EQ (b.left, b.right);
}

TEST (ScriptDspModules, AllpassCoefficientsAboveTheLimitAreCapped)
{
    auto m = makeCoreModule ("allpass");
    m->setParameter (0, 5.0f);
    // The getter returns the requested 5, while the filter itself runs with 0.999.
    EXPECT_EQ (m->getParameter (0), 5.0f);
    EXPECT_EQ (m->getParameter (2), -1.0f);

    StereoBlock b (64);
    fillWithNoise (b.left, 8);
    const auto x = b.left;
    b.process (*m, 1);

    // A first-order all-pass with one state, repeated by hand. y must be computed from the old s
    // before s is updated. For the first input x the output is -0.999 * x and the state becomes
    // about 0.002 * x.
    float s = 0.0f;

    for (size_t i = 0; i < x.size(); ++i)
    {
        const auto y = s - 0.999f * x[i];
        s = 0.999f * y + x[i];
        EXPECT_FLOAT_EQ (b.left[i], y);
    }
}

TEST (ScriptDspModules, TheOnePoleSmootherFollowsAStepAsItsCoefficientSays)
{
    ScriptingDsp::OnePoleSmoother s;
    s.prepareToPlay (44100.0);
    std::vector<float> ones (64, 1.0f);
    // Until a smoothing time is set the buffer passes unchanged. That pass must also leave no
    // state behind: the curve below starts from 0, not from the ones seen here.
    s.smoothBuffer (ones.data(), 64);
    EXPECT_EQ (ones, std::vector<float> (64, 1.0f));

    s.setSmoothingTime (10.0f);
    // For 10 ms at 44100 Hz the coefficient is about 0.9858. The output after n samples of a unit
    // step is 1 - e^n: about 0.014 at the first and 0.598 at the 64th.
    const auto e = std::exp (-juce::MathConstants<double>::twoPi * 1000.0 / (10.0 * 44100.0));
    std::fill (ones.begin(), ones.end(), 1.0f);
    s.smoothBuffer (ones.data(), 64);

    for (int n = 1; n <= 64; ++n)
        EXPECT_NEAR (ones[(size_t) n - 1], 1.0 - std::pow (e, n), 1.0e-5);
}

TEST (ScriptDspModules, ANegativeSmoothingTimeSwitchesTheSmootherOff)
{
    // Below 0 the feedback coefficient is above 1: the output grew to infinity and stayed
    // there, so the signal smoother and the gainer fell silent for good.
    ScriptingDsp::OnePoleSmoother s;
    s.prepareToPlay (44100.0);
    s.setSmoothingTime (-5.0f);
    EXPECT_FALSE (s.isActive());

    std::vector<float> x (64, 0.5f);
    s.smoothBuffer (x.data(), 64);
    EXPECT_EQ (x, std::vector<float> (64, 0.5f));

    auto m = makeCoreModule ("smoother");
    m->prepareToPlay (44100.0, 512);
    m->setParameter (0, -5.0f);
    StereoBlock b (512);

    // With -5 ms the coefficient would be about 1.029 and the output would overflow a float after
    // little more than 3000 samples. These blocks run 10240, so the damage would have happened by
    // the end.
    for (int block = 0; block < 20; ++block)
    {
        std::fill (b.left.begin(), b.left.end(), 0.5f);
        b.process (*m, 1);
    }

    // Back at a valid time, 512 samples are enough to come very close to 0.5. The result would not
    // be finite if a broken state had survived the change.
    m->setParameter (0, 5.0f);
    std::fill (b.left.begin(), b.left.end(), 0.5f);
    b.process (*m, 1);
    EXPECT_TRUE (std::isfinite (b.left.back()));
    EXPECT_GT (b.left.back(), 0.1f);
}

TEST (ScriptDspModules, TheSmoothedGainerInFastModeApproachesItsGain)
{
    auto m = makeCoreModule ("smoothed_gainer");
    m->setParameter (0, 0.5f);
    StereoBlock b (4);
    std::fill (b.left.begin(), b.left.end(), 1.0f);
    std::fill (b.right.begin(), b.right.end(), 1.0f);
    b.process (*m);

    // The input is all ones, so the output is the gain itself. It starts at 0 and moves one
    // hundredth of the remaining way per sample: 0.005, 0.00995, 0.01485. Both channels must carry
    // the same gain at the same index.
    float g = 0.0f;

    for (size_t i = 0; i < 4; ++i)
    {
        g = 0.99f * g + 0.01f * 0.5f;
        EXPECT_FLOAT_EQ (b.left[i], g);
        EXPECT_FLOAT_EQ (b.right[i], g);
    }
}

TEST (ScriptDspModules, TheDelayDelaysEachChannelBySamples)
{
    auto m = makeCoreModule ("delay");
    m->prepareToPlay (44100.0, 64);
    // Setting parameter 0 delays both channels: the right impulse below is also expected 10
    // samples later.
    m->setParameter (0, 10.0f);
    EXPECT_EQ (m->getParameter (3), 10.0f);

    // The first change of the time cross-fades; push it through before checking.
    for (int i = 0; i < 40; ++i)
    {
        StereoBlock silence (64);
        silence.process (*m);
    }

    StereoBlock b (64);
    // The impulses sit at different positions so that swapped or mixed channels would show: left
    // goes from 0 to 10, right from 1 to 11. The zero at index 0 proves that the undelayed signal
    // is not passed through.
    b.left[0] = 1.0f;
    b.right[1] = 1.0f;
    b.process (*m);
    EXPECT_FLOAT_EQ (b.left[10], 1.0f);
    EXPECT_FLOAT_EQ (b.right[11], 1.0f);
    EXPECT_FLOAT_EQ (b.left[0], 0.0f);
}

TEST (ScriptDspModules, TheAdditiveSynthesiserReplacesChannelZeroWithItsHarmonics)
{
    auto m = makeCoreModule ("additive_synth");
    m->setParameter (1, 1.0f);
    EXPECT_EQ (m->getParameter (1), 1.0f);
    EXPECT_EQ (m->getParameter (6), 0.0f);

    StereoBlock b (20000);
    // If the tone were added instead of replacing the content, the 9 would remain in the output.
    std::fill (b.left.begin(), b.left.end(), 9.0f);
    b.process (*m);
    EXPECT_EQ (b.left, b.right);

    // After many samples the second harmonic's gain is close to 1.
    float phase = 0.0f;

    // The phase is summed step by step in float on purpose. Rounding errors build up over 19999
    // additions, and a single multiplication could end at a noticeably different phase. The last
    // sample has index 19999, hence that many steps.
    for (int i = 0; i < 19999; ++i)
        phase += 0.03f;

    EXPECT_NEAR (b.left.back(), std::sin (2.0f * phase), 0.01f);
}

TEST (ScriptDspModules, TheGlitchCreatorLeavesBlocksAloneWhenDisabled)
{
    auto m = makeCoreModule ("glitch_creator");
    m->setParameter (0, 0.0f);
    // Reads -1 rather than the 0 just set, so the getter cannot tell whether the module is
    // enabled.
    EXPECT_EQ (m->getParameter (0), -1.0f);

    StereoBlock b (64);
    for (int i = 0; i < 2000; ++i)
        b.process (*m);

    EXPECT_EQ (*std::max_element (b.left.begin(), b.left.end()), 0.0f);

    // Enabled, some of 2000 blocks carry an invalid or huge first sample.
    m->setParameter (0, 1.0f);
    int glitches = 0;

    for (int i = 0; i < 2000; ++i)
    {
        // A new silent block per pass keeps one glitch from being counted again. NaN compares
        // unequal to 0, so an invalid sample counts too.
        StereoBlock c (64);
        c.process (*m);
        glitches += c.left[0] != 0.0f ? 1 : 0;
    }

    EXPECT_GT (glitches, 0);
}

} // namespace orvo

namespace orvo
{

// The filter runs sample by sample: how a host splits its blocks changes nothing, and a
// module prepared again at another rate filters as one prepared there from the start.
TEST (ScriptDspModules, ABiquadGivesTheSameSamplesForAnyBlockSplitAndFollowsARePreparedRate)
{
    // 8205 samples divide evenly by neither 13 nor 4096, so those splits end in a short block.
    constexpr int n = 4096 * 2 + 13;

    for (const auto mode : { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f })
    {
        // Prepared for 4096 samples but given all 8205 in one call, so the prepared block size
        // must not limit the filter.
        auto whole = makeCoreModule ("biquad");
        whole->prepareToPlay (48000.0, 4096);
        whole->setParameter (3, mode);
        whole->setParameter (0, 1500.0f);
        whole->setParameter (1, 2.0f);
        whole->setParameter (2, 3.0f);

        StereoBlock reference (n);
        fillWithNoise (reference.left, 11);
        fillWithNoise (reference.right, 12);
        const auto input = reference;
        reference.process (*whole);

        for (const auto blockSize : { 1, 13, 4096 })
        {
            auto split = makeCoreModule ("biquad");
            // The settings are made at 44100 and the rate changes afterwards. Coefficients kept
            // from the first rate would put the cutoff in the wrong place and fail the exact
            // comparison.
            split->prepareToPlay (44100.0, blockSize);
            split->setParameter (3, mode);
            split->setParameter (0, 1500.0f);
            split->setParameter (1, 2.0f);
            split->setParameter (2, 3.0f);
            split->prepareToPlay (48000.0, blockSize);

            auto b = input;

            for (int start = 0; start < n; start += blockSize)
            {
                float* channels[2] = { b.left.data() + start, b.right.data() + start };
                // The last call takes what is left: with blocks of 4096 it starts at 8192 and has
                // 13 samples, with blocks of 13 it starts at 8203 and has 2.
                split->processBlock (channels, 2, juce::jmin (blockSize, n - start));
            }

            EXPECT_EQ (b.left, reference.left) << "mode " << mode << ", blocks of " << blockSize;
            EXPECT_EQ (b.right, reference.right) << "mode " << mode << ", blocks of " << blockSize;
        }
    }
}

// A script may compute a parameter that is no number (0/0) or infinite: the filter must not
// turn into one that gives NaN for good, which would stay even after a sane value comes.
TEST (ScriptDspModules, ABiquadGivenANonFiniteParameterStaysFiniteAndRecovers)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    struct Case { int parameter; float value; };
    const Case cases[] = { { 0, nan }, { 1, nan }, { 2, nan }, { 0, inf }, { 1, inf }, { 2, inf }, { 0, -inf }, { 2, -inf } };

    for (const auto mode : { 0.0f, 2.0f, 4.0f })
    {
        for (const auto& c : cases)
        {
            // A new module per case keeps a bad state from one case out of the next.
            auto m = makeCoreModule ("biquad");
            m->prepareToPlay (44100.0, 64);
            m->setParameter (3, mode);
            m->setParameter (0, 1000.0f);
            m->setParameter (1, 1.0f);
            m->setParameter (2, 2.0f);
            // Replaces one of the valid settings, so the bad value reaches a filter that is
            // already configured.
            m->setParameter (c.parameter, c.value);

            StereoBlock b (64);
            fillWithNoise (b.left, 3);
            fillWithNoise (b.right, 4);
            b.process (*m);

            // Valid values return without a new prepareToPlay, so recovery cannot depend on a
            // reset there. Bad history from the first block would show up in the second.
            m->setParameter (0, 1000.0f);
            m->setParameter (1, 1.0f);
            m->setParameter (2, 2.0f);

            StereoBlock after (64);
            fillWithNoise (after.left, 5);
            fillWithNoise (after.right, 6);
            after.process (*m);

            auto allFinite = [] (const StereoBlock& s)
            {
                // isfinite rejects NaN as well as both infinities; a magnitude limit written as
                // "greater than" would let NaN through, since its comparisons are false.
                for (size_t i = 0; i < s.left.size(); ++i)
                    if (! std::isfinite (s.left[i]) || ! std::isfinite (s.right[i]))
                        return false;

                return true;
            };

            EXPECT_TRUE (allFinite (b)) << "mode " << mode << ", parameter " << c.parameter << " = " << c.value;
            EXPECT_TRUE (allFinite (after)) << "mode " << mode << ", parameter " << c.parameter << " = " << c.value << ", then sane values";
        }
    }
}

} // namespace orvo
