#pragma once

#include "engine/foundation/analysis/MedianFilter.h"

#include <set>

namespace orvo
{

/** The engine's running median: two ordered halves of the window, so that each step of the
    window costs O(log w) instead of a sort per output.

    The lower half holds (w + 1) / 2 values and the upper half w / 2; the median is the
    largest value of the lower half, which for an even window is the lower of the two middle
    values. NaN is ordered above every number, so a NaN in the input never breaks the halves.
*/
class FallbackMedianFilter  : public MedianFilter::Base
{
public:
    /** Window lengths below 1 act as 1 (the filter then copies its input). */
    explicit FallbackMedianFilter (int windowLength);
    ~FallbackMedianFilter() override;

    void reset() override;
    void setNumSamples (int newNumSamples) override;

    /** Runs the median over one block; the halves are emptied first, so every block starts
        from its own padding. Does nothing before setNumSamples().
    */
    void process (const float* input, float* output) override;

    int getWindowLength() const noexcept     { return windowLength; }

private:
    /** A strict weak order for floats that puts NaN above every number. */
    struct TotalLess
    {
        bool operator() (float a, float b) const noexcept;
    };

    using Half = std::multiset<float, TotalLess>;

    void insert (float value);
    void remove (float value);
    void moveSmallestUpperToLower();
    void moveLargestLowerToUpper();
    float getMedian() const noexcept;

    Half upperHalf, lowerHalf;
    const int windowLength;
    int numSamples = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FallbackMedianFilter)
};

} // namespace orvo
