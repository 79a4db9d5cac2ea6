/*
 * Reshapes one channel of a wavetable in place with a function chosen by type. process turns the
 * table's position in its set into a parameter, through an optional lookup table and then the
 * range, and passes it to the function. Warp, the FM types and Sync share resample, which moves a
 * read position through a copy of the data; the others work on the samples directly.
 */
#include "engine/modules/synths/wavetable/WavetablePostFXProcessor.h"

#include "engine/processors/base/ProcessorWithExternalData.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace orvo
{

namespace post_fx_functions
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;

    /** Nearest integer with ties to even (the default rounding mode). */
    int roundToEven (float x) noexcept
    {
        const auto r = std::nearbyint ((double) x);
        // Casting NaN or a value outside the int range is undefined, so the first gives 0 and
        // large values are limited before the cast.
        return std::isfinite (r) ? (int) juce::jlimit (-1.0e9, 1.0e9, r) : 0;
    }

    /** Rewrites the channel from a copy of itself at the read positions that the callable
        yields for each output sample. The sample after the read position carries the weight
        (1 - f), the one at the read position f.
    */
    template <bool wrap, typename NextPosition>
    void resample (float* data, int n, NextPosition&& nextPosition)
    {
        // This also protects warp, whose callable divides by n - 1.
        if (n < 2)
            return;

        std::array<float, WavetablePostFXProcessor::maxStackTableSize> stackCopy;
        std::vector<float> heapCopy;
        float* copy = stackCopy.data();

        // Longer tables only come from outside files; they get a copy on the heap.
        if (n > WavetablePostFXProcessor::maxStackTableSize)
        {
            heapCopy.resize ((size_t) n);
            copy = heapCopy.data();
        }

        // The output overwrites data while later reads may go back to earlier samples, so reading
        // needs the untouched copy.
        std::copy (data, data + n, copy);
        double p = 0.0;

        for (int i = 0; i < n; ++i)
        {
            const auto k = juce::jlimit (0, n - 1, (int) p);
            const auto f = (float) (p - (double) k);
            // With wrap the sample after the last is the first; otherwise the last one is
            // repeated.
            const auto next = wrap ? (k + 1) % n : juce::jmin (k + 1, n - 1);
            data[i] = copy[next] * (1.0f - f) + copy[k] * f;
            // The callable gets the index just written and returns the position for the next one,
            // so the first output is read at position 0.
            p = nextPosition (i, p);

            // A NaN position must not reach the cast to int in the next round, so reading starts
            // again at 0.
            if (! std::isfinite (p))
                p = 0.0;
        }
    }

    void sine (float* d, int n, float v)
    {
        // The drive is 1 at v = 0, which still bends the wave: a sample of 1.0 becomes about 0.84.
        for (int i = 0; i < n; ++i)
            d[i] = std::sin (d[i] * (twoPi * v + 1.0f));
    }

    void warp (float* d, int n, float v)
    {
        const auto c = (double) v - 0.5;
        const auto last = (double) (n - 1);

        resample<false> (d, n, [&] (int i, double p)
        {
            // At v = 0.5 every step is 1. At v = 1 the steps grow from 0 to 2 over the table, and
            // at v = 0 they shrink from 2 to 0; their average stays 1.
            return juce::jlimit (0.0, last, p + 1.0 + (4.0 * i / last - 2.0) * c);
        });
    }

    template <int numCycles>
    void fm (float* d, int n, float v)
    {
        resample<true> (d, n, [&] (int i, double p)
        {
            p += std::sin ((double) i * juce::MathConstants<double>::twoPi * numCycles / n) * v + 1.0;

            // fmod keeps the sign of its argument, so a position of -0.5 in 2048 samples is first
            // moved to 2047.5.
            if (p < 0.0)
                p += n;

            return std::fmod (p, (double) n);
        });
    }

    void sync (float* d, int n, float v)
    {
        // v = 0.75 gives steps of 0.25, which stretch the first quarter over the table. The lower
        // limit keeps the position moving when v reaches 1.
        const auto delta = juce::jmax (1.0 - (double) v, 0.01);
        resample<false> (d, n, [&] (int, double p) { return juce::jlimit (0.0, (double) (n - 1), p + delta); });
    }

    void root (float* d, int n, float v)
    {
        for (int i = 0; i < n; ++i)
            d[i] += std::sin (twoPi * (float) i / (float) n) * v;
    }

    void clip (float* d, int n, float v)
    {
        // v = 0.75 clips at 0.25. The limit stays at 0.01 or more, so a large v does not silence
        // the table.
        const auto limit = 1.0f - juce::jmin (std::abs (v), 0.99f);
        juce::FloatVectorOperations::clip (d, d, -limit, limit, n);
    }

    void saturate (float* d, int n, float v)
    {
        // v sets both drive and mix: 0 leaves the sample unchanged, 1 gives tanh (10 d) alone.
        for (int i = 0; i < n; ++i)
            d[i] = std::tanh (10.0f * v * d[i]) * v + d[i] * (1.0f - v);
    }

    void bitcrush (float* d, int n, float v)
    {
        const auto q = (v + 0.01f) * 0.25f;

        // A step of 0 has no remainder to take away.
        if (q == 0.0f)
            return;

        // The remainder has the sign of the sample, so values move towards zero: with a step of
        // 0.25, 0.6 becomes 0.5 and -0.6 becomes -0.5.
        for (int i = 0; i < n; ++i)
            d[i] -= std::fmod (d[i], q);
    }

    void sampleAndHold (float* d, int n, float v)
    {
        if (n < 1)
            return;

        // The hold length reaches an eighth of the table at v = 1, 256 of 2048 samples. At least 1
        // is needed for the modulo below, and 1 changes nothing.
        const auto h = juce::jlimit (1, n, roundToEven ((float) n * v * 0.125f));
        auto held = d[0];

        for (int k = 0; k < n; ++k)
        {
            if (k % h == 0)
                held = d[k];

            d[k] = held;
        }
    }

    void fold (float* d, int n, float v)
    {
        // Samples beyond the threshold are mirrored at it once: v = 0.5 turns 0.8 into 0.2 and
        // -0.8 into -0.2.
        const auto a = juce::jlimit (0.0f, 1.0f, 1.0f - v);

        for (int i = 0; i < n; ++i)
        {
            if (d[i] > a)
                d[i] = 2.0f * a - d[i];
            else if (d[i] < -a)
                d[i] = -2.0f * a - d[i];
        }
    }

    void normalise (float* d, int n, float v)
    {
        if (v == 0.0f || n < 1)
            return;

        const auto range = juce::FloatVectorOperations::findMinAndMax (d, n);
        const auto peak = juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd()));

        // A silent table has no gain that would bring its peak anywhere.
        if (peak == 0.0f || ! std::isfinite (peak))
            return;

        const auto b = juce::jlimit (0.0f, 1.0f, v);
        // Blends unity gain with the gain that brings the peak to 1: a peak of 0.5 and v = 0.5
        // give a gain of 1.5 and a new peak of 0.75.
        juce::FloatVectorOperations::multiply (d, b / peak + (1.0f - b), n);
    }

    void phase (float* d, int n, float v)
    {
        if (n < 1)
            return;

        // v = 0.25 makes sample 512 of 2048 the first one. The limit of n - 1 keeps the new first
        // sample inside the table.
        const auto r = juce::jlimit (0, n - 1, roundToEven ((float) n * v));

        if (r != 0)
            std::rotate (d, d + r, d + n);
    }
}

//==============================================================================
double WavetablePostFXProcessor::Range::convertFrom0To1 (double value) const noexcept
{
    if (inverted)
        value = 1.0 - value;

    // The same as value to the power of 1 / skew: 0.5 with a skew of 0.5 gives 0.25. A skewed
    // range ignores the interval.
    if (skew != 1.0)
        return start + (end - start) * std::exp (std::log (value) / skew);

    const auto result = start + (end - start) * value;
    // Steps are counted from 0, not from start: a result of 1.5 with an interval of 0.4 becomes
    // 1.2.
    return interval != 0.0 ? result - std::fmod (result, interval) : result;
}

const juce::StringArray& WavetablePostFXProcessor::getTypeNames()
{
    // The index of a name is its Type value, so both lists must keep the same order.
    static const juce::StringArray names { "Identity", "Custom", "Sin", "Warp", "FM1", "FM2", "FM3", "FM4", "Sync", "Root",
                                           "Clip", "Tanh", "Bitcrush", "SampleAndHold", "Fold", "Normalise", "Phase" };
    return names;
}

WavetablePostFXProcessor::ProcessFunction WavetablePostFXProcessor::getFunction (int t) noexcept
{
    using namespace post_fx_functions;

    switch (t)
    {
        case Sin:           return sine;
        case Warp:          return warp;
        case FM1:           return fm<1>;
        case FM2:           return fm<2>;
        case FM3:           return fm<3>;
        case FM4:           return fm<4>;
        case Sync:          return sync;
        case Root:          return root;
        case Clip:          return clip;
        case Tanh:          return saturate;
        case Bitcrush:      return bitcrush;
        case SampleAndHold: return sampleAndHold;
        case Fold:          return fold;
        case Normalise:     return normalise;
        case Phase:         return phase;
        default:            return nullptr;
    }
}

Table* WavetablePostFXProcessor::findTable (Processor* module, int tableIndex)
{
    // The cast gives null for a null module as well as for one without external data.
    auto* holder = dynamic_cast<ProcessorWithExternalData*> (module);

    if (holder == nullptr || ! juce::isPositiveAndBelow (tableIndex, holder->getNumDataObjects (kurn::ExternalData::DataType::Table)))
        return nullptr;

    return holder->getTable (tableIndex);
}

float WavetablePostFXProcessor::getParameter (float normalisedPosition) const
{
    auto position = juce::jlimit (0.0f, 1.0f, normalisedPosition);

    if (auto* t = table.get())
    {
        const auto size = t->getTableSize();
        const Table::ReadScope read (*t);

        // The table value replaces the position: with 512 entries, 0.25 reads entry 128. If the
        // table is gone or empty, the position itself goes through the range.
        if (const auto* values = read.get(); values != nullptr && size > 0)
            position = values[juce::roundToInt (position * (float) (size - 1))];
    }

    return (float) range.convertFrom0To1 ((double) position);
}

void WavetablePostFXProcessor::process (float* data, int numSamples, float normalisedPosition) const
{
    if (function != nullptr && data != nullptr && numSamples > 0)
        function (data, numSamples, getParameter (normalisedPosition));
}

} // namespace orvo
