#include "tests/scripting/broadcasters/ModulationMatrixFixture.h"
#include "tests/scripting/processors/ScriptThreadLendingItsLock.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace orvo
{
namespace
{

using testing::ModulationMatrixInstrument;
using Matrix = ScriptingObjects::ScriptModulationMatrix;

constexpr int numRounds = 40;

/** Queues a clear and one connection behind every change asked for so far, and waits, without
    running the message loop, until the scripting thread has made them: then no change is left.
    (The message loop stays still while changes run: the controller's undo watcher reads the
    undo manager there, which the changes write on the scripting thread.) The connection left,
    LFO2 on the matrix modulator alone, is no state the tests' rounds pass through.
*/
bool waitForTheLastChange (ModulationMatrixInstrument& s, Matrix& m)
{
    {
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
        m.clearAllConnections ({});
        m.connect ("LFO2", "Matrix", true);
    }

    for (int i = 0; i < 2000; ++i)
    {
        {
            const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));

            if (s.describeConnections() == "1:Matrix")
                return true;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    return false;
}

/** A script that follows every connection change, selection and drag, and reads the matrix
    in its note callback (on the audio thread).
*/
const char* const followingScript = R"(
    var selections = 0;
    var drags = 0;
    reg reads = 0;
    function onSelect(id) { selections++; }
    function onDrag(source, target, action) { drags++; }
    mm.setConnectionCallback(onConnection);
    mm.setSourceSelectionCallback(onSelect);
    mm.setDragCallback(onDrag);
    mm.setEditCallback("Edit", onDrag);
)";

} // namespace

// The audio thread renders the matrix modulator (and reads the matrix in the note callback)
// while a script thread adds, edits, clears and restores connections, re-registers its
// callbacks and selects sources, and the message thread sends the editors' drags and edit
// choices.
TEST (ScriptModulationMatrixConcurrency, ConnectionEditsWhileTheAudioRendersAndTheEditorsSend)
{
    // The note callback reads the matrix on the audio thread.
    ModulationMatrixInstrument s (followingScript, "Container",
                                  "if (mm.canConnect(\"LFO1\", \"Matrix\")) reads++;\n"
                                  "if (mm.getConnectionProperty(\"LFO2\", \"Matrix\", \"Intensity\") != undefined) reads++;");
    auto* mm = s.object();
    ASSERT_NE (mm, nullptr);
    ASSERT_EQ (s.run ("mm.connect(\"LFO1\", \"Matrix\", true); mm.connect(\"LFO2\", \"Matrix\", true);"
                      "const var saved = mm.toBase64(); mm.clearAllConnections(\"\");"), "");

    s.prepare();

    std::atomic<bool> stop { false };
    std::atomic<bool> finite { true };
    std::atomic<int> blocks { 0 };
    std::atomic<int> finished { 0 };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, ModulationMatrixInstrument::blockSize);

        for (int i = 0; ! stop.load(); ++i)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + i % 24, 0.8f), i % 64);
            midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (i + 12) % 24), 100 + i % 64);
            s.instrument.processBlock (buffer, midi);

            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int j = 0; j < buffer.getNumSamples(); ++j)
                    if (! std::isfinite (buffer.getSample (c, j)))
                        finite = false;

            ++blocks;
        }
    });

    std::thread script ([&]
    {
        for (int i = 0; i < numRounds; ++i)
        {
            s.run ("mm.connect(\"LFO1\", \"Matrix\", true);"
                   "mm.setConnectionProperty(\"LFO1\", \"Matrix\", \"Intensity\", 0.5);"
                   "mm.connect(\"LFO2\", \"KnobTarget\", true);"
                   "mm.connect(\"LFO1\", \"Matrix\", false);"
                   "mm.setSourceSelectionCallback(onSelect);"
                   "mm.setDragCallback(onDrag);"
                   "mm.setCurrentlySelectedSource(\"LFO2\");"
                   "mm.fromBase64(saved);"
                   "var text = mm.toBase64();");

            if (i % 8 == 7)
                s.run ("mm.clearAllConnections(\"\");");

            std::this_thread::yield();
        }

        ++finished;
    });

    // The editors on the message thread (the script sends the selections: two senders of one
    // broadcaster would race on its stored value).
    for (int i = 0; finished.load() == 0; ++i)
    {
        s.container->dragBroadcaster.sendMessage (juce::sendNotificationSync, i % 2, juce::String ("Matrix"),
                                                  GlobalModulatorContainer::DragAction::Hover);
        s.container->editBroadcaster.sendMessage (juce::sendNotificationSync, 0, juce::String ("Matrix"));
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    script.join();
    EXPECT_TRUE (waitForTheLastChange (s, *mm)) << s.describeConnections();

    // The note callbacks read the matrix only while no script code runs elsewhere: a few
    // blocks with the script side at rest.
    const auto blocksAfterEdits = blocks.load();
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    while (blocks.load() < blocksAfterEdits + 50 && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    stop = true;
    audio.join();

    // The events that met the script thread at work are handed on from the message thread.
    testing::runMessageLoopUntil ([&s] { return (int) s.evaluateLocked ("drags") > 0; }, 5000);
    testing::runMessageLoopFor (100);

    EXPECT_TRUE (finite.load());
    EXPECT_GT (blocks.load(), 0);
    EXPECT_GT ((int) s.evaluateLocked ("reads"), 0);
    EXPECT_GT ((int) s.evaluateLocked ("selections"), 0);
    EXPECT_EQ (s.container->getMatrixEditItems().joinIntoString ("|"), "Edit");
    EXPECT_GT ((int) s.evaluateLocked ("drags"), 0);
    EXPECT_GT ((int) s.evaluateLocked ("heard.length"), 0);
    EXPECT_TRUE (mm->getErrorReports().isEmpty()) << mm->getErrorReports().joinIntoString ("\n");
}

// Objects made and dropped on a script thread while the message thread sends the editors'
// events and the scripting thread runs their pending changes: a dropped object is never
// called, its pending changes do nothing and its listeners are gone.
TEST (ScriptModulationMatrixConcurrency, ObjectsComingAndGoingWhileEventsAndChangesArrive)
{
    ModulationMatrixInstrument s ("var calls = 0;\nfunction count() { calls++; }\n");
    const auto count = s.evaluate ("count");
    s.prepare();

    std::atomic<bool> stop { false };
    std::atomic<int> finished { 0 };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, ModulationMatrixInstrument::blockSize);
        juce::MidiBuffer midi;

        while (! stop.load())
            s.instrument.processBlock (buffer, midi);
    });

    std::thread script ([&]
    {
        for (int i = 0; i < numRounds; ++i)
        {
            const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
            juce::ReferenceCountedObjectPtr<Matrix> m (new Matrix (s.script, s.script->getScriptEngine(), "Container"));
            m->setSourceSelectionCallback (count);
            m->setDragCallback (count);
            m->setEditCallback ("Item", count);
            m->connect ("LFO1", "Matrix", i % 2 == 0);
        }

        ++finished;
    });

    for (int i = 0; finished.load() == 0; ++i)
    {
        // No selections from here: the broadcaster's stored value, which a new selection
        // listener reads, is not guarded against a sender on another thread.
        s.container->dragBroadcaster.sendMessage (juce::sendNotificationSync, 0, juce::String ("Matrix"),
                                                  GlobalModulatorContainer::DragAction::Drop);
        s.container->editBroadcaster.sendMessage (juce::sendNotificationSync, 0, juce::String ("Matrix"));
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    script.join();

    {
        juce::ReferenceCountedObjectPtr<Matrix> last (new Matrix (s.script, s.script->getScriptEngine(), "Container"));
        EXPECT_TRUE (waitForTheLastChange (s, *last)) << s.describeConnections();
    }

    stop = true;
    audio.join();
    testing::runMessageLoopFor (100);

    EXPECT_EQ (s.container->selectionBroadcaster.getNumListeners() + s.container->editBroadcaster.getNumListeners()
                 + s.container->dragBroadcaster.getNumListeners(), 0);
}

// A script thread sets a connection's properties at once (no voice is stopped for that) while
// the note callbacks on the audio thread read the same connection: a read never overlaps a
// write, and a read that meets the script thread at work answers nothing rather than waiting.
TEST (ScriptModulationMatrixConcurrency, PropertyEditsWhileMidiCallbacksReadTheConnection)
{
    ModulationMatrixInstrument s ("reg reads = 0;\nreg misses = 0;\nmm.connect(\"LFO1\", \"Matrix\", true);\n", "Container",
                                  "if (mm.getConnectionProperty(\"LFO1\", \"Matrix\", \"Intensity\") != undefined) reads++; else misses++;\n"
                                  "if (! mm.canConnect(\"LFO1\", \"Matrix\")) reads++;");
    ASSERT_EQ (s.describeConnections(), "0:Matrix");
    s.prepare();

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, ModulationMatrixInstrument::blockSize);

        for (int i = 0; ! stop.load(); ++i)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + i % 24, 0.8f), i % 64);
            midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (i + 12) % 24), 100 + i % 64);
            s.instrument.processBlock (buffer, midi);
            ++blocks;
        }
    });

    for (int i = 0; i < 20 * numRounds; ++i)
    {
        s.run ("mm.setConnectionProperty(\"LFO1\", \"Matrix\", \"Intensity\", " + juce::String (i % 10) + " * 0.1);"
               "mm.setConnectionProperty(\"LFO1\", \"Matrix\", \"Inverted\", " + juce::String (i % 2 == 0 ? "true" : "false") + ");");

        if (i % 4 == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    // A few more blocks with the script thread at rest, so that reads went through for sure
    // (the counters are read only once the audio has stopped: the note callback writes them).
    const auto blocksAfterEdits = blocks.load();
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    while (blocks.load() < blocksAfterEdits + 50 && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    stop = true;
    audio.join();

    EXPECT_GT (blocks.load(), 0);
    EXPECT_GT ((int) s.evaluateLocked ("reads"), 0);
    EXPECT_EQ (s.describeConnections(), "0:Matrix");
}

// The editors send a drag on the message thread while a script thread, holding the script
// lock, replaces its drag callback, which needs the broadcaster that the send holds: the
// matrix's delivery may not wait for the script lock inside the send, or neither thread gets
// on. The call is made later and still heard.
TEST (ScriptModulationMatrixConcurrency, AnEditorSendMeetsAScriptThreadThatReplacesItsListener)
{
    ModulationMatrixInstrument s ("var calls = 0;\nfunction count() { calls++; }\n");
    const auto count = s.evaluate ("count");
    auto* mm = s.object();
    ASSERT_NE (mm, nullptr);

    struct EditorSide { JUCE_DECLARE_WEAK_REFERENCEABLE (EditorSide) } editor;
    std::atomic<bool> scriptLocked { false }, insideSend { false }, replaced { false };

    // Called before the matrix's listener: it lets the script thread go on while this send
    // still holds the broadcaster.
    s.container->dragBroadcaster.addListener (&editor, [&insideSend] (EditorSide&, int, juce::String, GlobalModulatorContainer::DragAction)
    {
        insideSend = true;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }, false);

    mm->setDragCallback (count);

    std::thread script ([&]
    {
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
        scriptLocked = true;

        while (! insideSend.load())
            std::this_thread::yield();

        mm->setDragCallback (count);
        replaced = true;
    });

    while (! scriptLocked.load())
        std::this_thread::yield();

    s.container->dragBroadcaster.sendMessage (juce::sendNotificationSync, 0, juce::String ("Matrix"),
                                              GlobalModulatorContainer::DragAction::Drop);
    script.join();

    EXPECT_TRUE (replaced.load());
    EXPECT_TRUE (testing::runMessageLoopUntil ([&s] { return (int) s.evaluateLocked ("calls") == 1; }, 5000))
        << "the drag is heard once the script thread is done";

    s.container->dragBroadcaster.removeListener (&editor);
}

} // namespace orvo

namespace orvo
{

// Matrices with listeners are made on the script side and dropped by the note callback on the
// audio thread, while the message thread destroys the dropped ones and the editors send
// selections: each goes on the message thread, and none is left behind.
TEST (ScriptModulationMatrixConcurrency, MatricesDroppedByMidiCallbacksGoOnTheMessageThread)
{
    ModulationMatrixInstrument s ("var spare = 0;\nvar pending = 0;\nreg drops = 0;\nfunction onSelect(id) {}\n", "Container",
                                  "if (spare != 0) { spare = 0; drops++; }");
    s.prepare();

    std::atomic<bool> stop { false };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, ModulationMatrixInstrument::blockSize);

        for (int i = 0; ! stop.load(); ++i)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + i % 24, 0.8f), i % 64);
            midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (i + 12) % 24), 100 + i % 64);
            s.instrument.processBlock (buffer, midi);
        }
    });

    std::vector<juce::WeakReference<ConstScriptingObject>> made;

    for (int i = 0; i < numRounds; ++i)
    {
        {
            const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
            EXPECT_EQ (s.run ("pending = Engine.createModulationMatrix(\"Container\");\npending.setSourceSelectionCallback(onSelect);"), "");
            made.emplace_back (dynamic_cast<ConstScriptingObject*> (s.evaluate ("pending").getObject()));

            // The note callback reads the variable: it is written while no block renders.
            const juce::ScopedLock al (s.instrument.getLockForType (LockHelpers::AudioLock));
            EXPECT_EQ (s.run ("spare = pending;\npending = 0;"), "");
        }

        s.container->selectionBroadcaster.sendMessage (juce::sendNotificationSync, i % 2, juce::String (i % 2 == 0 ? "LFO1" : "LFO2"));
        testing::runMessageLoopUntil ([&s]
        {
            const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
            const juce::ScopedLock al (s.instrument.getLockForType (LockHelpers::AudioLock));
            return s.evaluate ("spare") == juce::var (0);
        }, 5000);
        testing::runMessageLoopFor (5);
    }

    stop = true;
    audio.join();

    EXPECT_TRUE (testing::runMessageLoopUntil ([&made]
    {
        return std::all_of (made.begin(), made.end(), [] (const auto& w) { return w.get() == nullptr; });
    }, 10000)) << "every dropped matrix was destroyed";

    EXPECT_EQ ((int) s.evaluateLocked ("drops"), numRounds);
    EXPECT_EQ (s.container->selectionBroadcaster.getNumListeners(), 0);
}

// A knob on the matrix modulator asks the matrix for its display and drags the intensity
// through the interface's query, and a matrix editor's connection reaches the script's
// callback, all inside a call the script thread waits for while it holds and lends the
// script lock. Before the matrix's try borrowed, the callback was refused the lent lock and
// only queued behind a script thread that waited meanwhile.
TEST (ScriptModulationMatrixConcurrency, TheInterfacesMatrixQueriesAndCallbacksWorkUnderTheLentScriptLock)
{
    ModulationMatrixInstrument s;
    ASSERT_EQ (s.run ("mm.setConnectionCallback(onConnection); mm.connect(\"LFO1\", \"Matrix\", true);"), "");
    s.evaluateLocked ("heard = [];");
    s.prepare();    // the matrix modulator finds its container's connections once prepared

    const auto matrixKnob = s.script->getScriptingContent()->getComponentIndex (juce::Identifier ("MatrixKnob"));
    auto query = s.script->getModulationQueryFunction (matrixKnob);
    ASSERT_NE (query, nullptr);
    const juce::NormalisableRange<double> range (0.0, 1.0);
    auto connection = s.connections().getChild (0);
    ASSERT_TRUE (connection.isValid());
    const auto startIntensity = (double) connection[MatrixIds::Intensity];
    const auto delta = startIntensity > 0.5 ? -0.9f : 0.9f;    // a third of it, away from the nearer end

    ModulationDisplayValue before, after;
    auto dragged = false;

    EXPECT_TRUE (testing::callWhileTheScriptThreadLendsItsLock (s.instrument, [&]
    {
        before = query->getDisplayValue (s.script, 0.5, range);
        dragged = query->applyIntensityDrag (s.script, true, 0.0) && query->applyIntensityDrag (s.script, false, delta);
        after = query->getDisplayValue (s.script, 0.5, range);

        juce::ValueTree c ("Connection");
        c.setProperty (MatrixIds::SourceIndex, 1, nullptr).setProperty (MatrixIds::TargetId, "Matrix", nullptr);
        s.connections().appendChild (c, nullptr);

        // Asked before the message loop runs again: a call handed on would not have run yet.
        return (int) s.evaluate ("heard.length") == 1;
    }));

    EXPECT_TRUE (before.modulationActive);
    EXPECT_TRUE (dragged);
    EXPECT_NEAR ((double) connection[MatrixIds::Intensity], startIntensity + delta * 0.333, 1.0e-4);
    EXPECT_NE (after.modMinValue, before.modMinValue) << "the display follows the drag";
    EXPECT_EQ (s.evaluateLocked ("heard[0]").toString(), "LFO2,Matrix,true");
}

} // namespace orvo
