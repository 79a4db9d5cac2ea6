#include "engine/main_controller/services/SampleManager.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/effects/MidiMetronome.h"
#include "engine/processors/midi/player/MidiPlayer.h"
#include "scripting/api/ScriptedMidiPlayer.h"
#include "tests/scripting/api/ScriptInstrument.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

namespace orvo
{
namespace scripted_midi_player_tests
{

using testing::ScriptInstrument;
using ScriptingObjects::ScriptedMidiPlayer;

/** The script instrument with a MIDI player ("Player") after the script in the sine's MIDI
    chain, and a script that holds a handle on it as "mp".
*/
struct PlayerInstrument  : public ScriptInstrument
{
    PlayerInstrument()
    {
        player = new MidiPlayer (&instrument, "Player");
        player->setOwnerSynth (sine);
        sine->getMidiProcessorChain()->getHandler()->add (player, nullptr);
    }

    void compileWithHandle (const juce::String& extraCode = {})
    {
        const auto r = compile ("const var mp = Synth.getMidiPlayer (\"Player\");\n" + extraCode);
        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    }

    /** Runs statements (evaluate() takes one expression). */
    void run (const juce::String& statements)
    {
        const auto r = script->getEngine().execute (statements);
        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    }

    ScriptedMidiPlayer* handle (const juce::String& name = "mp")
    {
        return dynamic_cast<ScriptedMidiPlayer*> (evaluate (name).getObject());
    }

    /** Script code for a note-on at tick 0 and its note-off a quarter note later, as holders
        "on" and "off" in the list "notes", with the handle set to ticks.
    */
    static juce::String noteList (int noteNumber)
    {
        const auto n = juce::String (noteNumber);
        return "mp.setUseTimestampInTicks (true);\n"
               "const var on = Holders.create();\n"
               "on.setType (1); on.setChannel (1); on.setNoteNumber (" + n + "); on.setVelocity (100); on.setTimestamp (0);\n"
               "const var off = Holders.create();\n"
               "off.setType (2); off.setChannel (1); off.setNoteNumber (" + n + "); off.setTimestamp (960);\n"
               "const var notes = [on, off];\n";
    }

    MidiPlayer* player = nullptr;
};

/** Weak references to the handles a test made and let go: each must be deleted in the end,
    some of them only on the message thread after a hook kept them for a moment, and so must
    the hooks they left: each holds the record callback, whose count of references comes back
    to what it was before the handles were made.
*/
struct MadeHandles
{
    explicit MadeHandles (const juce::var& recordCallbackOfTheHandles)
        : recordCallback (recordCallbackOfTheHandles),
          numCallbackReferences (recordCallback.getObject()->getReferenceCount())
    {
    }

    void add (const juce::var& handle)
    {
        refs.emplace_back (dynamic_cast<ConstScriptingObject*> (handle.getObject()));
    }

    bool allDeleted() const
    {
        return std::all_of (refs.begin(), refs.end(), [] (const auto& r) { return r.get() == nullptr; })
                && recordCallback.getObject()->getReferenceCount() == numCallbackReferences;
    }

    /** What is still alive, for a failure's message. */
    juce::String describeLeft() const
    {
        const auto alive = std::count_if (refs.begin(), refs.end(), [] (const auto& r) { return r.get() != nullptr; });
        return juce::String ((int) alive) + " of " + juce::String ((int) refs.size()) + " handles alive, the callback's count "
                 + juce::String (recordCallback.getObject()->getReferenceCount()) + " (was " + juce::String (numCallbackReferences) + ")";
    }

    /** Runs the message loop until every handle and hook is deleted, for at most ten seconds. */
    bool waitUntilAllDeleted() const
    {
        return testing::runMessageLoopUntil ([this] { return allDeleted(); }, 10000);
    }

    const juce::var recordCallback;
    const int numCallbackReferences;
    std::vector<juce::WeakReference<ConstScriptingObject>> refs;
};

struct ScriptCase
{
    const char* expression;
    juce::var expected;
};

//==============================================================================
TEST (ScriptedMidiPlayer, AHandleWithoutAPlayerGivesNeutralResultsAndTellsWhy)
{
    struct LookupCase
    {
        const char* id;
        const char* report;
    };

    const LookupCase lookups[] = {
        { "unknown", "unknown was not found" },
        { "Sine",    "Sine is not a MIDI Player" },
    };

    const ScriptCase cases[] = {
        { "h.isEmpty()",                true },
        { "h.getPlaybackPosition()",    0.0 },
        { "h.getNumSequences()",        0 },
        { "h.getNumTracks()",           0 },
        { "h.isSequenceEmpty (1)",      true },
        { "h.play (0)",                 false },
        { "h.stop (0)",                 false },
        { "h.record (0)",               false },
        { "h.getPlayState()",           0 },
        { "h.getLastPlayedNotePosition()", -1.0 },
        { "h.getTicksPerQuarter()",     960 },
        { "h.setFile (\"\", true, false)", false },
        { "h.saveAsMidiFile (\"x.mid\", 0)", false },
        { "h.setTimeSignature ({})",    false },
        { "h.getEventList().length",    0 },
        { "typeof h.asMidiProcessor()", "undefined" },
        { "typeof h.getTimeSignature()", "undefined" },
    };

    for (const auto& lookup : lookups)
    {
        PlayerInstrument s;
        s.compileWithHandle ("const var h = Synth.getMidiPlayer (\"" + juce::String (lookup.id) + "\");");

        EXPECT_EQ (s.script->getObjects().synth->getLastLookupReport(), lookup.report);

        for (const auto& c : cases)
            EXPECT_EQ (s.evaluate (c.expression), c.expected) << lookup.id << ": " << c.expression;

        // Calls that change things do nothing.
        s.run ("h.create (4, 4, 1); h.clearAllSequences(); h.setSequence (1); h.setTrack (1); h.reset(); h.undo()");
        EXPECT_EQ (s.player->getNumSequences(), 0);
        EXPECT_EQ (s.handle ("h")->getLastErrorReport(), "");
    }
}

TEST (ScriptedMidiPlayer, ItIsAnObjectOfClassMidiPlayerWhosePositionIsItsDebugValue)
{
    PlayerInstrument s;
    s.compileWithHandle();

    auto* h = s.handle();
    ASSERT_NE (h, nullptr);
    EXPECT_EQ (h->getObjectName().toString(), "MidiPlayer");
    EXPECT_EQ (s.script->getObjects().synth->getLastLookupReport(), "");
    EXPECT_EQ (h->getDebugValue(), "") << "no sequence yet";

    s.evaluate ("mp.create (4, 4, 1)");
    EXPECT_EQ (h->getDebugValue(), "0.00");
}

TEST (ScriptedMidiPlayer, ItOffersItsFortyFourMethodsWithTheirArgumentCounts)
{
    const std::pair<const char*, int> methods[] = {
        { "getPlaybackPosition", 0 }, { "setPlaybackPosition", 1 }, { "getNoteRectangleList", 1 },
        { "connectToPanel", 1 }, { "setRepaintOnPositionChange", 1 }, { "getEventList", 0 },
        { "getEventListFromSequence", 1 }, { "flushMessageList", 1 }, { "flushMessageListToSequence", 2 },
        { "reset", 0 }, { "undo", 0 }, { "redo", 0 }, { "play", 1 }, { "convertEventListToNoteRectangles", 2 },
        { "stop", 1 }, { "record", 1 }, { "setFile", 3 }, { "saveAsMidiFile", 2 }, { "getMidiFileList", 0 },
        { "setTrack", 1 }, { "setSequence", 1 }, { "isEmpty", 0 }, { "create", 3 }, { "getNumTracks", 0 },
        { "getNumSequences", 0 }, { "getPlayState", 0 }, { "getTimeSignature", 0 }, { "setTimeSignature", 1 },
        { "getTimeSignatureFromSequence", 1 }, { "setTimeSignatureToSequence", 2 }, { "setSyncToMasterClock", 1 },
        { "setUseTimestampInTicks", 1 }, { "getTicksPerQuarter", 0 }, { "getLastPlayedNotePosition", 0 },
        { "setAutomationHandlerConsumesControllerEvents", 1 }, { "setSequenceCallback", 1 },
        { "asMidiProcessor", 0 }, { "setGlobalPlaybackRatio", 1 }, { "setPlaybackCallback", 2 },
        { "setRecordEventCallback", 1 }, { "setUseGlobalUndoManager", 1 }, { "connectToMetronome", 1 },
        { "isSequenceEmpty", 1 }, { "clearAllSequences", 0 },
    };

    ScriptedMidiPlayer handle (nullptr, nullptr, nullptr);

    juce::Array<juce::Identifier> names;
    handle.getAllFunctionNames (names);
    EXPECT_EQ (names.size(), (int) std::size (methods));

    for (const auto& m : methods)
    {
        int slot = -1, numArgs = -1;
        EXPECT_TRUE (handle.findFunction (m.first, slot, numArgs)) << m.first;
        EXPECT_EQ (numArgs, m.second) << m.first;
    }
}

TEST (ScriptedMidiPlayer, CreateAddsASelectedSequenceOfTheGivenBarsAndMetre)
{
    PlayerInstrument s;
    s.compileWithHandle();

    s.evaluate ("mp.create (4, 4, 1)");
    s.evaluate ("mp.create (3, 4, 2)");

    const ScriptCase cases[] = {
        { "mp.getNumSequences()",               2 },
        { "mp.isEmpty()",                       false },
        { "mp.getNumTracks()",                  1 },
        { "mp.isSequenceEmpty (-1)",            true },
        { "mp.getTimeSignature().Nominator",    3.0 },
        { "mp.getTimeSignature().Denominator",  4.0 },
        { "mp.getTimeSignature().NumBars",      2.0 },
        { "mp.getTimeSignature().Tempo",        120.0 },
        { "mp.getTimeSignature().LoopStart",    0.0 },
        { "mp.getTimeSignature().LoopEnd",      1.0 },
        { "mp.getTimeSignatureFromSequence (1).Nominator", 4.0 },
        { "typeof mp.getTimeSignatureFromSequence (3)",    "undefined" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (s.evaluate (c.expression), c.expected) << c.expression;

    auto current = s.player->getCurrentSequence();
    ASSERT_NE (current, nullptr);
    EXPECT_DOUBLE_EQ (current->getLengthInQuarters(), 6.0) << "2 bars of 3/4";
}

TEST (ScriptedMidiPlayer, SetTimeSignatureRefusesAnEmptyMetreAndKeepsTheLoopInOrder)
{
    PlayerInstrument s;
    s.compileWithHandle ("mp.create (4, 4, 1);");

    EXPECT_EQ (s.evaluate ("mp.setTimeSignature ({ NumBars: 0, Nominator: 3, Denominator: 4 })"), juce::var (false));
    EXPECT_EQ (s.evaluate ("mp.getTimeSignature().Nominator"), juce::var (4.0)) << "the old signature stays";

    EXPECT_EQ (s.evaluate ("mp.setTimeSignature ({ NumBars: 2, Nominator: 6, Denominator: 8, LoopStart: 0.5, LoopEnd: 0.25, Tempo: 90 })"),
               juce::var (true));
    EXPECT_EQ (s.evaluate ("mp.getTimeSignature().LoopStart"), juce::var (0.5));
    EXPECT_EQ (s.evaluate ("mp.getTimeSignature().LoopEnd"), juce::var (0.5));
    EXPECT_EQ (s.evaluate ("mp.getTimeSignature().Tempo"), juce::var (120.0)) << "the given tempo is not read";
    EXPECT_DOUBLE_EQ (s.player->getCurrentSequence()->getLengthInQuarters(), 6.0);

    EXPECT_EQ (s.evaluate ("mp.setTimeSignatureToSequence (2, { NumBars: 1, Nominator: 4, Denominator: 4 })"), juce::var (false));
}

TEST (ScriptedMidiPlayer, AFlushedListComesBackInTicksWhenTicksAreAsked)
{
    PlayerInstrument s;
    s.compileWithHandle ("mp.create (4, 4, 1);\n" + PlayerInstrument::noteList (64));

    s.evaluate ("mp.flushMessageList (notes)");
    EXPECT_EQ (s.handle()->getLastErrorReport(), "");

    EXPECT_EQ (s.evaluate ("mp.getEventList().length"), juce::var (2));
    EXPECT_EQ (s.evaluate ("mp.getEventList()[0].getNoteNumber()"), juce::var (64));
    EXPECT_EQ (s.evaluate ("mp.getEventList()[0].isNoteOn()"), juce::var (true));
    EXPECT_EQ (s.evaluate ("mp.getEventList()[1].getTimestamp()"), juce::var (960));
    EXPECT_EQ (s.evaluate ("mp.isSequenceEmpty (1)"), juce::var (false));

    // Written back as read, the ticks stay ticks.
    s.evaluate ("mp.flushMessageList (mp.getEventList())");
    EXPECT_EQ (s.evaluate ("mp.getEventList()[1].getTimestamp()"), juce::var (960));

    // In samples, a quarter note at 120 BPM and 44.1 kHz is 22050 samples.
    s.evaluate ("mp.setUseTimestampInTicks (false)");
    EXPECT_EQ (s.evaluate ("mp.getEventList()[1].getTimestamp()"), juce::var (22050));
}

TEST (ScriptedMidiPlayer, BadMessageListsAndIndexesAreReportedAndLeaveTheSequence)
{
    struct ErrorCase
    {
        const char* call;
        const char* report;
        int eventsAfter;
    };

    const ErrorCase cases[] = {
        { "mp.flushMessageList (5)",                          "Input is not an array", 2 },
        { "mp.flushMessageListToSequence (notes, 99)",        "Can't find sequence with one based index 99", 2 },
        { "mp.flushMessageListToSequence (notes, 0)",         "Can't find sequence with one based index 0", 2 },
        { "mp.flushMessageList ([on, 5, off])",               "Illegal item in message list: 5", 2 },
        { "mp.flushMessageList ([on, off, on.getNoteNumber()])", "Illegal item in message list: 64", 2 },
        { "mp.getEventListFromSequence (0)",                  "Nope. One based!!!", 2 },
    };

    for (const auto& c : cases)
    {
        PlayerInstrument s;
        s.compileWithHandle ("mp.create (4, 4, 1);\n" + PlayerInstrument::noteList (64));
        s.evaluate ("mp.flushMessageList (notes)");

        s.evaluate (c.call);
        EXPECT_EQ (s.handle()->getLastErrorReport(), c.report) << c.call;
        EXPECT_EQ (s.evaluate ("mp.getEventList().length"), juce::var (c.eventsAfter)) << c.call;
    }

    PlayerInstrument s;
    s.compileWithHandle ("mp.create (4, 4, 1);");
    EXPECT_EQ (s.evaluate ("mp.getEventListFromSequence (0).length"), juce::var (0));
    EXPECT_EQ (s.evaluate ("mp.getEventListFromSequence (2).length"), juce::var (0));
}

TEST (ScriptedMidiPlayer, UndoRevertsAFlushUntilThePlayerIsLeftWithoutUndo)
{
    PlayerInstrument s;
    s.compileWithHandle ("mp.create (4, 4, 1);\n" + PlayerInstrument::noteList (60) + "mp.flushMessageList (notes);");
    ASSERT_EQ (s.evaluate ("mp.getEventList().length"), juce::var (2));

    // A new player undoes with its own undo manager.
    s.evaluate ("mp.flushMessageList ([])");
    s.evaluate ("mp.undo()");
    EXPECT_EQ (s.evaluate ("mp.getEventList().length"), juce::var (2));
    EXPECT_EQ (s.handle()->getLastErrorReport(), "");

    s.evaluate ("mp.setUseGlobalUndoManager (false)");
    EXPECT_EQ (s.player->getUndoManager(), nullptr);
    s.evaluate ("mp.flushMessageList ([])");
    s.evaluate ("mp.undo()");
    EXPECT_EQ (s.handle()->getLastErrorReport(), "Undo is deactivated");
    EXPECT_EQ (s.evaluate ("mp.getEventList().length"), juce::var (0)) << "the edit stays";

    s.evaluate ("mp.setUseGlobalUndoManager (true)");
    EXPECT_EQ (s.player->getUndoManager(), s.instrument.getControlUndoManager());

    s.evaluate ("mp.flushMessageList (notes)");
    EXPECT_EQ (s.evaluate ("mp.getEventList().length"), juce::var (2));

    s.evaluate ("mp.undo()");
    EXPECT_EQ (s.evaluate ("mp.getEventList().length"), juce::var (0));

    s.evaluate ("mp.redo()");
    EXPECT_EQ (s.evaluate ("mp.getEventList().length"), juce::var (2));
}

TEST (ScriptedMidiPlayer, SetFileWithAnEmptyNameEmptiesThePlayerWhenAsked)
{
    PlayerInstrument s;
    s.compileWithHandle ("mp.create (4, 4, 1); mp.create (3, 4, 1);");

    EXPECT_EQ (s.evaluate ("mp.setFile (\"\", false, false)"), juce::var (true));
    EXPECT_EQ (s.player->getNumSequences(), 2);

    EXPECT_EQ (s.evaluate ("mp.setFile (\"\", true, false)"), juce::var (true));
    EXPECT_EQ (s.player->getNumSequences(), 0);
    EXPECT_EQ (s.evaluate ("mp.isEmpty()"), juce::var (true));
}

TEST (ScriptedMidiPlayer, APooledFileLoadsAsTheCurrentSequenceAndResetBringsItBack)
{
    const auto file = juce::File (ORVO_TEST_DATA_DIR).getChildFile ("midi/notes480.mid");
    ASSERT_TRUE (file.existsAsFile());
    const auto path = file.getFullPathName().replace ("\\", "/");

    PlayerInstrument s;
    s.compileWithHandle ("mp.create (4, 4, 1);");

    EXPECT_EQ (s.evaluate ("mp.setFile (\"" + path + "\", false, true)"), juce::var (true));
    EXPECT_EQ (s.player->getNumSequences(), 2);
    EXPECT_EQ ((int) s.player->getAttribute (MidiPlayer::CurrentSequence), 2) << "the new one is selected";

    const auto numEvents = (int) s.evaluate ("mp.getEventList().length");
    EXPECT_GT (numEvents, 0);

    // The list is what the pool holds: the player's own load does not keep the file there.
    auto& pool = s.instrument.getSampleManager().getFileHandler().getPoolCollection().getMidiFilePool();
    const PooledFileReference reference (&s.instrument, path, FileHandlerBase::MidiFiles);
    ASSERT_TRUE (pool.loadFromReference (reference, MidiFilePool::LoadAndCacheStrong).isValid());
    EXPECT_EQ (s.evaluate ("mp.getMidiFileList().length"), juce::var (1));
    EXPECT_EQ (s.evaluate ("mp.getMidiFileList()[0]"), juce::var (reference.getReferenceString()));

    s.evaluate ("mp.flushMessageList ([])");
    EXPECT_EQ (s.evaluate ("mp.getEventList().length"), juce::var (0));
    s.evaluate ("mp.reset()");
    EXPECT_EQ (s.evaluate ("mp.getEventList().length"), juce::var (numEvents)) << "the file of the second sequence";

    // The created first sequence has no file: resetting it changes nothing.
    s.evaluate ("mp.setSequence (1)");
    s.evaluate ("mp.reset()");
    EXPECT_EQ (s.evaluate ("mp.getEventList().length"), juce::var (0));

    const auto missing = file.getSiblingFile ("missing.mid").getFullPathName().replace ("\\", "/");
    EXPECT_EQ (s.evaluate ("mp.setFile (\"" + missing + "\", true, false)"), juce::var (false));
    EXPECT_EQ (s.player->getNumSequences(), 0) << "the old sequences were cleared";
}

TEST (ScriptedMidiPlayer, SequencesAreSelectedAndClearedThroughThePlayer)
{
    PlayerInstrument s;
    s.compileWithHandle ("mp.create (4, 4, 1); mp.create (3, 4, 1);");

    s.evaluate ("mp.setSequence (1)");
    EXPECT_EQ (s.evaluate ("mp.getTimeSignature().Nominator"), juce::var (4.0));

    s.evaluate ("mp.clearAllSequences()");
    EXPECT_EQ (s.player->getNumSequences(), 0);
    EXPECT_EQ (s.evaluate ("mp.isEmpty()"), juce::var (true));
}

TEST (ScriptedMidiPlayer, TransportCallsReachThePlayer)
{
    PlayerInstrument s;
    s.compileWithHandle ("mp.create (4, 4, 1);");

    EXPECT_EQ (s.evaluate ("mp.getLastPlayedNotePosition()"), juce::var (-1.0)) << "stopped";

    EXPECT_EQ (s.evaluate ("mp.play (0)"), juce::var (true));
    EXPECT_EQ (s.evaluate ("mp.getPlayState()"), juce::var (1));
    EXPECT_EQ (s.evaluate ("mp.getLastPlayedNotePosition()"), juce::var (0.0)) << "no note was played";

    EXPECT_EQ (s.evaluate ("mp.stop (0)"), juce::var (true));
    EXPECT_EQ (s.evaluate ("mp.getPlayState()"), juce::var (0));

    s.evaluate ("mp.record (0)");
    EXPECT_EQ (s.evaluate ("mp.getPlayState()"), juce::var (2));
}

TEST (ScriptedMidiPlayer, ThePlaybackPositionIsClampedAndReadModuloOne)
{
    PlayerInstrument s;
    s.compileWithHandle ("mp.create (4, 4, 1);");

    // A stopped player has no position to set.
    s.evaluate ("mp.setPlaybackPosition (0.25)");
    EXPECT_EQ (s.evaluate ("mp.getPlaybackPosition()"), juce::var (0.0));

    s.evaluate ("mp.play (0)");

    // The player keeps the fraction of what it is given: unclamped, 7.5 would land on 0.5.
    const struct { double given, expected; } cases[] = {
        { 0.25, 0.25 }, { 7.5, 0.0 }, { -0.5, 0.0 }, { 0.75, 0.75 },
    };

    for (const auto& c : cases)
    {
        s.evaluate ("mp.setPlaybackPosition (" + juce::String (c.given) + ")");
        EXPECT_NEAR ((double) s.player->getAttribute (MidiPlayer::CurrentPosition), c.expected, 1e-6) << c.given;
        EXPECT_NEAR ((double) s.evaluate ("mp.getPlaybackPosition()"), c.expected, 1e-6) << c.given;
    }
}

TEST (ScriptedMidiPlayer, MasterClockSyncNeedsTheClocksGrid)
{
    PlayerInstrument s;
    s.compileWithHandle();

    s.evaluate ("mp.setSyncToMasterClock (true)");
    EXPECT_EQ (s.handle()->getLastErrorReport(), "You have to enable the master clock before using this method");
    EXPECT_FALSE (s.player->isSyncedToMasterClock());

    s.instrument.getMasterClock().setEnableGrid (true, 4);
    s.evaluate ("mp.setSyncToMasterClock (true)");
    EXPECT_TRUE (s.player->isSyncedToMasterClock());
}

TEST (ScriptedMidiPlayer, RefusedConnectionsAreReported)
{
    const struct { const char* call; const char* report; } cases[] = {
        { "mp.connectToPanel (5)",             "Invalid panel" },
        { "mp.connectToPanel (mp)",            "Invalid panel" },
        { "mp.connectToMetronome (\"Sine\")",  "Can't find metronome FX with ID Sine" },
        { "mp.connectToMetronome (5)",         "" },
        { "mp.saveAsMidiFile (5, 0)",          "Can't parse file name" },
        { "mp.setRecordEventCallback (5)",     "You need to pass in an inline function" },
        { "mp.setRecordEventCallback (function (m) {})", "This callable object is not realtime safe!" },
    };

    for (const auto& c : cases)
    {
        PlayerInstrument s;
        s.compileWithHandle();
        s.evaluate (c.call);
        EXPECT_EQ (s.handle()->getLastErrorReport(), c.report) << c.call;
    }
}

TEST (ScriptedMidiPlayer, AMetronomeFoundByItsIdFollowsThePlayer)
{
    PlayerInstrument s;
    auto* metronome = new MidiMetronome (&s.instrument, "Click");
    s.instrument.getMainSynthChain()->getEffectChain()->getHandler()->add (metronome, nullptr);
    s.compileWithHandle ("const var nobody = Synth.getMidiPlayer (\"nobody\");");

    s.evaluate ("mp.connectToMetronome (\"Click\")");
    EXPECT_EQ (metronome->getPlayer(), s.player);
    EXPECT_EQ (s.handle()->getLastErrorReport(), "");

    // A handle without a player disconnects the metronome.
    s.evaluate ("nobody.connectToMetronome (\"Click\")");
    EXPECT_EQ (metronome->getPlayer(), nullptr);
}

TEST (ScriptedMidiPlayer, TheGlobalPlaybackRatioIsTheControllers)
{
    PlayerInstrument s;
    s.compileWithHandle ("const var nobody = Synth.getMidiPlayer (\"nobody\");");

    s.evaluate ("mp.setGlobalPlaybackRatio (0.5)");
    EXPECT_DOUBLE_EQ (s.instrument.getGlobalPlaybackRatio(), 0.5);

    s.evaluate ("nobody.setGlobalPlaybackRatio (2.0)");
    EXPECT_DOUBLE_EQ (s.instrument.getGlobalPlaybackRatio(), 2.0) << "it affects every player";
}

TEST (ScriptedMidiPlayer, NoteRectanglesAreDrawnFromTheSequenceOrAGivenList)
{
    PlayerInstrument s;
    s.compileWithHandle ("mp.create (4, 4, 1);\n" + PlayerInstrument::noteList (60));

    EXPECT_EQ (s.evaluate ("mp.getNoteRectangleList ([0, 0, 400, 128]).length"), juce::var (0));
    EXPECT_EQ (s.evaluate ("typeof mp.convertEventListToNoteRectangles (5, [0, 0, 400, 128])"), juce::var ("undefined"));

    // One quarter of a 4/4 bar: a quarter of the width.
    s.evaluate ("mp.flushMessageList (notes)");
    EXPECT_EQ (s.evaluate ("mp.getNoteRectangleList ([0, 0, 400, 128]).length"), juce::var (1));

    // Bounds that are no area count as the empty one, where the sequence keeps its unscaled
    // rectangles: a quarter of the width is 0.25.
    EXPECT_EQ (s.evaluate ("mp.getNoteRectangleList (\"no area\").length"), juce::var (1));
    EXPECT_NEAR ((double) s.evaluate ("mp.getNoteRectangleList (\"no area\")[0][2]"), 0.25, 1e-6);
    EXPECT_EQ (s.handle()->getLastErrorReport(), "");
    EXPECT_NEAR ((double) s.evaluate ("mp.getNoteRectangleList ([0, 0, 400, 128])[0][2]"), 100.0, 1e-3);

    // The given list is drawn without touching the player.
    const auto drawn = s.evaluate ("mp.convertEventListToNoteRectangles ([on, off, 7], [0, 0, 400, 128])");
    ASSERT_TRUE (drawn.isArray());
    EXPECT_EQ (drawn.size(), 1);
    EXPECT_EQ (drawn[0].size(), 4);
    EXPECT_EQ (s.evaluate ("mp.getNumSequences()"), juce::var (1));
}

TEST (ScriptedMidiPlayer, TheSequenceCallbackRunsAtOnceAndOnEveryChange)
{
    PlayerInstrument s;
    s.compileWithHandle (R"(
        reg calls = 0;
        reg seen = 0;
        mp.setSequenceCallback (5);
        mp.setSequenceCallback (function (p) { calls += 1; seen = p.getNumSequences(); });
    )");

    EXPECT_EQ (s.evaluate ("calls"), juce::var (1));

    s.evaluate ("mp.create (4, 4, 1)");
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluate ("calls") >= 2; }));
    EXPECT_EQ (s.evaluate ("seen"), juce::var (1));

    const auto before = (int) s.evaluate ("calls");
    s.evaluate ("mp.clearAllSequences()");
    EXPECT_EQ ((int) s.evaluate ("calls"), before + 1) << "the clear is told at once";
    EXPECT_EQ (s.evaluate ("seen"), juce::var (0));
}

TEST (ScriptedMidiPlayer, ItsCallbacksNameTheHandleAsTheirSourceForTheDebugViews)
{
    PlayerInstrument s;
    s.compileWithHandle (R"(
        mp.setSequenceCallback (function (p) {});
        mp.setPlaybackCallback (function (t, state) {}, false);
    )");

    auto* h = s.handle();
    int registrations = 0;

    for (const auto& r : s.script->getEngine().getDebugRegistrations())
        if (r.get() == static_cast<DebugableObjectBase*> (h))
            ++registrations;

    EXPECT_GT (registrations, 0);
}

TEST (ScriptedMidiPlayer, ASynchronousPlaybackCallbackHearsEachChangeAtOnce)
{
    PlayerInstrument s;
    s.compileWithHandle (R"(
        mp.create (4, 4, 1);
        reg states = [];
        reg self = 0;
        mp.setPlaybackCallback (function (timestamp, state) { states.push (state); self = this.getNumSequences(); }, SyncNotification);
    )");

    s.run ("mp.play (0); mp.stop (0); mp.play (0)");
    EXPECT_EQ (s.evaluate ("states.length"), juce::var (3));
    EXPECT_EQ (s.evaluate ("states[1]"), juce::var (0));
    EXPECT_EQ (s.evaluate ("states[2]"), juce::var (1));
    EXPECT_EQ (s.evaluate ("self"), juce::var (1)) << "the handle is the callback's this";

    s.evaluate ("mp.setPlaybackCallback (0, false)");
    s.evaluate ("mp.stop (0)");
    EXPECT_EQ (s.evaluate ("states.length"), juce::var (3)) << "a non-function removes the callback";
}

TEST (ScriptedMidiPlayer, ASynchronousPlaybackCallbackMayReplaceItself)
{
    PlayerInstrument s;
    s.compileWithHandle (R"(
        mp.create (4, 4, 1);
        reg first = 0;
        reg second = 0;
        inline function onRecord (m) {}

        function later (timestamp, state) { second += 1; }

        mp.setPlaybackCallback (function (timestamp, state)
        {
            first += 1;
            mp.setRecordEventCallback (onRecord);
            mp.setPlaybackCallback (later, SyncNotification);
        }, SyncNotification);
    )");

    s.evaluate ("mp.play (0)");
    EXPECT_EQ (s.evaluate ("first"), juce::var (1));

    // The replacement waits for the message thread: the running hook is not deleted under itself.
    testing::runMessageLoopFor (50);

    s.evaluate ("mp.stop (0)");
    EXPECT_EQ (s.evaluate ("first"), juce::var (1));
    EXPECT_EQ (s.evaluate ("second"), juce::var (1));
    EXPECT_EQ (s.handle()->getLastErrorReport(), "");
}

TEST (ScriptedMidiPlayer, ASynchronousPlaybackCallbackMayReplaceTheCallbacksOfAnotherHandleOnThePlayer)
{
    PlayerInstrument s;
    s.compileWithHandle (R"(
        const var other = Synth.getMidiPlayer ("Player");
        mp.create (4, 4, 1);
        reg first = 0;
        reg second = 0;
        inline function onRecord (m) {}

        function later (timestamp, state) { second += 1; }

        mp.setPlaybackCallback (function (timestamp, state)
        {
            first += 1;
            other.setRecordEventCallback (onRecord);
            other.setPlaybackCallback (later, SyncNotification);
        }, SyncNotification);
    )");

    auto play = std::async (std::launch::async, [&] { s.player->play (0); });

    if (play.wait_for (std::chrono::seconds (30)) == std::future_status::timeout)
    {
        std::fprintf (stderr, "hung: another handle changed the hook lists inside their walk\n");
        std::fflush (stderr);
        std::_Exit (1);
    }

    play.get();
    EXPECT_EQ (s.evaluate ("first"), juce::var (1));

    // The other handle's new callbacks are installed on the message thread right after.
    testing::runMessageLoopFor (50);
    s.evaluate ("mp.stop (0)");
    EXPECT_EQ (s.evaluate ("first"), juce::var (2));
    EXPECT_EQ (s.evaluate ("second"), juce::var (1));
    EXPECT_EQ (s.handle ("other")->getLastErrorReport(), "");
}

TEST (ScriptedMidiPlayer, AHandleWithCallbacksLetGoInsideAnotherHandlesCallbackIsDeletedWithoutAHang)
{
    PlayerInstrument s;
    s.compileWithHandle (R"(
        reg other = Synth.getMidiPlayer ("Player");
        mp.create (4, 4, 1);
        reg heard = 0;
        reg otherHeard = 0;
        inline function onRecord (m) {}

        other.setRecordEventCallback (onRecord);
        other.setPlaybackCallback (function (timestamp, state) { otherHeard += 1; }, SyncNotification);

        mp.setPlaybackCallback (function (timestamp, state)
        {
            heard += 1;
            other = undefined;
        }, SyncNotification);
    )");

    juce::WeakReference<ConstScriptingObject> other (s.handle ("other"));
    ASSERT_NE (other.get(), nullptr);

    auto play = std::async (std::launch::async, [&] { s.player->play (0); });

    if (play.wait_for (std::chrono::seconds (30)) == std::future_status::timeout)
    {
        std::fprintf (stderr, "hung: a handle with callbacks was deleted inside another handle's callback\n");
        std::fflush (stderr);
        std::_Exit (1);
    }

    play.get();
    EXPECT_EQ (s.evaluate ("heard"), juce::var (1));
    EXPECT_EQ (s.evaluate ("otherHeard"), juce::var (1));
    EXPECT_EQ (other.get(), nullptr);

    // Its hooks leave the player on the message thread: later changes reach only the live one.
    testing::runMessageLoopFor (50);
    s.evaluate ("mp.stop (0)");
    EXPECT_EQ (s.evaluate ("heard"), juce::var (2));
    EXPECT_EQ (s.evaluate ("otherHeard"), juce::var (1));
}

TEST (ScriptedMidiPlayer, AnAsynchronousPlaybackCallbackHearsOnlyTheLastChangeOfATick)
{
    PlayerInstrument s;
    s.compileWithHandle (R"(
        mp.create (4, 4, 1);
        reg calls = 0;
        reg lastState = -1;
        reg lastTimestamp = -1;
        mp.setPlaybackCallback (function (timestamp, state) { calls += 1; lastState = state; lastTimestamp = timestamp; }, AsyncNotification);
    )");

    s.run ("mp.play (10); mp.stop (20); mp.record (30)");
    EXPECT_EQ (s.evaluate ("calls"), juce::var (0)) << "nothing before the tick";

    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluate ("calls") > 0; }));
    testing::runMessageLoopFor (100);
    EXPECT_EQ (s.evaluate ("calls"), juce::var (1));
    EXPECT_EQ (s.evaluate ("lastState"), juce::var (2));
    EXPECT_EQ (s.evaluate ("lastTimestamp"), juce::var (30));
}

TEST (ScriptedMidiPlayer, ARecordCallbackThatTransposesChangesTheRecordedNote)
{
    PlayerInstrument s;
    s.compileWithHandle (R"(
        mp.create (4, 4, 1);
        reg seen = 0;
        inline function onRecord (m)
        {
            seen += 1;
            m.setNoteNumber (m.getNoteNumber() + 12);
        }
        mp.setRecordEventCallback (onRecord);
        mp.setUseTimestampInTicks (true);
        mp.record (0);
    )");

    ASSERT_EQ (s.player->getPlayState(), MidiPlayer::Record);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 10);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 3000);
    s.render (midi, 8 * ScriptInstrument::blockSize);

    EXPECT_EQ (s.evaluate ("seen"), juce::var (2)) << "the note-on and its note-off";
    ASSERT_EQ (s.player->getNumPendingOverdubNotes(), 1);

    s.player->flushOverdubNotes (-1);
    EXPECT_EQ (s.evaluate ("mp.getEventList()[0].getNoteNumber()"), juce::var (72));
}

TEST (ScriptedMidiPlayer, AHandleOutlivingItsPlayerFallsBackToNoPlayer)
{
    PlayerInstrument s;
    s.compileWithHandle (R"(
        mp.create (4, 4, 1);
        mp.setPlaybackCallback (function (a, b) {}, true);
        inline function onRecord (m) {}
        mp.setRecordEventCallback (onRecord);
    )");
    ASSERT_EQ (s.evaluate ("mp.getNumSequences()"), juce::var (1));

    s.sine->getMidiProcessorChain()->getHandler()->remove (s.player);
    s.player = nullptr;

    EXPECT_EQ (s.evaluate ("mp.getNumSequences()"), juce::var (0));
    EXPECT_EQ (s.evaluate ("mp.isEmpty()"), juce::var (true));
    EXPECT_EQ (s.evaluate ("mp.play (0)"), juce::var (false));
    s.evaluate ("mp.setPlaybackCallback (0, false)");
}

//==============================================================================
TEST (ScriptedMidiPlayerConcurrency, HandlesWithCallbacksComeAndGoWhileTheAudioThreadRecordsAtAnyBlockSize)
{
    for (const int blockSize : { 1, 17, 512 })
    {
        SCOPED_TRACE ("block size " + std::to_string (blockSize));

        PlayerInstrument s;
        s.compileWithHandle (R"(
            mp.create (4, 4, 1);
            reg recorded = 0;
            reg changes = 0;
            inline function onRecord (m) { recorded += 1; }
            inline function onPlayback (timestamp, state) { changes += 1; }
        )");

        s.instrument.prepareToPlay (ScriptInstrument::sampleRate, blockSize);
        const auto onRecord = s.evaluate ("onRecord");
        const auto onPlayback = s.evaluate ("onPlayback");

        auto* h = s.handle();
        ASSERT_NE (h, nullptr);
        h->setRecordEventCallback (onRecord);
        h->setPlaybackCallback (onPlayback, juce::var (true));
        s.player->record (0);

        // A bounded run (notes every 10 ms, the overdub merge held back with the message loop):
        // the recorded notes stay in the player's fixed tables. It lasts half a second of
        // audio and goes on until the other thread has made a number of handles, within a
        // time limit: at the large block size the audio is rendered in a moment, which a
        // loaded machine may spend before the other thread starts.
        constexpr int numSamples = 22050;
        constexpr int noteInterval = 441;
        constexpr int minHandles = 50;
        const auto endTime = juce::Time::getMillisecondCounter() + 10000;
        std::atomic<int> handlesMade { 0 };
        std::atomic<bool> done { false };

        // The callback's references are counted before the audio starts: a call of it that
        // waits for the message thread holds one until it runs.
        MadeHandles made (onRecord);

        std::thread audio ([&]
        {
            juce::AudioSampleBuffer buffer (2, blockSize);

            for (int start = 0;
                 start < numSamples || (handlesMade.load() < minHandles && juce::Time::getMillisecondCounter() < endTime);
                 start += blockSize)
            {
                juce::MidiBuffer midi;

                for (int i = 0; i < blockSize; ++i)
                {
                    const auto sample = start + i;

                    if (sample % noteInterval == 0)
                    {
                        const auto note = 48 + (sample / noteInterval) % 24;
                        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), i);
                    }
                    else if (sample % noteInterval == noteInterval / 2)
                    {
                        const auto note = 48 + (sample / noteInterval) % 24;
                        midi.addEvent (juce::MidiMessage::noteOff (1, note), i);
                    }
                }

                s.instrument.processBlock (buffer, midi);

                // A transport change now and then walks the playback hooks on this thread.
                if ((start / blockSize) % 64 == 0)
                    s.player->record (0);
            }

            done = true;
        });

        while (! done.load())
        {
            juce::var other (new ScriptedMidiPlayer (s.script, &s.script->getEngine(), s.player));
            made.add (other);
            auto* o = dynamic_cast<ScriptedMidiPlayer*> (other.getObject());
            o->setRecordEventCallback (onRecord);
            o->setPlaybackCallback (onPlayback, juce::var (true));
            h->setPlaybackCallback (onPlayback, juce::var (handlesMade % 2 == 0));
            other = juce::var();
            ++handlesMade;
        }

        audio.join();

        // A handle that a hook held when it was let go goes at a tick of the message thread.
        EXPECT_TRUE (made.waitUntilAllDeleted()) << made.describeLeft();
        EXPECT_GT (handlesMade.load(), 0);
        EXPECT_GT ((int) s.evaluate ("recorded"), 0);
        EXPECT_EQ (s.script->firstError, "");
    }
}

// A hook may take its reference in the moment between another thread's release of the last one
// and the start of the handle's destructor; neither that reference nor the this-object of the
// hook's call may outlive the handle (the AddressSanitizer build shows a use after free then).
TEST (ScriptedMidiPlayerConcurrency, HandlesLetGoWhileTheAudioThreadCallsTheirRecordCallbacksAreDeletedOnce)
{
    PlayerInstrument s;
    s.compileWithHandle (R"(
        mp.create (4, 4, 1);
        reg recorded = 0;
        inline function onRecord (m) { recorded += 1; }
    )");

    // One event a block of one sample: the record hooks are walked nearly all the time.
    s.instrument.prepareToPlay (ScriptInstrument::sampleRate, 1);
    const auto onRecord = s.evaluate ("onRecord");
    s.player->record (0);
    std::atomic<bool> done { false };

    // The callback's references are counted before the audio starts: a call of it that
    // waits for the message thread holds one until it runs.
    MadeHandles made (onRecord);

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, 1);

        for (int i = 0; ! done.load(); ++i)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, i % 128), 0);
            s.instrument.processBlock (buffer, midi);

            // The message loop does not run: the recorded events are dropped now and then so
            // that the run stays within the player's fixed tables.
            if (i % 4096 == 0)
                s.player->discardPendingOverdub();
        }
    });

    // Bounded by a count and by time. A hook that took its reference just after the last other
    // one went deleted the handle a second time.
    constexpr int numHandles = 20000;
    const auto endTime = juce::Time::getMillisecondCounter() + 10000;
    int handlesMade = 0;

    while (handlesMade < numHandles && juce::Time::getMillisecondCounter() < endTime)
    {
        juce::var other (new ScriptedMidiPlayer (s.script, &s.script->getEngine(), s.player));
        made.add (other);
        dynamic_cast<ScriptedMidiPlayer*> (other.getObject())->setRecordEventCallback (onRecord);
        std::this_thread::yield();
        other = juce::var();
        ++handlesMade;
    }

    done = true;
    audio.join();

    // Handles let go while their hook ran are released on the message thread.
    EXPECT_TRUE (made.waitUntilAllDeleted());

    EXPECT_GT (handlesMade, 0);
    EXPECT_GT ((int) s.evaluate ("recorded"), 0);
    EXPECT_EQ (s.script->firstError, "");
}

// The record callback keeps its handle ("this") in a variable: a handle let go on this thread
// while its hook takes the reference must live on in that variable, or be gone from it.
TEST (ScriptedMidiPlayerConcurrency, HandlesThatTheirRecordCallbackKeepsInAVariableOutliveTheirRelease)
{
    PlayerInstrument s;
    s.compileWithHandle (R"(
        mp.create (4, 4, 1);
        reg recorded = 0;
        reg kept = 0;
        inline function onRecord (m) { kept = this; recorded += 1; }
    )");

    s.instrument.prepareToPlay (ScriptInstrument::sampleRate, 1);
    const auto onRecord = s.evaluate ("onRecord");
    s.player->record (0);
    std::atomic<bool> done { false };

    // The callback's references are counted before the audio starts: a call of it that
    // waits for the message thread holds one until it runs.
    MadeHandles made (onRecord);

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, 1);

        for (int i = 0; ! done.load(); ++i)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, i % 128), 0);
            s.instrument.processBlock (buffer, midi);

            if (i % 4096 == 0)
                s.player->discardPendingOverdub();
        }
    });

    constexpr int numHandles = 20000;
    const auto endTime = juce::Time::getMillisecondCounter() + 10000;
    int handlesMade = 0;

    while (handlesMade < numHandles && juce::Time::getMillisecondCounter() < endTime)
    {
        juce::var other (new ScriptedMidiPlayer (s.script, &s.script->getEngine(), s.player));
        made.add (other);
        dynamic_cast<ScriptedMidiPlayer*> (other.getObject())->setRecordEventCallback (onRecord);
        std::this_thread::yield();
        other = juce::var();
        ++handlesMade;
    }

    done = true;
    audio.join();
    testing::runMessageLoopFor (200);

    // The handle the variable holds last is whole.
    if (auto* h = s.handle ("kept"))
    {
        EXPECT_EQ (h->getNumTracks(), h->getNumTracks());
    }

    s.run ("kept = 0;");
    EXPECT_TRUE (made.waitUntilAllDeleted());

    EXPECT_GT (handlesMade, 0);
    EXPECT_GT ((int) s.evaluate ("recorded"), 0);
    EXPECT_EQ (s.script->firstError, "");
}

TEST (ScriptedMidiPlayerConcurrency, CallbacksReplacedWhileTheAudioThreadRecordsAndChangesTransport)
{
    PlayerInstrument s;
    s.compileWithHandle (R"(
        mp.create (4, 4, 1);
        reg recorded = 0;
        reg changes = 0;

        inline function onRecord (m)
        {
            recorded += 1;
            m.setNoteNumber (m.getNoteNumber());
        }

        inline function onPlayback (timestamp, state)
        {
            changes += 1;
        }

        function onNoteOn()
        {
            if (Message.getNoteNumber() % 2 == 0)
                mp.record (0);
        }

        function onNoteOff()
        {
            mp.play (0);
        }
    )");

    auto* h = s.handle();
    ASSERT_NE (h, nullptr);
    const auto onRecord = s.evaluate ("onRecord");
    const auto onPlayback = s.evaluate ("onPlayback");

    // Both are there before the first block: whatever the scheduler does, nothing is recorded
    // before a callback was set.
    h->setRecordEventCallback (onRecord);
    h->setPlaybackCallback (onPlayback, juce::var (true));

    // A bounded run: the overdub merge needs the message loop, which does not run meanwhile,
    // so the recorded notes stay in the player's fixed tables. The blocks go on until the other
    // thread has replaced the callbacks a number of times, within a time limit, so that a
    // loaded machine still has the two threads meet.
    constexpr int minBlocks = 400;
    constexpr int minReplacements = 50;
    const auto endTime = juce::Time::getMillisecondCounter() + 10000;
    std::atomic<int> replacements { 0 };
    std::atomic<bool> done { false };
    int numRecordedNotes = 0;

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, ScriptInstrument::blockSize);

        for (int i = 0; i < minBlocks || (replacements.load() < minReplacements && juce::Time::getMillisecondCounter() < endTime); ++i)
        {
            juce::MidiBuffer midi;
            const auto note = 48 + (i / 2) % 24;

            if (i % 2 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 16);
            else
                midi.addEvent (juce::MidiMessage::noteOff (1, note), 8);

            s.instrument.processBlock (buffer, midi);

            // The even note-ons start recording before the player gets them.
            if (i % 2 == 0 && note % 2 == 0)
                ++numRecordedNotes;
        }

        done = true;
    });

    while (! done.load())
    {
        h->setRecordEventCallback (onRecord);
        h->setPlaybackCallback (onPlayback, juce::var (true));
        h->setPlaybackCallback (onPlayback, juce::var (false));
        h->setPlaybackCallback (juce::var(), juce::var (false));
        h->setPlaybackCallback (onPlayback, juce::var (true));
        ++replacements;
    }

    audio.join();

    // Each recorded note met the record callback, however often it was replaced meanwhile.
    EXPECT_GT (replacements.load(), 0);
    EXPECT_GT (numRecordedNotes, 0);
    EXPECT_EQ ((int) s.evaluate ("recorded"), numRecordedNotes);
    EXPECT_GT ((int) s.evaluate ("changes"), 0);
    EXPECT_EQ (s.script->firstError, "");
}

// A replaced callback gives way to the new one in one step: no recorded event and no transport
// change falls between the two and reaches neither.
TEST (ScriptedMidiPlayerConcurrency, EveryRecordedEventAndTransportChangeReachesOneCallbackWhileTheyAreReplaced)
{
    PlayerInstrument s;
    s.compileWithHandle (R"(
        mp.create (4, 4, 1);
        reg recorded = 0;
        reg changes = 0;
        inline function onRecordA (m) { recorded += 1; }
        inline function onRecordB (m) { recorded += 1; }
        inline function onPlaybackA (timestamp, state) { changes += 1; }
        inline function onPlaybackB (timestamp, state) { changes += 1; }
    )");

    // Blocks of eight samples render at once: every event reaches the player in its block.
    constexpr int blockSize = 8;
    s.instrument.prepareToPlay (ScriptInstrument::sampleRate, blockSize);
    const juce::var onRecord[] = { s.evaluate ("onRecordA"), s.evaluate ("onRecordB") };
    const juce::var onPlayback[] = { s.evaluate ("onPlaybackA"), s.evaluate ("onPlaybackB") };

    auto* h = s.handle();
    ASSERT_NE (h, nullptr);
    h->setRecordEventCallback (onRecord[0]);
    h->setPlaybackCallback (onPlayback[0], juce::var (true));
    s.player->record (0);

    // Bounded by a count: one controller event and one transport change a block, while the
    // other thread swaps both callbacks as fast as it can.
    constexpr int numBlocks = 20000;
    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, blockSize);

        for (int i = 0; i < numBlocks; ++i)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, i % 128), 0);
            s.instrument.processBlock (buffer, midi);
            s.player->record (0);

            // The message loop does not run: the recorded events are dropped now and then so
            // that the run stays within the player's fixed tables.
            if (i % 4096 == 0)
                s.player->discardPendingOverdub();
        }

        done = true;
    });

    int replacements = 0;

    while (! done.load())
    {
        h->setRecordEventCallback (onRecord[replacements % 2]);
        h->setPlaybackCallback (onPlayback[replacements % 2], juce::var (true));
        ++replacements;
    }

    audio.join();

    EXPECT_GT (replacements, 0);
    EXPECT_EQ ((int) s.evaluate ("recorded"), numBlocks);
    EXPECT_EQ ((int) s.evaluate ("changes"), numBlocks + 1);
    EXPECT_EQ (s.script->firstError, "");
}

TEST (ScriptedMidiPlayerConcurrency, AHandleDroppedInItsOwnCallbackOnTheAudioThreadIsReleasedOnTheMessageThread)
{
    PlayerInstrument s;
    s.compileWithHandle ("reg h = Synth.getMidiPlayer (\"Player\");\nh.create (4, 4, 1);");
    s.player->record (0);

    // The script's reference is the only one: the callback drops it while its hook runs.
    s.run ("h.setPlaybackCallback (function (timestamp, state) { h = 0; }, SyncNotification);");
    const juce::WeakReference<ConstScriptingObject> handle (s.handle ("h"));
    ASSERT_NE (handle.get(), nullptr);

    auto audio = std::async (std::launch::async, [&] { s.player->play (0); });

    if (audio.wait_for (std::chrono::seconds (30)) == std::future_status::timeout)
    {
        std::fprintf (stderr, "hung: the handle was deleted inside its own hook\n");
        std::fflush (stderr);
        std::_Exit (1);
    }

    audio.get();
    EXPECT_EQ (s.evaluate ("h"), juce::var (0)) << "the callback ran";
    EXPECT_NE (handle.get(), nullptr) << "not deleted on the audio thread";

    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return handle.get() == nullptr; }));

    // Its hook left the player with it.
    s.player->stop (0);
    s.player->play (0);
    EXPECT_EQ (s.script->firstError, "");
}

TEST (ScriptedMidiPlayerConcurrency, FlushesAndUndosWhileTheAudioThreadPlaysTheSequence)
{
    PlayerInstrument s;
    s.compileWithHandle ("mp.create (4, 4, 1);\n" + PlayerInstrument::noteList (60) + R"(
        const var chord = [];

        for (i = 0; i < 8; i++)
        {
            chord.push (Holders.create());
            chord[2 * i].setType (1); chord[2 * i].setChannel (1); chord[2 * i].setNoteNumber (48 + i);
            chord[2 * i].setVelocity (90); chord[2 * i].setTimestamp (i * 240);
            chord.push (Holders.create());
            chord[2 * i + 1].setType (2); chord[2 * i + 1].setChannel (1); chord[2 * i + 1].setNoteNumber (48 + i);
            chord[2 * i + 1].setTimestamp (i * 240 + 200);
        }
    )");

    s.run ("mp.flushMessageList (notes); mp.play (0);");
    auto* h = s.handle();
    ASSERT_NE (h, nullptr);
    const auto notes = s.evaluate ("notes");
    const auto chord = s.evaluate ("chord");

    // Bounded: a fixed number of blocks, a whole bar many times over at the small block sizes.
    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        const int blockSizes[] = { 1, 17, 512 };
        int numBlocks = 0;

        for (const auto blockSize : blockSizes)
        {
            juce::AudioSampleBuffer buffer (2, blockSize);

            for (int i = 0; i < 3000; ++i, ++numBlocks)
            {
                juce::MidiBuffer midi;
                s.instrument.processBlock (buffer, midi);
            }
        }

        done = true;
    });

    int rounds = 0;

    while (! done.load())
    {
        h->flushMessageListToSequence (rounds % 2 == 0 ? chord : notes, -1);
        h->undo();
        h->redo();
        h->getEventListFromSequence (-1);
        ++rounds;
    }

    audio.join();

    EXPECT_GT (rounds, 0);
    EXPECT_EQ (s.player->getPlayState(), MidiPlayer::Play);
    EXPECT_EQ (h->getLastErrorReport(), "");
    const auto numEvents = (int) s.evaluate ("mp.getEventList().length");
    EXPECT_TRUE (numEvents == 2 || numEvents == 16) << numEvents;
}

// Crashed (a null sequence read) when the list was cleared between the check for a sequence
// and the read of it.
TEST (ScriptedMidiPlayerConcurrency, NoteRectanglesAskedWhileAnotherThreadClearsTheListReadNoMissingSequence)
{
    PlayerInstrument s;
    s.compileWithHandle ("mp.create (4, 4, 1);");
    auto* h = s.handle();
    ASSERT_NE (h, nullptr);

    std::atomic<bool> running { true };

    std::thread changer ([&]
    {
        while (running.load())
        {
            OrvoMidiSequence::Ptr seq (new OrvoMidiSequence());
            seq->createEmptyTrack();
            s.player->addSequence (seq, true);
            s.player->clearSequences (false);
        }
    });

    const juce::var bounds (juce::Array<juce::var> { 0, 0, 400, 128 });
    int numLists = 0;

    for (int i = 0; i < 50000; ++i)
        numLists += h->getNoteRectangleList (bounds).isArray() ? 1 : 0;

    running.store (false);
    changer.join();

    EXPECT_EQ (numLists, 50000);
}

} // namespace scripted_midi_player_tests
} // namespace orvo

namespace orvo::scripted_midi_player_tests
{
TEST (ScriptedMidiPlayer, APlayerObjectAndAMidiProcessorHandleOnThePlayerTurnIntoEachOther)
{
    PlayerInstrument p;
    p.compileWithHandle ("const var asProcessor = mp.asMidiProcessor();\n"
                         "const var viaLookup = Synth.getMidiProcessor (\"Player\").asMidiPlayer();\n"
                         "const var missing = Synth.getMidiProcessor (\"unknown\");\n"
                         "const var notAPlayer = missing.asMidiPlayer();\n"
                         "reg calls = 0;\n"
                         "viaLookup.setSequenceCallback (function (h) { calls += 1; });\n");

    auto* processorHandle = dynamic_cast<ScriptingObjects::ScriptingMidiProcessor*> (p.evaluate ("asProcessor").getObject());
    ASSERT_NE (processorHandle, nullptr);
    EXPECT_EQ (processorHandle->getModule(), p.player);
    EXPECT_EQ (p.evaluate ("asProcessor.getId()").toString(), "Player");

    auto* back = p.handle ("viaLookup");
    ASSERT_NE (back, nullptr);
    EXPECT_EQ (back->getPlayer(), p.player);

    // The object made through the handle runs its callbacks in the script's engine.
    EXPECT_EQ (p.evaluate ("calls"), juce::var (1));

    EXPECT_TRUE (p.evaluate ("notAPlayer").isUndefined());
    auto* missing = dynamic_cast<ScriptingObjects::ScriptingMidiProcessor*> (p.evaluate ("missing").getObject());
    ASSERT_NE (missing, nullptr);
    EXPECT_EQ (missing->getLastReport(), "The module is not a MIDI player");
}
} // namespace orvo::scripted_midi_player_tests
