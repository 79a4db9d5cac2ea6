/*
 * Checks the median filter that MedianFilter::create() returns against hand-worked windows,
 * against a plain sort of every window, and at its edges: consecutive blocks, no block length,
 * window lengths below one, and NaN. Most tests go through runMedian(), which sets the block
 * length, resets and processes one block. Outputs are compared exactly, since a lower median is
 * always one of the window's own values and never an average.
 */
#include "engine/foundation/analysis/FallbackMedianFilter.h"
#include "engine/foundation/analysis/MedianFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    std::vector<float> runMedian (int windowLength, const std::vector<float>& input)
    {
        auto filter = orvo::MedianFilter::create (windowLength);
        std::vector<float> output (input.size(), -1.0f);

        filter->setNumSamples ((int) input.size());
        filter->reset();
        filter->process (input.data(), output.data());
        return output;
    }

    // Sorts every zero-padded window and takes its lower median.
    std::vector<float> sortedWindowMedian (int w, const std::vector<float>& input)
    {
        // The window starts w / 2 samples before k, so an even one reaches further back than
        // ahead: w = 4 covers k - 2 to k + 1. The index (w + 1) / 2 - 1 is then 1, the second
        // smallest of four; for w = 3 it is also 1, the true middle.
        const int n = (int) input.size();
        std::vector<float> output;

        for (int k = 0; k < n; ++k)
        {
            std::vector<float> window;

            for (int j = k - w / 2; j < k - w / 2 + w; ++j)
                window.push_back (j >= 0 && j < n ? input[(size_t) j] : 0.0f);

            std::sort (window.begin(), window.end());
            output.push_back (window[(size_t) ((w + 1) / 2 - 1)]);
        }

        return output;
    }
}

TEST (MedianFilter, KnownWindowsGiveTheirLowerMediansWithZeroPadding)
{
    struct Case { const char* name; int window; std::vector<float> input, expected; };

    // In the even case the first window is 0, 0, 4, 4, whose lower middle is 0, and the next is 0,
    // 4, 4, 4, which gives 4. With window 7 every position sees all three samples and four zeros,
    // so the fourth smallest is 0.
    const Case cases[] =
    {
        { "odd window sees padding at both ends", 3, { 1, 5, 2, 8, 3 },  { 1, 2, 5, 3, 3 } },
        { "window of one copies",                 1, { 3, -1, 7, 0.5f }, { 3, -1, 7, 0.5f } },
        { "even window takes the lower middle",   4, { 4, 4, 4, 4 },     { 0, 4, 4, 4 } },
        { "window mostly padding gives zeros",    7, { 5, 6, 7 },        { 0, 0, 0 } },
        { "window longer than the block",         5, { 5, 6, 7 },        { 5, 5, 5 } },
        { "negative values sort below padding",   3, { -2, -3, -1 },     { -2, -2, -1 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (runMedian (c.window, c.input), c.expected) << c.name;
}

TEST (MedianFilter, MatchesSortingEveryWindowForManyLengths)
{
    // The fixed seed makes every run see the same input: whole numbers from -10 to 10.
    juce::Random random (42);
    std::vector<float> input (200);

    for (auto& v : input)
        v = (float) random.nextInt (21) - 10.0f;   // many equal values on purpose

    for (int w = 1; w <= 40; ++w)
        EXPECT_EQ (runMedian (w, input), sortedWindowMedian (w, input)) << "window " << w;

    // The first two lengths lie at the block length of 200. With 401 and 500 every window holds
    // the whole input and at least 201 zeros, so the median is 0 throughout.
    for (int w : { 199, 200, 401, 500 })
        EXPECT_EQ (runMedian (w, input), sortedWindowMedian (w, input)) << "window " << w;
}

TEST (MedianFilter, EachBlockStartsFromItsOwnPadding)
{
    auto filter = orvo::MedianFilter::create (3);
    // Larger than anything in the second block: a 9 left in place of the padding would make its
    // first window 9, 1, 5 and the median 5 instead of 1.
    const std::vector<float> first { 9, 9, 9, 9 };
    const std::vector<float> second { 1, 5, 2, 8, 3 };
    std::vector<float> output (5);

    filter->setNumSamples (4);
    filter->process (first.data(), output.data());

    // No reset in between: the window of the first block must not leak into the second.
    filter->setNumSamples (5);
    filter->process (second.data(), output.data());

    EXPECT_EQ (output, (std::vector<float> { 1, 2, 5, 3, 3 }));
}

TEST (MedianFilter, DoesNothingBeforeTheBlockLengthIsSet)
{
    auto filter = orvo::MedianFilter::create (3);
    const std::vector<float> input { 1, 2, 3 };
    // No median of this input is -1, so any write to the output would show.
    std::vector<float> output (3, -1.0f);

    filter->process (input.data(), output.data());

    EXPECT_EQ (output, (std::vector<float> { -1, -1, -1 }));
}

TEST (MedianFilter, WindowLengthsBelowOneCopyTheInput)
{
    const std::vector<float> input { 4, -2, 8 };

    for (int w : { 0, -5 })
    {
        // The clamped length is read from the fallback class directly, while the next check goes
        // through create().
        EXPECT_EQ (orvo::FallbackMedianFilter (w).getWindowLength(), 1);
        EXPECT_EQ (runMedian (w, input), input) << "window " << w;
    }
}

TEST (MedianFilter, NaNInTheInputSortsAboveNumbers)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto output = runMedian (3, { 1, nan, 2, nan, nan, 3 });

    // Stops the test here on a wrong size, before the elements are indexed. They are checked one
    // by one because NaN never equals itself, so comparing whole vectors would fail.
    ASSERT_EQ (output.size(), 6u);
    EXPECT_EQ (output[0], 1.0f);    // 0, 1, NaN
    EXPECT_EQ (output[1], 2.0f);    // 1, 2, NaN
    // The windows at 2, 3 and 4 each hold two NaNs and one number, so the middle value is NaN.
    EXPECT_TRUE (std::isnan (output[2]));
    EXPECT_TRUE (std::isnan (output[3]));
    EXPECT_TRUE (std::isnan (output[4]));
    EXPECT_EQ (output[5], 3.0f);    // 0, 3, NaN
}
