/*
 * Drives the routing matrix of a RoutableProcessor through a bare owner that counts its
 * channel-change hooks. The tests build their own owners, change connections, sends, channel
 * counts, presets, levels or saved state through getMatrix(), and compare the result with a short
 * text of the connections or with single getters. The last two tests add a second thread: in one
 * it holds the matrix lock while levels are read and written, in the other it measures blocks
 * while the test thread reads levels and changes the shown channels.
 */
#include "engine/processors/routing/RoutableProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace orvo
{
namespace
{

/** An owner that is not a processor and counts its hooks. */
struct CountingOwner  : public RoutableProcessor
{
    // The limit is set before resetToDefault(), so the default connections are made under it. Both
    // counts are set without notification, so the hook counters still stand at 0 when a test
    // begins. A limit of -1 leaves the matrix free of the stereo rule.
    explicit CountingOwner (int channelCountLimit = -1, int numSources = 2)
    {
        getMatrix().setChannelCountLimit (channelCountLimit);
        getMatrix().setNumSourceChannels (numSources, juce::dontSendNotification);
        getMatrix().setNumDestinationChannels (numSources, juce::dontSendNotification);
        getMatrix().resetToDefault();
    }

    void numSourceChannelsChanged() override        { ++numSourceChanges; }
    void numDestinationChannelsChanged() override   { ++numDestinationChanges; }

    /** "0->0 1->1 ..." for the connected sources. */
    std::string describeConnections() const
    {
        // Unconnected sources are left out, so a matrix without connections gives an empty text.
        // The order is that of the sources, whatever their destinations: "1->1 2->0".
        std::string s;

        for (int i = 0; i < getMatrix().getNumSourceChannels(); ++i)
            if (auto d = getMatrix().getConnectionForSourceChannel (i); d != -1)
                s += (s.empty() ? "" : " ") + std::to_string (i) + "->" + std::to_string (d);

        return s;
    }

    // Counts hook calls, not channels: one change from 2 to 16 sources adds 1.
    int numSourceChanges = 0;
    int numDestinationChanges = 0;
};

TEST (RoutingMatrix, FreshMatrixConnectsTheFirstStereoPairWithoutSends)
{
    CountingOwner owner (2);
    const auto& m = owner.getMatrix();

    EXPECT_EQ (m.getNumSourceChannels(), 2);
    EXPECT_EQ (m.getNumDestinationChannels(), 2);
    EXPECT_EQ (owner.describeConnections(), "0->0 1->1");
    EXPECT_EQ (m.getSendForSourceChannel (0), -1);
    EXPECT_EQ (m.getSendForSourceChannel (1), -1);
    EXPECT_EQ (owner.getLeftSourceChannel(), 0);
    EXPECT_EQ (owner.getRightSourceChannel(), 1);
    EXPECT_EQ (owner.getLeftDestinationChannel(), 0);
    EXPECT_EQ (m.getSourceName(), "Input");
    EXPECT_EQ (m.getTargetName(), "Output");
}

TEST (RoutingMatrix, StereoRuleKeepsOneEvenAndOneOddSourceAndAlwaysAPair)
{
    CountingOwner stereo (2, 4);

    // Sources 0 and 2 are both even, so the new 2->0 pushes out the default 0->0, while the odd
    // source 1 keeps its place.
    EXPECT_TRUE (stereo.getMatrix().addConnection (2, 0));
    EXPECT_EQ (stereo.describeConnections(), "1->1 2->0");
    // Left and right follow the order of the connected sources, not their destinations: source 1
    // counts as left although it feeds destination 1.
    EXPECT_EQ (stereo.getLeftSourceChannel(), 1);
    EXPECT_EQ (stereo.getRightSourceChannel(), 2);

    // Without 2->0 only 1->1 would be left. The rule demands a pair, so the even source 0 comes
    // back.
    EXPECT_TRUE (stereo.getMatrix().removeConnection (2, 0));
    EXPECT_EQ (stereo.describeConnections(), "0->0 1->1");

    // With no limit the third connection simply joins the default pair, and left and right are the
    // first two connected sources.
    CountingOwner free (-1, 4);
    EXPECT_TRUE (free.getMatrix().addConnection (2, 0));
    EXPECT_EQ (free.describeConnections(), "0->0 1->1 2->0");
    EXPECT_EQ (free.getLeftSourceChannel(), 0);
    EXPECT_EQ (free.getRightSourceChannel(), 1);
}

TEST (RoutingMatrix, InvalidChannelsChangeNothing)
{
    CountingOwner owner (2);
    auto& m = owner.getMatrix();

    // With two channels on each side the valid indices are 0 and 1. The calls cover an index past
    // the end and a negative one, and the last comparison shows that a refused call leaves no
    // partial change.
    EXPECT_FALSE (m.addConnection (2, 0));
    EXPECT_FALSE (m.addConnection (0, 2));
    EXPECT_FALSE (m.addConnection (-1, 0));
    EXPECT_FALSE (m.removeConnection (0, 5));
    EXPECT_FALSE (m.isUsed (7));
    EXPECT_EQ (m.getConnectionForSourceChannel (-3), -1);
    EXPECT_EQ (owner.describeConnections(), "0->0 1->1");
}

TEST (RoutingMatrix, RemovingASendOfAStereoMatrixDoesNotBringItBack)
{
    CountingOwner owner (2, 4);
    auto& m = owner.getMatrix();

    // Source 2 has no connection by default, so isUsed() can only be true here because a send
    // counts as use.
    EXPECT_TRUE (m.addSendConnection (2, 0));
    EXPECT_EQ (m.getSendForSourceChannel (2), 0);
    EXPECT_TRUE (m.isUsed (2));

    // The send exists, so the toggle removes it. The pair rule that refills a removed connection
    // must not refill sends, hence the check of all four sources.
    EXPECT_TRUE (m.toggleSendConnection (2, 0));

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (m.getSendForSourceChannel (i), -1) << "source " << i;
}

TEST (RoutingMatrix, ChannelCountsAreClampedAndReportedToTheOwner)
{
    struct Case { int requested; int expected; };
    // Counts are held between 1 and 16: 20 becomes 16, 0 and -4 become 1, and 6 passes unchanged.
    const Case cases[] = { { 20, 16 }, { 0, 1 }, { -4, 1 }, { 6, 6 } };

    for (const auto& c : cases)
    {
        CountingOwner owner;
        owner.getMatrix().setNumSourceChannels (c.requested, juce::sendNotification);
        EXPECT_EQ (owner.getMatrix().getNumSourceChannels(), c.expected) << c.requested;
        // The owner starts with two sources and no case ends at 2, so every case is a real change
        // and calls the hook once.
        EXPECT_EQ (owner.numSourceChanges, 1) << c.requested;

        owner.getMatrix().setNumDestinationChannels (c.requested, juce::dontSendNotification);
        EXPECT_EQ (owner.getMatrix().getNumDestinationChannels(), c.expected) << c.requested;
    }

    CountingOwner owner;
    // The two sides differ here: setting the source count to the value it already has stays
    // silent, while the same call for the destinations still reaches the owner.
    owner.getMatrix().setNumSourceChannels (2, juce::sendNotification);
    EXPECT_EQ (owner.numSourceChanges, 0);

    owner.getMatrix().setNumDestinationChannels (2, juce::sendNotification);
    EXPECT_EQ (owner.numDestinationChanges, 1);
}

TEST (RoutingMatrix, PresetsGoThroughTheStereoRule)
{
    struct Case { int limit; int preset; const char* expected; };
    // All cases start from four sources with the default pair. AllChannelsToStereo sends source i
    // to i % 2; under the limit of 2 the later sources 2 and 3 replace 0 and 1, which have the
    // same parity. An unknown preset number leaves no connection, not even the default pair.
    const Case cases[] = {
        { -1, RoutableProcessor::MatrixData::AllChannelsToStereo, "0->0 1->1 2->0 3->1" },
        {  2, RoutableProcessor::MatrixData::AllChannelsToStereo, "2->0 3->1" },
        { -1, RoutableProcessor::MatrixData::AllChannels,         "0->0 1->1 2->2 3->3" },
        { -1, RoutableProcessor::MatrixData::SecondStereoPair,    "2->2 3->3" },
        { -1, 12345,                                              "" }
    };

    for (const auto& c : cases)
    {
        CountingOwner owner (c.limit, 4);
        owner.getMatrix().loadPreset (c.preset);
        EXPECT_EQ (owner.describeConnections(), c.expected) << c.limit << " " << c.preset;
    }
}

TEST (RoutingMatrix, LevelsRiseWithTheAttackAndFallWithTheRelease)
{
    CountingOwner owner;
    auto& m = owner.getMatrix();

    // 0.00002 is about -94 dB and reads as 0. The elements not listed are zero.
    float levels[RoutableProcessor::MatrixData::maxChannels] = { 0.00002f, 1.0f };
    m.setGainValues (levels, true);
    EXPECT_EQ (m.getGainValue (0, true), 0.0f);     // below -90 dB
    EXPECT_EQ (m.getGainValue (1, true), 1.0f);     // attack 1: at once

    // Falling from 1 to 0, the level keeps 0.97 of its value per update: 0.97 after the first,
    // 0.9409 after the second.
    levels[1] = 0.0f;
    m.setGainValues (levels, true);
    EXPECT_FLOAT_EQ (m.getGainValue (1, true), 0.97f);
    m.setGainValues (levels, true);
    EXPECT_FLOAT_EQ (m.getGainValue (1, true), 0.97f * 0.97f);

    EXPECT_EQ (m.getGainValue (5, true), 0.0f);     // beyond the source channels
}

TEST (RoutingMatrix, ALevelThatIsNoNumberDoesNotStickInTheSmoothedLevel)
{
    CountingOwner owner;
    auto& m = owner.getMatrix();

    // Smoothing builds on the previous level, so a NaN or infinity that got into it would survive
    // every later update.
    float levels[RoutableProcessor::MatrixData::maxChannels] = { std::numeric_limits<float>::quiet_NaN(),
                                                                 std::numeric_limits<float>::infinity() };
    m.setGainValues (levels, true);

    levels[0] = 0.5f;
    levels[1] = 0.5f;

    for (int i = 0; i < 3; ++i)
        m.setGainValues (levels, true);

    // After three normal updates the level has to be finite and no higher than the 0.5 that was
    // fed in, which also catches a leftover of the infinity.
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_TRUE (std::isfinite (m.getGainValue (c, true))) << c;
        EXPECT_LE (m.getGainValue (c, true), 0.5f) << c;
    }
}

TEST (RoutingMatrix, PeaksAreMeasuredOnlyForShownChannels)
{
    CountingOwner owner;
    auto& m = owner.getMatrix();
    // Factors of 1 take over a rising level at once, so one block is enough for the exact
    // comparisons below.
    m.setGainValueSmoothing (1.0f, 1.0f);

    juce::AudioSampleBuffer buffer (2, 16);
    buffer.clear();
    // A single negative sample shows that the peak is taken from the magnitude: -0.5 is reported
    // as 0.5.
    buffer.setSample (0, 3, -0.5f);
    buffer.setSample (1, 7, 0.25f);

    m.updatePeakValues (buffer, buffer, false);
    EXPECT_EQ (m.getGainValue (0, true), 0.0f);     // no view open

    m.setEditorShown ({ 0 }, true);
    EXPECT_TRUE (m.anyEditorShown());
    m.updatePeakValues (buffer, buffer, false);
    EXPECT_EQ (m.getGainValue (0, true), 0.5f);
    EXPECT_EQ (m.getGainValue (0, false), 0.5f);
    EXPECT_EQ (m.getGainValue (1, true), 0.0f);     // channel 1 is not shown

    m.setEditorShown ({ 0 }, false);
    // The second call hides a channel that is already hidden; such a surplus call must not make
    // the matrix look shown.
    m.setEditorShown ({ 0 }, false);
    EXPECT_FALSE (m.anyEditorShown());
}

TEST (RoutingMatrix, SavedStateRestoresConnectionsSendsAndSourceCount)
{
    CountingOwner source (-1, 4);
    // No limit applies, so this adds to the default pair and gives 0->0, 1->1 and 2->1.
    source.getMatrix().addConnection (2, 1);
    source.getMatrix().addSendConnection (3, 0);
    const auto saved = source.getMatrix().exportState();

    EXPECT_EQ (saved.getType().toString(), "RoutingMatrix");
    EXPECT_EQ ((int) saved["NumSourceChannels"], 4);
    EXPECT_EQ ((int) saved["Channel2"], 1);
    EXPECT_EQ ((int) saved["Send3"], 0);

    // The target starts with two sources, so the restore has to raise the count to 4 before
    // sources 2 and 3 can hold anything. It reports that change once.
    CountingOwner target (-1, 2);
    target.getMatrix().setNumDestinationChannels (4, juce::dontSendNotification);
    target.getMatrix().restoreState (saved);

    EXPECT_EQ (target.getMatrix().getNumSourceChannels(), 4);
    EXPECT_EQ (target.numSourceChanges, 1);
    EXPECT_EQ (target.describeConnections(), "0->0 1->1 2->1");
    EXPECT_EQ (target.getMatrix().getSendForSourceChannel (3), 0);
}

TEST (RoutingMatrix, RestoreIgnoresOtherTreesAndReadsBadDestinationsAsNone)
{
    CountingOwner owner;
    owner.getMatrix().restoreState (juce::ValueTree ("SomethingElse"));
    EXPECT_EQ (owner.describeConnections(), "0->0 1->1");

    // The right type without any properties is accepted, and a missing channel property reads as
    // no connection. The default pair is not put back.
    owner.getMatrix().restoreState (juce::ValueTree ("RoutingMatrix"));
    EXPECT_EQ (owner.describeConnections(), "");

    juce::ValueTree bad ("RoutingMatrix");
    bad.setProperty ("NumSourceChannels", 2, nullptr);
    bad.setProperty ("Channel0", 5, nullptr);
    bad.setProperty ("Channel1", -7, nullptr);
    owner.getMatrix().restoreState (bad);

    EXPECT_EQ (owner.getMatrix().getConnectionForSourceChannel (0), -1);
    EXPECT_EQ (owner.getMatrix().getConnectionForSourceChannel (1), -1);

    // The stored destination becomes valid once the destination side grows.
    owner.getMatrix().setNumDestinationChannels (6, juce::dontSendNotification);
    EXPECT_EQ (owner.getMatrix().getConnectionForSourceChannel (0), 5);
}

TEST (RoutingMatrix, ASingleConnectedSourceOfAStereoMatrixHasNoRightChannel)
{
    CountingOwner owner (2);

    // Channel1 is missing, so source 1 stays unconnected. Unlike removeConnection(), a restore
    // does not complete the pair, so getRightSourceChannel() can give -1 even with a limit of 2.
    juce::ValueTree onlyLeft ("RoutingMatrix");
    onlyLeft.setProperty ("NumSourceChannels", 2, nullptr);
    onlyLeft.setProperty ("Channel0", 0, nullptr);
    owner.getMatrix().restoreState (onlyLeft);

    EXPECT_EQ (owner.getLeftSourceChannel(), 0);
    EXPECT_EQ (owner.getRightSourceChannel(), -1);
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

TEST (RoutingMatrixConcurrency, LevelAccessNeverWaitsForAWriter)
{
    CountingOwner owner;
    auto& m = owner.getMatrix();

    float levels[RoutableProcessor::MatrixData::maxChannels] = { 0.5f, 0.5f };
    m.setGainValues (levels, true);

    // The events fix the order: the level calls start once the writer holds the lock, and the
    // writer lets go after they have returned. The timeouts keep either side from waiting forever.
    juce::WaitableEvent writerHolds, releaseWriter;

    std::thread writer ([&]
    {
        SpinReadWriteLock::ScopedWriteLock sl (m.getLock());
        writerHolds.signal();
        releaseWriter.wait (2000);
    });

    ASSERT_TRUE (writerHolds.wait (2000));

    // Both calls return at once: the read answers 0 and the update is dropped.
    EXPECT_EQ (m.getGainValue (0, true), 0.0f);
    levels[0] = 1.0f;
    m.setGainValues (levels, true);

    releaseWriter.signal();
    writer.join();

    EXPECT_EQ (m.getGainValue (0, true), 0.5f);
}

TEST (RoutingMatrixConcurrency, MetersReadAndChooseChannelsWhileTheAudioThreadMeasures)
{
    // A peak meter reads the levels, picks its channels and sets the smoothing on the message
    // thread while every block measures and smooths them on the audio thread.
    CountingOwner owner (-1, 4);
    auto& m = owner.getMatrix();
    std::atomic<bool> running { true };
    std::atomic<int> numBlocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer source (4, 64), destination (4, 64);

        for (int round = 0; running.load(); ++round)
        {
            for (int c = 0; c < 4; ++c)
            {
                // The source level changes with the round, 0.1, 0.2, 0.3 for channel 0, so the
                // smoothing keeps having something to do.
                juce::FloatVectorOperations::fill (source.getWritePointer (c), 0.1f * (float) (c + 1 + round % 3), 64);
                juce::FloatVectorOperations::fill (destination.getWritePointer (c), 0.05f * (float) (c + 1), 64);
            }

            m.updatePeakValues (source, destination, true);
            ++numBlocks;
        }
    });

    float sum = 0.0f;

    // Runs for at least 3000 passes and until 100 blocks were measured, so the two threads really
    // overlap even if the audio thread starts late.
    for (int i = 0; i < 3000 || numBlocks.load() < 100; ++i)
    {
        // For i % 4 == 1 the list names channel 1 twice. The call at the end of the pass hides the
        // same list, so showing and hiding stay balanced.
        m.setEditorShown ({ i % 4, 1 }, true);
        m.setGainValueSmoothing (i % 2 == 0 ? 1.0f : 0.5f, 0.9f);

        // A single NaN or infinity among the reads would carry through to the sum, which is
        // checked once at the end.
        for (int c = 0; c < 4; ++c)
            sum += m.getGainValue (c, true) + m.getGainValue (c, false);

        m.setEditorShown ({ i % 4, 1 }, false);
    }

    // The reads above may each come before the audio thread has measured a shown channel (a
    // loaded machine): one channel stays shown until a level arrives.
    m.setEditorShown ({ 0, 1 }, true);
    float shownLevel = 0.0f;

    // Ends as soon as a level arrives, or after ten seconds, when the final check fails instead of
    // the test hanging.
    for (auto deadline = juce::Time::getMillisecondCounter() + 10000;
         shownLevel <= 0.0f && juce::Time::getMillisecondCounter() < deadline;)
    {
        shownLevel = m.getGainValue (0, true);
        std::this_thread::yield();
    }

    // Has to come before join(), since the audio loop ends on this flag alone.
    running = false;
    audio.join();

    EXPECT_TRUE (std::isfinite (sum));
    EXPECT_GT (shownLevel, 0.0f);
}

} // namespace
} // namespace orvo
