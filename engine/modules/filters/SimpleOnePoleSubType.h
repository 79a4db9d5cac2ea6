#pragma once

#include "PerChannelSubType.h"

#include "engine/foundation/dsp/FloatSanitizers.h"

#include <limits>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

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

    /** The block loop with the channel state in registers and a stereo pair run side by side:
        through the shared loop each sample waited for the last output to come back from memory,
        and the two channels' recurrences could not overlap. The same arithmetic per channel.
        Audio thread.
    */
    void processSamples (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) noexcept
    {
        const auto numChannels = juce::jmin (maxChannels, buffer.getNumChannels());

        if (mode == HP)
            processChannels<true> (buffer.getArrayOfWritePointers(), startSample, numSamples, numChannels);
        else
            processChannels<false> (buffer.getArrayOfWritePointers(), startSample, numSamples, numChannels);
    }

    /** The frames of a run in turn with the same loop: a frame container's frames come out as
        processFrame would filter them one by one. Audio thread.
    */
    void processFrames (float* const* channels, int numChannels, int startSample, int numSamples) noexcept
    {
        const auto n = juce::jmin (maxChannels, numChannels);

        if (mode == HP)
            processChannels<true> (channels, startSample, numSamples, n);
        else
            processChannels<false> (channels, startSample, numSamples, n);
    }

private:
    friend class PerChannelSubType<SimpleOnePoleSubType>;

    template <bool HighPass>
    void processChannels (float* const* channels, int startSample, int numSamples, int numChannels) noexcept
    {
        const auto a = a0, b = b1;
        int c = 0;

        for (; c + 1 < numChannels; c += 2)
        {
            auto* l = channels[c] + startSample;
            auto* r = channels[c + 1] + startSample;
            auto yl = lastOutput[c], yr = lastOutput[c + 1];

            for (int i = 0; i < numSamples; ++i)
            {
                const auto xl = FloatSanitizers::finiteOrZero (l[i]);
                const auto xr = FloatSanitizers::finiteOrZero (r[i]);
                yl = a * xl - b * yl;
                yr = a * xr - b * yr;
                l[i] = HighPass ? xl - yl : yl;
                r[i] = HighPass ? xr - yr : yr;
            }

            lastOutput[c] = yl;
            lastOutput[c + 1] = yr;
        }

        for (; c < numChannels; ++c)
        {
            auto* d = channels[c] + startSample;
            auto y = lastOutput[c];

            for (int i = 0; i < numSamples; ++i)
            {
                const auto x = finiteOrZeroAt (d + i);
                y = a * x - b * y;
                d[i] = HighPass ? x - y : y;
            }

            lastOutput[c] = y;
        }
    }

    /** FloatSanitizers::finiteOrZero of *p, as one mask: the compiler makes a blend with zero
        of the scalar form, three more instructions in a lone channel's short loop.
    */
    static float finiteOrZeroAt (const float* p) noexcept
    {
       #if defined (__SSE2__)
        const auto v = _mm_load_ss (p);
        const auto keep = _mm_cmple_ss (_mm_and_ps (v, _mm_castsi128_ps (_mm_set1_epi32 (0x7FFFFFFF))),
                                        _mm_set_ss (std::numeric_limits<float>::max()));
        return _mm_cvtss_f32 (_mm_and_ps (v, keep));
       #else
        return FloatSanitizers::finiteOrZero (*p);
       #endif
    }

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
