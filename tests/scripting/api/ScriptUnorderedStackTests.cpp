/*
 * Checks a stack of at most 127 numbers or events that keeps no order: a removal fills the gap
 * with the last element. Scripts drive it through a stack named "s" and compare printed text,
 * while the native tests fill it with message holders. The two modes have separate storage, and in
 * event mode a built-in constant or a script function decides what matches. Many tests therefore
 * choose the mode first, insert, search or remove, and then look at the size, the slots and the
 * holder that was passed in. The later tests cover compare functions that change or search the
 * stack themselves, and objects that outlive the engine or the stack.
 */
#include "CoreApiScript.h"

#include "scripting/api/ScriptUnorderedStack.h"
#include "language/interpreter/debug/DebugInformationBase.h"

namespace orvo
{
namespace
{

using ScriptingObjects::ScriptUnorderedStack;
using ScriptingObjects::ScriptingMessageHolder;

/** A script engine with Engine, Console and the Buffer factory; "s" is a new number stack. */
struct StackScript
{
    StackScript()
    {
        // Registered by hand because the cases call Buffer.create.
        script.engine.registerNativeObject ("Buffer", new juce::VariantBuffer::Factory (0));
        const auto r = script.engine.execute ("const var s = Engine.createUnorderedStack();");
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
    }

    // The reference is valid while this object lives, since the script's constant "s" keeps the
    // stack alive. An expectation alone does not stop the test, so "s" must be a stack.
    ScriptUnorderedStack& stack()
    {
        auto* s = dynamic_cast<ScriptUnorderedStack*> (script.engine.evaluate ("s").getObject());
        EXPECT_NE (s, nullptr);
        return *s;
    }

    CoreApiScript script;
};

// The id is narrowed to 16 bits; the tests use small ids, which also tell apart events that are
// otherwise equal.
OrvoEvent makeStackEvent (OrvoEvent::Type type, int note, int velocity, int channel, int eventId)
{
    OrvoEvent e (type, note, velocity, channel);
    e.setEventId ((std::uint16_t) eventId);
    return e;
}

// The returned var owns the holder. It belongs to no script processor, which a later test uses to
// tell a copy from its original.
juce::var makeStackHolder (const OrvoEvent& e)
{
    auto* h = new ScriptingMessageHolder (nullptr);
    h->setMessage (e);
    return juce::var (h);
}

// The var must contain a MessageHolder; the result of the cast is used without a check.
const OrvoEvent& stackHeldEvent (const juce::var& holder)
{
    return dynamic_cast<ScriptingMessageHolder*> (holder.getObject())->getMessageCopy();
}

/** make (n): a new holder with a note-on of note and velocity n. */
const char* const stackHolderMaker =
    "inline function make (n) { local h = Engine.createMessageHolder(); h.setType (1); h.setNoteNumber (n); h.setVelocity (n); return h; }";

} // namespace

//==============================================================================
// Each case runs in a fresh number stack "s".
const ApiCase numberStackCases[] = {
    { "Console.print([s.insert(4), s.insert(4), s.size()].join(\" \"));", "1 0 1" },
    { "for (i = 0; i < 127; i++) s.insert(i + 1); Console.print([s.size(), s.insert(500), s.size(), s[127]].join(\" \"));",
      "127 0 127 500.0" },
    { "s.insert(1); s.insert(2); s.insert(3); s.insert(4); var b = s.asBuffer(false);"
      "Console.print([b.length, s.remove(2), s.size(), b.length, s[0], s[1], s[2], s[3]].join(\" \"));",
      "4 1 3 3 1.0 4.0 3.0 0.0" },
    { "s.insert(1); s.insert(2); Console.print([s.removeElement(-1), s.removeElement(s.size()), s.size()].join(\" \"));", "0 0 2" },
    { "s.insert(1); s.insert(2); Console.print([s.removeElement(0), s.size(), s[0], s[1]].join(\" \"));", "1 1 2.0 0.0" },
    { "Console.print(s.clear()); s.insert(3); var b = s.asBuffer(false);"
      "Console.print([s.clear(), s.size(), s.isEmpty(), b.length, s[0]].join(\" \"));", "0|1 0 1 0 0.0" },
    { "s.insert(Math.sqrt(-1)); Console.print([s.size(), s.contains(Math.sqrt(-1)), s.insert(Math.sqrt(-1))].join(\" \"));", "1 0 1" },
    { "s.insert(0.5); Console.print([s.contains(0.5), s.contains(0.25), s.remove(0.25)].join(\" \"));", "1 0 0" },
    { "s.insert(7); s.insert(8); s.setIsEventStack(true, s.EventId); Console.print([s.size(), s.isEmpty()].join(\" \"));"
      "s.setIsEventStack(false, 0); Console.print([s.size(), s.contains(8)].join(\" \"));", "0 1|2 1" },
    { "for (i = 0; i < 10; i++) s.insert(i + 1); var b10 = Buffer.create(10); var b11 = Buffer.create(11);"
      "Console.print([s.copyTo(b10), s.copyTo(b11), b11[0], b11[9], b11[10]].join(\" \"));", "0 1 1.0 10.0 0.0" },
    { "s.insert(3); s.insert(5); var b = Buffer.create(4); b[3] = 9; s.copyTo(b); Console.print([b[0], b[1], b[3]].join(\" \"));",
      "3.0 5.0 0.0" },
    { "s.insert(9); Console.print([s[200], s[-3], s[1]].join(\" \"));", "0.0 9.0 0.0" },
    { "s.insert(9); s[0] = 5; Console.print([s[0], s.size()].join(\" \"));", "9.0 1" },
    // Into its own whole buffer: the numbers stay (clearing the buffer first used to wipe them).
    { "s.insert(3); s.insert(5); Console.print([s.copyTo(s.asBuffer(true)), s.size(), s[0], s[1], s[2]].join(\" \"));",
      "1 2 3.0 5.0 0.0" },
    { "s.insert(2.5); s.insert(3); var a = [7, 7, 7]; Console.print([s.copyTo(a), a.length, a[0], a[1]].join(\" \"));", "1 2 2.5 3.0" },
    { "s.insert(1); s.insert(2); var t = Engine.createUnorderedStack(); t.insert(5); t.insert(6); t.insert(7);"
      "var tb = t.asBuffer(false); Console.print([s.copyTo(t), t.size(), t[0], t[1], t[2], tb.length].join(\" \"));",
      "1 2 1.0 2.0 0.0 2" },
    { "s.insert(1); s.insert(2); Console.print([s.copyTo(s), s.size(), s[0], s[1]].join(\" \"));", "1 2 1.0 2.0" },
    { "s.insert(1); var t = Engine.createUnorderedStack(); t.setIsEventStack(true, 0);"
      "Console.print([s.copyTo(t), s.copyTo(5), s.copyTo(\"text\")].join(\" \"));", "0 0 0" },
    { "Console.print([s.asBuffer(true).length, s.asBuffer(false).length].join(\" \"));", "128 0" },
    { "Console.print([s.BitwiseEqual, s.EventId, s.NoteNumberAndVelocity, s.NoteNumberAndChannel, s.EqualData].join(\" \"));",
      "0 1 2 3 4" },
};

// Several rows depend on the storage having 128 slots of which 127 count. After 127 inserts,
// insert(500) returns 0 and the size stays 127, yet s[127] reads 500.0, because the refused number
// lands in the spare slot. Removing 2 from 1, 2, 3, 4 moves the 4 into its place: 1, 4, 3, and the
// vacated slot reads 0.0. The buffer taken before that removal shrinks from 4 to 3 along with the
// stack.
TEST (UnorderedStack, NumberStackScriptsSeeTheDocumentedResults)
{
    // copyTo a buffer needs room for one more than the count: ten numbers are refused by a buffer
    // of 10 and accepted by one of 11, whose last sample is then 0.0. A target array is replaced,
    // so three elements become two, and a target stack ends up with the size of the source.
    for (const auto& c : numberStackCases)
    {
        StackScript s;
        // Separate print calls are joined with "|" in the result, so "0 1|2 1" stands for two
        // lines.
        EXPECT_EQ (s.script.run (c.code), juce::String (c.printed)) << c.code;
    }
}

TEST (UnorderedStack, RemoveTakesEveryEqualNumberAlsoTheOneMovedIntoAGap)
{
    // Removing the first 1 brings the last 1 into slot 0, so that slot has to be examined again;
    // moving on to slot 1 at once would leave a 1 behind. Only the 2 may remain.
    StackScript s;

    // Duplicates only come in through the whole-storage buffer: 1, 2, 1, 1.
    EXPECT_EQ (s.script.run ("s.insert(1); s.insert(2); s.insert(3); s.insert(4);"
                             "var b = s.asBuffer(true); b[2] = 1; b[3] = 1;"
                             "Console.print([s.remove(1), s.size(), s[0], s[1], s.contains(1)].join(\" \"));"),
               "1 1 2.0 0.0 0");
}

// A refused call does not stop the script: the print still happens and shows the call's result,
// while the reason is kept as the last error report. The row with the constant 12 shows that the
// mode changes even though the constant is refused, as the size read is that of the empty event
// stack.
TEST (UnorderedStack, RefusedCallsReportTheirTextAndGoOn)
{
    struct Case { const char* code; const char* printed; const char* report; };

    const Case cases[] = {
        { "Console.print(s.removeIfEqual(Engine.createMessageHolder()));", "0", "removeIfEqual does not work with float number stack" },
        { "Console.print(s.storeEvent(0, Engine.createMessageHolder()));", "0", "storeEvent does not work with float number stack" },
        { "s.insert(1); s[0] = 3; Console.print(s[0]);", "1.0", "Can't assign via index" },
        { "s.setIsEventStack(true, 0); Console.print([s.asBuffer(false).length, s.asBuffer(true).length].join(\" \"));", "0 128",
          "Can't use asBuffer on a stack for events" },
        { "s.setIsEventStack(true, 0); Console.print(s.storeEvent(0, 5));", "0", "holder must be a MessageHolder" },
        { "s.setIsEventStack(true, 0); Console.print(s.copyTo(Buffer.create(4)));", "0", "Can't copy event stack to buffer" },
        { "Console.print(s.copyTo({}));", "0", "No valid container" },
        { "s.setIsEventStack(true, 12); Console.print(s.size());", "0", "eventCompareFunction is not a valid compare constant" },
    };

    for (const auto& c : cases)
    {
        // A fresh stack per case, so a report left by one row cannot satisfy the next.
        StackScript s;
        EXPECT_EQ (s.script.run (c.code), juce::String (c.printed)) << c.code;
        EXPECT_EQ (s.stack().getLastErrorReport(), juce::String (c.report)) << c.code;
    }
}

//==============================================================================
TEST (UnorderedStack, NoteOffFindsItsNoteOnByEventIdAndRemoveIfEqualHandsItOver)
{
    // Two note-ons with the ids 7 and 8 are stored. A note-off with id 7 differs in type and
    // velocity but matches by id, and removeIfEqual overwrites the note-off in the passed holder
    // with the stored note-on, so the script gets back the note it has to end.
    ScriptUnorderedStack stack (nullptr);
    stack.setIsEventStack (true, ScriptUnorderedStack::EventId);

    const auto on60 = makeStackEvent (OrvoEvent::Type::NoteOn, 60, 100, 1, 7);
    const auto on62 = makeStackEvent (OrvoEvent::Type::NoteOn, 62, 90, 1, 8);
    EXPECT_TRUE (stack.insert (makeStackHolder (on60)));
    EXPECT_TRUE (stack.insert (makeStackHolder (on62)));

    const auto off = makeStackHolder (makeStackEvent (OrvoEvent::Type::NoteOff, 60, 0, 1, 7));
    EXPECT_TRUE (stack.contains (off));
    EXPECT_TRUE (stack.removeIfEqual (off));

    EXPECT_TRUE (stackHeldEvent (off) == on60) << "the holder now holds the stored note-on";
    EXPECT_EQ (stack.size(), 1);
    EXPECT_TRUE (stack.getEvent (0) == on62) << "the last event moved into the gap";
    EXPECT_TRUE (stack.getEvent (1) == OrvoEvent()) << "the vacated slot is an empty event";
    // The id 7 is gone after the first removal, so a second note-off with it finds nothing.
    EXPECT_FALSE (stack.removeIfEqual (makeStackHolder (makeStackEvent (OrvoEvent::Type::NoteOff, 60, 0, 1, 7))));
}

TEST (UnorderedStack, BuiltInComparisonsDecideWhatMatches)
{
    using T = OrvoEvent::Type;

    struct Case { int kind; OrvoEvent stored, probe; bool matches; };

    // Each row stores one event and searches with another. EventId matches even a controller event
    // with the same id. NoteNumberAndVelocity ignores channel and id, so channel 1, id 3 matches
    // channel 2, id 9. NoteNumberAndChannel matches note 60 with note 64 on channel 2, but not two
    // events with note number 0. EqualData matches nothing here, not even an identical event.
    const Case cases[] = {
        { ScriptUnorderedStack::BitwiseEqual, makeStackEvent (T::NoteOn, 60, 100, 1, 3), makeStackEvent (T::NoteOn, 60, 100, 1, 3), true },
        { ScriptUnorderedStack::BitwiseEqual, makeStackEvent (T::NoteOn, 60, 100, 1, 3), makeStackEvent (T::NoteOn, 60, 100, 1, 4), false },
        { ScriptUnorderedStack::EventId, makeStackEvent (T::NoteOn, 60, 100, 1, 3), makeStackEvent (T::Controller, 1, 2, 5, 3), true },
        { ScriptUnorderedStack::EventId, makeStackEvent (T::NoteOn, 60, 100, 1, 3), makeStackEvent (T::NoteOn, 60, 100, 1, 4), false },
        { ScriptUnorderedStack::NoteNumberAndVelocity, makeStackEvent (T::NoteOn, 60, 100, 1, 3), makeStackEvent (T::NoteOn, 60, 100, 2, 9), true },
        { ScriptUnorderedStack::NoteNumberAndVelocity, makeStackEvent (T::NoteOn, 60, 100, 1, 3), makeStackEvent (T::NoteOn, 60, 101, 1, 3), false },
        { ScriptUnorderedStack::NoteNumberAndVelocity, makeStackEvent (T::NoteOn, 60, 0, 1, 3), makeStackEvent (T::NoteOff, 60, 0, 1, 3), false },
        { ScriptUnorderedStack::NoteNumberAndChannel, makeStackEvent (T::NoteOn, 60, 100, 2, 3), makeStackEvent (T::NoteOff, 64, 0, 2, 9), true },
        { ScriptUnorderedStack::NoteNumberAndChannel, makeStackEvent (T::NoteOn, 60, 100, 2, 3), makeStackEvent (T::NoteOn, 60, 100, 3, 3), false },
        { ScriptUnorderedStack::NoteNumberAndChannel, makeStackEvent (T::NoteOn, 0, 100, 2, 3), makeStackEvent (T::NoteOn, 0, 100, 2, 3), false },
        { ScriptUnorderedStack::EqualData, makeStackEvent (T::NoteOn, 60, 100, 1, 3), makeStackEvent (T::NoteOn, 60, 100, 1, 3), false },
    };

    for (const auto& c : cases)
    {
        ScriptUnorderedStack stack (nullptr);
        stack.setIsEventStack (true, c.kind);
        ASSERT_TRUE (stack.insert (makeStackHolder (c.stored)));

        // contains comes first because a successful remove takes the event away; both must give
        // the same answer.
        EXPECT_EQ (stack.contains (makeStackHolder (c.probe)), c.matches) << "kind " << c.kind;
        EXPECT_EQ (stack.remove (makeStackHolder (c.probe)), c.matches) << "kind " << c.kind;
        EXPECT_EQ (stack.size(), c.matches ? 0 : 1) << "kind " << c.kind;
    }
}

TEST (UnorderedStack, EventInsertRefusesIdenticalEventsAndValuesThatAreNoHolders)
{
    ScriptUnorderedStack stack (nullptr);
    stack.setIsEventStack (true, ScriptUnorderedStack::EventId);

    const auto e = makeStackEvent (OrvoEvent::Type::NoteOn, 60, 100, 1, 3);
    // The second insert gets a holder of its own, so the refusal rests on the event's content and
    // not on the object.
    EXPECT_TRUE (stack.insert (makeStackHolder (e)));
    EXPECT_FALSE (stack.insert (makeStackHolder (e)));
    EXPECT_TRUE (stack.insert (makeStackHolder (makeStackEvent (OrvoEvent::Type::NoteOn, 60, 100, 1, 4)))) << "one byte differs";
    EXPECT_FALSE (stack.insert (60));
    // An object of another class is refused like a plain number, so the size stays at the two
    // accepted events.
    EXPECT_FALSE (stack.insert (juce::var (new ScriptUnorderedStack (nullptr))));
    EXPECT_EQ (stack.size(), 2);
    EXPECT_EQ (stack.getLastErrorReport(), "") << "a wrong insert argument is refused silently";
}

TEST (UnorderedStack, StoreEventCopiesWithoutRemovingAndChecksTheIndex)
{
    ScriptUnorderedStack stack (nullptr);
    stack.setIsEventStack (true, ScriptUnorderedStack::EventId);
    const auto e = makeStackEvent (OrvoEvent::Type::NoteOn, 64, 80, 2, 11);
    stack.insert (makeStackHolder (e));

    auto target = makeStackHolder (OrvoEvent());

    // With one event stored only index 0 is valid: 1 is just past the count, 127 is the spare slot
    // and 500 lies outside the storage. The target has to stay an empty event through all four.
    for (const int index : { -1, 1, 127, 500 })
        EXPECT_FALSE (stack.storeEvent (index, target)) << index;

    EXPECT_TRUE (stackHeldEvent (target) == OrvoEvent());
    EXPECT_TRUE (stack.storeEvent (0, target));
    EXPECT_TRUE (stackHeldEvent (target) == e);
    EXPECT_EQ (stack.size(), 1);
}

TEST (UnorderedStack, AnInvalidConstantKeepsThePreviousComparisonAndANewStackHasNone)
{
    const auto stored = makeStackEvent (OrvoEvent::Type::NoteOn, 60, 100, 1, 3);
    // Differs from the stored event in type, note and velocity, so only a comparison by id can
    // match it.
    const auto sameId = makeStackHolder (makeStackEvent (OrvoEvent::Type::NoteOff, 61, 0, 1, 3));

    ScriptUnorderedStack fresh (nullptr);
    // No valid constant has been given before 9, so there is no earlier comparison to fall back
    // on.
    fresh.setIsEventStack (true, 9);
    fresh.insert (makeStackHolder (stored));
    EXPECT_FALSE (fresh.contains (sameId)) << "no comparison chosen yet: nothing matches";
    EXPECT_FALSE (fresh.removeIfEqual (sameId));

    ScriptUnorderedStack stack (nullptr);
    stack.setIsEventStack (true, ScriptUnorderedStack::EventId);
    stack.setIsEventStack (true, -1);
    stack.insert (makeStackHolder (stored));
    EXPECT_TRUE (stack.contains (sameId)) << "the event-id comparison is still in place";
    // The kind reports the constant that was last passed in, although the comparison in use is
    // still the one by event id.
    EXPECT_EQ (stack.getCompareKind(), -1);
}

TEST (UnorderedStack, RemoveElementAndClearWorkOnTheStorageOfTheActiveMode)
{
    ScriptUnorderedStack stack (nullptr);
    // These two numbers stay in the number storage while the stack works on events, and are
    // counted again after the switch back.
    stack.insert (1);
    stack.insert (2);

    stack.setIsEventStack (true, ScriptUnorderedStack::BitwiseEqual);
    stack.insert (makeStackHolder (makeStackEvent (OrvoEvent::Type::NoteOn, 60, 100, 1, 1)));
    stack.insert (makeStackHolder (makeStackEvent (OrvoEvent::Type::NoteOn, 61, 100, 1, 2)));
    stack.insert (makeStackHolder (makeStackEvent (OrvoEvent::Type::NoteOn, 62, 100, 1, 3)));

    EXPECT_TRUE (stack.removeElement (0));
    // Of the notes 60, 61, 62 the first was removed, so the last one, 62, now sits in slot 0.
    EXPECT_EQ (stack.getEvent (0).getNoteNumber(), 62);
    EXPECT_TRUE (stack.clear());
    EXPECT_TRUE (stack.isEmpty());
    // clear also empties the slots instead of only resetting the count.
    EXPECT_TRUE (stack.getEvent (0) == OrvoEvent());

    stack.setIsEventStack (false, 0);
    EXPECT_EQ (stack.size(), 2) << "the numbers were not touched";
    EXPECT_EQ ((double) stack.getAssignedValue (1), 2.0);
}

TEST (UnorderedStack, FullEventStackWritesTheSpareSlotWithoutCounting)
{
    ScriptUnorderedStack stack (nullptr);
    stack.setIsEventStack (true, ScriptUnorderedStack::EventId);

    // The ids run from 1 to 127 so that no two events are identical, as insert would refuse a
    // duplicate.
    for (int i = 0; i < ScriptUnorderedStack::maxCount; ++i)
        ASSERT_TRUE (stack.insert (makeStackHolder (makeStackEvent (OrvoEvent::Type::NoteOn, 60, 100, 1, i + 1))));

    EXPECT_FALSE (stack.insert (makeStackHolder (makeStackEvent (OrvoEvent::Type::NoteOn, 60, 100, 1, 999))));
    EXPECT_EQ (stack.size(), 127);
    // The last counted slot still has its own event; the refused one with id 999 must not
    // overwrite it.
    EXPECT_EQ (stack.getEvent (126).getEventId(), 127);
    EXPECT_EQ (stack.getEvent (127).getEventId(), 999) << "the refused event went to the spare slot";
}

TEST (UnorderedStack, CopyOfAnEventStackIntoAnArrayGivesHoldersWithCopies)
{
    StackScript s;
    auto& stack = s.stack();
    stack.setIsEventStack (true, ScriptUnorderedStack::EventId);
    const auto e = makeStackEvent (OrvoEvent::Type::NoteOn, 66, 70, 3, 5);
    const auto original = makeStackHolder (e);
    stack.insert (original);

    juce::var array;
    // The array starts with a number, which copyTo must replace: the size afterwards is 1, not 2.
    array.append (1);
    EXPECT_TRUE (stack.copyTo (array));
    ASSERT_EQ (array.size(), 1);

    auto* copy = dynamic_cast<ScriptingMessageHolder*> (array[0].getObject());
    ASSERT_NE (copy, nullptr);
    // A new holder is made for the copy, so changing it leaves the caller's original alone.
    EXPECT_NE (array[0].getObject(), original.getObject());
    EXPECT_TRUE (copy->getMessageCopy() == e);
    // The original was made without a processor, so this one comes from the stack.
    EXPECT_EQ (copy->getScriptProcessor(), &s.script.owner);
}

TEST (UnorderedStack, ScriptCompareFunctionGetsTheStoredEventFirst)
{
    StackScript s;

    // The function matches a stored note 12 above the given one. For the probe 60 it is asked
    // about 70 (70060), then 72 (72060), and the search ends there without asking about 74.
    // removeIfEqual then puts 72 into the probe and leaves two events. Note 1 would need a stored
    // 13, so the last search prints 0.
    EXPECT_EQ (s.script.run (R"(
        var seen = [];
        s.setIsEventStack (true, function (stored, given)
        {
            seen.push (stored.getNoteNumber() * 1000 + given.getNoteNumber());
            return stored.getNoteNumber() == given.getNoteNumber() + 12;
        });

        inline function make (n) { local h = Engine.createMessageHolder(); h.setType (1); h.setNoteNumber (n); h.setVelocity (n); return h; }

        s.insert (make (70));
        s.insert (make (72));
        s.insert (make (74));

        const var probe = make (60);
        Console.print([s.contains (probe), seen.join (",")].join(" "));
        Console.print([s.removeIfEqual (probe), probe.getNoteNumber(), s.size()].join(" "));
        Console.print (s.contains (make (1)));
    )"), "1 70060,72060|1 72 2|0");

    // Passing a function instead of a constant sets this kind.
    EXPECT_EQ (s.stack().getCompareKind(), (int) ScriptUnorderedStack::scriptCompare);
}

TEST (UnorderedStack, AScriptCompareFunctionMatchesOnlyWhatIsStillStoredWhenItChangesTheStack)
{
    // The search took the slot the function matched even after the function had changed the
    // stack: removeIfEqual wrote an empty event (or another event) into the holder, or removed
    // a number once the function had switched the mode.
    // The functions reach the stack through a plain variable "t": a function that names a
    // constant holds its value, and the stack holding the function would make a cycle.
    struct Case { const char* code; const char* printed; };

    // In the first row the stack is empty by the time the function returns true, so nothing may be
    // removed. In the second the 60 is removed during its own comparison and 64 takes slot 0; the
    // match is void and two events remain. In the third, matching 64 removes 60 and moves 64 to
    // slot 0, where it is found and taken, leaving 62. In the last the function switches to
    // numbers, and the stored 5 must survive.
    const Case cases[] = {
        { "s.setIsEventStack (true, function (a, b) { t.clear(); return true; }); s.insert (make (60));"
          "Console.print ([s.removeIfEqual (probe), probe.getNoteNumber(), s.size()].join (\" \"));", "0 61 0" },
        { "var first = true; s.setIsEventStack (true, function (a, b) { if (first) { first = false; t.removeElement (0); } return a.getNoteNumber() == 60; });"
          "s.insert (make (60)); s.insert (make (62)); s.insert (make (64));"
          "Console.print ([s.removeIfEqual (probe), probe.getNoteNumber(), s.size()].join (\" \"));", "0 61 2" },
        // The matched last event moved into the gap of a removal: it is still found there.
        { "s.setIsEventStack (true, function (a, b) { if (a.getNoteNumber() == 64) t.removeElement (0); return a.getNoteNumber() == 64; });"
          "s.insert (make (60)); s.insert (make (62)); s.insert (make (64));"
          "Console.print ([s.removeIfEqual (probe), probe.getNoteNumber(), s.size()].join (\" \"));", "1 64 1" },
        { "s.insert (5); s.setIsEventStack (true, function (a, b) { t.setIsEventStack (false, 0); return true; }); s.insert (make (60));"
          "Console.print ([s.removeIfEqual (probe), probe.getNoteNumber(), s.size(), s[0]].join (\" \"));", "0 61 1 5.0" },
    };

    for (const auto& c : cases)
    {
        StackScript s;
        ASSERT_TRUE (s.script.engine.execute (stackHolderMaker).wasOk());
        // The probe is note 61, which no case stores: reading 61 afterwards shows that the holder
        // was not written, 64 that it received the matched event.
        EXPECT_EQ (s.script.run (juce::String ("const var probe = make (61); var t = s;") + c.code), juce::String (c.printed)) << c.code;
    }
}

TEST (UnorderedStack, ACompareFunctionSearchingItsOwnStackFindsNothingThere)
{
    // An inline compare function that searched its own stack recursed until the thread's
    // stack ran out; a plain one wrote the inner search's events into the outer call's holder.
    const char* compareFunctions[] = {
        "inline function cmp (a, b) { inner.push (t.contains (b)); return a.getNoteNumber() == b.getNoteNumber(); }",
        "function cmp (a, b) { inner.push (t.contains (b)); return a.getNoteNumber() == b.getNoteNumber(); }",
    };

    for (auto* f : compareFunctions)
    {
        StackScript s;
        ASSERT_TRUE (s.script.engine.execute (stackHolderMaker).wasOk());
        // The outer search compares 60, then 62, and matches the second. Each comparison searches
        // the stack again from inside and must get 0, which gives "0,0" in the log. The outer
        // search still has to see its own two events after that.
        EXPECT_EQ (s.script.run (juce::String ("const var inner = []; var t = s;") + f + R"(
            s.setIsEventStack (true, cmp);
            s.insert (make (60));
            s.insert (make (62));
            Console.print ([s.contains (make (62)), inner.join (",")].join (" "));
        )"), "1 0,0") << f;
    }
}

TEST (UnorderedStack, TheCompareHolderHandedBackToASearchKeepsItsEvent)
{
    // A script may keep the holder its compare function was given and search with it: the
    // search wrote each stored event into that same holder, so it matched the first slot.
    StackScript s;
    ASSERT_TRUE (s.script.engine.execute (stackHolderMaker).wasOk());

    // After the first search the kept holder shows 62, the last event compared. Searching with it
    // must still look for 62: if slot 0 were written into it first, it would match 60. The removal
    // takes 62, and storeEvent shows that 60 is what is left.
    EXPECT_EQ (s.script.run (R"(
        var kept;
        s.setIsEventStack (true, function (stored, given) { kept = stored; return stored.getNoteNumber() == given.getNoteNumber(); });
        s.insert (make (60));
        s.insert (make (62));
        s.contains (make (62));
        const var left = Engine.createMessageHolder();
        Console.print ([kept.getNoteNumber(), s.removeIfEqual (kept), kept.getNoteNumber(), s.size(), s.storeEvent (0, left), left.getNoteNumber()].join (" "));
    )"), "62 1 62 1 1 60");
}

TEST (UnorderedStack, AScriptCompareFunctionOfAnEngineThatIsGoneMatchesNothing)
{
    // Declared outside the block, so the stack and the holder outlive the engine whose function
    // the stack compares with.
    juce::var stackVar, probe;

    {
        StackScript s;
        ASSERT_EQ (s.script.run (R"(
            s.setIsEventStack (true, function (a, b) { return true; });
            const var h = Engine.createMessageHolder();
            h.setType (1);
            s.insert (h);
            Console.print (s.contains (h));
        )"), "1");

        // The vars take their own references; the engine's root scope would otherwise be the last
        // to hold these objects.
        stackVar = s.script.engine.evaluate ("s");
        probe = s.script.engine.evaluate ("h");
    }

    auto* stack = dynamic_cast<ScriptUnorderedStack*> (stackVar.getObject());
    ASSERT_NE (stack, nullptr);
    // The same search gave 1 while the engine was alive. Now the function can no longer be called,
    // so there is no match and the event stays stored.
    EXPECT_FALSE (stack->contains (probe));
    EXPECT_FALSE (stack->removeIfEqual (probe));
    EXPECT_EQ (stack->size(), 1);
}

//==============================================================================
TEST (UnorderedStack, EngineCreatesAFreshStackEachCall)
{
    // An insert into a must not show in b, and the two must not compare equal.
    StackScript s;
    EXPECT_EQ (s.script.run ("var a = Engine.createUnorderedStack(); var b = Engine.createUnorderedStack();"
                             "a.insert(1); Console.print([a.size(), b.size(), a == b].join(\" \"));"), "1 0 0");
    EXPECT_EQ (s.stack().getScriptProcessor(), &s.script.owner);
}

TEST (UnorderedStack, DebugViewShowsTheCountAndOneChildPerCountedNumber)
{
    StackScript s;
    auto& stack = s.stack();
    stack.insert (4);
    stack.insert (6);

    EXPECT_EQ (stack.getObjectName().toString(), "UnorderedStack");
    EXPECT_EQ (stack.getDebugName(), "UnorderedStack");
    EXPECT_EQ (stack.getDebugValue(), "Used: 2");
    EXPECT_EQ (stack.getNumChildElements(), 2);
    // Two numbers are stored, so index 2 is the first without a child.
    EXPECT_EQ (stack.getChildElement (2), nullptr);

    auto child = stack.getChildElement (1);
    ASSERT_NE (child, nullptr);
    // The name keeps a placeholder for the parent, followed by the slot's index.
    EXPECT_EQ (child->getTextForName(), "%PARENT%[1]");
    EXPECT_EQ (child->getTextForValue(), "6.0");

    // The event storage is empty, so the debug value drops to 0 while the number children stay.
    stack.setIsEventStack (true, 0);
    EXPECT_EQ (stack.getDebugValue(), "Used: 0");
    EXPECT_EQ (stack.getNumChildElements(), 2) << "the children are the numbers in either mode";
}

TEST (UnorderedStack, WhatOutlivesTheStackReadsEmpty)
{
    // Taken from the stack inside the block but kept outside it, so they are still there once the
    // stack has been freed.
    DebugInformationBase::Ptr child;
    juce::var used, whole;

    {
        // The only reference to the stack: it is destroyed when this var leaves the block.
        juce::var stackVar (new ScriptUnorderedStack (nullptr));
        auto* stack = dynamic_cast<ScriptUnorderedStack*> (stackVar.getObject());
        stack->insert (3);
        child = stack->getChildElement (0);
        used = stack->asBuffer (false);
        whole = stack->asBuffer (true);
        EXPECT_EQ (child->getTextForValue(), "3.0");
    }

    EXPECT_EQ (child->getTextForValue(), "undefined");
    // Both buffers refer to the stack's own storage, so the stack has to reset them when it goes;
    // a size of 0 leaves nothing to read.
    EXPECT_EQ (juce::VariantBuffer::getBuffer (used)->size, 0) << "no buffer keeps pointing into the freed storage";
    EXPECT_EQ (juce::VariantBuffer::getBuffer (whole)->size, 0);
}

} // namespace orvo
