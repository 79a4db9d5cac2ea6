// The runtime's core object as the engine of the tape saturation patch: its clock, a parameter
// event set for a time starting its change on that sample at any block size, and a fault of
// the patch reported once per engine.
#include "lattix/rnbo/CoreObject.h"
#include "lattix/rnbo/RnboList.h"
#include "lattix/rnbo/RnboTubeTapeSaturation.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace rnbo_core_tests
{
using Patch = RNBO::RnboTubeTapeSaturation;

std::unique_ptr<RNBO::CoreObject> makeCore (double rate, int blockSize)
{
    auto core = std::make_unique<RNBO::CoreObject>();
    core->setPatcher (std::make_unique<Patch>());
    core->prepareToProcess (rate, blockSize, true);
    return core;
}

Patch& patchOf (RNBO::CoreObject& core) { return *static_cast<Patch*> (core.getPatcher()); }

/** Runs a signal through a core in blocks of one size, in place. */
void run (RNBO::CoreObject& core, std::vector<float>& l, std::vector<float>& r, size_t from, size_t to, int blockSize)
{
    for (auto pos = from; pos < to; pos += (size_t) blockSize)
    {
        const auto n = (int) std::min ((size_t) blockSize, to - pos);
        float* channels[2] = { l.data() + pos, r.data() + pos };
        core.process (channels, 2, channels, 2, n);
    }
}

/** Counts the console's reports while it is installed. */
struct CountingConsole  : public RNBO::Console
{
    CountingConsole()           { RNBO::Console::set (this); }
    ~CountingConsole() override { RNBO::Console::set (nullptr); }

    void report (const char* message) override  { messages.push_back (message); }

    std::vector<std::string> messages;
};

TEST (RnboCoreObject, ItsClockAdvancesByEachBlockInMilliseconds)
{
    auto core = makeCore (48000.0, 256);
    EXPECT_EQ (core->getCurrentTime(), 0.0);

    std::vector<float> l (1000), r (1000);
    run (*core, l, r, 0, 1000, 100);
    EXPECT_NEAR (core->getCurrentTime(), 1000.0 / 48.0, 1e-9);

    // a block longer than prepared runs in prepared pieces, and the clock follows all of it
    std::vector<float> l2 (600), r2 (600);
    run (*core, l2, r2, 0, 600, 600);
    EXPECT_NEAR (core->getCurrentTime(), 1600.0 / 48.0, 1e-9);
}

// The mix goes from 0 to 100 % by an event set for a time in milliseconds: the ramp holds the
// old value up to the event's sample, starts from it there and reaches the target 10 ms later,
// whatever the block size and however many blocks ahead the event was set.
TEST (RnboCoreObject, AParameterEventStartsTheMixRampOnItsSample)
{
    struct Case { double rate; int blockSize; double atSample; long long landsOn; };

    const Case cases[] = {
        { 44100.0, 512, 300.0, 300 },
        { 44100.0, 1, 300.0, 300 },
        { 44100.0, 7, 1000.0, 1000 },
        { 44100.0, 64, 0.0, 0 },
        { 44100.0, 4096, 3000.0, 3000 },
        { 48000.0, 100, 250.0, 250 },
        { 48000.0, 256, 255.0, 255 },    // the last sample of a block
        { 48000.0, 256, 256.0, 256 },    // the first of the next
        { 48000.0, 333, 700.4, 700 },    // between two samples: the nearest
        { 48000.0, 333, 700.6, 701 },
        { 44100.0, 128, -50.0, 0 },      // a time past starts at the next block's first sample
    };

    const auto settle = (size_t) 2048;
    std::vector<float> in (settle + 6000);
    juce::Random rnd (65);

    for (auto& x : in)
        x = (rnd.nextFloat() - 0.5f) * 0.8f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, blocks of " << c.blockSize << ", at " << c.atSample);

        // the same signal fully wet from the start, for the end of the ramp
        auto wet = makeCore (c.rate, c.blockSize);
        wet->setParameterValue (Patch::KnbDryWet, 100.0);
        std::vector<float> wetL (in), wetR (in);
        run (*wet, wetL, wetR, 0, in.size(), c.blockSize);

        auto core = makeCore (c.rate, c.blockSize);
        core->setParameterValue (Patch::KnbDryWet, 0.0);
        std::vector<float> l (in), r (in);
        run (*core, l, r, 0, settle, c.blockSize);

        const auto now = core->getCurrentTime();
        EXPECT_NEAR (now, (double) settle * 1000.0 / c.rate, 1e-9);
        core->setParameterValue (Patch::KnbDryWet, 100.0, now + c.atSample * 1000.0 / c.rate);
        EXPECT_EQ (core->getNumPendingEvents(), c.landsOn > 0 ? 1 : 0);
        run (*core, l, r, settle, in.size(), c.blockSize);

        const auto start = (long long) settle + c.landsOn;
        const auto length = (long long) std::llround (c.rate * 0.01);

        for (long long j = 0; j <= start; ++j)
            ASSERT_EQ (l[(size_t) j], in[(size_t) j]) << "dry at " << j;

        EXPECT_NE (l[(size_t) start + 1], in[(size_t) start + 1]) << "the ramp moves right after its start";

        for (long long j = start + length; j < (long long) in.size(); ++j)
        {
            ASSERT_EQ (l[(size_t) j], wetL[(size_t) j]) << "wet at " << j;
            ASSERT_EQ (r[(size_t) j], wetR[(size_t) j]) << "wet at " << j;
        }

        // half way the mix is at the fraction of the ramp run so far
        const auto mid = start + length / 2;
        const auto x = (double) (mid - start) / (double) length;
        const auto expected = std::cos (x * juce::MathConstants<double>::halfPi) * in[(size_t) mid]
                            + std::cos ((x - 1.0) * juce::MathConstants<double>::halfPi) * wetL[(size_t) mid];
        EXPECT_NEAR (l[(size_t) mid], expected, 1e-4);
    }
}

// Mix changes set ahead for their times, one of them cutting a ramp short half way: the samples
// do not depend on how the signal is cut into blocks.
TEST (RnboCoreObject, TimedMixEventsGiveTheSameSamplesAtEveryBlockSize)
{
    const auto length = (size_t) 3 * 4096;
    std::vector<float> in (length);
    juce::Random rnd (650);

    for (auto& x : in)
        x = (rnd.nextFloat() - 0.5f) * 0.8f;

    const auto render = [&] (int blockSize)
    {
        auto core = makeCore (44100.0, blockSize);
        core->setParameterValue (Patch::KnbDryWet, 100.0, 3.0);
        core->setParameterValue (Patch::KnbDryWet, 0.0, 7.0);
        core->setParameterValue (Patch::KnbDryWet, 50.0, 30.0);
        core->setParameterValue (Patch::KnbDryWet, 80.0, 30.0 + 1.0 / 44.1);
        core->setParameterValue (Patch::KnbDryWet, 20.0, 200.0);
        std::vector<float> l (in), r (in);
        run (*core, l, r, 0, length, blockSize);
        EXPECT_EQ (core->getNumPendingEvents(), 0);
        return l;
    };

    const auto expected = render (4096);

    // the start-up fade, then the first ramp from sample 132 and the turn at sample 309
    EXPECT_NE (expected[131], in[131]);
    EXPECT_NE (expected[400], in[400]);

    for (int blockSize : { 1, 2, 7, 64, 132, 133, 333, 512 })
    {
        const auto out = render (blockSize);

        for (size_t i = 0; i < length; ++i)
            ASSERT_EQ (out[i], expected[i]) << "block size " << blockSize << ", sample " << i;
    }
}

TEST (RnboCoreObject, EventsSetForTheSameBlockStartInTheirOrder)
{
    auto core = makeCore (44100.0, 512);
    std::vector<float> l (512), r (512);
    run (*core, l, r, 0, 512, 512);

    // the later-set event for an earlier time still comes first; two for one time keep order
    const auto t = core->getCurrentTime();
    core->setParameterValue (Patch::KnbInput, 6.0, t + 200.0 / 44.1);
    core->setParameterValue (Patch::KnbInput, -6.0, t + 100.0 / 44.1);
    core->setParameterValue (Patch::KnbOutput, 3.0, t + 300.0 / 44.1);
    core->setParameterValue (Patch::KnbOutput, -3.0, t + 300.0 / 44.1);
    EXPECT_EQ (core->getNumPendingEvents(), 4);
    EXPECT_EQ (core->getParameterValue (Patch::KnbInput), 0.0) << "nothing changes before its block";

    run (*core, l, r, 0, 512, 512);
    EXPECT_EQ (core->getNumPendingEvents(), 0);
    EXPECT_EQ (core->getParameterValue (Patch::KnbInput), 6.0);
    EXPECT_EQ (core->getParameterValue (Patch::KnbOutput), -3.0);
}

TEST (RnboCoreObject, AFullQueueHandsOverItsEarliestEventRatherThanLosingOne)
{
    auto core = makeCore (44100.0, 64);

    for (int i = 0; i < 200; ++i)
        core->setParameterValue (Patch::KnbInput, (double) (i % 40), 1000.0 + i);

    EXPECT_EQ (core->getNumPendingEvents(), 128);

    std::vector<float> l (64), r (64);

    while (core->getNumPendingEvents() > 0)
        run (*core, l, r, 0, 64, 64);

    EXPECT_EQ (core->getParameterValue (Patch::KnbInput), (double) (199 % 40));
}

// A list read past its end reads 0 and reports "list index out of range" through the engine of
// the patch, which passes on its first fault only; another engine reports its own.
TEST (RnboCoreObject, AListReadPastItsEndIsReportedOncePerEngine)
{
    CountingConsole console;
    auto core = makeCore (44100.0, 64);
    auto other = makeCore (44100.0, 64);
    EXPECT_TRUE (console.messages.empty()) << "initialisation reads its lists within their length";

    // a pair list lacking the time of its second target: that time reads 0, a ramp of one sample
    double pairs[] = { 0.2, 5.0, 0.8 };
    std::vector<float> l (64), r (64);
    run (*core, l, r, 0, 64, 64);
    auto& patch = patchOf (*core);

    RNBO::number_list first (pairs, 3, nullptr);
    patch.sendMixList (first);
    ASSERT_EQ (console.messages.size(), 1u);
    EXPECT_EQ (console.messages[0], "list index out of range");
    EXPECT_TRUE (core->hasReportedError());

    std::vector<float> l2 (512), r2 (512);
    run (*core, l2, r2, 0, 512, 64);
    EXPECT_FLOAT_EQ (patch.getMixRamp().getValue(), 0.8f) << "5 ms to 0.2, then the missing time read as 0: one sample";
    EXPECT_EQ (patch.getMixRamp().getDefaultTime(), 0.0) << "the last time read becomes the default";

    RNBO::number_list again (pairs, 3, nullptr);
    patch.sendMixList (again);
    EXPECT_EQ (console.messages.size(), 1u) << "only the first fault of an engine is reported";

    RNBO::number_list elsewhere (pairs, 3, nullptr);
    patchOf (*other).sendMixList (elsewhere);
    EXPECT_EQ (console.messages.size(), 2u);
    EXPECT_FALSE (RNBO::CoreObject().hasReportedError());
}

} // namespace rnbo_core_tests
