/*
 * Compiles a small script for each row of test code, pastes the row in as the body of the script's
 * note callback, and plays notes while allocations and lock waits are counted. A row passes when
 * both counts are zero, the script reported no error and the callback ran at least once. Where
 * edits must be refused, the data is also compared with a snapshot taken after compiling. Every
 * row gets its own instrument, so nothing a row changes reaches the next. The last test feeds the
 * blocks itself, because it also sends change messages from the render thread while the watch is
 * on.
 */
#include "tests/realtime/support/NotesUnderWatch.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"
#include "engine/processors/helpers/ProcessorHelpers.h"
#include "tests/scripting/objects/DataObjectFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvo
{

using testing::DataObjectInstrument;
using testing::RealtimeWatch;

// The data objects and their handles are made in onInit; the note callbacks only read sizes,
// ranges and display positions, on present and on missing data.
TEST (ScriptDataObjectsRealtime, DataReadsInMidiCallbacksNeitherAllocateNorBlockWithOrWithoutData)
{
    // Without the hooks nothing is counted, and the expectations of zero would pass without having
    // measured anything.
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    // Each row becomes a whole callback body, so a failure names the small group of calls that
    // caused it.
    const char* rows[] = {
        "sum += file.getNumSamples() + file.getSampleRate() + file.getCurrentlyDisplayedIndex();",
        "sum += pack.getNumSliders() + pack.getCurrentlyDisplayedIndex() + table.getCurrentlyDisplayedIndex();",
        "sum += asp.getSampleLength() + asp.getSampleStart() + asp.getTotalLengthInSamples();",
        "sum += none.getNumSamples() + none.getSampleRate() + none.getCurrentlyDisplayedIndex() + emptyPack.getNumSliders();",
        "sum += gone.getSampleLength() + gone.getSampleStart() + gone.getNumAttributes() + asp.getNumAttributes();",
        "sum += own.getNumSliders() + own.getCurrentlyDisplayedIndex();",
        "sum += pack.getValue (2) + table.getTableValueNormalised (0.5); pack.setValue (1, 0.25);",
        // Edits that would allocate are refused here.
        "pack.setAllValues (0.5); pack.setValueWithUndo (1, 0.5); pack.setNumSliders (4); table.reset(); table.setTablePoint (0, 0.5, 0.5, 0.5); table.addTablePoint (0.5, 0.5); file.setRange (0, 10); file.loadFile (\"\"); file.update();",
    };

    for (const auto* row : rows)
    {
        DataObjectInstrument t;
        t.loadRamp (1000, 44100.0);

        // The raw text stops inside the open body of onNoteOn; the row fills it and the last brace
        // closes it. Missing data comes in three forms: a slider pack index (5) and an audio file
        // index (4) beyond those in use, and a processor name that nothing carries. The script
        // adds the LFO itself but only looks up "Looper", which the fixture has to provide.
        const auto r = t.compile (juce::String (R"(
            const var lfo = Synth.addModulator (1, "LFO", "Lfo");
            const var tp = Synth.getTableProcessor ("Lfo");
            const var table = tp.getTable (0);
            const var pack = Synth.getSliderPackProcessor ("Lfo").getSliderPack (0);
            const var emptyPack = Synth.getSliderPackProcessor ("Lfo").getSliderPack (5);
            const var asp = Synth.getAudioSampleProcessor ("Looper");
            const var gone = Synth.getAudioSampleProcessor ("Nowhere");
            const var file = asp.getAudioFile (0);
            const var none = asp.getAudioFile (4);
            const var display = Engine.createAndRegisterRingBuffer (0);
            const var own = Engine.createAndRegisterSliderPackData (0);
            reg sum = 0;

            function onNoteOn()
            {
            )") + row + "\n}");

        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

        // The note blocks are built before the watched run, so their own memory is not part of the
        // counts.
        auto blocks = testing::makeNoteBlocks (200, 4);

        const auto counts = testing::playUnderWatch (t.instrument, blocks, DataObjectInstrument::blockSize, { 16, 4 });

        const auto problems = RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        EXPECT_EQ (counts.allocations, 0) << row << "\n" << problems;
        EXPECT_EQ (counts.lockWaits, 0) << row << "\n" << problems;
        // A callback that stopped at its first statement could also show zero allocations, so the
        // error text and the number of runs are checked besides the counts.
        EXPECT_EQ (t.script->firstError, "") << row;
        EXPECT_GT (t.script->numCallbackRuns, 0) << row;
    }
}

// Edits that allocate (they decode texts, copy ranges of audio, recompute lookup values) are
// refused in MIDI callbacks on the audio thread: the data stays as it was.
TEST (ScriptDataObjectsRealtime, DataEditsAskedForInMidiCallbacksAreRefusedWithoutAllocating)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    const char* rows[] = {
        "tp.addTablePoint (0, 0.5, 0.5); tp.setTablePoint (0, 1, 0.5, 0.2, 0.3);",
        "tp.reset (0); tp.restoreFromBase64 (0, tableText); tp.addTablePoint (9, 0.5, 0.5);",
        "pack.fromBase64 (packText);",
        "asp.setSampleRange (10, 20); asp.setFile ('');",
        "display.fromBase64 ('abc', true); display.fromBase64 ('abc', false);",
    };

    for (const auto* row : rows)
    {
        DataObjectInstrument t;
        t.loadRamp (1000, 44100.0);

        // The table text is exported while the table has the extra point (0.25, 0.75), and the
        // table is reset afterwards. Restoring that text in the callback would therefore really
        // change the table, and the comparison at the end would notice it.
        const auto r = t.compile (juce::String (R"(
            const var lfo = Synth.addModulator (1, "LFO", "Lfo");
            const var an = Synth.addEffect ("Analyser", "An", -1);
            const var tp = Synth.getTableProcessor ("Lfo");
            const var pack = Synth.getSliderPackProcessor ("Lfo").getSliderPack (0);
            const var asp = Synth.getAudioSampleProcessor ("Looper");
            const var display = Synth.getDisplayBufferSource ("An").getDisplayBuffer (0);
            tp.addTablePoint (0, 0.25, 0.75);
            const var tableText = tp.exportAsBase64 (0);
            tp.reset (0);
            pack.getDataAsBuffer()[0] = 0.5;
            const var packText = "8." + "AAAAAAAAAAAAAAAAAAAAAAA";

            function onNoteOn()
            {
            )") + row + "\n}");

        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

        // The checks read the native data behind the script objects, so they do not depend on what
        // the script methods report. The cast gives null when the processor is missing or holds no
        // such data, and the assertion then ends the test before the pointer is used.
        auto* lfo = dynamic_cast<kurn::ExternalDataHolder*> (findProcessorWithId (t.instrument.getMainSynthChain(), "Lfo"));
        ASSERT_NE (lfo, nullptr);
        // The snapshots must follow the compile, because onInit itself edits the table and the
        // slider pack.
        const auto tableBefore = lfo->getTable (0)->exportData();
        const auto packBefore = lfo->getSliderPack (0)->toBase64String();
        const auto rangeBefore = t.looper->getBuffer().getCurrentRange();
        // Undo steps left over from onInit would make canUndo true at the end; with an empty
        // history, a true result can only come from an edit made while the notes played.
        t.instrument.getControlUndoManager()->clearUndoHistory();

        auto blocks = testing::makeNoteBlocks (100, 4);

        const auto counts = testing::playUnderWatch (t.instrument, blocks, DataObjectInstrument::blockSize, { 16, 0 });

        const auto problems = RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        EXPECT_EQ (counts.allocations, 0) << row << "\n" << problems;
        EXPECT_EQ (counts.lockWaits, 0) << row << "\n" << problems;
        EXPECT_EQ (t.script->firstError, "") << row;
        EXPECT_GT (t.script->numCallbackRuns, 0) << row;

        // These comparisons tell a refused edit from one that went through without allocating:
        // setSampleRange (10, 20), for example, would show as a changed range.
        EXPECT_EQ (lfo->getTable (0)->exportData(), tableBefore) << row;
        EXPECT_EQ (lfo->getSliderPack (0)->toBase64String(), packBefore) << row;
        EXPECT_EQ (t.looper->getBuffer().getCurrentRange(), rangeBefore) << row;
        EXPECT_FALSE (t.instrument.getControlUndoManager()->canUndo()) << row;
    }
}

// Scripts copy a display's read buffer into buffers they made in onInit; in a MIDI callback
// neither the copy nor a target of the wrong shape may allocate or wait.
TEST (ScriptDataObjectsRealtime, ReadBufferCopiesInMidiCallbacksNeitherAllocateNorBlock)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    // The flag says whether the target has the right shape, and so whether the marker sample must
    // arrive in it.
    struct Row { const char* code; bool copies; };

    // The display has two channels of 1024 samples, so one buffer of that length fits, and so does
    // a list of two. The three lists that do not fit all start with the good buffer "one": if
    // channels were copied before the whole list had been checked, the marker would turn up there
    // although the row expects 0.
    const Row rows[] = {
        { "display.copyReadBuffer (one);",          true },
        { "display.copyReadBuffer (both);",         true },
        { "display.copyReadBuffer (short);",        false },
        { "display.copyReadBuffer (justOne);",      false },
        { "display.copyReadBuffer (withNumber);",   false },
        { "display.copyReadBuffer (withShort);",    false },
        { "display.copyReadBuffer (5);",            false },
    };

    for (const auto& row : rows)
    {
        DataObjectInstrument t;

        const auto r = t.compile (juce::String (R"(
            const var an = Synth.addEffect ("Analyser", "An", -1);
            const var display = Synth.getDisplayBufferSource ("An").getDisplayBuffer (0);
            const var one = Buffer.create (1024);
            const var two = Buffer.create (1024);
            const var both = [one, two];
            const var short = Buffer.create (8);
            const var justOne = [one];
            const var withNumber = [one, 3];
            const var withShort = [one, short];

            function onNoteOn()
            {
            )") + row.code + "\n}");

        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

        auto* analyser = dynamic_cast<kurn::ExternalDataHolder*> (findProcessorWithId (t.instrument.getMainSynthChain(), "An"));
        ASSERT_NE (analyser, nullptr);
        auto* ring = analyser->getDisplayBuffer (0);
        // The size is set to match the script's buffers of 1024 samples; with any other size the
        // rows that should copy would have targets of the wrong shape.
        ring->setRingBufferSize (2, 1024);
        ASSERT_EQ (ring->getReadBuffer().getNumSamples(), 1024);
        // One marker in a silent buffer, in the first channel at sample 100, shows whether a copy
        // happened. As 0.5 is exact in both float and double, the check below can compare for
        // equality.
        ring->getReadBuffer().clear();
        ring->getReadBuffer().setSample (0, 100, 0.5f);

        auto blocks = testing::makeNoteBlocks (64, 4);

        const auto counts = testing::playUnderWatch (t.instrument, blocks, DataObjectInstrument::blockSize, { 8, 0 });

        const auto problems = RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        EXPECT_EQ (counts.allocations, 0) << row.code << "\n" << problems;
        EXPECT_EQ (counts.lockWaits, 0) << row.code << "\n" << problems;
        EXPECT_EQ (t.script->firstError, "") << row.code;
        EXPECT_GT (t.script->numCallbackRuns, 0) << row.code;
        EXPECT_EQ ((double) t.eval ("one[100]"), row.copies ? 0.5 : 0.0) << row.code;
    }
}

} // namespace orvo

namespace orvo
{

// Content and display callbacks installed on the data: the edits and reads of the note
// callbacks send their events without calling the script functions on the audio thread.
TEST (ScriptDataObjectsRealtime, DataWithScriptCallbacksIsEditedInMidiCallbacksWithoutAllocating)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    const char* rows[] = {
        "pack.setValue (1, 0.25); sum += pack.getValue (1);",
        "sum += table.getTableValueNormalised (0.25);",
    };

    for (const auto* row : rows)
    {
        DataObjectInstrument t;

        const auto r = t.compile (juce::String (R"(
            const var lfo = Synth.addModulator (1, "LFO", "Lfo");
            const var table = Synth.getTableProcessor ("Lfo").getTable (0);
            const var pack = Synth.getSliderPackProcessor ("Lfo").getSliderPack (0);
            var seen = 0;
            pack.setContentCallback (function (i) { seen = i; });
            pack.setDisplayCallback (function (i) { seen = i; });
            table.setContentCallback (function (i) { seen = i; });
            table.setDisplayCallback (function (i) { seen = i; });
            reg sum = 0;

            function onNoteOn()
            {
            )") + row + "\n}");

        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

        auto* lfo = dynamic_cast<kurn::ExternalDataHolder*> (findProcessorWithId (t.instrument.getMainSynthChain(), "Lfo"));
        ASSERT_NE (lfo, nullptr);
        // The shared base type lets one loop send messages through the updaters of both objects.
        ComplexDataUIBase* pack = lfo->getSliderPack (0);
        ComplexDataUIBase* table = lfo->getTable (0);
        ASSERT_NE (pack, nullptr);
        ASSERT_NE (table, nullptr);

        // Blocks come in pairs that start and stop the same note: block 6 starts note 48 + 3 = 51
        // and block 7 stops it. The notes run from 48 to 71 and then begin again at 48.
        std::vector<juce::MidiBuffer> blocks (100);

        for (size_t i = 0; i < blocks.size(); ++i)
        {
            if (i % 2 == 0)
                blocks[i].addEvent (juce::MidiMessage::noteOn (1, 48 + (int) (i / 2) % 24, 0.8f), 64);
            else
                blocks[i].addEvent (juce::MidiMessage::noteOff (1, 48 + (int) (i / 2) % 24), 32);

            // Spare room is reserved now, so that events added to the buffer during processing
            // need not make it grow under the watch.
            blocks[i].ensureSize (1024);
        }

        juce::AudioSampleBuffer audio (2, DataObjectInstrument::blockSize);
        // The counts live outside the lambda because they are checked after the thread's work is
        // done.
        testing::RealtimeCounts counts;
        testing::RenderThread renderThread;

        renderThread.run ([&]
        {
            // The warm-up takes first-use work out of the measurement. Its buffers may allocate,
            // as the watch does not exist yet, and it ends on a note-off (i = 15), so note 60 is
            // not left held when the measured blocks begin.
            for (int i = 0; i < 16; ++i)
            {
                juce::MidiBuffer warmUp;
                warmUp.ensureSize (1024);

                if (i % 2 == 0)
                    warmUp.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
                else
                    warmUp.addEvent (juce::MidiMessage::noteOff (1, 60), 0);

                t.instrument.processBlock (audio, warmUp);
            }

            // Call sites recorded before this point are dropped, so a failure message lists only
            // places from the watched part.
            RealtimeWatch::forgetCallSites();
            const RealtimeWatch watch;

            for (auto& midi : blocks)
                t.instrument.processBlock (audio, midi);

            // Data the audio thread changes and announces at once, as a module may: the
            // callbacks are not called from here.
            for (auto* data : { pack, table })
            {
                for (int i = 0; i < 20; ++i)
                {
                    // Synchronous sending is the strict case, since it asks for listeners to be
                    // notified on the calling thread. The index changes on each turn, so no
                    // message merely repeats the one before.
                    data->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, i);
                    data->getUpdater().sendDisplayIndexMessage ((float) i, juce::sendNotificationSync, true);
                }
            }

            // The counts are read while the watch is still alive, before the lambda's own
            // clean-up.
            counts = watch.getCounts();
        });

        const auto problems = RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        EXPECT_EQ (counts.allocations, 0) << row << "\n" << problems;
        EXPECT_EQ (counts.lockWaits, 0) << row << "\n" << problems;
        EXPECT_EQ (t.script->firstError, "") << row;
        EXPECT_GT (t.script->numCallbackRuns, 0) << row;
    }
}

} // namespace orvo
