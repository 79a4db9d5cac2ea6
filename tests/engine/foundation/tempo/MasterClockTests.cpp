/*
 * Drives a tempo clock block by block and checks which source it follows, where it reports grid
 * events and how it stops. A block takes one of two paths: processAndCheckGrid advances the
 * clock's own position, while updateFromExternalPlayHead takes the position from the host.
 * shouldCreateInternalInfo tells the caller which path to use for a block. Starts and stops
 * requested through changeState are checked after a further block has run, so the order of calls
 * matters throughout. Offsets are worked out at 44100 Hz and 120 bpm, where a quarter lasts 22050
 * samples.
 */
#include "engine/foundation/tempo/MasterClock.h"

#include <gtest/gtest.h>

namespace
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 512;
    // Index of "1/4" in the TempoSyncer table, so grid lines fall on whole ppq values.
    constexpr int quarterIndex = 5;
    constexpr double samplesPerQuarter = 22050.0; // at 120 bpm

    // The tempo is fixed at 120 because samplesPerQuarter holds only at that tempo; a test that
    // needs another one changes bpm afterwards.
    orvo::MasterClock::PositionInfo hostAt (double quarters, bool playing)
    {
        orvo::MasterClock::PositionInfo info;
        info.bpm = 120.0;
        info.ppqPosition = quarters;
        info.isPlaying = playing;
        return info;
    }

    // Shares its name with the class under test, which is why the tests write orvo::MasterClock in
    // full. SetUp picks no sync mode, so each test that needs the clock active has to set one
    // first.
    class MasterClock  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            clock.prepareToPlay (sampleRate, blockSize);
            clock.setBpm (120.0);
        }

        /** One block as the owner runs it on its internal clock. */
        orvo::MasterClock::GridInfo runInternalBlock (const orvo::MasterClock::PositionInfo& host)
        {
            return clock.processAndCheckGrid (blockSize, host);
        }

        orvo::MasterClock clock;
        const orvo::MasterClock::PositionInfo stoppedHost = hostAt (0.0, false);
    };
}

TEST_F (MasterClock, InternalStartReportsGridEventsOneGridLengthApart)
{
    clock.setSyncMode (orvo::MasterClock::InternalOnly);
    clock.setEnableGrid (true, quarterIndex);

    // The arguments are the sample offset within the block, whether the request is internal, and
    // whether it is a start. The offset comes back as the timestamp of the first grid event.
    ASSERT_TRUE (clock.changeState (100, true, true));
    const auto first = runInternalBlock (stoppedHost);

    EXPECT_TRUE (first.change);
    EXPECT_TRUE (first.firstGridEventInPlayback);
    EXPECT_EQ (first.timestamp, 100);
    EXPECT_EQ (first.gridIndex, 0);

    // Follow the blocks until the next event and measure its distance from the first.
    for (int block = 1; block < 100; ++block)
    {
        const auto info = runInternalBlock (stoppedHost);

        if (info.change)
        {
            // The second event is due at sample 100 + 22050 = 22150. That is block 43, which
            // starts at 43 * 512 = 22016, with timestamp 134: 22016 + 134 - 100 = 22050.
            EXPECT_EQ (block * blockSize + info.timestamp - 100, static_cast<int> (samplesPerQuarter));
            EXPECT_EQ (info.gridIndex, 1);
            EXPECT_FALSE (info.firstGridEventInPlayback);
            return;
        }
    }

    FAIL() << "no second grid event";
}

TEST_F (MasterClock, InternalPlayHeadCountsQuartersFromTheStart)
{
    clock.setSyncMode (orvo::MasterClock::InternalOnly);
    ASSERT_TRUE (clock.changeState (0, true, true));

    for (int i = 0; i < 100; ++i)
        runInternalBlock (stoppedHost);

    const auto position = clock.createInternalPlayHead();
    EXPECT_TRUE (position.isPlaying);
    EXPECT_EQ (position.timeInSamples, 100 * blockSize);
    EXPECT_EQ (position.timeSigNumerator, 4);
    EXPECT_EQ (position.timeSigDenominator, 4);

    // Whole milliseconds: 51200 samples are 1160 ms, 2.32 quarters at 500 ms each.
    EXPECT_DOUBLE_EQ (position.ppqPosition, 1160.0 / 500.0);
    // Unlike ppqPosition, this value is not cut to whole milliseconds: 51200 / 22050 is about
    // 2.32200, not 2.32.
    EXPECT_NEAR (clock.getQuartersSince (0), 51200.0 / samplesPerQuarter, 1e-9);

    // The stop is checked only after another block has been processed.
    ASSERT_TRUE (clock.changeState (0, true, false));
    runInternalBlock (stoppedHost);
    EXPECT_FALSE (clock.isPlaying());
}

TEST_F (MasterClock, ExternalOnlyIgnoresAnInternalStartWhileTheHostPlays)
{
    clock.setSyncMode (orvo::MasterClock::ExternalOnly);
    const auto host = hostAt (0.0, true);

    ASSERT_FALSE (clock.shouldCreateInternalInfo (host));
    clock.updateFromExternalPlayHead (host, blockSize);
    ASSERT_TRUE (clock.isPlaying());

    // The refused request must leave the transport alone: the clock goes on playing from the host.
    EXPECT_FALSE (clock.changeState (0, true, true));
    EXPECT_FALSE (clock.shouldCreateInternalInfo (host));
    EXPECT_TRUE (clock.isPlaying());
}

TEST_F (MasterClock, PreferInternalRefusesExternalStartAndStopsWhenTheHostStops)
{
    clock.setSyncMode (orvo::MasterClock::PreferInternal);
    ASSERT_TRUE (clock.changeState (0, true, true));

    // The host plays meanwhile; the internal clock keeps going.
    const auto playingHost = hostAt (0.0, true);
    runInternalBlock (playingHost);
    auto position = clock.createInternalPlayHead();
    // Takes the position by reference and may edit it, so it has to run after
    // createInternalPlayHead and before the position is used.
    clock.checkInternalClockForExternalStop (position, playingHost);
    ASSERT_TRUE (clock.isPlaying());

    EXPECT_FALSE (clock.changeState (0, false, true));

    // The host stops: this block's position is not playing, the clock is idle from the next.
    runInternalBlock (stoppedHost);
    position = clock.createInternalPlayHead();
    clock.checkInternalClockForExternalStop (position, stoppedHost);
    EXPECT_FALSE (position.isPlaying);
    // Only the position handed out has changed so far; the clock itself goes idle when the next
    // block is processed.
    EXPECT_TRUE (clock.isPlaying());

    runInternalBlock (stoppedHost);
    EXPECT_FALSE (clock.isPlaying());
}

TEST_F (MasterClock, PreferExternalHandsTheTransportBetweenInternalClockAndHost)
{
    for (bool stopInternalOnExternalStop : { false, true })
    {
        SCOPED_TRACE (stopInternalOnExternalStop ? "internal clock stops with the host" : "internal clock takes over");

        // A new clock for each pass, so that no transport state carries over from the previous
        // one; the fixture's clock is not used here.
        orvo::MasterClock c;
        c.prepareToPlay (sampleRate, blockSize);
        c.setSyncMode (orvo::MasterClock::PreferExternal);
        c.setEnableGrid (true, quarterIndex);
        c.setStopInternalClockOnExternalStop (stopInternalOnExternalStop);

        // Internal start while the host is stopped.
        ASSERT_TRUE (c.shouldCreateInternalInfo (stoppedHost));
        ASSERT_TRUE (c.changeState (0, true, true));
        c.processAndCheckGrid (blockSize, stoppedHost);
        ASSERT_TRUE (c.isPlaying());

        // Host start: the host takes over with a first grid event numbered 0.
        const auto playingHost = hostAt (3.5, true);
        ASSERT_FALSE (c.shouldCreateInternalInfo (playingHost));
        // 3.5 lies halfway between two quarter lines, so this event comes from the hand-over and
        // not from a line being crossed. Compare FollowsTheHostsGridLines, where a plain host
        // start at 0.5 reports no event.
        const auto handOver = c.updateFromExternalPlayHead (playingHost, blockSize);
        EXPECT_TRUE (handOver.change);
        EXPECT_TRUE (handOver.firstGridEventInPlayback);
        EXPECT_EQ (handOver.gridIndex, 0);
        EXPECT_FALSE (c.shouldCreateInternalInfo (stoppedHost)); // in ExternalClockPlay

        // Host stop.
        c.updateFromExternalPlayHead (hostAt (3.6, false), blockSize);
        EXPECT_EQ (c.isPlaying(), ! stopInternalOnExternalStop);
        EXPECT_TRUE (c.shouldCreateInternalInfo (stoppedHost));
    }
}

TEST_F (MasterClock, FollowsTheHostsGridLines)
{
    clock.setSyncMode (orvo::MasterClock::ExternalOnly);
    clock.setEnableGrid (true, quarterIndex);

    // Starting off the grid: the next line is flagged as the first of the playback.
    const auto start = clock.updateFromExternalPlayHead (hostAt (0.5, true), blockSize);
    EXPECT_FALSE (start.change);

    const auto step = blockSize / samplesPerQuarter;
    // 100 samples ahead of the line at quarter 1, so the crossing is expected at offset 100 of the
    // block that starts here.
    const auto beforeLine = 1.0 - 100.0 / samplesPerQuarter;
    // Places the clock exactly one block before the crossing block, so that the two are continuous
    // and the crossing must not count as a jump.
    clock.updateFromExternalPlayHead (hostAt (beforeLine - step, true), blockSize);
    const auto crossing = clock.updateFromExternalPlayHead (hostAt (beforeLine, true), blockSize);

    EXPECT_TRUE (crossing.change);
    EXPECT_EQ (crossing.gridIndex, 1);
    // One sample of tolerance, since the offset is derived from a ppq value in floating point.
    EXPECT_NEAR (crossing.timestamp, 100, 1);
    EXPECT_TRUE (crossing.firstGridEventInPlayback);
    EXPECT_FALSE (crossing.resync);

    // This block starts 412 samples past the line and the next line is more than 21000 samples
    // away.
    const auto next = clock.updateFromExternalPlayHead (hostAt (beforeLine + step, true), blockSize);
    EXPECT_FALSE (next.change);
}

TEST_F (MasterClock, GridLineAtTheBlocksEndStaysInsideTheBlock)
{
    clock.setSyncMode (orvo::MasterClock::ExternalOnly);
    clock.setEnableGrid (true, quarterIndex);
    clock.updateFromExternalPlayHead (hostAt (0.0, true), blockSize);

    // The line is exactly 512 samples after the block's start, one past the last valid offset of
    // 511. The event must still be reported, with an offset a caller can use as an index into the
    // block.
    const auto info = clock.updateFromExternalPlayHead (hostAt (1.0 - blockSize / samplesPerQuarter, true), blockSize);
    ASSERT_TRUE (info.change);
    EXPECT_GE (info.timestamp, 0);
    EXPECT_LT (info.timestamp, blockSize);
}

TEST_F (MasterClock, HostPositionJumpingBackwardsSetsResync)
{
    clock.setSyncMode (orvo::MasterClock::ExternalOnly);

    const auto position = 10.0;
    clock.updateFromExternalPlayHead (hostAt (position, true), blockSize);

    const auto forward = clock.updateFromExternalPlayHead (hostAt (position + blockSize / samplesPerQuarter, true), blockSize);
    EXPECT_FALSE (forward.resync);

    // The previous block started at +512 samples and this one at +511: going back by a single
    // sample is enough for a resync.
    const auto backwards = clock.updateFromExternalPlayHead (hostAt (position + (blockSize - 1) / samplesPerQuarter, true), blockSize);
    EXPECT_TRUE (backwards.resync);
}

TEST_F (MasterClock, InactiveClockReportsNothing)
{
    clock.setEnableGrid (true, quarterIndex);

    EXPECT_FALSE (clock.changeState (0, true, true));
    EXPECT_FALSE (clock.shouldCreateInternalInfo (stoppedHost));

    // The host moves from quarter 0 to 4.9 and so passes several grid lines; an active clock would
    // have events to report.
    for (int i = 0; i < 50; ++i)
    {
        const auto internal = runInternalBlock (hostAt (i * 0.1, true));
        const auto external = clock.updateFromExternalPlayHead (hostAt (i * 0.1, true), blockSize);
        EXPECT_FALSE (internal.change || internal.resync);
        EXPECT_FALSE (external.change || external.resync);
    }

    EXPECT_EQ (clock.getQuartersSince (0), 0.0);
    EXPECT_FALSE (clock.isPlaying());
}

TEST_F (MasterClock, ChoosesTheTempoToUse)
{
    struct Case
    {
        double host, internal;
        bool link;
        orvo::MasterClock::SyncModes mode;
        double expected;
    };

    // A tempo of 0 or below counts as not given, and 120 is used when neither is given. When both
    // are given, the internal one wins unless the tempo is linked and the mode follows the host.
    const Case cases[] = {
        {   0.0,   0.0, false, orvo::MasterClock::ExternalOnly, 120.0 },
        {   0.0,  90.0, false, orvo::MasterClock::ExternalOnly,  90.0 },
        { 140.0,  -1.0, false, orvo::MasterClock::ExternalOnly, 140.0 },
        { 140.0,  90.0, true,  orvo::MasterClock::ExternalOnly, 140.0 },
        { 140.0,  90.0, false, orvo::MasterClock::ExternalOnly,  90.0 },
        { 140.0,  90.0, true,  orvo::MasterClock::InternalOnly,  90.0 },
    };

    for (const auto& c : cases)
    {
        orvo::MasterClock m;
        m.setLinkBpmToSyncMode (c.link);
        m.setSyncMode (c.mode);
        EXPECT_EQ (m.getBpmToUse (c.host, c.internal), c.expected) << c.host << " / " << c.internal;
    }
}

TEST_F (MasterClock, LinkedInternalModeKeepsItsOwnTempo)
{
    clock.setSyncMode (orvo::MasterClock::InternalOnly);
    clock.setLinkBpmToSyncMode (true);

    auto host = hostAt (0.0, false);
    host.bpm = 90.0;
    runInternalBlock (host);
    EXPECT_EQ (clock.createInternalPlayHead().bpm, 120.0);

    // The host and the block stay the same, so the link flag alone decides that the stopped host's
    // 90 bpm replaces the clock's 120.
    clock.setLinkBpmToSyncMode (false);
    runInternalBlock (host);
    EXPECT_EQ (clock.createInternalPlayHead().bpm, 90.0);
}

TEST_F (MasterClock, ResetStopsAndClearsTheGridButKeepsTheTempo)
{
    clock.setSyncMode (orvo::MasterClock::InternalOnly);
    clock.setEnableGrid (true, 8);
    ASSERT_TRUE (clock.changeState (0, true, true));
    runInternalBlock (stoppedHost);
    // Set after the block, because processing a block can replace the tempo with the host's.
    clock.setBpm (100.0);

    clock.reset();

    EXPECT_EQ (clock.getSyncMode(), orvo::MasterClock::Inactive);
    EXPECT_FALSE (clock.isGridEnabled());
    // 19 is one past the last note value of TempoSyncer (0 to 18), so no grid is selected.
    EXPECT_EQ (clock.getClockGrid(), 19);
    EXPECT_FALSE (clock.isPlaying());
    EXPECT_EQ (clock.createInternalPlayHead().bpm, 100.0);
    EXPECT_EQ (clock.createInternalPlayHead().timeInSamples, 0);
}

TEST_F (MasterClock, GridEnabledWhileTheInternalClockRunsTicksOnTheLinesOfItsPosition)
{
    // Fourteen hours are more samples than an int counts.
    const struct { const char* name; juce::int64 samplesBeforeGrid; } cases[] =
    {
        { "one second", 44100 },
        { "fourteen hours", (juce::int64) 14 * 3600 * 44100 },
    };

    const auto quarter = static_cast<juce::int64> (samplesPerQuarter);
    constexpr int numBlocksToCheck = 100;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // reset leaves the clock Inactive, and an inactive clock refuses a start, so the mode must
        // be set again before changeState.
        clock.reset();
        clock.setSyncMode (orvo::MasterClock::InternalOnly);
        ASSERT_TRUE (clock.changeState (0, true, true));
        runInternalBlock (stoppedHost);

        // One block has run already, hence the subtraction. Large steps keep this short: fourteen
        // hours take 2120 calls instead of millions. No event may appear, as reset turned the grid
        // off.
        for (auto remaining = c.samplesBeforeGrid - blockSize; remaining > 0;)
        {
            const auto numSamples = static_cast<int> (juce::jmin (remaining, (juce::int64) 1 << 20));
            ASSERT_FALSE (clock.processAndCheckGrid (numSamples, stoppedHost).change);
            remaining -= numSamples;
        }

        clock.setEnableGrid (true, quarterIndex);

        const auto start = c.samplesBeforeGrid;
        const auto end = start + numBlocksToCheck * blockSize;
        // Counts the multiples of a quarter from start to end - 1: the last line's number, minus
        // the first one's rounded up, plus 1. For one second, start is 44100 and end 95300, giving
        // 4 - 2 + 1 = 3 events, at 44100, 66150 and 88200.
        const auto expectedEvents = (end - 1) / quarter - (start + quarter - 1) / quarter + 1;
        int numEvents = 0;

        for (int block = 0; block < numBlocksToCheck; ++block)
        {
            const auto info = runInternalBlock (stoppedHost);

            if (! info.change)
                continue;

            ASSERT_GE (info.timestamp, 0) << "block " << block;
            ASSERT_LT (info.timestamp, blockSize) << "block " << block;

            const auto position = start + block * blockSize + info.timestamp;
            EXPECT_EQ (position % quarter, 0) << "block " << block;
            // Lines are numbered from the clock's start, not from the moment the grid was enabled:
            // the first event after one second has index 44100 / 22050 = 2.
            EXPECT_EQ (info.gridIndex, position / quarter);
            ++numEvents;
        }

        EXPECT_EQ (numEvents, expectedEvents);
    }
}
