/*
 * Measures a compressor, a gate and a limiter by the levels they put out and the envelopes they
 * report. The curve tests play a sine for a second and take the peak of its end, once the reaction
 * has settled. The timing test steps a constant level and places the envelope at one moment
 * between its settled values before and after. The last test runs equal cores side by side and
 * compares them after one of each pair has been hit by an infinite sample. Cores keep state
 * between calls, so a test either takes a new core for each case or lets it settle first.
 */
#include "engine/modules/dsp/SimpleComp.h"
#include "engine/modules/dsp/SimpleGate.h"
#include "engine/modules/dsp/SimpleLimiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace orvo
{
namespace dynamics_core_tests
{

constexpr double sampleRate = 48000.0;

// The floor keeps log10 away from zero and makes silence read as -180 dB, the value the closed
// gate cases expect.
float toDb (float gain)        { return 20.0f * std::log10 (std::max (gain, 1.0e-9f)); }
float toGain (float db)        { return std::pow (10.0f, db / 20.0f); }

/** Runs a 1 kHz sine of the peak level through the core for a second and answers the output
    peak of the last 100 ms in dB.
*/
template <typename Core>
float sinePeakAfterSettling (Core& core, float levelDb)
{
    const auto amplitude = toGain (levelDb);
    const auto numSamples = (int) sampleRate;
    float peak = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        // At 48 kHz a cycle has 48 samples and one falls on each crest, so the sampled peak equals
        // the amplitude.
        auto l = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / sampleRate);
        auto r = l;
        core.process (l, r);

        // Counts from sample 43200 on, which leaves 900 ms for the attack and takes in 100 whole
        // cycles.
        if (i >= numSamples - (int) (sampleRate * 0.1))
            peak = std::max (peak, std::abs (l));
    }

    return toDb (peak);
}

TEST (DynamicsCores, CompressorAndLimiterFollowTheirStaticCurves)
{
    struct Case { const char* name; double threshold; double ratio; float inputDb; float expectedDb; };

    // The ratio is output dB per input dB above the threshold, so 4:1 is written 0.25. An input of
    // -6 dB is 14 dB over -20; 14 * 0.25 leaves 3.5 dB over, which gives -16.5.
    const Case cases[] = {
        { "4:1 above the threshold",    -20.0, 0.25, -6.0f,  -16.5f },
        { "2:1 above the threshold",    -30.0, 0.5,  -10.0f, -20.0f },
        { "below the threshold",        -20.0, 0.25, -26.0f, -26.0f },
        { "1:1 leaves the level",       -40.0, 1.0,  -6.0f,  -6.0f },
        { "0 is a limiter",             -12.0, 0.0,  0.0f,   -12.0f },
    };

    for (const auto& c : cases)
    {
        chunkware_simple::SimpleComp compressor;
        compressor.setSampleRate (sampleRate);
        compressor.setThreshold (c.threshold);
        compressor.setRatio (c.ratio);
        EXPECT_NEAR (sinePeakAfterSettling (compressor, c.inputDb), c.expectedDb, 0.2f) << c.name;
    }

    for (float inputDb : { 0.0f, -3.0f, -9.0f })
    {
        SimpleLimiter limiter;
        limiter.setSampleRate (sampleRate);
        limiter.setThreshold (-6.0);
        EXPECT_NEAR (sinePeakAfterSettling (limiter, inputDb), std::min (inputDb, -6.0f), 0.2f) << inputDb;
    }
}

TEST (DynamicsCores, GatePassesLevelsAboveItsThresholdAndSilencesTheOthers)
{
    struct Case { float inputDb; float expectedDb; };
    // A closed gate must silence the signal and not just lower it: -180 dB is the floor of toDb,
    // so the remaining peak has to be about 1e-9 or less.
    const Case cases[] = { { -20.0f, -20.0f }, { -35.0f, -35.0f }, { -50.0f, -180.0f }, { -70.0f, -180.0f } };

    for (const auto& c : cases)
    {
        chunkware_simple::SimpleGate gate;
        gate.setSampleRate (sampleRate);
        gate.setThreshold (-40.0);
        gate.setAttack (1.0);
        gate.setRelease (40.0);
        EXPECT_NEAR (sinePeakAfterSettling (gate, c.inputDb), c.expectedDb, 0.2f) << c.inputDb;
    }
}

/** One core driven by a constant level; the reading is the fraction of its full reaction. */
struct StepCase
{
    const char* name;
    // The lambdas stored here hold references to cores that the test owns, so the cores must
    // outlive the case.
    std::function<void (float&, float&)> process;
    std::function<double()> reaction;
    float before, after;
    double timeMs;
    double expectedFraction;
};

/** Plays the level `before` long enough to settle, then `after`, and answers the core's
    reaction timeMs after the step, as a fraction of the change from the settled reaction
    before the step to the settled reaction long after it.
*/
double reactionAfterStep (const StepCase& c)
{
    const auto run = [&c] (float level, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            auto l = level, r = level;
            c.process (l, r);
        }

        return c.reaction();
    };

    // The three runs continue on one core without a reset, so their order matters: the first
    // settles it, the second is timed from the step (20 ms is 960 samples), and the third goes on
    // from there to the end value.
    const auto start = run (c.before, (int) sampleRate);
    const auto atTime = run (c.after, (int) std::round (c.timeMs * 0.001 * sampleRate));
    const auto end = run (c.after, (int) sampleRate * 2);
    // Dividing by the full change makes rising and falling reactions comparable: from 12 down to
    // 0, a reading of 4.4 gives -7.6 / -12, about 0.63. The two settled values must differ, or
    // this divides by zero.
    return (atTime - start) / (end - start);
}

TEST (DynamicsCores, StepsTakeTheAttackAndReleaseTimes)
{
    chunkware_simple::SimpleComp compressor;
    compressor.setSampleRate (sampleRate);
    compressor.setThreshold (-20.0);
    compressor.setRatio (0.25);

    SimpleLimiter limiter;
    limiter.setSampleRate (sampleRate);
    limiter.setThreshold (-10.0);

    chunkware_simple::SimpleGate gate;
    gate.setSampleRate (sampleRate);
    gate.setThreshold (-30.0);

    // Both tables drive the same three cores, so the times are set again between them; the
    // settling run at the start of each case removes what the case before left behind.
    const auto setTimes = [&] (double attack, double release)
    {
        compressor.setAttack (attack);
        compressor.setRelease (release);
        limiter.setAttack (attack);
        limiter.setRelease (release);
        gate.setAttack (attack);
        gate.setRelease (release);
    };

    const auto compress = [&] (float& l, float& r) { compressor.process (l, r); };
    const auto limit = [&] (float& l, float& r) { limiter.process (l, r); };
    const auto open = [&] (float& l, float& r) { gate.process (l, r); };
    const auto compressorReduction = [&] { return compressor.getEnvelope(); };
    const auto limiterReduction = [&] { return limiter.getEnvelope(); };
    const auto gateOpening = [&] { return gate.getEnvelope(); };

    // A one-pole reaction reaches 1 - 1/e after its time constant; the release also waits
    // for the (much shorter) attack, hence the wider bound there.
    const StepCase attackCases[] = {
        { "compressor attack", compress, compressorReduction, 0.01f, 1.0f, 20.0, 0.632 },
        { "limiter attack",    limit,    limiterReduction,    0.01f, 1.0f, 20.0, 0.632 },
        { "gate attack",       open,     gateOpening,         0.001f, 1.0f, 20.0, 0.632 },
    };

    setTimes (20.0, 200.0);

    for (const auto& c : attackCases)
        EXPECT_NEAR (reactionAfterStep (c), c.expectedFraction, 0.02) << c.name;

    // The level 1.0 is 0 dB, above all three thresholds; 0.01 is -40 dB and the gate's 0.001 is
    // -60 dB, both below theirs. Each step therefore takes its core from full reaction back to
    // none.
    const StepCase releaseCases[] = {
        { "compressor release", compress, compressorReduction, 1.0f, 0.01f, 200.0, 0.632 },
        { "limiter release",    limit,    limiterReduction,    1.0f, 0.01f, 200.0, 0.632 },
        { "gate release",       open,     gateOpening,         1.0f, 0.001f, 200.0, 0.632 },
    };

    setTimes (1.0, 200.0);

    for (const auto& c : releaseCases)
        EXPECT_NEAR (reactionAfterStep (c), c.expectedFraction, 0.03) << c.name;
}

TEST (DynamicsCores, OneInfiniteSampleDoesNotSilenceTheCompressorOrTheLimiter)
{
    struct Case { const char* name; std::function<void (float&, float&)> clean, hit; };

    // Both cores of a pair need the same settings, since the clean one supplies the expected
    // output for the other.
    chunkware_simple::SimpleComp cleanCompressor, hitCompressor, cleanFullCompressor, hitFullCompressor;
    SimpleLimiter cleanLimiter, hitLimiter;

    for (auto* c : { &cleanCompressor, &hitCompressor, &cleanFullCompressor, &hitFullCompressor })
    {
        c->setSampleRate (sampleRate);
        c->setThreshold (-20.0);
        c->setRatio (0.5);
    }

    // A full ratio turns an infinite excess into a non-number.
    cleanFullCompressor.setRatio (1.0);
    hitFullCompressor.setRatio (1.0);

    for (auto* l : { &cleanLimiter, &hitLimiter })
    {
        l->setSampleRate (sampleRate);
        l->setThreshold (-6.0);
    }

    Case cases[] = {
        { "compressor", [&] (float& l, float& r) { cleanCompressor.process (l, r); }, [&] (float& l, float& r) { hitCompressor.process (l, r); } },
        { "full compressor", [&] (float& l, float& r) { cleanFullCompressor.process (l, r); }, [&] (float& l, float& r) { hitFullCompressor.process (l, r); } },
        { "limiter", [&] (float& l, float& r) { cleanLimiter.process (l, r); }, [&] (float& l, float& r) { hitLimiter.process (l, r); } }
    };

    for (auto& c : cases)
    {
        float largestDifference = 0.0f;

        for (int i = 0; i < (int) sampleRate; ++i)
        {
            const auto x = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / sampleRate);
            auto cl = x, cr = x;
            // Only the left channel is hit, and only once; the right one carries the plain sine
            // throughout.
            auto hl = i == 1000 ? std::numeric_limits<float>::infinity() : x;
            auto hr = x;

            c.clean (cl, cr);
            c.hit (hl, hr);

            // The output of the hit itself is left out, but sample 1001 already counts, so a slow
            // recovery fails. A non-finite output is entered as 1e9 because std::max would keep
            // its first argument when the second is NaN and so hide it.
            if (i > 1000)
                largestDifference = std::max (largestDifference, std::isfinite (hl) ? std::abs (hl - cl) : 1.0e9f);
        }

        EXPECT_LT (largestDifference, 1.0e-3f) << c.name;
    }
}

} // namespace dynamics_core_tests
} // namespace orvo
