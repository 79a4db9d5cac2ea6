#include "app/frontend/OutputDelayLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvo
{
namespace
{
/** Numbers 1, 2, 3... so that every output sample tells which input it came from. */
std::vector<float> ramp (int numSamples, int start = 1)
{
    std::vector<float> v ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
        v[(size_t) i] = (float) (start + i);

    return v;
}

TEST (OutputDelayLine, OutputIsTheInputDelayedByExactlyTheDelay)
{
    for (const int delay : { 0, 1, 37, 1000 })
    {
        OutputDelayLine line;
        line.setDelay (delay);

        // Several blocks, so that the delay also holds across block boundaries.
        std::vector<float> output;

        for (int block = 0; block < 4; ++block)
        {
            auto samples = ramp (300, 1 + block * 300);
            line.processBlock (samples.data(), (int) samples.size());
            output.insert (output.end(), samples.begin(), samples.end());
        }

        for (int i = 0; i < (int) output.size(); ++i)
            ASSERT_EQ (output[(size_t) i], i < delay ? 0.0f : (float) (i - delay + 1)) << "delay " << delay << ", sample " << i;
    }
}

TEST (OutputDelayLine, DelaysAreLimitedToTheBuffer)
{
    OutputDelayLine line;
    line.setDelay (40000);
    EXPECT_EQ (line.getDelay(), OutputDelayLine::maxDelay);

    line.setDelay (-5);
    EXPECT_EQ (line.getDelay(), 0);
}

TEST (OutputDelayLine, AChangeDuringAFadeWaitsForItsEnd)
{
    OutputDelayLine line;
    line.setSampleRate (1000.0);
    line.setFadeTimeMs (10.0);      // 10 samples
    ASSERT_EQ (line.getFadeLength(), 10);

    auto warmUp = ramp (100);
    line.processBlock (warmUp.data(), (int) warmUp.size());

    line.setDelay (20);             // fades from delay 0 to 20 over the next 10 samples
    line.setDelay (0);              // a change back to 0 during the fade is kept, not lost
    EXPECT_EQ (line.getDelay(), 20);

    auto samples = ramp (40, 101);
    line.processBlock (samples.data(), (int) samples.size());

    // First fade: from the undelayed input to the input 20 samples back.
    for (int i = 0; i < 10; ++i)
    {
        const auto alpha = (float) i / 10.0f;
        const auto expected = (1.0f - alpha) * (float) (101 + i) + alpha * (float) (101 + i - 20);
        EXPECT_NEAR (samples[(size_t) i], expected, 1.0e-3f) << i;
    }

    EXPECT_EQ (line.getDelay(), 0);

    // Second fade: back from 20 samples to the undelayed input; then undelayed.
    for (int i = 10; i < 20; ++i)
    {
        const auto alpha = (float) (i - 10) / 10.0f;
        const auto expected = (1.0f - alpha) * (float) (101 + i - 20) + alpha * (float) (101 + i);
        EXPECT_NEAR (samples[(size_t) i], expected, 1.0e-3f) << i;
    }

    for (int i = 20; i < 40; ++i)
        EXPECT_EQ (samples[(size_t) i], (float) (101 + i)) << i;
}

} // namespace
} // namespace orvo
