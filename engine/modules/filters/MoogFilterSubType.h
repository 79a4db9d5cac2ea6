#pragma once

#include "PerChannelSubType.h"

#include "engine/foundation/dsp/FloatSanitizers.h"

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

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

           #if defined (__SSE2__)
            processPair (c, l, r, numSamples);
           #else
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
           #endif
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

   #if defined (__SSE2__)
    /** Two channels in the lanes of one register, each lane computing exactly what tick()
        does: the sixteen state values stay in registers instead of spilling to the stack.
    */
    void processPair (int c, float* l, float* r, int numSamples) noexcept
    {
        const auto lanes = [] (const double* values, int channel) { return _mm_loadu_pd (values + channel); };

        auto i1 = lanes (in1, c), i2 = lanes (in2, c), i3 = lanes (in3, c), i4 = lanes (in4, c);
        auto o1 = lanes (out1, c), o2 = lanes (out2, c), o3 = lanes (out3, c), o4 = lanes (out4, c);

        const auto kf = _mm_set1_pd (f), kOneMinusF = _mm_set1_pd (oneMinusF), kFb = _mm_set1_pd (fb);
        const auto kIn = _mm_set1_pd (0.35013), kLast = _mm_set1_pd (0.3), kTwo = _mm_set1_pd (2.0);

        const auto stage = [&] (__m128d input, __m128d& lastInput, __m128d& output) noexcept
        {
            output = _mm_add_pd (_mm_mul_pd (kf, _mm_add_pd (input, _mm_mul_pd (kLast, lastInput))),
                                 _mm_mul_pd (kOneMinusF, output));
            lastInput = input;
        };

        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = _mm_set_pd ((double) FloatSanitizers::finiteOrZero (r[i]), (double) FloatSanitizers::finiteOrZero (l[i]));
            const auto input = _mm_mul_pd (_mm_sub_pd (x, _mm_mul_pd (o4, kFb)), kIn);

            stage (input, i1, o1);
            stage (o1, i2, o2);
            stage (o2, i3, o3);
            stage (o3, i4, o4);

            const auto y = _mm_mul_pd (kTwo, o4);
            l[i] = (float) _mm_cvtsd_f64 (y);
            r[i] = (float) _mm_cvtsd_f64 (_mm_unpackhi_pd (y, y));
        }

        _mm_storeu_pd (in1 + c, i1); _mm_storeu_pd (in2 + c, i2); _mm_storeu_pd (in3 + c, i3); _mm_storeu_pd (in4 + c, i4);
        _mm_storeu_pd (out1 + c, o1); _mm_storeu_pd (out2 + c, o2); _mm_storeu_pd (out3 + c, o3); _mm_storeu_pd (out4 + c, o4);
    }
   #endif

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
