#include "scripting/processors/ComponentDragInfo.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/matrix/MatrixIds.h"
#include "tests/scripting/processors/wrappers/InterfaceTestFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace orvo::testing
{
namespace
{
// Two panels side by side; the drag data's functions note what they were asked.
const char* const dragInterface = R"(
var dropped = [];
var validCalls = 0;
var paints = 0;
var seen = {};
const var Src = Content.addPanel("Src", 0, 0);
Src.set("width", 100);
Src.set("height", 50);
const var Target = Content.addPanel("Target", 200, 0);
Target.set("width", 100);
Target.set("height", 50);
const var Over = Content.addPanel("Over", 250, 0);
Over.set("width", 100);
Over.set("height", 50);
const var dragData = {
    "paintRoutine": function(g, state) { paints = paints + 1; g.fillAll(0xFFFF0000); },
    "dragCallback": function(valid, target) { dropped = [valid, target]; },
    "isValid": function(target) { validCalls = validCalls + 1; return target == "Target"; }
};
)";

using DragInfo = ScriptContentComponent::ComponentDragInfo;

struct DragFixture  : public InterfaceFixture
{
    void SetUp() override                       { build (dragInterface); }

    ScriptingApi::Content::ScriptComponent* component (const char* name)
    {
        return instrument.script->getScriptingContent()->getComponentById (name);
    }

    juce::var scriptValue (const juce::String& expression)  { return instrument.evaluateLocked (expression); }

    /** The drag data with some keys replaced (script expression). */
    juce::var data (const juce::String& changes = {})
    {
        return scriptValue ("(function() { var d = { \"paintRoutine\": dragData.paintRoutine, \"dragCallback\": dragData.dragCallback, "
                            "\"isValid\": dragData.isValid }; " + changes + " return d; })()");
    }

    /** Runs the drag's paint routine as the scripting thread would, then lets its drawing arrive. */
    void paintOnAnotherThread (DragInfo& d)
    {
        std::thread t ([&]
        {
            const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
            d.runPaintRoutine();
        });
        t.join();
        runMessageLoopFor (50);
    }
};

using ComponentDrag = DragFixture;
using ComponentDragConcurrency = DragFixture;
} // namespace

TEST_F (ComponentDrag, TheImageCoversTheDataAreaOrTheWholeSourceAtTheScaleOfItsTransforms)
{
    struct Case { const char* area; float scale; int width, height; };
    const Case cases[] = {
        { "[10, 10, 40, 20]", 1.0f, 40, 20 },
        { "[10, 10, 0, 20]", 1.0f, 100, 50 },     // no width: the whole source
        { "[]", 1.0f, 100, 50 },
        { "[10, 10, 40, 20]", 2.0f, 80, 40 },
        { "[0, 0, 0, 0]", 2.0f, 200, 100 },
    };

    for (const auto& c : cases)
    {
        content->setTransform (juce::AffineTransform::scale (c.scale));
        DragInfo::Ptr drag = new DragInfo (*content, component ("Src"), data (juce::String ("d.area = ") + c.area + ";"));
        ASSERT_TRUE (drag->hasGraphics());
        paintOnAnotherThread (*drag);

        const auto image = drag->renderDragImage (true);
        EXPECT_EQ (image.getImage().getWidth(), c.width) << c.area << " at " << c.scale;
        EXPECT_EQ (image.getImage().getHeight(), c.height) << c.area << " at " << c.scale;
        EXPECT_DOUBLE_EQ (image.getScale(), (double) c.scale) << c.area;
        EXPECT_EQ (image.getImage().getPixelAt (c.width / 2, c.height / 2), juce::Colour (0xFFFF0000)) << c.area;

        // Without a refresh the stored image comes back.
        EXPECT_EQ (drag->renderDragImage (false).getImage(), image.getImage());
        drag->detach();
    }
}

TEST_F (ComponentDrag, APaintRoutineAskedForOnTheMessageThreadIsHandedToTheScriptPoolWithTheDragsState)
{
    DragInfo::Ptr drag = new DragInfo (*content, component ("Src"),
                                       data ("d.paintRoutine = function(g, state) { seen = state; g.fillAll(0xFF00FF00); };"));

    drag->runPaintRoutine();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return scriptValue ("seen.source").toString() == "Src"; }));

    EXPECT_EQ (scriptValue ("seen.area").size(), 4);
    EXPECT_EQ ((int) scriptValue ("seen.area[2]"), 100);
    EXPECT_EQ (scriptValue ("seen.target").toString(), "");
    EXPECT_FALSE ((bool) scriptValue ("seen.valid"));
    drag->detach();
}

TEST_F (ComponentDrag, ATargetIsTheTopmostControlUnderTheMouseAndEmptySpaceMakesTheDropInvalidWithoutAsking)
{
    DragInfo::Ptr drag = new DragInfo (*content, component ("Src"), data());
    juce::var target;

    EXPECT_TRUE (drag->findTargetAt ({ 220, 20 }, true, target));
    EXPECT_EQ (target.toString(), "Target");
    EXPECT_TRUE (drag->checkValid (true));
    EXPECT_EQ ((int) scriptValue ("validCalls"), 1);

    // Without force a known target stays, wherever the mouse is.
    EXPECT_TRUE (drag->findTargetAt ({ 500, 300 }, false, target));
    EXPECT_EQ (target.toString(), "Target");

    // Where two controls overlap, the one made later is on top.
    EXPECT_TRUE (drag->findTargetAt ({ 270, 20 }, true, target));
    EXPECT_EQ (target.toString(), "Over");
    EXPECT_FALSE (drag->checkValid (true));

    target = juce::var();
    EXPECT_FALSE (drag->findTargetAt ({ 500, 300 }, true, target));
    EXPECT_TRUE (target.isVoid());
    EXPECT_EQ (drag->getTargetName(), "");
    EXPECT_FALSE (drag->checkValid (false));
    EXPECT_EQ ((int) scriptValue ("validCalls"), 2);
    drag->detach();
}

TEST_F (ComponentDrag, ARecompileDuringADragLeavesItsTargetsToTheNewControlsAndItsEndHarmless)
{
    DragInfo::Ptr drag = new DragInfo (*content, component ("Src"), data());
    juce::var target;
    ASSERT_TRUE (drag->findTargetAt ({ 220, 20 }, true, target));
    ASSERT_TRUE (drag->checkValid (true));

    const auto r = instrument.compile (ScriptProcessorInstrument::makeScript (dragInterface, {}, {}, {}, {}, {}));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return content->getNumWrappers() == 3; }));

    // The controls were made anew: the target is found among them.
    target = juce::var();
    EXPECT_TRUE (drag->findTargetAt ({ 220, 20 }, true, target));
    EXPECT_EQ (target.toString(), "Target");
    drag->checkValid (true);
    drag->finishDrag();
    runMessageLoopFor (50);
    EXPECT_TRUE (drag->isFinished());
    drag->detach();
}

TEST_F (ComponentDrag, AViewClosedWhileItsDragsImageIsOnItsWayLetsTheDrawingArriveHarmlessly)
{
    auto d = data();
    ASSERT_TRUE (content->onDragAction (0, component ("Src"), d));

    // The drawing is posted to the message thread; the view goes before it arrives.
    content = nullptr;
    EXPECT_TRUE (runMessageLoopUntil ([this] { return (int) scriptValue ("paints") == 1; }));
    runMessageLoopFor (100);
}

TEST_F (ComponentDrag, ARebuildThatDeletesTheSourceMidDragStillRendersTheAreaAndFindsNoTarget)
{
    DragInfo::Ptr drag = new DragInfo (*content, component ("Src"), data ("d.area = [10, 10, 40, 20];"));
    ASSERT_NE (drag->getSourceComponent(), nullptr);
    paintOnAnotherThread (*drag);

    instrument.script->getScriptingContent()->sendRebuildStateToListeners (true);
    runMessageLoopFor (50);
    ASSERT_EQ (content->getNumWrappers(), 0);
    EXPECT_EQ (drag->getSourceComponent(), nullptr);

    const auto image = drag->renderDragImage (true);
    EXPECT_EQ (image.getImage().getWidth(), 40);
    EXPECT_EQ (image.getImage().getHeight(), 20);

    juce::var target;
    EXPECT_FALSE (drag->findTargetAt ({ 220, 20 }, true, target));
    drag->finishDrag();
    drag->detach();
}

TEST_F (ComponentDrag, ASecondStartWhileADragRunsIsRefusedAndLeavesTheFirst)
{
    auto first = data();
    ASSERT_TRUE (content->onDragAction (0, component ("Src"), first));
    auto running = content->getActiveDrag();
    ASSERT_NE (running, nullptr);

    auto second = data();
    EXPECT_FALSE (content->onDragAction (0, component ("Target"), second));
    EXPECT_EQ (content->getActiveDrag(), running);

    juce::var unused;
    EXPECT_TRUE (content->onDragAction (2, nullptr, unused));
    EXPECT_FALSE (content->onDragAction (1, nullptr, unused));
    content->releaseActiveDrag();
}

TEST_F (ComponentDrag, ADragWhoseMouseWasLetGoBeforeItsImageWasReadyEndsAsAnInvalidDropAndFreesTheWay)
{
    // No mouse button is down here: the image arrives after the press has ended.
    auto d = data();
    ASSERT_TRUE (content->onDragAction (0, component ("Src"), d));
    ASSERT_TRUE (runMessageLoopUntil ([this] { return content->getActiveDrag() == nullptr; }));

    EXPECT_EQ (scriptValue ("dropped.length"), juce::var (2));
    EXPECT_FALSE ((bool) scriptValue ("dropped[0]"));
    EXPECT_EQ (scriptValue ("dropped[1]").toString(), "");

    auto again = data();
    EXPECT_TRUE (content->onDragAction (0, component ("Src"), again));
    EXPECT_NE (content->getActiveDrag(), nullptr);
    content->releaseActiveDrag();
}

TEST_F (ComponentDrag, DataWithoutBothFunctionsStartsNothingAndLeavesTheWayFree)
{
    const char* const changes[] = { "d.dragCallback = 0;", "d.paintRoutine = \"text\";", "d = 5;" };

    for (const auto* change : changes)
    {
        auto d = data (change);
        EXPECT_TRUE (content->onDragAction (0, component ("Src"), d)) << change;
        EXPECT_EQ (content->getActiveDrag(), nullptr) << change;
    }

    // A refresh or a query with no drag running finds none.
    juce::var unused;
    EXPECT_FALSE (content->onDragAction (2, nullptr, unused));
    EXPECT_FALSE (content->onDragAction (3, nullptr, unused));
    EXPECT_EQ (scriptValue ("Content.getComponentUnderDrag()").toString(), "");
    EXPECT_FALSE ((bool) scriptValue ("Content.refreshDragImage()"));
}

TEST_F (ComponentDrag, AModulationDragMarksTheSlidersAndTellsNoDropCallback)
{
    // A control that shows the modulation drag state, inside the interface.
    struct MarkedSlider  : public juce::Component, public MatrixIds::Helpers::ModulationDragTarget {};
    MarkedSlider slider;
    content->addAndMakeVisible (slider);

    auto d = data ("d.Type = \"ModulationDrag\"; d.SourceIndex = 0;");
    ASSERT_TRUE (content->onDragAction (0, component ("Src"), d));
    EXPECT_EQ ((int) slider.getProperties()[MatrixIds::modulationDragState], 1);

    // The press is over before the image is ready: the drag ends, the marks go, no callback.
    ASSERT_TRUE (runMessageLoopUntil ([this] { return content->getActiveDrag() == nullptr; }));
    EXPECT_EQ (scriptValue ("dropped.length"), juce::var (0));
    EXPECT_EQ ((int) slider.getProperties()[MatrixIds::modulationDragState], 0);
    content->removeChildComponent (&slider);
}

TEST_F (ComponentDragConcurrency, ADragStartedRefreshedAndAskedForOnTheScriptingThreadBesideTheMessageThreadsEnd)
{
    std::atomic<bool> done { false };
    std::atomic<int> started { 0 };

    std::thread scriptThread ([&]
    {
        for (int i = 0; i < 40; ++i)
        {
            const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
            auto d = data();

            if (content->onDragAction (0, component ("Src"), d))
                ++started;

            juce::var target;
            content->onDragAction (2, nullptr, target);
            content->onDragAction (3, nullptr, target);
        }

        done = true;
    });

    // The message thread lets each drag end (no mouse is down) and asks for its target.
    while (! done.load())
    {
        if (auto drag = content->getActiveDrag())
        {
            juce::var target;
            drag->findTargetAt ({ 220, 20 }, true, target);
        }

        runMessageLoopFor (2);
    }

    scriptThread.join();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return content->getActiveDrag() == nullptr; }, 5000));
    EXPECT_GE (started.load(), 1);
}

namespace
{
/** Holds the script lock on another thread, as a running callback does, until let go (or
    until a long bound passes, so that a message thread that waits for the lock shows as a
    failure instead of a hang). Reports whether it was let go before that bound.
*/
struct BusyScriptLock
{
    explicit BusyScriptLock (MainController& mc)
    {
        holder = std::thread ([this, &mc]
        {
            const juce::ScopedLock sl (mc.getLockForType (LockHelpers::ScriptLock));
            held = true;

            for (int i = 0; i < 1000 && ! letGo.load(); ++i)
                juce::Thread::sleep (10);

            letGoInTime = letGo.load();
        });

        while (! held.load())
            juce::Thread::yield();
    }

    /** Lets go of the lock; true when nobody had to wait for it to run out. */
    bool release()
    {
        letGo = true;

        if (holder.joinable())
            holder.join();

        return letGoInTime.load();
    }

    ~BusyScriptLock()                           { release(); }

    std::thread holder;
    std::atomic<bool> held { false }, letGo { false }, letGoInTime { false };
};
} // namespace

TEST_F (ComponentDragConcurrency, AValidityAskedWhileTheScriptLockIsBusyKeepsTheLastAnswerWithoutCallingTheScript)
{
    DragInfo::Ptr drag = new DragInfo (*content, component ("Src"), data());
    juce::var target;

    ASSERT_TRUE (drag->findTargetAt ({ 220, 20 }, true, target));
    ASSERT_TRUE (drag->checkValid (true));
    ASSERT_EQ ((int) scriptValue ("validCalls"), 1);

    {
        BusyScriptLock busy (instrument.instrument);

        // "Over" would be refused, but the script cannot be asked now: the answer stands.
        ASSERT_TRUE (drag->findTargetAt ({ 270, 20 }, true, target));
        EXPECT_EQ (target.toString(), "Over");
        EXPECT_TRUE (drag->checkValid (true));
        EXPECT_TRUE (busy.release()) << "the message thread waited for the script lock";
    }

    EXPECT_EQ ((int) scriptValue ("validCalls"), 1);

    // Once the lock is free the script is asked again.
    EXPECT_FALSE (drag->checkValid (true));
    EXPECT_EQ ((int) scriptValue ("validCalls"), 2);
    drag->detach();
}

TEST_F (ComponentDragConcurrency, ADropWhileTheScriptLockIsBusyReachesTheScriptOnceTheLockIsFreeWithTheDropsState)
{
    DragInfo::Ptr drag = new DragInfo (*content, component ("Src"), data());
    juce::var target;

    ASSERT_TRUE (drag->findTargetAt ({ 220, 20 }, true, target));
    ASSERT_TRUE (drag->checkValid (true));

    {
        BusyScriptLock busy (instrument.instrument);
        drag->finishDrag();
        EXPECT_TRUE (drag->isFinished());

        // The target moves on after the drop: the callback still hears the drop's state.
        EXPECT_TRUE (busy.release()) << "the message thread waited for the script lock";
    }

    ASSERT_TRUE (runMessageLoopUntil ([this] { return (int) scriptValue ("dropped.length") == 2; }, 10000));
    EXPECT_TRUE ((bool) scriptValue ("dropped[0]"));
    EXPECT_EQ (scriptValue ("dropped[1]").toString(), "Target");
    drag->detach();
}

TEST_F (ComponentDragConcurrency, ADragStartedOnTheMessageThreadWhileTheScriptLockIsBusyPaintsOnceTheLockIsFree)
{
    auto d = data();

    {
        BusyScriptLock busy (instrument.instrument);
        EXPECT_TRUE (instrument.script->getScriptingContent()->sendDragAction (0, component ("Src"), d));
        EXPECT_NE (content->getActiveDrag(), nullptr);
        EXPECT_TRUE (busy.release()) << "the message thread waited for the script lock";
    }

    EXPECT_TRUE (runMessageLoopUntil ([this] { return (int) scriptValue ("paints") == 1; }, 10000));
    content->releaseActiveDrag();
}

TEST_F (ComponentDragConcurrency, RecompilesOnTheScriptingThreadWhileTheMessageThreadFollowsTheDragsTargetAndAsksIsValid)
{
    DragInfo::Ptr drag = new DragInfo (*content, component ("Src"), data());

    // With the audio running the compiles go to the scripting thread.
    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        while (! stop.load())
        {
            instrument.instrument.getKillStateHandler().handleKillState();
            juce::Thread::sleep (2);
        }
    });

    std::atomic<int> compiled { 0 };

    for (int i = 0; i < 5; ++i)
    {
        ASSERT_TRUE (instrument.script->parseSnippetsFromString (ScriptProcessorInstrument::makeScript (dragInterface)));
        instrument.script->compileScript ([&compiled] (const JavascriptProcessor::SnippetResult&) { ++compiled; });

        for (int j = 0; j < 30; ++j)
        {
            juce::var target;
            drag->findTargetAt ({ 220 + (j % 2) * 50, 20 }, true, target);
            drag->checkValid (true);
            runMessageLoopFor (2);
        }
    }

    EXPECT_TRUE (runMessageLoopUntil ([&] { return compiled.load() == 5; }, 20000));
    stop = true;
    audio.join();
    drag->finishDrag();
    runMessageLoopFor (50);
    drag->detach();
}

TEST_F (ComponentDragConcurrency, AViewClosesWhileTheScriptThreadsPaintRoutineWaitsForTheMessageThread)
{
    // The routine holds the message thread's lock while it draws, as a script may.
    auto d = data ("d.paintRoutine = function(g, state) { { .lock(0); g.fillAll(0xFFFF0000); } };");

    // A hang cannot fail a test by itself: past a generous bound the program stops with a note.
    std::atomic<bool> finished { false };
    std::thread watchdog ([&]
    {
        for (int i = 0; i < 600 && ! finished.load(); ++i)
            juce::Thread::sleep (50);

        if (! finished.load())
        {
            std::fprintf (stderr, "The view's close and the script's drag start wait for each other\n");
            std::_Exit (1);
        }
    });

    std::atomic<bool> started { false };
    std::thread scriptThread ([&]
    {
        const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
        instrument.script->getScriptingContent()->sendDragAction (0, component ("Src"), d);
        started = true;
    });

    // Once the view holds the drag, its paint routine is on the way to the message thread's lock.
    for (int i = 0; i < 2000 && content->getActiveDrag() == nullptr; ++i)
        juce::Thread::sleep (1);

    EXPECT_NE (content->getActiveDrag(), nullptr);
    content = nullptr;

    EXPECT_TRUE (runMessageLoopUntil ([&] { return started.load(); }, 10000));
    scriptThread.join();
    runMessageLoopFor (50);

    finished = true;
    watchdog.join();
}

TEST_F (ComponentDragConcurrency, ViewsComingAndGoingWhileTheScriptStartsRefreshesAndAsksForDrags)
{
    content = nullptr;
    std::atomic<bool> done { false };
    std::atomic<int> views { 0 };

    std::thread scriptThread ([&]
    {
        while (views.load() == 0)
            juce::Thread::sleep (1);

        for (int i = 0; i < 300; ++i)
        {
            {
                const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
                auto d = data();
                instrument.script->getScriptingContent()->sendDragAction (0, component ("Src"), d);

                juce::var target;
                instrument.script->getScriptingContent()->sendDragAction (2, nullptr, target);
                instrument.script->getScriptingContent()->sendDragAction (3, nullptr, target);
            }

            juce::Thread::yield();
        }

        done = true;
    });

    while (! done.load())
    {
        auto view = std::make_unique<ScriptContentComponent> (instrument.script);
        view->setSize (400, 100);
        ++views;
        runMessageLoopFor (1);
        view = nullptr;
    }

    scriptThread.join();
    runMessageLoopFor (50);
    EXPECT_GT (views.load(), 1);
}

// A recompile replaces the engine and the components while a drag waits in some phase: its
// paint or drop in the pool, or its drawing on the way to the message thread.
TEST_F (ComponentDragConcurrency, ARecompileInEachPhaseOfADragLeavesNoDragBehindAndNothingDangling)
{
    enum class Phase { paintQueued, dropQueued, drawingPosted };
    const Phase phases[] = { Phase::paintQueued, Phase::dropQueued, Phase::drawingPosted };

    for (auto phase : phases)
    {
        auto d = data();
        auto* scriptContent = instrument.script->getScriptingContent();

        {
            auto busy = std::make_unique<BusyScriptLock> (instrument.instrument);
            ASSERT_TRUE (scriptContent->sendDragAction (0, component ("Src"), d));
            auto drag = content->getActiveDrag();
            ASSERT_NE (drag, nullptr);

            if (phase == Phase::dropQueued)
            {
                juce::var target;
                drag->findTargetAt ({ 220, 20 }, true, target);
                drag->finishDrag();
                content->releaseActiveDrag();
            }

            if (phase == Phase::drawingPosted)
            {
                busy->release();
                ASSERT_TRUE (runMessageLoopUntil ([this] { return (int) scriptValue ("paints") > 0; }, 10000));
            }

            // The lock comes free while the compile waits for it.
            std::thread releaser ([&busy] { juce::Thread::sleep (20); busy->release(); });
            const auto r = instrument.compile (ScriptProcessorInstrument::makeScript (dragInterface));
            releaser.join();
            EXPECT_TRUE (r.r.wasOk()) << (int) phase;
        }

        // The mouse was never down: the drag ends without a window, whatever phase it was in.
        EXPECT_TRUE (runMessageLoopUntil ([this] { return content->getActiveDrag() == nullptr; }, 10000)) << (int) phase;
        content->releaseActiveDrag();
        runMessageLoopFor (50);
    }
}

TEST_F (ComponentDragConcurrency, ADragWhosePaintRoutineARecompileTookBeforeItRanEndsAndTheNextDragStarts)
{
    auto d = data();
    auto* scriptContent = instrument.script->getScriptingContent();

    {
        // The paint waits in the pool for the lock this thread holds, the compile runs first.
        const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
        ASSERT_TRUE (scriptContent->sendDragAction (0, component ("Src"), d));
        ASSERT_NE (content->getActiveDrag(), nullptr);
        ASSERT_TRUE (instrument.compile (ScriptProcessorInstrument::makeScript (dragInterface)).r.wasOk());
    }

    EXPECT_TRUE (runMessageLoopUntil ([this] { return content->getActiveDrag() == nullptr; }, 10000))
        << "a drag that can never draw nor start stays and refuses every later one";

    auto next = data();
    EXPECT_TRUE (scriptContent->sendDragAction (0, component ("Src"), next));
    EXPECT_TRUE (runMessageLoopUntil ([this] { return (int) scriptValue ("paints") == 1; }, 10000));
    content->releaseActiveDrag();
}

// The instrument goes while its drag's paint and drop wait in the script pool and the drag's
// last references wait in messages: whatever runs later finds nothing gone under it.
TEST (ComponentDragLifetimeConcurrency, AnInstrumentDeletedWhileADragsPaintAndDropAreQueuedLeavesNothingBehind)
{
    for (int round = 0; round < 3; ++round)
    {
        auto instrument = std::make_unique<ScriptProcessorInstrument>();
        ASSERT_TRUE (instrument->compile (ScriptProcessorInstrument::makeScript (dragInterface)).r.wasOk());

        auto view = std::make_unique<ScriptContentComponent> (instrument->script);
        view->setSize (600, 400);
        runMessageLoopFor (20);

        auto* content = instrument->script->getScriptingContent();
        auto d = instrument->evaluateLocked ("dragData");

        auto busy = std::make_unique<BusyScriptLock> (instrument->instrument);
        ASSERT_TRUE (content->sendDragAction (0, content->getComponentById ("Src"), d));

        if (auto drag = view->getActiveDrag())
        {
            juce::var target;
            drag->findTargetAt ({ 220, 20 }, true, target);
            drag->finishDrag();
        }

        view->releaseActiveDrag();
        view = nullptr;

        // The lock comes free while the instrument goes (or just before, or after).
        std::thread releaser ([&busy, round] { juce::Thread::sleep (round * 20); busy->release(); });
        instrument = nullptr;
        releaser.join();
        busy = nullptr;
        runMessageLoopFor (100);
    }
}

} // namespace orvo::testing

namespace orvo::testing
{
namespace
{
using ScriptContentDragOnScreen = DragFixture;
} // namespace

TEST_F (ScriptContentDragOnScreen, ADragFromAPanelEndsWhereTheMouseIsLetGoAndTellsTheScriptWhetherThatWasValid)
{
    content->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    content->setVisible (true);
    ASSERT_NE (content->getPeer(), nullptr);
    runMessageLoopFor (100);

    const auto send = [this] (juce::Point<int> p, juce::ModifierKeys mods)
    {
        // The drag asks where the pointer is, so the display's pointer moves along.
        juce::Desktop::setMousePosition (content->localPointToGlobal (p));
        juce::ModifierKeys::currentModifiers = mods;
        content->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p.toFloat(), mods,
                                              juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                              juce::Time::currentTimeMillis());
    };

    struct Case { juce::Point<int> dropAt; bool valid; const char* target; };
    const Case cases[] = {
        { { 220, 20 }, true, "Target" },
        { { 300, 20 }, false, "Over" },     // over both: the top one, which "isValid" refuses
        { { 150, 300 }, false, "" },        // empty space
    };

    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);

    for (const auto& c : cases)
    {
        instrument.evaluateLocked ("dropped = [];");
        send ({ 50, 25 }, {});
        send ({ 50, 25 }, left);

        // What a panel's mouse callback does when it starts an internal drag.
        auto d = data();
        ASSERT_TRUE (content->onDragAction (0, component ("Src"), d));
        ASSERT_TRUE (runMessageLoopUntil ([this] { return content->isDragAndDropActive(); }, 5000)) << c.target;

        for (int i = 1; i <= 5; ++i)
        {
            send (juce::Point<int> (50, 25) + (c.dropAt - juce::Point<int> (50, 25)) * i / 5, left);
            runMessageLoopFor (10);
        }

        send (c.dropAt, {});
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();

        ASSERT_TRUE (runMessageLoopUntil ([this] { return (int) scriptValue ("dropped.length") == 2; }, 5000)) << c.target;
        EXPECT_EQ ((bool) scriptValue ("dropped[0]"), c.valid) << c.target;
        EXPECT_EQ (scriptValue ("dropped[1]").toString(), c.target);

        ASSERT_TRUE (runMessageLoopUntil ([this] { return content->getActiveDrag() == nullptr && ! content->isDragAndDropActive(); }, 5000));
    }

    // The drag image was the paint routine's drawing.
    EXPECT_GE ((int) scriptValue ("paints"), 3);
}

} // namespace orvo::testing
