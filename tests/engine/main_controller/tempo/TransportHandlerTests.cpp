/*
 * Drives a controller's transport handler block by block with a scripted play head and checks
 * which listener hooks fire, in what order and how often. The recording listener turns each hook
 * into a text line, so one vector comparison covers order, arguments and unwanted extra calls.
 * Registering a tempo listener already writes lines, which is why tests clear the log before the
 * step they examine. Tempo listeners and musical update listeners are registered separately and
 * hear different hooks.
 */
#include <gtest/gtest.h>

#include "tests/engine/main_controller/support/SpineTestController.h"
#include "tests/engine/main_controller/support/TempoTestPlayHead.h"

#include <memory>
#include <vector>

namespace orvo
{
namespace
{

/** Records every hook as a short line, so tests compare whole sequences. */
struct RecordingTempoListener  : public TempoListener
{
    // Doubles go through juce::String to stay short ("120"), where std::to_string would give
    // "120.000000". Bools become 1 or 0, so "transport 1 0" means playing at ppq 0.
    void onTempoChange (double bpm) override                      { log.push_back ("tempo " + juce::String (bpm).toStdString()); }
    void onTransportChange (bool playing, double ppq) override    { log.push_back ("transport " + std::to_string (playing) + " " + juce::String (ppq).toStdString()); }
    void onResync (double ppq) override                           { log.push_back ("resync " + juce::String (ppq).toStdString()); }
    void onBeatChange (int beat, bool newBar) override            { log.push_back ("beat " + std::to_string (beat) + " " + std::to_string (newBar)); }
    void onGridChange (int index, juce::uint16 ts, bool first) override
    {
        log.push_back ("grid " + std::to_string (index) + " " + std::to_string (ts) + " " + std::to_string (first));
    }
    void onSignatureChange (int num, int den) override            { log.push_back ("signature " + std::to_string (num) + "/" + std::to_string (den)); }

    std::vector<std::string> log;
};

/** Counts every hook call in a counter that outlives the listener. */
struct CountingTempoListener  : public TempoListener
{
    explicit CountingTempoListener (int& counter) : calls (counter) {}

    void onTempoChange (double) override                           { ++calls; }
    void onTransportChange (bool, double) override                 { ++calls; }
    void onResync (double) override                                { ++calls; }
    void onBeatChange (int, bool) override                         { ++calls; }
    void onGridChange (int, juce::uint16, bool) override           { ++calls; }
    void onSignatureChange (int, int) override                     { ++calls; }

    // A reference, because the test reads the count after the listener is gone; the int must
    // outlive the listener.
    int& calls;
};

struct TransportHandlerTest  : public ::testing::Test
{
    /** One audio block as the audio callback runs it: under the audio lock, no tempo setting. */
    void runBlock (double internalBpm = 0.0)
    {
        const juce::ScopedLock sl (mc.getLock());
        mc.getTransportHandler().updateTransport (&playHead, 512, internalBpm, false);
    }

    // Members are destroyed in reverse order, so the listener dies before the controller, even in
    // tests that leave it registered.
    testing::SpineTestController mc;
    testing::TempoTestPlayHead playHead;
    RecordingTempoListener listener;
};

TEST_F (TransportHandlerTest, NewListenerHearsTempoSignatureAndTransportOnceRegistered)
{
    // With the tempo set to 0.0, the listener must still be told 120, not 0.
    mc.setCurrentBpm (0.0);
    mc.addTempoListener (&listener);
    mc.addTempoListener (&listener);

    // The second add repeats the greeting although the listener is already registered. The single
    // transport line further down proves that it did not get a second entry.
    const std::vector<std::string> expected { "tempo 120", "signature 4/4", "transport 0 0",
                                              "tempo 120", "signature 4/4", "transport 0 0" };
    EXPECT_EQ (listener.log, expected);

    listener.log.clear();
    mc.sendTransportMessage (true);
    EXPECT_EQ (listener.log, std::vector<std::string> { "transport 1 0" }) << "registered once";

    listener.log.clear();
    mc.removeTempoListener (&listener);
    mc.sendTransportMessage (false);
    EXPECT_TRUE (listener.log.empty());
}

TEST_F (TransportHandlerTest, BeatsFollowTheDenominatorAndMarkBars)
{
    struct Case { int numerator, denominator; double barStart; std::vector<double> ppqs; std::vector<std::string> expected; };

    const Case cases[] = {
        { 4, 4, 0.0, { 0.0, 0.5, 1.0, 4.0 }, { "beat 1 0", "beat 4 1" } },
        { 6, 8, 0.0, { 0.0, 0.25, 0.5 },     { "beat 1 0" } },
        { 3, 4, 3.0, { 0.0, 3.0, 3.5, 4.0 }, { "beat 3 1", "beat 4 0" } },
    };

    for (const auto& c : cases)
    {
        // Each case gets a fresh controller, so the last beat of one case cannot affect the next.
        testing::SpineTestController controller;
        testing::TempoTestPlayHead head;
        RecordingTempoListener pulse;
        controller.addMusicalUpdateListener (&pulse);

        for (auto ppq : c.ppqs)
        {
            // The bar start is reported as 0.0 until the position reaches it, so the 3/4 case
            // moves from bar start 0.0 to 3.0 between its first two blocks.
            head.set (true, ppq, 120.0, c.numerator, c.denominator, ppq >= c.barStart ? c.barStart : 0.0);
            const juce::ScopedLock sl (controller.getLock());
            controller.getTransportHandler().updateTransport (&head, 512, 0.0, false);
        }

        EXPECT_EQ (pulse.log, c.expected) << c.numerator << "/" << c.denominator;
    }
}

TEST_F (TransportHandlerTest, HostStopIsSentOnceInTheFirstStoppedBlock)
{
    mc.addTempoListener (&listener);
    // A playing block has to come first, since the stop is reported as a change from playing to
    // stopped.
    playHead.set (true, 2.0);
    runBlock();
    listener.log.clear();

    for (int i = 0; i < 3; ++i)
    {
        playHead.set (false, 2.5);
        runBlock();
    }

    EXPECT_EQ (listener.log, std::vector<std::string> { "transport 0 2.5" });
}

TEST_F (TransportHandlerTest, SilentHostFallsBackToTheDefaultPositionWithoutNotices)
{
    mc.addTempoListener (&listener);
    // 7/8 differs from the 4/4 fallback, so the later checks can tell a replaced position from one
    // that was kept.
    playHead.set (true, 1.0, 120.0, 7, 8);
    runBlock();
    ASSERT_EQ (mc.getTransportHandler().getStoredPosition().timeSigNumerator, 7);
    listener.log.clear();

    playHead.answerNothing();
    runBlock();

    const auto& stored = mc.getTransportHandler().getStoredPosition();
    EXPECT_EQ (stored.bpm, 120.0);
    EXPECT_EQ (stored.timeSigNumerator, 4);
    EXPECT_EQ (stored.timeSigDenominator, 4);
    EXPECT_FALSE (stored.isPlaying);
    // The stored position went from playing to stopped and from 7/8 to 4/4, yet no hook may fire
    // for it.
    EXPECT_TRUE (listener.log.empty());
}

TEST_F (TransportHandlerTest, HostTempoChangeIsAppliedOnceAndTheTempoSettingWinsWhenSet)
{
    mc.addTempoListener (&listener);
    listener.log.clear();

    playHead.set (true, 0.0, 90.0);
    runBlock();
    runBlock();
    // The second identical block adds nothing, and the transport line comes before the tempo line.
    EXPECT_EQ (listener.log, (std::vector<std::string> { "transport 1 0", "tempo 90" }));
    EXPECT_EQ (mc.getBpm(), 90.0);

    listener.log.clear();
    // The play head still reports 90, so 140 can only come from the tempo setting.
    runBlock (140.0);
    EXPECT_EQ (listener.log, std::vector<std::string> { "tempo 140" });
    EXPECT_EQ (mc.getBpm(), 140.0);
}

TEST_F (TransportHandlerTest, SettingTheTempoTellsEveryTempoListenerOnce)
{
    mc.addTempoListener (&listener);
    listener.log.clear();

    mc.setCurrentBpm (96.0);
    mc.setCurrentBpm (96.0);

    EXPECT_EQ (listener.log, std::vector<std::string> { "tempo 96" });
    EXPECT_EQ (mc.getBpm(), 96.0);
}

// 22050 samples at 44100 Hz are 0.5 seconds, which at 120 bpm is one quarter note: ppq 1.0 becomes
// 2.0.
TEST_F (TransportHandlerTest, HostPositionOffsetMovesThePositionForward)
{
    mc.processingSampleRate = 44100.0;
    mc.getTransportHandler().setHostPositionOffset (22050);
    playHead.set (true, 1.0, 120.0);
    runBlock();

    const auto& stored = mc.getTransportHandler().getStoredPosition();
    EXPECT_DOUBLE_EQ (stored.ppqPosition, 2.0);
    EXPECT_EQ (stored.timeInSamples, 22050);
    EXPECT_DOUBLE_EQ (stored.timeInSeconds, 0.5);
}

TEST_F (TransportHandlerTest, GridEventsReachPulseListenersAndResyncsReachTempoListeners)
{
    RecordingTempoListener pulse;
    mc.addTempoListener (&listener);
    mc.addMusicalUpdateListener (&pulse);
    listener.log.clear();

    // The default position is stopped, hence the 0 in "transport 0 0.25".
    auto position = TransportHandler::createDefaultPosition();
    position.ppqPosition = 0.25;

    MasterClock::GridInfo grid;
    grid.change = true;
    grid.firstGridEventInPlayback = true;
    grid.resync = true;
    grid.timestamp = 64;
    grid.gridIndex = 3;

    {
        // This call bypasses runBlock, so the test takes the audio lock itself.
        const juce::ScopedLock sl (mc.getLock());
        mc.handleTransportCallbacks (position, grid);
    }

    EXPECT_EQ (listener.log, (std::vector<std::string> { "resync 0.25", "transport 0 0.25" }));
    EXPECT_EQ (pulse.log, std::vector<std::string> { "grid 3 64 1" });
}

TEST_F (TransportHandlerTest, InternalClockDrivesTheTransportAndIgnoresTheHost)
{
    auto& clock = mc.getMasterClock();
    clock.prepareToPlay (44100.0, 512);
    clock.setSyncMode (MasterClock::InternalOnly);
    mc.addTempoListener (&listener);
    listener.log.clear();

    // The host is stopped at ppq 5.0, the opposite of what the clock is told to do, so a host
    // value that leaked through would fail the checks below.
    playHead.set (false, 5.0, 90.0);
    ASSERT_TRUE (clock.changeState (0, true, true));
    runBlock();

    const auto& stored = mc.getTransportHandler().getStoredPosition();
    EXPECT_TRUE (stored.isPlaying);
    EXPECT_LT (stored.ppqPosition, 1.0) << "the host's position is not used";
    ASSERT_FALSE (listener.log.empty());
    // Searching backwards from index 0 can only match at the start, so this is a prefix test that
    // leaves the exact position open.
    EXPECT_EQ (listener.log.front().rfind ("transport 1", 0), 0u) << listener.log.front();
}

TEST_F (TransportHandlerTest, DestroyedListenersAreSkipped)
{
    int callsOfTheDestroyed = 0;

    {
        auto gone = std::make_unique<CountingTempoListener> (callsOfTheDestroyed);
        mc.addTempoListener (gone.get());
        mc.addMusicalUpdateListener (gone.get());
    }

    // Drops the calls made during registration, so that only calls after the destruction count.
    callsOfTheDestroyed = 0;

    // The listener that stays shows that the block and the message reach listeners at all.
    mc.addTempoListener (&listener);
    listener.log.clear();

    playHead.set (true, 1.0, 100.0);
    runBlock();
    mc.sendTransportMessage (false);

    ASSERT_FALSE (listener.log.empty());
    // The message reports position 0 although the block before it ran at ppq 1.0.
    EXPECT_EQ (listener.log.back(), "transport 0 0");
    EXPECT_EQ (callsOfTheDestroyed, 0);
}

} // namespace
} // namespace orvo
