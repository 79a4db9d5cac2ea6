/*
 * Plays MIDI through scripts that work on fixed objects and checks that, once warmed up, their
 * callbacks neither allocate, free nor wait for a lock on the render thread. Each test builds a
 * script text and hands it with a new instrument to countsForScript, which compiles it, prepares
 * the events, and renders them on a RenderThread with a RealtimeWatch around the later blocks. The
 * tests then compare the counts with zero and read the script's own variables back, because a
 * callback that did no work would count nothing either. The call sites are state shared between
 * runs, so they are cleared before each watch and read before the next run.
 */
#include "scripting/api/Engine.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"
#include "tests/scripting/api/ScriptInstrument.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvo
{
namespace fixobj_realtime_tests
{

using testing::RealtimeWatch;
using testing::ScriptInstrument;

/** Plays note-ons, note-offs and controllers through a script that keeps fixed objects: the
    counts of the watched blocks, after a warm-up that sizes what the engine keeps.
*/
testing::RealtimeCounts countsForScript (ScriptInstrument& s, const juce::String& code)
{
    auto& engine = s.script->getEngine();
    // The scripts call Engine.createFixObjectFactory while they are being compiled, so the class
    // has to be registered before compile.
    engine.registerApiClass (new ScriptingApi::Engine (s.script, &engine));

    const auto r = s.compile (code);
    // EXPECT rather than ASSERT, since gtest's fatal assertions return without a value and this
    // function returns counts. A failed compile is reported and the blocks are still played.
    EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();

    std::vector<juce::MidiBuffer> blocks (1200);

    // Each group of eight blocks holds one note: on in block 0, off in block 4. With i = 200 the
    // note is 48 + 25 % 24 = 49, and i = 204 ends the same one. Over 1200 blocks that makes 150
    // note-ons and 150 note-offs, plus a controller in every sixth group (i = 6, 54, 102...), 25
    // in all, which falls after that group's note-off.
    for (int i = 0; i < (int) blocks.size(); ++i)
    {
        if (i % 8 == 0)
            blocks[(size_t) i].addEvent (juce::MidiMessage::noteOn (1, 48 + (i / 8) % 24, 0.8f), 64);
        else if (i % 8 == 4)
            blocks[(size_t) i].addEvent (juce::MidiMessage::noteOff (1, 48 + (i / 8) % 24), 32);
        else if (i % 8 == 6 && i % 48 == 6)
            blocks[(size_t) i].addEvent (juce::MidiMessage::controllerEvent (1, 7, i % 128), 100);

        // Reserves the bytes here, outside the watch, so that adding events during rendering need
        // not grow the buffer while they fit. Blocks without an event would otherwise start with
        // no storage.
        blocks[(size_t) i].ensureSize (1024);
    }

    juce::AudioSampleBuffer audio (2, ScriptInstrument::blockSize);
    testing::RealtimeCounts counts;
    testing::RenderThread renderThread;

    renderThread.run ([&]
    {
        // The first 64 blocks hold eight note-ons, eight note-offs and two controllers, so all
        // three callbacks have run before counting starts.
        for (size_t i = 0; i < 64; ++i)
            s.instrument.processBlock (audio, blocks[i]);

        // Drops the call sites of the compile and the warm-up; otherwise the failure messages
        // would list allocations that the watch did not count.
        RealtimeWatch::forgetCallSites();
        const RealtimeWatch watch;

        for (size_t i = 64; i < blocks.size(); ++i)
            s.instrument.processBlock (audio, blocks[i]);

        // Has to be read while the watch is in scope. It is written through the captured
        // reference, so run must have ended before the function returns it.
        counts = watch.getCounts();
    });

    return counts;
}

// A note-off changes only probe.note; velocity, gain and flags still hold what the matching
// note-on gave them. The probe therefore equals the object inserted by that note-on whichever
// members are compared. The modulo keeps pool indices within its 16 elements: note 60 writes
// pool[12] and the gain of pool[(60 + 5) % 16], which is pool[1].
const char* const heldNotesScript = R"(
    const var f = Engine.createFixObjectFactory ({ note: 0, velocity: 0, gain: 0.0, flags: [0, 0] });
    const var held = f.createStack (32);
    const var pool = f.createArray (16);
    const var probe = f.create();
    reg sum = 0;
    reg removed = 0;

    function onNoteOn()
    {
        probe.note = Message.getNoteNumber();
        probe.velocity = Message.getVelocity();
        probe.gain = Message.getVelocity() / 127.0;
        probe.flags[1] = 1;

        held.insert (probe);
        held.set (probe);
        pool[Message.getNoteNumber() % 16] = probe;
        pool[(Message.getNoteNumber() + 5) % 16].gain = probe.gain * 0.5;

        sum = (sum + held.size() + held.indexOf (probe) + held.contains (probe) + pool[3].note
                   + probe.flags[1] + held.isEmpty() + pool.size() + pool.indexOf (probe)) % 100000;
        pool.sort();
    }

    function onNoteOff()
    {
        probe.note = Message.getNoteNumber();
        removed += held.remove (probe);
        pool.sort();

        for (e in held)
            sum = (sum + e.note) % 100000;

        for (e in pool)
            e = probe;

        sum = (sum + pool.contains (probe) + held.size()) % 100000;
    }

    function onController()
    {
        pool.fill (probe);
        pool.clear();
        held.insert (probe);
        removed += held.removeElement (0);
        held.clearQuick();
        held.clear();
    }
)";

} // namespace fixobj_realtime_tests

using fixobj_realtime_tests::RealtimeWatch;
using fixobj_realtime_tests::ScriptInstrument;

TEST (FixObjectRealtime, ElementAccessStackCallsSearchAndMemberSortInMidiCallbacksNeitherAllocateNorBlock)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    // One member, several, a floating-point one, an array, and the empty text, for which
    // setCompareFunction is not called and the factory keeps its default comparison.
    const char* const comparisons[] = { "note", "note,velocity", "gain", "flags", "" };

    for (auto* comparison : comparisons)
    {
        ScriptInstrument s;
        // The call is appended after the script because f has to exist by then; held and pool are
        // already created when the comparison changes.
        const auto code = juce::String (fixobj_realtime_tests::heldNotesScript)
                        + (juce::String (comparison).isEmpty() ? juce::String() : "f.setCompareFunction (\"" + juce::String (comparison) + "\");");
        const auto counts = fixobj_realtime_tests::countsForScript (s, code);
        const auto problems = RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();

        EXPECT_EQ (counts.allocations, 0) << comparison << "\n" << problems;
        EXPECT_EQ (counts.deallocations, 0) << comparison << "\n" << problems;
        EXPECT_EQ (counts.lockWaits, 0) << comparison << "\n" << problems;
        EXPECT_EQ (problems, "") << comparison;
        // An error that ended a callback early could also leave the counts at zero, so they mean
        // something only together with this check.
        EXPECT_EQ (s.script->firstError, "") << comparison;
        // The 150 note-offs add to removed, warm-up included, as the variable is not reset when
        // the watch starts. The 25 controllers add to it too, but at one each they could not reach
        // 100 alone.
        EXPECT_GT ((int) s.evaluate ("removed"), 100) << comparison << ": the note-offs found their notes";
    }
}

TEST (FixObjectRealtime, SortAndSearchThroughAScriptCompareFunctionNeitherAllocateNorBlock)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    // The same comparison as an inline and as an ordinary function, so that both kinds of script
    // call are made during sorting and searching. Only the notes are compared: 50 against 48 gives
    // 2, and equal notes give 0, which is a match.
    const char* const compareFunctions[] = {
        "inline function byNote (a, b) { return a.note - b.note; }",
        "function byNote (a, b) { return a.note - b.note; }",
    };

    for (auto* compareFunction : compareFunctions)
    {
        ScriptInstrument s;
        // The function goes in front of the script and the call that installs it behind, where
        // both byNote and f are defined.
        const auto code = juce::String (compareFunction) + fixobj_realtime_tests::heldNotesScript + "f.setCompareFunction (byNote);";
        const auto counts = fixobj_realtime_tests::countsForScript (s, code);
        const auto problems = RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();

        EXPECT_EQ (counts.allocations, 0) << compareFunction << "\n" << problems;
        EXPECT_EQ (counts.deallocations, 0) << compareFunction << "\n" << problems;
        EXPECT_EQ (counts.lockWaits, 0) << compareFunction << "\n" << problems;
        EXPECT_EQ (s.script->firstError, "") << compareFunction;
        EXPECT_GT ((int) s.evaluate ("removed"), 100) << compareFunction;
    }
}

} // namespace orvo

namespace orvo
{

TEST (FixObjectRealtime, ElementsThatLoseAndTakeARecordInMidiCallbacksNeitherAllocateNorBlock)
{
    if (! fixobj_realtime_tests::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    // "dead" outlives its factory: assigning it unbinds an element, which then takes the
    // record of the next object of its own factory, its member handles with it.
    const char* const code = R"(
        const var f = Engine.createFixObjectFactory ({ note: 0, v: [0, 0] });
        const var dead = Engine.createFixObjectFactory ({ note: 0, v: [0, 0] }).create();
        const var pool = f.createArray (4);
        const var probe = f.create();
        reg sum = 0;

        function onNoteOn()
        {
            probe.note = Message.getNoteNumber();
            pool[1] = dead;
            pool[1] = probe;
            pool[1].v[1] = 3;
            sum = (sum + pool[1].note + probe.v[1]) % 100000;
        }

        function onNoteOff()
        {
            pool.fill (dead);
            pool.fill (probe);
            sum = (sum + pool[2].note) % 100000;
        }

        function onController() {}
    )";

    fixobj_realtime_tests::ScriptInstrument s;
    const auto counts = fixobj_realtime_tests::countsForScript (s, code);
    const auto problems = fixobj_realtime_tests::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();

    EXPECT_EQ (counts.allocations, 0) << problems;
    EXPECT_EQ (counts.deallocations, 0) << problems;
    EXPECT_EQ (counts.lockWaits, 0) << problems;
    EXPECT_EQ (s.script->firstError, "");
    // Shows that the elements held a record again after being unbound: the notes read back are 48
    // to 71. Even 300 such readings, with 3 more for each note-on, stay below 100000, so the
    // modulo cannot bring the sum back to zero.
    EXPECT_GT ((int) s.evaluate ("sum"), 0);
}

} // namespace orvo
