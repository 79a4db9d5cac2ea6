#include "tests/realtime/support/NotesUnderWatch.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"
#include "tests/scripting/broadcasters/ModulationMatrixFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace orvo
{

// The matrix reads a MIDI callback may make: whether a pair can connect, a connection's
// property (present, missing, or no property at all) and the selection of a source nobody
// listens to. None allocates or waits on the audio thread.
TEST (ScriptModulationMatrixRealtime, MatrixReadsInMidiCallbacksNeitherAllocateNorBlock)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::ModulationMatrixInstrument s (R"(
        reg sum = 0;
        mm.connect("LFO1", "Matrix", true);
    )", "Container", R"(
        sum += mm.canConnect("LFO1", "Matrix") + mm.canConnect("LFO2", "Matrix") + mm.canConnect("Nope", "Matrix");
        sum += mm.getConnectionProperty("LFO1", "Matrix", "Intensity");
        sum += mm.getConnectionProperty("LFO1", "Matrix", "Foo") == undefined;
        sum += mm.getConnectionProperty("LFO2", "KnobTarget", "Mode") == undefined;
        mm.setCurrentlySelectedSource("LFO2");
    )");

    ASSERT_EQ (s.describeConnections(), "0:Matrix");
    s.prepare();

    constexpr int numBlocks = 400;
    auto blocks = testing::makeNoteBlocks (numBlocks, 4);

    // The first blocks size what the engine keeps for later ones.
    const auto counts = testing::playUnderWatch (s.instrument, blocks, testing::ModulationMatrixInstrument::blockSize, { 16, 4 });

    // The engine's own look at the message thread is not the matrix's concern.
    const auto problems = testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_EQ (counts.allocations, 0) << problems;
    EXPECT_EQ (counts.deallocations, 0) << problems;
    EXPECT_EQ (counts.lockWaits, 0) << problems;
    EXPECT_EQ (problems, "");
    EXPECT_GT ((double) s.evaluateLocked ("sum"), 0.0) << "the callbacks ran";
    EXPECT_EQ (std::get<0> (s.container->selectionBroadcaster.getLastValue()), 1);
}

} // namespace orvo

namespace orvo
{

// The matrix changes (a job for the scripting thread, an undo step, a decoded tree, stored
// properties, a new callback and its listener), the reads that build an answer while the
// script thread may write what they read (the Base64 text, the properties, the modulation
// display) and the reports of a selection while selectable sources are off all allocate:
// a MIDI callback on the audio thread is refused them, with a report that allocates nothing
// there and is read later, and the matrix stays as it was.
TEST (ScriptModulationMatrixRealtime, MatrixChangesInMidiCallbacksAreRefusedWithoutAllocating)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    struct Case { const char* call; const char* report; };
    const Case cases[] = {
        { "mm.connect(\"LFO2\", \"Matrix\", true);", "Matrix changes can't be run on the audio thread" },
        { "mm.connect(\"LFO1\", \"Matrix\", false);", "Matrix changes can't be run on the audio thread" },
        { "mm.clearAllConnections(\"\");", "Matrix changes can't be run on the audio thread" },
        { "mm.clearAllConnections(\"Matrix\");", "Matrix changes can't be run on the audio thread" },
        { "mm.fromBase64(saved);", "Matrix changes can't be run on the audio thread" },
        { "mm.setConnectionProperty(\"LFO1\", \"Matrix\", \"Intensity\", 0.25);", "Matrix changes can't be run on the audio thread" },
        { "mm.setMatrixModulationProperties(enable);", "Matrix changes can't be run on the audio thread" },
        { "mm.setCurrentlySelectedSource(\"LFO2\");", "Selectable sources are disabled" },
        { "mm.setConnectionCallback(onConnection);", "Matrix changes can't be run on the audio thread" },
        { "mm.setEditCallback(items, onConnection);", "Matrix changes can't be run on the audio thread" },
        { "mm.setSourceSelectionCallback(onConnection);", "Matrix changes can't be run on the audio thread" },
        { "mm.setDragCallback(onConnection);", "Matrix changes can't be run on the audio thread" },
        { "if (mm.toBase64() != \"\") calls += 100;", "Matrix changes can't be run on the audio thread" },
        { "if (mm.getMatrixModulationProperties() != undefined) calls += 100;", "Matrix changes can't be run on the audio thread" },
        { "if (mm.getModulationDisplayData(\"Matrix\") != undefined) calls += 100;", "Matrix changes can't be run on the audio thread" },
    };

    for (const auto& c : cases)
    {
        testing::ModulationMatrixInstrument s (R"(
            const var props = { "SelectableSources": false };
            const var enable = { "SelectableSources": true };
            const var items = ["A"];
            mm.connect("LFO1", "Matrix", true);
            mm.connect("LFO2", "KnobTarget", true);
            const var saved = mm.toBase64();
            mm.clearAllConnections("KnobTarget");
            mm.setMatrixModulationProperties(props);
            reg calls = 0;
        )", "Container", juce::String (c.call) + "\ncalls++;");

        ASSERT_EQ (s.describeConnections(), "0:Matrix") << c.call;
        const auto before = s.connections().createCopy();
        auto* mm = s.object();
        ASSERT_NE (mm, nullptr);
        const auto numReportsBefore = mm->getErrorReports().size();
        s.prepare();

        juce::AudioSampleBuffer audio (2, testing::ModulationMatrixInstrument::blockSize);
        testing::RealtimeCounts counts;
        testing::RenderThread renderThread;

        renderThread.run ([&]
        {
            for (int i = 0; i < 8; ++i)
            {
                juce::MidiBuffer warmUp;
                warmUp.ensureSize (1024);
                s.instrument.processBlock (audio, warmUp);
            }

            std::vector<juce::MidiBuffer> blocks (64);

            for (size_t i = 0; i < blocks.size(); ++i)
            {
                blocks[i].ensureSize (1024);

                if (i % 4 == 0)
                    blocks[i].addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 16);
                else if (i % 4 == 2)
                    blocks[i].addEvent (juce::MidiMessage::noteOff (1, 60), 16);
            }

            testing::RealtimeWatch::forgetCallSites();
            const testing::RealtimeWatch watch;

            for (auto& midi : blocks)
                s.instrument.processBlock (audio, midi);

            counts = watch.getCounts();
        });

        const auto problems = testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        EXPECT_EQ (counts.allocations, 0) << c.call << "\n" << problems;
        EXPECT_EQ (counts.deallocations, 0) << c.call << "\n" << problems;
        EXPECT_EQ (counts.lockWaits, 0) << c.call << "\n" << problems;
        EXPECT_EQ (problems, "") << c.call;
        EXPECT_EQ ((int) s.evaluateLocked ("calls"), 16) << c.call << ": the callback went on after the refusal";

        // Nothing was changed, now or later on the scripting thread.
        testing::runMessageLoopFor (100);
        EXPECT_TRUE (s.connections().isEquivalentTo (before)) << c.call << ": " << s.describeConnections();
        EXPECT_FALSE (s.container->getMatrixProperties().selectableSources) << c.call;
        EXPECT_EQ (s.container->editBroadcaster.getNumListeners() + s.container->selectionBroadcaster.getNumListeners()
                       + s.container->dragBroadcaster.getNumListeners(), 0) << c.call << ": a listener was added";
        EXPECT_TRUE (s.container->getMatrixEditItems().isEmpty()) << c.call;

        const auto reports = mm->getErrorReports();
        EXPECT_EQ (reports.size(), numReportsBefore + 1) << c.call << ": " << reports.joinIntoString ("|");
        EXPECT_EQ (reports[reports.size() - 1], c.report) << c.call;
    }
}

} // namespace orvo

namespace orvo
{

// The reads and a selection heard by a listener, in a note callback, while another thread
// runs script code (it holds the script lock): the reads give nothing rather than waiting,
// and the listener is called at once on the audio thread rather than queued, which would
// allocate.
TEST (ScriptModulationMatrixRealtime, MidiCallbacksStayCleanWhileAnotherThreadRunsScriptCode)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::ModulationMatrixInstrument s (R"(
        reg selections = 0;
        reg found = 0;
        function onSelect(id) { selections++; }
        mm.setSourceSelectionCallback(onSelect);
        mm.connect("LFO1", "Matrix", true);
    )", "Container", R"(
        if (mm.getConnectionProperty("LFO1", "Matrix", "Intensity") != undefined) found++;
        if (mm.canConnect("LFO2", "Matrix")) found++;
        mm.setCurrentlySelectedSource("LFO2");
    )");

    ASSERT_EQ (s.describeConnections(), "0:Matrix");
    ASSERT_EQ ((int) s.evaluateLocked ("selections"), 1) << "the selection at registration";
    s.prepare();

    juce::AudioSampleBuffer audio (2, testing::ModulationMatrixInstrument::blockSize);
    testing::RealtimeCounts counts;
    std::vector<juce::MidiBuffer> blocks (64);

    for (size_t i = 0; i < blocks.size(); ++i)
    {
        blocks[i].ensureSize (1024);

        if (i % 4 == 0)
            blocks[i].addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 16);
        else if (i % 4 == 2)
            blocks[i].addEvent (juce::MidiMessage::noteOff (1, 60), 16);
    }

    {
        const juce::ScopedLock scriptRuns (s.instrument.getLockForType (LockHelpers::ScriptLock));
        testing::RenderThread renderThread;

        renderThread.run ([&]
        {
            for (int i = 0; i < 8; ++i)
            {
                juce::MidiBuffer warmUp;
                warmUp.ensureSize (1024);
                s.instrument.processBlock (audio, warmUp);
            }

            testing::RealtimeWatch::forgetCallSites();
            const testing::RealtimeWatch watch;

            for (auto& midi : blocks)
                s.instrument.processBlock (audio, midi);

            counts = watch.getCounts();
        });
    }

    const auto problems = testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_EQ (counts.allocations, 0) << problems;
    EXPECT_EQ (counts.deallocations, 0) << problems;
    EXPECT_EQ (counts.lockWaits, 0) << problems;
    EXPECT_EQ (problems, "");
    EXPECT_EQ ((int) s.evaluateLocked ("found"), 0) << "the reads met the script lock taken";
    EXPECT_EQ ((int) s.evaluateLocked ("selections"), 17) << "every selection was heard at once";
}

} // namespace orvo

namespace orvo
{

// A MIDI callback that gives a variable another value drops the last reference to the matrix it
// held: the object is neither destroyed (its listeners, its preset part, its callbacks) nor
// freed on the audio thread, and goes soon after off it.
TEST (ScriptModulationMatrixRealtime, MatrixDroppedInAMidiCallbackIsDestroyedOffTheAudioThread)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::ModulationMatrixInstrument s (R"(
        var spare = Engine.createModulationMatrix("Container");
        function onSelect(id) {}
        spare.setSourceSelectionCallback(onSelect);
        spare.setConnectionCallback(onConnection);
    )", "Container", R"(
        spare = 0;
    )");

    juce::WeakReference<ConstScriptingObject> spare (dynamic_cast<ConstScriptingObject*> (s.evaluateLocked ("spare").getObject()));
    ASSERT_NE (spare.get(), nullptr);
    ASSERT_EQ (s.container->selectionBroadcaster.getNumListeners(), 1);
    s.prepare();

    juce::AudioSampleBuffer audio (2, testing::ModulationMatrixInstrument::blockSize);
    testing::RealtimeCounts counts;
    testing::RenderThread renderThread;

    renderThread.run ([&]
    {
        for (int i = 0; i < 8; ++i)
        {
            juce::MidiBuffer warmUp;
            warmUp.ensureSize (1024);
            s.instrument.processBlock (audio, warmUp);
        }

        juce::MidiBuffer midi;
        midi.ensureSize (1024);
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 16);

        testing::RealtimeWatch::forgetCallSites();
        const testing::RealtimeWatch watch;
        s.instrument.processBlock (audio, midi);
        counts = watch.getCounts();
    });

    const auto problems = testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_EQ (counts.allocations, 0) << problems;
    EXPECT_EQ (counts.deallocations, 0) << problems;
    EXPECT_EQ (counts.lockWaits, 0) << problems;
    EXPECT_EQ (problems, "");
    EXPECT_EQ ((int) s.evaluateLocked ("spare"), 0) << "the note callback ran";

    for (int i = 0; i < 100 && spare != nullptr; ++i)
        testing::runMessageLoopFor (20);

    EXPECT_EQ (spare.get(), nullptr) << "the dropped matrix was destroyed later";
    EXPECT_EQ (s.container->selectionBroadcaster.getNumListeners(), 0);
}

} // namespace orvo

namespace orvo
{

// The instrument closes before the message thread came to the matrix a MIDI callback dropped:
// the controller destroys it while its services still exist.
TEST (ScriptModulationMatrixRealtime, MatrixDroppedInAMidiCallbackGoesWithAnInstrumentClosedFirst)
{
    auto s = std::make_unique<testing::ModulationMatrixInstrument> (R"(
        var spare = Engine.createModulationMatrix("Container");
        function onSelect(id) {}
        spare.setSourceSelectionCallback(onSelect);
    )", "Container", "spare = 0;");

    juce::WeakReference<ConstScriptingObject> spare (dynamic_cast<ConstScriptingObject*> (s->evaluateLocked ("spare").getObject()));
    ASSERT_NE (spare.get(), nullptr);
    s->prepare();

    juce::AudioSampleBuffer audio (2, testing::ModulationMatrixInstrument::blockSize);
    testing::RenderThread renderThread;

    renderThread.run ([&]
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 16);
        s->instrument.processBlock (audio, midi);
    });

    ASSERT_EQ ((int) s->evaluateLocked ("spare"), 0) << "the note callback ran";
    s.reset();
    EXPECT_EQ (spare.get(), nullptr);
}

} // namespace orvo

namespace orvo
{

// An editor's selection, on the message thread, runs a callback that hands over to its successor
// while a MIDI callback's selection runs the old function on the audio thread (it does not wait
// for the script lock the editor's call holds): the old holder is not freed there when that
// call ends after the editor's.
TEST (ScriptModulationMatrixRealtime, ACallbackReplacedWhileTheAudioThreadRunsItIsNotFreedThere)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::ModulationMatrixInstrument s (R"(
        reg started = 0;
        reg editorCount = 0;
        reg audioCount = 0;
        reg seconds = 0;
        function second(id) { seconds++; }
        function first(id)
        {
            if (id == "LFO2")
            {
                started = 1;
                while (audioCount == 0 && editorCount < 50000000) editorCount++;
                mm.setSourceSelectionCallback(second);
            }

            if (id == "LFO1" && started == 1)
                while (audioCount < 200000) audioCount++;
        }
        mm.setSourceSelectionCallback(first);
    )", "Container", "mm.setCurrentlySelectedSource(\"LFO1\");");

    s.prepare();
    juce::AudioSampleBuffer audio (2, testing::ModulationMatrixInstrument::blockSize);
    testing::RealtimeCounts counts;
    std::atomic<bool> warm { false };
    testing::RenderThread renderThread;

    std::thread editor ([&]
    {
        while (! warm.load())
            std::this_thread::yield();

        s.container->selectionBroadcaster.sendMessage (juce::sendNotificationSync, 1, juce::String ("LFO2"));
    });

    renderThread.run ([&]
    {
        for (int i = 0; i < 8; ++i)
        {
            juce::MidiBuffer warmUp;
            warmUp.ensureSize (1024);
            s.instrument.processBlock (audio, warmUp);
        }

        juce::MidiBuffer midi;
        midi.ensureSize (1024);
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 16);

        testing::RealtimeWatch::forgetCallSites();
        warm = true;

        // The note arrives while the editor's call runs (it holds the script lock), which
        // waits for the audio thread to enter the same function before it replaces it.
        for (int i = 0; i < 20000 && (int) s.evaluate ("started") == 0; ++i)
            std::this_thread::sleep_for (std::chrono::microseconds (100));

        const testing::RealtimeWatch watch;
        s.instrument.processBlock (audio, midi);
        counts = watch.getCounts();
    });

    editor.join();

    const auto problems = testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    // Two threads in one function make the engine take a second scope: not the matrix's concern.
    EXPECT_FALSE (problems.contains ("_Sp_counted_ptr_inplace<orvo::WeakCallbackHolder")) << "a holder was freed there\n" << problems;
    EXPECT_EQ ((int) s.evaluateLocked ("audioCount"), 200000) << "the audio thread's call ran";
    EXPECT_EQ ((int) s.evaluateLocked ("seconds"), 1) << "the successor was called at registration";
}

} // namespace orvo
