/*
 * Drives the script's transport API against an instrument and its master clock, and checks which
 * functions hear a change, when, and with what values. Scripts set the callbacks and store what
 * they hear in script variables; the tests render blocks to move the clock and read those
 * variables back through the engine. Changes reach synchronous functions within the rendering and
 * asynchronous ones once the message loop runs. A start or stop asked for outside the rendering
 * takes effect in the next block, so a test has to render before it checks.
 */
#include "scripting/api/TransportHandler.h"
#include "engine/main_controller/audio/PluginBypassHandler.h"
#include "tests/engine/main_controller/support/TempoTestPlayHead.h"
#include "tests/scripting/api/ScriptInstrument.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>

namespace orvo
{
namespace transport_handler_tests
{

// The sample counts in the fixture's tests rest on 120 bpm: a beat is 48000 / 2 = 24000 samples
// and a sixteenth 6000. A 512-sample block is shorter than that, so it holds at most one sixteenth
// line.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int sixteenthIndex = 11;

// Binds an instrument, an engine and one handler together. The instrument is prepared first, so
// the sample rate and block size are set before a script can ask for a grid length or start the
// clock.
struct TransportFixture  : public ScriptEngineOwner
{
    TransportFixture()
    {
        instrument.prepareToPlay (sampleRate, blockSize);
        handler = new ScriptingApi::TransportHandler (this, &engine);
        engine.registerApiClass (handler);
    }

    ~TransportFixture() override
    {
        // The handler leaves the controller's listener lists before the controller goes.
        engine.abortEverything();
    }

    MainController* getMainControllerForScripts() override     { return &instrument; }

    juce::var eval (const juce::String& code)      { return engine.evaluate (code); }

    // The count goes up after the block is done, so a test that reads renderedSamples before the
    // call has the block's first sample, to which it can add a callback's timestamp. Rendering
    // straight on the instrument leaves the count behind.
    void renderBlock()
    {
        instrument.renderInBlocks ({}, blockSize, blockSize);
        renderedSamples += blockSize;
    }

    // Must stay before the engine: members are destroyed in reverse order, and the engine and its
    // handler work on this instrument.
    testing::TestInstrumentProcessor instrument;
    OrvoJavascriptEngine engine { this };
    // A borrowed pointer for direct calls and for reading back the handler's state. The fixture
    // hands the object to the engine and does not delete it.
    ScriptingApi::TransportHandler* handler = nullptr;
    int renderedSamples = 0;
};

TEST (TransportHandlerApi, SynchronousGridCallbacksFireOnTheMasterClocksGrid)
{
    struct Case { int multiplier; int expectedSpacing; };
    // With multiplier 4 the local grid takes every fourth sixteenth, 4 * 6000 = 24000 samples, and
    // still numbers its own steps 0, 1, 2.
    const Case cases[] = { { 1, 6000 }, { 4, 24000 } };

    for (const auto& c : cases)
    {
        TransportFixture f;

        const auto r = f.engine.execute (R"(
            reg count = 0;
            reg lastIndex = -1;
            reg lastTimestamp = -1;

            inline function onGrid (index, timestamp, first)
            {
                count = count + 1;
                lastIndex = index;
                lastTimestamp = timestamp;
            }

            TransportHandler.setSyncMode (TransportHandler.InternalOnly);
            TransportHandler.setEnableGrid (true, 11);
            TransportHandler.setOnGridChange (true, onGrid);
            TransportHandler.setLocalGridMultiplier ()" + juce::String (c.multiplier) + R"();
            TransportHandler.startInternalClock (0);
        )");

        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
        EXPECT_EQ ((double) f.eval ("TransportHandler.getGridLengthInSamples()"), (double) c.expectedSpacing);

        int seen = 0;
        // Two seconds, cut down to whole blocks: 96000 / 512 gives 187 blocks, or 95744 samples.
        const int numBlocks = 2 * (int) sampleRate / blockSize;

        for (int b = 0; b < numBlocks; ++b)
        {
            // Taken before rendering, because a callback's timestamp counts from the start of its
            // block: the line at 6000 falls in the block that starts at 5632 and comes with
            // timestamp 368.
            const auto blockStart = f.renderedSamples;
            f.renderBlock();

            const auto count = (int) f.eval ("count");

            if (count == seen)
                continue;

            // The script keeps only the last index and timestamp. With two events in one block the
            // values of the first would be lost, so the test stops here instead of comparing
            // positions that no longer fit.
            ASSERT_EQ (count, seen + 1) << "one grid event per block at most";
            seen = count;

            const auto index = (int) f.eval ("lastIndex");
            const auto position = blockStart + (int) f.eval ("lastTimestamp");

            EXPECT_EQ (index, seen - 1) << "local grid steps are counted without gaps";
            EXPECT_EQ (position, index * c.expectedSpacing) << "grid event " << index;
        }

        // Every grid line of the rendered samples, the one at 0 included.
        EXPECT_EQ (seen, (f.renderedSamples - 1) / c.expectedSpacing + 1) << c.multiplier;
        // The last rendered sample is 95743, so 95743 / 6000 + 1 = 16 lines are due for the short
        // spacing and 95743 / 24000 + 1 = 4 for the long one.
        EXPECT_GE (seen, 4);
        EXPECT_TRUE ((bool) f.eval ("TransportHandler.isPlaying()"));
    }
}

// A bypassed local grid hears every line of the master grid with the master's index; switched
// on again it counts from the next line, and switching it on while it is on restarts nothing.
TEST (TransportHandlerApi, TheLocalGridRestartsOnlyWhenItIsSwitchedOnAgain)
{
    TransportFixture f;

    const auto r = f.engine.execute (R"(
        reg count = 0;
        reg lastIndex = -1;
        reg lastTimestamp = -1;

        inline function onGrid (index, timestamp, first)
        {
            count = count + 1;
            lastIndex = index;
            lastTimestamp = timestamp;
        }

        TransportHandler.setSyncMode (TransportHandler.InternalOnly);
        TransportHandler.setEnableGrid (true, 11);
        TransportHandler.setOnGridChange (true, onGrid);
        TransportHandler.setLocalGridMultiplier (4);
        TransportHandler.setLocalGridBypassed (true);
        TransportHandler.startInternalClock (0);
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    constexpr int line = 6000;  // a sixteenth at 120 bpm and 48 kHz

    // Renders until the next grid callback; gives its index and its sample position.
    const auto nextEvent = [&f]
    {
        const auto seen = (int) f.eval ("count");

        // At most 1000 blocks, or 512000 samples: a grid that has gone quiet ends in the pair -1,
        // -1, which matches no expected event, and not in an endless loop.
        for (int b = 0; b < 1000; ++b)
        {
            const auto blockStart = f.renderedSamples;
            f.renderBlock();

            if ((int) f.eval ("count") != seen)
                return std::make_pair ((int) f.eval ("lastIndex"), blockStart + (int) f.eval ("lastTimestamp"));
        }

        return std::make_pair (-1, -1);
    };

    // While bypassed, the multiplier of 4 has no effect: the lines come at 0, 6000 and 12000 with
    // indexes 0, 1 and 2.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (nextEvent(), std::make_pair (i, i * line)) << "bypassed: master line " << i;

    f.eval ("TransportHandler.setLocalGridBypassed (false)");
    EXPECT_EQ (nextEvent(), std::make_pair (0, 3 * line)) << "the local grid starts at the next line";
    EXPECT_EQ (nextEvent(), std::make_pair (1, 7 * line));

    f.eval ("TransportHandler.setLocalGridBypassed (false)");
    EXPECT_EQ (nextEvent(), std::make_pair (2, 11 * line)) << "already on: no restart";
}

TEST (TransportHandlerApi, SynchronousCallbacksMustBeInlineFunctionsWithTheirParameterCount)
{
    struct Case { const char* code; const char* error; };

    // The grid callback takes three parameters and the tempo callback one. The first row has the
    // right count and is refused for not being an inline function; the other two are inline and
    // are refused for their count.
    const Case cases[] = {
        { "TransportHandler.setOnGridChange (true, function (a, b, c) {});", "Must use inline functions for synchronous callback" },
        { "inline function two (a, b) {}; TransportHandler.setOnGridChange (true, two);", "Parameter amount mismatch for callback. Expected 3" },
        { "inline function none() {}; TransportHandler.setOnTempoChange (true, none);", "Parameter amount mismatch for callback. Expected 1" },
    };

    for (const auto& c : cases)
    {
        TransportFixture f;
        const auto r = f.engine.execute (c.code);
        EXPECT_TRUE (r.getErrorMessage().contains (c.error)) << c.code << ": " << r.getErrorMessage();
    }

    TransportFixture f;
    // The same kind of plain function is accepted when the first argument is false: the inline
    // rule holds for synchronous callbacks.
    EXPECT_TRUE (f.engine.execute ("TransportHandler.setOnGridChange (false, function (a, b, c) {});").wasOk());
}

TEST (TransportHandlerApi, TheTempoCallbackGetsTheCurrentTempoWhenItIsSet)
{
    TransportFixture f;

    const auto r = f.engine.execute (R"(
        reg tempo = 0;
        inline function onTempo (bpm) { tempo = bpm; }
        TransportHandler.setOnTempoChange (true, onTempo);
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    // No block is rendered in this test and the variable starts at 0, so the 120 comes from the
    // setter itself calling the function.
    EXPECT_EQ ((double) f.eval ("tempo"), 120.0);
}

TEST (TransportHandlerApi, EachCallbackIsRegisteredUnderItsSetterAndASecondSetReplacesIt)
{
    TransportFixture f;

    const auto r = f.engine.execute (R"(
        function f1 (a) {}
        function f2 (a, b) {}
        function f3 (a, b, c) {}
        TransportHandler.setOnTempoChange (false, f1);
        TransportHandler.setOnTransportChange (false, f1);
        TransportHandler.setOnSignatureChange (false, f2);
        TransportHandler.setOnBeatChange (false, f2);
        TransportHandler.setOnGridChange (false, f3);
        TransportHandler.setOnTempoChange (false, f1);
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    using T = ScriptingApi::TransportHandler;
    struct Case { T::Kind kind; const char* label; };

    const Case cases[] = {
        { T::Tempo, "setOnTempoChange" }, { T::Transport, "setOnTransportChange" }, { T::Signature, "setOnSignatureChange" },
        { T::Beat, "setOnBeatChange" },   { T::Grid, "setOnGridChange" },
    };

    for (const auto& c : cases)
    {
        auto* callback = f.handler->getCallback (c.kind, false);
        ASSERT_NE (callback, nullptr) << c.label;
        EXPECT_EQ (callback->getLabel().toString(), c.label);
        // The synchronous and asynchronous callbacks of a kind have separate slots: setting one
        // with false leaves the other null.
        EXPECT_EQ (f.handler->getCallback (c.kind, true), nullptr) << c.label;
    }

    EXPECT_TRUE (f.handler->getCallback (T::Tempo, false)->wraps (f.eval ("f1")));
    EXPECT_FALSE (f.handler->getCallback (T::Tempo, false)->wraps (f.eval ("f2")));
}

// The bypass function hears the current state, a bool, when it is set and every change after
// it; a replaced function hears nothing more, and the handler listens only once.
TEST (TransportHandlerApi, TheBypassFunctionHearsTheStateAtOnceAndEachChangeUntilItIsReplaced)
{
    TransportFixture f;

    const auto r = f.engine.execute (R"(
        var first = [];
        var second = [];
        TransportHandler.setOnBypass (function (b) { first.push (b); });
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    // A bool: it reads as 0 or 1, where a number would read 0.0 or 1.0.
    EXPECT_EQ (f.eval ("first.join (',')").toString(), "0");

    auto& bypass = f.instrument.getPluginBypassHandler().getBypassBroadcaster();
    // sendNotificationSync runs the listeners before it returns, so the arrays can be read right
    // after it without a message loop.
    bypass.sendMessage (juce::sendNotificationSync, true);
    bypass.sendMessage (juce::sendNotificationSync, false);
    EXPECT_EQ (f.eval ("first.join (',')").toString(), "0,1,0");

    f.eval ("TransportHandler.setOnBypass (function (b) { second.push (b); })");
    // The second function began with the state at the time it was set, false, and now gets this
    // true, which makes 0,1. The first stays at its three entries.
    bypass.sendMessage (juce::sendNotificationSync, true);

    EXPECT_EQ (f.eval ("first.join (',')").toString(), "0,1,0");
    EXPECT_EQ (f.eval ("second.join (',')").toString(), "0,1");
}

TEST (TransportHandlerApi, AsynchronousCallbacksArriveOnTheMessageThreadWithTheLatestValues)
{
    TransportFixture f;

    const auto r = f.engine.execute (R"(
        reg calls = 0;
        reg lastBeat = -1;
        TransportHandler.setSyncMode (TransportHandler.InternalOnly);
        TransportHandler.setOnBeatChange (false, function (beat, newBar) { calls = calls + 1; lastBeat = beat; });
        TransportHandler.startInternalClock (0);
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    // Three beats at 120 bpm pass before the message loop runs: the calls are coalesced.
    for (int i = 0; i < (int) (1.6 * sampleRate) / blockSize; ++i)
        f.renderBlock();

    // The loop has rendered 76800 / 512 = 150 blocks, so beats 1, 2 and 3 at 24000, 48000 and
    // 72000 are past. The script function has heard none of them, because it waits for the message
    // thread.
    EXPECT_EQ ((int) f.eval ("calls"), 0) << "nothing runs on the audio thread";

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) f.eval ("calls") > 0; }));
    // One call brings the last beat alone; the earlier ones are dropped, not queued.
    EXPECT_EQ ((int) f.eval ("calls"), 1);
    EXPECT_EQ ((int) f.eval ("lastBeat"), 3);
}

TEST (TransportHandlerApiConcurrency, GridCallbacksReplacedWhileTheAudioThreadRendersTheGrid)
{
    TransportFixture f;

    const auto r = f.engine.execute (R"(
        reg count = 0;
        inline function onGrid (index, timestamp, first) { count = count + 1; }
        inline function onTempo (bpm) {}

        TransportHandler.setSyncMode (TransportHandler.InternalOnly);
        TransportHandler.setEnableGrid (true, 17);
        TransportHandler.startInternalClock (0);
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    // The functions are looked up before the audio thread starts, so the loop below can call
    // setCallback() directly and need not evaluate script code while the other thread renders.
    const auto onGrid = f.engine.getInlineFunction ("onGrid");
    const auto onTempo = f.engine.getInlineFunction ("onTempo");
    f.handler->setCallback (ScriptingApi::TransportHandler::Grid, true, onGrid);

    std::atomic<bool> rendering { true };

    // The thread renders on the instrument directly and not through renderBlock(), whose sample
    // counter is a plain int that this test does not need. Its last act, clearing the flag, ends
    // the loop below.
    std::thread audio ([&]
    {
        // A 1/64 grid ticks every 1378 samples: about every third block.
        for (int i = 0; i < 600; ++i)
            f.instrument.renderInBlocks ({}, blockSize, blockSize);

        rendering = false;
    });

    int replaced = 0;

    // At least one round, however the threads are scheduled.
    do
    {
        // Each round replaces the synchronous grid callback that the audio thread may be about to
        // call, and also touches the asynchronous grid slot, the tempo slot and the multiplier,
        // which alternates between 2 and 1. What matters is that rendering survives these swaps,
        // not how many ticks are heard.
        f.handler->setCallback (ScriptingApi::TransportHandler::Grid, true, onGrid);
        f.handler->setCallback (ScriptingApi::TransportHandler::Grid, false, onGrid);
        f.handler->setCallback (ScriptingApi::TransportHandler::Tempo, true, onTempo);
        f.handler->setLocalGridMultiplier (replaced % 2 == 0 ? 2 : 1);
        ++replaced;

        // A block that finds the audio lock taken renders silence and skips the clock.
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    while (rendering.load());

    audio.join();

    EXPECT_GT (replaced, 0);
    // Read after the join, when the rendering thread can no longer change it. The value varies
    // with the scheduling, so more than zero is all that can be asked.
    EXPECT_GT ((int) f.eval ("count"), 0);
}

TEST (TransportHandlerApi, LocalGridMultiplierTakesOnlyPowersOfTwo)
{
    // The multiplier is 2 to the power of shift: 64 goes with 6, and 1 with 0. In the rows below,
    // 128 is brought down to 64 and 0 comes out as 1, while 3 and -2 change nothing and leave the
    // 4 of the row before.
    struct Case { int factor; int multiplier; int shift; };

    // Each row starts from the row before it.
    const Case cases[] = { { 128, 64, 6 }, { 4, 4, 2 }, { 3, 4, 2 }, { -2, 4, 2 }, { 0, 1, 0 }, { 32, 32, 5 }, { 1, 1, 0 } };

    TransportFixture f;

    for (const auto& c : cases)
    {
        f.handler->setLocalGridMultiplier (c.factor);
        EXPECT_EQ (f.handler->getLocalGridMultiplier(), c.multiplier) << c.factor;
        EXPECT_EQ (f.handler->getLocalGridShift(), c.shift) << c.factor;
    }
}

TEST (TransportHandlerApi, ClockSettersReachTheMasterClock)
{
    TransportFixture f;
    auto& clock = f.instrument.getMasterClock();

    // Index 19 is refused and the grid stays off although the first argument is true; index 0,
    // tried next, is a valid one.
    f.eval ("TransportHandler.setEnableGrid (true, 19)");
    EXPECT_FALSE (clock.isGridEnabled());

    f.eval ("TransportHandler.setEnableGrid (true, 0)");
    EXPECT_TRUE (clock.isGridEnabled());
    EXPECT_EQ (clock.getClockGrid(), 0);

    f.eval ("TransportHandler.setSyncMode (TransportHandler.PreferInternal)");
    EXPECT_EQ (clock.getSyncMode(), MasterClock::PreferInternal);
    // An unknown mode is ignored, and the one set just before remains.
    f.eval ("TransportHandler.setSyncMode (17)");
    EXPECT_EQ (clock.getSyncMode(), MasterClock::PreferInternal);

    EXPECT_EQ ((int) f.eval ("TransportHandler.getGridPosition (100)"), 0) << "the clock does not run";

    // The start is a request that the clock takes up while rendering, so a block has to come
    // before the check. The same goes for the stop.
    f.eval ("TransportHandler.startInternalClock (0)");
    f.renderBlock();
    EXPECT_TRUE ((bool) f.eval ("TransportHandler.isPlaying()"));

    f.eval ("TransportHandler.stopInternalClock (0)");
    f.renderBlock();
    EXPECT_FALSE ((bool) f.eval ("TransportHandler.isPlaying()"));
    EXPECT_FALSE ((bool) f.eval ("TransportHandler.isNonRealtime()"));
}

// The transport function hears the internal clock start and stop, once each, in the block that
// applies the change.
TEST (TransportHandlerApi, TheTransportFunctionHearsTheInternalClockStartAndStop)
{
    TransportFixture f;

    const auto r = f.engine.execute (R"(
        reg states = "";
        inline function onPlay (isPlaying) { states += isPlaying ? "+" : "-"; }
        TransportHandler.setSyncMode (TransportHandler.InternalOnly);
        TransportHandler.setOnTransportChange (true, onPlay);
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    // Whatever the function heard while it was being set becomes the starting text, so the checks
    // compare only what is added after it.
    const auto before = f.eval ("states").toString();

    f.eval ("TransportHandler.startInternalClock (0)");
    // The first block applies the start; the second would show a repeated announcement as another
    // plus.
    f.renderBlock();
    f.renderBlock();
    EXPECT_EQ (f.eval ("states").toString(), before + "+");

    f.eval ("TransportHandler.stopInternalClock (0)");
    f.renderBlock();
    f.renderBlock();
    EXPECT_EQ (f.eval ("states").toString(), before + "+-");
}

// Started from a note callback while the block renders, the internal clock plays at once: the
// callback reads it as playing, and the transport and grid functions hear the start there, at
// the note's place. The next blocks do not announce it again, and the clock keeps the tempo of
// the stopped host that it follows. Asked from outside the rendering, the change waits for the
// next block.
TEST (TransportHandlerApi, TheInternalClockChangedInANoteCallbackChangesAtOnce)
{
    testing::TempoTestPlayHead host;
    // The host stands still at 90 bpm. The tempo differs from the 120 of the other tests on
    // purpose of the grid check: a clock that ran at 120 would put the second line elsewhere.
    host.set (false, 0.0, 90.0);

    testing::ScriptInstrument s;
    s.instrument.setPlayHead (&host);
    auto& engine = s.script->getEngine();
    engine.registerApiClass (new ScriptingApi::TransportHandler (s.script, &engine));

    const auto r = s.compile (R"(
        reg states = "";
        reg statesInNoteOn = "";
        reg playingInNoteOn = false;
        reg stoppedInNoteOff = false;
        reg noteTimestamp = -1;
        reg grids = 0;
        reg gridIndex = -1;
        reg gridTimestamp = -1;
        reg gridFirst = false;

        inline function onPlay (isPlaying) { states += isPlaying ? "+" : "-"; }

        inline function onGrid (index, timestamp, first)
        {
            grids = grids + 1;
            gridIndex = index;
            gridTimestamp = timestamp;
            gridFirst = first;
        }

        TransportHandler.setSyncMode (TransportHandler.PreferInternal);
        TransportHandler.setEnableGrid (true, 11);
        TransportHandler.setOnTransportChange (true, onPlay);
        TransportHandler.setOnGridChange (true, onGrid);

        function onNoteOn()
        {
            noteTimestamp = Message.getTimestamp();
            TransportHandler.startInternalClock (noteTimestamp);
            playingInNoteOn = TransportHandler.isPlaying();
            statesInNoteOn = states;
        }

        function onNoteOff()
        {
            TransportHandler.stopInternalClock (Message.getTimestamp());
            stoppedInNoteOff = ! TransportHandler.isPlaying();
        }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    constexpr int block = testing::ScriptInstrument::blockSize;
    // At 90 bpm a beat is 44100 * 60 / 90 = 29400 samples, and a quarter of it is 7350.
    constexpr int sixteenthAt90 = 7350;    // at 44.1 kHz
    int rendered = 0;

    const auto renderBlock = [&] (const juce::MidiBuffer& midi)
    {
        s.instrument.renderInBlocks (midi, block, block);
        rendered += block;
    };

    const auto eval = [&] (const char* name) { return s.evaluate (name); };

    // One block without notes lets any announcement still due pass before the starting text is
    // read.
    renderBlock ({});
    const auto before = eval ("states").toString();

    juce::MidiBuffer noteOn;
    // Sample 96 lies inside the block, so a start moved to the block's beginning would show up in
    // the grid timestamp.
    noteOn.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 96);
    renderBlock (noteOn);

    EXPECT_EQ (s.script->firstError, "");
    EXPECT_EQ ((int) eval ("noteTimestamp"), 96);
    EXPECT_TRUE ((bool) eval ("playingInNoteOn")) << "the note callback sees the clock playing";
    EXPECT_EQ (eval ("statesInNoteOn").toString(), before + "+") << "the start is announced inside the callback";
    EXPECT_EQ ((int) eval ("grids"), 1);
    EXPECT_EQ ((int) eval ("gridIndex"), 0);
    EXPECT_EQ ((int) eval ("gridTimestamp"), 96) << "the first grid line is the note's place in its block";
    EXPECT_TRUE ((bool) eval ("gridFirst"));

    // renderBlock() has already added the block to rendered, so the block's first sample is
    // rendered - block, and the note sits 96 samples after it.
    const auto startPosition = rendered - block + 96;

    // The second line is due 7350 samples after the note; the limit of 40 blocks ends the loop if
    // it does not come.
    while ((int) eval ("grids") < 2 && rendered < 40 * block)
        renderBlock ({});

    EXPECT_EQ (rendered - block + (int) eval ("gridTimestamp"), startPosition + sixteenthAt90)
        << "the grid keeps the host's tempo";
    EXPECT_EQ ((int) eval ("gridIndex"), 1);
    EXPECT_DOUBLE_EQ (s.instrument.getMasterClock().createInternalPlayHead().bpm, 90.0);
    EXPECT_EQ (eval ("states").toString(), before + "+") << "announced once";

    juce::MidiBuffer noteOff;
    noteOff.addEvent (juce::MidiMessage::noteOff (1, 60), 200);
    renderBlock (noteOff);
    renderBlock ({});

    EXPECT_TRUE ((bool) eval ("stoppedInNoteOff"));
    EXPECT_EQ (eval ("states").toString(), before + "+-");

    // From the test's thread, outside any rendering: only the request is stored.
    eval ("TransportHandler.startInternalClock (0)");
    EXPECT_FALSE ((bool) eval ("TransportHandler.isPlaying()"));
    EXPECT_EQ (eval ("states").toString(), before + "+-");

    renderBlock ({});
    EXPECT_TRUE ((bool) eval ("TransportHandler.isPlaying()"));
    EXPECT_EQ (eval ("states").toString(), before + "+-+");

    s.instrument.setPlayHead (nullptr);
}

// The signature functions hear each new time signature of the host, the synchronous one each
// change in its block and the asynchronous one the latest on the message thread.
TEST (TransportHandlerApi, TheSignatureFunctionsHearEachNewTimeSignatureOfTheHost)
{
    testing::TempoTestPlayHead host;
    host.set (true, 0.0);

    TransportFixture f;
    f.instrument.setPlayHead (&host);

    const auto r = f.engine.execute (R"(
        reg heard = "";
        reg latest = "";
        inline function onSignature (nom, denom) { heard += nom + "/" + denom + " "; }
        TransportHandler.setOnSignatureChange (true, onSignature);
        TransportHandler.setOnSignatureChange (false, function (nom, denom) { latest = nom + "/" + denom; });
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    f.renderBlock();
    const auto before = f.eval ("heard").toString();

    // Three blocks but two changes: the second 3/4 repeats the first and adds nothing, so the text
    // grows by 3/4 and 6/8. The position moves on by 0.1 with each row, since the host is set as
    // playing.
    const struct { int numerator, denominator; } signatures[] = { { 3, 4 }, { 3, 4 }, { 6, 8 } };
    double ppq = 0.0;

    for (const auto& sig : signatures)
    {
        ppq += 0.1;
        host.set (true, ppq, 120.0, sig.numerator, sig.denominator);
        f.renderBlock();
    }

    EXPECT_EQ (f.eval ("heard").toString(), before + "3/4 6/8 ") << "an unchanged signature is not heard again";
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return f.eval ("latest").toString() == "6/8"; }));

    // The instrument was given a raw pointer to a local object, so it is detached before that
    // object goes out of scope.
    f.instrument.setPlayHead (nullptr);
}

// The listeners' values reach the functions with their own types: the playing, new-bar and
// first-grid flags as bools, the beat, grid index and timestamp as integers.
TEST (TransportHandlerApi, TransportFunctionsGetIntegersAndBools)
{
    TransportFixture f;

    const auto r = f.engine.execute (R"(
        reg played;
        reg beat = [];
        reg grid = [];
        inline function onPlay (isPlaying) { played = isPlaying; }
        inline function onBeat (index, newBar) { beat = [index, newBar]; }
        inline function onGrid (index, timestamp, first) { grid = [index, timestamp, first]; }

        TransportHandler.setSyncMode (TransportHandler.InternalOnly);
        TransportHandler.setEnableGrid (true, 11);
        TransportHandler.setOnTransportChange (true, onPlay);
        TransportHandler.setOnBeatChange (true, onBeat);
        TransportHandler.setOnGridChange (true, onGrid);
        TransportHandler.startInternalClock (7);
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    // A quarter note at 120 bpm is 24000 samples: beat 1 starts in the 47th block.
    while (f.eval ("beat.length").operator int() == 0 && f.renderedSamples < 30000)
        f.renderBlock();

    const auto played = f.eval ("played");
    const auto beat = f.eval ("beat");
    const auto grid = f.eval ("grid");

    // isBool() and isInt() look at the type stored in the var. A cast would turn a double or a
    // number into the wanted type without complaint, so the values alone would not show that a
    // type was lost.
    EXPECT_TRUE (played.isBool() && (bool) played);
    ASSERT_EQ (beat.size(), 2);
    EXPECT_TRUE (beat[0].isInt() && (int) beat[0] == 1) << beat[0].toString();
    EXPECT_TRUE (beat[1].isBool()) << beat[1].toString();
    ASSERT_EQ (grid.size(), 3);
    EXPECT_TRUE (grid[0].isInt() && grid[1].isInt()) << grid[0].toString() << " " << grid[1].toString();
    EXPECT_TRUE (grid[2].isBool()) << grid[2].toString();
}

// A transport function that flips the clock it hears change changes it once more at once,
// inside the change it hears: stopped in a note-off callback, the clock it restarts announces
// its first grid line, whose function stops it again... Such a script must meet an end of
// this nesting, not the end of the audio thread's stack.
TEST (TransportHandlerApi, AClockFlippedFromItsOwnTransportFunctionDoesNotNestWithoutEnd)
{
    testing::ScriptInstrument s;
    auto& engine = s.script->getEngine();
    engine.registerApiClass (new ScriptingApi::TransportHandler (s.script, &engine));

    const auto r = s.compile (R"(
        reg flipping = false;
        reg flips = 0;

        inline function onPlay (isPlaying)
        {
            if (! flipping)
                return;

            flips = flips + 1;

            if (isPlaying)
                TransportHandler.stopInternalClock (0);
            else
                TransportHandler.startInternalClock (0);
        }

        TransportHandler.setSyncMode (TransportHandler.InternalOnly);
        TransportHandler.setEnableGrid (true, 11);
        TransportHandler.setOnTransportChange (true, onPlay);

        function onNoteOn()
        {
            TransportHandler.startInternalClock (Message.getTimestamp());
        }

        function onNoteOff()
        {
            flipping = true;
            TransportHandler.stopInternalClock (Message.getTimestamp());
        }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    juce::MidiBuffer noteOn;
    noteOn.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 10);
    s.render (noteOn, testing::ScriptInstrument::blockSize);
    s.render ({}, 2 * testing::ScriptInstrument::blockSize);
    // flipping is still false up to here, so the note-on start is an ordinary one. The clock must
    // be playing for the note-off to have something to stop and so to set off the chain.
    ASSERT_TRUE ((bool) s.evaluate ("TransportHandler.isPlaying()"));

    juce::MidiBuffer noteOff;
    noteOff.addEvent (juce::MidiMessage::noteOff (1, 60), 10);
    s.render (noteOff, testing::ScriptInstrument::blockSize);
    // flipping stays true, so a change heard in these later blocks is flipped as well, and the
    // count checked below includes it.
    s.render ({}, 4 * testing::ScriptInstrument::blockSize);

    EXPECT_GT ((int) s.evaluate ("flips"), 0);
    EXPECT_LT ((int) s.evaluate ("flips"), 64) << "each change inside the block is one level deeper";
}

TEST (TransportHandlerApi, GridLengthFollowsTempoRateAndMultiplier)
{
    TransportFixture f;
    // No block is rendered and the clock is not started: the length follows from tempo, rate and
    // grid alone, 24000 / 4 = 6000 samples, and doubles to 12000 with multiplier 2.
    f.eval ("TransportHandler.setEnableGrid (true, " + juce::String (sixteenthIndex) + ")");
    EXPECT_EQ ((double) f.eval ("TransportHandler.getGridLengthInSamples()"), 6000.0);

    f.eval ("TransportHandler.setLocalGridMultiplier (2)");
    EXPECT_EQ ((double) f.eval ("TransportHandler.getGridLengthInSamples()"), 12000.0);
}

} // namespace transport_handler_tests
} // namespace orvo
