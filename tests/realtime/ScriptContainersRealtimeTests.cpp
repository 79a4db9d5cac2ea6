/*
 * Plays MIDI blocks through compiled scripts and checks that the callbacks neither allocate, free
 * nor wait for a lock. Both tests go the same way: compile, play a few blocks unwatched on a
 * render thread, call forgetCallSites, then play the prepared blocks while a RealtimeWatch lives.
 * The counts are copied out before the watch ends, and the call sites are described afterwards to
 * explain a failure. Script registers such as removed and found are evaluated at the end, to show
 * that the callbacks did their work.
 */
#include "scripting/api/Engine.h"
#include "tests/realtime/support/NotesUnderWatch.h"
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

TEST (ScriptContainersRealtime, StackListAndStorageCallsInMidiCallbacksNeitherAllocateNorBlock)
{
    // Zero counts prove nothing where no hook counts, so the test is skipped rather than passed.
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    ScriptInstrument s;
    auto& engine = s.script->getEngine();
    // Registered before the compile, because the script calls Engine.createUnorderedStack at its
    // top level.
    engine.registerApiClass (new ScriptingApi::Engine (s.script, &engine));

    // The containers and message holders are created while the script compiles, so the callbacks
    // work on objects that already exist. held is written by onNoteOn alone, so in onController it
    // still carries the latest note-on; probe is overwritten at each note-off. A note-off that
    // finds its note-on adds 2 to removed, one from contains and one from removeIfEqual. The
    // remainder by 100000 keeps sum bounded over the thousands of blocks.
    const auto r = s.compile (R"(
        const var events = Engine.createUnorderedStack();
        events.setIsEventStack (true, events.EventId);
        const var byNote = Engine.createUnorderedStack();
        byNote.setIsEventStack (true, byNote.NoteNumberAndChannel);
        const var notes = Engine.createUnorderedStack();
        const var copy = Engine.createUnorderedStack();
        const var eventCopy = Engine.createUnorderedStack();
        eventCopy.setIsEventStack (true, 0);
        const var target = copy.asBuffer (true);
        const var list = Engine.createMidiList();
        const var shared = Engine.createThreadSafeStorage();
        shared.store (0.5);
        const var held = Engine.createMessageHolder();
        const var probe = Engine.createMessageHolder();
        reg sum = 0;
        reg removed = 0;

        function onNoteOn()
        {
            Message.store (held);
            events.insert (held);
            byNote.insert (held);
            notes.insert (Message.getNoteNumber());
            notes.insert (Message.getNoteNumber());
            list.setValue (Message.getNoteNumber(), Message.getVelocity());

            sum = (sum + events.size() + notes.contains (Message.getNoteNumber()) + notes[0] + notes.isEmpty()
                       + list.getValue (Message.getNoteNumber()) + list.getValueAmount (-1) + list.getIndex (3)
                       + shared.tryLoad (0) + shared.load()) % 100000;

            notes.copyTo (copy);
            copy.copyTo (target);
            events.copyTo (eventCopy);
            events.storeEvent (0, probe);
            shared.store (Message.getNoteNumber());
        }

        function onNoteOff()
        {
            Message.store (probe);
            removed += events.contains (probe);
            removed += events.removeIfEqual (probe);
            byNote.remove (probe);
            notes.remove (Message.getNoteNumber());
            notes.removeElement (notes.size() - 1);
            list.setValue (Message.getNoteNumber(), -1);
        }

        function onController()
        {
            events.remove (held);
            copy.clear();
            eventCopy.clear();
            list.setRange (0, 4, 2);
            sum += list.getNumSetValues() + list.isEmpty() + copy.size();
            list.fill (-1);
            list.clear();
            notes.asBuffer (false);
            sum += notes.asBuffer (true)[1];
            byNote.setIsEventStack (true, byNote.NoteNumberAndChannel);
            notes[0] = 4;
            shared.clear();
        }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    constexpr int numBlocks = 2000;
    constexpr int blockSize = ScriptInstrument::blockSize;

    // Built before the watch exists, so filling these buffers is not counted.
    auto blocks = testing::makeNoteBlocks (numBlocks, 8, true);

    juce::AudioSampleBuffer audio (2, blockSize);
    testing::RealtimeCounts counts;
    testing::RenderThread renderThread;

    renderThread.run ([&]
    {
        // The first blocks size what the engine keeps for later ones.
        for (int i = 0; i < 16; ++i)
        {
            // Blocks 0 and 8 carry a note-on, 4 and 12 its note-off, 6 and 14 a controller: the
            // three callbacks each run twice before anything is counted, and no note stays held.
            // These buffers may allocate on the render thread because the watch starts after the
            // loop.
            juce::MidiBuffer warmUp;
            warmUp.ensureSize (1024);

            if (i % 8 == 0)
                warmUp.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
            else if (i % 8 == 4)
                warmUp.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
            else if (i % 8 == 6)
                warmUp.addEvent (juce::MidiMessage::controllerEvent (1, 7, 1), 0);

            s.instrument.processBlock (audio, warmUp);
        }

        // Comes after the warm-up, so that problems describes the watched blocks alone.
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
    // The bound is 2000 / 8 = 250. At 2 for each matched note-off, 126 matches are enough to pass
    // it; matches from the warm-up count too, as removed is not reset.
    EXPECT_GT ((int) s.evaluate ("removed"), numBlocks / 8) << "note-offs found their note-ons";
    // Both stacks must be empty after the last block: whatever the callbacks inserted has also
    // been taken out again.
    EXPECT_EQ ((int) s.evaluate ("events.size()"), 0);
    EXPECT_EQ ((int) s.evaluate ("notes.size()"), 0);
}


/** Runs note-ons and note-offs through a script whose event stack searches with the given
    compare function; the counts of the watched blocks.
*/
namespace
{

// The counts cover the watched blocks only, while numFound receives the register found, which
// includes the unwatched ones. The instrument is local, so each call starts with a fresh script
// and an empty stack.
testing::RealtimeCounts countsForScriptCompare (const juce::String& compareFunction, int& numFound)
{
    ScriptInstrument s;
    auto& engine = s.script->getEngine();
    engine.registerApiClass (new ScriptingApi::Engine (s.script, &engine));

    // compareFunction comes first in the text, so that sameNote is declared before setIsEventStack
    // is given it.
    const auto r = s.compile (compareFunction + R"(
        const var events = Engine.createUnorderedStack();
        events.setIsEventStack (true, sameNote);
        const var held = Engine.createMessageHolder();
        reg found = 0;

        function onNoteOn()  { Message.store (held); events.insert (held); }
        function onNoteOff() { Message.store (held); found += events.contains (held); found += events.removeIfEqual (held); }
    )");

    // An ASSERT macro returns without a value, which does not compile in a function that returns
    // the counts.
    EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();

    std::vector<juce::MidiBuffer> blocks (400);

    for (int i = 0; i < (int) blocks.size(); ++i)
    {
        // Dividing by 4 gives the note-on and note-off of a group the same note: i = 100 and i =
        // 102 both give 25, and 25 % 24 = 1, so note 49. The 400 blocks make 100 such pairs on
        // notes 48 to 71.
        if (i % 4 == 0)
            blocks[(size_t) i].addEvent (juce::MidiMessage::noteOn (1, 48 + (i / 4) % 24, 0.8f), 16);
        else if (i % 4 == 2)
            blocks[(size_t) i].addEvent (juce::MidiMessage::noteOff (1, 48 + (i / 4) % 24), 16);

        // Reserves room in each buffer, the empty ones included, so that events added during
        // processBlock need not grow it under the watch.
        blocks[(size_t) i].ensureSize (1024);
    }

    juce::AudioSampleBuffer audio (2, ScriptInstrument::blockSize);
    testing::RealtimeCounts counts;
    testing::RenderThread renderThread;

    renderThread.run ([&]
    {
        // Two whole note-on and note-off pairs go first. Eight is a multiple of 4, so the watched
        // part starts with a note-on and no note is held across the border.
        for (int i = 0; i < 8; ++i)
            s.instrument.processBlock (audio, blocks[(size_t) i]);

        RealtimeWatch::forgetCallSites();
        const RealtimeWatch watch;

        for (size_t i = 8; i < blocks.size(); ++i)
            s.instrument.processBlock (audio, blocks[i]);

        counts = watch.getCounts();
    });

    numFound = (int) s.evaluate ("found");
    return counts;
}

} // namespace

// The compare function runs inside the stack's search, on the audio thread: as an inline
// function or a plain one, the search neither allocates nor blocks.
TEST (ScriptContainersRealtime, EventSearchThroughAScriptCompareFunctionNeitherAllocatesNorBlocks)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    const char* compareFunctions[] = {
        "inline function sameNote (stored, given) { return stored.getNoteNumber() == given.getNoteNumber(); }",
        "function sameNote (stored, given) { return stored.getNoteNumber() == given.getNoteNumber(); }",
    };

    for (auto* f : compareFunctions)
    {
        int found = 0;
        const auto counts = countsForScriptCompare (f, found);
        // Read before the next round, whose call to countsForScriptCompare clears the call sites.
        const auto problems = RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();

        EXPECT_EQ (counts.allocations, 0) << f << "\n" << problems;
        EXPECT_EQ (counts.deallocations, 0) << f << "\n" << problems;
        EXPECT_EQ (counts.lockWaits, 0) << f << "\n" << problems;
        EXPECT_EQ (problems, "") << f;
        // The 100 note-offs add at most 2 each, one from contains and one from removeIfEqual. If
        // only one of the two ever matched, found would stop at 100, so passing the bound needs
        // both.
        EXPECT_GT (found, 100) << f << ": the note-offs found their note-ons through the function";
    }
}

} // namespace orvo
