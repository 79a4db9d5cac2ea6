#pragma once

#include "PerChannelSubType.h"

namespace orvo
{

//==============================================================================
/** A four-pole low-pass of the classic transistor-ladder model as a filter subtype: four
    one-pole stages, each with a small feed-forward of its input, and global feedback for
    the resonance. Its modes are stored but the output is always the fourth stage.
*/
class MoogFilterSubType  : public PerChannelSubType<MoogFilterSubType>
{
public:
    static constexpr int maxChannels = 16;

    MoogFilterSubType() noexcept
    {
        updateCoefficients (44100.0, 20000.0, 1.0, 0.0);
        reset (maxChannels);
    }

    static juce::Identifier getStaticId()              { return "moog"; }
    static juce::StringArray getModes()                { return { "One Pole", "Two Poles", "Four Poles" }; }
    static constexpr int getFilterTypeIndex() noexcept { return 0; }

    void setMode (int newMode) noexcept                { mode = newMode; }
    int getMode() const noexcept                       { return mode; }

    /** Clears all eight state values of the first numChannels channels. */
    void reset (int numChannels) noexcept
    {
        for (auto* values : { in1, in2, in3, in4, out1, out2, out3, out4 })
            for (int c = 0; c < juce::jlimit (0, maxChannels, numChannels); ++c)
                values[c] = 0.0;
    }

    void updateCoefficients (double sampleRate, double frequency, double q, double /*gain*/) noexcept
    {
        fc = juce::jlimit (20.0, 20000.0, frequency) / (sampleRate * 0.5);
        res = juce::jmin (4.0, q * 0.5);
        f = 1.16 * fc;
        oneMinusF = 1.0 - f;
        fb = res * (1.0 - 0.15 * f * f);
    }

private:
    friend class PerChannelSubType<MoogFilterSubType>;

    /** The classic form feeds the stages unscaled and puts f^4 on the input, so each stage
        holds its state at a scale of 1 / f: when the cutoff falls, that stored energy comes
        out amplified by hundreds. Here every stage carries its own factor f instead; for a
        fixed cutoff the output is the same, and the states stay at signal level.
    */
    float processSample (int c, float x) noexcept
    {
        const auto input = ((double) x - out4[c] * fb) * 0.35013;

        out1[c] = f * (input + 0.3 * in1[c]) + oneMinusF * out1[c];
        in1[c] = input;
        out2[c] = f * (out1[c] + 0.3 * in2[c]) + oneMinusF * out2[c];
        in2[c] = out1[c];
        out3[c] = f * (out2[c] + 0.3 * in3[c]) + oneMinusF * out3[c];
        in3[c] = out2[c];
        out4[c] = f * (out3[c] + 0.3 * in4[c]) + oneMinusF * out4[c];
        in4[c] = out3[c];

        return (float) (2.0 * out4[c]);
    }

    int mode = 0;
    double fc = 0.0, res = 0.0, f = 0.0, oneMinusF = 1.0, fb = 0.0;
    double in1[maxChannels], in2[maxChannels], in3[maxChannels], in4[maxChannels];
    double out1[maxChannels], out2[maxChannels], out3[maxChannels], out4[maxChannels];
};

} // namespace orvo
