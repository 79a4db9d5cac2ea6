#include "lattix/editor/DefaultParameterNodeComponent.h"
#include "lattix/editor/DspNetworkGraph.h"
#include "language/interpreter/AssignableObject.h"
#include "lattix/editor/PropertyEditor.h"
#include "tests/lattix/editor/EditorTestRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <thread>

using namespace lattix;
using namespace edtest;

namespace
{
juce::var call (const juce::var& object, const char* name, juce::Array<juce::var> args)
{
    auto* o = dynamic_cast<orvo::ApiClass*> (object.getObject());
    int slot = -1, numArgs = -1;

    if (o == nullptr || ! o->findFunction (name, slot, numArgs))
        return "missing";

    return o->callFunction (slot, args.getRawDataPointer(), args.size());
}

/** Runs work on another thread and step on this one until the work is done; returns the
    number of steps.
*/
int repeatWhileWorking (const std::function<void()>& work, const std::function<void()>& step)
{
    std::atomic<bool> started { false }, finished { false };

    std::thread worker ([&]
    {
        while (! started)
            std::this_thread::yield();

        work();
        finished = true;
    });

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 120000.0;
    int numSteps = 0;

    do
    {
        started = true;
        step();
        ++numSteps;
    }
    while (! finished && juce::Time::getMillisecondCounterHiRes() < deadline);

    worker.join();
    return numSteps;
}
} // namespace

// A script edits the network on its own thread (each edit tells the trees' listeners there)
// while the message thread opens and closes editors that join and leave the same listener
// lists: the two never change and walk a list at once, whichever editor and script edit meet.
// No message is delivered meanwhile, so only the joins and leaves meet the edits.
TEST (NodeEditorConcurrency, EditorsOpenedAndClosedWhileAScriptEditsTheNetworkJoinItsTreesSafely)
{
    // the editors are given the gain; the network's own node list is the script's to change
    using Editor = std::function<std::unique_ptr<juce::Component> (DspNetwork&, NodeBase&)>;
    using Edit = std::function<void (const juce::var& network, int i)>;

    const Editor graph = [] (DspNetwork& n, NodeBase&) -> std::unique_ptr<juce::Component> { return std::make_unique<DspNetworkGraph> (&n); };
    const Editor gainComponent = [] (DspNetwork&, NodeBase& g) -> std::unique_ptr<juce::Component>
    {
        return std::make_unique<DefaultParameterNodeComponent> (&g);
    };
    const Editor gainProperties = [] (DspNetwork&, NodeBase& g) -> std::unique_ptr<juce::Component>
    {
        return std::make_unique<PropertyEditor> (&g, false, g.getValueTree(), juce::Array<juce::Identifier>(), true);
    };

    const Edit colour = [] (const juce::var& net, int i)
    {
        call (call (net, "get", { "g" }), "set", { juce::var ("NodeColour"), juce::var (i % 2 == 0 ? "0xff2040a0" : "0xffa04020") });
    };
    const Edit comment = [] (const juce::var& net, int i)
    {
        call (call (net, "get", { "g" }), "set", { juce::var ("Comment"), juce::var (juce::String (i % 2)) });
    };
    // the node moves between two chains: children leave and join below the network's root
    const Edit move = [] (const juce::var& net, int i)
    {
        call (call (net, "get", { "m" }), "setParent", { call (net, "get", { i % 2 == 0 ? "b" : "a" }), juce::var (-1) });
    };

    // the same move through the subscript of the chain it goes into
    const Edit assign = [] (const juce::var& net, int i)
    {
        const auto target = call (net, "get", { i % 2 == 0 ? "b" : "a" });

        if (auto* container = dynamic_cast<orvo::AssignableObject*> (target.getObject()))
            container->assign (0, call (net, "get", { "m" }));
    };

    // a parameter's value and range, stored into its tree by the script
    const Edit parameterValue = [] (const juce::var& net, int i)
    {
        call (call (call (net, "get", { "g" }), "getParameter", { "Gain" }), "setValueSync", { juce::var (-(double) (i % 50)) });
    };
    const Edit parameterRange = [] (const juce::var& net, int i)
    {
        call (call (call (net, "get", { "g" }), "getParameter", { "Gain" }), "setRangeProperty", { juce::var ("MinValue"), juce::var (-100.0 - (double) (i % 2)) });
    };

    const Edit parameterData = [] (const juce::var& net, int i)
    {
        auto* values = new juce::DynamicObject();
        values->setProperty ("g.Gain", -(double) (i % 50));
        call (net, "setParameterDataFromJSON", { juce::var (values) });
    };

    // a comment stored and taken back by the script's undo
    const Edit undo = [] (const juce::var& net, int i)
    {
        call (call (net, "get", { "g" }), "set", { juce::var ("Comment"), juce::var (juce::String (i)) });
        call (net, "undo", {});
    };

    struct Case { const char* name; Editor editor; Edit edit; bool undoable = false; };
    const Case cases[] = {
        { "graph beside a colour",            graph,          colour },
        { "node beside a comment",            gainComponent,  comment },
        { "node beside a moving node",        gainComponent,  move },
        { "node beside a subscript move",     gainComponent,  assign },
        { "node beside a parameter value",    gainComponent,  parameterValue },
        { "node beside a parameter range",    gainComponent,  parameterRange },
        { "node beside parameter data",       gainComponent,  parameterData },
        { "node beside an undo",              gainComponent,  undo, true },
        { "properties beside a colour",       gainProperties, colour },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GraphRig rig (makeNode ("container.chain", "net", {
            makeNode ("container.chain", "a", { nettest::makeLinearGain ("m") }),
            makeNode ("container.chain", "b"),
            nettest::makeLinearGain ("g") }));
        rig.graph = nullptr;
        const juce::var net (rig.network);
        auto* gain = rig.node ("g");
        ASSERT_NE (gain, nullptr);
        rig.network->setUndoEnabled (c.undoable);
        std::atomic<int> editorsMade { 0 };

        const auto numEditors = repeatWhileWorking ([&]
        {
            for (int i = 1; i <= 300 || editorsMade.load() < 30; ++i)
                c.edit (net, i);
        },
        [&]
        {
            auto editor = c.editor (*rig.network, *gain);
            ASSERT_NE (editor, nullptr);
            ++editorsMade;
        });

        EXPECT_GE (numEditors, 30);
        orvo::testing::runMessageLoopFor (20);
    }
}

// An editor that stays open follows what a script stores on its own thread, on the message
// thread: the header's colour (painted there) and the node's tree agree once delivered.
TEST (NodeEditorConcurrency, AColourStoredByAScriptReachesTheOpenHeaderOnTheMessageThread)
{
    GraphRig rig (makeNode ("container.chain", "net", { nettest::makeLinearGain ("g") }));
    const juce::var net (rig.network);
    auto* c = rig.component ("g");
    ASSERT_NE (c, nullptr);

    std::atomic<bool> paintedOffTheMessageThread { false };
    auto& counter = WholeRepaintCounter::install (c->header);
    c->header.setVisible (true);

    std::thread ([&] { call (call (net, "get", { "g" }), "set", { juce::var ("NodeColour"), juce::var ("0xff20c040") }); }).join();
    paintedOffTheMessageThread = counter.offMessageThread;
    EXPECT_NE (c->header.headerColour, juce::Colour (0xff20c040)) << "nothing inside the script's store";

    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return c->header.headerColour == juce::Colour (0xff20c040); }));
    EXPECT_FALSE (paintedOffTheMessageThread.load());
    EXPECT_FALSE (counter.offMessageThread);
    c->header.setCachedComponentImage (nullptr);
}

// A script's long edit holds the write side of the network's tree lock on its own thread while
// the message thread lays out an open node (its header looks up what drives the bypass): the
// header comes back to it later, and a message posted behind the layout gets through while the
// edit still runs.
TEST (NodeEditorConcurrency, ALongEditOnAnotherThreadDoesNotHoldTheMessageThreadInAHeaderLayout)
{
    GraphRig rig (makeNode ("container.chain", "net", { nettest::makeLinearGain ("g") }));
    auto* c = rig.component ("g");
    ASSERT_NE (c, nullptr);
    rig.settle();

    const auto lock = rig.network->getTreeLock();
    ASSERT_NE (lock, nullptr);
    std::atomic<bool> writerHolds { false }, messageThrough { false }, throughDuringEdit { false };

    std::thread script ([&]
    {
        const orvo::SpinReadWriteLock::ScopedWriteLock wl (*lock);
        writerHolds = true;

        // the edit lasts until the message thread got through, or 5 s when it is held
        for (int i = 0; i < 5000 && ! messageThrough.load(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        throughDuringEdit = messageThrough.load();
    });

    while (! writerHolds.load())
        std::this_thread::yield();

    juce::MessageManager::callAsync ([&] { c->header.setSize (c->header.getWidth() + 10, c->header.getHeight()); });
    juce::MessageManager::callAsync ([&] { messageThrough = true; });

    orvo::testing::runMessageLoopUntil ([&] { return messageThrough.load(); }, 10000);
    script.join();
    rig.settle();

    EXPECT_TRUE (throughDuringEdit.load());
    EXPECT_TRUE (c->header.powerButton.isVisible()) << "the header looked again once the edit was over";
}

// Headers laid out again and again through a script's long edit (a window being resized) look
// up the bypass source once the edit is over: the message thread idles meanwhile instead of
// retrying the tree lock as fast as it can.
TEST (NodeEditorConcurrency, HeadersLaidOutThroughALongEditWaitForItWithoutSpinningTheMessageThread)
{
    GraphRig rig (makeNode ("container.chain", "net", { nettest::makeLinearGain ("g") }));
    auto* c = rig.component ("g");
    ASSERT_NE (c, nullptr);
    rig.settle();

    const auto lock = rig.network->getTreeLock();
    ASSERT_NE (lock, nullptr);
    std::atomic<bool> writerHolds { false }, editOver { false };

    std::thread script ([&]
    {
        const orvo::SpinReadWriteLock::ScopedWriteLock wl (*lock);
        writerHolds = true;
        std::this_thread::sleep_for (std::chrono::milliseconds (600));
        editOver = true;
    });

    while (! writerHolds.load())
        std::this_thread::yield();

    const auto threadCpuMs = []
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
    };

    const auto cpuBefore = threadCpuMs();
    const auto wallBefore = juce::Time::getMillisecondCounterHiRes();

    for (int i = 0; i < 20; ++i)
        c->header.setSize (c->header.getWidth() + 1, c->header.getHeight());

    orvo::testing::runMessageLoopUntil ([&] { return editOver.load(); }, 10000);

    const auto cpuUsed = threadCpuMs() - cpuBefore;
    const auto wall = juce::Time::getMillisecondCounterHiRes() - wallBefore;
    script.join();
    rig.settle();

    EXPECT_LT (cpuUsed, wall * 0.5) << "the message thread was busy for " << cpuUsed << " of " << wall << " ms";
    EXPECT_TRUE (c->header.powerButton.isVisible());
}
