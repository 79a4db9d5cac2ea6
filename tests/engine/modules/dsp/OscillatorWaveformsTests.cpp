#include "engine/modules/dsp/OscillatorWaveforms.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cmath>
#include <complex>
#include <utility>
#include <vector>

namespace orvo
{
namespace
{

using W = OscillatorWaveforms;

TEST (OscillatorWaveforms, ShapesTakeTheirValuesAndCorrectionsAtThePhase)
{
    struct Case { const char* name; double (*shape) (double, double); double t; double dt; double expected; };

    const Case cases[] = {
        { "saw in the middle", W::sawAt, 0.5, 0.01, 0.0 },
        { "saw just after the edge", W::sawAt, 0.005, 0.01, 2.0 * 0.005 - 1.0 + 0.25 },
        { "saw just before the edge", W::sawAt, 0.995, 0.01, 2.0 * 0.995 - 1.0 - 0.25 },
        { "saw at the edge: the middle of the step", W::sawAt, 0.0, 0.01, 0.0 },
        { "square far from the edges", W::squareAt, 0.25, 0.01, 1.0 },
        { "square second half", W::squareAt, 0.75, 0.01, -1.0 },
        { "square at the rising edge", W::squareAt, 0.0, 0.01, 0.0 },
        { "square at the falling edge", W::squareAt, 0.5, 0.01, 0.0 },
        { "triangle rising", W::triangleAt, 0.125, 0.01, 0.5 },
        { "triangle top", W::triangleAt, 0.25, 0.001, 1.0 - 4.0 * 0.001 / 3.0 },
        { "triangle falling", W::triangleAt, 0.5, 0.01, 0.0 },
        { "triangle last quarter", W::triangleAt, 0.875, 0.01, -0.5 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (c.shape (c.t, c.dt), c.expected, 1.0e-12) << c.name;
}

TEST (OscillatorWaveforms, TicksReadAtUptimePlusOffsetAndAdvanceByTheMultipliedDelta)
{
    std::vector<float> table ((size_t) W::tableSize);

    for (int i = 0; i < W::tableSize; ++i)
        table[(size_t) i] = (float) std::sin (juce::MathConstants<double>::twoPi * i / W::tableSize);

    OscillatorVoiceData d;
    d.uptime = 100.0;
    d.uptimeDelta = 8.0;
    d.multiplier = 2.0;
    d.phaseOffset = 412.5;

    // Between entries 512 and 513 (a quarter cycle) the table is interpolated linearly.
    const auto expected = 0.5 * ((double) table[512] + (double) table[513]);
    EXPECT_NEAR (W::tickSine (d, table.data()), expected, 1.0e-9);
    EXPECT_EQ (d.uptime, 116.0);

    // The wrap of the table: position 2047.5 mixes the last and the first entry.
    OscillatorVoiceData wrap { 2047.5, 1.0, 1.0, 0.0 };
    EXPECT_NEAR (W::tickSine (wrap, table.data()), 0.5 * ((double) table[2047] + (double) table[0]), 1.0e-9);

    // The saw's correction width ignores the multiplier: dt = 20.48 / 2048 = 0.01.
    OscillatorVoiceData saw { 0.0, 20.48, 4.0, 10.24 };     // t = 0.005
    EXPECT_NEAR (W::tickSaw (saw), -0.74, 1.0e-9);
    EXPECT_NEAR (saw.uptime, 81.92, 1.0e-9);
}

/** The levels in dB, relative to the fundamental, of the strongest components below 10 kHz and
    below 24 kHz of a 440 Hz wave at 48 kHz that are not harmonics. One second holds exactly 440 periods, so
    every component lies on a multiple of 40 Hz (48000 mod 440) and a plain DFT at those
    frequencies is exact.
*/
std::pair<double, double> strongestAliasesOf440Hz (double (*tick) (OscillatorVoiceData&))
{
    constexpr int sampleRate = 48000;
    constexpr double f0 = 440.0;

    std::vector<double> x ((size_t) sampleRate);
    OscillatorVoiceData d { 0.0, (double) W::tableSize * f0 / sampleRate, 1.0, 0.0 };

    for (auto& s : x)
        s = tick (d);

    auto levelAt = [&] (int hz)
    {
        const auto w = std::polar (1.0, -juce::MathConstants<double>::twoPi * hz / sampleRate);
        std::complex<double> rotor (1.0, 0.0), sum (0.0, 0.0);

        for (auto s : x)
        {
            sum += s * rotor;
            rotor *= w;
        }

        return std::abs (sum) * 2.0 / sampleRate;
    };

    const auto fundamental = levelAt (440);
    double belowTenKilohertz = 0.0, wholeBand = 0.0;

    for (int hz = 40; hz < sampleRate / 2; hz += 40)
    {
        if (hz % 440 != 0)
        {
            const auto level = levelAt (hz);
            wholeBand = juce::jmax (wholeBand, level);

            if (hz < 10000)
                belowTenKilohertz = juce::jmax (belowTenKilohertz, level);
        }
    }

    return { 20.0 * std::log10 (belowTenKilohertz / fundamental), 20.0 * std::log10 (wholeBand / fundamental) };
}

double naiveSaw (OscillatorVoiceData& d)
{
    const auto t = W::fractionalPart (d.uptime / W::tableSize);
    d.uptime += d.uptimeDelta * d.multiplier;
    return 2.0 * t - 1.0;
}

TEST (OscillatorWaveforms, ASawAt440HzAnd48kHzKeepsItsAliasesFarBelowTheSignal)
{
    // The two-sample corrections leave most of their aliasing near the top of the band, where
    // the harmonics just above half the rate fold back.
    const auto corrected = strongestAliasesOf440Hz (W::tickSaw);
    const auto naive = strongestAliasesOf440Hz (naiveSaw);

    EXPECT_LT (corrected.first, -60.0) << "below 10 kHz";
    EXPECT_GT (naive.first - corrected.first, 20.0) << "below 10 kHz";
    EXPECT_LT (corrected.second, -40.0) << "the whole band";
    EXPECT_GT (naive.second - corrected.second, 5.0) << "the whole band";
}

} // namespace
} // namespace orvo
