#include "scripting/broadcasters/ScriptBroadcaster.h"
#include "scripting/broadcasters/BroadcasterItems.h"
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

/** Plays note-ons and -offs through the instrument on a render thread after a warm-up and
    returns what the audio thread allocated or waited for.
*/
testing::RealtimeCounts playNotesOnAudioThread (ScriptInstrument& s, juce::String& problems)
{
    constexpr int numBlocks = 200;
    std::vector<juce::MidiBuffer> blocks ((size_t) numBlocks);

    for (int i = 0; i < numBlocks; ++i)
    {
        if (i % 2 == 0)
            blocks[(size_t) i].addEvent (juce::MidiMessage::noteOn (1, 60 + i % 12, 0.8f), 16);
        else
            blocks[(size_t) i].addEvent (juce::MidiMessage::noteOff (1, 60 + (i - 1) % 12), 16);

        blocks[(size_t) i].ensureSize (1024);
    }

    const auto counts = testing::playUnderWatch (s.instrument, blocks, ScriptInstrument::blockSize, { 8, 2 });

    problems = RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    return counts;
}

/** Registers a realtime broadcaster "pair" (x, y) that syncs the sine's gain, then compiles a
    script whose callbacks do nothing.
*/
void addRealtimeGainSyncer (ScriptInstrument& s, ScriptingObjects::ScriptBroadcaster*& b)
{
    b = new ScriptingObjects::ScriptBroadcaster (s.script, &s.script->getEngine(), juce::JSON::parse (R"({"id": "pair", "args": {"x": 0, "y": 0}})"));
    s.script->getEngine().registerApiClass (b);
    b->setRealtimeMode (true);
    ASSERT_TRUE (b->addModuleParameterSyncer ("Sine", 0, "gain"));

    const auto r = s.compile (R"(
        function onNoteOn() {}
        function onNoteOff() {}
        function onController() {}
        function onTimer() {}
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
}

/** Calls the broadcaster back with (0.25, 0.5) on a render thread: once after a block, to
    settle, then a hundred times under a watch. Returns what the watched calls did.
*/
testing::RealtimeCounts callBackOnAudioThread (ScriptInstrument& s, ScriptingObjects::ScriptBroadcaster& b)
{
    const juce::var args[] = { juce::var (0.25), juce::var (0.5) };
    const juce::var::NativeFunctionArgs callArgs (juce::var(), args, 2);
    juce::AudioSampleBuffer audio (2, ScriptInstrument::blockSize);
    testing::RealtimeCounts counts;
    testing::RenderThread renderThread;

    renderThread.run ([&]
    {
        juce::MidiBuffer midi;
        midi.ensureSize (1024);
        s.instrument.processBlock (audio, midi);
        b.call (nullptr, callArgs, nullptr);

        RealtimeWatch::forgetCallSites();
        const RealtimeWatch watch;

        for (int i = 0; i < 100; ++i)
            b.call (nullptr, callArgs, nullptr);

        counts = watch.getCounts();
    });

    return counts;
}

/** A realtime broadcaster "notes" that the script holds in a const variable, as one made by
    Engine is, and reaches first in onNoteOn (whose body is given) on the audio thread: note 70
    comes only after the warm-up, which plays note 60. The notes play without allocating, the
    listener runs, and the place is left out of the broadcaster's record.
*/
void expectAFirstReachOnTheAudioThreadLeavesNoRecord (const juce::String& onNoteOnBody)
{
    ScriptInstrument s;
    auto* b = new ScriptingObjects::ScriptBroadcaster (s.script, &s.script->getEngine(), juce::JSON::parse (R"({"id": "notes", "args": {"note": 0}})"));
    s.script->getEngine().registerApiClass (b);
    b->setRealtimeMode (true);

    auto* holder = new juce::DynamicObject();
    holder->setProperty ("b", juce::var (b));
    s.script->getEngine().registerNativeObject ("Holder", holder);

    const auto r = s.compile (juce::String (R"(
        reg calls = 0;
        const var bc = Holder.b;
        inline function onMessage (note) { calls = calls + 1; }
        Broadcaster.addListener ("", "count", onMessage);
        calls = 0;

        function onNoteOn()
        {)") + onNoteOnBody + R"(}
        function onNoteOff() {}
        function onController() {}
        function onTimer() {}
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    ASSERT_EQ (b->getNumSources(), 0);

    juce::String problems;
    const auto counts = playNotesOnAudioThread (s, problems);

    EXPECT_EQ (counts.allocations, 0) << problems;
    EXPECT_EQ (counts.deallocations, 0) << problems;
    EXPECT_GT ((int) s.evaluate ("calls"), 0);
    EXPECT_EQ (b->getNumSources(), 0);
}

} // namespace

// Every send other than a realtime synchronous one would build lists, post jobs or start timers:
// from a MIDI callback it is dropped without allocating, the target never runs, and the next
// call from another thread publishes the refusal.
TEST (ScriptBroadcasterRealtime, NonRealtimeSendsFromMidiCallbacksAreRefusedWithoutAllocating)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    const char* sends[] = {
        "Broadcaster.sendAsyncMessage (Message.getNoteNumber());",
        "Broadcaster.sendMessage (Message.getNoteNumber(), false);",
        "Broadcaster.sendSyncMessage (Message.getNoteNumber());",
        "Broadcaster.sendMessageWithDelay (Message.getNoteNumber(), 5);",
        "Broadcaster.resendLastMessage (false);",
        "Broadcaster.callWithDelay (5, delayArgs, onMessage);",
        "Broadcaster.reset();",
    };

    for (const auto* send : sends)
    {
        SCOPED_TRACE (send);
        ScriptInstrument s;
        auto* b = new ScriptingObjects::ScriptBroadcaster (s.script, &s.script->getEngine(), juce::JSON::parse (R"({"id": "notes", "args": {"note": 0}})"));
        s.script->getEngine().registerApiClass (b);

        const auto r = s.compile (juce::String (R"(
            reg calls = 0;
            const var delayArgs = [1];

            inline function onMessage (note) { calls = calls + 1; }

            Broadcaster.addListener ("", "count", onMessage);
            Broadcaster.sendSyncMessage (1);
            calls = 0;

            function onNoteOn() { )") + send + R"( }
            function onNoteOff() {}
            function onController() {}
            function onTimer() {}
        )");

        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

        juce::String problems;
        const auto counts = playNotesOnAudioThread (s, problems);

        EXPECT_EQ (counts.allocations, 0) << problems;
        EXPECT_EQ (counts.deallocations, 0) << problems;
        EXPECT_EQ (counts.lockWaits, 0) << problems;
        EXPECT_EQ ((int) s.evaluate ("calls"), 0);
        EXPECT_GT (b->getNumRefusedAudioThreadMessages(), 0);

        b->flushAudioThreadReports();
        EXPECT_EQ (b->getNumRefusedAudioThreadMessages(), 0);
        EXPECT_EQ (std::get<1> (b->errorBroadcaster.getLastValue()),
                   juce::String (ScriptingObjects::ScriptBroadcaster::refusedOnAudioThreadText));
    }
}

// A const variable's call site is bound the first time it runs. When that happens in a MIDI
// callback, the broadcaster leaves the place out of its record of script calls rather than
// allocating the record there.
TEST (ScriptBroadcasterRealtime, ACallSiteFirstReachedOnTheAudioThreadIsNotRecorded)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    expectAFirstReachOnTheAudioThreadLeavesNoRecord (R"(
            // The warm-up's sends leave the audio thread ready to send without allocating.
            if (Message.getNoteNumber() == 60) bc.sendMessage (60, true);
            if (Message.getNoteNumber() == 70) bc.sendMessage (70, true);
    )");
}

// The same for an assignment: an argument first assigned through a const variable in a MIDI
// callback leaves its place out of the record instead of allocating it there.
TEST (ScriptBroadcasterRealtime, AnAssignmentFirstReachedOnTheAudioThreadIsNotRecorded)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    expectAFirstReachOnTheAudioThreadLeavesNoRecord (R"(
            if (Message.getNoteNumber() == 60) bc.note = 60;
            if (Message.getNoteNumber() == 70) bc.note = 70;
    )");
}

// Assigning an argument (broadcaster.note = value) delivers at once: outside realtime mode the
// audio thread drops it like the other sends instead of copying the lists.
TEST (ScriptBroadcasterRealtime, ArgumentAssignedOnAudioThreadOutsideRealtimeModeIsRefusedWithoutAllocating)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    ScriptInstrument s;
    auto* b = new ScriptingObjects::ScriptBroadcaster (s.script, &s.script->getEngine(), juce::JSON::parse (R"({"id": "notes", "args": {"note": 0}})"));
    s.script->getEngine().registerApiClass (b);

    const auto r = s.compile (R"(
        reg calls = 0;
        inline function onMessage (note) { calls = calls + 1; }
        Broadcaster.addListener ("", "count", onMessage);
        calls = 0;

        function onNoteOn() {}
        function onNoteOff() {}
        function onController() {}
        function onTimer() {}
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    const juce::Identifier note ("note");
    const juce::var values[] = { juce::var (1), juce::var (2) };
    juce::AudioSampleBuffer audio (2, ScriptInstrument::blockSize);
    testing::RealtimeCounts counts;
    testing::RenderThread renderThread;

    renderThread.run ([&]
    {
        juce::MidiBuffer midi;
        midi.ensureSize (1024);
        s.instrument.processBlock (audio, midi);
        b->assign (note, values[0]);

        RealtimeWatch::forgetCallSites();
        const RealtimeWatch watch;

        for (int i = 0; i < 100; ++i)
            b->assign (note, values[i % 2]);

        counts = watch.getCounts();
    });

    const auto problems = RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_EQ (counts.allocations, 0) << problems;
    EXPECT_EQ (counts.deallocations, 0) << problems;
    EXPECT_EQ ((int) s.evaluate ("calls"), 0);
    EXPECT_GT (b->getNumRefusedAudioThreadMessages(), 0);
}

// An engine object that calls a realtime broadcaster back on the audio thread (its callback
// holder sees it as realtime-safe) delivers the arguments without building a value list.
TEST (ScriptBroadcasterRealtime, RealtimeBroadcasterCalledBackOnAudioThreadDeliversWithoutAllocating)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    ScriptInstrument s;
    ScriptingObjects::ScriptBroadcaster* b = nullptr;
    ASSERT_NO_FATAL_FAILURE (addRealtimeGainSyncer (s, b));

    const auto counts = callBackOnAudioThread (s, *b);

    const auto problems = RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_EQ (counts.allocations, 0) << problems;
    EXPECT_EQ (counts.deallocations, 0) << problems;
    EXPECT_TRUE (b->getLastResult().wasOk());
    EXPECT_FLOAT_EQ ((float) b->getLastValues()[1], 0.5f);
}

// A script that sends through a const variable leaves its call places with the broadcaster, kept
// beside the sources. Called back on the audio thread, the broadcaster still tells that record
// from the sources that send without copying its list of sources.
TEST (ScriptBroadcasterRealtime, RealtimeBroadcasterWithRecordedCallPlacesIsCalledBackWithoutAllocating)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    ScriptInstrument s;
    ScriptingObjects::ScriptBroadcaster* b = nullptr;
    ASSERT_NO_FATAL_FAILURE (addRealtimeGainSyncer (s, b));

    // Two places of the script that send, as the interpreter reports them while binding.
    ASSERT_TRUE (b->addLocationForFunctionCall ("sendMessage", { "", 12 }));
    ASSERT_TRUE (b->addLocationForFunctionCall ("sendMessage", { "", 40 }));
    ASSERT_EQ (b->getNumSources(), 1);

    const auto counts = callBackOnAudioThread (s, *b);

    const auto problems = RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_EQ (counts.allocations, 0) << problems;
    EXPECT_EQ (counts.deallocations, 0) << problems;
    EXPECT_TRUE (b->getLastResult().wasOk());
    EXPECT_FLOAT_EQ ((float) b->getLastValues()[1], 0.5f);
}

// Two realtime broadcasters that forward to each other fail once the forwarding runs too deep:
// the failure is noted on the audio thread without allocating, and published off it.
TEST (ScriptBroadcasterRealtime, RealtimeFailureOnAudioThreadIsReportedLaterWithoutAllocating)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    ScriptInstrument s;
    auto* a = new ScriptingObjects::ScriptBroadcaster (s.script, &s.script->getEngine(), juce::var (0));
    s.script->getEngine().registerApiClass (a);
    const juce::var other (new ScriptingObjects::ScriptBroadcaster (s.script, &s.script->getEngine(), juce::var (0)));
    auto* b = dynamic_cast<ScriptingObjects::ScriptBroadcaster*> (other.getObject());

    a->setRealtimeMode (true);
    b->setRealtimeMode (true);
    a->attachToOtherBroadcaster (other, juce::var(), true, juce::var ("fromB"));
    b->attachToOtherBroadcaster (juce::var (a), juce::var(), true, juce::var ("fromA"));

    const auto r = s.compile (R"(
        function onNoteOn() { Broadcaster.sendSyncMessage (Message.getNoteNumber()); }
        function onNoteOff() {}
        function onController() {}
        function onTimer() {}
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    a->flushAudioThreadReports();

    juce::String problems;
    const auto counts = playNotesOnAudioThread (s, problems);

    EXPECT_EQ (counts.allocations, 0) << problems;
    EXPECT_EQ (counts.deallocations, 0) << problems;
    EXPECT_EQ (counts.lockWaits, 0) << problems;
    EXPECT_EQ (problems, "");
    EXPECT_TRUE (a->getLastResult().failed());

    a->flushAudioThreadReports();
    const auto& [item, message] = a->errorBroadcaster.getLastValue();
    EXPECT_NE (item, nullptr);
    EXPECT_EQ (message, "Stack overflow: too many nested broadcaster messages");
}

// A MIDI script sends the note number through a realtime broadcaster in its note callbacks:
// the message reaches an inline-function listener and a module parameter syncer without
// allocating or blocking on the audio thread.
TEST (ScriptBroadcasterRealtime, RealtimeMessagesFromMidiCallbacksNeitherAllocateNorBlock)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    ScriptInstrument s;

    // Seen by the script as "Broadcaster"; the engine holds it.
    auto* broadcaster = new ScriptingObjects::ScriptBroadcaster (s.script, &s.script->getEngine(), juce::var (0));
    s.script->getEngine().registerApiClass (broadcaster);

    const auto r = s.compile (R"(
        reg sum = 0;

        inline function onMessage (note)
        {
            sum = (sum + note) % 1000;
        }

        Broadcaster.setRealtimeMode (true);
        Broadcaster.addListener ("", "sum", onMessage);

        function onNoteOn()
        {
            Broadcaster.sendSyncMessage (Message.getNoteNumber());
        }

        function onNoteOff()
        {
            Broadcaster.sendMessage (Message.getNoteNumber() + 1, true);
        }

        function onController() {}
        function onTimer() {}
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    ASSERT_TRUE (broadcaster->addModuleParameterSyncer ("Sine", 0, "gain"));

    constexpr int numBlocks = 400;
    std::vector<juce::MidiBuffer> blocks ((size_t) numBlocks);

    for (int i = 0; i < numBlocks; ++i)
    {
        if (i % 4 == 0)
            blocks[(size_t) i].addEvent (juce::MidiMessage::noteOn (1, 60 + i % 12, 0.8f), 16);
        else if (i % 4 == 2)
            blocks[(size_t) i].addEvent (juce::MidiMessage::noteOff (1, 60 + (i - 2) % 12), 16);

        blocks[(size_t) i].ensureSize (1024);
    }

    const auto counts = testing::playUnderWatch (s.instrument, blocks, ScriptInstrument::blockSize, { 8, 2 });

    const auto problems = RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_EQ (counts.allocations, 0) << problems;
    EXPECT_EQ (counts.deallocations, 0) << problems;
    EXPECT_EQ (counts.lockWaits, 0) << problems;
    EXPECT_EQ (problems, "");
    EXPECT_EQ (s.script->firstError, "");

    // The messages arrived: the listener summed them and the syncer took the last one.
    EXPECT_NE ((int) s.evaluate ("sum"), 0);
    EXPECT_GT (broadcaster->getLastValues()[0].toString().getIntValue(), 0);
}

// Refreshing a context menu asks the state function for every item and builds new lists of
// answers: from a MIDI callback that would allocate, so it is refused like the other calls that
// build lists, and the menu keeps the answers it had.
TEST (ScriptBroadcasterRealtime, ContextMenuRefreshFromMidiCallbacksIsRefusedWithoutAllocating)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    for (const bool realtime : { false, true })
    {
        SCOPED_TRACE (realtime ? "realtime" : "not realtime");
        ScriptInstrument s;
        auto* b = new ScriptingObjects::ScriptBroadcaster (s.script, &s.script->getEngine(),
                                                           juce::JSON::parse (R"({"id": "menu", "args": ["component", "menuItemIndex"]})"));
        s.script->getEngine().registerApiClass (b);
        b->setRealtimeMode (realtime);

        const auto r = s.compile (R"(
            reg asked = 0;
            inline function state (type, index) { asked = asked + 1; return index == 1; }
            Broadcaster.attachToContextMenu ([], state, ["A", "B", "C"], "", false);
            asked = 0;

            function onNoteOn() { Broadcaster.refreshContextMenuState(); }
            function onNoteOff() {}
            function onController() {}
            function onTimer() {}
        )");

        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
        b->flushAudioThreadReports();

        juce::String problems;
        const auto counts = playNotesOnAudioThread (s, problems);

        EXPECT_EQ (counts.allocations, 0) << problems;
        EXPECT_EQ (counts.deallocations, 0) << problems;
        EXPECT_EQ (counts.lockWaits, 0) << problems;
        EXPECT_EQ ((int) s.evaluate ("asked"), 0);
        EXPECT_GT (b->getNumRefusedAudioThreadMessages(), 0);

        auto* menu = dynamic_cast<ScriptingObjects::ScriptBroadcaster::ContextMenuListener*> (b->getSource (0).get());
        ASSERT_NE (menu, nullptr);
        EXPECT_TRUE (menu->isTicked (1));
        EXPECT_FALSE (menu->isTicked (0));
    }
}

// A realtime broadcaster's synchronous sends from MIDI callbacks go past its sources straight to
// the targets: whatever sources it has (menus, mouse events, modules, a record of the script's
// call places), nothing of theirs is copied or asked on the audio thread.
TEST (ScriptBroadcasterRealtime, RealtimeSendsWithSourcesAttachedNeitherAllocateNorBlock)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    struct Case
    {
        const char* name;
        const char* args;
        const char* message;
        const char* attach;
    };

    const Case cases[] = {
        { "context menu", R"(["component", "menuItemIndex"])", "[0, 0]",
          "inline function state (type, index) { return false; }\n"
          "Broadcaster.attachToContextMenu ([], state, [\"A\", \"B\"], \"\", false);" },
        { "mouse events", R"(["component", "event"])", "[0, 0]",
          "Broadcaster.attachToComponentMouseEvents ([], \"All Callbacks\", \"\");" },
        { "module parameter", R"(["processorId", "parameterId", "value"])", "[0, 0, 0]",
          "Broadcaster.attachToModuleParameter (\"Sine\", \"Gain\", \"\");" },
        { "recorded call places", R"(["a", "b"])", "[0, 0]",
          "const var bc = Holder.b;\nbc.sendMessage ([1, 2], true);\nbc.a = 3;" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScriptInstrument s;
        auto* b = new ScriptingObjects::ScriptBroadcaster (s.script, &s.script->getEngine(),
                                                           juce::JSON::parse (juce::String (R"({"id": "rt", "args": )") + c.args + "}"));
        s.script->getEngine().registerApiClass (b);

        auto* holder = new juce::DynamicObject();
        holder->setProperty ("b", juce::var (b));
        s.script->getEngine().registerNativeObject ("Holder", holder);

        const auto r = s.compile (juce::String ("reg calls = 0;\nconst var message = ") + c.message + ";\n"
            + c.attach + "\n"
            "Broadcaster.setRealtimeMode (true);\n"
            "Broadcaster.addListener (\"\", \"count\", function () { calls = calls + 1; });\n"
            "Broadcaster.sendSyncMessage (message);\n"
            "calls = 0;\n"
            "function onNoteOn() { message[0] = Message.getNoteNumber(); Broadcaster.sendSyncMessage (message); }\n"
            "function onNoteOff() {}\nfunction onController() {}\nfunction onTimer() {}\n");

        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
        ASSERT_GT (b->getNumSources(), 0);

        juce::String problems;
        const auto counts = playNotesOnAudioThread (s, problems);

        EXPECT_EQ (counts.allocations, 0) << problems;
        EXPECT_EQ (counts.deallocations, 0) << problems;
        EXPECT_EQ (counts.lockWaits, 0) << problems;
        EXPECT_GT ((int) s.evaluate ("calls"), 0);
        EXPECT_EQ (b->getNumRefusedAudioThreadMessages(), 0);
    }
}

} // namespace orvo
