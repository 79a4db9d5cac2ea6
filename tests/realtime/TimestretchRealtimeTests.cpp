#include "engine/sampler/stretch/timestretch_holder.h"
#include "tests/realtime/support/RealtimeWatch.h"

#include <gtest/gtest.h>

using orvo::testing::RealtimeWatch;

/** A voice stretches on the audio thread: the holder's process and transpose calls, with the
    default engine behind them, take no memory and wait for nothing, whatever the ratio, the
    block length or the pitch.
*/
TEST (RealtimeGuardTimestretch, StretchingAndTransposingNeitherAllocateNorWait)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    orvo::timestretch_holder holder (true);
    holder.configure (2, 44100.0);

    constexpr int maxBlock = 10000;
    std::vector<float> inLeft (2 * maxBlock), inRight (2 * maxBlock), outLeft (2 * maxBlock), outRight (2 * maxBlock);

    for (size_t i = 0; i < inLeft.size(); ++i)
        inLeft[i] = inRight[i] = 0.3f * (float) std::sin (0.05 * (double) i);

    std::vector<float> resampleMemory (4 * maxBlock);

    const struct { int numInput; int numOutput; double semitones; double resampleRatio; } blocks[] =
    {
        { 512, 512, 0.0, 1.0 },
        { 256, 512, 12.0, 1.0 },
        { 1024, 512, -12.0, 1.0 },
        { 7, 3, 5.0, 1.0 },
        { 9000, 4500, 0.0, 1.0 },       // longer than the engine takes in one pass
        { 512, 512, 3.0, 0.5 },
        { 300, 600, -7.0, 2.0 },
    };

    RealtimeWatch::forgetCallSites();
    orvo::testing::RealtimeCounts counts;

    for (int round = 0; round < 3; ++round)
    {
        for (const auto& b : blocks)
        {
            const float* input[] = { inLeft.data(), inRight.data() };
            float* output[] = { outLeft.data(), outRight.data() };

            RealtimeWatch watch;
            holder.setResampleBuffer (b.resampleRatio, resampleMemory.data(), (int) resampleMemory.size());
            holder.setTransposeSemitones (b.semitones, 0.0);
            juce::ignoreUnused (holder.getLatency (1.0));
            holder.process (input, b.numInput, output, b.numOutput);
            counts += watch.getCounts();
        }
    }

    EXPECT_TRUE (counts.isClean()) << counts.toString();

    for (const auto& site : RealtimeWatch::getCallSites())
        ADD_FAILURE() << site.describe ("process");
}
