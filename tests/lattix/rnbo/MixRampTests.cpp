// The mix ramp's segments: a new value starts on its sample from the value reached there, a
// list of pairs runs through each target, and a default time of 0 sets a value at once.
#include "lattix/rnbo/MixRamp.h"

#include <gtest/gtest.h>

#include <vector>

namespace rnbo_mix_ramp_tests
{
using RNBO::MixRamp;

/** Renders samples [from, to) of the ramp's timeline in blocks of one size. */
std::vector<float> render (MixRamp& ramp, std::int64_t from, std::int64_t to, int blockSize = 64)
{
    std::vector<float> out ((size_t) (to - from));

    for (auto pos = from; pos < to; pos += blockSize)
        ramp.render (out.data() + (pos - from), (int) std::min<std::int64_t> (blockSize, to - pos), pos);

    return out;
}

TEST (RnboMixRamp, ANewValueStartsOnItsSampleAndLandsOnItsTarget)
{
    for (int blockSize : { 1, 13, 64, 1000 })
    {
        MixRamp ramp;
        ramp.setTarget (1.0f, 100, 0, 44100.0, nullptr);
        const auto out = render (ramp, 0, 1000, blockSize);

        for (int i = 0; i <= 100; ++i)
            ASSERT_EQ (out[(size_t) i], 0.0f) << i;

        EXPECT_NEAR (out[101], 1.0f / 441.0f, 1e-7f);
        EXPECT_NEAR (out[320], 220.0f / 441.0f, 1e-5f);
        EXPECT_LT (out[540], 1.0f);

        for (int i = 541; i < 1000; ++i)
            ASSERT_EQ (out[(size_t) i], 1.0f) << "exactly on the target from 441 samples after the start, " << i;

        EXPECT_EQ (ramp.getNumPendingSegments(), 0);
    }
}

TEST (RnboMixRamp, AValueMidRampStartsFromTheValueReached)
{
    MixRamp ramp;
    ramp.setTarget (1.0f, 0, 0, 44100.0, nullptr);
    auto first = render (ramp, 0, 64);

    // at sample 200 of the ramp (in the next block) the mix turns back towards 0
    ramp.setTarget (0.0f, 200, 64, 44100.0, nullptr);
    const auto out = render (ramp, 64, 1000);
    const auto at = [&] (int i) { return out[(size_t) i - 64]; };

    EXPECT_NEAR (first[63], 63.0f / 441.0f, 1e-5f);
    EXPECT_NEAR (at (150), 150.0f / 441.0f, 1e-5f);
    EXPECT_NEAR (at (200), 200.0f / 441.0f, 1e-5f);
    EXPECT_LT (at (201), at (200));
    EXPECT_NEAR (at (420), (200.0f / 441.0f) * (1.0f - 220.0f / 441.0f), 1e-5f);
    EXPECT_EQ (at (641), 0.0f);
    EXPECT_EQ (at (999), 0.0f);
}

// Many changes on one sample before it runs, as a long block of the core brings them: each
// takes the place of the ramp the last one began there, so the list holds one ramp, starting
// from the value held up to that sample exactly, and the last change alone is heard.
TEST (RnboMixRamp, ChangesOnOneSampleTakeThePlaceOfTheRampBegunThere)
{
    for (int blockSize : { 1, 64 })
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << blockSize);
        MixRamp ramp, once;
        ramp.setTarget (0.5f, 0, 0, 44100.0, nullptr);
        once.setTarget (0.5f, 0, 0, 44100.0, nullptr);
        render (ramp, 0, 640, blockSize);
        render (once, 0, 640, blockSize);

        for (int k = 0; k < 300; ++k)
            ramp.setTarget ((float) (k % 7) / 7.0f, 700, 640, 44100.0, nullptr);

        once.setTarget ((float) (299 % 7) / 7.0f, 700, 640, 44100.0, nullptr);
        EXPECT_EQ (ramp.getNumPendingSegments(), once.getNumPendingSegments());
        EXPECT_EQ (render (ramp, 640, 2000, blockSize), render (once, 640, 2000, blockSize));
    }
}

TEST (RnboMixRamp, PairsRunThroughEachTargetAndTheLastTimeBecomesTheDefault)
{
    MixRamp ramp;
    double pairs[] = { 1.0, 1.0, 0.5, 2.0 };    // to 1 in 1 ms, then to 0.5 in 2 ms
    RNBO::number_list targets (pairs, 4);
    ramp.setTargets (targets, 10, 0, 48000.0);
    const auto out = render (ramp, 0, 400);

    EXPECT_EQ (out[10], 0.0f);
    EXPECT_EQ (out[58], 1.0f);
    EXPECT_NEAR (out[58 + 48], 0.75f, 1e-5f);
    EXPECT_EQ (out[154], 0.5f);
    EXPECT_EQ (out[399], 0.5f);
    EXPECT_EQ (ramp.getDefaultTime(), 2.0);

    // one value now ramps over the kept time: 96 samples
    ramp.setTarget (0.0f, 400, 400, 48000.0, nullptr);
    const auto next = render (ramp, 400, 600);
    EXPECT_NEAR (next[48], 0.25f, 1e-5f);
    EXPECT_EQ (next[96], 0.0f);
}

TEST (RnboMixRamp, WithADefaultTimeOfZeroAValueIsSetAtOnce)
{
    MixRamp ramp;
    double pairs[] = { 0.3, 0.0 };
    RNBO::number_list targets (pairs, 2);
    ramp.setTargets (targets, 0, 0, 44100.0);
    EXPECT_EQ (ramp.getDefaultTime(), 0.0);
    render (ramp, 0, 64);
    EXPECT_EQ (ramp.getValue(), 0.3f);

    // a list whose last time is 0 leaves a ramp pending and the default at 0: the next single
    // value drops that ramp and is set at once
    double slow[] = { 1.0, 100.0, 0.5, 0.0 };
    RNBO::number_list slowList (slow, 4);
    ramp.setTargets (slowList, 64, 64, 44100.0);
    render (ramp, 64, 128);
    EXPECT_GT (ramp.getNumPendingSegments(), 0);
    double one[] = { 0.9 };
    RNBO::number_list single (one, 1);
    ramp.setTargets (single, 128, 128, 44100.0);
    EXPECT_EQ (ramp.getNumPendingSegments(), 0);
    EXPECT_EQ (render (ramp, 128, 192), std::vector<float> (64, 0.9f));
}

} // namespace rnbo_mix_ramp_tests
