#include "engine/foundation/threading/ObjectCallsOfThread.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "scripting/components/ScriptComponentEditBroadcaster.h"
#include "scripting/components/ScriptTableListModel.h"
#include "scripting/components/ScriptedViewport.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTilePopup.h"
#include "ui/floating_tiles/JSONEditor.h"

#include <atomic>
#include <functional>
#include <thread>

namespace orvo::testing
{
namespace
{
using Component = ScriptingApi::Content::ScriptComponent;

const juce::String knobScript = R"(
const var k0 = Content.addKnob("K0", 0, 0);
const var k1 = Content.addKnob("K1", 10, 0);
const var k2 = Content.addKnob("K2", 20, 0);
)";
} // namespace

// The editing tools select components and change their properties on the message thread
// while the script thread rebuilds the components from the same property tree: the tree is
// never written and read at once, and every rebuild empties the selection on the message
// thread.
TEST (ScriptComponentEditBroadcasterConcurrency, EditsOnTheMessageThreadMeetRebuildsOnTheScriptThread)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (knobScript)).r.wasOk());

    auto* b = s.instrument.getScriptComponentEditBroadcaster();
    ASSERT_NE (b, nullptr);
    auto* content = s.script->getScriptingContent();

    // What a tool holds: the components it was shown before the rebuilds started.
    juce::ReferenceCountedArray<Component> shown;

    for (int i = 0; i < content->getNumComponents(); ++i)
        shown.add (content->getComponentByIndex (i));

    constexpr int numRebuilds = 40;
    std::atomic<int> rebuildsDone { 0 };

    std::thread scriptThread ([&]
    {
        for (int i = 0; i < numRebuilds; ++i)
        {
            {
                const LockHelpers::ScopedTypeLock sl (&s.instrument, LockHelpers::ScriptLock);
                content->rebuildComponents();
            }

            rebuildsDone.fetch_add (1);
            std::this_thread::yield();
        }
    });

    int round = 0;

    while (rebuildsDone.load() < numRebuilds)
    {
        auto* c = shown.getUnchecked (round % shown.size()).get();
        b->setSelection (c);
        b->getUndoManager().beginNewTransaction();
        b->setScriptComponentPropertyForSelection ("x", 100 + round);
        b->setScriptComponentPropertyDelta (c, "y", 1);
        b->undo (true);
        b->setScriptComponentPropertyWithoutUndo (c, "tooltip", juce::String (round));
        runMessageLoopFor (1);
        ++round;
    }

    scriptThread.join();

    EXPECT_TRUE (runMessageLoopUntil ([&] { return b->getNumSelected() == 0; }))
        << "the last rebuild's message empties the selection";

    const auto tree = content->getContentProperties();
    ASSERT_EQ (tree.getNumChildren(), 3);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (tree.getChild (i)["id"].toString(), "K" + juce::String (i));

    EXPECT_EQ (content->getNumComponents(), 3);
    EXPECT_GT (round, 0);
}

// A script thread that holds the script lock and asks for the message manager's lock meets
// an edit on the message thread that waits for the script lock: the script's request gives
// up with its error, so that the edit goes through and neither thread waits for ever.
TEST (ScriptComponentEditBroadcasterConcurrency, AnEditDoesNotDeadlockWithAScriptThatLocksTheMessageThread)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (knobScript)).r.wasOk());

    auto* b = s.instrument.getScriptComponentEditBroadcaster();
    ASSERT_NE (b, nullptr);
    Component::Ptr knob (s.script->getScriptingContent()->getComponentByIndex (0));
    ASSERT_NE (knob, nullptr);

    std::atomic<bool> holdsScriptLock { false };
    juce::Result scriptResult = juce::Result::ok();

    std::thread scriptThread ([&]
    {
        const LockHelpers::ScopedTypeLock sl (&s.instrument, LockHelpers::ScriptLock);
        holdsScriptLock.store (true);

        // Let the message thread start waiting for the script lock first.
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        scriptResult = s.script->getScriptEngine()->execute ("var lockedX = 0; { .lock(0); lockedX = 1; }");
    });

    while (! holdsScriptLock.load())
        std::this_thread::yield();

    b->setScriptComponentPropertyWithoutUndo (knob.get(), "x", 42, false);
    scriptThread.join();

    EXPECT_EQ ((int) knob->getScriptObjectProperty ("x"), 42);
    EXPECT_EQ (scriptResult.getErrorMessage(), "Error at acquiring MessageLock");
}

// The row editor of a table viewport replaces the rows under the script lock: applying it
// while a script thread holds that lock and asks for the message thread finishes too.
TEST (ScriptComponentEditBroadcasterConcurrency, ApplyingTheRowEditorDoesNotDeadlockWithAScriptThatLocksTheMessageThread)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (R"(
const var vp = Content.addViewport("Table", 0, 0);
vp.setTableMode({ "MultiColumnMode": false });
vp.setTableRowData([{ "name": "a" }]);
)")).r.wasOk());

    auto* b = s.instrument.getScriptComponentEditBroadcaster();
    auto* table = dynamic_cast<ScriptingApi::Content::ScriptedViewport*> (s.script->getScriptingContent()->getComponentById ("Table"));
    ASSERT_NE (table, nullptr);

    FloatingTile tile (&s.instrument, nullptr);
    tile.setSize (800, 600);
    juce::Component inside;
    inside.setBounds (10, 10, 50, 50);
    tile.addAndMakeVisible (inside);

    b->setSelection (table);
    ASSERT_TRUE (b->showSpecialEditor (&inside));
    auto* editor = dynamic_cast<JSONEditor*> (tile.getCurrentPopup()->getComponent());
    ASSERT_NE (editor, nullptr);
    editor->getDocument().replaceAllContent (R"([{"name": "b"}, {"name": "c"}])");

    std::atomic<bool> holdsScriptLock { false };
    juce::Result scriptResult = juce::Result::ok();

    std::thread scriptThread ([&]
    {
        const LockHelpers::ScopedTypeLock sl (&s.instrument, LockHelpers::ScriptLock);
        holdsScriptLock.store (true);
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        scriptResult = s.script->getScriptEngine()->execute ("{ .lock(0); }");
    });

    while (! holdsScriptLock.load())
        std::this_thread::yield();

    EXPECT_TRUE (editor->applyChanges());
    scriptThread.join();

    EXPECT_EQ (table->getTableModel()->getNumRows(), 2);
    EXPECT_EQ (scriptResult.getErrorMessage(), "Error at acquiring MessageLock");
    tile.showComponentInPopup (nullptr, nullptr, {});
}

// An edit on the message thread inside a call into an object that goes, while another thread
// holds the script lock: the wait gives way and the edit is left out. Before, the wait threw
// "Error at acquiring ScriptLock: the called object goes" out of every edit into the interface.
TEST (ScriptComponentEditBroadcasterConcurrency, AnEditInACallIntoAGoingObjectGivesWayWithoutThrowing)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (knobScript)).r.wasOk());

    auto* b = s.instrument.getScriptComponentEditBroadcaster();
    ASSERT_NE (b, nullptr);
    Component::Ptr knob (s.script->getScriptingContent()->getComponentByIndex (0));
    ASSERT_NE (knob, nullptr);
    b->setSelection (knob.get());

    std::atomic<bool> holdsScriptLock { false }, editsDone { false };

    std::thread holder ([&]
    {
        const LockHelpers::ScopedTypeLock sl (&s.instrument, LockHelpers::ScriptLock);
        holdsScriptLock.store (true);

        while (! editsDone.load())
            std::this_thread::yield();
    });

    while (! holdsScriptLock.load())
        std::this_thread::yield();

    const std::function<void()> edits[] =
    {
        [&] { b->setScriptComponentPropertyWithoutUndo (knob.get(), "x", 42); },
        [&] { b->setScriptComponentProperty (knob.get(), "x", 43); },
        [&] { b->setScriptComponentPropertyForSelection ("x", 44); },
        [&] { b->setScriptComponentPropertyDelta (knob.get(), "x", 5); },
        [&] { b->undo (true); },
    };

    {
        const std::atomic<bool> going { true };
        const ObjectCallsOfThread::ScopedCall call (&going);

        for (size_t i = 0; i < std::size (edits); ++i)
        {
            try
            {
                edits[i]();
            }
            catch (const juce::String& error)
            {
                ADD_FAILURE() << "edit " << i << " threw: " << error;
            }
        }
    }

    editsDone.store (true);
    holder.join();

    EXPECT_EQ ((int) knob->getScriptObjectProperty ("x"), 0) << "no edit ran without the lock";

    // Outside the call the edits work again.
    b->setScriptComponentPropertyWithoutUndo (knob.get(), "x", 42);
    EXPECT_EQ ((int) knob->getScriptObjectProperty ("x"), 42);
}

// Letting go of a processor's engine on the message thread waits for the script lock too:
// a script thread that holds it and asks for the message thread gives up there as well, so
// that both threads go on.
TEST (JavascriptProcessorConcurrency, CleaningUpTheEngineDoesNotDeadlockWithAScriptThatLocksTheMessageThread)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (knobScript)).r.wasOk());

    std::atomic<bool> holdsScriptLock { false };
    juce::Result scriptResult = juce::Result::ok();

    std::thread scriptThread ([&]
    {
        const LockHelpers::ScopedTypeLock sl (&s.instrument, LockHelpers::ScriptLock);
        auto* engine = s.script->getScriptEngine();
        holdsScriptLock.store (true);

        // Let the message thread start waiting for the script lock first.
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        scriptResult = engine->execute ("{ .lock(0); }");
    });

    while (! holdsScriptLock.load())
        std::this_thread::yield();

    s.script->cleanupEngine();
    scriptThread.join();

    EXPECT_EQ (s.script->getScriptEngine(), nullptr);
    EXPECT_EQ (scriptResult.getErrorMessage(), "Error at acquiring MessageLock");
}

// Two instruments share the message thread. While it waits for the script lock of one, a
// script thread of the other that holds its own script lock and asks for the message thread
// is part of no wait with it: its request waits and is granted, not given up.
TEST (ScriptComponentEditBroadcasterConcurrency, AnEditOnOneInstrumentDoesNotCancelAnotherInstrumentsMessageLock)
{
    ScriptProcessorInstrument a, b;
    ASSERT_TRUE (a.compile (ScriptProcessorInstrument::makeScript (knobScript)).r.wasOk());
    ASSERT_TRUE (b.compile (ScriptProcessorInstrument::makeScript (knobScript)).r.wasOk());

    auto* editsOfA = a.instrument.getScriptComponentEditBroadcaster();
    Component::Ptr knob (a.script->getScriptingContent()->getComponentByIndex (0));
    ASSERT_NE (knob, nullptr);

    std::atomic<bool> aHeld { false }, bHeld { false }, bDone { false };
    juce::Result resultOfB = juce::Result::ok();

    std::thread holderOfA ([&]
    {
        const LockHelpers::ScopedTypeLock sl (&a.instrument, LockHelpers::ScriptLock);
        aHeld.store (true);
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
    });

    std::thread scriptOfB ([&]
    {
        const LockHelpers::ScopedTypeLock sl (&b.instrument, LockHelpers::ScriptLock);
        auto* engine = b.script->getScriptEngine();
        bHeld.store (true);

        // The message thread waits for the script lock of the other instrument by now.
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        resultOfB = engine->execute ("{ .lock(0); }");
        bDone.store (true);
    });

    while (! aHeld.load() || ! bHeld.load())
        std::this_thread::yield();

    editsOfA->setScriptComponentPropertyWithoutUndo (knob.get(), "x", 42, false);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return bDone.load(); }, 10000));

    holderOfA.join();
    scriptOfB.join();

    EXPECT_EQ ((int) knob->getScriptObjectProperty ("x"), 42);
    EXPECT_TRUE (resultOfB.wasOk()) << resultOfB.getErrorMessage();
}

} // namespace orvo::testing
