#include "engine/processors/midi/player/MidiPlayer.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"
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

    std::vector<juce::MidiBuffer> blocks ((size_t) numBlocks);

    for (int i = 0; i < numBlocks; ++i)
    {
        const auto note = 48 + (i / 8) % 24;

        if (i % 8 == 0)
            blocks[(size_t) i].addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 64);
        else if (i % 8 == 4)
            blocks[(size_t) i].addEvent (juce::MidiMessage::noteOff (1, note), 32);
        else if (i % 8 == 6)
            blocks[(size_t) i].addEvent (juce::MidiMessage::controllerEvent (1, 7, i % 128), 100);

        blocks[(size_t) i].ensureSize (1024);
    }

    juce::AudioSampleBuffer audio (2, blockSize);
    testing::RealtimeCounts counts;
    testing::RenderThread renderThread;

    renderThread.run ([&]
    {
        for (int i = 0; i < 16; ++i)
        {
            juce::MidiBuffer warmUp;
            warmUp.ensureSize (1024);

            if (i % 8 == 0)
                warmUp.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
            else if (i % 8 == 4)
                warmUp.addEvent (juce::MidiMessage::noteOff (1, 60), 0);

            s.instrument.processBlock (audio, warmUp);
        }

        RealtimeWatch::forgetCallSites();
        const RealtimeWatch watch;

        for (auto& midi : blocks)
            s.instrument.processBlock (audio, midi);

        counts = watch.getCounts();
    });

    const auto problems = RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_EQ (counts.allocations, 0) << problems;
    EXPECT_EQ (counts.deallocations, 0) << problems;
    EXPECT_EQ (counts.lockWaits, 0) << problems;
    EXPECT_EQ (problems, "");

    EXPECT_EQ (s.script->firstError, "");
    EXPECT_GT ((int) s.evaluate ("recorded"), 100) << "the record callback ran in the watched blocks";
    EXPECT_GT ((int) s.evaluate ("changes"), 100) << "the playback callback ran in the watched blocks";
}

} // namespace orvo
