/*
 * Turns the samples of a ring buffer into a smoothed magnitude spectrum and that into a path.
 * setProperty() and initialiseRingBuffer() settle the transform size and the overlap, from which
 * the buffer length follows. transformReadBuffer() then overwrites the start of the samples with
 * the spectrum, and createPath() reads it back from the read buffer. Both derive the transform
 * size from the buffer length with getFftSize(), so the length and the overlap have to change
 * together.
 */
#include "lattix/nodes/analysis/FftProperties.h"

#include "lattix/nodes/analysis/SimpleFftDisplay.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <limits>
#include <vector>

namespace lattix::analyse::Helpers
{

namespace
{
    const juce::Identifier bufferLengthId ("BufferLength");
    const juce::Identifier numChannelsId ("NumChannels");
    const juce::Identifier windowTypeId ("WindowType");
    const juce::Identifier overlapId ("Overlap");
    const juce::Identifier decibelRangeId ("DecibelRange");
    const juce::Identifier usePeakDecayId ("UsePeakDecay");
    const juce::Identifier useDecibelScaleId ("UseDecibelScale");
    const juce::Identifier yGammaId ("YGamma");
    const juce::Identifier decayId ("Decay");
    const juce::Identifier useLogarithmicFreqAxisId ("UseLogarithmicFreqAxis");

    using Window = juce::dsp::WindowingFunction<float>;

    // The cases are positions in getWindowNames(), so both lists must keep the same order; index
    // 4, Blackman Harris, takes the default.
    Window::WindowingMethod methodOf (int windowType) noexcept
    {
        switch (windowType)
        {
            case 0:     return Window::rectangular;
            case 1:     return Window::triangular;
            case 2:     return Window::hamming;
            case 3:     return Window::hann;
            case 5:     return Window::kaiser;
            case 6:     return Window::flatTop;
            default:    return Window::blackmanHarris;
        }
    }

    // NaN fails both comparisons of a range clamp and would come out unchanged, so the setters
    // replace it before they clamp.
    float finiteOr (float v, float fallback) noexcept    { return std::isfinite (v) ? v : fallback; }

    /** A stored length as an int: converting a double beyond the int range (or NaN) would be
        undefined, so those become the nearest end (NaN: 0, no length).
    */
    constexpr int minFftSize = 1024, maxFftSize = 32768;

    int toLength (const juce::var& v) noexcept
    {
        const auto d = (double) v;

        if (std::isnan (d))
            return 0;

        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), d);
    }
}

// Calls the base's setProperty() by name, because the override in this class would also act on the
// values, for instance by resizing the buffer.
FFT::FFT (orvo::SimpleRingBuffer::WriterBase* w)
    : PropertyObject (w)
{
    // the stored list starts complete
    for (const auto& id : { bufferLengthId, windowTypeId, overlapId, decibelRangeId, usePeakDecayId, useDecibelScaleId,
                            yGammaId, decayId, useLogarithmicFreqAxisId })
        PropertyObject::setProperty (id, getProperty (id));
}

const juce::StringArray& FFT::getWindowNames()
{
    static const juce::StringArray names { "Rectangle", "Triangle", "Hamming", "Hann", "Blackman Harris", "Kaiser", "FlatTop" };
    return names;
}

// The buffer holds one transform plus the overlapping share: at an overlap of 0.5, 12288 samples
// give 12288 / 1.5 = 8192. The divisor is at least 1, as setProperty() keeps the overlap from 0 to
// 0.875.
int FFT::getFftSize (int ringBufferLength) const noexcept
{
    return juce::roundToInt ((double) ringBufferLength / (overlap + 1.0));
}

// The inverse of getFftSize(); the rounding in both still gives the same n back.
int FFT::getRingBufferLength (int n) const noexcept
{
    return juce::roundToInt ((overlap + 1.0) * n);
}

// Here the length is that of the ring buffer, not of the transform, so it is converted, limited
// and converted back. At an overlap of 0.5, 1200 samples mean a transform of 800, which is raised
// to 1024 and gives 1536. Returns true if the value was changed.
bool FFT::validateInt (const juce::Identifier& id, int& value) const
{
    const auto before = value;

    if (id == bufferLengthId)
        value = getRingBufferLength (juce::jlimit (minFftSize, maxFftSize, getFftSize (value)));
    else if (id == numChannelsId)
        value = 1;
    else
        return false;

    return value != before;
}

orvo::RingBufferComponentBase* FFT::createComponent()
{
    return new ui::simple_fft_display();
}

void FFT::resizeRingBuffer()
{
    if (auto* b = getRingBuffer())
        if (const auto length = getRingBufferLength (fftSize); length != 0)
            b->setRingBufferSize (1, length);
}

void FFT::initialiseRingBuffer (orvo::SimpleRingBuffer* b)
{
    PropertyObject::initialiseRingBuffer (b);

    // Asks the base for the stored length, since getProperty() in this class would answer with the
    // current size of the buffer.
    if (const auto stored = toLength (PropertyObject::getProperty (bufferLengthId)); stored > 0)
        fftSize = juce::jlimit (minFftSize, maxFftSize, stored);

    resizeRingBuffer();
}

// Answers from the members, not from the stored list. The buffer length is given as a transform
// size, the unit setProperty() takes, and the window as its name.
juce::var FFT::getProperty (const juce::Identifier& id) const
{
    if (id == bufferLengthId)
    {
        if (auto* b = getRingBuffer())
            return getFftSize (b->getWriteBuffer().getNumSamples());

        return 8192;
    }

    if (id == overlapId)                    return overlap;
    if (id == decayId)                      return decay;
    if (id == yGammaId)                     return yGamma;
    if (id == usePeakDecayId)               return usePeakDecay;
    if (id == useLogarithmicFreqAxisId)     return useLogarithmicFreqAxis;
    if (id == useDecibelScaleId)            return useDecibelScale;
    if (id == windowTypeId)                 return getWindowNames()[windowType];

    if (id == decibelRangeId)
    {
        juce::Array<juce::var> range { decibelRange.getStart(), decibelRange.getEnd() };
        return range;
    }

    return PropertyObject::getProperty (id);
}

void FFT::notifyContentChange()
{
    if (auto* b = getRingBuffer())
        b->getUpdater().sendContentChangeMessage (juce::sendNotificationAsync, -1);
}

void FFT::fillWindow (int n)
{
    if (n <= 0 || window.getNumSamples() < n)
        return;

    juce::FloatVectorOperations::fill (window.getWritePointer (0), 1.0f, n);
    // JUCE normalises the window to a mean of 1, so changing its type leaves the level of a steady
    // tone about the same. The last argument matters for the Kaiser window only.
    Window::fillWindowingTables (window.getWritePointer (0), (size_t) n, methodOf (windowType), true, 15.0f);
}

void FFT::setProperty (const juce::Identifier& id, const juce::var& newValue)
{
    if (id == bufferLengthId)
    {
        // Stored before the length is checked, and the branch returns early, so the store at the
        // end of the method isn't reached a second time.
        PropertyObject::setProperty (id, newValue);

        if (const auto n = toLength (newValue); n > 0)
        {
            // the buffer holds a transform of at most the largest size: a larger one would
            // overflow the buffer length computed from it
            fftSize = juce::jlimit (minFftSize, maxFftSize, n);
            resizeRingBuffer();
        }

        return;
    }

    if (id == windowTypeId)
    {
        const auto index = getWindowNames().indexOf (newValue.toString());

        if (index >= 0 && index != windowType)
        {
            // Set before the refill, because fillWindow() picks its method from it. While the
            // window is still empty, the first transform fills it.
            windowType = index;
            notifyContentChange();

            if (window.getNumSamples() > 0)
                fillWindow (window.getNumSamples() / 2);
        }
    }
    else if (id == overlapId)
    {
        overlap = juce::jlimit (0.0f, 0.875f, finiteOr ((float) newValue, 0.0f));
        // fftSize stays as it is and the buffer length follows: going from 0 to 0.5 at 8192 points
        // grows the buffer from 8192 to 12288 samples.
        resizeRingBuffer();
    }
    else if (id == decibelRangeId)
    {
        if (auto* a = newValue.getArray(); a != nullptr && a->size() >= 2)
        {
            const auto lo = finiteOr ((float) (*a)[0], decibelRange.getStart());
            // The end can't lie below the start: 0 and -50 become the empty range 0 to 0, for
            // which createPath() skips the decibel scale.
            const auto hi = juce::jmax (lo, finiteOr ((float) (*a)[1], decibelRange.getEnd()));

            if (lo != decibelRange.getStart() || hi != decibelRange.getEnd())
            {
                decibelRange = { lo, hi };
                notifyContentChange();
            }
        }
    }
    else if (id == usePeakDecayId)
    {
        usePeakDecay = (bool) newValue;
    }
    else if (id == useDecibelScaleId || id == useLogarithmicFreqAxisId)
    {
        auto& flag = id == useDecibelScaleId ? useDecibelScale : useLogarithmicFreqAxis;

        if (flag != (bool) newValue)
        {
            flag = (bool) newValue;
            notifyContentChange();
        }
    }
    else if (id == yGammaId)
    {
        yGamma = juce::jlimit (0.1f, 32.0f, finiteOr ((float) newValue, 1.0f));
    }
    else if (id == decayId)
    {
        // Kept below 1, as a factor of 1 would never let an old value fade.
        decay = juce::jlimit (0.0f, 0.99999f, finiteOr ((float) newValue, 0.7f));
    }

    PropertyObject::setProperty (id, newValue);
}

// Works in place: channel 0 comes in as samples and leaves with the spectrum in its first n
// values. The smoothing carries over from call to call in lastValues.
void FFT::transformReadBuffer (juce::AudioSampleBuffer& b)
{
    const auto length = b.getNumSamples();
    const auto n = getFftSize (length);

    if (n < 2 || b.getNumChannels() < 1 || n > length)
        return;

    // Old values belong to other frequencies once the size changes, so the smoothing starts again
    // from zero.
    if (lastValues.getNumSamples() != n)
    {
        lastValues.setSize (1, n);
        lastValues.clear();
    }

    if (window.getNumSamples() != 2 * n)
    {
        // Twice the transform size, with the window in the first half; setProperty() halves this
        // length to get n again.
        window.setSize (1, 2 * n);
        window.clear();
        fillWindow (n);
    }

    const auto hop = juce::roundToInt (overlap * n);
    // Rounded down, so the transform is never longer than n and its output fits the 2 * n floats
    // of a work channel.
    const auto order = (int) std::floor (std::log2 ((double) n));
    juce::dsp::FFT fft (order);
    juce::AudioSampleBuffer work (2, 2 * n);

    auto t = decay;

    // An overlap leads to two passes per buffer, so each one has to fade less. With a decay of 0.7
    // and an overlap of 0.5, t is 1 - 0.3 * 0.5 = 0.85, and two passes keep 0.85 * 0.85, about
    // 0.72.
    if (overlap > 0.0f)
        t = 1.0f - (1.0f - decay) * (1.0f - overlap);

    const auto* input = b.getReadPointer (0);
    auto* last = lastValues.getWritePointer (0);

    for (int s = 0; s <= length - n; s += juce::jmax (1, hop))
    {
        work.clear();
        auto* re = work.getWritePointer (0);
        auto* mag = work.getWritePointer (1);

        juce::FloatVectorOperations::multiply (re, window.getReadPointer (0), input + s, n);
        fft.performRealOnlyForwardTransform (re, true);

        // The transform leaves pairs of real and imaginary parts. Bin k goes to slot k - 1, which
        // leaves out the constant part in bin 0; the slots from n / 2 - 1 on stay zero.
        for (int k = 1; k < n / 2; ++k)
            mag[k - 1] = std::sqrt (re[2 * k] * re[2 * k] + re[2 * k + 1] * re[2 * k + 1]);

        juce::FloatVectorOperations::multiply (mag, 1.0f / (float) n, n);

        for (int i = 0; i < n; ++i)
        {
            // Without peak decay this is a running average. With it, a louder value is taken at
            // once and a quieter one lets the old value fall: 0.8 becomes 0.56 at t = 0.7.
            if (! usePeakDecay)
                last[i] = (1.0f - t) * mag[i] + t * last[i];
            else if (last[i] >= mag[i])
                last[i] *= t;
            else
                last[i] = mag[i];
        }

        if (hop == 0)
            break;
    }

    b.copyFrom (0, 0, lastValues, 0, 0, n);
}

juce::Path FFT::createPath (juce::Range<int>, juce::Range<float>, juce::Rectangle<float> area, double) const
{
    auto* b = getRingBuffer();

    // The frequency mapping divides by the width less 5, so it needs more than that.
    if (b == nullptr || area.getWidth() <= 5.0f)
        return {};

    std::vector<float> values;

    {
        // The values are copied under the lock, so that the longer work on the path doesn't hold
        // it.
        const juce::ScopedLock sl (b->getReadLock());
        const auto& rb = b->getReadBuffer();
        const auto n = juce::jmin (getFftSize (rb.getNumSamples()), rb.getNumSamples());

        if (rb.getNumChannels() < 1 || n < 2)
            return {};

        values.assign (rb.getReadPointer (0), rb.getReadPointer (0) + n);
    }

    const auto n = (int) values.size();
    auto sampleRate = b->getSamplerate();

    // Written as a negation so that NaN is caught as well as zero.
    if (! (sampleRate > 0.0))
        sampleRate = 44100.0;

    const auto width = (double) area.getWidth();
    const auto left = area.getX();

    // Maps 20 Hz to 20 kHz with a margin of 2.5 pixels on each side: at a width of 405, 20 Hz lies
    // at 2.5, 200 Hz at about 135.8 and 20 kHz at 402.5. This adds the left edge, while its
    // inverse fOf expects x without it.
    auto xOf = [&] (double f) { return left + (float) (std::log (f / 20.0) / std::log (1000.0) * (width - 5.0) + 2.5); };
    auto fOf = [&] (double x) { return 20.0 * std::pow (1000.0, (x - 2.5) / (width - 5.0)); };

    auto yOf = [&] (float v)
    {
        if (useDecibelScale && ! decibelRange.isEmpty())
        {
            // Zero has no logarithm, so it counts as -100 dB. In a range of -50 to 0, a value of
            // 0.1 is -20 dB and becomes 0.6 of the height before the gamma.
            const auto db = v > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (v)) : -100.0f;
            v = (decibelRange.clipValue (db) - decibelRange.getStart()) / decibelRange.getLength();
        }

        v = std::pow (v, yGamma);
        const auto y = area.getY() + area.getHeight() * (1.0f - v);
        return std::isfinite (y) ? y : 0.0f;
    };

    // Bin 0 starts at 0 Hz, whose logarithm is minus infinity; such positions become 0.
    auto finiteX = [] (float x) { return std::isfinite (x) ? x : 0.0f; };

    std::vector<juce::Point<float>> points;
    const auto numBins = n / 2;
    auto switchX = area.getRight();

    // the low bins one point each, until two points come closer than 2 pixels
    for (int k = 0; k < numBins; ++k)
    {
        const auto x0 = finiteX (xOf (juce::jmax (0.0, k * sampleRate / n)));
        const auto x1 = juce::jmax (finiteX (xOf ((k + 1) * sampleRate / n)), x0 + 1.0f);
        const juce::Point<float> p ((x0 + x1) * 0.5f, yOf (values[(size_t) k]));

        if (! points.empty() && p.x - points.back().x < 2.0f)
        {
            switchX = p.x;
            break;
        }

        points.push_back (p);
    }

    const auto numLowPoints = points.size();

    // the high range one point every 2 pixels, each the largest bin since the previous one
    int previousIndex = -1;

    for (auto x = (float) juce::roundToInt (switchX); x < area.getRight(); x += 2.0f)
    {
        const auto index = juce::jlimit (0, n - 1, juce::roundToInt (fOf (x - left) / sampleRate * n));
        auto v = values[(size_t) index];

        // Takes in the bins skipped by the step: from index 100 to 104 it also compares 101, 102
        // and 103, so a narrow peak isn't lost. The first point has no predecessor and skips this.
        if (previousIndex >= 0 && index > previousIndex + 1)
            for (int i = previousIndex + 1; i < index; ++i)
                v = juce::jmax (v, values[(size_t) i]);

        previousIndex = index;
        points.push_back ({ x, yOf (v) });
    }

    if (points.empty())
        return {};

    // thinning: an inner point that lies on the line through its neighbours adds nothing
    std::vector<juce::Point<float>> kept;
    std::vector<bool> keptIsLow;

    for (size_t i = 0; i < points.size(); ++i)
    {
        // Both ends are kept, so kept.front() and kept.back() are valid below.
        auto keep = i == 0 || i == points.size() - 1;

        if (! keep)
        {
            const auto a = points[i - 1], c = points[i + 1], q = points[i];
            const auto length = a.getDistanceFrom (c);
            // The cross product over the length is the distance from the line: for (0, 0), (2, 1)
            // and (4, 0) it is 4 / 4 = 1, so the middle point stays. If both neighbours coincide,
            // the distance to one of them is used.
            const auto d = length > 0.0f ? std::abs ((c.x - a.x) * (q.y - a.y) - (c.y - a.y) * (q.x - a.x)) / length
                                         : q.getDistanceFrom (a);
            keep = d > 0.19f;
        }

        if (keep)
        {
            kept.push_back (points[i]);
            keptIsLow.push_back (i < numLowPoints);
        }
    }

    juce::Path p;
    // A lone point at the top makes the bounds of the path reach the top of the area, however low
    // the curve is.
    p.startNewSubPath (left, area.getY());
    p.startNewSubPath (left, area.getBottom());
    p.startNewSubPath (left, area.getBottom());
    p.lineTo (kept.front());

    for (size_t i = 1; i < kept.size(); ++i)
    {
        const auto prev = kept[i - 1];
        const auto cur = kept[i];

        if (keptIsLow[i])
        {
            // The control points keep the height of their own end, so the curve starts and ends
            // level and doesn't overshoot: from (10, 50) to (16, 20) they are (12, 50) and (14,
            // 20).
            const auto dx = (cur.x - prev.x) / 3.0f;
            p.cubicTo (prev.x + dx, prev.y, cur.x - dx, cur.y, cur.x, cur.y);
        }
        else
        {
            p.lineTo (cur);
        }
    }

    // Runs on to the right edge and down to the bottom, so that the closed shape can be filled.
    p.lineTo (area.getRight(), kept.back().y);
    p.lineTo (area.getRight(), area.getBottom());
    p.closeSubPath();
    return p;
}

} // namespace lattix::analyse::Helpers
