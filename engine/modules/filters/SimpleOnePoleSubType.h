#pragma once

#include "PerChannelSubType.h"

#include "engine/foundation/dsp/FloatSanitizers.h"

namespace orvo
{

//==============================================================================
/** A one-pole low-pass as a filter subtype; its high-pass mode subtracts the low-pass from
    the input. Used for DC blocking and gentle tone control.
*/
class SimpleOnePoleSubType  : public PerChannelSubType<SimpleOnePoleSubType>
{
public:
    enum Mode { LP = 0, HP };

    static constexpr int maxChannels = 16;

    SimpleOnePoleSubType() = default;

    static juce::Identifier getStaticId()              { return "one_pole"; }
    static juce::StringArray getModes()                { return { "LP", "HP" }; }
    static constexpr int getFilterTypeIndex() noexcept { return 5; }

    void setMode (int newMode) noexcept                { mode = newMode; }
    int getMode() const noexcept                       { return mode; }

    void reset (int numChannels) noexcept
    {
        for (int c = 0; c < juce::jlimit (0, maxChannels, numChannels); ++c)
            lastOutput[c] = 0.0f;
    }

    /** Keeps the old coefficients when the sample rate is not positive. */
    void updateCoefficients (double sampleRate, double frequency, double /*q*/, double /*gain*/) noexcept
    {
        if (sampleRate <= 0.0)
            return;

        const auto c = std::exp (-2.0 * juce::MathConstants<double>::pi * frequency / sampleRate);
        a0 = (float) (1.0 - c);
        b1 = (float) -c;
    }

    /** The magnitude at frequency f of a one-pole of cutoff fc, for filter displays. */
    static double getMagnitude (int mode, double fc, double f) noexcept
    {
        const auto lp = fc / std::sqrt (fc * fc + f * f);
        return mode == HP ? 1.0 - lp : lp;
    }

private:
    friend class PerChannelSubType<SimpleOnePoleSubType>;

    float processSample (int c, float x) noexcept
    {
        // One bad input sample would stay in the last output for good.
        x = FloatSanitizers::finiteOrZero (x);

        const auto y = a0 * x - b1 * lastOutput[c];
        lastOutput[c] = y;
        return mode == HP ? x - y : y;
    }

    int mode = LP;
    float a0 = 1.0f, b1 = 0.0f;
    float lastOutput[maxChannels] {};
};

} // namespace orvo
