/*
 * Tests the Synth scripting object, mostly by compiling a small script into a ScriptInstrument,
 * rendering MIDI through it and then looking at voices, audio, script variables or the owner's
 * event buffer. A refused call does not stop the script: it leaves a text in the Synth object's
 * last error report, which the tests read apart from the script's first error. Instruments are
 * local to a test or to a loop pass, so ids, timers and reports start afresh. The last test
 * instead creates Synth objects on a second thread while the message loop runs, to check how
 * deferred timer starts behave when their object has gone.
 */
#include "tests/scripting/api/ScriptInstrument.h"

namespace orvo
{
namespace synth_api_tests
{

using testing::ScriptInstrument;

// The position is a sample offset from the start of the rendered stretch. The channel is fixed at
// 1, and JUCE stores the velocity 0.8 as 102, since 0.8 * 127 is 101.6 and gets rounded.
juce::MidiBuffer noteOnAt (int note, int position)
{
    juce::MidiBuffer m;
    m.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), position);
    return m;
}

juce::MidiBuffer noteOffAt (int note, int position)
{
    juce::MidiBuffer m;
    m.addEvent (juce::MidiMessage::noteOff (1, note), position);
    return m;
}

TEST (SynthApi, AddNoteOnFromOnNoteOnSoundsUntilItsNoteOffAndIsSilentAfterwards)
{
    ScriptInstrument s;

    // The played note is replaced by an artificial one an octave up, released by its id.
    const auto r = s.compile (R"(
        reg id = 0;

        function onNoteOn()
        {
            Message.ignoreEvent (true);
            id = Synth.addNoteOn (1, Message.getNoteNumber() + 12, 100, 0);
        }

        function onNoteOff()
        {
            Message.ignoreEvent (true);
            Synth.noteOffByEventId (id);
        }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    const auto held = s.render (noteOnAt (48, 100), 8 * ScriptInstrument::blockSize);
    EXPECT_EQ (s.script->firstError, "");
    EXPECT_EQ (s.sine->getNumActiveVoices(), 1);
    // A refused addNoteOn answers -1, so an id above 0 shows that the note was accepted.
    EXPECT_GT ((int) s.evaluate ("id"), 0);
    // The level is taken from the last four of the eight blocks, so a sound that died away soon
    // after its start would not pass.
    EXPECT_GT (held.getMagnitude (0, 4 * ScriptInstrument::blockSize, 4 * ScriptInstrument::blockSize), 0.01f);

    // The voice plays the artificial note (60), not the ignored one (48).
    const auto frequency = testing::measureFrequency (held.getReadPointer (0, 2048), 2048, ScriptInstrument::sampleRate);
    // Note 60 is about 261.6 Hz and note 48 about 130.8 Hz. The neighbouring semitones are some 15
    // Hz away, so a tolerance of 3 Hz still tells the notes apart.
    EXPECT_NEAR (frequency, juce::MidiMessage::getMidiNoteInHertz (60), 3.0);

    // The key released is 48, but the voice belongs to note 60. It ends because onNoteOff releases
    // the stored id, and the long stretch gives the release time to run out.
    s.render (noteOffAt (48, 0), 88200);
    EXPECT_EQ (s.sine->getNumActiveVoices(), 0);

    const auto after = s.render ({}, 4 * ScriptInstrument::blockSize);
    // The comparison is with exact zero: a leftover voice or a faint tail would fail it.
    EXPECT_EQ (after.getMagnitude (0, 0, after.getNumSamples()), 0.0f);
    EXPECT_EQ (s.script->firstError, "");
}

// A key struck again while it sounds ends its voice only while the owner kills retriggered notes.
TEST (SynthApi, ARetriggeredKeyKeepsItsFirstVoiceOnlyWhenTheScriptSaysSo)
{
    // The flag is the script's argument as text. With true the second strike ends the first voice
    // and one is left, with false both go on and two are counted.
    struct Case { const char* flag; int numVoices; };
    const Case cases[] = { { "true", 1 }, { "false", 2 } };

    for (const auto& c : cases)
    {
        ScriptInstrument s;
        ASSERT_TRUE (s.compile (juce::String ("Synth.setShouldKillRetriggeredNote (") + c.flag + ");").wasOk());

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
        // The second strike comes two blocks after the first, so the first voice is already
        // running. The remaining 14 of the 16 blocks give a killed voice time to fade out before
        // the count.
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 2 * ScriptInstrument::blockSize);
        s.render (midi, 16 * ScriptInstrument::blockSize);

        EXPECT_EQ (s.script->firstError, "");
        EXPECT_EQ (s.sine->getNumActiveVoices(), c.numVoices) << c.flag;
    }
}

TEST (SynthApi, ADelayedNoteOnStartsAtItsTimestampAfterTheHandledEvent)
{
    ScriptInstrument s;

    const auto r = s.compile (R"(
        function onNoteOn()
        {
            Message.ignoreEvent (true);
            Synth.addNoteOn (1, 60, 100, 2000);
        }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    const auto out = s.render (noteOnAt (60, 64), 8 * ScriptInstrument::blockSize);
    // Stays -1 if the output is silent, which then fails the lower bound. The expected start is 64
    // + 2000 = 2064, and the bounds 2056 and 2072 lie one raster step of 8 samples to either side.
    int firstSound = -1;

    for (int i = 0; i < out.getNumSamples() && firstSound < 0; ++i)
        if (std::abs (out.getSample (0, i)) > 0.0f)
            firstSound = i;

    // 64 + 2000 lies in the fifth block; the start keeps to the 8-sample control raster.
    EXPECT_GE (firstSound, 2056);
    EXPECT_LE (firstSound, 2072);
}

TEST (SynthApi, RefusedCallsReportTheirTextAndChangeNothing)
{
    struct Case { const char* call; const char* report; int result; };
    // Marks rows whose return value is not compared. Calls that would return a note's id or
    // playing result give -1 when refused, and those rows do compare it.
    constexpr int none = 0;

    // Controller numbers decide the value range: 7 and 129 allow values up to 127, while 128 is
    // the pitch wheel and allows up to 16383. So value 128 is refused for number 129, and for
    // number 128 it takes 16384 or -1 to be refused.
    const Case cases[] = {
        { "Synth.addNoteOn (0, 60, 100, 0)",   "Channel must be between 1 and 16.", -1 },
        { "Synth.addNoteOn (17, 60, 100, 0)",  "Channel must be between 1 and 16.", -1 },
        { "Synth.addNoteOn (1, 128, 100, 0)",  "Note number must be between 0 and 127", -1 },
        { "Synth.addNoteOn (1, 60, 128, 0)",   "Velocity must be between 0 and 127", -1 },
        { "Synth.addNoteOn (1, 60, 100, -1)",  "Timestamp must be >= 0", -1 },
        { "Synth.playNote (60, 0)",            "A velocity of 0 is not valid!", -1 },
        { "Synth.playNote (60, 128)",          "Velocity must be between 0 and 127", -1 },
        { "Synth.noteOff (128)",               "Note number must be between 0 and 127", none },
        { "Synth.addNoteOff (1, 128, 0)",      "Note number must be between 0 and 127", none },
        { "Synth.sendController (7, 128)",     "CC value must be between 0 and 127", none },
        { "Synth.sendController (128, 16384)", "CC value must be between 0 and 16383", none },
        { "Synth.sendController (-1, 0)",      "CC number must be positive", none },
        { "Synth.sendControllerToChildSynths (-1, 0)", "CC number must be positive", none },
        { "Synth.sendControllerToChildSynths (128, 16384)", "CC value must be between 0 and 16383", none },
        { "Synth.addNoteOff (1, 60, -1)",      "Timestamp must be > 0", none },
        { "Synth.addController (0, 7, 64, 0)", "Channel must be between 1 and 16.", none },
        { "Synth.addController (1, -1, 0, 0)", "CC number must be positive", none },
        { "Synth.addController (1, 7, 128, 0)", "CC value must be between 0 and 127", none },
        { "Synth.addController (1, 129, 128, 0)", "CC value must be between 0 and 127", none },
        { "Synth.addController (1, 128, 16384, 0)", "CC value must be between 0 and 16383", none },
        { "Synth.addController (1, 128, -1, 0)", "CC value must be between 0 and 16383", none },
        { "Synth.addController (1, 7, 64, -1)", "Timestamp must be > 0", none },
        { "Synth.addVolumeFade (0, 10, -6)",   "Event ID must be positive", none },
        { "Synth.addVolumeFade (4000, 10, -6)", "NoteOn with ID4000 wasn't found", none },
        { "Synth.setClockSpeed (3)",           "Unknown clockspeed. Use 1,2,4,8,16 or 32", none },
        { "Synth.setModulatorAttribute (3, 0, 0, 0)", "No valid chainType - 1= GainModulation, 2=PitchModulation", none },
        { "Synth.setModulatorAttribute (2, 5, 0, 0)", "No Modulator found in PitchModulation at index", none },
        { "Synth.setUseUniformVoiceHandler (\"x\", true)", "This function is deprecated. Just remove that call and enjoy global envelopes...", none },
    };

    for (const auto& c : cases)
    {
        // A new instrument for each row keeps the last error report of one call from being taken
        // for that of the next.
        ScriptInstrument s;
        // The call is placed in onNoteOn so that it runs while an event is being handled. The
        // played note is ignored there, so a voice counted at the end could come only from the
        // call that should have been refused.
        const auto r = s.compile (juce::String ("reg result = 0; function onNoteOn() { Message.ignoreEvent (true); result = ") + c.call + "; }");
        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

        s.render (noteOnAt (60, 0), 2 * ScriptInstrument::blockSize);
        EXPECT_EQ (s.script->firstError, "") << c.call << ": the script goes on";
        EXPECT_EQ (s.script->getObjects().synth->getLastErrorReport(), c.report) << c.call;

        if (c.result != none)
        {
            EXPECT_EQ ((int) s.evaluate ("result"), c.result) << c.call;
        }

        EXPECT_EQ (s.sine->getNumActiveVoices(), 0) << c.call << " started no voice";
    }
}

TEST (SynthApi, NoteCallsOutsideAMidiProcessorAreRefused)
{
    ScriptEngineOwner owner;
    OrvoJavascriptEngine engine (&owner);
    // Here the objects are registered on a bare engine with a null last argument, so the calls
    // have no MIDI processor to act on. They must still return normally to the script.
    const auto objects = ScriptingApi::registerMidiScriptApiObjects (engine, &owner, nullptr);

    struct Case { const char* call; const char* report; };

    const Case cases[] = {
        { "Synth.addNoteOn (1, 60, 100, 0)", "Only valid in MidiProcessors" },
        { "Synth.startTimer (0.1)",          "Timers only work in MIDI processors!" },
        { "Synth.noteOffByEventId (3)",      "Can't call this outside of MIDI script processors" },
        { "Synth.sendController (1, 1)",     "Only valid in MidiProcessors" },
    };

    for (const auto& c : cases)
    {
        const auto r = engine.execute (c.call);
        EXPECT_TRUE (r.wasOk()) << c.call << ": " << r.getErrorMessage();
        EXPECT_EQ (objects.synth->getLastErrorReport(), c.report) << c.call;
    }

    // These are the fallback answers without a processor: -1 for an id or attribute, false for
    // attaching and for the timer. isLegatoInterval answers true here, so true alone does not
    // prove that two keys are held.
    EXPECT_EQ ((int) engine.evaluate ("Synth.addNoteOn (1, 60, 100, 0)"), -1);
    EXPECT_EQ ((int) engine.evaluate ("Synth.getAttribute (0)"), -1);
    EXPECT_FALSE ((bool) engine.evaluate ("Synth.attachNote (1, 2)"));
    EXPECT_TRUE ((bool) engine.evaluate ("Synth.isLegatoInterval()"));
    EXPECT_FALSE ((bool) engine.evaluate ("Synth.isTimerRunning()"));
}

TEST (SynthApi, KeyStateFollowsThePlayedNotesButNotTheArtificialOnes)
{
    ScriptInstrument s;

    // Both variables keep what the latest note-on saw. On the second one, keys 60 and 64 are down
    // and the first callback has already added note 100, so counting artificial notes would give 3
    // instead of 2. The key being handled is itself included in the count.
    const auto r = s.compile (R"(
        reg pressedInNoteOn = -1;
        reg legato = false;

        function onNoteOn()
        {
            pressedInNoteOn = Synth.getNumPressedKeys();
            legato = Synth.isLegatoInterval();
            Synth.addNoteOn (1, 100, 100, 0);
        }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    juce::MidiBuffer two;
    two.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    two.addEvent (juce::MidiMessage::noteOn (1, 64, 0.8f), 100);
    s.render (two, 2 * ScriptInstrument::blockSize);

    EXPECT_EQ ((int) s.evaluate ("pressedInNoteOn"), 2);
    EXPECT_TRUE ((bool) s.evaluate ("legato"));
    EXPECT_EQ ((int) s.evaluate ("Synth.getNumPressedKeys()"), 2);
    EXPECT_TRUE ((bool) s.evaluate ("Synth.isKeyDown (64)"));
    EXPECT_FALSE ((bool) s.evaluate ("Synth.isKeyDown (100)"));

    // Releasing 60 leaves one key down, and a single held key is no legato interval.
    s.render (noteOffAt (60, 0), ScriptInstrument::blockSize);
    EXPECT_EQ ((int) s.evaluate ("Synth.getNumPressedKeys()"), 1);
    EXPECT_FALSE ((bool) s.evaluate ("Synth.isKeyDown (60)"));
    EXPECT_FALSE ((bool) s.evaluate ("Synth.isLegatoInterval()"));

    juce::MidiBuffer pedal;
    // Here 64 is a controller number, the sustain pedal, not the key used above; 127 means
    // pressed.
    pedal.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
    s.render (pedal, ScriptInstrument::blockSize);
    EXPECT_TRUE ((bool) s.evaluate ("Synth.isSustainPedalDown()"));
}

TEST (SynthApi, ATimerStartedInOnInitCallsOnTimerAtItsInterval)
{
    ScriptInstrument s;

    const auto r = s.compile (R"(
        reg ticks = 0;
        Synth.startTimer (0.05);
        function onTimer() { ticks = ticks + 1; }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    // The timer was started by the script's top-level code, so it already reads as running before
    // a block is rendered.
    EXPECT_TRUE ((bool) s.evaluate ("Synth.isTimerRunning()"));
    EXPECT_NEAR ((double) s.evaluate ("Synth.getTimerInterval()"), 0.05, 1e-9);

    s.render ({}, (int) ScriptInstrument::sampleRate);
    // One second of audio at an interval of 0.05 s makes 1 / 0.05 = 20 calls. One more or less is
    // allowed for where the first and last fall.
    EXPECT_NEAR ((int) s.evaluate ("ticks"), 20, 1);

    s.evaluate ("Synth.stopTimer()");
    EXPECT_FALSE ((bool) s.evaluate ("Synth.isTimerRunning()"));

    const auto before = (int) s.evaluate ("ticks");
    // At 44.1 kHz this stretch is half a second, room for ten more ticks, so an unchanged count
    // shows that the timer has stopped.
    s.render ({}, 22050);
    EXPECT_EQ ((int) s.evaluate ("ticks"), before);
}

TEST (SynthApi, AFifthTimerIsRefusedWhenTheOwnerRunsFour)
{
    ScriptInstrument s;

    // The owner's timers are taken directly, before the script is compiled, because the script
    // asks for its own while it compiles. The refusal is a report only: compiling still succeeds.
    for (int i = 0; i < ModulatorSynth::numSynthTimers; ++i)
        s.sine->startSynthTimer (i, 1.0, 0);

    const auto r = s.compile ("Synth.startTimer (0.1);");
    EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
    EXPECT_EQ (s.script->getObjects().synth->getLastErrorReport(), "All 4 timers are used");
    // -1 means that the script holds none of the owner's timer slots.
    EXPECT_EQ (s.script->getTimerSlotIndex(), -1);
}

TEST (SynthApi, AttachNoteFillsOneEntryAndRefusesTheSixteenthNote)
{
    ScriptInstrument s;
    ASSERT_TRUE (s.compile ("").wasOk());

    EXPECT_FALSE ((bool) s.evaluate ("Synth.attachNote (1, 2)")) << "no table before the fix is switched on";
    EXPECT_EQ (s.script->getObjects().synth->getLastErrorReport(),
               "You must call setFixNoteOnAfterNoteOff() before calling this method");

    // The table of attached notes comes with this call, so the same attachNote that was refused
    // above is accepted from here on.
    s.evaluate ("Synth.setFixNoteOnAfterNoteOff (true)");

    // Attaches ids 100 to 114 to event 7, which fills its entry with 15 notes. The next one, 200,
    // must be refused.
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE ((bool) s.evaluate ("Synth.attachNote (7, " + juce::String (100 + i) + ")")) << i;

    EXPECT_FALSE ((bool) s.evaluate ("Synth.attachNote (7, 200)"));

    auto* table = s.sine->getMidiProcessorChain()->getAttachedNoteTable();
    ASSERT_NE (table, nullptr);
    // All 15 notes went to the same event id, so they share one entry. They keep the order in
    // which they were attached: index 1 holds 101, the second one.
    EXPECT_EQ (table->getNumEntries(), 1);
    EXPECT_EQ (table->getEntry (0).attachedIds[1], 101);
}

TEST (SynthApi, QueriesOfTheOwnerSynth)
{
    ScriptInstrument s;
    ASSERT_TRUE (s.compile ("").wasOk());

    EXPECT_EQ ((int) s.evaluate ("Synth.getNumChildSynths()"), -1) << "a sine generator is no chain";
    // Chain type 1 is the gain chain and 2 the pitch chain; 3 is no valid type. An invalid type
    // and an unknown name both answer -1, so the result does not tell them apart.
    EXPECT_EQ ((int) s.evaluate ("Synth.getModulatorIndex (3, \"x\")"), -1);
    EXPECT_EQ ((int) s.evaluate ("Synth.getModulatorIndex (1, \"" + juce::String (ModulatorSynth::defaultEnvelopeId) + "\")"), 0);
    EXPECT_EQ ((int) s.evaluate ("Synth.getModulatorIndex (1, \"nothing\")"), -1);

    s.evaluate ("Synth.setAttribute (0, 0.5)");
    // First the script's getter is compared with the synth's own, then the synth's value with 0.5.
    // The first check alone would pass if setAttribute had done nothing.
    EXPECT_NEAR ((double) s.evaluate ("Synth.getAttribute (0)"), (double) s.sine->getAttribute (0), 1e-6);
    EXPECT_NEAR (s.sine->getAttribute (0), 0.5f, 1e-6f);

    s.evaluate ("Synth.setClockSpeed (8)");
    s.evaluate ("Synth.setClockSpeed (0)");
    EXPECT_EQ (s.script->firstError, "");
}

// A volume fade reaches only a held artificial note: one whose note-off went out, a note
// played on the keyboard, or an id that only shares the held note's place, is refused with
// its id, and no fade is sent for it.
TEST (SynthApi, AVolumeFadeNeedsAHeldArtificialNote)
{
    ScriptInstrument s;

    // The order of the calls is the test: the first fade is asked for while the note is held, the
    // last after its note-off. The gains tell which call a fade came from, so one that slips
    // through shows by its value: -3 for a look-alike id, -18 for the played note, -12 for the
    // released one.
    const auto r = s.compile (R"(
        reg playedId = 0;
        reg artificialId = 0;

        function onNoteOn()
        {
            Message.ignoreEvent (true);
            playedId = Message.getEventId();
            artificialId = Synth.addNoteOn (1, 64, 100, 0);

            Synth.addVolumeFade (artificialId, 100, -6);

            // Ids that share the held note's slot, or its 16-bit id, are not its id.
            Synth.addVolumeFade (artificialId + 16384, 100, -3);
            Synth.addVolumeFade (artificialId + 65536, 100, -3);
            Synth.noteOffByEventId (artificialId);
            Synth.addVolumeFade (playedId, 100, -18);
            Synth.addVolumeFade (artificialId, 100, -12);
        }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    s.render (noteOnAt (60, 0), ScriptInstrument::blockSize);
    ASSERT_EQ (s.script->firstError, "");

    const auto artificialId = (int) s.evaluate ("artificialId");
    ASSERT_GT (artificialId, 0);
    EXPECT_NE ((int) s.evaluate ("playedId"), artificialId);
    // A new refusal replaces the previous report, so the text left over names the id of the last
    // call, the fade after the note-off.
    EXPECT_EQ (s.script->getObjects().synth->getLastErrorReport(), "NoteOn with ID" + juce::String (artificialId) + " wasn't found");

    juce::Array<int> fadeGains;
    OrvoEventBuffer::Iterator it (s.sine->getEventBuffer());
    OrvoEvent e;
    int position = 0;

    while (it.getNextEvent (e, position, false, false))
        if (e.isVolumeFade())
            fadeGains.add (e.getGain());

    // The list must hold exactly one gain: an extra fade fails the comparison just as a missing
    // one does.
    EXPECT_EQ (fadeGains, juce::Array<int> ({ -6 }));
}

} // namespace synth_api_tests
} // namespace orvo

namespace orvo
{
namespace synth_api_tests
{

TEST (SynthApi, IdListNamesTheModulesOfATypeOnlyDuringOnInit)
{
    ScriptInstrument s;
    // The envelope is the one the synth already has at index 0 of its gain chain. Its type name
    // and id are taken from the object, so the test does not depend on their wording.
    auto* envelope = s.sine->getGainChain()->getHandler()->getProcessor (0);
    ASSERT_NE (envelope, nullptr);
    const auto typeName = envelope->getName();

    // Top-level script code runs as onInit, so the lists are fetched there and kept in constants.
    // The same query made later through evaluate answers undefined.
    const auto r = s.compile ("const var ownType = Synth.getIdList (\"Script MIDI test processor\");"
                              "const var envelopes = Synth.getIdList (\"" + typeName + "\");");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    EXPECT_EQ ((int) s.evaluate ("ownType.length"), 0) << "the script's own processor is left out";
    EXPECT_EQ (juce::JSON::toString (s.evaluate ("envelopes"), true), "[\"" + envelope->getId() + "\"]");
    EXPECT_TRUE (s.evaluate ("Synth.getIdList (\"" + typeName + "\")").isUndefined()) << "outside onInit";
}

TEST (SynthApi, NotesFromTheInterfaceReachTheKeyboardState)
{
    ScriptInstrument s;
    ASSERT_TRUE (s.compile ("").wasOk());

    s.evaluate ("Synth.playNoteFromUI (1, 64, 100)");
    // The keyboard state is read right after the call, with no block rendered in between, so the
    // note must arrive there at once.
    EXPECT_TRUE (s.instrument.getKeyboardState().isNoteOn (1, 64));

    s.evaluate ("Synth.noteOffFromUI (1, 64)");
    EXPECT_FALSE (s.instrument.getKeyboardState().isNoteOn (1, 64));
}

TEST (SynthApi, SendToMidiOutPassesTheEventToTheControllersOutput)
{
    // The second pass is the counter-check: without the script call, the host's own note 67 must
    // not be found in the buffer afterwards. Otherwise the incoming note could be mistaken for one
    // that was sent out.
    for (const bool sends : { true, false })
    {
        ScriptInstrument s;
        ASSERT_TRUE (s.compile (sends ? "function onNoteOn() { Message.sendToMidiOut(); }" : "").wasOk());

        // The host's buffer of the block carries the events sent out during it.
        juce::AudioSampleBuffer audio (2, ScriptInstrument::blockSize);
        // The buffer serves as input and output: processBlock reads the note from it and leaves
        // the outgoing events in it. It therefore has to be a variable that can be changed.
        auto midi = noteOnAt (67, 0);
        s.instrument.processBlock (audio, midi);
        EXPECT_EQ (s.script->firstError, "");

        bool found = false;

        for (const auto meta : midi)
            found = found || (meta.getMessage().isNoteOn() && meta.getMessage().getNoteNumber() == 67);

        EXPECT_EQ (found, sends);
    }
}

TEST (SynthApi, KillVoicesAndCallRunsTheFunction)
{
    ScriptInstrument s;

    const auto r = s.compile (R"(
        reg called = 0;
        const var ranAtOnce = Threads.killVoicesAndCall (function() { called = called + 1; });
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    // The function may run at once or later on another thread, so the test polls for up to 200 *
    // 10 ms, about two seconds, and stops early once it has run.
    for (int i = 0; i < 200 && (int) s.evaluate ("called") == 0; ++i)
        juce::Thread::sleep (10);

    // Exactly 1 also rules out that the function ran both at once and again later.
    EXPECT_EQ ((int) s.evaluate ("called"), 1);
}

} // namespace synth_api_tests
} // namespace orvo

namespace orvo
{
namespace synth_api_tests
{

TEST (SynthApi, MacrosAreSetOnlyOnTheSynthChainAndOnlyOneToEight)
{
    ScriptInstrument s;
    auto* mainChain = s.instrument.getMainSynthChain();
    // This processor belongs to the main chain, while the one in ScriptInstrument belongs to the
    // sine generator. The pointer is handed to the chain's handler and is not deleted here.
    auto* chainScript = new testing::ScriptMidiTestProcessor (&s.instrument, "ChainScript");
    chainScript->setOwnerSynth (mainChain);
    mainChain->getMidiProcessorChain()->getHandler()->add (chainScript, nullptr);
    ASSERT_TRUE (chainScript->compile ("").wasOk());
    ASSERT_TRUE (s.compile ("").wasOk());

    // Answers the report the call left (empty when it was accepted).
    auto run = [] (testing::ScriptMidiTestProcessor* p, const char* code)
    {
        // The last report outlives an accepted call, so it is cleared first. Otherwise an earlier
        // refusal would be read as the answer to this call.
        p->getObjects().synth->reportScriptError (nullptr);
        EXPECT_TRUE (p->getEngine().execute (code).wasOk());
        return p->getObjects().synth->getLastErrorReport();
    };

    EXPECT_EQ (run (chainScript, "Synth.setMacroControl (8, 64);"), "");
    // Scripts count macros from 1 and the chain from 0, so macro 8 is found at index 7.
    EXPECT_EQ (mainChain->getMacroControlData (7)->getValue(), 64.0f);

    EXPECT_EQ (run (chainScript, "Synth.setMacroControl (9, 32);"), "macroIndex must be between 1 and 8!");
    EXPECT_EQ (run (chainScript, "Synth.setMacroControl (0, 32);"), "macroIndex must be between 1 and 8!");
    EXPECT_EQ (run (s.script, "Synth.setMacroControl (1, 32);"), "setMacroControl() can only be called on ModulatorSynthChains");
    // The refused calls left no trace: macro 8 keeps its 64, and macro 1 is still 0 after the
    // calls with index 0 and from the sine's script.
    EXPECT_EQ (mainChain->getMacroControlData (7)->getValue(), 64.0f);
    EXPECT_EQ (mainChain->getMacroControlData (0)->getValue(), 0.0f);
    EXPECT_EQ ((int) chainScript->getEngine().evaluate ("Synth.getNumChildSynths()"), 1);
}

} // namespace synth_api_tests
} // namespace orvo

namespace orvo
{
namespace synth_api_tests
{

TEST (SynthApi, ControllersAndFadesReachTheOwnersEventStream)
{
    ScriptInstrument s;

    // The added events differ in channel, number or value, so each can be recognised in the buffer
    // by itself. The last fade has event id 0 and must be refused. The holder takes over the
    // played note and gets number 40 before it is added.
    const auto r = s.compile (R"(
        const var h = Holders.create();

        function onNoteOn()
        {
            local id = Synth.addNoteOn (1, 72, 90, 0);
            Synth.sendController (128, 16383);
            Synth.sendController (129, 33);
            Synth.addController (2, 7, 100, 0);
            Synth.addController (3, 128, 12000, 0);
            Synth.addController (4, 129, 44, 0);
            Synth.sendControllerToChildSynths (11, 77);
            Synth.addVolumeFade (id, 250, -12);
            Synth.addPitchFade (id, 50, 200, 10);
            Synth.addPitchFade (0, 100, 2, 0);

            Message.store (h);
            h.setNoteNumber (40);
            Synth.addMessageFromHolder (h);
        }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    s.render (noteOnAt (60, 0), ScriptInstrument::blockSize);
    ASSERT_EQ (s.script->firstError, "");

    int noteOnId = 0, numPitchFades = 0;
    bool bend = false, aftertouch = false, controller = false, volumeFade = false, pitchFade = false, fromHolder = false;
    bool addedBend = false, addedAftertouch = false, toChildSynths = false;

    OrvoEventBuffer::Iterator it (s.sine->getEventBuffer());
    OrvoEvent e;
    int position = 0;

    while (it.getNextEvent (e, position, false, false))
    {
        // The id is learnt while walking the buffer, and the fades below are compared with it. A
        // fade that stood before its note-on would meet an id of 0 and fail, so the order of the
        // events is checked as well.
        if (e.isNoteOn() && e.getNoteNumber() == 72)
            noteOnId = e.getEventId();

        // The value 16383 separates this bend, made by sendController, from the 12000 that
        // addController puts on channel 3.
        bend = bend || (e.isPitchBend() && e.getPitchWheelValue() == 16383 && e.isArtificial());
        aftertouch = aftertouch || (e.isAftertouch() && e.getControllerValue() == 33);
        controller = controller || (e.isController() && e.getControllerNumber() == 7 && e.getControllerValue() == 100 && e.getChannel() == 2);
        addedBend = addedBend || (e.isPitchBend() && e.getPitchWheelValue() == 12000 && e.getChannel() == 3);
        addedAftertouch = addedAftertouch || (e.isAftertouch() && e.getControllerValue() == 44 && e.getChannel() == 4);
        toChildSynths = toChildSynths || (e.isController() && e.getControllerNumber() == 11 && e.getControllerValue() == 77 && e.getChannel() == 1);
        fromHolder = fromHolder || (e.isNoteOn() && e.getNoteNumber() == 40 && e.isArtificial());

        // A volume fade carries its time in the event's pitch wheel value, here the 250 given in
        // the script.
        if (e.isVolumeFade())
            volumeFade = e.getEventId() == noteOnId && e.getGain() == -12 && e.getPitchWheelValue() == 250;

        if (e.isPitchFade())
        {
            ++numPitchFades;
            // The coarse pitch is kept in one signed byte, so 200 reads back as 200 - 256 = -56.
            // The flag is assigned and not accumulated, so a later fade with another id would turn
            // it false.
            pitchFade = e.getEventId() == noteOnId && e.getCoarseDetune() == -56 && e.getFineDetune() == 10;
        }
    }

    EXPECT_GT (noteOnId, 0);
    EXPECT_TRUE (bend);
    EXPECT_TRUE (aftertouch);
    EXPECT_TRUE (controller);
    EXPECT_TRUE (addedBend) << "addController's number 128 is the pitch wheel, with its 14-bit value";
    EXPECT_TRUE (addedAftertouch);
    EXPECT_TRUE (toChildSynths) << "sendControllerToChildSynths sends as sendController does";
    EXPECT_TRUE (volumeFade);
    EXPECT_TRUE (pitchFade) << "a coarse pitch of 200 is kept as its low byte read signed";
    EXPECT_EQ (numPitchFades, 1) << "a pitch fade of event id 0 is refused";
    EXPECT_TRUE (fromHolder);
}

// A holder's number byte keeps values above the keys: a note-on made of such a holder is added
// without a slot in the table of note-on ids, which has one per key (past it lie the Synth
// object's error texts).
TEST (SynthApi, ANoteOnFromAHolderWhoseNumberIsAboveTheKeysIsAddedWithoutAnIdSlot)
{
    // 128 and 129 make a holder's event a pitch bend or an aftertouch.
    for (const auto number : { 130, 160, 200, 255 })
    {
        ScriptInstrument s;

        // The raw string is broken up around the number, so the compiled line reads
        // h.setControllerNumber (130); in the first pass. The stored event stays a note-on, and
        // the new number becomes its note number.
        const auto r = s.compile (R"(
            const var h = Holders.create();
            reg added = 0;

            function onNoteOn()
            {
                Message.store (h);
                h.setControllerNumber ()" + juce::String (number) + R"();
                added = Synth.addMessageFromHolder (h);
            }
        )");

        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
        s.render (noteOnAt (60, 0), ScriptInstrument::blockSize);
        ASSERT_EQ (s.script->firstError, "") << number;
        EXPECT_GT ((int) s.evaluate ("added"), 0) << number;

        bool fromHolder = false;
        OrvoEventBuffer::Iterator it (s.sine->getEventBuffer());
        OrvoEvent e;
        int position = 0;

        // The note number must come back unchanged, up to 255, the largest value a byte holds. A
        // number cut to the range of the keys would not match.
        while (it.getNextEvent (e, position, false, false))
            fromHolder = fromHolder || (e.isNoteOn() && e.isArtificial() && e.getNoteNumber() == number);

        EXPECT_TRUE (fromHolder) << number;

        // The texts behind the table still answer.
        s.evaluate ("Synth.addVolumeFade (9999, 10, -6)");
        // No note has the id 9999, so the refusal text is certain to be asked for. Comparing it in
        // full would show a text overwritten by the note-on added before.
        EXPECT_EQ (s.script->getObjects().synth->getLastErrorReport(), "NoteOn with ID9999 wasn't found") << number;
    }
}

} // namespace synth_api_tests
} // namespace orvo

namespace orvo
{
namespace synth_api_tests
{

TEST (SynthApi, ModulatorAttributeSetsPitchIntensityInSemitonesAndBypass)
{
    ScriptInstrument s;
    auto* pitchChain = s.sine->getPitchChain();
    auto created = pitchChain->getFactoryType()->createFromType ("Constant", "PitchConstant");
    ASSERT_NE (created, nullptr);
    // The plain pointer is kept because the next line hands ownership to the pitch chain's
    // handler. It stays usable while the instrument lives.
    auto* constant = created.get();
    pitchChain->getHandler()->add (created.release(), nullptr);
    ASSERT_TRUE (s.compile ("").wasOk());

    auto* modulation = dynamic_cast<Modulation*> (constant);
    ASSERT_NE (modulation, nullptr);

    struct Case { float semitones; float intensity; };
    // The intensity is the pitch ratio 2^(semitones / 12): 12 gives 2, -12 gives 0.5 and 0 gives
    // 1. For 24 the ratio would be 4, but the result is held at 2, the value for one octave.
    const Case cases[] = { { 12.0f, 2.0f }, { 24.0f, 2.0f }, { -12.0f, 0.5f }, { 0.0f, 1.0f } };

    for (const auto& c : cases)
    {
        // The third argument picks what is set: -12 the intensity, given in semitones for the
        // pitch chain, and -13 the bypass state.
        s.evaluate ("Synth.setModulatorAttribute (2, 0, -12, " + juce::String (c.semitones) + ")");
        EXPECT_NEAR (modulation->getIntensity(), c.intensity, 1e-5f) << c.semitones;
    }

    s.evaluate ("Synth.setModulatorAttribute (2, 0, -13, 1)");
    EXPECT_TRUE (constant->isBypassed());
    // A value of 0.5 counts as off. The modulator was bypassed just before, so the call has to
    // clear the state and cannot pass by doing nothing.
    s.evaluate ("Synth.setModulatorAttribute (2, 0, -13, 0.5)");
    EXPECT_FALSE (constant->isBypassed());

    EXPECT_EQ ((int) s.evaluate ("Synth.getModulatorIndex (2, \"PitchConstant\")"), 0);
}

} // namespace synth_api_tests
} // namespace orvo

#include "engine/main_controller/threading/KillStateHandler.h"
#include "tests/support/MessageLoop.h"

#include <atomic>
#include <thread>

namespace orvo
{
namespace synth_api_tests
{

/** Deferred callbacks whose own timer only counts the starts and stops it is given. */
struct CountingDeferredControls  : public ScriptingApi::Synth::ScriptMidiProcessorControls
{
    void setFrontInterface (bool) override          {}
    void setCallbacksDeferred (bool) override       {}
    // Answering true sends a Synth object's startTimer to startOwnTimer below instead of to one of
    // the owner's timer slots.
    bool areCallbacksDeferred() const override      { return true; }

    void startOwnTimer (int intervalMs) override
    {
        // This check runs on whichever thread makes the call, so a start made directly from the
        // audio thread is caught here.
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        // The interval is written before the start is counted, so a thread that sees the count
        // also sees the interval that belongs to it.
        interval.store (intervalMs);
        starts.fetch_add (1);
    }

    void stopOwnTimer() override                    { interval.store (0); }
    int getOwnTimerInterval() const override        { return interval.load(); }

    // Atomic because the message thread writes them while Synth objects on the other thread share
    // the same controls.
    std::atomic<int> interval { 0 }, starts { 0 };
};

// Synth objects that start the deferred timer from an audio thread, most of them going at once
// on that thread, while the message thread applies the starts they asked for: every start runs
// on the message thread, the kept objects' starts all arrive, and a start for an object that is
// gone is dropped rather than run into it.
TEST (SynthTimerConcurrency, SynthObjectsGoneRightAfterAskingForADeferredStartLeaveNoStartBehind)
{
    ScriptInstrument s;
    ASSERT_TRUE (s.compile ("").wasOk());

    constexpr int numObjects = 300, keepEvery = 10;
    // The controls are declared before the list of kept objects, so they are destroyed after it:
    // the Synth objects hold a plain pointer to them. The instrument comes first for the same
    // reason.
    CountingDeferredControls controls;
    juce::ReferenceCountedArray<ScriptingApi::Synth> kept;
    std::atomic<bool> done { false };
    std::atomic<int> asked { 0 };

    std::thread audio ([&]
    {
        auto& killState = s.instrument.getKillStateHandler();
        // Registers the thread as an audio thread, so that the calls below are treated as coming
        // from one. The entry is taken out again before the thread ends.
        killState.addThreadIdToAudioThreadList();

        for (int i = 0; i < numObjects; ++i)
        {
            // This pointer is the sole owner unless the object is added to the kept list below.
            // Nine out of ten objects are therefore destroyed at the end of their pass, right
            // after asking for a start.
            juce::ReferenceCountedObjectPtr<ScriptingApi::Synth> synth (new ScriptingApi::Synth (s.script, nullptr, s.sine));
            synth->setScriptMidiProcessorControls (&controls);
            synth->startTimer (0.01);

            // Read straight after the request, when the message thread may not have applied it
            // yet. A pending start must already count as running.
            if (synth->isTimerRunning())
                asked.fetch_add (1);

            // Keeps the objects 0, 10, 20 up to 290, which makes 30. The list is touched by this
            // thread alone until it has been joined.
            if (i % keepEvery == 0)
                kept.add (synth);

            // The short pauses vary the timing: the message thread gets to apply some starts while
            // their object lives, and others come due after it has gone.
            if (i % 3 == 0)
                juce::Thread::sleep (1);
        }

        killState.removeThreadIdFromAudioThreadList();
        done.store (true);
    });

    // The loop has to run here while the other thread works, since the starts are carried out by
    // this thread. Joining first would hold them all back until the end.
    testing::runMessageLoopUntil ([&] { return done.load(); }, 20000);
    audio.join();
    // Starts for the kept objects may still be waiting when the thread has ended, so the loop goes
    // on until at least 300 / 10 = 30 have arrived.
    testing::runMessageLoopUntil ([&] { return controls.starts.load() >= numObjects / keepEvery; });

    EXPECT_EQ (asked.load(), numObjects) << "the timer reads as running as soon as it is asked for";
    EXPECT_GE (controls.starts.load(), numObjects / keepEvery);
    // How many of the other 270 starts arrive depends on timing, so the count is only bounded: 30
    // from the kept objects at least, one for each object at most.
    EXPECT_LE (controls.starts.load(), numObjects);
    // The script interval of 0.01 s arrives as 10 ms.
    EXPECT_EQ (controls.interval.load(), 10);

    // Frees the kept objects, then lets the loop run a little longer, so that a message still
    // waiting for one of them is delivered while the controls and the instrument exist.
    kept.clear();
    testing::runMessageLoopFor (50);
}

} // namespace synth_api_tests
} // namespace orvo
