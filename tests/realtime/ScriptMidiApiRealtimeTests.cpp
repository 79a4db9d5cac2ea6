/*
 * Calls a wide range of the Message, Synth, TransportHandler and holder functions from script
 * callbacks and expects the audio thread to neither allocate, free nor wait for a lock. Both tests
 * compile a script, play notes and controllers through the instrument with a warm-up ahead of the
 * counted blocks, and read the counts first. They then read the script's own variables, which
 * prove that the callbacks ran and the calls had an effect. The first test leaves playing to a
 * shared helper; the second builds its own blocks to try several block sizes.
 */
#include "tests/realtime/support/NotesUnderWatch.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"
#include "scripting/api/TransportHandler.h"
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

// Covers the played event, artificial notes, fades, key queries, the timer and the internal clock
// in one script, so a failure here is narrowed down through the call sites in the message.
TEST (ScriptMidiApiRealtime, MessageSynthTimerAndKeyCallsInMidiCallbacksNeitherAllocateNorBlock)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    ScriptInstrument s;

    // The internal clock started and stopped from the note callbacks changes inside the block,
    // and its transport and grid functions run there.
    auto& engine = s.script->getEngine();
    engine.registerApiClass (new ScriptingApi::TransportHandler (s.script, &engine));

    // onNoteOn ignores the played note and starts artificial ones instead. The event id of the
    // first is kept in id, which onNoteOff uses to end it; the others are ended by note number, so
    // the offsets of 24 and 12 must be the same in both callbacks. Adding the results to sum makes
    // the script use what the getters return.
    const auto r = s.compile (R"(
        reg id = 0;
        reg sum = 0;
        reg ticks = 0;
        reg clockChanges = 0;
        reg gridLines = 0;

        inline function onPlay (isPlaying) { clockChanges = clockChanges + 1; }
        inline function onGrid (index, timestamp, first) { gridLines = gridLines + 1; }

        TransportHandler.setSyncMode (TransportHandler.InternalOnly);
        TransportHandler.setEnableGrid (true, 17);
        TransportHandler.setOnTransportChange (true, onPlay);
        TransportHandler.setOnGridChange (true, onGrid);
        TransportHandler.setOnBeatChange (false, function (beat, newBar) {});

        Synth.startTimer (0.01);

        function onNoteOn()
        {
            TransportHandler.startInternalClock (Message.getTimestamp());
            sum += TransportHandler.isPlaying();

            sum = (sum + Message.getNoteNumber() + Message.getVelocity() + Message.getChannel()
                       + Message.getEventId() + Message.getTimestamp() + Message.getGain()
                       + Message.getCoarseDetune() + Message.getTransposeAmount()) % 100000;

            Message.setVelocity (Message.getVelocity());
            Message.setTransposeAmount (0);
            Message.setGain (0);
            Message.setCoarseDetune (0);
            Message.setStartOffset (0);
            Message.ignoreEvent (true);

            id = Synth.addNoteOn (1, Message.getNoteNumber(), 100, 0);
            Synth.addNoteOn (2, Message.getNoteNumber() + 24, 90, 16);
            Synth.playNote (Message.getNoteNumber() + 12, 80);
            Synth.addController (1, 1, 64, 0);
            Synth.addVolumeFade (id, 10, -6);
            Synth.addPitchFade (id, 10, 1, 0);

            sum += Synth.getNumPressedKeys() + Synth.isKeyDown (60) + Synth.isLegatoInterval()
                 + Synth.isArtificialEventActive (id) + Synth.isSustainPedalDown();
        }

        function onNoteOff()
        {
            TransportHandler.stopInternalClock (Message.getTimestamp());
            Message.ignoreEvent (true);
            Synth.noteOffByEventId (id);
            Synth.addVolumeFade (id, 10, -6);
            Synth.addNoteOff (2, Message.getNoteNumber() + 24, 8);
            Synth.noteOff (Message.getNoteNumber() + 12);
        }

        function onController()
        {
            sum += Message.getControllerNumber() + Message.getControllerValue();

            // Refused calls report a fixed text.
            Synth.addController (1, 128, 20000, 0);
            Synth.addController (1, -1, 0, 0);
            Synth.addNoteOff (1, 60, -1);
            Synth.addController (1, 128, Message.getControllerValue() * 100, 0);
        }

        function onTimer()
        {
            ticks += 1;
            sum += Synth.isTimerRunning() + Synth.getTimerInterval();
            Synth.startTimer (0.01);
        }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    constexpr int numBlocks = 2000;
    constexpr int blockSize = ScriptInstrument::blockSize;

    // Room for what the engine writes back into the host's buffer.
    auto blocks = testing::makeNoteBlocks (numBlocks, 8, true);

    // The first blocks size what the engine keeps for later ones.
    const auto counts = testing::playUnderWatch (s.instrument, blocks, blockSize);

    const auto problems = RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_EQ (counts.allocations, 0) << problems;
    EXPECT_EQ (counts.deallocations, 0) << problems;
    EXPECT_EQ (counts.lockWaits, 0) << problems;
    // Stricter than the three counts: no call site may be left once the message thread checks are
    // set aside.
    EXPECT_EQ (problems, "");

    // The calls that onController makes to be refused must not show up here as script errors.
    EXPECT_EQ (s.script->firstError, "");
    EXPECT_GT (s.script->numCallbackRuns, numBlocks / 2);
    EXPECT_GT ((int) s.evaluate ("ticks"), 100) << "the timer ran in the watched blocks";
    // Above zero once Synth.addNoteOn has handed back an event id.
    EXPECT_GT ((int) s.evaluate ("id"), 0);
    // 2000 blocks hold 250 groups of eight, and a start and a stop in each give 500 changes, which
    // is numBlocks / 4.
    EXPECT_GE ((int) s.evaluate ("clockChanges"), numBlocks / 4) << "a start and a stop every eight blocks";
    // More than 250, so on average the grid function has to run more than once in eight blocks.
    EXPECT_GT ((int) s.evaluate ("gridLines"), numBlocks / 8);
}

} // namespace orvo

namespace orvo
{

// Repeats one script on very small, odd and full block sizes, with a new instrument each time, so
// the script variables and stored errors belong to a single size.
TEST (ScriptMidiApiRealtime, HolderFadeAndVoiceCallsStayFreeOfAllocationOnEveryBlockSize)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    const int blockSizes[] = { 1, 7, 64, 333, ScriptInstrument::blockSize };

    for (const auto blockSize : blockSizes)
    {
        ScriptInstrument s;

        // held is created once at the top level and refilled by each note, so the callbacks need
        // no new holder. A note-on starts two more notes, one from the holder seven keys up and
        // one attached to the played note, and keeps their ids in id and other for onNoteOff to
        // end.
        const auto r = s.compile (R"(
            const var held = Holders.create();
            reg id = 0;
            reg other = 0;
            reg sum = 0;
            reg ticks = 0;

            Synth.startTimer (0.005);

            function onNoteOn()
            {
                Message.store (held);
                sum = (sum + Message.makeArtificial() + Message.getFineDetune() + Message.getStartOffset()
                           + Message.isArtificial()) % 100000;
                Message.setFineDetune (0);
                Message.setChannel (1);

                held.setNoteNumber (Message.getNoteNumber() + 7);
                held.setVelocity (held.getVelocity());
                held.setTimestamp (0);
                id = Synth.addMessageFromHolder (held);
                other = Synth.playNoteWithStartOffset (1, Message.getNoteNumber() + 3, 70, 100);
                Synth.attachNote (Message.getEventId(), other);
                Synth.setVoiceGainValue (0, 0.5);
                Synth.setVoicePitchValue (0, 1.0);
                Synth.sendController (1, 12);
                Synth.addVolumeFade (id, 5, -12);
                sum += held.getNoteNumber() + held.getEventId() + held.isNoteOn() + Synth.getNumChildSynths();
                sum += held.dump().length;
            }

            function onNoteOff()
            {
                Synth.noteOffDelayedByEventId (id, 0);
                Synth.addNoteOff (1, Message.getNoteNumber() + 7, 0);
                Synth.noteOffByEventId (other);
                sum += Message.isArtificial() + Message.getVelocity();
            }

            function onController()
            {
                Message.setControllerValue (Message.getControllerValue());
                sum += Message.getControllerNumber() + Synth.isSustainPedalDown();
            }

            function onTimer()
            {
                ticks += 1;
                Synth.addController (1, 2, ticks % 128, 0);
            }
        )");

        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

        // Notes every 2048 samples, whatever the block size: onset at the start of a block.
        const int numSamples = 44100;
        // The division drops the remainder: size 333 gives 132 blocks, or 43956 samples, and size
        // 64 gives 689 blocks, or 44096 samples. The played length is therefore nearly the same
        // for these sizes.
        const int numBlocks = numSamples / blockSize;

        std::vector<juce::MidiBuffer> blocks ((size_t) numBlocks);

        for (int i = 0; i < numBlocks; ++i)
        {
            const auto start = i * blockSize;
            // The number of the 2048-sample stretch in which the block starts; it picks both the
            // kind of event and the note.
            const auto step = start / 2048;

            // True for the block that reaches or crosses the next multiple of 2048. With size 64,
            // block 31 covers 1984 to 2048 and gets the event of step 0, and block 63 covers 4032
            // to 4096 and gets that of step 1. Block 0 is let in separately, as it reaches no
            // multiple.
            if (start / 2048 != (start + blockSize) / 2048 || i == 0)
            {
                const auto note = 48 + step % 24;

                // Even steps start a note and odd steps end the one from the step before: step 2
                // starts note 50, and step 3 computes 48 + (3 - 1) % 24, which is 50 again.
                if (step % 2 == 0)
                    blocks[(size_t) i].addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
                else
                    blocks[(size_t) i].addEvent (juce::MidiMessage::noteOff (1, 48 + (step - 1) % 24), 0);

                // Controller 64 is the sustain pedal, pressed with a note-on and lifted with a
                // note-off. It is added after the note at the same position, so a note-off arrives
                // while the pedal is still down.
                blocks[(size_t) i].addEvent (juce::MidiMessage::controllerEvent (1, 64, step % 2 == 0 ? 100 : 0), 0);
            }

            // Space reserved here, before the watch, lets the engine write events back without
            // growing the buffer, as long as they fit.
            blocks[(size_t) i].ensureSize (1024);
        }

        juce::AudioSampleBuffer audio (2, blockSize);
        testing::RealtimeCounts counts;
        testing::RenderThread renderThread;

        renderThread.run ([&]
        {
            // The warm-up uses the full block size whatever size is being tested, so a smaller
            // size is met for the first time under the watch. The buffer is allocated before the
            // watch starts and freed after the counts are taken.
            juce::AudioSampleBuffer warmAudio (2, ScriptInstrument::blockSize);

            // Notes start in blocks 0 and 8 and end in blocks 4 and 12, so both note callbacks
            // have run twice before counting begins.
            for (int i = 0; i < 16; ++i)
            {
                juce::MidiBuffer warmUp;
                warmUp.ensureSize (1024);

                if (i % 8 == 0)
                    warmUp.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
                else if (i % 8 == 4)
                    warmUp.addEvent (juce::MidiMessage::noteOff (1, 60), 0);

                s.instrument.processBlock (warmAudio, warmUp);
            }

            RealtimeWatch::forgetCallSites();
            const RealtimeWatch watch;

            for (auto& midi : blocks)
                s.instrument.processBlock (audio, midi);

            counts = watch.getCounts();
        });

        const auto problems = RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        EXPECT_EQ (counts.allocations, 0) << blockSize << "\n" << problems;
        EXPECT_EQ (counts.deallocations, 0) << blockSize << "\n" << problems;
        EXPECT_EQ (counts.lockWaits, 0) << blockSize << "\n" << problems;
        EXPECT_EQ (problems, "") << blockSize;

        EXPECT_EQ (s.script->firstError, "") << blockSize;
        EXPECT_GT ((int) s.evaluate ("id"), 0) << blockSize;
        // One threshold serves all sizes because the timer interval is in seconds and the number
        // of samples played hardly differs.
        EXPECT_GT ((int) s.evaluate ("ticks"), 50) << blockSize;
    }
}

} // namespace orvo
