/*
 * Runs each channel through two recursive sections that differ only in their feed-forward weights,
 * lp and hp, and share the feedback weights b. updateCoefficients derives these arrays for all
 * channels; the inherited loops then call processSample, which advances both sections and picks
 * one output or the sum by mode. The arrays start at zero, so the output is silent until the first
 * updateCoefficients call.
 */
#pragma once

#include "PerChannelSubType.h"

#include "engine/foundation/dsp/FloatSanitizers.h"

namespace orvo
{

//==============================================================================
/** A fourth-order Linkwitz-Riley crossover as a filter subtype: low-pass, high-pass, or
    their sum (an all-pass). Both sections run for every sample, so switching the output
    never clicks. Q and gain are ignored.
*/
class LinkwitzRiley  : public PerChannelSubType<LinkwitzRiley>
{
public:
    enum Mode { LP = 0, HP, AP };

    static constexpr int maxChannels = 16;

    LinkwitzRiley() = default;

    static juce::Identifier getStaticId()              { return "linkwitzriley"; }
    static juce::StringArray getModes()                { return { "LP", "HP", "AP" }; }
    static constexpr int getFilterTypeIndex() noexcept { return 8; }

    void setMode (int newMode) noexcept                { mode = newMode; }
    int getMode() const noexcept                       { return mode; }

    void reset (int numChannels) noexcept
    {
        for (int c = 0; c < juce::jlimit (0, maxChannels, numChannels); ++c)
            state[c] = {};
    }

    void updateCoefficients (double sampleRate, double frequency, double /*q*/, double /*gain*/) noexcept
    {
        const auto pi = juce::MathConstants<double>::pi;
        const auto sqrt2 = juce::MathConstants<double>::sqrt2;

        const auto wc = 2.0 * pi * frequency;
        // Bilinear transform, prewarped so that the corner lands on frequency itself. The
        // frequency must lie above 0 and below half the sample rate: 0 makes k NaN, and past half
        // the tangent turns negative.
        const auto k = wc / std::tan (pi * frequency / sampleRate);
        const auto wc2 = wc * wc, wc4 = wc2 * wc2;
        const auto k2 = k * k, k4 = k2 * k2;
        const auto t1 = sqrt2 * wc2 * wc * k;
        const auto t2 = sqrt2 * wc * k2 * k;
        // Dividing by this gives the current output a weight of 1. At a quarter of the sample rate
        // k equals wc: a is then about 11.66 * wc4, b[0] and b[2] vanish and lp[0] is about 0.086.
        const auto a = 4.0 * wc2 * k2 + 2.0 * t1 + k4 + 2.0 * t2 + wc4;

        b[0] = 4.0 * (wc4 + t1 - k4 - t2) / a;
        b[1] = (6.0 * wc4 - 8.0 * wc2 * k2 + 6.0 * k4) / a;
        b[2] = 4.0 * (wc4 - t1 + t2 - k4) / a;
        b[3] = (k4 - 2.0 * t1 + wc4 - 2.0 * t2 + 4.0 * wc2 * k2) / a;

        lp[0] = lp[4] = wc4 / a;
        lp[1] = lp[3] = 4.0 * wc4 / a;
        lp[2] = 6.0 * wc4 / a;

        hp[0] = hp[4] = k4 / a;
        // The alternating signs make the five weights sum to zero, which blocks a constant input.
        hp[1] = hp[3] = -4.0 * k4 / a;
        hp[2] = 6.0 * k4 / a;
    }

private:
    friend class PerChannelSubType<LinkwitzRiley>;

    struct Section
    {
        double x[4] {}, y[4] {};

        double process (double in, const double* a, const double* fb) noexcept
        {
            const auto out = a[0] * in + a[1] * x[0] + a[2] * x[1] + a[3] * x[2] + a[4] * x[3]
                           - fb[0] * y[0] - fb[1] * y[1] - fb[2] * y[2] - fb[3] * y[3];

            // Oldest first, so that no value is overwritten before it has moved on; index 0 holds
            // the previous sample.
            x[3] = x[2]; x[2] = x[1]; x[1] = x[0]; x[0] = in;
            y[3] = y[2]; y[2] = y[1]; y[1] = y[0]; y[0] = out;
            return out;
        }
    };

    struct ChannelState
    {
        Section low, high;
    };

    float processSample (int c, float input) noexcept
    {
        // One bad input sample would stay in the sections for good.
        const auto x = (double) FloatSanitizers::finiteOrZero (input);

        auto& s = state[c];
        const auto l = s.low.process (x, lp, b);
        const auto h = s.high.process (x, hp, b);

        switch (mode)
        {
            case LP: return (float) l;
            case HP: return (float) h;
            case AP: return (float) (l + h);
            // Any other mode gives silence, though both sections have already advanced.
            default: return 0.0f;
        }
    }

    int mode = LP;
    double b[4] {}, lp[5] {}, hp[5] {};
    ChannelState state[maxChannels];
};

} // namespace orvo
