#pragma once

#include "engine/foundation/dsp/FloatSanitizers.h"
#include "engine/foundation/dsp/VectorMath.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

#if defined (__SSE2__)
 #include <emmintrin.h>

 #if defined (__GNUC__) || defined (__clang__)
  #include <immintrin.h>
  #define ORVO_BIQUAD_FMA_KERNEL 1
 #endif
#endif

namespace orvo
{

//==============================================================================
/** A biquad as a filter subtype, with JUCE's IIR coefficient factories for its six
    responses. It is the band filter of the parametric equaliser and the classic filters of
    the filter bank.

    Each channel runs its own biquad in direct form I: its state is the last inputs and
    outputs, so a coefficient change (a cutoff swept by modulation) never rescales stored
    energy into a burst, as the transposed form of juce::IIRFilter does. It takes no lock,
    so the audio thread never waits on a setter.
*/
class StaticBiquadSubType
{
public:
    enum Mode { LowPass = 0, HighPass, LowShelf, HighShelf, Peak, ResoLow, numModes };

    static constexpr int maxChannels = 16;

    /** The smallest gain factor the shelves and the peak are designed with (-100 dB). */
    static constexpr float minGainFactor = 1.0e-5f;

    StaticBiquadSubType() = default;

    static juce::Identifier getStaticId()              { return "biquad"; }
    static juce::StringArray getModes()                { return { "LowPass", "High Pass", "Low Shelf", "High Shelf", "Peak", "Reso Low" }; }
    static constexpr int getFilterTypeIndex() noexcept { return 4; }

    /** Stores the mode and clears every channel, as the new response starts from silence. */
    void setMode (int newMode) noexcept
    {
        mode = newMode;

        for (auto& s : states)
            s = {};
    }

    int getMode() const noexcept                       { return mode; }

    void reset (int newNumChannels) noexcept
    {
        numChannels = juce::jlimit (0, maxChannels, newNumChannels);

        for (int c = 0; c < numChannels; ++c)
            states[c] = {};
    }

    /** The coefficients of a mode; false (and nothing written) for a mode outside the list.
        The gain is a linear factor.
    */
    static bool makeCoefficients (int mode, double sampleRate, double frequency, double q, float gain,
                                  juce::IIRCoefficients& result) noexcept
    {
        double k[numCoefficients];

        if (! makeDoubleCoefficients (mode, sampleRate, frequency, q, gain, k))
            return false;

        // The same layout as JUCE's sets hold: b0, b1, b2, a1, a2 with a0 = 1.
        for (int i = 0; i < numCoefficients; ++i)
            result.coefficients[i] = (float) k[i];

        return true;
    }

    /** The coefficients of a mode in double precision (b0, b1, b2, a1, a2 over a0), as the
        filter runs them: single precision moves the poles of low cutoffs at high rates far
        enough to miss the response by several tenths of a decibel. False for a mode outside
        the list. The formulas are the bilinear designs of JUCE's coefficient sets.
    */
    static bool makeDoubleCoefficients (int mode, double sampleRate, double frequency, double q, float gainFactor,
                                        double* k) noexcept
    {
        using C = juce::MathConstants<double>;

        // The peak divides by the square root of the gain: a factor of 0 (or below) would give
        // NaN coefficients, so the gain never goes below -100 dB here.
        const auto gain = (double) juce::jmax (minGainFactor, gainFactor);

        const auto set = [k] (double c1, double c2, double c3, double c4, double c5, double c6)
        {
            const auto a = 1.0 / c4;
            k[0] = c1 * a;
            k[1] = c2 * a;
            k[2] = c3 * a;
            k[3] = c5 * a;
            k[4] = c6 * a;
        };

        const auto lowPass = [&] (double qToUse)
        {
            const auto n = 1.0 / std::tan (C::pi * frequency / sampleRate);
            const auto c1 = 1.0 / (1.0 + n / qToUse + n * n);
            set (c1, c1 * 2.0, c1, 1.0, c1 * 2.0 * (1.0 - n * n), c1 * (1.0 - n / qToUse + n * n));
        };

        switch (mode)
        {
            case LowPass:
                lowPass (1.0 / C::sqrt2);
                return true;

            case ResoLow:
                lowPass (q);
                return true;

            case HighPass:
            {
                const auto n = std::tan (C::pi * frequency / sampleRate);
                const auto qToUse = 1.0 / C::sqrt2;
                const auto c1 = 1.0 / (1.0 + n / qToUse + n * n);
                set (c1, c1 * -2.0, c1, 1.0, c1 * 2.0 * (n * n - 1.0), c1 * (1.0 - n / qToUse + n * n));
                return true;
            }

            case LowShelf:
            case HighShelf:
            {
                const auto A = std::sqrt (gain);
                const auto aminus1 = A - 1.0;
                const auto aplus1 = A + 1.0;
                const auto omega = C::twoPi * juce::jmax (frequency, 2.0) / sampleRate;
                const auto coso = std::cos (omega);
                const auto beta = std::sin (omega) * std::sqrt (A) / q;
                const auto aminus1TimesCoso = aminus1 * coso;

                if (mode == LowShelf)
                    set (A * (aplus1 - aminus1TimesCoso + beta), A * 2.0 * (aminus1 - aplus1 * coso),
                         A * (aplus1 - aminus1TimesCoso - beta), aplus1 + aminus1TimesCoso + beta,
                         -2.0 * (aminus1 + aplus1 * coso), aplus1 + aminus1TimesCoso - beta);
                else
                    set (A * (aplus1 + aminus1TimesCoso + beta), A * -2.0 * (aminus1 + aplus1 * coso),
                         A * (aplus1 + aminus1TimesCoso - beta), aplus1 - aminus1TimesCoso + beta,
                         2.0 * (aminus1 - aplus1 * coso), aplus1 - aminus1TimesCoso - beta);

                return true;
            }

            case Peak:
            {
                const auto A = std::sqrt (gain);
                const auto omega = C::twoPi * juce::jmax (frequency, 2.0) / sampleRate;
                const auto alpha = 0.5 * std::sin (omega) / q;
                const auto c2 = -2.0 * std::cos (omega);
                set (1.0 + alpha * A, c2, 1.0 - alpha * A, 1.0 + alpha / A, c2, 1.0 - alpha / A);
                return true;
            }

            default:
                return false;
        }
    }

    /** A mode outside the list keeps the current coefficients. */
    void updateCoefficients (double sampleRate, double frequency, double q, double gain) noexcept
    {
        if (makeDoubleCoefficients (mode, sampleRate, frequency, q, (float) gain, runCoefficients))
            for (int i = 0; i < numCoefficients; ++i)
                coefficients.coefficients[i] = (float) runCoefficients[i];
    }

    const juce::IIRCoefficients& getCoefficients() const noexcept    { return coefficients; }

    /** Audio thread. Channels run in pairs, so that their recursions overlap. */
    void processSamples (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) noexcept
    {
        const auto numBufferChannels = juce::jmin (maxChannels, buffer.getNumChannels());
        int c = 0;

        for (; c + 1 < numBufferChannels; c += 2)
            processPair (states[c], states[c + 1], buffer.getWritePointer (c, startSample),
                         buffer.getWritePointer (c + 1, startSample), numSamples);

        if (c < numBufferChannels)
        {
            auto* d = buffer.getWritePointer (c, startSample);
            auto s = states[c];

            for (int i = 0; i < numSamples; ++i)
                d[i] = s.process (d[i], runCoefficients);

            states[c] = s;
        }
    }

    /** Audio thread. */
    void processFrame (float* frame, int numFrameChannels) noexcept
    {
        for (int c = 0; c < juce::jmin (maxChannels, numFrameChannels); ++c)
            frame[c] = states[c].process (frame[c], runCoefficients);
    }

private:
    /** Direct form I in double precision. Nothing is snapped to zero: the audio thread runs
        with denormals flushed, and a state that depends on nothing but the samples sounds the
        same however a host cuts the signal into blocks. An infinite or NaN input counts as 0:
        in the state it would silence the filter for good, and outside the recursion the check
        costs next to nothing.
    */
    struct ChannelState
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

        float process (float input, const double* k) noexcept
        {
            const auto in = FloatSanitizers::finiteOrZero (input);

            // The last output comes in last, so that the recursion waits on one multiply-add:
            // fused where the processor has it (half the wait), as the paired form does.
            const auto out = VectorMath::useFmaPaths()
                               ? std::fma (-k[3], y1, std::fma (-k[4], y2, std::fma (k[2], x2, std::fma (k[1], x1, k[0] * (double) in))))
                               : k[0] * in + k[1] * x1 + k[2] * x2 - k[4] * y2 - k[3] * y1;
            x2 = x1;
            x1 = in;
            y2 = y1;
            y1 = out;
            return (float) out;
        }
    };

    /** Two channels in one loop: the two recursions overlap instead of waiting on each other.
        With SSE2 they share the lanes of one register, each lane computing exactly what the
        scalar form does.
    */
   #if ORVO_BIQUAD_FMA_KERNEL
    // A lambda would not take the function's target, so the step is a function of its own.
    __attribute__ ((target ("fma"), always_inline)) static inline __m128d fusedStep (__m128d k0, __m128d k1, __m128d k2, __m128d k3, __m128d k4,
                                                                                  __m128d& x1, __m128d& x2, __m128d& y1, __m128d& y2,
                                                                                  __m128d in) noexcept
    {
        auto out = _mm_fmadd_pd (k1, x1, _mm_mul_pd (k0, in));
        out = _mm_fmadd_pd (k2, x2, out);
        out = _mm_fnmadd_pd (k4, y2, out);
        out = _mm_fnmadd_pd (k3, y1, out);
        x2 = x1;
        x1 = in;
        y2 = y1;
        y1 = out;
        return out;
    }

    /** The paired form with fused multiply-adds, each lane computing exactly what the
        scalar form's fused branch does.
    */
    __attribute__ ((target ("fma"))) void processPairFused (ChannelState& left, ChannelState& right, float* l, float* r, int numSamples) noexcept
    {
        const auto k0 = _mm_set1_pd (runCoefficients[0]), k1 = _mm_set1_pd (runCoefficients[1]),
                   k2 = _mm_set1_pd (runCoefficients[2]), k3 = _mm_set1_pd (runCoefficients[3]),
                   k4 = _mm_set1_pd (runCoefficients[4]);

        auto x1 = _mm_set_pd (right.x1, left.x1), x2 = _mm_set_pd (right.x2, left.x2);
        auto y1 = _mm_set_pd (right.y1, left.y1), y2 = _mm_set_pd (right.y2, left.y2);

        // The recursion waits on one multiply-add a sample; the loads, the checks for finite
        // values and the conversions go four samples at a time beside it.
        const auto absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7FFFFFFF));
        const auto largest = _mm_set1_ps (std::numeric_limits<float>::max());

        const auto finiteOrZero = [&] (__m128 v) noexcept
        {
            return _mm_and_ps (v, _mm_cmple_ps (_mm_and_ps (v, absMask), largest));
        };

        int i = 0;

        for (; i + 4 <= numSamples; i += 4)
        {
            const auto lv = finiteOrZero (_mm_loadu_ps (l + i));
            const auto rv = finiteOrZero (_mm_loadu_ps (r + i));

            const auto l01 = _mm_cvtps_pd (lv), r01 = _mm_cvtps_pd (rv);
            const auto l23 = _mm_cvtps_pd (_mm_movehl_ps (lv, lv)), r23 = _mm_cvtps_pd (_mm_movehl_ps (rv, rv));

            const auto o0 = fusedStep (k0, k1, k2, k3, k4, x1, x2, y1, y2, _mm_unpacklo_pd (l01, r01));
            const auto o1 = fusedStep (k0, k1, k2, k3, k4, x1, x2, y1, y2, _mm_unpackhi_pd (l01, r01));
            const auto o2 = fusedStep (k0, k1, k2, k3, k4, x1, x2, y1, y2, _mm_unpacklo_pd (l23, r23));
            const auto o3 = fusedStep (k0, k1, k2, k3, k4, x1, x2, y1, y2, _mm_unpackhi_pd (l23, r23));

            _mm_storeu_ps (l + i, _mm_movelh_ps (_mm_cvtpd_ps (_mm_unpacklo_pd (o0, o1)), _mm_cvtpd_ps (_mm_unpacklo_pd (o2, o3))));
            _mm_storeu_ps (r + i, _mm_movelh_ps (_mm_cvtpd_ps (_mm_unpackhi_pd (o0, o1)), _mm_cvtpd_ps (_mm_unpackhi_pd (o2, o3))));
        }

        for (; i < numSamples; ++i)
        {
            const auto out = fusedStep (k0, k1, k2, k3, k4, x1, x2, y1, y2, _mm_set_pd ((double) FloatSanitizers::finiteOrZero (r[i]),
                                               (double) FloatSanitizers::finiteOrZero (l[i])));

            l[i] = (float) _mm_cvtsd_f64 (out);
            r[i] = (float) _mm_cvtsd_f64 (_mm_unpackhi_pd (out, out));
        }

        const auto lanes = [] (__m128d v, double& lane0, double& lane1)
        {
            lane0 = _mm_cvtsd_f64 (v);
            lane1 = _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v));
        };

        lanes (x1, left.x1, right.x1);
        lanes (x2, left.x2, right.x2);
        lanes (y1, left.y1, right.y1);
        lanes (y2, left.y2, right.y2);
    }
   #endif

    void processPair (ChannelState& left, ChannelState& right, float* l, float* r, int numSamples) noexcept
    {
       #if ORVO_BIQUAD_FMA_KERNEL
        if (VectorMath::useFmaPaths())
        {
            processPairFused (left, right, l, r, numSamples);
            return;
        }
       #endif

       #if defined (__SSE2__)
        const auto k0 = _mm_set1_pd (runCoefficients[0]), k1 = _mm_set1_pd (runCoefficients[1]),
                   k2 = _mm_set1_pd (runCoefficients[2]), k3 = _mm_set1_pd (runCoefficients[3]),
                   k4 = _mm_set1_pd (runCoefficients[4]);

        // Lane 0 is the left channel.
        auto x1 = _mm_set_pd (right.x1, left.x1), x2 = _mm_set_pd (right.x2, left.x2);
        auto y1 = _mm_set_pd (right.y1, left.y1), y2 = _mm_set_pd (right.y2, left.y2);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto in = _mm_set_pd ((double) FloatSanitizers::finiteOrZero (r[i]),
                                        (double) FloatSanitizers::finiteOrZero (l[i]));
            auto out = _mm_add_pd (_mm_mul_pd (k0, in), _mm_mul_pd (k1, x1));
            out = _mm_add_pd (out, _mm_mul_pd (k2, x2));
            out = _mm_sub_pd (out, _mm_mul_pd (k4, y2));
            out = _mm_sub_pd (out, _mm_mul_pd (k3, y1));
            x2 = x1;
            x1 = in;
            y2 = y1;
            y1 = out;

            l[i] = (float) _mm_cvtsd_f64 (out);
            r[i] = (float) _mm_cvtsd_f64 (_mm_unpackhi_pd (out, out));
        }

        const auto lanes = [] (__m128d v, double& lane0, double& lane1)
        {
            lane0 = _mm_cvtsd_f64 (v);
            lane1 = _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v));
        };

        lanes (x1, left.x1, right.x1);
        lanes (x2, left.x2, right.x2);
        lanes (y1, left.y1, right.y1);
        lanes (y2, left.y2, right.y2);
       #else
        double k[numCoefficients];

        for (int i = 0; i < numCoefficients; ++i)
            k[i] = runCoefficients[i];

        auto a = left, b = right;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto outL = a.process (l[i], k);
            const auto outR = b.process (r[i], k);
            l[i] = outL;
            r[i] = outR;
        }

        left = a;
        right = b;
       #endif
    }

    int mode = LowPass;
    int numChannels = 2;
    static constexpr int numCoefficients = 5;

    juce::IIRCoefficients coefficients;
    double runCoefficients[numCoefficients] = {};
    ChannelState states[maxChannels];
};

} // namespace orvo
