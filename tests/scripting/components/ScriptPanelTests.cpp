#include "scripting/components/ScriptPanel.h"
#include "scripting/objects/ScriptFile.h"
#include "scripting/components/PanelComplexDataUndoEvent.h"

#include "engine/main_controller/threading/KillStateHandler.h"
#include "scripting/components/ScriptedDrawActions.h"
#include "language/interpreter/debug/DebugInformation.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "ui/controls/panels/BorderPanel.h"
#include "tests/engine/main_controller/support/MiscLottieTestAnimation.h"

#include <atomic>
#include <limits>
#include <thread>

namespace orvo::testing
{
namespace
{

using Panel = ScriptingApi::Content::ScriptPanel;

/** An interface script with one panel "P" (and whatever else the script adds), compiled. */
struct ScriptPanel  : public ::testing::Test
{
    void compileInterface (const juce::String& onInit)
    {
        const auto r = instrument.compile (ScriptProcessorInstrument::makeScript (onInit));
        ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    Panel* getPanel (const juce::String& name = "P")
    {
        auto* content = instrument.script->getContent();
        return content != nullptr ? dynamic_cast<Panel*> (content->getComponentById (name)) : nullptr;
    }

    juce::var eval (const juce::String& expression)     { return instrument.evaluateLocked (expression); }

    /** Runs statements (evaluate() takes one expression) under the script lock. */
    void run (const juce::String& statements)
    {
        const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
        const auto r = instrument.script->getScriptEngine()->execute (statements, false, "test");
        EXPECT_TRUE (r.wasOk()) << statements << ": " << r.getErrorMessage();
    }

    /** Lets the message thread and the script thread finish what they were given. */
    void settle (int ms = 100)                           { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    /** Waits until the script variable reaches the value (the script thread runs on its own). */
    bool waitForScriptValue (const juce::String& expression, int expected, int timeoutMs = 3000)
    {
        for (int waited = 0; waited < timeoutMs; waited += 20)
        {
            if ((int) eval (expression) == expected)
                return true;

            settle (20);
        }

        return (int) eval (expression) == expected;
    }

    /** The panel's last flushed drawing replayed on a bordered panel the panel's size. */
    juce::Image paintPanel (Panel& p)
    {
        BorderPanel screen (p.getDrawActionHandler());
        screen.isUsingCustomImage = true;
        screen.setSize ((int) p.getScriptObjectProperty ("width"), (int) p.getScriptObjectProperty ("height"));

        juce::Image image (juce::Image::ARGB, screen.getWidth(), screen.getHeight(), true);
        juce::Graphics g (image);
        screen.paintEntireComponent (g, false);
        return image;
    }

    ScriptProcessorInstrument instrument;
};

/** The tests that run the panel from several threads at once (the ThreadSanitizer tree runs them). */
struct ScriptPanelConcurrency  : public ScriptPanel {};

} // namespace

//==============================================================================
TEST_F (ScriptPanel, NewPanelRegistersItsPropertiesAfterTheCommonOnesWithTheirDefaults)
{
    compileInterface ("const var P = Content.addPanel (\"P\", 10, 20);");
    auto* p = getPanel();
    ASSERT_NE (p, nullptr);

    const struct { int index; const char* id; juce::var expected; } cases[] = {
        { 4, "x", 10 },                             // the position given to addPanel
        { 5, "y", 20 },
        { 6, "width", 100 },
        { 7, "height", 50 },
        { 15, "textColour", (juce::int64) 0x23FFFFFF },
        { 13, "itemColour", (juce::int64) 0x30000000 },
        { 14, "itemColour2", (juce::int64) 0x30000000 },
        { 17, "saveInPreset", false },
        { 29, "borderSize", 2.0 },
        { 30, "borderRadius", 6.0 },
        { 31, "opaque", false },
        { 32, "allowDragging", 0 },
        { 33, "allowCallbacks", "No Callbacks" },
        { 34, "popupMenuItems", "" },
        { 35, "popupOnRightClick", true },
        { 36, "popupMenuAlign", false },
        { 37, "selectedPopupIndex", -1 },
        { 38, "stepSize", 0.0 },
        { 39, "enableMidiLearn", false },
        { 40, "holdIsRightClick", true },
        { 41, "isPopupPanel", false },
        { 42, "bufferToImage", false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (p->getIdFor (c.index).toString(), juce::String (c.id)) << c.index;
        const auto v = p->getScriptObjectProperty (c.id);
        EXPECT_TRUE (v == c.expected) << c.id << ": " << v.toString();
    }

    // "allowDragging" is an integer, not a boolean: the wrappers read it by type.
    EXPECT_TRUE (p->getScriptObjectProperty ("allowDragging").isInt());

    const auto all = eval ("P.getAllProperties()");
    ASSERT_TRUE (all.isArray());
    EXPECT_FALSE (all.getArray()->contains ("linkedTo"));
    EXPECT_FALSE (all.getArray()->contains ("isPluginParameter"));
    EXPECT_TRUE (all.getArray()->contains ("bufferToImage"));

    EXPECT_EQ (p->getOptionsForProperty ("allowCallbacks"), Panel::getCallbackLevelNames());
    EXPECT_TRUE (eval ("typeof P.data == \"object\"").operator bool());
}

TEST_F (ScriptPanel, PaintRoutineRecordsIntoTheGraphicsObjectAndTheFlushReachesTheScreen)
{
    compileInterface ("const var P = Content.addPanel (\"P\", 0, 0);\n"
                      "var calls = 0;\n"
                      "P.setPaintRoutine (function (g) {\n"
                      "    calls++;\n"
                      "    g.fillAll (0xFFFF0000);\n"
                      "    g.setColour (0xFF00FF00);\n"
                      "    g.fillRect ([50, 10, 20, 20]);\n"
                      "    g.drawText (this.getId(), [0, 0, 100, 50]);\n"
                      "});");

    auto* p = getPanel();
    ASSERT_NE (p, nullptr);
    EXPECT_TRUE (p->isUsingCustomPaintRoutine());

    // From the message thread with the audio off the paint job runs at once.
    eval ("P.repaint()");
    settle();

    EXPECT_EQ ((int) eval ("calls"), 1);
    EXPECT_EQ (p->getDrawActionHandler()->getNumPublishedActions(), 4);

    const auto image = paintPanel (*p);
    EXPECT_EQ (image.getPixelAt (2, 2), juce::Colour (0xFFFF0000));
    EXPECT_EQ (image.getPixelAt (60, 20), juce::Colour (0xFF00FF00));
}

TEST_F (ScriptPanel, PaintRoutineRunsOnlyForAPanelThatCanShowItsDrawing)
{
    // Each row sets the panel up, asks for a repaint and says whether the routine ran.
    const struct { const char* setup; bool paints; } cases[] = {
        { "", true },
        { "P.set (\"width\", 0);", false },
        { "P.set (\"height\", 0);", false },
        { "P.set (\"visible\", false);", false },
        { "P.set (\"isPopupPanel\", true);", false },
        { "P.set (\"isPopupPanel\", true); P.showAsPopup (false);", true },
        { "P.setPaintRoutine (5);", false },
        { "P.setImage (\"nothing\", 0, 0);", false },
    };

    int row = 0;

    for (const auto& c : cases)
    {
        // A panel of its own per row: properties set after the init callback outlive a recompile.
        const auto name = "P" + juce::String (row++);
        compileInterface ("const var P = Content.addPanel (\"" + name + "\", 0, 0);\n"
                          "var calls = 0;\n"
                          "P.setPaintRoutine (function (g) { calls++; g.fillAll (0xFF000000); });");

        run (c.setup);
        eval ("calls = 0");
        eval ("P.repaint()");
        settle (50);

        EXPECT_EQ ((int) eval ("calls") > 0, c.paints) << c.setup;
    }
}

TEST_F (ScriptPanel, RepaintImmediatelyIsTheSameDeferredRepaint)
{
    compileInterface ("const var P = Content.addPanel (\"P\", 0, 0);\n"
                      "var calls = 0;\n"
                      "P.setPaintRoutine (function (g) { calls++; });");

    eval ("P.repaintImmediately()");
    settle();
    EXPECT_EQ ((int) eval ("calls"), 1);
}

TEST_F (ScriptPanel, PaintRoutineSetAfterTheInitCallbackRepaintsAndTellsTheScreen)
{
    struct Listener  : public Panel::AnimationListener
    {
        void animationChanged() override        { ++animationCalls; }
        void paintRoutineChanged() override     { ++paintCalls; }
        int animationCalls = 0, paintCalls = 0;
    };

    compileInterface ("const var P = Content.addPanel (\"P\", 0, 0);\n"
                      "var calls = 0;\n"
                      "P.setPaintRoutine (function (g) { calls++; });");

    auto* p = getPanel();
    ASSERT_NE (p, nullptr);
    Listener l;
    p->addAnimationListener (&l);
    p->addAnimationListener (&l);

    settle();
    eval ("calls = 0");
    eval ("P.setPaintRoutine (function (g) { calls += 10; })");
    settle();

    EXPECT_EQ ((int) eval ("calls"), 10);
    EXPECT_EQ (l.paintCalls, 1);

    // A value that is not callable is stored but neither paints nor tells.
    eval ("P.setPaintRoutine (undefined)");
    EXPECT_EQ (l.paintCalls, 1);
    EXPECT_FALSE (p->isUsingCustomPaintRoutine());

    // An empty animation text tells the listeners once and leaves the animation inactive.
    eval ("P.setAnimation (\"\")");
    EXPECT_EQ (l.animationCalls, 1);
    EXPECT_FALSE ((bool) eval ("P.getAnimationData().active"));

    p->removeAnimationListener (&l);
}

TEST_F (ScriptPanelConcurrency, ARepaintFromAnotherThreadWaitsForTheScriptThreadAndSkipsADeletedPanel)
{
    compileInterface ("const var P = Content.addPanel (\"P\", 0, 0);\n"
                      "var calls = 0;\n"
                      "var childCalls = 0;\n"
                      "P.setPaintRoutine (function (g) { calls++; });\n"
                      "const var childRoutine = function (g) { childCalls++; };");

    auto* p = getPanel();
    ASSERT_NE (p, nullptr);

    // A child only this test holds (script variables are also held by the debug views).
    Panel::Ptr child;

    {
        const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
        child = p->addChildPanel();
        child->setPaintRoutine (eval ("childRoutine"));
    }

    settle();
    run ("calls = 0; childCalls = 0;");

    // A thread of no known kind: the requests wait in the deferred queue.
    std::thread other ([p, &child]
    {
        p->triggerRepaint();
        child->triggerRepaint();
    });
    other.join();

    EXPECT_EQ ((int) eval ("calls"), 0);

    // The child goes before the script thread's pass comes.
    {
        const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
        EXPECT_TRUE (child->removeFromParent());
        juce::WeakReference<Panel> gone (child.get());
        child = nullptr;
        EXPECT_EQ (gone.get(), nullptr);
    }

    EXPECT_TRUE (waitForScriptValue ("calls", 1));
    EXPECT_EQ ((int) eval ("childCalls"), 0);
}

TEST_F (ScriptPanelConcurrency, AControlRepaintOffTheScriptThreadWaitsInTheDeferredQueue)
{
    compileInterface ("const var P = Content.addPanel (\"P\", 0, 0);\n"
                      "var calls = 0;\n"
                      "P.setPaintRoutine (function (g) { calls++; });");

    auto* p = getPanel();
    ASSERT_NE (p, nullptr);
    settle();
    run ("calls = 0;");

    // The processor's control path calls this after a connected attribute changed, on the
    // audio thread under host automation: nothing may run or be built there.
    std::thread other ([p] { p->repaint(); });
    other.join();

    EXPECT_EQ ((int) eval ("calls"), 0);
    EXPECT_TRUE (waitForScriptValue ("calls", 1));

    // On the message thread the repaint is a job, which runs at once while the audio is off.
    p->repaint();
    settle();
    EXPECT_EQ ((int) eval ("calls"), 2);
}

TEST_F (ScriptPanelConcurrency, RepaintsFromManyThreadsWhileTheScriptThreadPaintsEndInADrawing)
{
    compileInterface ("const var P = Content.addPanel (\"P\", 0, 0);\n"
                      "var calls = 0;\n"
                      "P.setPaintRoutine (function (g) { calls++; g.fillAll (0xFF0000FF); });");

    auto* p = getPanel();
    ASSERT_NE (p, nullptr);
    settle();
    run ("calls = 0;");

    std::atomic<bool> go { false };
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back ([p, &go]
        {
            while (! go.load())
                std::this_thread::yield();

            for (int i = 0; i < 500; ++i)
                p->triggerRepaint();
        });
    }

    go.store (true);

    // The message thread paints too, with the audio off at once.
    for (int i = 0; i < 20; ++i)
        eval ("P.repaint()");

    for (auto& t : threads)
        t.join();

    EXPECT_TRUE (waitForScriptValue ("calls > 20 ? 1 : 0", 1));
    settle();

    const auto image = paintPanel (*p);
    EXPECT_EQ (image.getPixelAt (10, 10), juce::Colour (0xFF0000FF));
}

TEST_F (ScriptPanelConcurrency, ARepaintStormOffTheScriptThreadPaintsOnceAndLeavesRoomForOtherPanels)
{
    compileInterface ("const var P = Content.addPanel (\"P\", 0, 0);\n"
                      "const var Q = Content.addPanel (\"Q\", 0, 60);\n"
                      "var pCalls = 0;\n"
                      "var qCalls = 0;\n"
                      "P.setPaintRoutine (function (g) { pCalls++; });\n"
                      "Q.setPaintRoutine (function (g) { qCalls++; });");

    auto* p = getPanel ("P");
    auto* q = getPanel ("Q");
    ASSERT_NE (p, nullptr);
    ASSERT_NE (q, nullptr);
    settle();
    run ("pCalls = 0; qCalls = 0;");

    // Far more requests than the deferred queue holds, then one of another panel.
    std::thread other ([p, q]
    {
        for (int i = 0; i < 5000; ++i)
            p->triggerRepaint();

        q->triggerRepaint();
    });
    other.join();

    EXPECT_TRUE (waitForScriptValue ("qCalls", 1));
    EXPECT_TRUE (waitForScriptValue ("pCalls > 0 ? 1 : 0", 1));

    // A pass may have come while the requests were being pushed, so two paints at most.
    EXPECT_LE ((int) eval ("pCalls"), 2);

    // The request was taken: the next one paints again.
    run ("pCalls = 0;");
    std::thread again ([p] { p->triggerRepaint(); });
    again.join();
    EXPECT_TRUE (waitForScriptValue ("pCalls", 1));
}

TEST_F (ScriptPanelConcurrency, ARecompileWhileRepaintsTimerTicksAndEventsArePendingEndsWithTheNewScriptPainting)
{
    const juce::String script ("const var P = Content.addPanel (\"P\", 0, 0);\n"
                               "var calls = 0;\n"
                               "var ticks = 0;\n"
                               "P.setPaintRoutine (function (g) { calls++; g.fillAll (0xFF00FF00); });\n"
                               "P.setTimerCallback (function () { ticks++; this.repaint(); });\n"
                               "P.setMouseCallback (function (e) { this.repaint(); });\n"
                               "P.set (\"allowCallbacks\", \"All Callbacks\");\n"
                               "P.startTimer (1);");

    compileInterface (script);
    juce::WeakReference<Panel> old (getPanel());
    ASSERT_NE (old.get(), nullptr);
    settle (30);

    // Everything that can be waiting for the old panel: deferred repaints from another
    // thread, timer ticks at the shortest interval, mouse events in the callback queue.
    auto* p = old.get();
    std::thread other ([p] { for (int i = 0; i < 100; ++i) p->triggerRepaint(); });
    other.join();

    const juce::var event (new juce::DynamicObject());
    event.getDynamicObject()->setProperty ("clicked", true);

    for (int i = 0; i < 20; ++i)
        p->mouseCallback (event);

    compileInterface (script);
    settle (200);

    auto* now = getPanel();
    ASSERT_NE (now, nullptr);
    EXPECT_TRUE (waitForScriptValue ("calls > 0 ? 1 : 0", 1));
    EXPECT_TRUE (waitForScriptValue ("ticks > 0 ? 1 : 0", 1));

    run ("P.stopTimer();");
    settle (50);
    EXPECT_EQ (paintPanel (*now).getPixelAt (5, 5), juce::Colour (0xFF00FF00));
}

TEST_F (ScriptPanelConcurrency, AnInstrumentDestroyedWhileTheScriptThreadRunsDeferredRepaintsDeletesItsPanelsUnderTheScriptLock)
{
    // Repaints asked for off the known threads are run by the script thread, which finds each
    // panel through a weak reference under the script lock; the panels of a processor that
    // goes must therefore go under that lock as well, never beside a running repaint.
    juce::String onInit;

    for (int i = 0; i < 64; ++i)
        onInit << "const var P" << i << " = Content.addPanel (\"P" << i << "\", 0, 0);\n"
               << "P" << i << ".setPaintRoutine (function (g) { g.fillAll (0xFF00FF00); });\n";

    for (int round = 0; round < 32; ++round)
    {
        auto doomed = std::make_unique<ScriptProcessorInstrument>();
        const auto r = doomed->compile (ScriptProcessorInstrument::makeScript (onInit));
        ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

        juce::Array<Panel*> panels;

        for (int i = 0; i < 64; ++i)
            if (auto* p = dynamic_cast<Panel*> (doomed->script->getContent()->getComponentById ("P" + juce::String (i))))
                panels.add (p);

        ASSERT_EQ (panels.size(), 64);

        std::thread other ([&panels] { for (auto* p : panels) p->triggerRepaint(); });
        other.join();

        // The script thread takes the queued repaints once woken; the instrument goes now.
        if (auto* pool = JavascriptThreadPool::getOrCreate (&doomed->instrument))
            pool->notify();

        doomed.reset();
    }
}

TEST_F (ScriptPanelConcurrency, ARecompileWhileTheAudioRunsClearsTheTimerCallbackBesideTheTicksOfTheOldPanel)
{
    // With the audio running the script thread compiles, and clears the old panel's callbacks
    // while the message thread ticks its 1 ms timer and copies the timer callback.
    const juce::String script ("const var P = Content.addPanel (\"P\", 0, 0);\n"
                               "var ticks = 0;\n"
                               "P.setTimerCallback (function () { ticks++; });\n"
                               "P.startTimer (1);");

    compileInterface (script);
    constexpr int blockSize = 64;
    instrument.instrument.prepareToPlay (ScriptProcessorInstrument::sampleRate, blockSize);

    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, blockSize);

        while (! stop.load())
        {
            juce::MidiBuffer midi;
            buffer.clear();
            instrument.instrument.processBlock (buffer, midi);
            juce::Thread::sleep (1);
        }
    });

    for (int i = 0; i < 30; ++i)
    {
        EXPECT_TRUE (instrument.script->parseSnippetsFromString (ScriptProcessorInstrument::makeScript (script)));
        std::atomic<bool> done { false };
        instrument.script->compileScript ([&done] (const JavascriptProcessor::SnippetResult&) { done = true; });
        EXPECT_TRUE (runMessageLoopUntil ([&] { return done.load(); }, 5000));
        settle (20);
    }

    EXPECT_TRUE (waitForScriptValue ("ticks > 0 ? 1 : 0", 1));
    run ("P.stopTimer();");
    stop = true;
    audio.join();
}

TEST_F (ScriptPanelConcurrency, AnAnimationReplacedOffTheMessageThreadIsDeletedOnIt)
{
    compileInterface ("const var P = Content.addPanel (\"P\", 0, 0);");
    auto* p = getPanel();
    ASSERT_NE (p, nullptr);

    run ("P.setAnimation (\"first\");");
    juce::WeakReference<RLottieAnimation> first (p->getAnimation());
    ASSERT_NE (first.get(), nullptr);

    // The screen may be drawing the old animation right now: it outlives the call.
    std::thread scriptSide ([p] { p->setAnimation ("second"); });
    scriptSide.join();

    EXPECT_NE (first.get(), nullptr);
    EXPECT_NE (p->getAnimation(), first.get());

    settle (50);
    EXPECT_EQ (first.get(), nullptr);
}

TEST_F (ScriptPanelConcurrency, AnAnimationDrawnWhileTheScriptSetsItsFrameAndSizeShowsTheLastFrame)
{
    compileInterface ("const var P = Content.addPanel (\"P\", 0, 0);");
    auto* p = getPanel();
    ASSERT_NE (p, nullptr);

    p->setAnimation (getMovingSquareAnimation());
    auto* animation = p->getAnimation();
    ASSERT_TRUE (animation != nullptr && animation->isValid());

    BorderPanel screen (p->getDrawActionHandler());
    screen.setAnimation (animation);
    screen.setSize (MovingSquare::size, MovingSquare::size);
    juce::Image image (juce::Image::ARGB, MovingSquare::size, MovingSquare::size, true);

    // The script moves the frames on and resizes the panel (which rebuilds the canvas) while
    // the screen renders the same animation.
    std::atomic<bool> done { false };

    std::thread scriptSide ([this, &done]
    {
        for (int i = 0; i < 200; ++i)
            run ("P.setAnimationFrame (" + juce::String (i % MovingSquare::numFrames) + ");"
                 "P.set (\"width\", " + juce::String (i % 2 == 0 ? 40 : MovingSquare::size) + ");");

        run ("P.set (\"width\", " + juce::String (MovingSquare::size) + ");"
             "P.set (\"height\", " + juce::String (MovingSquare::size) + ");"
             "P.setAnimationFrame (" + juce::String (MovingSquare::numFrames - 1) + ");");
        done = true;
    });

    while (! done.load())
    {
        juce::Graphics g (image);
        screen.paintEntireComponent (g, false);
    }

    scriptSide.join();

    image.clear (image.getBounds());
    {
        juce::Graphics g (image);
        screen.paintEntireComponent (g, false);
    }

    EXPECT_GT (image.getPixelAt (MovingSquare::lastX, MovingSquare::y).getRed(), 200);
    EXPECT_EQ (image.getPixelAt (MovingSquare::firstX, MovingSquare::y).getAlpha(), 0);
}

// Note callbacks on the audio thread set the frames and read the animation data while the
// message thread renders the animation and applies the frames; the frame the last note set
// shows in the end.
TEST_F (ScriptPanelConcurrency, FramesSetFromNoteCallbacksWhileTheScreenRendersEndAtTheLastNotesFrame)
{
    const juce::String script ("const var P = Content.addPanel (\"P\", 0, 0);\n"
                               "P.set (\"width\", 64);\n"
                               "P.set (\"height\", 64);\n"
                               "reg wrong = 0;\n");
    const juce::String onNoteOn ("P.setAnimationFrame (Message.getNoteNumber() - 60);\n"
                                 "if (P.getAnimationData().currentFrame != Message.getNoteNumber() - 60) wrong += 1;\n");

    const auto r = instrument.compile (ScriptProcessorInstrument::makeScript (script, onNoteOn));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    auto* p = getPanel();
    ASSERT_NE (p, nullptr);
    p->setAnimation (getMovingSquareAnimation());
    auto* animation = p->getAnimation();
    ASSERT_TRUE (animation != nullptr && animation->isValid());

    BorderPanel screen (p->getDrawActionHandler());
    screen.setAnimation (animation);
    screen.setSize (MovingSquare::size, MovingSquare::size);
    juce::Image image (juce::Image::ARGB, MovingSquare::size, MovingSquare::size, true);

    constexpr int blockSize = 64;
    instrument.instrument.prepareToPlay (ScriptProcessorInstrument::sampleRate, blockSize);

    std::atomic<bool> done { false };
    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, blockSize);

        // Early frames first, the last frame with the final note.
        for (int i = 0; i <= 200; ++i)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, i < 200 ? 60 + i % (MovingSquare::numFrames - 1) : 60 + MovingSquare::numFrames - 1, 0.8f), 0);
            buffer.clear();
            instrument.instrument.processBlock (buffer, midi);
        }

        done = true;
    });

    while (! done.load())
    {
        juce::Graphics g (image);
        screen.paintEntireComponent (g, false);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    audio.join();

    EXPECT_TRUE (runMessageLoopUntil ([animation] { return animation->getCurrentFrame() == MovingSquare::numFrames - 1; }, 5000));
    EXPECT_TRUE (waitForScriptValue ("wrong", 0));

    image.clear (image.getBounds());
    {
        juce::Graphics g (image);
        screen.paintEntireComponent (g, false);
    }

    EXPECT_GT (image.getPixelAt (MovingSquare::lastX, MovingSquare::y).getRed(), 200);
    EXPECT_EQ (image.getPixelAt (MovingSquare::firstX, MovingSquare::y).getAlpha(), 0);
}

// Note callbacks read the animation data back on the audio thread while the message thread
// reads the panel's: each side gets the same object each time, and the audio thread writes
// only its own.
TEST_F (ScriptPanelConcurrency, ConcurrencyNoteCallbacksReadTheAnimationDataWhileTheMessageThreadReadsIt)
{
    const juce::String script ("const var P = Content.addPanel (\"P\", 0, 0);\n"
                               "P.set (\"width\", 64);\n"
                               "P.set (\"height\", 64);\n"
                               "reg wrong = 0;\n");
    const juce::String onNoteOn ("P.setAnimationFrame (Message.getNoteNumber() - 60);\n"
                                 "if (P.getAnimationData().currentFrame != Message.getNoteNumber() - 60) wrong += 1;\n"
                                 "if (P.getAnimationData().numFrames != " + juce::String (MovingSquare::numFrames) + ") wrong += 1;\n");

    const auto r = instrument.compile (ScriptProcessorInstrument::makeScript (script, onNoteOn));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    auto* p = getPanel();
    ASSERT_NE (p, nullptr);
    p->setAnimation (getMovingSquareAnimation());
    ASSERT_TRUE (p->getAnimation() != nullptr && p->getAnimation()->isValid());

    constexpr int blockSize = 64;
    instrument.instrument.prepareToPlay (ScriptProcessorInstrument::sampleRate, blockSize);

    std::atomic<bool> done { false };
    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, blockSize);

        for (int i = 0; i < 400; ++i)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 60 + i % MovingSquare::numFrames, 0.8f), 0);
            buffer.clear();
            instrument.instrument.processBlock (buffer, midi);
        }

        done = true;
    });

    const auto first = p->getAnimationData();
    int otherObjects = 0, wrongCounts = 0;

    while (! done.load())
    {
        const auto d = p->getAnimationData();
        otherObjects += d.getDynamicObject() != first.getDynamicObject() ? 1 : 0;
        wrongCounts += (int) d["numFrames"] != MovingSquare::numFrames ? 1 : 0;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    audio.join();

    EXPECT_EQ (otherObjects, 0);
    EXPECT_EQ (wrongCounts, 0);
    EXPECT_TRUE (waitForScriptValue ("wrong", 0));
}

// A note callback keeps the animation data it read in a variable, which the script reads on
// its own thread while later notes read the data again: those notes must not write into the
// kept object (ThreadSanitizer showed the audio thread's writes racing the script's reads), and
// each still reads its own frame.
TEST_F (ScriptPanelConcurrency, ConcurrencyAnAnimationDataObjectANoteCallbackKeptIsNotWrittenByLaterNotes)
{
    const juce::String script ("const var P = Content.addPanel (\"P\", 0, 0);\n"
                               "P.set (\"width\", 64);\n"
                               "P.set (\"height\", 64);\n"
                               "reg kept = 0;\n"
                               "reg wrong = 0;\n");
    const juce::String onNoteOn ("P.setAnimationFrame (Message.getNoteNumber() - 60);\n"
                                 "var d = P.getAnimationData();\n"
                                 "if (d.currentFrame != Message.getNoteNumber() - 60) wrong += 1;\n"
                                 "if (P.getAnimationData().currentFrame != Message.getNoteNumber() - 60) wrong += 1;\n"
                                 "if (kept == 0) kept = d;\n");

    const auto r = instrument.compile (ScriptProcessorInstrument::makeScript (script, onNoteOn));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    auto* p = getPanel();
    ASSERT_NE (p, nullptr);
    p->setAnimation (getMovingSquareAnimation());
    ASSERT_TRUE (p->getAnimation() != nullptr && p->getAnimation()->isValid());

    constexpr int blockSize = 64;
    instrument.instrument.prepareToPlay (ScriptProcessorInstrument::sampleRate, blockSize);

    const auto play = [this] (int firstNote, int numNotes)
    {
        juce::AudioSampleBuffer buffer (2, blockSize);

        for (int i = 0; i < numNotes; ++i)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, firstNote + i % MovingSquare::numFrames, 0.8f), 0);
            buffer.clear();
            instrument.instrument.processBlock (buffer, midi);
        }
    };

    // The first note keeps its object; the variable is not written again.
    std::thread first ([&] { play (63, 1); });
    first.join();
    ASSERT_EQ ((int) eval ("kept.currentFrame"), 3);

    std::atomic<bool> done { false };
    std::thread audio ([&]
    {
        play (60, 400);
        done = true;
    });

    int changed = 0;

    while (! done.load())
    {
        changed += (int) eval ("kept.currentFrame") != 3 ? 1 : 0;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    audio.join();

    EXPECT_EQ (changed, 0);
    EXPECT_EQ ((int) eval ("kept.currentFrame"), 3);
    EXPECT_TRUE (waitForScriptValue ("wrong", 0));
}

// A note callback sets a frame, then the script sets another while the message thread applies
// the note's (waiting for the animation's lock, which a render holds): the script's frame is the
// newer one and must stay. Before, the message thread could apply the note's frame after the
// script had set and published its own, and publish it again over it.
TEST_F (ScriptPanelConcurrency, ConcurrencyAFrameTheScriptSetsAfterANotesFrameStaysWhileTheMessageThreadAppliesTheNotes)
{
    const juce::String script ("const var P = Content.addPanel (\"P\", 0, 0);\n"
                               "P.set (\"width\", 800);\n"
                               "P.set (\"height\", 800);\n");
    const auto r = instrument.compile (ScriptProcessorInstrument::makeScript (script, "P.setAnimationFrame (Message.getNoteNumber() - 60);\n"));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    auto* p = getPanel();
    ASSERT_NE (p, nullptr);
    p->setAnimation (getMovingSquareAnimation());
    auto* animation = p->getAnimation();
    ASSERT_TRUE (animation != nullptr && animation->isValid());

    constexpr int blockSize = 64;
    instrument.instrument.prepareToPlay (ScriptProcessorInstrument::sampleRate, blockSize);

    // Renders hold the animation's lock for a while, so that the message thread's hand-off
    // and the script both wait for it now and then; the short holds after each mix up which
    // of the two gets it first.
    std::atomic<bool> rendering { true };
    std::thread renderer ([&]
    {
        juce::Image image (juce::Image::ARGB, 64, 64, true);

        for (int i = 0; rendering.load(); ++i)
        {
            juce::Graphics g (image);
            animation->setSize (800 + (i % 2), 800);
            animation->render (g, {});

            for (int j = 0; j < 2000; ++j)
                juce::ignoreUnused (animation->getCurrentFrame());
        }
    });

    // One thread each for the whole test: a new thread may get the id of an audio thread that
    // ended, and would count as one.
    constexpr int numRounds = 60;
    std::atomic<int> noteRound { -1 }, notePlayed { -1 }, scriptRound { -1 }, scriptSet { -1 };
    const auto noteFrameOf = [] (int round) { return 1 + round % 4; };
    const auto scriptFrameOf = [] (int round) { return 6 + round % 3; };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, blockSize);

        for (int round = 0; round < numRounds; ++round)
        {
            while (noteRound.load() < round)
                std::this_thread::yield();

            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 60 + noteFrameOf (round), 0.8f), 0);
            midi.addEvent (juce::MidiMessage::noteOff (1, 60 + noteFrameOf (round)), 1);
            instrument.instrument.processBlock (buffer, midi);
            notePlayed.store (round);
        }
    });

    std::thread scriptSide ([&]
    {
        juce::Random random (1234);

        for (int round = 0; round < numRounds; ++round)
        {
            while (scriptRound.load() < round)
                std::this_thread::yield();

            // Somewhere within the hand-off's timer period, so that it sometimes falls on it.
            juce::Thread::sleep (random.nextInt (40));
            p->setAnimationFrame (scriptFrameOf (round));
            scriptSet.store (round);
        }
    });

    int wrongFrames = 0;

    for (int round = 0; round < numRounds; ++round)
    {
        noteRound.store (round);

        while (notePlayed.load() < round)
            std::this_thread::yield();

        scriptRound.store (round);

        while (scriptSet.load() < round)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        // A hand-off still to come finds nothing left to apply.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (40);

        const auto expected = scriptFrameOf (round);

        if (animation->getCurrentFrame() != expected || (int) p->getAnimationData()["currentFrame"] != expected)
            ++wrongFrames;
    }

    audio.join();
    scriptSide.join();
    rendering.store (false);
    renderer.join();

    EXPECT_EQ (wrongFrames, 0) << "of " << numRounds << " rounds";
}

// A frame a note callback set shows by painting the same paint list again: the animation's
// listeners (told when it is set or removed) are not told of it.
TEST_F (ScriptPanelConcurrency, AFrameFromANoteCallbackRepaintsThePanelWithoutTellingTheAnimationListeners)
{
    const juce::String script ("const var P = Content.addPanel (\"P\", 0, 0);\n"
                               "P.set (\"width\", 64);\n"
                               "P.set (\"height\", 64);\n");
    const auto r = instrument.compile (ScriptProcessorInstrument::makeScript (script, "P.setAnimationFrame (Message.getNoteNumber() - 60);\n"));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    auto* p = getPanel();
    ASSERT_NE (p, nullptr);
    p->setAnimation (getMovingSquareAnimation());
    auto* animation = p->getAnimation();
    ASSERT_TRUE (animation != nullptr && animation->isValid());
    settle (20);

    struct Counter  : public ScriptingApi::Content::ScriptPanel::AnimationListener,
                      public DrawActions::Handler::Listener
    {
        void animationChanged() override            { ++animationCalls; }
        void paintRoutineChanged() override         {}
        void newPaintActionsAvailable() override    { ++repaints; }

        int animationCalls = 0, repaints = 0;
    } counter;

    p->addAnimationListener (&counter);
    p->getDrawActionHandler()->addDrawActionListener (&counter);

    constexpr int blockSize = 64;
    instrument.instrument.prepareToPlay (ScriptProcessorInstrument::sampleRate, blockSize);

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, blockSize);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60 + 7, 0.8f), 0);
        instrument.instrument.processBlock (buffer, midi);
    });

    audio.join();

    EXPECT_TRUE (runMessageLoopUntil ([animation] { return animation->getCurrentFrame() == 7; }, 3000));
    settle (20);

    EXPECT_EQ (counter.animationCalls, 0);
    EXPECT_GT (counter.repaints, 0);

    p->getDrawActionHandler()->removeDrawActionListener (&counter);
    p->removeAnimationListener (&counter);
}

// A frame outside the animation lands on frame 0 or on the number of frames, whether the script
// sets it or a note callback on the audio thread does (read back at once, shown later).
TEST_F (ScriptPanelConcurrency, AFrameOutsideTheAnimationLandsOnItsEndsFromTheScriptAndFromANoteCallback)
{
    const juce::String script ("const var P = Content.addPanel (\"P\", 0, 0);\n"
                               "P.set (\"width\", 64);\n"
                               "P.set (\"height\", 64);\n"
                               "reg readBack = -1;\n");
    const juce::String onNoteOn ("P.setAnimationFrame (Message.getNoteNumber() - 64);\n"
                                 "readBack = P.getAnimationData().currentFrame;\n");

    const auto r = instrument.compile (ScriptProcessorInstrument::makeScript (script, onNoteOn));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    auto* p = getPanel();
    ASSERT_NE (p, nullptr);
    p->setAnimation (getMovingSquareAnimation());
    auto* animation = p->getAnimation();
    ASSERT_TRUE (animation != nullptr && animation->isValid());

    constexpr int blockSize = 64;
    instrument.instrument.prepareToPlay (ScriptProcessorInstrument::sampleRate, blockSize);

    struct Case { int requested, expected; };

    for (const auto c : { Case { -5, 0 }, Case { 4, 4 }, Case { 25, MovingSquare::numFrames } })
    {
        run ("P.setAnimationFrame (" + juce::String (c.requested) + ");");
        EXPECT_EQ ((int) eval ("P.getAnimationData().currentFrame"), c.expected) << "script " << c.requested;
        EXPECT_EQ (animation->getCurrentFrame(), c.expected) << "script " << c.requested;

        run ("P.setAnimationFrame (2);");

        std::thread audio ([&]
        {
            juce::AudioSampleBuffer buffer (2, blockSize);
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 64 + c.requested, 0.8f), 0);
            buffer.clear();
            instrument.instrument.processBlock (buffer, midi);
        });

        audio.join();

        EXPECT_EQ ((int) eval ("readBack"), c.expected) << "note " << c.requested;
        EXPECT_TRUE (runMessageLoopUntil ([animation, c] { return animation->getCurrentFrame() == c.expected; }, 3000))
            << "note " << c.requested;
    }
}

// The interface designer resizes the panel on the message thread while the script replaces
// its animation on the script thread.
TEST_F (ScriptPanelConcurrency, APanelResizedWhileTheScriptReplacesItsAnimationSizesTheAnimationItHolds)
{
    compileInterface ("const var P = Content.addPanel (\"P\", 0, 0);");
    auto* p = getPanel();
    ASSERT_NE (p, nullptr);

    const auto widthId = p->getIdFor (ScriptingApi::Content::ScriptComponent::Properties::width);
    std::atomic<bool> done { false };

    std::thread scriptSide ([p, &done]
    {
        for (int i = 0; i < 100; ++i)
            p->setAnimation (i % 3 == 2 ? juce::String() : getMovingSquareAnimation());

        p->setAnimation (getMovingSquareAnimation());
        done = true;
    });

    for (int i = 0; ! done.load(); ++i)
        p->setScriptObjectPropertyWithChangeMessage (widthId, 40 + i % 2 * 8, true);

    scriptSide.join();
    p->setScriptObjectPropertyWithChangeMessage (widthId, 48, true);

    ASSERT_NE (p->getAnimation(), nullptr);
    EXPECT_EQ (p->getAnimation()->getBounds().getWidth(), 48);
    settle (20);
}

TEST_F (ScriptPanelConcurrency, AnAnimationListenerRemovedDuringACallFromTheScriptThreadOutlivesTheCall)
{
    // The on-screen panel goes on the message thread while the script thread tells it of a
    // new animation or paint routine: it must not be deleted under the running call.
    struct SlowListener  : public Panel::AnimationListener
    {
        explicit SlowListener (std::atomic<bool>& flag) : destroyedDuringCall (flag) {}
        ~SlowListener() override                { destroyedDuringCall.store (inCall.load()); }
        void animationChanged() override        { call(); }
        void paintRoutineChanged() override     { call(); }

        void call()
        {
            inCall.store (true);
            entered.signal();
            juce::Thread::sleep (50);
            inCall.store (false);
        }

        std::atomic<bool> inCall { false };
        juce::WaitableEvent entered;
        std::atomic<bool>& destroyedDuringCall;
    };

    compileInterface ("const var P = Content.addPanel (\"P\", 0, 0);\n"
                      "const var routine = function (g) {};");

    auto* p = getPanel();
    ASSERT_NE (p, nullptr);
    const auto routine = eval ("routine");

    const struct { const char* what; std::function<void()> tell; } cases[] = {
        { "animation",     [p] { p->setAnimation (""); } },
        { "paint routine", [p, routine] { p->setPaintRoutine (routine); } },
    };

    for (const auto& c : cases)
    {
        std::atomic<bool> destroyedDuringCall { false };
        auto listener = std::make_unique<SlowListener> (destroyedDuringCall);
        p->addAnimationListener (listener.get());

        std::thread scriptSide (c.tell);
        ASSERT_TRUE (listener->entered.wait (2000)) << c.what;

        p->removeAnimationListener (listener.get());
        listener.reset();
        scriptSide.join();

        EXPECT_FALSE (destroyedDuringCall.load()) << c.what;
    }
}

TEST_F (ScriptPanelConcurrency, ChildPanelsAddedAndRemovedOnTheScriptThreadCanBeListedOnTheMessageThread)
{
    compileInterface ("const var P = Content.addPanel (\"P\", 0, 0);");
    auto* p = getPanel();
    ASSERT_NE (p, nullptr);

    std::atomic<bool> done { false };

    // Removed children are kept alive here until the end: this test is about the list.
    juce::ReferenceCountedArray<Panel> removed;

    // The script side grows and shrinks the list while the screen side walks it, as the
    // on-screen panel does when it hears of a child.
    std::thread scriptSide ([p, &done, &removed]
    {
        for (int i = 0; i < 300; ++i)
        {
            Panel::Ptr child (p->addChildPanel());

            if (i % 2 == 1)
            {
                removed.add (child);
                child->removeFromParent();
            }
        }

        done.store (true);
    });

    int seen = 0;

    while (! done.load())
        for (int i = 0; i < p->getNumChildPanels(); ++i)
            if (auto child = p->getChildPanel (i))
                seen += child->isAttached() ? 1 : 0;

    scriptSide.join();
    settle (20);

    EXPECT_EQ (p->getNumChildPanels(), 150);
    EXPECT_GE (seen, 0);
}

TEST_F (ScriptPanelConcurrency, TheCursorSetOnTheScriptThreadCanBeReadOnTheMessageThread)
{
    compileInterface ("const var P = Content.addPanel (\"P\", 0, 0);");
    auto* p = getPanel();
    ASSERT_NE (p, nullptr);

    std::atomic<bool> done { false };

    std::thread scriptSide ([p, &done]
    {
        for (int i = 0; i < 2000; ++i)
            p->setMouseCursor (i % 2 == 0 ? "CrosshairCursor" : "WaitCursor", 0, juce::var());

        done.store (true);
    });

    // The on-screen panel reads the cursor when the broadcaster tells it.
    int crosshairs = 0;

    while (! done.load())
        crosshairs += p->getMouseCursorInfo().type == 5 ? 1 : 0;

    scriptSide.join();
    settle (20);

    EXPECT_EQ (p->getMouseCursorInfo().type, 3);
    EXPECT_GE (crosshairs, 0);
}

TEST_F (ScriptPanel, CanvasScaleIsCappedAtTwice)
{
    const struct { float scale; bool highResolution; int width, height; } cases[] = {
        { 1.0f, false, 100, 50 },
        { 1.0f, true, 200, 100 },
        { 1.5f, false, 150, 75 },
        { 1.5f, true, 200, 100 },       // 3.0 capped at 2.0
        { 0.75f, false, 75, 37 },       // truncated
    };

    for (const auto& c : cases)
    {
        const auto b = Panel::getCanvasBounds (100.0, 50.0, c.scale, c.highResolution);
        EXPECT_EQ (b.getWidth(), c.width) << c.scale << " " << c.highResolution;
        EXPECT_EQ (b.getHeight(), c.height) << c.scale << " " << c.highResolution;
    }
}

TEST (ScriptPanelCanvas, SizesThatAreNoNumberOrBeyondTheIntegerRangeGiveAnEmptyCanvas)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    const struct { double width, height; int expectedWidth, expectedHeight; } cases[] = {
        { nan, 50.0, 0, 50 },
        { 100.0, nan, 100, 0 },
        { inf, 50.0, 0, 50 },
        { 100.0, -inf, 100, 0 },
        { 1.0e12, 50.0, 0, 50 },
    };

    for (const auto& c : cases)
    {
        const auto b = Panel::getCanvasBounds (c.width, c.height, 1.0f, false);
        EXPECT_EQ (b.getWidth(), c.expectedWidth) << c.width << " x " << c.height;
        EXPECT_EQ (b.getHeight(), c.expectedHeight) << c.width << " x " << c.height;
    }
}

//==============================================================================
TEST_F (ScriptPanel, MouseEventsReachTheCallbackOnTheScriptThreadOnlyForAttachedPanelsAfterInit)
{
    compileInterface ("const var P = Content.addPanel (\"P\", 0, 0);\n"
                      "var got = [];\n"
                      "P.setMouseCallback (function (event) { got.push (this.getId() + \":\" + event.x); });\n"
                      "P.setFileDropCallback (\"All Callbacks\", \"*.wav\", function (f) { got.push (\"drop:\" + f.fileName); });");

    auto* p = getPanel();
    ASSERT_NE (p, nullptr);

    auto event = [] (int x)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("x", x);
        return juce::var (o);
    };

    p->mouseCallback (event (7));

    auto* drop = new juce::DynamicObject();
    drop->setProperty ("fileName", "a.wav");
    p->fileDropCallback (juce::var (drop));

    ASSERT_TRUE (waitForScriptValue ("got.length", 2));
    EXPECT_EQ (eval ("got[0]").toString(), "P:7");
    EXPECT_EQ (eval ("got[1]").toString(), "drop:a.wav");
    EXPECT_EQ (p->getFileCallbackLevel(), "All Callbacks");
    EXPECT_EQ (p->getFileDropWildcard(), "*.wav");

    // A child panel that was never attached is made by the host side only through
    // addChildPanel, which attaches it; one built directly is detached and drops events.
    Panel::Ptr detached (new Panel (p));
    EXPECT_FALSE (detached->isAttached());
    EXPECT_FALSE (detached->canSendEvents());

    // Clearing the script references drops the mouse callback, not the file-drop one.
    p->clearScriptReferences();
    EXPECT_FALSE (p->getMouseCallbackHolder().isCallable());
    EXPECT_TRUE (p->getFileDropCallbackHolder().isCallable());
}

TEST_F (ScriptPanel, TimerAndLoadingCallbacksComeAsJobsWithThePanelAsThis)
{
    compileInterface ("const var P = Content.addPanel (\"P\", 0, 0);\n"
                      "var ticks = 0; var loading = [];\n"
                      "P.setTimerCallback (function () { if (this.getId() == \"P\") ticks++; });\n"
                      "P.setLoadingCallback (function (isLoading) { loading.push (isLoading); });\n"
                      "P.startTimer (1);");

    auto* p = getPanel();
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getTimerInterval(), 1);

    EXPECT_TRUE (waitForScriptValue ("ticks > 2 ? 1 : 0", 1));

    eval ("P.stopTimer()");
    EXPECT_EQ (p->getTimerInterval(), -1);

    p->preloadStateChanged (true);
    p->preloadStateChanged (false);
    ASSERT_TRUE (waitForScriptValue ("loading.length", 2));
    EXPECT_TRUE ((bool) eval ("loading[0] == true && loading[1] == false"));

    // A value that is not a function clears the loading callback.
    eval ("P.setLoadingCallback (5)");
    EXPECT_FALSE (p->getLoadingCallbackHolder().isCallable());
}

// A child panel whose last reference goes on the script thread (under the script lock) while
// its timer ticks on the message thread: the panel must not go in the middle of a tick.
TEST_F (ScriptPanelConcurrency, AChildPanelReleasedOnTheScriptThreadWhileItsTimerTicksGoesBesideNoTick)
{
    compileInterface ("const var P = Content.addPanel (\"P\", 0, 0);\n"
                      "var ticks = 0;\n"
                      "function tick() { ticks++; }");

    auto* p = getPanel();
    ASSERT_NE (p, nullptr);
    auto& scriptLock = instrument.instrument.getLockForType (LockHelpers::ScriptLock);
    const auto tickFunction = eval ("tick");

    for (int round = 0; round < 150; ++round)
    {
        Panel::Ptr child;

        {
            const juce::ScopedLock sl (scriptLock);
            child = new Panel (p);
            child->setTimerCallback (tickFunction);
            child->startTimer (1);
        }

        std::atomic<bool> released { false };

        std::thread scriptSide ([&]
        {
            juce::Thread::sleep (1 + round % 3);
            const juce::ScopedLock sl (scriptLock);
            child = nullptr;
            released.store (true);
        });

        while (! released.load())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        scriptSide.join();
    }

    settle (50);
}

// The script thread starts and stops a panel timer while the message thread pauses and resumes
// the interface: the interval and the suspension change together, and once the interface
// stays paused no tick comes, whatever order the two threads took.
TEST_F (ScriptPanelConcurrency, StartingTheTimerWhileTheInterfacePausesLeavesItPausedAndTheIntervalWhole)
{
    compileInterface ("const var P = Content.addPanel (\"P\", 0, 0);\n"
                      "var ticks = 0;\n"
                      "P.setTimerCallback (function () { ticks++; });");

    auto* p = getPanel();
    ASSERT_NE (p, nullptr);
    auto* content = instrument.script->getContent();

    std::atomic<bool> done { false };

    std::thread scriptSide ([p, &done]
    {
        for (int i = 0; i < 400; ++i)
        {
            p->startTimer (1 + i % 7);

            if (i % 3 == 0)
                p->stopTimer();
        }

        p->startTimer (5);
        done.store (true);
    });

    for (int i = 0; ! done.load() || i < 400; ++i)
        content->suspendPanelTimers (i % 2 == 0);

    scriptSide.join();
    content->suspendPanelTimers (true);
    EXPECT_TRUE (p->isSuspended());
    EXPECT_EQ (p->getTimerInterval(), 5);

    settle (50);
    run ("ticks = 0;");
    settle (100);
    EXPECT_EQ ((int) eval ("ticks"), 0) << "a paused interface ticks no panel timer";

    content->suspendPanelTimers (false);
    EXPECT_TRUE (waitForScriptValue ("ticks > 0 ? 1 : 0", 1)) << "the stored interval comes back on resume";
}

// The interface is paused and resumed on the message thread (an editor closed and opened)
// while a restore on the loading thread empties and refills the content's component list.
TEST_F (ScriptPanelConcurrency, PausingTheInterfaceWhileItsComponentsAreRestoredReachesOnlyLivingPanels)
{
    compileInterface ("for (i = 0; i < 8; i++) Content.addPanel (\"Q\" + i, 0, 0).setTimerCallback (function () {});\n"
                      "const var P = Content.addPanel (\"P\", 0, 0);\n"
                      "var ticks = 0;\n"
                      "P.setTimerCallback (function () { ticks++; });\n"
                      "P.startTimer (5);");

    auto* content = instrument.script->getContent();
    ASSERT_NE (content, nullptr);
    const auto properties = content->getContentProperties().createCopy();

    std::atomic<bool> done { false };

    std::thread loadingSide ([&]
    {
        for (int i = 0; i < 40; ++i)
            instrument.script->restoreInterfaceData (properties.createCopy());

        done.store (true);
    });

    for (int i = 0; ! done.load(); ++i)
        content->suspendPanelTimers (i % 2 == 0);

    loadingSide.join();
    content->suspendPanelTimers (false);

    auto* p = getPanel();
    ASSERT_NE (p, nullptr);
    EXPECT_FALSE (p->isSuspended());
    EXPECT_EQ (content->getNumComponents(), 9);
}

TEST_F (ScriptPanel, ASuspendedTimerKeepsItsIntervalUntilStoppedAndStaysStopped)
{
    compileInterface ("const var P = Content.addPanel (\"P\", 0, 0);\n"
                      "var ticks = 0;\n"
                      "P.setTimerCallback (function () { ticks++; });");

    auto* p = getPanel();
    ASSERT_NE (p, nullptr);
    auto* content = instrument.script->getContent();

    content->suspendPanelTimers (true);
    run ("P.startTimer (5);");
    settle (100);
    EXPECT_EQ ((int) eval ("ticks"), 0);

    // Resuming starts the stored interval.
    content->suspendPanelTimers (false);
    EXPECT_TRUE (waitForScriptValue ("ticks > 0 ? 1 : 0", 1));

    // Stopped while suspended: the interval is forgotten and resuming starts nothing.
    content->suspendPanelTimers (true);
    run ("P.stopTimer();");
    EXPECT_EQ (p->getTimerInterval(), -1);
    content->suspendPanelTimers (false);
    settle (50);
    run ("ticks = 0;");
    settle (100);
    EXPECT_EQ ((int) eval ("ticks"), 0);
}

TEST_F (ScriptPanel, ATimerStartedWithZeroOrANegativeIntervalTicksAtOneMillisecondAndSurvivesASuspend)
{
    compileInterface ("const var P = Content.addPanel (\"P\", 0, 0);\n"
                      "var ticks = 0;\n"
                      "P.setTimerCallback (function () { ticks++; });");

    auto* p = getPanel();
    ASSERT_NE (p, nullptr);
    auto* content = instrument.script->getContent();

    for (const auto* interval : { "0", "-1", "-250" })
    {
        run ("ticks = 0; P.startTimer (" + juce::String (interval) + ");");
        EXPECT_EQ (p->getTimerInterval(), 1) << interval;
        EXPECT_TRUE (waitForScriptValue ("ticks > 0 ? 1 : 0", 1)) << interval;

        // A running timer is running after the interface's timers were paused and resumed.
        content->suspendPanelTimers (true);
        content->suspendPanelTimers (false);
        run ("ticks = 0;");
        EXPECT_TRUE (waitForScriptValue ("ticks > 0 ? 1 : 0", 1)) << interval;

        run ("P.stopTimer();");
        settle (20);
    }
}

TEST_F (ScriptPanel, MouseCursorNamesSelectTheirIndexCaseSensitively)
{
    compileInterface ("const var P = Content.addPanel (\"P\", 0, 0);");
    auto* p = getPanel();
    ASSERT_NE (p, nullptr);

    const struct { const char* name; int type; } cases[] = {
        { "BottomRightCornerResizeCursor", 19 },
        { "ParentCursor", 0 },
        { "IBeamCursor", 4 },
        { "bottomrightcornerresizecursor", 2 },
        { "NoSuchCursor", 2 },
    };

    for (const auto& c : cases)
    {
        eval ("P.setMouseCursor (\"" + juce::String (c.name) + "\", 0, [0.5, 0.5])");
        EXPECT_EQ (p->getMouseCursorInfo().type, c.type) << c.name;
        EXPECT_EQ (p->getMouseCursorInfo().hitPointX, 0.0f) << c.name;
    }

    // Neither a path nor a name: the cursor stays, a soft error tells why.
    eval ("P.setMouseCursor (5, 0, [0.5, 0.5])");
    EXPECT_EQ (p->getMouseCursorInfo().type, 2);
    EXPECT_EQ (p->getLastSoftError(), "pathIcon is not a path");
}

//==============================================================================
TEST_F (ScriptPanel, PopupsFollowTheCloseOthersFlag)
{
    compileInterface ("const var A = Content.addPanel (\"A\", 0, 0);\n"
                      "const var B = Content.addPanel (\"B\", 0, 0);");

    auto* content = instrument.script->getContent();
    auto* a = getPanel ("A");
    auto* b = getPanel ("B");
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);

    eval ("A.showAsPopup (true)");
    eval ("B.showAsPopup (true)");
    EXPECT_FALSE (a->isVisibleAsPopup());
    EXPECT_TRUE (b->isVisibleAsPopup());
    ASSERT_EQ (content->getNumPopupPanels(), 1);
    EXPECT_EQ (content->getPopupPanel (0), b);

    eval ("A.showAsPopup (false)");
    eval ("A.showAsPopup (false)");
    EXPECT_EQ (content->getNumPopupPanels(), 3);

    eval ("A.closeAsPopup()");
    EXPECT_FALSE ((bool) eval ("A.isVisibleAsPopup()"));
    EXPECT_EQ (content->getNumPopupPanels(), 3);
}

TEST_F (ScriptPanel, PopupDataWithABadPositionKeepsTheDataAndStopsTheScript)
{
    const struct { const char* position; const char* error; } cases[] = {
        { "[10, 10, 200]", "Rectangle array needs 4 elements" },
        { "\"10, 10, 200, 100\"", "Rectangle data is not an array" },
    };

    for (const auto& c : cases)
    {
        const auto r = instrument.compile (ScriptProcessorInstrument::makeScript (
            "const var P = Content.addPanel (\"P\", 0, 0);\n"
            "P.setPopupData ({ \"Type\": \"Keyboard\" }, [1, 2, 3, 4]);\n"
            "P.setPopupData ({ \"Type\": \"Keyboard2\" }, " + juce::String (c.position) + ");"));

        EXPECT_TRUE (r.r.failed());
        EXPECT_TRUE (r.r.getErrorMessage().contains (c.error)) << r.r.getErrorMessage();

        auto* p = getPanel();
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getJSONPopupData()["Type"].toString(), "Keyboard2");
        EXPECT_TRUE (p->getPopupSize().isEmpty());
        EXPECT_EQ (p->getPopupSize().getX(), 0);
    }
}

TEST_F (ScriptPanel, PopupDataThatWouldBuildTooManyTilesStopsTheScriptWithTheReason)
{
    // Refused before only at the click, silently: the popup stayed empty and nothing said why.
    const struct { const char* name; const char* code; const char* call; } cases[] = {
        { "shared thirty levels deep",
          "var d = { \"Type\": \"Spacer\" };\n"
          "for (var i = 0; i < 30; i++) d = { \"Type\": \"VerticalTile\", \"Content\": [d, d] };\n", "d" },
        { "containing itself",
          "var d = { \"Type\": \"VerticalTile\" };\n"
          "d.Content = [d];\n", "d" },
        { "nested past the bound",
          "var d = { \"Type\": \"Spacer\" };\n"
          "for (var i = 0; i < 1100; i++) d = { \"Type\": \"VerticalTile\", \"Content\": [d] };\n", "d" },
    };

    for (const auto& c : cases)
    {
        for (const auto* component : { "Content.addPanel (\"P\", 0, 0)" })
        {
            const auto r = instrument.compile (ScriptProcessorInstrument::makeScript (
                juce::String ("const var P = ") + component + ";\n" + c.code
                + "P.setPopupData (" + c.call + ", [0, 0, 100, 100]);\n"
                  "var reached = true;"));

            EXPECT_TRUE (r.r.failed()) << c.name << " " << component;
            EXPECT_TRUE (r.r.getErrorMessage().contains ("The layout builds more than 4096 tiles")) << c.name << ": " << r.r.getErrorMessage();

            // A cycle is cut, or its reference counts keep it alive past the test.
            instrument.evaluateLocked ("d.Content = [];");
        }
    }

    const auto r = instrument.compile (ScriptProcessorInstrument::makeScript (
        "const var P = Content.addPanel (\"P\", 0, 0);\n"
        "var s = { \"Type\": \"Spacer\" };\n"
        "P.setPopupData ({ \"Type\": \"VerticalTile\", \"Content\": [s, s] }, [0, 0, 100, 100]);"));
    EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
}

TEST_F (ScriptPanel, ChildPanelsKnowTheirParentUntilTheyAreRemoved)
{
    compileInterface ("const var P = Content.addPanel (\"P\", 0, 0);\n"
                      "var C = P.addChildPanel();\n"
                      "var wasRemoved = C.removeFromParent();\n"
                      "var removedTwice = C.removeFromParent();\n"
                      "var D = P.addChildPanel();");

    EXPECT_TRUE ((bool) eval ("wasRemoved"));
    EXPECT_FALSE ((bool) eval ("removedTwice"));
    EXPECT_TRUE (eval ("C.getParentPanel()").isUndefined());
    EXPECT_TRUE (eval ("P.getParentPanel()").isUndefined());
    EXPECT_TRUE ((bool) eval ("D.getParentPanel() == P"));
    EXPECT_EQ ((int) eval ("P.getChildPanelList().length"), 1);
    EXPECT_TRUE ((bool) eval ("P.getChildPanelList()[0] == D"));

    auto* p = getPanel();
    ASSERT_NE (p, nullptr);
    ASSERT_EQ (p->getNumChildPanels(), 1);
    EXPECT_TRUE (p->getChildPanel (0)->isAttached());
    EXPECT_EQ (p->getChildPanel (1), nullptr);
}

// The debugger shows what a panel holds: its data, child panels and paint routine only when
// it has them, then always one entry per callback, an empty one while that callback is unset.
TEST_F (ScriptPanel, TheDebuggerListsThePresentPartsThenOneEntryPerCallback)
{
    struct Case
    {
        const char* setup;
        juce::StringArray names; // "" for the empty entry of an unset callback
    };

    const Case cases[] = {
        { "",
          { "", "", "", "" } },
        { "P.data.level = 3;\n"
          "var C = P.addChildPanel();\n"
          "P.setPaintRoutine (function (g) {});\n"
          "P.setTimerCallback (function () {});",
          { "%PARENT%.data", "%PARENT%.childPanels", "%PARENT%.paintRoutine", "%PARENT%.timerCallback", "", "", "" } },
        { "P.setMouseCallback (function (e) {});\n"
          "P.setLoadingCallback (function (isLoading) {});\n"
          "P.setFileDropCallback (\"All\", \"*.wav\", function (f) {});",
          { "", "%PARENT%.mouseCallback", "%PARENT%.loadingCallback", "%PARENT%.fileCallback" } },
        // A routine that is no function is left out.
        { "P.setPaintRoutine (undefined);",
          { "", "", "", "" } },
    };

    int caseIndex = 0;

    for (const auto& c : cases)
    {
        // A panel of its own per case: the content keeps the panels of the earlier compiles.
        const auto name = "P" + juce::String (caseIndex++);
        compileInterface ("const var P = Content.addPanel (\"" + name + "\", 0, 0);\n" + juce::String (c.setup));
        auto* p = getPanel (name);
        ASSERT_NE (p, nullptr) << c.setup;

        juce::StringArray names;

        for (int i = 0; i < p->getNumChildElements(); ++i)
        {
            auto entry = p->getChildElement (i);
            ASSERT_NE (entry, nullptr) << c.setup << " entry " << i;

            const bool empty = entry->getType() == DebugInformation::Constants;
            names.add (empty ? juce::String() : entry->getTextForName());
        }

        EXPECT_EQ (names.joinIntoString (", "), c.names.joinIntoString (", ")) << c.setup;
        EXPECT_EQ (p->getChildElement (names.size()), nullptr) << c.setup;
    }

    // The entries read the panel's values.
    compileInterface ("const var P = Content.addPanel (\"Shown\", 0, 0);\nP.data.level = 3;\nvar C = P.addChildPanel();");
    auto* p = getPanel ("Shown");
    ASSERT_NE (p, nullptr);
    ASSERT_EQ (p->getNumChildElements(), 6);
    EXPECT_EQ ((int) p->getChildElement (0)->getVariantCopy()["level"], 3);

    const auto children = p->getChildElement (1)->getVariantCopy();
    ASSERT_TRUE (children.isArray());
    ASSERT_EQ (children.size(), 1);
    EXPECT_TRUE (children[0] == eval ("C"));
}

TEST_F (ScriptPanel, PanelValueWithUndoGoesBackToTheOldValue)
{
    compileInterface ("const var P = Content.addPanel (\"P\", 0, 0);");

    auto* p = getPanel();
    ASSERT_NE (p, nullptr);
    auto* undo = instrument.instrument.getControlUndoManager();

    eval ("P.setValue (0)");
    eval ("P.setPanelValueWithUndo (0, 1, \"any\")");
    settle();
    EXPECT_EQ ((double) p->getValue(), 1.0);
    undo->undo();
    settle();
    EXPECT_EQ ((double) p->getValue(), 0.0);

    eval ("P.setValue ({ \"a\": 1 })");
    eval ("P.setPanelValueWithUndo (P.getValue(), { \"a\": 2 }, \"any\")");
    EXPECT_EQ ((int) p->getValue()["a"], 2);
    undo->undo();
    EXPECT_EQ ((int) p->getValue()["a"], 1);
}

TEST_F (ScriptPanel, AnObjectValueStepDoesNothingAndReportsFalseOnceThePanelIsGone)
{
    compileInterface ("const var P = Content.addPanel (\"P\", 0, 0);");

    auto* p = getPanel();
    ASSERT_NE (p, nullptr);

    const auto oldValue = juce::JSON::parse ("{ \"a\": 1 }");
    const auto newValue = juce::JSON::parse ("{ \"a\": 2 }");
    PanelComplexDataUndoEvent step (p, oldValue, newValue, 0);

    {
        const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
        EXPECT_TRUE (step.perform());
        EXPECT_EQ ((int) p->getValue()["a"], 2);
        EXPECT_TRUE (step.undo());
        EXPECT_EQ ((int) p->getValue()["a"], 1);
    }

    // The interface loses its components, and the script that held "P" is replaced.
    juce::WeakReference<Panel> gone (p);
    {
        const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
        instrument.script->getContent()->cleanJavascriptObjects();
    }
    compileInterface ("var x = 1;");
    ASSERT_EQ (gone.get(), nullptr);

    EXPECT_FALSE (step.undo());
    EXPECT_FALSE (step.perform());
}

TEST_F (ScriptPanel, DragsNeedAPathAndInternalDragsAlwaysAnswerTrue)
{
    compileInterface ("const var P = Content.addPanel (\"P\", 0, 0);");

    EXPECT_FALSE ((bool) eval ("P.startExternalFileDrag ([], true, undefined)"));
    EXPECT_FALSE ((bool) eval ("P.startExternalFileDrag (5, false, undefined)"));
    EXPECT_TRUE ((bool) eval ("P.startInternalDrag ({ \"x\": 1 })"));

    EXPECT_EQ (Panel::collectDragPaths (juce::Array<juce::var> { "/a.wav", 3, "/b.wav" }),
               juce::StringArray ({ "/a.wav", "/b.wav" }));
    EXPECT_EQ (Panel::collectDragPaths ("/c.wav"), juce::StringArray ({ "/c.wav" }));

    // File objects give their full paths.
    const juce::var file (new ScriptingObjects::ScriptFile (nullptr, juce::File ("/d.wav")));
    EXPECT_EQ (Panel::collectDragPaths (juce::Array<juce::var> { file, "/a.wav" }), juce::StringArray ({ "/d.wav", "/a.wav" }));
    EXPECT_EQ (Panel::collectDragPaths (file), juce::StringArray ({ "/d.wav" }));

    auto* p = getPanel();
    ASSERT_NE (p, nullptr);
    eval ("P.setDraggingBounds ([0, 0, 100, 100])");
    EXPECT_EQ (p->getDragBounds(), juce::Rectangle<int> (0, 0, 100, 100));
    eval ("P.setDraggingBounds (\"no\")");
    EXPECT_TRUE (p->getDragBounds().isEmpty());
}

//==============================================================================
TEST (ScriptPanelImages, ClippedFixedImageAreaKeepsThePanelsAspectAndStaysInsideTheStrip)
{
    const struct { int panelW, panelH, imageW, imageH, xOffset, yOffset; juce::Rectangle<int> expected; } cases[] = {
        { 100, 50, 200, 1000, 0, 150, { 0, 150, 200, 100 } },
        { 100, 50, 200, 1000, 0, 950, { 0, 900, 200, 100 } },
        { 50, 100, 1000, 200, 250, 0, { 250, 0, 100, 200 } },
        { 50, 100, 1000, 200, 950, 0, { 900, 0, 100, 200 } },
        { 100, 50, 200, 1000, 10, 10, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Panel::getClippedImageArea ({ c.imageW, c.imageH }, c.panelW, c.panelH, c.xOffset, c.yOffset), c.expected)
            << c.xOffset << " " << c.yOffset;
}

TEST_F (ScriptPanel, FixedImageReplacesThePaintRoutineForGood)
{
    compileInterface ("const var P = Content.addPanel (\"P\", 0, 0);\n"
                      "var calls = 0;\n"
                      "P.setPaintRoutine (function (g) { calls++; });");

    auto* p = getPanel();
    ASSERT_NE (p, nullptr);

    eval ("P.setImage (\"missing\", 10, 10)");
    EXPECT_EQ (p->getLastSoftError(), "Can't offset both dimensions. Either x or y must be 0");
    EXPECT_TRUE (p->isUsingClippedFixedImage());
    EXPECT_TRUE (p->getPaintRoutine().isUndefined() || p->getPaintRoutine().isVoid());

    settle();
    EXPECT_EQ (p->getDrawActionHandler()->getNumPublishedActions(), 1);

    eval ("P.setPaintRoutine (function (g) { calls++; })");
    run ("calls = 0; P.repaint();");
    settle();
    EXPECT_EQ ((int) eval ("calls"), 0);

    eval ("P.loadImage (\"{PROJECT_FOLDER}nothing.png\", \"none\")");
    EXPECT_FALSE ((bool) eval ("P.isImageLoaded (\"none\")"));
    EXPECT_EQ (p->getLastSoftError(), "Image {PROJECT_FOLDER}nothing.png not found. ");
}

TEST_F (ScriptPanel, AnimationDataWithoutAnAnimationIsInactiveWithIntegerZeros)
{
    compileInterface ("const var P = Content.addPanel (\"P\", 0, 0);\n"
                      "const var d = P.getAnimationData();\n"
                      "P.setAnimationFrame (20);");

    const auto d = eval ("P.getAnimationData()");
    EXPECT_FALSE ((bool) d["active"]);

    for (auto* key : { "currentFrame", "numFrames", "frameRate" })
    {
        EXPECT_TRUE (d[key].isInt()) << key;
        EXPECT_EQ ((int) d[key], 0) << key;
    }

    // The same object each time, so that a script that keeps it sees it change.
    EXPECT_TRUE ((bool) eval ("d == P.getAnimationData()"));

    // Text the animation library cannot read gives an animation that is not active.
    run ("P.setAnimation (\"no animation\");");
    EXPECT_FALSE ((bool) eval ("d.active"));
    EXPECT_NE (getPanel()->getAnimation(), nullptr);

    run ("P.setAnimation (\"\");");
    EXPECT_EQ (getPanel()->getAnimation(), nullptr);
}

TEST_F (ScriptPanel, MalformedImageNamesLoadNothingAndTheFixedImageStaysEmpty)
{
    compileInterface ("const var P = Content.addPanel (\"P\", 0, 0);");
    auto* p = getPanel();
    ASSERT_NE (p, nullptr);

    const char* names[] = { "", "{PROJECT_FOLDER}", "{PROJECT_FOLDER}../../../../etc/passwd", "{XYZ::}",
                            "{XYZ::Unknown}missing.png", "/definitely/not/here.png", "{PROJECT_FOLDER}\\\\", "::::" };

    for (const auto* name : names)
    {
        run ("P.loadImage (\"" + juce::String (name) + "\", \"bad\");");
        EXPECT_FALSE ((bool) eval ("P.isImageLoaded (\"bad\")")) << name;
        EXPECT_TRUE (p->getLoadedImage ("bad").isNull()) << name;

        run ("P.setImage (\"bad\", 0, 0);");
        EXPECT_TRUE (p->isUsingClippedFixedImage()) << name;
    }

    EXPECT_EQ (p->getNumLoadedImages(), 0);
}

TEST_F (ScriptPanel, LoadedImagesAreKeptByPrettyNameAndReplacedInPlace)
{
    juce::TemporaryFile stripFile (".png"), otherFile (".png");

    // A 200 x 1000 vertical strip whose rows 150..249 are green, the rest red; a second
    // image of another size.
    juce::Image strip (juce::Image::ARGB, 200, 1000, true);
    {
        juce::Graphics g (strip);
        g.fillAll (juce::Colours::red);
        g.setColour (juce::Colours::lime);
        g.fillRect (0, 150, 200, 100);
    }

    for (auto [file, image] : { std::pair (&stripFile, strip), std::pair (&otherFile, juce::Image (juce::Image::ARGB, 10, 10, true)) })
    {
        juce::FileOutputStream out (file->getFile());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    const auto stripPath = stripFile.getFile().getFullPathName();
    const auto otherPath = otherFile.getFile().getFullPathName();

    compileInterface ("const var P = Content.addPanel (\"P\", 0, 0);\n"
                      "P.loadImage (\"" + stripPath + "\", \"strip\");\n"
                      "P.loadImage (\"" + otherPath + "\", \"other\");\n"
                      "P.loadImage (\"" + stripPath + "\", \"strip\");");

    auto* p = getPanel();
    ASSERT_NE (p, nullptr);
    ASSERT_EQ (p->getNumLoadedImages(), 2);
    EXPECT_TRUE ((bool) eval ("P.isImageLoaded (\"strip\")"));
    EXPECT_FALSE ((bool) eval ("P.isImageLoaded (\"Strip\")"));
    EXPECT_EQ (p->getLoadedImage ("strip").getHeight(), 1000);

    // The panel is 100 x 50: the frame at row 150 is the green band, drawn over the panel.
    run ("P.setImage (\"strip\", 0, 150);");
    settle();
    const auto image = paintPanel (*p);
    EXPECT_EQ (image.getPixelAt (50, 25), juce::Colours::lime);

    // Another file under the same name replaces the image where it stands.
    run ("P.loadImage (\"" + otherPath + "\", \"strip\");");
    EXPECT_EQ (p->getNumLoadedImages(), 2);
    EXPECT_EQ (p->getLoadedImage ("strip").getHeight(), 10);

    run ("P.unloadAllImages();");
    EXPECT_EQ (p->getNumLoadedImages(), 0);
    EXPECT_TRUE (p->getLoadedImage ("strip").isNull());
}

} // namespace orvo::testing

namespace orvo::testing
{

TEST_F (ScriptPanel, AMouseCursorFromAPathTakesItsShapeColourAndHotSpotAndKeepsTheType)
{
    compileInterface ("const var P = Content.addPanel (\"P\", 0, 0);\n"
                      "const var arrow = Content.createPath();\n"
                      "arrow.addRectangle([0, 0, 10, 20]);");
    auto* p = getPanel();
    ASSERT_NE (p, nullptr);

    struct Case { const char* colour; const char* hitPoint; juce::uint32 argb; float x, y; };
    const Case cases[] = {
        { "0xFFFF0000", "[0.5, 0.25]", 0xFFFF0000, 0.5f, 0.25f },
        { "\"0xFF00FF00\"", "[1, 0]", 0xFF00FF00, 1.0f, 0.0f },
        { "1.5", "[0.5]", 0x00000000, 0.0f, 0.0f },            // no whole number; the spot stays
        { "0xFF0000FF", "[0.5, \"a\"]", 0xFF0000FF, 0.0f, 0.0f },
        { "0xFF0000FF", "0.5", 0xFF0000FF, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        // A standard cursor first: it resets the spot, and its type stays under the path.
        eval ("P.setMouseCursor (\"CrosshairCursor\", 0, [0, 0])");
        eval (juce::String ("P.setMouseCursor (arrow, ") + c.colour + ", " + c.hitPoint + ")");

        const auto info = p->getMouseCursorInfo();
        EXPECT_EQ (info.type, 5) << c.colour << c.hitPoint;
        EXPECT_EQ (info.path.getBounds(), juce::Rectangle<float> (0, 0, 10, 20)) << c.colour << c.hitPoint;
        EXPECT_EQ (info.colour, c.argb) << c.colour << c.hitPoint;
        EXPECT_EQ (info.hitPointX, c.x) << c.colour << c.hitPoint;
        EXPECT_EQ (info.hitPointY, c.y) << c.colour << c.hitPoint;
        EXPECT_NE (p->getLastSoftError(), "pathIcon is not a path");
    }

    // A name afterwards drops the path.
    eval ("P.setMouseCursor (\"IBeamCursor\", 0, [0, 0])");
    EXPECT_TRUE (p->getMouseCursorInfo().path.isEmpty());
}

//==============================================================================
// A panel keeps script values where the cycle check cannot see them as plain data: its "data"
// object, its popup data and its child panels. A value there that leads back to the panel is
// a cycle that is never freed, and the check names it from the panel's id.
TEST (ScriptPanelCycleCheck, TheCycleCheckFollowsDataPopupDataAndChildPanels)
{
    struct Case { const char* script; const char* result; const char* cleanup; };

    const Case cases[] = {
        { "P.data.self = P;", "Reference: P -> P.data.self", "P.data.self = 0;" },
        { "P.setPopupData({owner: P}, [0, 0, 10, 10]);", "Reference: P -> P.popupData.owner", "P.setPopupData(0, [0, 0, 0, 0]);" },
        { "const var Q = Content.addPanel(\"Q\", 0, 0); P.data.q = Q; Q.data.p = P;", "Reference: P -> Q.data.p", "P.data.q = 0; Q.data.p = 0;" },
        { "const var c = P.addChildPanel(); c.data.parent = P;", "Reference: P -> P.childPanels[0].data.parent", "c.data.parent = 0;" },
        { "const var c = P.addChildPanel(); c.data.grand = c.addChildPanel(); c.data.grand.data.top = P;",
          "Reference: P -> P.childPanels[0].data.grand.data.top", "c.data.grand.data.top = 0;" },

        // Values that lead elsewhere, or a child that its parent no longer holds, are no cycle.
        { "const var Q = Content.addPanel(\"Q\", 0, 0); Q.data.p = P; P.data.list = [1, {a: 2}];"
          "P.setPopupData({n: [1]}, [0, 0, 10, 10]); const var c = P.addChildPanel(); c.data.info = {x: [1]};", "", "" },
        { "const var c = P.addChildPanel(); c.data.parent = P; c.removeFromParent();", "", "c.data.parent = 0;" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.script);
        ScriptProcessorInstrument instrument;
        const auto r = instrument.compile (ScriptProcessorInstrument::makeScript (
            juce::String ("const var P = Content.addPanel(\"P\", 0, 0);\n") + c.script));
        ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

        CyclicReferenceCheck::ThreadData data;
        const auto passed = CyclicReferenceCheck::check (*instrument.script->getScriptEngine(), data);

        EXPECT_EQ (passed, juce::String (c.result).isEmpty());
        EXPECT_EQ (data.cyclicReferenceString, juce::String (c.result));
        EXPECT_FALSE (data.overflowHit);

        if (juce::String (c.cleanup).isNotEmpty())
        {
            // Frees the cycle.
            const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
            EXPECT_TRUE (instrument.script->getScriptEngine()->execute (c.cleanup, false, "cleanup").wasOk());
        }
    }
}

// The check ends on any panel structure a script can build: nesting deeper than the walk's
// limit stops it without a result (and without running out of stack), a panel that holds
// itself is found at once, and a list shared over and over is walked once per list.
TEST (ScriptPanelCycleCheck, DeepSelfHeldAndWidelySharedPanelDataEndTheCheck)
{
    struct Case { const char* script; bool passes; bool overflow; const char* result; const char* cleanup; };

    const Case cases[] = {
        { "var c = P; for (i = 0; i < 300; i++) c = c.addChildPanel();", false, true, "", "" },
        { "P.setPopupData(P, [0, 0, 10, 10]);", false, false, "Reference: P -> P.popupData", "P.setPopupData(0, [0, 0, 0, 0]);" },
        { "P.data.list = [P, P];", false, false, "Reference: P -> P.data.list[0]", "P.data.list = 0;" },
        { "var x = [P]; for (i = 0; i < 40; i++) x = [x, x]; P.data.x = x;", false, false, "Reference: x -> P.data.x", "P.data.x = 0;" },
        { "var x = [{a: [1]}]; for (i = 0; i < 40; i++) x = [x, x]; P.data.x = x; P.setPopupData(x, [0, 0, 10, 10]);", true, false, "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.script);
        ScriptProcessorInstrument instrument;
        const auto r = instrument.compile (ScriptProcessorInstrument::makeScript (
            juce::String ("const var P = Content.addPanel(\"P\", 0, 0);\n") + c.script));
        ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

        CyclicReferenceCheck::ThreadData data;
        EXPECT_EQ (CyclicReferenceCheck::check (*instrument.script->getScriptEngine(), data), c.passes);
        EXPECT_EQ (data.overflowHit, c.overflow);
        EXPECT_EQ (data.cyclicReferenceString, juce::String (c.result));

        if (juce::String (c.cleanup).isNotEmpty())
        {
            // Frees the cycle.
            const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
            EXPECT_TRUE (instrument.script->getScriptEngine()->execute (c.cleanup, false, "cleanup").wasOk());
        }
    }
}

} // namespace orvo::testing
