/*
 * Drives nine filter nodes with full-scale noise while frequency, Q, gain, smoothing and mode take
 * extreme values, NaN and infinity among them. Each combination of sample rate, mode, values and
 * block size gets a fresh node, and the peak of its output must stay below 1000. This checks
 * stability, not a correct response.
 */
#include "lattix/nodes/filters/FilterNodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace lattix;
using namespace lattix::filters;

namespace
{
/** Runs loud noise through the node with every parameter at the given extreme values and
    reports the largest magnitude seen (infinity for a sample that is not a number).
*/
template <typename Node>
double worstOutput (double sampleRate, const std::array<double, 5>& values, int blockSize)
{
    auto node = std::make_unique<Node>();
    parameter::data::List parameters;
    node->createParameters (parameters);

    for (auto& p : parameters)
        p.callback.call (p.defaultValue);

    // The node is prepared at its defaults and gets the extremes afterwards, so they arrive as
    // changes to a running setup. 4096 is the largest block used.
    node->prepare ({ sampleRate, 4096, 2, nullptr });

    // Five values leave the sixth parameter, the Enabled switch, at its default.
    for (int i = 0; i < (int) values.size(); ++i)
        parameters.getReference (i).callback.call (values[(size_t) i]);

    juce::Random random (7);
    juce::AudioBuffer<float> b (2, blockSize);
    double worst = 0.0;

    for (int pos = 0; pos < 8192; pos += blockSize)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                b.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

        float* channels[2] = { b.getWritePointer (0), b.getWritePointer (1) };
        BlockData d { channels, nullptr, blockSize, 0, 2 };
        node->process (d);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto s = (double) b.getSample (c, i);
                // Infinity, once stored, is kept: jmax with a later finite sample returns it
                // again, so one bad sample fails the whole run.
                worst = std::isfinite (s) ? juce::jmax (worst, std::abs (s)) : std::numeric_limits<double>::infinity();
            }
    }

    return worst;
}

template <typename Node>
void checkExtremes (const char* name)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    // An unprepared node is enough to learn the number of modes. A filter without mode names still
    // gets one pass, through the jmax below.
    Node probe;
    parameter::data::List probeParameters;
    probe.createParameters (probeParameters);
    const auto numModes = probeParameters.getReference (4).valueNames.size();

    // frequency, Q, gain in dB, smoothing, mode
    const std::array<double, 5> cases[] = {
        { 0.0,     0.0,  0.0,   0.0,  0.0 },
        { 20000.0, 9.999, 18.0, 0.0,  0.0 },
        { 1.0e9,   1.0e9, 1.0e9, 0.0, 0.0 },
        { nan,     nan,   nan,   0.01, 0.0 },
        { inf,     -inf,  -inf,  0.01, 0.0 },
        { -1.0e9,  -5.0,  -200.0, 0.0, 0.0 },
    };

    // At 8000 Hz the 20000 Hz cut-off lies far above half the sample rate, 4000 Hz. Each mode
    // takes 2 * 6 * 3 = 36 runs.
    for (double sampleRate : { 8000.0, 44100.0 })
        for (int mode = 0; mode < juce::jmax (1, numModes); ++mode)
            for (auto values : cases)
            {
                // The loop variable is a copy, so the table keeps its entries.
                values[4] = (double) mode;

                for (int blockSize : { 1, 64, 4096 })
                {
                    const auto worst = worstOutput<Node> (sampleRate, values, blockSize);
                    EXPECT_LT (worst, 1000.0) << name << " mode " << mode << " at " << sampleRate << " Hz, block "
                                              << blockSize << ", frequency " << values[0] << ", Q " << values[1]
                                              << ", gain " << values[2];
                }
            }
}
}

TEST (FilterNodeExtremes, EveryFilterStaysFiniteAtExtremeAndInvalidParameters)
{
    checkExtremes<ladder> ("ladder");
    checkExtremes<linkwitzriley> ("linkwitzriley");
    checkExtremes<moog> ("moog");
    checkExtremes<allpass> ("allpass");
    checkExtremes<ring_mod> ("ring_mod");
    checkExtremes<one_pole> ("one_pole");
    checkExtremes<svf_eq> ("svf_eq");
    checkExtremes<svf> ("svf");
    checkExtremes<biquad> ("biquad");
}
