/*
 * Plays notes through scripted instruments and counts what the script's calls on module handles
 * cost on the audio thread. Each test compiles a script that fetches its handles in onInit and
 * uses them in the note callbacks, then plays prepared note blocks through playUnderWatch. The
 * first test runs one long script, while the other two splice one row at a time into onNoteOn and
 * build a new instrument for it. The counts are read together with proof that the callbacks ran,
 * because a script that never ran would also count nothing.
 */
#include "tests/realtime/support/NotesUnderWatch.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "engine/processors/midi/MidiProcessorChain.h"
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

// Reads and writes go through handles to existing modules and to names that match none. The
// results are added to sum, which gives the test a value to check afterwards, and the modulo keeps
// it below 100000 in size.
TEST (ProcessorHandleRealtime, HandleCallsInMidiCallbacksNeitherAllocateNorBlockWithOrWithoutAModule)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    ScriptInstrument s;

    // The handles are made in onInit; the note callbacks only use them.
    const auto r = s.compile (R"(
        const var lfo = Synth.addModulator (1, "LFO", "Lfo");
        const var fx = Synth.addEffect ("SimpleGain", "Gain", -1);
        const var child = Synth.getChildSynth ("Sine");
        const var mod = Synth.getModulator ("Lfo");
        const var missing = Synth.getEffect ("Nowhere");
        const var missingMod = Synth.getModulator ("Nowhere");
        const var matrixMod = Synth.addModulator (1, "MatrixModulator", "Mx");
        reg sum = 0;

        function onNoteOn()
        {
            mod.setAttribute (1, Message.getVelocity());
            mod["FadeIn"] = Message.getNoteNumber();
            mod.setIntensity (0.5);
            matrixMod.setMatrixProperties ("Gain0dB");
            fx.setAttribute (0, -6);
            fx.setBypassed (Message.getNoteNumber() % 2 == 0);
            child.setAttribute (0, 0.5);

            // Handles on missing modules fall back silently.
            missing.setAttribute (0, 1);
            missing.setBypassed (true);
            missingMod.setIntensity (0.5);
            sum += missing.getAttribute (0) + missing.isBypassed() + missingMod.getIntensity()
                 + missing.getNumAttributes() + missing.getCurrentLevel (false);

            sum = (sum + mod.getAttribute (1) + fx.getAttribute (0) + mod.getIntensity()
                       + fx.isBypassed() + child.isBypassed() + mod.getCurrentLevel()
                       + fx.getCurrentLevel (true) + child.getNumAttributes()
                       + mod.getAttributeIndex ("FadeIn") + fx.getNumAttributes()) % 100000;
        }

        function onNoteOff()
        {
            if (mod.getId() == "Lfo" && fx.getAttributeId (0) != "")
                sum += 1;

            fx.setBypassed (false);
        }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    constexpr int numBlocks = 1000;
    constexpr int blockSize = ScriptInstrument::blockSize;

    // The blocks are filled before playing starts, so building the note events isn't part of the
    // watched work.
    auto blocks = testing::makeNoteBlocks (numBlocks, 8);

    const auto counts = testing::playUnderWatch (s.instrument, blocks, blockSize);

    // Gathered once and attached to every expectation, so a failed count names the calls behind
    // it. The last check also requires the list itself to be empty.
    const auto problems = RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_EQ (counts.allocations, 0) << problems;
    EXPECT_EQ (counts.deallocations, 0) << problems;
    EXPECT_EQ (counts.lockWaits, 0) << problems;
    EXPECT_EQ (problems, "");

    // An error could cut a callback short and leave its later calls untested, so low counts mean
    // little unless this is empty.
    EXPECT_EQ (s.script->firstError, "");
    // With 1000 blocks the callbacks must run more than 125 times, so a script that is silently
    // skipped can't pass.
    EXPECT_GT (s.script->numCallbackRuns, numBlocks / 8);
    EXPECT_GT ((int) s.evaluate ("sum"), 0);
}

// Covers MIDI processor and routing matrix handles, the index operator, and modulator calls such
// as isBipolar and getType. Rows run separately, so a failure points to a single line of script.
TEST (ProcessorHandleRealtime, MidiProcessorAndRoutingHandleCallsInMidiCallbacksNeitherAllocateNorBlock)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    // Each row is the body of onNoteOn, run on its own instrument.
    const char* rows[] = {
        "midi.setAttribute (0, 1); midi.setBypassed (false); sum += midi.getAttribute (0) + midi.isBypassed() + midi.getNumAttributes();",
        "midi[0] = 1; sum += midi[0]; missingMidi[0] = 2; missingMidi.setAttribute (0, 1); sum += missingMidi.getAttribute (0);",
        "lfo.setIsBipolar (true); lfo[1] = 0.5; sum += lfo.isBipolar() + lfo[1] + (lfo.getType() == 'LFO') + fx.isSuspended();",
        "missingMod.setIsBipolar (true); sum += missingMod.isBipolar() + (missingMod.getType() == '') + child.getCurrentLevel (false);",
        "sum += m.getSourceGainValue (0) + m.getNumSourceChannels() + m.getNumDestinationChannels() + m.getDestinationChannelForSource (0);",
        "sum += missingMatrix.getSourceGainValue (0) + missingMatrix.getDestinationChannelForSource (0) + missingMatrix.addConnection (0, 0);",
    };

    for (const auto* row : rows)
    {
        // A new instrument per row keeps sum, the module states and firstError from leaking into
        // the next row.
        ScriptInstrument s;
        auto* other = new testing::ScriptMidiTestProcessor (&s.instrument, "Other");
        other->setOwnerSynth (s.sine);
        // The processor must be in the chain before the script below compiles, because onInit
        // looks it up by the name Other.
        s.sine->getMidiProcessorChain()->getHandler()->add (other, nullptr);
        ASSERT_TRUE (other->compile ("").wasOk());

        // The row lands between the opening brace of onNoteOn and the closing one added after it,
        // so it must be complete statements. Every handle is declared for every row, including
        // those a row doesn't use.
        const auto r = s.compile (juce::String (R"(
            const var lfo = Synth.addModulator (1, "LFO", "Lfo");
            const var fx = Synth.addEffect ("SimpleGain", "Gain", -1);
            const var child = Synth.getChildSynth ("Sine");
            const var midi = Synth.getMidiProcessor ("Other");
            const var m = Synth.getRoutingMatrix ("Sine");
            const var missingMatrix = Synth.getRoutingMatrix ("Nowhere");
            const var missingMidi = Synth.getMidiProcessor ("Nowhere");
            const var missingMod = Synth.getModulator ("Nowhere");
            reg sum = 0;

            function onNoteOn()
            {
            )") + row + "\n}");

        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

        auto blocks = testing::makeNoteBlocks (200, 4);

        // The first notes make what stays: voices, queues and their buffers.
        const auto counts = testing::playUnderWatch (s.instrument, blocks, ScriptInstrument::blockSize, { 16, 4 });

        const auto problems = RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        EXPECT_EQ (counts.allocations, 0) << row << "\n" << problems;
        EXPECT_EQ (counts.lockWaits, 0) << row << "\n" << problems;
        EXPECT_EQ (s.script->firstError, "") << row;
        // Shows that the row was really executed; without a callback run, the zero counts above
        // would say nothing about it.
        EXPECT_GT (s.script->numCallbackRuns, 0) << row;
    }
}

// A refusal has to show in two ways: the calls cost nothing on the audio thread, and the slot
// still reports the effect it had. A slot.clear() that went through would leave the slot without
// SimpleGain.
TEST (ProcessorHandleRealtime, ModuleRebuildsAskedForInMidiCallbacksAreRefusedWithoutAllocating)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    // Each row is the body of onNoteOn: every call would decode a tree, rebuild chains or make
    // modules, which a MIDI callback on the audio thread must not do.
    const char* rows[] = {
        "fx.restoreState (fxState);",
        "lfo.restoreState (lfoState);",
        "fx.restoreScriptControls (fxState);",
        "slot.setEffect (Message.getNoteNumber() % 2 == 0 ? 'SimpleGain' : 'SimpleReverb');",
        "slot.clear();",
        "child.setEffectChainOrder (false, range, order);",
    };

    for (const auto* row : rows)
    {
        ScriptInstrument s;

        // The states, arrays and slot are all made in onInit, where exporting and loading are
        // allowed. The callback then only passes existing objects, so an allocation counted there
        // comes from the call being tested and not from building its arguments.
        const auto r = s.compile (juce::String (R"(
            const var lfo = Synth.addModulator (1, "LFO", "Lfo");
            const var fx = Synth.addEffect ("SimpleGain", "Gain", -1);
            const var slotModule = Synth.addEffect ("SlotFX", "Slot", -1);
            const var slot = Synth.getSlotFX ("Slot");
            const var child = Synth.getChildSynth ("Sine");
            const var fxState = fx.exportState();
            const var lfoState = lfo.exportState();
            const var range = [0, 1];
            const var order = [0];
            slot.setEffect ("SimpleGain");

            function onNoteOn()
            {
            )") + row + "\n}");

        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

        // 200 blocks of notes are enough to repeat the refused call many times, so a cost that
        // appears only on later calls is counted too.
        auto blocks = testing::makeNoteBlocks (200, 4);

        const auto counts = testing::playUnderWatch (s.instrument, blocks, ScriptInstrument::blockSize, { 16, 4 });

        const auto problems = RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        EXPECT_EQ (counts.allocations, 0) << row << "\n" << problems;
        // Deallocations count here as well, since replacing an effect or a chain would free the
        // old one on the audio thread.
        EXPECT_EQ (counts.deallocations, 0) << row << "\n" << problems;
        EXPECT_EQ (counts.lockWaits, 0) << row << "\n" << problems;
        EXPECT_GT (s.script->numCallbackRuns, 0) << row;

        // The slot keeps the effect onInit loaded.
        EXPECT_EQ (s.evaluate ("slot.getCurrentEffectId()").toString(), "SimpleGain") << row;
    }
}

} // namespace orvo
