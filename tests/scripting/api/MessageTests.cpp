/*
 * Runs script snippets against the Message object and against message holders, then compares what
 * the scripts see with the C++ events behind them. A typical Message case builds a fixture with
 * its own engine, passes a local OrvoEvent to setMessage and evaluates code that reads or changes
 * that very event, so the event must outlive the script calls. Holders are created by scripts
 * through a registered factory and keep an event of their own, so they need no current message.
 * Errors surface either in the result of the engine or in the last error report of a holder.
 */
#include "scripting/api/MidiScriptApiObjects.h"
#include "scripting/api/ScriptingMessageHolder.h"
#include "tests/scripting/api/ScriptInstrument.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace message_api_tests
{

using E = OrvoEvent::Type;

/** An engine with the MIDI script objects and an owner that reaches a controller. */
struct MessageFixture  : public ScriptEngineOwner
{
    // The body runs after the engine member is built, so the script objects can be registered into
    // it here. No event is set yet, so a fresh fixture behaves as outside a MIDI callback.
    MessageFixture()
    {
        objects = ScriptingApi::registerMidiScriptApiObjects (engine, this, nullptr);
    }

    MainController* getMainControllerForScripts() override     { return &instrument; }

    // Evaluates one expression and records its outcome in lastError. A success empties lastError
    // again, so an error has to be checked before the next eval replaces it.
    juce::var eval (const juce::String& code)
    {
        juce::Result r = juce::Result::ok();
        auto v = engine.evaluate (code, &r);
        lastError = r.failed() ? r.getErrorMessage() : juce::String();
        return v;
    }

    // Members are built in this order and destroyed in reverse: objects goes before the engine,
    // and the engine before the instrument that getMainControllerForScripts() hands out.
    testing::TestInstrumentProcessor instrument;
    OrvoJavascriptEngine engine { this };
    ScriptingApi::MidiScriptApiObjects objects;
    juce::String lastError;
};

// Covers three states of the message object in turn: no event since construction, a read-only
// event, and an event taken away again by clearMessage().
TEST (MessageApi, GettersAndSettersOutsideAMidiCallbackRaiseAnError)
{
    MessageFixture f;

    const char* calls[] = {
        "getNoteNumber", "getVelocity", "getChannel", "getEventId", "getControllerNumber",
        "getControllerValue", "getTimestamp", "getGain", "getCoarseDetune", "getTransposeAmount",
        "getStartOffset", "getProgramChangeNumber", "isProgramChange", "getPolyAfterTouchNoteNumber",
    };

    for (auto* name : calls)
    {
        // The method name is spliced into both the call and the expected text, so "getGain" runs
        // "Message.getGain()" and must be named as "getGain()" in the error.
        f.eval (juce::String ("Message.") + name + "()");
        EXPECT_TRUE (f.lastError.contains (juce::String ("Call of ") + name + "() outside of midi event callback")) << f.lastError;
    }

    const char* setters[] = { "setNoteNumber", "setVelocity", "setChannel", "setGain", "setStartOffset", "setTransposeAmount" };

    for (auto* name : setters)
    {
        // execute returns the error in its result and bypasses lastError, so the text is read from
        // r here.
        const auto r = f.engine.execute (juce::String ("Message.") + name + "(1);");
        EXPECT_TRUE (r.getErrorMessage().contains (juce::String ("Call of ") + name + "() outside of midi event callback")) << r.getErrorMessage();
    }

    // Read-only callbacks pass no changeable event: setters refuse, getters read.
    OrvoEvent e (E::NoteOn, 60, 100, 1);
    f.objects.message->setMessageReadOnly (e);
    EXPECT_EQ ((int) f.eval ("Message.getNoteNumber()"), 60);
    f.eval ("Message.setNoteNumber (61)");
    EXPECT_TRUE (f.lastError.contains ("Call of setNoteNumber() outside of midi event callback"));
    // The refusal has to come before the write: the event still holds 60, not the 61 the script
    // asked for.
    EXPECT_EQ (e.getNoteNumber(), 60);

    // The calls that the API defines as silent stay silent.
    f.objects.message->clearMessage();
    // Without an event these calls answer with neutral values, false and the id 0, instead of
    // raising the error that the getters above raise.
    EXPECT_FALSE ((bool) f.eval ("Message.isArtificial()"));
    EXPECT_EQ ((int) f.eval ("Message.makeArtificial()"), 0);
    f.eval ("Message.ignoreEvent (true)");
    EXPECT_EQ (f.lastError, "");
}

// Each row sets one event and evaluates one expression on it. Rows that check two getters at once
// pack them into one number, such as 77 * 1000 + 64 = 77064 for pressure and key.
TEST (MessageApi, GettersReadTheCurrentEvent)
{
    struct Case { OrvoEvent event; const char* expression; juce::var expected; };

    // A negative detune shows that the sign survives the way through the event and back into the
    // script.
    auto withDetune = [] { OrvoEvent e (E::NoteOn, 60, 100, 1); e.setCoarseDetune (-12); return e; };
    // 40000 lies above 32767, the largest signed 16-bit value. An id read back as a signed 16-bit
    // number would come out as 40000 - 65536 = -25536.
    auto withId = [] { OrvoEvent e (E::NoteOn, 60, 100, 1); e.setEventId (40000); return e; };
    // The wheel value is set separately because it is a 14-bit number, and 8192 would not fit into
    // one data byte.
    auto bend = [] { OrvoEvent e (E::PitchBend, 0, 0, 1); e.setPitchWheelValue (8192); return e; };

    // Pitch bend and aftertouch answer as controllers with the numbers 128 and 129, just above the
    // range 0 to 127 of real controllers. A note-on has no controller value, which the script sees
    // as undefined, and its program number is -1.
    const Case cases[] = {
        { bend(),                                  "Message.getControllerValue()",     8192 },
        { bend(),                                  "Message.getControllerNumber()",    128 },
        { OrvoEvent (E::Aftertouch, 0, 77, 1),     "Message.getControllerNumber()",    129 },
        { OrvoEvent (E::Aftertouch, 0, 77, 1),     "Message.getControllerValue()",     77 },
        { OrvoEvent (E::NoteOn, 60, 100, 1),       "Message.getControllerValue() == undefined", true },
        { withDetune(),                            "Message.getCoarseDetune()",        -12 },
        { withId(),                                "Message.getEventId()",             40000 },
        { OrvoEvent (E::NoteOn, 60, 100, 1),       "Message.getProgramChangeNumber()", -1 },
        { OrvoEvent (E::ProgramChange, 5, 0, 1),   "Message.getProgramChangeNumber()", 5 },
        { OrvoEvent (E::Aftertouch, 0, 1, 1),      "Message.isPolyAftertouch() && Message.isMonophonicAfterTouch()", true },
        { OrvoEvent (E::Aftertouch, 64, 77, 1),    "Message.getPolyAfterTouchPressureValue() * 1000 + Message.getPolyAfterTouchNoteNumber()", 77064 },
        { OrvoEvent (E::NoteOff, 60, 33, 3),       "Message.getVelocity() * 10 + Message.getChannel()", 333 },
    };

    for (const auto& c : cases)
    {
        MessageFixture f;
        // The cases are const, while setMessage needs an event that setters may change, so each
        // run works on a copy. The copy has to live until eval has returned.
        auto e = c.event;
        f.objects.message->setMessage (e);
        EXPECT_EQ (f.eval (c.expression), c.expected) << c.expression << " " << f.lastError;
    }
}

// Shows where a setter clamps and where it keeps only the low bits. Gain is limited to -100 to 36
// and the note number to 127 at the top, while the other oversized values wrap at the width of
// their field.
TEST (MessageApi, SettersTruncateToTheWidthOfTheField)
{
    struct Case { const char* code; const char* read; int expected; };

    // The wrapped values follow from the field widths: 200 in a signed byte is 200 - 256 = -56,
    // 70000 in 16 bits is 70000 - 65536 = 4464, 257 in a byte is 1 and 300 in a byte is 300 - 256
    // = 44.
    const Case cases[] = {
        { "Message.setTransposeAmount (-12)", "Message.getTransposeAmount()", -12 },
        { "Message.setTransposeAmount (200)", "Message.getTransposeAmount()", -56 },
        { "Message.setGain (50)",             "Message.getGain()",            36 },
        { "Message.setGain (-1000)",          "Message.getGain()",            -100 },
        { "Message.setStartOffset (70000)",   "Message.getStartOffset()",     4464 },
        { "Message.setChannel (257)",         "Message.getChannel()",         1 },
        { "Message.setNoteNumber (200)",      "Message.getNoteNumber()",      127 },
        // Only the note number is clamped: the controller number keeps its whole byte.
        { "Message.setControllerNumber (200)", "Message.getControllerNumber()", 200 },
        { "Message.setControllerNumber (300)", "Message.getControllerNumber()", 44 },
        { "Message.setVelocity (300)",        "Message.getVelocity()",        44 },
        { "Message.setMonophonicAfterTouchPressure (90)", "Message.getMonophonicAftertouchPressure()", 90 },
    };

    for (const auto& c : cases)
    {
        // A new fixture and a new event for each row keep one setter's change from showing up in
        // the next row.
        MessageFixture f;
        OrvoEvent e (E::NoteOn, 60, 100, 1);
        f.objects.message->setMessage (e);
        f.eval (c.code);
        // The value is read back through the script getter, so a row covers the whole way: script
        // number, setter, event field, getter.
        EXPECT_EQ ((int) f.eval (c.read), c.expected) << c.code << " " << f.lastError;
    }
}

TEST (MessageApi, SettersTakeEveryKindOfNumberAsItsInteger)
{
    struct Case { const char* value; int expected; };

    // Integers of both widths (an int64 wraps to its low bits), doubles cut toward zero, bools
    // and numeric text: what juce::var's integer of each gives.
    const Case cases[] = {
        { "64", 64 },
        { "4294967360", 64 },
        { "64.9", 64 },
        { "true", 1 },
        { "'70'", 70 },
        { "60 + 12", 72 },
        { "(60 + 12) * 1.0", 72 },
    };

    for (const auto& c : cases)
    {
        MessageFixture f;
        OrvoEvent e (E::NoteOn, 60, 100, 1);
        f.objects.message->setMessage (e);
        f.eval (juce::String ("Message.setNoteNumber (") + c.value + ")");
        EXPECT_EQ ((int) f.eval ("Message.getNoteNumber()"), c.expected) << c.value << " " << f.lastError;
    }
}

// Follows artificial ids through a note's life: the first call gives a new id, a repeat keeps it,
// the OrLocal form renews it, and the note-off finds it by note number.
TEST (MessageApi, MakeArtificialKeepsItsIdAndTheOrLocalFormMakesANewOne)
{
    MessageFixture f;
    OrvoEvent on (E::NoteOn, 60, 100, 1);
    on.setEventId (5);
    f.objects.message->setMessage (on);

    const auto first = (int) f.eval ("Message.makeArtificial()");
    // The incoming id 5 is replaced, and the second call returns the same id because the event is
    // already artificial.
    EXPECT_NE (first, 5);
    EXPECT_EQ ((int) f.eval ("Message.makeArtificial()"), first);
    EXPECT_TRUE ((bool) f.eval ("Message.isArtificial()"));

    // This form does not stop at an event that is already artificial: each of the two calls gives
    // an id different from the one before.
    const auto local = (int) f.eval ("Message.makeArtificialOrLocal()");
    EXPECT_NE (local, first);
    EXPECT_NE ((int) f.eval ("Message.makeArtificialOrLocal()"), local);

    // The note-off of that note takes the id of the last artificial note-on.
    const auto last = (int) on.getEventId();
    OrvoEvent off (E::NoteOff, 60, 0, 1);
    f.objects.message->setMessage (off);
    // The fresh note-off carries no id of its own. It gets the one kept for note 60, so both
    // halves of the artificial note match.
    EXPECT_EQ ((int) f.eval ("Message.makeArtificial()"), last);
    EXPECT_FALSE (off.isIgnored());

    // An unmatched note-off is ignored.
    OrvoEvent stray (E::NoteOff, 61, 0, 1);
    // No artificial note-on was made for note 61, so there is no id to hand over.
    f.objects.message->setMessage (stray);
    f.eval ("Message.makeArtificial()");
    EXPECT_TRUE (stray.isIgnored());
}

// A controller number above the keys, set on a note event, is no key of the artificial-id
// table: making the note artificial writes nothing past the table (what lies behind it is the
// all-notes-off callback, then the end of the object).
TEST (MessageApi, ANoteWhoseNumberByteIsAboveTheKeysIsMadeArtificialWithoutAnIdSlot)
{
    // 128 is the first number past the 128 keys 0 to 127, and 255 is the largest that a byte can
    // hold.
    for (const auto number : { 128, 200, 255 })
    {
        MessageFixture f;

        OrvoEvent on (E::NoteOn, 60, 100, 1);
        on.setEventId (0x1234);
        f.objects.message->setMessage (on);
        // setControllerNumber is the way to such a number, since setNoteNumber would clamp it to
        // 127.
        ASSERT_TRUE (f.engine.execute ("Message.setControllerNumber (" + juce::String (number) + "); Message.makeArtificial();").wasOk());
        EXPECT_EQ (on.getNoteNumber(), number);
        EXPECT_TRUE (on.isArtificial());
        // No callback was set in this fixture, so false is the right answer. It would change if
        // the id had been written over the callback behind the table.
        EXPECT_FALSE (f.objects.message->callAllNotesOffCallback()) << number;

        // Its note-off finds no id kept for it, as for any unmatched note-off.
        OrvoEvent off (E::NoteOff, 60, 0, 1);
        // The note-off gets the same number byte as the note-on before it, so the pair would match
        // if an id had been kept for that number.
        f.objects.message->setMessage (off);
        ASSERT_TRUE (f.engine.execute ("Message.setControllerNumber (" + juce::String (number) + "); Message.makeArtificial();").wasOk());
        EXPECT_TRUE (off.isIgnored()) << number;
        EXPECT_FALSE (f.objects.message->callAllNotesOffCallback()) << number;
    }
}

// The setter writes the key into the number byte and the pressure into the velocity byte, so on a
// note event it would alter pitch and velocity. The last part proves that it leaves a note alone.
TEST (MessageApi, PolyAftertouchSetterChangesOnlyAftertouchEvents)
{
    MessageFixture f;
    OrvoEvent at (E::Aftertouch, 0, 0, 1);
    f.objects.message->setMessage (at);
    f.eval ("Message.setPolyAfterTouchNoteNumberAndPressureValue (64, 90)");
    EXPECT_EQ (at.getNoteNumber(), 64);
    EXPECT_EQ (at.getVelocity(), 90);

    // Both bytes are stored as given, neither clamped like a note number.
    f.eval ("Message.setPolyAfterTouchNoteNumberAndPressureValue (200, 300)");
    EXPECT_EQ (at.getNoteNumber(), 200);
    // 300 keeps its low byte, 300 - 256 = 44.
    EXPECT_EQ (at.getVelocity(), 44);

    OrvoEvent note (E::NoteOn, 60, 100, 1);
    f.objects.message->setMessage (note);
    f.eval ("Message.setPolyAfterTouchNoteNumberAndPressureValue (64, 90)");
    EXPECT_EQ (note.getNoteNumber(), 60);
    EXPECT_EQ (note.getVelocity(), 100);
}

// Storing into a plain script object must neither fail nor add properties to it.
TEST (MessageApi, StoreCopiesTheEventIntoAHolderAndNothingElse)
{
    MessageFixture f;
    f.engine.registerApiClass (new testing::HolderFactory (&f));

    OrvoEvent e (E::NoteOn, 62, 90, 2);
    e.setEventId (1234);
    f.objects.message->setMessage (e);

    const auto r = f.engine.execute (R"(
        const var h = Holders.create();
        const var plain = { "a": 1 };
        Message.store (h);
        Message.store (plain);
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    // Packs three getters into one number: 62 * 1000 + 90 * 10 + 2 = 62902.
    EXPECT_EQ ((int) f.eval ("h.getNoteNumber() * 1000 + h.getVelocity() * 10 + h.getChannel()"), 62902);
    EXPECT_EQ ((int) f.eval ("h.getEventId()"), 1234);
    EXPECT_EQ (juce::JSON::toString (f.eval ("plain"), true), "{\"a\": 1}");
}

// The script counts both kinds of calls, so the test sees that the callback ran exactly once and
// that onNoteOn was not used for it.
TEST (MessageApi, TheAllNotesOffCallbackReplacesTheNoteCallbacks)
{
    testing::ScriptInstrument s;

    const auto r = s.compile (R"(
        reg allOff = 0;
        reg notes = 0;
        Message.setAllNotesOffCallback (function() { allOff = allOff + 1; });
        function onNoteOn() { notes = notes + 1; }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    s.instrument.allNotesOff();
    // A block is rendered before the counters are read, with no events of its own passed in, so a
    // note callback could only stem from allNotesOff().
    s.render ({}, 512);

    EXPECT_EQ ((int) s.evaluate ("allOff"), 1);
    EXPECT_EQ ((int) s.evaluate ("notes"), 0);
}

//==============================================================================
TEST (MessageHolder, MethodsReadAndWriteTheHeldEvent)
{
    struct Case { const char* code; const char* read; juce::var expected; };

    // A pitch bend splits its value into 7-bit halves: 8192 = 64 * 128 + 0 puts 0 into the number
    // and 64 into the velocity. Numbers 128 and 129 also switch the held event's type. Timestamps
    // clamp to 0 and 0x3fffffff, so 4294967396 does not wrap to 100.
    const Case cases[] = {
        { "h.setType (4); h.setControllerNumber (128); h.setControllerValue (8192);",
          "h.getNoteNumber() * 1000 + h.getVelocity()", 64 },
        { "h.setControllerNumber (128); h.setControllerValue (8192);", "h.getControllerValue()", 8192 },
        { "h.setControllerNumber (129);", "h.isController() && h.isMonophonicAfterTouch()", true },
        { "h.setNoteNumber (200);", "h.getNoteNumber()", 127 },
        { "h.setType (3); h.setControllerNumber (200);", "h.getControllerNumber()", 200 },
        { "h.setType (5); h.setPolyAfterTouchNoteNumberAndPressureValue (200, 90);", "h.getNoteNumber()", 200 },
        { "h.setType (1); h.setVelocity (99);", "h.getControllerValue()", 99 },
        { "h.setType (1);", "h.isNoteOn() && ! h.isNoteOff()", true },
        { "h.setGain (50);", "h.getGain()", 36 },
        { "h.setTimestamp (-5);", "h.getTimestamp()", 0 },
        { "h.setTimestamp (4294967396);", "h.getTimestamp()", 0x3fffffff },
        { "h.setTimestamp (1.0e12);", "h.getTimestamp()", 0x3fffffff },
        { "h.setStartOffset (70000);", "h.getStartOffset()", 4464 },
        { "h.setType (3); h.setType (14);", "h.isController()", true },
    };

    for (const auto& c : cases)
    {
        MessageFixture f;
        // The factory passes the fixture to the holders it creates as their owner, so the fixture
        // has to outlive them.
        f.engine.registerApiClass (new testing::HolderFactory (&f));
        ASSERT_TRUE (f.engine.execute ("const var h = Holders.create();").wasOk());

        f.engine.execute (c.code);
        EXPECT_EQ (f.eval (c.read), c.expected) << c.code << " " << f.lastError;
    }
}

// The holder is used directly, without an engine, so the report can be read from it. The refused
// type 14 leaves the controller type 3 in place.
TEST (MessageHolder, AnUnknownTypeIsReportedAndLeavesTheType)
{
    ScriptEngineOwner owner;
    ScriptingObjects::ScriptingMessageHolder holder (&owner);
    holder.setType (3);
    holder.setType (14);

    EXPECT_TRUE (holder.getMessageCopy().isController());
    EXPECT_EQ (holder.getLastErrorReport(), "Unknown Type: ");
}

TEST (MessageHolder, DumpAndTheDebuggersValueGiveTheEventAsText)
{
    struct Case { const char* code; const char* expected; };

    // The third row never calls setType: the controller number 128 alone makes the event a
    // PitchBend. Its value 12000 needs both 7-bit halves, 93 * 128 + 96.
    const Case cases[] = {
        { "h.setType (1); h.setChannel (3); h.setNoteNumber (64); h.setVelocity (100); h.setTimestamp (12);",
          "Type: NoteOn, Channel: 3, Number: 64, Value: 100, EventId: 0, Timestamp: 12, " },
        { "h.setType (3); h.setChannel (1); h.setControllerNumber (7); h.setControllerValue (90);",
          "Type: Controller, Channel: 1, Number: 7, Value: 90, EventId: 0, Timestamp: 0, " },
        // A PitchBend shows its 14-bit wheel value and neither its number nor its id.
        { "h.setChannel (2); h.setControllerNumber (128); h.setControllerValue (12000); h.setTimestamp (5);",
          "Type: PitchBend, Channel: 2, Value: 12000, Timestamp: 5, " },
    };

    for (const auto& c : cases)
    {
        MessageFixture f;
        auto* factory = new testing::HolderFactory (&f);
        f.engine.registerApiClass (factory);
        ASSERT_TRUE (f.engine.execute ("const var h = Holders.create();").wasOk());
        ASSERT_TRUE (f.engine.execute (c.code).wasOk()) << c.code;

        EXPECT_EQ (f.eval ("h.dump()").toString(), juce::String (c.expected)) << c.code << " " << f.lastError;

        // The var returned by eval is gone after this line. The pointer stays valid because the
        // script constant h still holds a reference to the object.
        auto* holder = dynamic_cast<ScriptingObjects::ScriptingMessageHolder*> (f.eval ("h").getObject());
        ASSERT_NE (holder, nullptr);
        EXPECT_EQ (holder->getDebugValue(), juce::String (c.expected));
    }
}

TEST (MessageHolder, DumpOnTheAudioThreadIsRefusedWithAnEmptyText)
{
    struct AudioThreadOwner  : public ScriptEngineOwner
    {
        // Makes the test's own thread count as the audio thread for the calls that ask the owner.
        bool isOnAudioThread() const override      { return true; }
    };

    AudioThreadOwner owner;
    OrvoJavascriptEngine engine (&owner);
    engine.registerApiClass (new testing::HolderFactory (&owner));
    ASSERT_TRUE (engine.execute ("const var h = Holders.create(); h.setNoteNumber (60);").wasOk());

    juce::Result r = juce::Result::ok();
    // r starts as ok and evaluate would store a failure in it. It stays ok because the refusal
    // does not abort the script: it yields an empty text and leaves a report in the holder.
    EXPECT_EQ (engine.evaluate ("h.dump()", &r).toString(), juce::String());
    EXPECT_TRUE (r.wasOk());

    auto* holder = dynamic_cast<ScriptingObjects::ScriptingMessageHolder*> (engine.evaluate ("h").getObject());
    ASSERT_NE (holder, nullptr);
    EXPECT_EQ (holder->getLastErrorReport(), "dump() is not available on the audio thread");

    // The debugger reads it on the message thread, where the text is always given.
    EXPECT_TRUE (holder->getDebugValue().contains ("Number: 60"));
}

TEST (MessageHolder, CloneGivesAHolderOfItsOwnWithACopyOfTheEvent)
{
    MessageFixture f;
    f.engine.registerApiClass (new testing::HolderFactory (&f));
    ASSERT_TRUE (f.engine.execute ("const var h = Holders.create(); h.setType (1); h.setNoteNumber (61);"
                                   "h.setVelocity (90); h.setTimestamp (7); const var c = h.clone();").wasOk());

    // Equal dumps cover type, channel, number, value, id and timestamp in one comparison.
    EXPECT_EQ (f.eval ("c.dump()").toString(), f.eval ("h.dump()").toString());

    // The copy and the original change apart.
    ASSERT_TRUE (f.engine.execute ("c.setNoteNumber (40); h.setVelocity (20);").wasOk());
    // The clone has its new note and the old velocity, 40 * 1000 + 90. The original has the old
    // note and its new velocity, 61 * 1000 + 20.
    EXPECT_EQ ((int) f.eval ("c.getNoteNumber() * 1000 + c.getVelocity()"), 40090);
    EXPECT_EQ ((int) f.eval ("h.getNoteNumber() * 1000 + h.getVelocity()"), 61020);

    auto* clone = dynamic_cast<ScriptingObjects::ScriptingMessageHolder*> (f.eval ("c").getObject());
    ASSERT_NE (clone, nullptr);
    // The clone must report to the same owner as its original. The cast gives both pointers the
    // same type for the comparison.
    EXPECT_EQ (clone->getScriptProcessor(), static_cast<ScriptEngineOwner*> (&f));
}

// Only the clone is refused: creating the first holder through the factory still works with this
// owner. The script gets undefined and runs on, and the reason is kept in the original holder.
TEST (MessageHolder, CloneOnTheAudioThreadIsRefusedWithUndefined)
{
    struct AudioThreadOwner  : public ScriptEngineOwner
    {
        bool isOnAudioThread() const override      { return true; }
    };

    AudioThreadOwner owner;
    OrvoJavascriptEngine engine (&owner);
    engine.registerApiClass (new testing::HolderFactory (&owner));
    ASSERT_TRUE (engine.execute ("const var h = Holders.create();").wasOk());

    juce::Result r = juce::Result::ok();
    EXPECT_TRUE (engine.evaluate ("h.clone()", &r).isUndefined());
    EXPECT_TRUE (r.wasOk());

    auto* holder = dynamic_cast<ScriptingObjects::ScriptingMessageHolder*> (engine.evaluate ("h").getObject());
    ASSERT_NE (holder, nullptr);
    EXPECT_EQ (holder->getLastErrorReport(), "clone() is not available on the audio thread");
}

} // namespace message_api_tests
} // namespace orvo

namespace orvo::message_api_tests
{

// The new timestamp is the old one plus the delay, held between 0 and 0x3fffffff, which is
// 1073741823. From 200, a delay of 300 gives 500 and -1000 gives 0.
TEST (MessageApi, DelayEventMovesTheTimestampWithinItsRange)
{
    // Script numbers beyond the int range clamp as well, rather than wrapping around.
    struct Case { const char* delay; int expected; };
    // 4294967396 is 2^32 + 100, so a wrapped delay would end at 300, and -4294967296 would wrap to
    // 0 and leave 200. The expected limits rule both out.
    const Case cases[] = { { "300", 500 }, { "-1000", 0 }, { "1073741823", 0x3fffffff },
                           { "4294967396", 0x3fffffff }, { "-4294967296", 0 }, { "1.0e12", 0x3fffffff },
                           { "-1.0e12", 0 } };

    for (const auto& c : cases)
    {
        MessageFixture f;
        OrvoEvent e (E::NoteOn, 60, 100, 1);
        e.setTimeStamp (200);
        f.objects.message->setMessage (e);
        f.eval (juce::String ("Message.delayEvent (") + c.delay + ")");
        // Reads the C++ event directly, since delayEvent changes the event that was handed to
        // setMessage.
        EXPECT_EQ ((int) e.getTimeStamp(), c.expected) << c.delay << " " << f.lastError;
    }

    // This fixture never gets an event, so the call has nothing to delay and must name itself in
    // the error.
    MessageFixture outside;
    outside.eval ("Message.delayEvent (10)");
    EXPECT_TRUE (outside.lastError.contains ("delayEvent()")) << outside.lastError;
}

} // namespace orvo::message_api_tests
