#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>
#include <vector>

namespace orvo
{
namespace
{

using testing::ScriptProcessorInstrument;

/** Keeps every event that reaches it, after the script processor in the same chain. */
struct EventRecorder  : public MidiProcessor
{
    EventRecorder (MainController* mc) : MidiProcessor (mc, "Recorder")
    {
        events.reserve (4096);
    }

    juce::Identifier getType() const override       { return "EventRecorder"; }
    juce::String getDescription() const override    { return {}; }
    float getAttribute (int) const override         { return 0.0f; }
    void applyAttribute (int, float) override       {}

    void processEvent (OrvoEvent& e) override
    {
        if (events.size() < events.capacity())
            events.push_back (e);
    }

    std::vector<OrvoEvent> events;
};

OrvoEvent makeNoteOn (int note, int velocity = 100)     { return OrvoEvent (OrvoEvent::Type::NoteOn, note, velocity, 1); }
OrvoEvent makeController (int number, int value)        { return OrvoEvent (OrvoEvent::Type::Controller, number, value, 1); }

/** A two-track MIDI file of overlapping notes, made here: note-ons, their note-offs (also as
    note-ons of velocity 0) and a controller between them.
*/
juce::MidiFile makeMidiFile()
{
    juce::MidiMessageSequence track;
    const int notes[] = { 48, 52, 55, 60, 64, 67, 72, 76 };
    double time = 0.0;

    for (int i = 0; i < (int) std::size (notes); ++i)
    {
        track.addEvent (juce::MidiMessage::noteOn (1, notes[i], (juce::uint8) (60 + i * 5)), time);

        if (i % 2 == 0)
            track.addEvent (juce::MidiMessage::noteOff (1, notes[i]), time + 900.0);
        else
            track.addEvent (juce::MidiMessage::noteOn (1, notes[i], (juce::uint8) 0), time + 700.0);

        if (i == 3)
            track.addEvent (juce::MidiMessage::controllerEvent (1, 1, 90), time + 10.0);

        time += 480.0;
    }

    track.updateMatchedPairs();

    juce::MidiFile file;
    file.setTicksPerQuarterNote (960);
    file.addTrack (track);
    return file;
}


/** Plays the notes and controllers of every track of the file through a script that moves every note an
    octave up, and checks what comes out behind it: each note +12 in the file's order, each
    note-off closing its own note-on by event id, no note left open, the controllers passed on.
*/
void expectEveryNoteOfTheFileAnOctaveUpWithPairedNoteOffs (juce::MidiFile read)
{
    ScriptProcessorInstrument s;
    auto* recorder = new EventRecorder (&s.instrument);
    recorder->setOwnerSynth (s.sine);
    s.sine->getMidiProcessorChain()->getHandler()->add (recorder, nullptr);

    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("",
        "Message.setNoteNumber (Message.getNoteNumber() + 12);",
        "Message.setNoteNumber (Message.getNoteNumber() + 12);")).r.wasOk());
    s.prepare();

    read.convertTimestampTicksToSeconds();

    juce::MidiBuffer midi;
    std::vector<int> sourceNotes;
    int sourceControllers = 0;

    for (int t = 0; t < read.getNumTracks(); ++t)
    {
        for (const auto* holder : *read.getTrack (t))
        {
            const auto& m = holder->message;

            if (m.isNoteOn())
                sourceNotes.push_back (m.getNoteNumber());

            if (m.isController())
                ++sourceControllers;

            if (m.isNoteOnOrOff() || m.isController())
                midi.addEvent (m, (int) std::round (m.getTimeStamp() * ScriptProcessorInstrument::sampleRate));
        }
    }

    ASSERT_FALSE (sourceNotes.empty());

    const auto length = (int) (read.getLastTimestamp() * ScriptProcessorInstrument::sampleRate) + 4096;
    s.instrument.renderInBlocks (midi, length, ScriptProcessorInstrument::blockSize);

    std::vector<int> playedNotes;
    std::map<int, int> openNotes;   // event id -> note number
    int numNoteOffs = 0, numControllers = 0;

    for (const auto& e : recorder->events)
    {
        if (e.isNoteOn())
        {
            playedNotes.push_back (e.getNoteNumber());
            openNotes[(int) e.getEventId()] = e.getNoteNumber();
        }
        else if (e.isNoteOff())
        {
            ++numNoteOffs;
            ASSERT_EQ (openNotes.count ((int) e.getEventId()), 1u) << "a note-off without its note-on";
            EXPECT_EQ (openNotes[(int) e.getEventId()], e.getNoteNumber());
            openNotes.erase ((int) e.getEventId());
        }
        else if (e.isController())
        {
            ++numControllers;
        }
    }

    ASSERT_EQ (playedNotes.size(), sourceNotes.size());

    for (size_t i = 0; i < sourceNotes.size(); ++i)
        EXPECT_EQ (playedNotes[i], sourceNotes[i] + 12) << i;

    EXPECT_EQ (numNoteOffs, (int) sourceNotes.size());
    EXPECT_TRUE (openNotes.empty());
    EXPECT_EQ (numControllers, sourceControllers);
}

} // namespace

// A file written by the MIDI file writer, read back, played through the instrument: the
// script moves every note an octave up and each note-off still closes its own note-on.
TEST (ScriptMidiProcessor, ATransposingScriptMovesEveryNoteOfAMidiFileAnOctaveUpWithPairedNoteOffs)
{
    juce::MemoryOutputStream written;
    ASSERT_TRUE (makeMidiFile().writeTo (written));

    juce::MidiFile read;
    juce::MemoryInputStream input (written.getData(), written.getDataSize(), false);
    ASSERT_TRUE (read.readFrom (input));
    ASSERT_EQ (read.getNumTracks(), 1);

    expectEveryNoteOfTheFileAnOctaveUpWithPairedNoteOffs (read);
}

// The same with a file another program wrote (tests/data/README.md): a tempo track with a tempo
// change, notes on two channels, overlapping notes of one key and both kinds of note-off.
TEST (ScriptMidiProcessor, ATransposingScriptMovesEveryNoteOfAFileFromAnotherWriterAnOctaveUp)
{
    juce::FileInputStream input (juce::File (ORVO_TEST_DATA_DIR).getChildFile ("midi/transpose-notes.mid"));
    ASSERT_TRUE (input.openedOk());

    juce::MidiFile read;
    ASSERT_TRUE (read.readFrom (input));
    ASSERT_EQ (read.getNumTracks(), 2);

    expectEveryNoteOfTheFileAnOctaveUpWithPairedNoteOffs (read);
}

// In a note callback on the audio thread the uptime is the note's own time: the block's start
// plus its place in the block; outside a callback it is the time rendered so far.
TEST (ScriptMidiProcessor, TheUptimeInANoteCallbackIsTheTimeOfTheNote)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("reg first = -1; reg second = -1;",
        "if (first < 0) first = Engine.getUptime(); else second = Engine.getUptime();")).r.wasOk());
    s.prepare();

    constexpr int firstNote = 1000, secondNote = 3 * ScriptProcessorInstrument::blockSize + 40, length = 8192;

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), firstNote);
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.5f), secondNote);

    // Rendered on a thread of its own, as a host's audio thread.
    std::thread audio ([&] { s.instrument.renderInBlocks (midi, length, ScriptProcessorInstrument::blockSize); });
    audio.join();

    const auto sr = ScriptProcessorInstrument::sampleRate;
    const auto start = s.instrument.getUptime() - length / sr;

    EXPECT_NEAR ((double) s.evaluate ("first"), start + firstNote / sr, 1.0e-9);
    EXPECT_NEAR ((double) s.evaluate ("second"), start + secondNote / sr, 1.0e-9);
    EXPECT_NEAR ((double) s.evaluate ("Engine.getUptime()"), s.instrument.getUptime(), 1.0e-9);
    EXPECT_GT (s.instrument.getUptime(), 0.0);
}

// Script code on another thread (an interface callback, a timer) may run while the audio thread
// handles an event: the event is the audio thread's, so there the uptime leaves it out.
TEST (ScriptMidiProcessor, TheUptimeOffTheAudioThreadIgnoresTheEventTheAudioThreadHandles)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("")).r.wasOk());
    s.prepare();

    juce::MidiBuffer none;
    std::thread audio ([&] { s.instrument.renderInBlocks (none, 4 * ScriptProcessorInstrument::blockSize, ScriptProcessorInstrument::blockSize); });
    audio.join();

    auto* message = s.script->getApiObjects().message;
    ASSERT_NE (message, nullptr);

    OrvoEvent e (OrvoEvent::Type::NoteOn, 60, 100, 1);
    e.setTimeStamp (300);
    message->setMessage (e);
    const auto uptime = (double) s.evaluate ("Engine.getUptime()");
    message->clearMessage();

    EXPECT_GT (s.instrument.getUptime(), 0.0);
    EXPECT_EQ (uptime, s.instrument.getUptime());
}

TEST (ScriptMidiProcessor, TheSustainControllerSetsAndClearsTheSustainStateBeforeOnController)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var seen = -1; var calls = 0;", {}, {},
                                                                   "seen = Synth.isSustainPedalDown(); calls++;")).r.wasOk());

    struct Case { int value; bool down; };

    for (const auto& c : { Case { 65, true }, Case { 64, false } })
    {
        auto e = makeController (64, c.value);
        s.script->processEvent (e);
        EXPECT_EQ ((bool) s.evaluate ("seen"), c.down) << c.value;
    }

    EXPECT_EQ ((int) s.evaluate ("calls"), 2);
}

TEST (ScriptMidiProcessor, EachEventTypeRunsItsCallbackAndAllNotesOffRunsNone)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var log = \"\";",
                                                                   "log += \"on\";", "log += \"off\";", "log += \"cc\";")).r.wasOk());

    struct Case { OrvoEvent event; const char* log; };
    const Case cases[] = {
        { makeNoteOn (60), "on" },
        { OrvoEvent (OrvoEvent::Type::NoteOff, 60, 0, 1), "off" },
        { makeController (1, 3), "cc" },
        { OrvoEvent (OrvoEvent::Type::PitchBend, 0, 64, 1), "cc" },
        { OrvoEvent (OrvoEvent::Type::Aftertouch, 60, 10, 1), "cc" },
        { OrvoEvent (OrvoEvent::Type::ProgramChange, 2, 0, 1), "cc" },
        { OrvoEvent (OrvoEvent::Type::AllNotesOff, 0, 0, 1), "" },
    };

    for (const auto& c : cases)
    {
        s.script->getScriptEngine()->evaluate ("log = \"\"");
        auto e = c.event;
        s.script->processEvent (e);
        EXPECT_EQ (s.evaluate ("log").toString(), juce::String (c.log)) << (int) c.event.getType();
    }
}

TEST (ScriptMidiProcessor, ATimerEventOfAnotherSlotRunsNothingAndStaysNotIgnored)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var ticks = 0;", {}, {}, {}, "ticks++;")).r.wasOk());
    s.script->setTimerSlotIndex (1);

    auto other = OrvoEvent::createTimerEvent (2, 0);
    s.script->processEvent (other);
    EXPECT_EQ ((int) s.evaluate ("ticks"), 0);
    EXPECT_FALSE (other.isIgnored());

    auto own = OrvoEvent::createTimerEvent (1, 0);
    s.script->processEvent (own);
    EXPECT_EQ ((int) s.evaluate ("ticks"), 1);
    EXPECT_TRUE (own.isIgnored());
}

TEST (ScriptMidiProcessor, AFailingTimerCallbackStaysSilentUntilTheNextCompile)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var ticks = 0;", {}, {}, {}, "ticks++; undefinedFunction();")).r.wasOk());

    s.script->runTimerCallback();
    s.script->runTimerCallback();
    EXPECT_EQ ((int) s.evaluate ("ticks"), 1);
}

TEST (ScriptMidiProcessor, ACompileClearsTheFrontInterface)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("")).r.wasOk());

    s.script->addToFront (true);
    EXPECT_EQ (JavascriptMidiProcessor::findFirstInterfaceProcessor (&s.instrument), s.script);

    ASSERT_TRUE (s.compileSnippets().r.wasOk());
    EXPECT_EQ (JavascriptMidiProcessor::findFirstInterfaceProcessor (&s.instrument), nullptr);
}

TEST (ScriptMidiProcessor, DeferredEventsReachTheScriptReadOnlyWithoutTheArtificialOnes)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var notes = 0; var last = 0;",
                                                                   "notes++; last = Message.getNoteNumber();")).r.wasOk());
    s.script->deferCallbacks (true);

    auto played = makeNoteOn (61);
    auto artificial = makeNoteOn (62);
    artificial.setArtificial();

    s.script->processEvent (played);
    s.script->processEvent (artificial);

    EXPECT_EQ (played.getNoteNumber(), 61);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluate ("notes") == 1; }));
    testing::runMessageLoopFor (100);
    EXPECT_EQ ((int) s.evaluate ("notes"), 1);
    EXPECT_EQ ((int) s.evaluate ("last"), 61);
}

// The deferred queue holds the events of many full blocks; what does not fit is counted and
// reported instead of vanishing silently.
TEST (ScriptMidiProcessor, DeferredEventsBeyondTheQueueAreCountedAndReported)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var notes = 0;", "notes++;")).r.wasOk());
    s.script->deferCallbacks (true);

    const int numPushed = JavascriptMidiProcessor::deferredQueueSize + 10;

    for (int i = 0; i < numPushed; ++i)
    {
        auto e = makeNoteOn (60);
        s.script->processEvent (e);
    }

    EXPECT_GE (JavascriptMidiProcessor::deferredQueueSize, 4 * OrvoEventBuffer::bufferSize);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluate ("notes") == JavascriptMidiProcessor::deferredQueueSize; }, 5000));
    EXPECT_EQ (s.script->getNumDroppedDeferredEvents(), 10);
}

} // namespace orvo

namespace orvo
{

// Notes on the first and last sample of a block and two overlapping notes of one key, played
// at several block sizes: every note comes out an octave up, and every note-off closes a
// note-on of its own event id with the same (moved) number.
TEST (ScriptMidiProcessor, NotesAtBlockEdgesAndOverlappingNotesOfOneKeyAreMovedAndPaired)
{
    struct Note { int number, on, off; };
    const Note notes[] = {
        { 60, 0, 600 },       // the first sample
        { 60, 300, 900 },     // the same key again while the first still sounds
        { 62, 511, 1023 },    // the last sample of a 512 block, off on the last of the next
        { 64, 512, 1024 },    // the first sample of the second block
        { 67, 4095, 4096 },   // across the edge of a 4096 block
        { 60, 1200, 1201 },   // the key once more, one sample long
    };

    for (const auto blockSize : { 1, 7, 64, 512, 513, 4096 })
    {
        ScriptProcessorInstrument s;
        auto* recorder = new EventRecorder (&s.instrument);
        recorder->setOwnerSynth (s.sine);
        s.sine->getMidiProcessorChain()->getHandler()->add (recorder, nullptr);

        ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("",
            "Message.setNoteNumber (Message.getNoteNumber() + 12);",
            "Message.setNoteNumber (Message.getNoteNumber() + 12);")).r.wasOk());
        s.instrument.prepareToPlay (ScriptProcessorInstrument::sampleRate, 4096);

        juce::MidiBuffer midi;

        for (const auto& n : notes)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, n.number, 0.8f), n.on);
            midi.addEvent (juce::MidiMessage::noteOff (1, n.number), n.off);
        }

        s.instrument.renderInBlocks (midi, 8192, blockSize);

        std::map<int, int> openNotes;   // event id -> note number
        std::multiset<int> played, released;

        for (const auto& e : recorder->events)
        {
            if (e.isNoteOn())
            {
                played.insert (e.getNoteNumber());
                openNotes[(int) e.getEventId()] = e.getNoteNumber();
            }
            else if (e.isNoteOff())
            {
                released.insert (e.getNoteNumber());
                ASSERT_EQ (openNotes.count ((int) e.getEventId()), 1u) << blockSize << ": a note-off without its note-on";
                EXPECT_EQ (openNotes[(int) e.getEventId()], e.getNoteNumber()) << blockSize;
                openNotes.erase ((int) e.getEventId());
            }
        }

        std::multiset<int> expected;

        for (const auto& n : notes)
            expected.insert (n.number + 12);

        EXPECT_EQ (played, expected) << blockSize;
        EXPECT_EQ (released, expected) << blockSize;
        EXPECT_TRUE (openNotes.empty()) << blockSize;
    }
}

} // namespace orvo

namespace orvo
{

// With the audio running, deferred events wait in the script thread's queue. When a busy
// script thread lets that queue fill up, the note-offs that follow must still reach the
// script once it is free, not vanish between the two queues.
TEST (ScriptMidiProcessor, DeferredNoteOffsWaitForAFullScriptQueueInsteadOfVanishing)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var ons = 0; var offs = 0;",
                                                                   "ons++;", "offs++;")).r.wasOk());
    s.script->deferCallbacks (true);
    s.prepare();
    s.instrument.renderInBlocks ({}, ScriptProcessorInstrument::blockSize, ScriptProcessorInstrument::blockSize);

    const int numNotes = JavascriptMidiProcessor::deferredQueueSize - 16;

    {
        // The script thread waits for the script lock while the events pile up.
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));

        for (int i = 0; i < numNotes; ++i)
        {
            auto e = makeNoteOn (60);
            s.script->processEvent (e);
        }

        testing::runMessageLoopFor (200);

        for (int i = 0; i < numNotes; ++i)
        {
            auto e = OrvoEvent (OrvoEvent::Type::NoteOff, 60, 0, 1);
            s.script->processEvent (e);
        }

        testing::runMessageLoopFor (200);
    }

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("offs") == numNotes; }, 10000))
        << (int) s.evaluateLocked ("offs");
    EXPECT_EQ ((int) s.evaluateLocked ("ons"), numNotes);
    EXPECT_EQ (s.script->getNumDroppedDeferredEvents(), 0);
}

} // namespace orvo

namespace orvo
{

// The editor rewrites a snippet's text on every key: until the next compile the callbacks
// follow the compiled script, whether the text was emptied or filled meanwhile.
TEST (ScriptMidiProcessor, CallbacksFollowTheCompiledScriptNotTextsEditedSince)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var ons = 0; var offs = 0;", "ons++;")).r.wasOk());

    auto* onNoteOn = s.script->getSnippet (JavascriptMidiProcessor::onNoteOn);
    auto* onNoteOff = s.script->getSnippet (JavascriptMidiProcessor::onNoteOff);
    onNoteOn->replaceContent (onNoteOn->getEmptyText());
    onNoteOff->replaceContent ("function onNoteOff()\n{\n\toffs++;\n}\n");
    ASSERT_FALSE (onNoteOn->isActive());

    auto on = makeNoteOn (60);
    s.script->processEvent (on);
    auto off = OrvoEvent (OrvoEvent::Type::NoteOff, 60, 0, 1);
    s.script->processEvent (off);

    EXPECT_EQ ((int) s.evaluate ("ons"), 1) << "the compiled onNoteOn still runs";
    EXPECT_EQ ((int) s.evaluate ("offs"), 0) << "text typed since is not run";
}

} // namespace orvo

namespace orvo
{
namespace
{
const juce::String countingOnInit = "Globals.inits = isDefined(Globals.inits) ? Globals.inits + 1 : 1;\nvar ready = 7;";

int numInits (ScriptProcessorInstrument& s)
{
    const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
    return (int) s.instrument.getGlobalVariableObject()->getProperty ("inits");
}
} // namespace

// A restore that finds no parent compiles nothing: the script runs when it joins a chain, once.
TEST (ScriptMidiProcessor, AScriptRestoredBeforeItHasAParentRunsItsOnInitOnceWhenItJoinsAChain)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (countingOnInit)).r.wasOk());
    const auto state = s.script->exportState();
    ASSERT_EQ (numInits (s), 1);

    auto* restored = new JavascriptMidiProcessor (&s.instrument, "Restored");
    restored->setOwnerSynth (s.sine);
    restored->restoreState (state);
    testing::runMessageLoopFor (50);
    ASSERT_EQ (numInits (s), 1) << "no compile without a parent";

    s.sine->getMidiProcessorChain()->getHandler()->add (restored, nullptr);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return numInits (s) == 2; }, 5000));
    testing::runMessageLoopFor (100);

    EXPECT_EQ (numInits (s), 2);
    EXPECT_TRUE (restored->wasLastCompileOK());
    EXPECT_EQ ((int) restored->getScriptEngine()->evaluate ("ready"), 7);
}

// Restoring a sound generator makes its script processors, adds them and then restores them:
// the onInit of each runs once.
TEST (ScriptMidiProcessor, AScriptMadeWhileItsChainIsRestoredRunsItsOnInitOnce)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (countingOnInit)).r.wasOk());
    const auto generatorState = s.sine->exportState();

    auto* copy = new SineSynth (&s.instrument, "Copy", 8);
    s.instrument.getMainSynthChain()->getHandler()->add (copy, nullptr);
    copy->restoreState (generatorState);

    auto* handler = copy->getMidiProcessorChain()->getHandler();
    ASSERT_EQ (handler->getNumProcessors(), 1);
    auto* made = dynamic_cast<JavascriptMidiProcessor*> (handler->getProcessor (0));
    ASSERT_NE (made, nullptr);

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return numInits (s) == 2; }, 5000));
    testing::runMessageLoopFor (200);

    EXPECT_EQ (numInits (s), 2);
    EXPECT_EQ ((int) made->getScriptEngine()->evaluate ("ready"), 7);
}

// A script's builder makes an empty script processor in a chain: it is compiled there, so that
// it runs (and its interface can be built) without a compile by hand.
TEST (ScriptMidiProcessor, AScriptProcessorMadeByTheBuilderIsCompiledInItsChain)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("const var b = Synth.createBuilder();\n"
                                                                   "const var built = b.create (\"ScriptProcessor\", \"Built\", b.getExisting (\"Sine\"), 0);")).r.wasOk());

    auto* built = dynamic_cast<JavascriptMidiProcessor*> (s.sine->getMidiProcessorChain()->getHandler()->getProcessor (1));
    ASSERT_NE (built, nullptr);
    EXPECT_EQ (built->getId(), "Built");

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return built->wasLastCompileOK(); }, 5000));
    EXPECT_TRUE (built->getScriptingContent()->isInitialised());
}

// The values saved with the state reach the controls, through their callbacks, when the
// script first compiles in its chain.
TEST (ScriptMidiProcessor, AScriptRestoredBeforeItHasAParentKeepsItsControlValuesWhenItJoins)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("Content.makeFrontInterface (600, 400);\nconst var k = Content.addKnob (\"K\", 0, 0);\nk.set(\"max\", 1.0);\nvar seen = -1;", {}, {}, {}, {}, "seen = value;")).r.wasOk());
    s.script->setAttribute (0, 0.7f, dispatch::DispatchType::sync);
    testing::runMessageLoopFor (50);
    ASSERT_NEAR ((double) s.evaluateLocked ("k.getValue()"), 0.7, 1e-6);
    const auto state = s.script->exportState();

    auto* restored = new JavascriptMidiProcessor (&s.instrument, "Restored");
    restored->setOwnerSynth (s.sine);
    restored->restoreState (state);
    s.sine->getMidiProcessorChain()->getHandler()->add (restored, nullptr);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return restored->wasLastCompileOK() && restored->getScriptingContent()->isInitialised(); }, 5000));
    testing::runMessageLoopFor (100);

    const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
    EXPECT_NEAR ((double) restored->getScriptEngine()->evaluate ("k.getValue()"), 0.7, 1e-6);
    EXPECT_NEAR ((double) restored->getScriptEngine()->evaluate ("seen"), 0.7, 1e-6);
}

} // namespace orvo
