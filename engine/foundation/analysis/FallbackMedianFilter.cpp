/*
 * Runs a sliding median over a float buffer. process fills a window around the first sample, then
 * swaps one value out and one in for each later sample, which avoids sorting the window again. The
 * window is split into two ordered halves with nothing in lowerHalf above anything in upperHalf;
 * insert and remove keep it so, and the median is the largest value of lowerHalf. The sample count
 * has to be set before process runs.
 */
#include "engine/foundation/analysis/FallbackMedianFilter.h"

#include <cmath>

namespace orvo
{

// Sorts NaN after all numbers and treats two NaNs as equal. A plain a < b would break the ordering
// the halves need, and remove might not find a NaN again.
bool FallbackMedianFilter::TotalLess::operator() (float a, float b) const noexcept
{
    if (std::isnan (a))
        return false;

    return std::isnan (b) || a < b;
}

//==============================================================================
FallbackMedianFilter::FallbackMedianFilter (int length)
    : windowLength (juce::jmax (1, length))
{
}

FallbackMedianFilter::~FallbackMedianFilter()
{
    reset();
}

void FallbackMedianFilter::reset()
{
    upperHalf.clear();
    lowerHalf.clear();
}

void FallbackMedianFilter::setNumSamples (int newNumSamples)
{
    numSamples = newNumSamples;
}

void FallbackMedianFilter::process (const float* input, float* output)
{
    if (numSamples <= 0 || input == nullptr || output == nullptr)
        return;

    // Reading ahead of the write position would see outputs instead of inputs.
    jassert (output + numSamples <= input || input + numSamples <= output);

    reset();

    const auto n = numSamples;
    const auto halfLength = windowLength / 2;

    auto valueAt = [input, n] (int index)
    {
        // Positions outside the buffer count as zero, which affects the ends: length 3 over 5, 1,
        // 4 gives 1, 4, 1.
        return (index >= 0 && index < n) ? input[index] : 0.0f;
    };

    for (int i = 0; i < windowLength; ++i)
        insert (valueAt (i - halfLength));

    output[0] = getMedian();

    for (int k = 1; k < n; ++k)
    {
        const auto leaving = valueAt (k - 1 - halfLength);
        const auto entering = valueAt (k - halfLength + windowLength - 1);

        // With a single value in the window, removing first would leave nothing to compare
        // the entering value with.
        if (windowLength == 1)
        {
            insert (entering);
            remove (leaving);
        }
        else
        {
            remove (leaving);
            insert (entering);
        }

        output[k] = getMedian();
    }
}

//==============================================================================
void FallbackMedianFilter::insert (float value)
{
    const TotalLess less;

    if (! lowerHalf.empty() && less (*lowerHalf.rbegin(), value))
    {
        upperHalf.insert (value);

        // A full window meets both size limits exactly: length 5 holds three values below and two
        // above, length 4 holds two and two, so an even length yields the lower middle value.
        if ((int) upperHalf.size() > windowLength / 2)
            moveSmallestUpperToLower();
    }
    else
    {
        lowerHalf.insert (value);

        if ((int) lowerHalf.size() > (windowLength + 1) / 2)
            moveLargestLowerToUpper();
    }
}

void FallbackMedianFilter::remove (float value)
{
    if (auto it = upperHalf.find (value); it != upperHalf.end())
    {
        upperHalf.erase (it);
    }
    else if (auto lowerIt = lowerHalf.find (value); lowerIt != lowerHalf.end())
    {
        lowerHalf.erase (lowerIt);
    }
    else
    {
        jassertfalse; // the leaving value was never inserted
    }

    // insert puts a value into an empty lowerHalf without comparing it with upperHalf, so leaving
    // the lower half empty here could break the order between them.
    if (lowerHalf.empty() && ! upperHalf.empty())
        moveSmallestUpperToLower();
}

void FallbackMedianFilter::moveSmallestUpperToLower()
{
    auto node = upperHalf.extract (upperHalf.begin());
    lowerHalf.insert (std::move (node));
}

void FallbackMedianFilter::moveLargestLowerToUpper()
{
    auto node = lowerHalf.extract (std::prev (lowerHalf.end()));
    upperHalf.insert (std::move (node));
}

float FallbackMedianFilter::getMedian() const noexcept
{
    return lowerHalf.empty() ? 0.0f : *lowerHalf.rbegin();
}

} // namespace orvo
