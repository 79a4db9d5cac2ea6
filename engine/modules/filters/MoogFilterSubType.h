#pragma once

#include "PerChannelSubType.h"

#include "engine/foundation/dsp/FloatSanitizers.h"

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

    /** Audio thread. Channels run in pairs, each pair's state in locals, so that the two
        channels' chains of stages overlap; the results are those of the frame form.
    */
    void processSamples (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) noexcept
    {
        const auto numBufferChannels = juce::jmin (maxChannels, buffer.getNumChannels());
        int c = 0;

        for (; c + 1 < numBufferChannels; c += 2)
        {
            auto* l = buffer.getWritePointer (c, startSample);
            auto* r = buffer.getWritePointer (c + 1, startSample);
            auto a = loadChannel (c), b = loadChannel (c + 1);

            for (int i = 0; i < numSamples; ++i)
            {
                const auto outL = tick (a, l[i]);
                const auto outR = tick (b, r[i]);
                l[i] = outL;
                r[i] = outR;
            }

            storeChannel (c, a);
            storeChannel (c + 1, b);
        }

        if (c < numBufferChannels)
        {
            auto* d = buffer.getWritePointer (c, startSample);
            auto a = loadChannel (c);

            for (int i = 0; i < numSamples; ++i)
                d[i] = tick (a, d[i]);

            storeChannel (c, a);
        }
    }

private:
    friend class PerChannelSubType<MoogFilterSubType>;

    struct Channel
    {
        double in1, in2, in3, in4, out1, out2, out3, out4;
    };

    Channel loadChannel (int c) const noexcept
    {
        return { in1[c], in2[c], in3[c], in4[c], out1[c], out2[c], out3[c], out4[c] };
    }

    void storeChannel (int c, const Channel& s) noexcept
    {
        in1[c] = s.in1; in2[c] = s.in2; in3[c] = s.in3; in4[c] = s.in4;
        out1[c] = s.out1; out2[c] = s.out2; out3[c] = s.out3; out4[c] = s.out4;
    }

    /** The classic form feeds the stages unscaled and puts f^4 on the input, so each stage
        holds its state at a scale of 1 / f: when the cutoff falls, that stored energy comes
        out amplified by hundreds. Here every stage carries its own factor f instead; for a
        fixed cutoff the output is the same, and the states stay at signal level. An infinite
        or NaN input counts as 0: in the feedback it would silence the filter for good.
    */
    float tick (Channel& s, float x) const noexcept
    {
        const auto input = ((double) FloatSanitizers::finiteOrZero (x) - s.out4 * fb) * 0.35013;

        // Each stage sums its input, 0.3 of the last one and its decayed output in that order,
        // so that the rounding, and with it the render, stays that of the stated formula.
        s.out1 = f * (input + 0.3 * s.in1) + oneMinusF * s.out1;
        s.in1 = input;
        s.out2 = f * (s.out1 + 0.3 * s.in2) + oneMinusF * s.out2;
        s.in2 = s.out1;
        s.out3 = f * (s.out2 + 0.3 * s.in3) + oneMinusF * s.out3;
        s.in3 = s.out2;
        s.out4 = f * (s.out3 + 0.3 * s.in4) + oneMinusF * s.out4;
        s.in4 = s.out3;

        return (float) (2.0 * s.out4);
    }

    /** The frame form's sample of one channel. */
    float processSample (int c, float x) noexcept
    {
        auto s = loadChannel (c);
        const auto y = tick (s, x);
        storeChannel (c, s);
        return y;
    }

    int mode = 0;
    double fc = 0.0, res = 0.0, f = 0.0, oneMinusF = 1.0, fb = 0.0;
    double in1[maxChannels], in2[maxChannels], in3[maxChannels], in4[maxChannels];
    double out1[maxChannels], out2[maxChannels], out3[maxChannels], out4[maxChannels];
};

} // namespace orvo
