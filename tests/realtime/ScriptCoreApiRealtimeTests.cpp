/*
 * Checks what script API calls do on an audio thread: conversions and queries run without
 * allocating, while calls that would reload samples, change settings or start a render are refused
 * there. Two tests drive a bare OrvoJavascriptEngine through executeCallback on a std::thread; the
 * others use a whole ScriptProcessorInstrument. Where costs are counted, a RealtimeWatch spans the
 * calls and the counts are read once the playing is over. What the message thread owes afterwards,
 * a console line or a control callback, is awaited by running the message loop.
 */
#include "engine/main_controller/services/CodeHandler.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/project/files/FrontendHandler.h"
#include "scripting/api/CoreApiObjects.h"
#include "scripting/api/Engine.h"
#include "tests/realtime/support/NotesUnderWatch.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace orvo
{
namespace
{

// Hands a bare engine the main controller it asks its owner for. It keeps a plain pointer and owns
// nothing, so the tests declare the instrument first, then the owner, then the engine: destruction
// runs in reverse, and neither pointer outlives its target.
struct InstrumentOwner  : public ScriptEngineOwner
{
    explicit InstrumentOwner (MainController* c) : mc (c) {}
    MainController* getMainControllerForScripts() override     { return mc; }
    MainController* mc;
};

} // namespace

TEST (ScriptCoreApiRealtime, EngineConversionsAndQueriesAndColoursDoNotAllocateInACallback)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::TestInstrumentProcessor instrument;
    instrument.prepareToPlay (48000.0, 512);

    InstrumentOwner owner (&instrument);
    OrvoJavascriptEngine engine (&owner);
    ScriptingApi::registerCoreApiObjects (engine, &owner);
    // The only callback registered on this engine, with one parameter, so it is addressed below as
    // callback 0, parameter 0.
    engine.registerCallbackName ("onNoteOn", 1, 0.0);

    // note runs from 0 to 127, so -note reaches -127, and the remainders keep the other arguments
    // small: 127 % 12 = 7 and 127 % 19 = 13. Every result goes into total, whose remainder by
    // 100000 keeps it bounded over the 5000 calls.
    const auto r = engine.execute (R"(
        reg total = 0;

        function onNoteOn (note)
        {
            local v = Engine.getSamplesForMilliSeconds (note) + Engine.getMilliSecondsForSamples (note)
                    + Engine.getQuarterBeatsForSamples (note) + Engine.getSamplesForQuarterBeatsWithTempo (1, 120)
                    + Engine.getGainFactorForDecibels (-note) + Engine.getDecibelsForGainFactor (0.5)
                    + Engine.getPitchRatioFromSemitones (note % 12) + Engine.getFrequencyForMidiNoteNumber (note)
                    + Engine.getSampleRate() + Engine.getHostBpm() + Engine.getUptime() + Engine.getNumVoices()
                    + Engine.getMasterPeakLevel (0) + Engine.getMilliSecondsForTempo (note % 19)
                    + Colours.withAlpha (0xFF336699, 0.5) % 7;

            total = (total + v) % 100000;
        }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    testing::RealtimeCounts counts;
    testing::RealtimeWatch::forgetCallSites();

    std::thread audioThread ([&]
    {
        // Made inside the thread, so starting the thread is not counted. There is no warm-up here:
        // the first callback is held to the same rule as the last.
        const testing::RealtimeWatch watch;

        for (int i = 0; i < 5000; ++i)
        {
            // Set anew before each call. Over 5000 calls, i % 128 goes through all note numbers 39
            // times and a little more.
            engine.setCallbackParameter (0, 0, i % 128);
            engine.executeCallback (0, nullptr);
        }

        counts = watch.getCounts();
    });

    audioThread.join();

    juce::String places;

    for (const auto& site : testing::RealtimeWatch::getCallSites())
        places << site.describe ("executeCallback");

    EXPECT_EQ (counts.allocations, 0) << places;
    EXPECT_EQ (counts.deallocations, 0) << places;
    // A positive total shows that the callback ran and kept its sum, so the zero counts do not
    // come from a script that did nothing.
    EXPECT_GT ((double) engine.evaluate ("total"), 0.0);
}

TEST (ScriptCoreApiRealtime, SampleReloadsFolderChangesAndPresetTagListsAreRefusedInACallback)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::TestInstrumentProcessor instrument;
    instrument.prepareToPlay (48000.0, 512);

    InstrumentOwner owner (&instrument);
    OrvoJavascriptEngine engine (&owner);
    ScriptingApi::registerCoreApiObjects (engine, &owner);
    engine.registerCallbackName ("onNoteOn", 1, 0.0);

    const auto tempFolder = juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName();
    // Read through a static function, so the location is not tied to this instrument; it is kept
    // to compare with after the callbacks.
    const auto before = FrontendHandler::getSampleLocation();

    // The folder object and the tag array are made when the script is executed, so the callback
    // creates nothing itself and only hands them over. calls goes up last, so it counts just those
    // callbacks that got past all three refusals.
    const auto r = engine.execute (juce::String (R"(
        const var folder = FileSystem.fromAbsolutePath ("TEMP");
        const var tags = ["Bass", "Lead"];
        reg calls = 0;

        function onNoteOn (note)
        {
            Engine.reloadAllSamples();
            Settings.setSampleFolder (folder);
            Engine.setUserPresetTagList (tags);
            calls = calls + 1;
        }
    )").replace ("TEMP", tempFolder));

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    testing::RealtimeCounts counts;
    testing::RealtimeWatch::forgetCallSites();

    std::thread audioThread ([&]
    {
        // The kill-state handler takes this thread for the audio callback's.
        instrument.getKillStateHandler().addThreadIdToAudioThreadList();
        // Starts once the thread is on the handler's list, so that adding it is not counted.
        const testing::RealtimeWatch watch;

        for (int i = 0; i < 200; ++i)
        {
            engine.setCallbackParameter (0, 0, i % 128);
            engine.executeCallback (0, nullptr);
        }

        // Taken before the thread leaves the list, so that leaving is not counted either. The
        // thread must take itself off, as the handler lives on after it.
        counts = watch.getCounts();
        instrument.getKillStateHandler().removeThreadIdFromAudioThreadList();
    });

    audioThread.join();

    juce::String places;

    for (const auto& site : testing::RealtimeWatch::getCallSites())
        places << site.describe ("executeCallback");

    EXPECT_EQ (counts.allocations, 0) << places;
    EXPECT_EQ (counts.deallocations, 0) << places;
    EXPECT_EQ (counts.lockWaits, 0) << places;
    // All 200 callbacks reached their last line, so no refusal ended one early.
    EXPECT_EQ ((int) engine.evaluate ("calls"), 200);
    // The refusal shows in what stayed the same: the sample location is the earlier one and the
    // tag list is still empty.
    EXPECT_EQ (FrontendHandler::getSampleLocation(), before);
    EXPECT_TRUE (instrument.getUserPresetHandler().getTagList().isEmpty());
}

} // namespace orvo

namespace orvo
{

// A render is built on the heap and replacing one waits for its thread: a note callback on the
// audio thread is refused it without allocating or waiting, no render starts, and the script's
// console hears why once, from the message thread.
TEST (ScriptCoreApiRealtime, RenderAudioInANoteCallbackIsRefusedWithoutAllocatingAndTheConsoleHearsWhy)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::ScriptProcessorInstrument s;
    // The holder and the list are built at compile time, so the note callback passes an existing
    // list. calls rises after renderAudio returns, and heard rises only if onDone is called, so
    // the two tell a refused call from a started render.
    ASSERT_TRUE (s.compile (testing::ScriptProcessorInstrument::makeScript (R"(
        const var h = Engine.createMessageHolder();
        h.setType (1);
        h.setChannel (1);
        h.setNoteNumber (60);
        h.setVelocity (100);
        h.setTimestamp (4800);
        const var list = [h];
        reg calls = 0;
        reg heard = 0;
        function onDone (result) { heard = heard + 1; }
    )", "Engine.renderAudio (list, onDone);\ncalls = calls + 1;")).r.wasOk());

    s.prepare();

    std::vector<juce::MidiBuffer> blocks (64);

    // Note-ons fall in blocks 0, 4 and so on up to 60, each followed two blocks later by its
    // note-off. Room is reserved up front, so that events added while playing need not grow a
    // buffer.
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        blocks[i].ensureSize (1024);

        if (i % 4 == 0)
            blocks[i].addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 16);
        else if (i % 4 == 2)
            blocks[i].addEvent (juce::MidiMessage::noteOff (1, 60), 16);
    }

    const auto counts = testing::playUnderWatch (s.instrument, blocks, testing::ScriptProcessorInstrument::blockSize, { 8, 0 });

    const auto problems = testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_EQ (counts.allocations, 0) << problems;
    EXPECT_EQ (counts.deallocations, 0) << problems;
    EXPECT_EQ (counts.lockWaits, 0) << problems;
    EXPECT_EQ (problems, "");
    // 64 blocks with a note-on in every fourth make 64 / 4 = 16 calls.
    EXPECT_EQ ((int) s.evaluateLocked ("calls"), 16) << "the callback goes on after the refusal";

    juce::StringArray lines;
    // Collects the console messages of this script and tells whether any has come so far. lines is
    // not cleared between calls, so a repeated message would make it longer. Continue lets the
    // visit go on to the rest of the queue.
    const auto takeLines = [&]
    {
        s.instrument.getCodeHandler().getMessageQueue().callForEveryElementInQueue ([&] (MainController::CodeHandler::ConsoleMessage& m)
        {
            if (m.processor == s.script)
                lines.add (m.message);

            return MultithreadedQueueHelpers::ReturnStatus::Continue;
        });

        return ! lines.isEmpty();
    };

    ASSERT_TRUE (testing::runMessageLoopUntil (takeLines));
    // The wait above ends with the first line found. Another 200 ms and a second look give a
    // repeat the chance to show up.
    testing::runMessageLoopFor (200);
    takeLines();
    // Sixteen refusals must come out as exactly one line; the comparison also fails on any other
    // message from this script.
    EXPECT_EQ (lines, juce::StringArray (ScriptingApi::Engine::renderAudioRefusal));
    EXPECT_EQ ((int) s.evaluateLocked ("heard"), 0) << "no render started";
}

} // namespace orvo

namespace orvo
{

// A host parameter moving a knob whose module is its own script: the path round the loop runs
// on the audio thread, ends there without allocating or waiting, and the script still hears
// the change once, later.
TEST (ScriptCoreApiRealtime, AKnobLoopingThroughItsOwnScriptEndsOnTheAudioThreadWithoutAllocating)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::ScriptProcessorInstrument s;
    // A drives B and B drives A, both as parameters of this same script, so a change to either
    // comes back to where it began unless something ends it.
    const auto r = s.compile (testing::ScriptProcessorInstrument::makeScript (R"(
        const var A = Content.addKnob("A", 0, 0);
        const var B = Content.addKnob("B", 150, 0);
        A.set("processorId", "Script"); A.set("parameterId", "B");
        B.set("processorId", "Script"); B.set("parameterId", "A");
        reg heard = 0;
        reg last = 0;
    )", {}, {}, {}, {}, "heard = heard + 1; last = value;"));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    s.prepare();
    // Gives control callbacks left over from the compile time to run. heard is cleared only
    // afterwards, so that the count checked at the end belongs to the changes made below.
    testing::runMessageLoopFor (100);
    s.evaluateLocked ("heard = 0;");

    const auto a = s.script->getScriptingContent()->getComponentIndex (juce::Identifier ("A"));
    auto& handler = s.instrument.getKillStateHandler();
    testing::RealtimeCounts counts;

    std::thread audio ([&]
    {
        handler.addThreadIdToAudioThreadList();
        // This first change is made unwatched, which keeps one-time costs of the path out of the
        // counts. The watched one moves on from 0.25 to 0.5, so that it is again a real change.
        s.script->setAttribute (a, 0.25f, dispatch::DispatchType::sync);
        testing::RealtimeWatch::forgetCallSites();

        {
            const testing::RealtimeWatch watch;
            s.script->setAttribute (a, 0.5f, dispatch::DispatchType::sync);
            counts = watch.getCounts();
        }

        handler.removeThreadIdFromAudioThreadList();
    });

    audio.join();

    EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    // Only A was set, so the 0.5 in B shows that the value went through the link before the loop
    // ended.
    EXPECT_DOUBLE_EQ ((double) s.script->getScriptingContent()->getComponentById ("B")->getValue(), 0.5);

    // This wait stops as soon as heard is 2. The further 100 ms and the second check are there to
    // catch a third callback, which would mean a change was heard again.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("heard") == 2; }));
    testing::runMessageLoopFor (100);
    EXPECT_EQ ((int) s.evaluateLocked ("heard"), 2);
    EXPECT_DOUBLE_EQ ((double) s.evaluateLocked ("last"), 0.5);
}

// The Engine object of a compile goes with the next compile, often before the message thread
// polls: a refusal the audio thread made just before is told once, neither lost with the
// object nor read from it after it has gone.
TEST (ScriptCoreApiRealtime, ARenderAudioRefusalJustBeforeARecompileIsToldOnce)
{
    // Nothing is counted in this test, so it needs no hooks and is not skipped without them.
    testing::ScriptProcessorInstrument s;
    const auto code = testing::ScriptProcessorInstrument::makeScript ("const var list = [];",
                                                                      "Engine.renderAudio (list, function (r) {});");
    ASSERT_TRUE (s.compile (code).r.wasOk());
    s.prepare();

    juce::AudioSampleBuffer audio (2, testing::ScriptProcessorInstrument::blockSize);
    testing::RenderThread renderThread;

    // Plays one block on the render thread. The note begins at 0 and ends at 8 in the same block,
    // so a call with true triggers one renderAudio and leaves no note held when the script is
    // replaced.
    const auto render = [&] (bool withNote)
    {
        renderThread.run ([&]
        {
            juce::MidiBuffer midi;

            if (withNote)
            {
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
                midi.addEvent (juce::MidiMessage::noteOff (1, 60), 8);
            }

            s.instrument.processBlock (audio, midi);
        });
    };

    // This refusal gets 200 ms to be told while its Engine object is still in place. The first
    // note of the loop below meets the same object, so two refusals from one object must also be
    // told separately once the first has been polled.
    render (true);
    testing::runMessageLoopFor (200);

    for (int round = 0; round < 5; ++round)
    {
        render (true);

        // The compile replaces the Engine object, on the script thread, while the refusal
        // may still wait for its poll.
        bool done = false;
        juce::Result result = juce::Result::ok();
        // done and result belong to this round and are captured by reference, so the round waits
        // for the compile to report before it goes on.
        s.script->compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { result = r.r; done = true; });

        // Each step renders a block and runs the message loop for 1 ms, so both keep going while
        // the script compiles. The blocks are empty, so waiting adds no refusals. After 400 steps
        // the loop gives up and done is still false.
        for (int step = 0; ! done && step < 400; ++step)
        {
            render (false);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        ASSERT_TRUE (done);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    }

    // Gives the refusal of the last round time to be told.
    testing::runMessageLoopFor (200);

    int numRefusals = 0;
    // The test has not read the queue before, so this one visit counts the refusals of all rounds.
    s.instrument.getCodeHandler().getMessageQueue().callForEveryElementInQueue ([&] (MainController::CodeHandler::ConsoleMessage& m)
    {
        if (m.message == ScriptingApi::Engine::renderAudioRefusal)
            ++numRefusals;

        return MultithreadedQueueHelpers::ReturnStatus::Continue;
    });

    // One note before the loop and one in each of 5 rounds make 6. Fewer would mean that a refusal
    // was lost with its Engine object, more that one was told twice.
    EXPECT_EQ (numRefusals, 6) << "one for each note, whether its Engine object was replaced or not";
}

} // namespace orvo
