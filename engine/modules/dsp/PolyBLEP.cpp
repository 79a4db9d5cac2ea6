#include "engine/modules/dsp/PolyBLEP.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>
#include <vector>

namespace mf
{

namespace
{
    constexpr int halfWidth = PolyBLEP::kernelHalfWidth;
    constexpr int resolution = PolyBLEP::kernelResolution;
    constexpr int numTablePoints = 2 * halfWidth * resolution + 1;

    /** The cut-off of the windowed sinc, in cycles per sample. With the window below its stop
        band starts just under half the sample rate.
    */
    constexpr double cutoff = 0.43;

    /** The Kaiser window's shape: about 70 dB of stop-band attenuation. */
    constexpr double kaiserBeta = 7.0;

    /** Integration steps per table step while the tables are built. */
    constexpr int integrationSteps = 16;

    /** The current frequency per sample above which the output is a sine whatever the
        waveform: the shapes' harmonics would all lie above half the rate, and the number of
        edges within reach of a sample stays bounded.
    */
    constexpr double sineOnlyCurrentFrequency = 0.5;

    /** Ramps shorter than this share of a cycle count as steps: their corners' corrections
        would be huge and cancel each other, and float tables cannot cancel them cleanly.
    */
    constexpr double shortestRamp = 1.0e-4;

    double besselI0 (double x) noexcept
    {
        double sum = 1.0, term = 1.0;

        for (int k = 1; k < 50; ++k)
        {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;

            if (term < sum * 1.0e-17)
                break;
        }

        return sum;
    }

    /** The band-limited impulse at x samples from its centre (not yet normalised). */
    double impulse (double x) noexcept
    {
        const auto r = x / (double) halfWidth;

        if (std::abs (r) >= 1.0)
            return 0.0;

        const auto a = juce::MathConstants<double>::twoPi * cutoff * x;
        const auto sinc = std::abs (a) < 1.0e-12 ? 1.0 : std::sin (a) / a;
        return 2.0 * cutoff * sinc * besselI0 (kaiserBeta * std::sqrt (1.0 - r * r)) / besselI0 (kaiserBeta);
    }

    /** The band-limited unit step and the residual of the band-limited ramp (the integrated
        step minus the ideal ramp), both at table points from -halfWidth to +halfWidth samples
        around the edge.
    */
    struct EdgeTables
    {
        EdgeTables()
        {
            // Only the left half is integrated; the step is odd about (0, 0.5) and the ramp
            // residual is even, so mirroring keeps both exact at the centre and zero at the ends.
            constexpr int centre = halfWidth * resolution;
            std::vector<double> h ((size_t) centre + 1), r ((size_t) centre + 1);
            const double dx = 1.0 / (double) (resolution * integrationSteps);

            double area = 0.0, ramp = 0.0;
            h[0] = r[0] = 0.0;

            for (int i = 0; i < centre; ++i)
            {
                const auto x0 = -(double) halfWidth + (double) i / resolution;

                for (int s = 0; s < integrationSteps; ++s)
                {
                    const auto xa = x0 + s * dx;
                    const auto before = area;
                    area += 0.5 * dx * (impulse (xa) + impulse (xa + dx));
                    ramp += 0.5 * dx * (before + area);
                }

                h[(size_t) i + 1] = area;
                r[(size_t) i + 1] = ramp;
            }

            // Left of the edge the ramp residual is the integral of the band-limited step.
            const auto scale = 0.5 / area;

            for (size_t i = 0; i < h.size(); ++i)
            {
                h[i] *= scale;
                r[i] *= scale;
            }

            for (int i = 0; i <= centre; ++i)
            {
                step[(size_t) i] = (float) h[(size_t) i];
                step[(size_t) (2 * centre - i)] = (float) (1.0 - h[(size_t) i]);
                rampResidual[(size_t) i] = (float) r[(size_t) i];
                rampResidual[(size_t) (2 * centre - i)] = (float) r[(size_t) i];
            }
        }

        std::array<float, numTablePoints> step {};
        std::array<float, numTablePoints> rampResidual {};
    };

    const EdgeTables& getEdgeTables()
    {
        static const EdgeTables tables;
        return tables;
    }
}

//==============================================================================
PolyBLEP::PolyBLEP (double newSampleRate, int newWaveform, double frequencyHz)
    : sampleRate (newSampleRate),
      waveform (newWaveform)
{
    const auto& tables = getEdgeTables();
    bandLimitedStep = tables.step.data();
    rampResidual = tables.rampResidual.data();
    setFrequency (frequencyHz);
}

void PolyBLEP::setFrequency (double hz) noexcept
{
    baseFrequency = currentFrequency = sampleRate > 0.0 ? hz / sampleRate : 0.0;
}

void PolyBLEP::setPulseWidth (double newPulseWidth) noexcept
{
    pulseWidth = juce::jlimit (0.0, 1.0, newPulseWidth);
}

//==============================================================================
double PolyBLEP::getValue() noexcept
{
    if (waveform == whiteNoise)
        return nextNoise();

    if (waveform == sine || baseFrequency >= sineOnlyFrequency || currentFrequency >= sineOnlyCurrentFrequency)
        return std::sin (juce::MathConstants<double>::twoPi * phase);

    Edge edges[maxEdges];
    double value = 0.0;
    const auto numEdges = getEdges (edges, value);

    if (numEdges < 0)
        return std::sin (juce::MathConstants<double>::twoPi * phase);

    return value + getCorrection (edges, numEdges);
}

int PolyBLEP::getEdges (Edge* edges, double& plainValue) const noexcept
{
    const auto t = phase;
    const auto w = pulseWidth;

    // The trapezoid's ramps are `a` long, its plateaus `b`; without ramps it is a square.
    auto trapezoid = [&] (double plateau)
    {
        const auto b = plateau;
        const auto a = 0.5 - b;

        if (a < shortestRamp)
        {
            plainValue = t < 0.5 ? 1.0 : -1.0;
            edges[0] = { 0.0, 2.0, 0.0 };
            edges[1] = { 0.5, -2.0, 0.0 };
            return 2;
        }

        const auto slope = 2.0 / a;

        if (t < a)                  plainValue = -1.0 + slope * t;
        else if (t < a + b)         plainValue = 1.0;
        else if (t < 2.0 * a + b)   plainValue = 1.0 - slope * (t - a - b);
        else                        plainValue = -1.0;

        edges[0] = { 0.0, 0.0, slope };
        edges[1] = { a, 0.0, -slope };
        edges[2] = { a + b, 0.0, -slope };
        edges[3] = { 2.0 * a + b, 0.0, slope };
        return 4;
    };

    switch (waveform)
    {
        case sawtooth:
            plainValue = 2.0 * t - 1.0;
            edges[0] = { 0.0, -2.0, 0.0 };
            return 1;

        case rectangle:
            plainValue = t < w ? 1.0 : -1.0;
            edges[0] = { 0.0, 2.0, 0.0 };
            edges[1] = { w, -2.0, 0.0 };
            return 2;

        case triangle:
            plainValue = t < 0.5 ? 4.0 * t - 1.0 : 3.0 - 4.0 * t;
            edges[0] = { 0.0, 0.0, 8.0 };
            edges[1] = { 0.5, 0.0, -8.0 };
            return 2;

        case modifiedSquare:
        {
            const auto h = 0.5 * w;

            if (t < h)                  plainValue = 1.0;
            else if (t < 0.5)           plainValue = 0.0;
            else if (t < 0.5 + h)       plainValue = -1.0;
            else                        plainValue = 0.0;

            edges[0] = { 0.0, 1.0, 0.0 };
            edges[1] = { h, -1.0, 0.0 };
            edges[2] = { 0.5, -1.0, 0.0 };
            edges[3] = { 0.5 + h, 1.0, 0.0 };
            return 4;
        }

        case triangularPulse:
        {
            // A pulse this narrow is all but silent: what it adds is the size of its width.
            if (w < shortestRamp)
            {
                plainValue = -1.0;
                return 0;
            }

            const auto slope = 4.0 / w;

            if (t < 0.5 * w)    plainValue = -1.0 + slope * t;
            else if (t < w)     plainValue = 3.0 - slope * t;
            else                plainValue = -1.0;

            edges[0] = { 0.0, 0.0, slope };
            edges[1] = { 0.5 * w, 0.0, -2.0 * slope };
            edges[2] = { w, 0.0, slope };
            return 3;
        }

        case trapezoidFixed:        return trapezoid (0.25);
        case trapezoidVariable:     return trapezoid (0.5 * w);
        default:                    return -1;
    }
}

double PolyBLEP::getCorrection (const Edge* edges, int numEdges) const noexcept
{
    const auto dt = currentFrequency;

    if (dt <= 0.0)
        return 0.0;

    constexpr int lastIndex = numTablePoints - 2;
    const auto reach = (double) halfWidth * dt;
    const auto samplesPerCycle = 1.0 / dt;
    double correction = 0.0;

    for (int e = 0; e < numEdges; ++e)
    {
        const auto& edge = edges[e];
        const auto u = phase - edge.phase;

        // Every repetition of the edge within reach of this sample, before and after it.
        for (auto k = std::ceil (u - reach); k < u + reach; k += 1.0)
        {
            const auto x = (u - k) * samplesPerCycle;

            if (x <= -(double) halfWidth || x >= (double) halfWidth)
                continue;

            const auto position = (x + (double) halfWidth) * (double) resolution;
            const auto i = juce::jmin ((int) position, lastIndex);
            const auto f = position - (double) i;

            const auto bandLimited = (double) bandLimitedStep[i] + f * (double) (bandLimitedStep[i + 1] - bandLimitedStep[i]);
            const auto ramp = (double) rampResidual[i] + f * (double) (rampResidual[i + 1] - rampResidual[i]);
            const auto stepResidual = bandLimited - (x >= 0.0 ? 1.0 : 0.0);

            correction += edge.jump * stepResidual + edge.slopeChange * dt * ramp;
        }
    }

    return correction;
}

void PolyBLEP::setNoiseSeed (std::uint32_t seed) noexcept
{
    // Spreads neighbouring seeds apart; xorshift never leaves a state of 0, so that one is
    // replaced.
    auto state = (seed + 1u) * 0x9e3779b9u;
    state ^= state >> 16;
    state *= 0x85ebca6bu;
    state ^= state >> 13;
    noiseState = state != 0 ? state : 0x2545f491u;
}

double PolyBLEP::nextNoise() noexcept
{
    // xorshift32: cheap; each oscillator runs the sequence of its own seed.
    noiseState ^= noiseState << 13;
    noiseState ^= noiseState >> 17;
    noiseState ^= noiseState << 5;
    return (double) (noiseState >> 8) / (double) (1u << 23) - 1.0;
}

} // namespace mf
