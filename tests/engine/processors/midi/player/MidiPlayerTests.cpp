/*
 * Checks the player's transport, attribute limits, looping, listener calls and saved state, mainly
 * at 120 bpm and 48000 Hz. Tests add sequences and give commands, then look at the events that
 * rendered blocks return or that wait in the chain's future buffer. Listeners for loaded sequences
 * are told later from the message loop, so those tests run it before they look. Learned
 * controllers and a block rendered on its own thread cover values that change the player during
 * playback. The conversions between ticks and samples are checked as static functions, with no
 * player.
 */
#include "engine/main_controller/automation/MacroSection.h"
#include "tests/engine/processors/support/MidiplayerTestFixture.h"

#include <atomic>
#include <memory>
#include <thread>

namespace orvo
{
namespace
{

using testing::midiplayer::PlayerTest;
using testing::midiplayer::sequenceFrom;

class RecordingListener  : public MidiPlayer::PlaybackListener,
                           public MidiPlayer::SequenceListener
{
public:
    void playbackChanged (int timestamp, int state) override       { changes.push_back ({ timestamp, state }); }
    // Only the raw address is kept, for comparison. Storing the Ptr would hold each sequence alive
    // and break the test that counts when sequences are freed.
    void newSequenceLoaded (OrvoMidiSequence::Ptr s) override       { loaded.push_back (s.get()); }
    void sequencesCleared() override                                { ++numCleared; }

    std::vector<std::pair<int, int>> changes;
    std::vector<OrvoMidiSequence*> loaded;
    int numCleared = 0;
};

using MidiPlayerTest = PlayerTest;

} // namespace

//==============================================================================
TEST_F (MidiPlayerTest, ANewPlayerHasNoSequenceAndCannotPlay)
{
    // Sequence numbers count from 1 in this attribute, and 0 means that none is selected.
    EXPECT_EQ (player->getAttribute (MidiPlayer::CurrentSequence), 0.0f);
    EXPECT_EQ (player->getAttribute (MidiPlayer::LoopEnd), 1.0f);
    EXPECT_FALSE (player->play (0));
    // Stopping a player that is already stopped also answers false.
    EXPECT_FALSE (player->stop (0));
    EXPECT_EQ (player->getType(), juce::Identifier ("MidiPlayer"));
    EXPECT_EQ (player->getName(), "MIDI Player");
}

TEST_F (MidiPlayerTest, AttributesAreKeptInTheirRanges)
{
    addNotes ({ { 60, 0.0, 100.0 } });

    struct Case { int attribute; float value; float expected; };

    // The rows build on each other, as they share one player. Sequence 5 is limited to the one
    // that exists, and number 1 is chosen again after 0 so that the loop rows have a sequence. A
    // beat is a quarter of the bar, so a start of 0.9 becomes 1 - 0.25 = 0.75, and an end of 0.1
    // then becomes 0.75 + 0.25 = 1. An attribute number the player does not know reads as 0.
    const Case cases[] = {
        { MidiPlayer::CurrentSequence, 5.0f, 1.0f },
        { MidiPlayer::CurrentSequence, 0.0f, 0.0f },
        { MidiPlayer::CurrentSequence, 1.0f, 1.0f },
        { MidiPlayer::PlaybackSpeed, 100.0f, 16.0f },
        { MidiPlayer::PlaybackSpeed, 0.0f, 0.01f },
        { MidiPlayer::CurrentTrack, -3.0f, 1.0f },
        { MidiPlayer::LoopStart, 0.9f, 0.75f },     // one 4/4 bar: the loop keeps a beat
        { MidiPlayer::LoopEnd, 0.1f, 1.0f },
        { 7, 1.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        player->setAttribute (c.attribute, c.value, dispatch::DispatchType::ignore);
        EXPECT_FLOAT_EQ (player->getAttribute (c.attribute), c.expected) << c.attribute << " <- " << c.value;
    }
}

TEST_F (MidiPlayerTest, APositionSetWhilePlayingLandsInsideTheLoop)
{
    addNotes ({ { 60, 0.0, 100.0 } });
    // The limit is tested during playback, so the player has to be running before positions are
    // set.
    player->play (0);

    struct Case { float loopStart; float value; float expected; };

    const Case cases[] = {
        { 0.0f, 0.5f, 0.5f },
        { 0.25f, 0.5f, 0.5f },
        { 0.25f, 0.1f, 0.25f },    // before the loop: its start
    };

    for (const auto& c : cases)
    {
        // The loop start goes first because the position is fitted to the loop in force when it is
        // set.
        player->setAttribute (MidiPlayer::LoopStart, c.loopStart, dispatch::DispatchType::ignore);
        player->setAttribute (MidiPlayer::CurrentPosition, c.value, dispatch::DispatchType::ignore);
        EXPECT_FLOAT_EQ (player->getAttribute (MidiPlayer::CurrentPosition), c.expected) << c.loopStart << " " << c.value;
    }
}

TEST_F (MidiPlayerTest, TicksPerSampleFollowTheTempo)
{
    // A quarter lasts 0.5 s or 24000 samples, so 960 / 24000 = 0.04. At 60 bpm it lasts 48000
    // samples, which halves the value.
    EXPECT_DOUBLE_EQ (player->getTicksPerSample(), 0.04);

    player->onTempoChange (60.0);
    EXPECT_DOUBLE_EQ (player->getTicksPerSample(), 0.02);
}

TEST_F (MidiPlayerTest, ANotePlaysAtTheCommandTimeAndItsNoteOffWaitsInTheChain)
{
    addNotes ({ { 60, 0.0, 480.0 } });
    // The command time is a sample offset within the next block, and the note at tick 0 starts
    // exactly there.
    ASSERT_TRUE (player->play (128));

    const auto events = renderBlock();
    ASSERT_EQ (events.size(), 1u);
    EXPECT_TRUE (events[0].isNoteOn());
    EXPECT_TRUE (events[0].isArtificial());
    EXPECT_EQ (events[0].getTimeStamp(), 128);
    EXPECT_EQ (events[0].getChannel(), 1);

    // An eighth note at 120 bpm and 48000 Hz lasts 12000 samples.
    const auto pending = eventsOf (chain().getFutureEventBuffer());
    // The release lies far beyond the rendered block, so it waits in the chain's future buffer:
    // 480 ticks / 0.04 = 12000 samples after the note-on.
    ASSERT_EQ (pending.size(), 1u);
    EXPECT_TRUE (pending[0].isNoteOff());
    EXPECT_EQ (pending[0].getTimeStamp(), 128 + 12000);
    // The shared id is what ties the waiting release to the note that was started.
    EXPECT_EQ (pending[0].getEventId(), events[0].getEventId());
}

TEST_F (MidiPlayerTest, EveryEventOfTheTrackIsPlayedOnceInOrder)
{
    // A quarter note at 120 bpm and 48000 Hz: 24000 samples, about 47 blocks.
    addNotes ({ { 60, 0.0, 100.0 }, { 62, 960.0, 1000.0 }, { 64, 1920.0, 2000.0 } }, 4.0);
    player->play (0);

    std::vector<std::pair<int, int>> noteOns;   // note, block

    // A block has 512 samples, so 190 blocks cover 97280 samples, just past the 96000 of the four
    // quarter loop. That is enough for the first note to come round once.
    for (int block = 0; block < 190; ++block)
        for (const auto& e : renderBlock())
            if (e.isNoteOn())
                noteOns.push_back ({ e.getNoteNumber(), block });

    ASSERT_EQ (noteOns.size(), 4u);   // the loop starts again after 187.5 blocks
    EXPECT_EQ (noteOns[0], std::make_pair (60, 0));
    // Blocks count from 0 and a note belongs to the block it falls into: 24000 / 512 = 46.9 gives
    // block 46, and 48000 / 512 = 93.75 gives block 93.
    EXPECT_EQ (noteOns[1], std::make_pair (62, 46));
    EXPECT_EQ (noteOns[2], std::make_pair (64, 93));
    EXPECT_EQ (noteOns[3].first, 60);
}

TEST_F (MidiPlayerTest, WithoutLoopPlaybackStopsAfterTheEndUnlessTheClockDrivesIt)
{
    // Both passes use the same player, so sync and looping are set again each time.
    for (const bool synced : { false, true })
    {
        addNotes ({ { 60, 0.0, 100.0 } }, 0.25);   // 240 ticks, 6000 samples
        player->setAttribute (MidiPlayer::LoopEnabled, 0.0f, dispatch::DispatchType::ignore);
        player->setSyncToMasterClock (synced);

        // A synced player is started by the first grid message from the clock instead of a play
        // command.
        if (synced)
            player->onGridChange (0, 0, true);
        else
            player->play (0);

        ASSERT_EQ (player->getPlayState(), MidiPlayer::Play);

        int numNotes = 0;

        // 40 blocks are 20480 samples, more than three times the sequence length. A player that
        // still looped would play the note four times, so a count of one shows that it did not
        // repeat.
        for (int block = 0; block < 40; ++block)
            for (const auto& e : renderBlock())
                numNotes += e.isNoteOn() ? 1 : 0;

        EXPECT_EQ (numNotes, 1) << synced;
        // Reaching the end stops a free player, while a synced one stays in play until the
        // transport stops.
        EXPECT_EQ (player->getPlayState(), synced ? MidiPlayer::Play : MidiPlayer::Stop) << synced;

        player->onTransportChange (false, 0.0);
        EXPECT_EQ (player->getPlayState(), MidiPlayer::Stop);
    }
}

TEST_F (MidiPlayerTest, AHeldSustainPedalIsReleasedOnItsChannelAtStop)
{
    struct Case { int track; int expectedChannel; };

    // The first and the last of 16 tracks, as the channel is the track index plus one and MIDI
    // channels end at 16.
    const Case cases[] = { { 0, 1 }, { 15, 16 } };

    for (const auto& c : cases)
    {
        auto s = addNotes ({});
        auto track = std::make_unique<juce::MidiMessageSequence>();
        // Controller 64 is the sustain pedal and 127 presses it. The event is written on channel 1
        // whatever the track, so the channel seen later must come from the player.
        track->addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0.0);

        // Fills every track up to the tested one. The sequence starts with one track, so the first
        // round adds none; each new track becomes the current one, which the swap then fills.
        for (int i = 0; i <= c.track; ++i)
        {
            if (i > 0)
                s->createEmptyTrack();

            // The sequence takes over the raw pointer, so each track gets its own copy.
            s->swapCurrentSequence (new juce::MidiMessageSequence (*track));
        }

        // The attribute counts tracks from 1, the case from 0.
        player->setAttribute (MidiPlayer::CurrentTrack, (float) c.track + 1.0f, dispatch::DispatchType::ignore);
        player->play (0);

        const auto played = renderBlock();
        ASSERT_EQ (played.size(), 1u);
        EXPECT_EQ (played[0].getChannel(), c.track + 1);

        OrvoEventBuffer next;
        chain().renderNextEventBuffer (next, blockSize);   // drains the chain's future buffer
        player->stop (0);

        const auto pending = eventsOf (chain().getFutureEventBuffer());
        // The buffer was drained before the stop, so the only event in it is the pedal release
        // that the stop added.
        ASSERT_EQ (pending.size(), 1u) << c.track;
        EXPECT_EQ (pending[0].getControllerNumber(), 64);
        EXPECT_EQ (pending[0].getControllerValue(), 0);
        EXPECT_EQ (pending[0].getChannel(), c.expectedChannel);

        // Takes the release out again, or the next case would find it beside its own.
        chain().renderNextEventBuffer (next, blockSize);
        player->clearSequences (false);
    }
}

TEST_F (MidiPlayerTest, ALearnedControllerMovesItsControlInsteadOfReachingTheSynth)
{
    auto s = addNotes ({});
    auto track = std::make_unique<juce::MidiMessageSequence>();
    // Two controllers at the same tick: number 1 gets learned below and number 2 does not, so the
    // second shows that only the learned one is held back.
    track->addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), 0.0);
    track->addEvent (juce::MidiMessage::controllerEvent (1, 2, 127), 0.0);
    s->swapCurrentSequence (track.release());

    auto* automation = mc.getMacroManager().getMidiControlAutomationHandler();
    automation->setConsumeAutomatedControllers (true);
    // Preparing names the target and its range, completing binds the controller to it. The order
    // matters, as completing has no target of its own.
    automation->prepareMidiLearn (player, MidiPlayer::PlaybackSpeed, { 1.0, 4.0 }, {});
    automation->completeMidiLearn ({ MidiControllerAutomationHandler::ControllerKey::anyChannel, 1 }, juce::dontSendNotification);

    for (const bool consume : { false, true })
    {
        player->setAutomationHandlerConsumesControllerEvents (consume);
        // Set back to 1 so that a value left from an earlier pass cannot pass for a moved control.
        player->setAttribute (MidiPlayer::PlaybackSpeed, 1.0f, dispatch::DispatchType::ignore);
        player->play (0);

        std::vector<int> numbers;

        for (const auto& e : renderBlock())
            numbers.push_back (e.getControllerNumber());

        // Without consuming, both controllers reach the output and the speed stays at 1. With it,
        // number 1 disappears and its value 127 sets the top of the range, 4.
        const auto expected = consume ? std::vector<int> { 2 } : std::vector<int> { 1, 2 };
        EXPECT_EQ (numbers, expected) << consume;
        EXPECT_FLOAT_EQ (player->getAttribute (MidiPlayer::PlaybackSpeed), consume ? 4.0f : 1.0f) << consume;
    }
}

TEST_F (MidiPlayerTest, AControllerLearnedOntoThePlayersOwnLoopOrPositionReachesItWithoutHangingTheBlock)
{
    // The block reads the sequence under its read lock; the loop attributes write under the
    // same lock, so a learned value must not be applied inside that read.
    struct Case { int attribute; int ccNumber; int ccValue; float expected; };

    // The learned range is 0 to 1, so a controller value is divided by 127: 96 gives about 0.756
    // and 64 about 0.504.
    const Case cases[] =
    {
        { MidiPlayer::LoopStart,       1, 32, 0.25f },  // snapped to the beat
        { MidiPlayer::LoopEnd,         2, 96, 96.0f / 127.0f },
        { MidiPlayer::CurrentPosition, 3, 64, 64.0f / 127.0f },  // where the next block starts
    };

    auto* automation = mc.getMacroManager().getMidiControlAutomationHandler();
    player->setAutomationHandlerConsumesControllerEvents (true);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (player->getParameterId (c.attribute).toString());

        auto s = addNotes ({});
        auto track = std::make_unique<juce::MidiMessageSequence>();
        track->addEvent (juce::MidiMessage::controllerEvent (1, c.ccNumber, c.ccValue), 0.0);
        s->swapCurrentSequence (track.release());

        // Bindings from earlier rows are not removed, so each row uses its own controller number
        // to move just its own attribute.
        automation->prepareMidiLearn (player, c.attribute, { 0.0, 1.0 }, {});
        automation->completeMidiLearn ({ MidiControllerAutomationHandler::ControllerKey::anyChannel, c.ccNumber },
                                       juce::dontSendNotification);
        player->play (0);

        // A block that hangs is left on its thread, and the player is kept alive for it, so
        // that the failure is reported instead of stopping the whole run.
        auto done = std::make_shared<std::atomic<bool>> (false);

        // Pointer and flag are captured by value because the detached thread may outlive this loop
        // pass; a reference to a local would then dangle.
        std::thread ([p = player, done]
        {
            {
                // The inner scope destroys the buffer before the flag is set, so done means that
                // the thread has finished with it.
                OrvoEventBuffer buffer;
                p->prepareEventBuffer (buffer, blockSize);
            }

            done->store (true);
        }).detach();

        const auto deadline = juce::Time::getMillisecondCounter() + 2000;

        // Waits at most two seconds, checking about once per millisecond.
        while (! done->load() && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (1);

        if (! done->load())
        {
            // This records the failure without returning, so the release below still runs. Giving
            // up ownership keeps the synth from being destroyed under the stuck thread.
            ADD_FAILURE() << "the block did not finish";
            (void) synth.release();
            return;
        }

        EXPECT_NEAR (player->getAttribute (c.attribute), c.expected, 0.002f);

        player->stop (0);
        player->clearSequences (false);
    }
}

TEST_F (MidiPlayerTest, TransportCommandsTellThePlaybackListeners)
{
    RecordingListener listener;
    // Adding the same listener twice must not double its calls: three commands are expected to
    // give three entries.
    player->addPlaybackListener (&listener);
    player->addPlaybackListener (&listener);

    // No sequence exists yet, so recording can start without one.
    EXPECT_FALSE (player->record (64));     // recording starts, but record answers false
    EXPECT_EQ (player->getPlayState(), MidiPlayer::Record);

    addNotes ({ { 60, 0.0, 100.0 } });
    EXPECT_TRUE (player->play (32));
    EXPECT_TRUE (player->stop (16));

    const std::vector<std::pair<int, int>> expected { { 64, MidiPlayer::Record }, { 32, MidiPlayer::Play }, { 16, MidiPlayer::Stop } };
    EXPECT_EQ (listener.changes, expected);

    player->removePlaybackListener (&listener);
    player->play (0);
    // Still three, although play was called after the removal.
    EXPECT_EQ (listener.changes.size(), 3u);
}

TEST_F (MidiPlayerTest, ScriptedTransportWaitsForTheClockWhenSynced)
{
    addNotes ({ { 60, 0.0, 100.0 } });
    player->setSyncToMasterClock (true);

    EXPECT_FALSE (player->scriptedPlay (0));
    EXPECT_EQ (player->getPlayState(), MidiPlayer::Stop);

    // Arming changes no state that can be seen yet; it decides what the next first grid message
    // starts.
    EXPECT_FALSE (player->scriptedRecord (0));          // armed only
    EXPECT_EQ (player->getPlayState(), MidiPlayer::Stop);

    player->onGridChange (0, 24, false);                // not the first grid: ignored
    EXPECT_EQ (player->getPlayState(), MidiPlayer::Stop);

    player->onGridChange (0, 24, true);
    // The same message started playback in the test without arming, so Record here comes from the
    // armed request.
    EXPECT_EQ (player->getPlayState(), MidiPlayer::Record);

    player->onTransportChange (false, 0.0);
    EXPECT_EQ (player->getPlayState(), MidiPlayer::Stop);

    player->setSyncToMasterClock (false);
    EXPECT_TRUE (player->scriptedPlay (0));
}

TEST_F (MidiPlayerTest, SequenceListenersHearOfChangesOnTheNextTick)
{
    RecordingListener listener;
    player->addSequenceListener (&listener);

    auto s = addNotes ({ { 60, 0.0, 100.0 } });
    // Nothing has arrived yet, because adding only queues the message for the message loop.
    EXPECT_TRUE (listener.loaded.empty());

    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return ! listener.loaded.empty(); }));
    EXPECT_EQ (listener.loaded.back(), s.get());

    player->clearSequences (true);
    // Unlike a loaded sequence, the clearing is reported during the call itself, with no message
    // loop in between.
    EXPECT_EQ (listener.numCleared, 1);

    player->removeSequenceListener (&listener);
}

TEST_F (MidiPlayerTest, ASequenceStillHeldWhenTheListIsClearedIsFreedByTheNextTickNotByItsHolder)
{
    // Static because a local class cannot use automatic variables of the function around it. It is
    // set to 0 by hand so that a repeated run in one process starts fresh.
    static int numFreed = 0;
    numFreed = 0;

    struct CountedSequence  : public OrvoMidiSequence
    {
        ~CountedSequence() override     { ++numFreed; }
    };

    // Each sequence waits first for its change to reach the listeners, which holds it meanwhile.
    RecordingListener listener;
    player->addSequenceListener (&listener);

    // Compares with the count from before the add, so it can be used again with the same listener.
    // Its own reference to the sequence ends on return.
    const auto addAndDeliver = [&] (OrvoMidiSequence::Ptr s)
    {
        const auto numLoaded = listener.loaded.size();
        player->addSequence (s, true);
        return testing::runMessageLoopUntil ([&] { return listener.loaded.size() > numLoaded; });
    };

    // The audio thread may be the holder: letting go there must not free the sequence.
    OrvoMidiSequence::Ptr held (new CountedSequence());
    ASSERT_TRUE (addAndDeliver (held));
    player->clearSequences (false);
    held = nullptr;
    // The last outside reference has gone, yet the count is 0: the player still holds the cleared
    // sequence and frees it on a later tick.
    EXPECT_EQ (numFreed, 0);

    ASSERT_TRUE (testing::runMessageLoopUntil ([] { return numFreed == 1; }));

    // Held by nothing else, a cleared sequence goes at once.
    ASSERT_TRUE (addAndDeliver (new CountedSequence()));
    player->clearSequences (false);
    // The second sequence has no outside holder, so it is freed within clearSequences, before the
    // message loop runs again.
    EXPECT_EQ (numFreed, 2);

    player->removeSequenceListener (&listener);
}

//==============================================================================
TEST_F (MidiPlayerTest, SavedStateRestoresSequencesSelectionAndFileNamesButNotThePosition)
{
    auto first = addNotes ({ { 60, 0.0, 100.0 } });
    auto second = addNotes ({ { 72, 960.0, 1000.0 } });
    first->setId ("First");
    player->setAttribute (MidiPlayer::CurrentSequence, 1.0f, dispatch::DispatchType::ignore);
    player->setAttribute (MidiPlayer::PlaybackSpeed, 2.0f, dispatch::DispatchType::ignore);
    player->setAttribute (MidiPlayer::LoopEnabled, 0.0f, dispatch::DispatchType::ignore);
    // The state is saved from a running player, so the check for Stop below shows that playing is
    // not restored.
    player->play (0);
    renderBlock();

    const auto state = player->exportState();
    ASSERT_EQ (state.getChildWithName ("MidiFiles").getNumChildren(), 2);
    EXPECT_TRUE (state.getChildWithName ("MidiFiles").getChild (0).hasProperty ("FileName"));

    // A player made outside the fixture, so the test prepares it itself before restoring.
    auto other = std::make_unique<MidiPlayer> (&mc, "Other");
    other->prepareToPlay (sampleRate, blockSize);
    other->restoreState (state);

    EXPECT_EQ (other->getNumSequences(), 2);
    EXPECT_EQ (other->getAttribute (MidiPlayer::CurrentSequence), 1.0f);
    EXPECT_EQ (other->getAttribute (MidiPlayer::PlaybackSpeed), 2.0f);
    EXPECT_EQ (other->getAttribute (MidiPlayer::LoopEnabled), 0.0f);
    EXPECT_EQ (other->getCurrentSequence()->getId(), juce::Identifier ("First"));
    // This index counts from 0, so 1 is the second sequence, while the attribute value 1 above
    // means the first.
    EXPECT_EQ (noteNumbersOf (*other->getSequenceWithIndex (1)), std::vector<int> { 72 });
    EXPECT_EQ (other->getPlayState(), MidiPlayer::Stop);
    // The restored sequence has to be a new object; a shared one would let edits in one player
    // change the other.
    EXPECT_TRUE (other->getCurrentSequence() != first);

    // A tree without a selection selects nothing.
    auto unselected = state.createCopy();
    // Edits a copy, since a ValueTree refers to shared data and the change would otherwise reach
    // the saved state too.
    unselected.removeProperty ("CurrentSequence", nullptr);
    other->restoreState (unselected);
    // The earlier restore had selected the first sequence, so a missing property clears the
    // selection instead of keeping it.
    EXPECT_EQ (other->getCurrentSequence(), nullptr);
}

} // namespace orvo

namespace orvo
{

TEST (MidiPlayerTimeConversions, TicksAndSamplesConvertThroughTheLengthOfAQuarterNote)
{
    struct Case { double bpm, sampleRate, samples, ticks; };

    // A quarter lasts 60 / bpm * sampleRate samples and has 960 ticks. At 120 bpm and 48000 Hz
    // that is 24000 samples, so 12000 samples give 480 ticks. Each row is checked in both
    // directions.
    const Case cases[] = {
        { 120.0, 48000.0, 24000.0, 960.0 },
        { 120.0, 48000.0, 12000.0, 480.0 },
        { 60.0, 44100.0, 44100.0, 960.0 },
        { 90.0, 44100.0, 0.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_DOUBLE_EQ (MidiPlayer::convertSamplesToTicks (c.samples, c.bpm, c.sampleRate), c.ticks) << c.bpm;
        EXPECT_DOUBLE_EQ (MidiPlayer::convertTicksToSamples (c.ticks, c.bpm, c.sampleRate), c.samples) << c.bpm;
    }

    EXPECT_EQ (MidiPlayer::getPlaybackTempo (93.0), 93.0);
    // Zero and negative tempos fall back to 120, which keeps the tempo usable as a divisor.
    EXPECT_EQ (MidiPlayer::getPlaybackTempo (0.0), 120.0);
    EXPECT_EQ (MidiPlayer::getPlaybackTempo (-5.0), 120.0);
}

} // namespace orvo
