/*
 * Plays prepared blocks through a script that queries, records and drives a MIDI player from its
 * MIDI callbacks, and checks that the watched playback allocates nothing, frees nothing and waits
 * for no lock. Counters kept inside the script are read afterwards, because zero counts would mean
 * nothing if the callbacks had not run.
 */
#include "engine/processors/midi/player/MidiPlayer.h"
#include "tests/realtime/support/NotesUnderWatch.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/scripting/api/ScriptInstrument.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvo
{
namespace
{

using testing::RealtimeWatch;
using testing::ScriptInstrument;

} // namespace

TEST (ScriptedMidiPlayerRealtime, TransportQueriesAndRecordAndPlaybackCallbacksInMidiCallbacksNeitherAllocateNorBlock)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    ScriptInstrument s;

    // After the script, so that it records what the script lets through.
    auto* player = new MidiPlayer (&s.instrument, "Player");
    player->setOwnerSynth (s.sine);
    s.sine->getMidiProcessorChain()->getHandler()->add (player, nullptr);

    // The player has to be in the chain before the script compiles, since getMidiPlayer looks it
    // up by its name. The modulo tests spread the calls: note 60 records at note-on and calls play
    // at note-off, note 61 does neither, controller value 10 stops and 11 sets position, track and
    // sequence. Both playback registrations use onPlayback, so changes counts calls from either.
    const auto r = s.compile (R"(
        const var mp = Synth.getMidiPlayer ("Player");
        const var asyncView = Synth.getMidiPlayer ("Player");
        mp.create (4, 4, 1);

        reg sum = 0;
        reg recorded = 0;
        reg changes = 0;

        inline function onRecord (m)
        {
            recorded += 1;
            m.setVelocity (m.getVelocity());
        }

        inline function onPlayback (timestamp, state)
        {
            changes += 1;
        }

        mp.setRecordEventCallback (onRecord);
        mp.setPlaybackCallback (onPlayback, SyncNotification);
        asyncView.setPlaybackCallback (onPlayback, AsyncNotification);

        function onNoteOn()
        {
            sum = (sum + mp.getPlayState() + mp.getNumSequences() + mp.getTicksPerQuarter() + mp.isEmpty()
                       + mp.getNumTracks() + mp.isSequenceEmpty (1) + mp.isSequenceEmpty (-1)) % 100000;
            sum += mp.getPlaybackPosition() + mp.getLastPlayedNotePosition();

            if (Message.getNoteNumber() % 2 == 0)
                mp.record (Message.getTimestamp());
        }

        function onNoteOff()
        {
            if (Message.getNoteNumber() % 3 == 0)
                mp.play (0);
        }

        function onController()
        {
            if (Message.getControllerValue() % 5 == 0)
                mp.stop (0);
            else
            {
                mp.setPlaybackPosition (0.25);
                mp.setTrack (1);
                mp.setSequence (1);
            }
        }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    constexpr int numBlocks = 2000;
    constexpr int blockSize = ScriptInstrument::blockSize;

    // Built before the watched run, so the memory the blocks take stays out of the counts.
    auto blocks = testing::makeNoteBlocks (numBlocks, 8, true);

    const auto counts = testing::playUnderWatch (s.instrument, blocks, blockSize);

    const auto problems = RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_EQ (counts.allocations, 0) << problems;
    EXPECT_EQ (counts.deallocations, 0) << problems;
    EXPECT_EQ (counts.lockWaits, 0) << problems;
    EXPECT_EQ (problems, "");

    // A callback that broke off at an error could also leave the counts at zero.
    EXPECT_EQ (s.script->firstError, "");
    EXPECT_GT ((int) s.evaluate ("recorded"), 100) << "the record callback ran in the watched blocks";
    EXPECT_GT ((int) s.evaluate ("changes"), 100) << "the playback callback ran in the watched blocks";
}

} // namespace orvo
