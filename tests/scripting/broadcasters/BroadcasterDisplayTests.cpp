#include "scripting/broadcasters/BroadcasterDisplay.h"
#include "scripting/broadcasters/BroadcasterItems.h"
#include "language/interpreter/ValueNesting.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{
namespace broadcaster_display_tests
{

using ScriptingObjects::ScriptBroadcaster;
using testing::ScriptProcessorInstrument;
using Display = ScriptBroadcaster::Display;

/** A script with the knob K1 and the broadcaster "b" of (a, c) whose first listener keeps
    what it hears in "calls".
*/
struct DisplayScript
{
    DisplayScript()
    {
        const auto r = s.compile (ScriptProcessorInstrument::makeScript (
            "const var k1 = Content.addKnob(\"K1\", 0, 0);\n"
            "const var b = Engine.createBroadcaster({ id: \"Shown\", args: [\"a\", \"c\"] });\n"
            "const var calls = [];\n"
            "b.addListener(\"text\", \"L\", function(a, c) { calls.push(a + \",\" + c); });\n"));
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
        display = std::make_unique<Display> (nullptr, broadcaster());
    }

    juce::String run (const juce::String& statements)
    {
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
        const auto r = s.script->getScriptEngine()->execute (statements, false);
        return r.failed() ? r.getErrorMessage() : juce::String();
    }

    juce::String calls()            { return s.evaluateLocked ("calls.join(\"|\")").toString(); }
    ScriptBroadcaster* broadcaster() { return dynamic_cast<ScriptBroadcaster*> (s.evaluateLocked ("b").getObject()); }

    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, display->getWidth(), display->getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        display->paintEntireComponent (g, false);
        return image;
    }

    ScriptProcessorInstrument s;
    std::unique_ptr<Display> display;
};

TEST (BroadcasterDisplay, ItHasOneRowPerTargetNamedByWhatTheTargetCalls)
{
    DisplayScript f;
    EXPECT_EQ (f.display->getNumRows(), 1);
    EXPECT_EQ (f.display->getBounds(), juce::Rectangle<int> (0, 0, 400, 28 + 60));

    ASSERT_TRUE (f.run ("b.addListener({ x: 1 }, \"O\", function(a, c) {});"
                        "b.addListener(k1, \"C\", function(a, c) {});").isEmpty());
    f.display->timerCallback();
    ASSERT_EQ (f.display->getNumRows(), 3);
    EXPECT_EQ (f.display->getHeight(), 3 * 28 + 60);

    juce::StringArray texts;

    for (int i = 0; i < 3; ++i)
        texts.add (f.display->getRow (i)->getText());

    EXPECT_TRUE (texts.contains ("text")) << texts.joinIntoString ("|");
    EXPECT_TRUE (texts.contains ("{\"x\": 1}")) << texts.joinIntoString ("|");
    EXPECT_TRUE (texts.contains ("K1")) << texts.joinIntoString ("|");

    // A row whose target went says so until the rows are rebuilt.
    auto* first = f.display->getRow (0);
    f.run ("b.removeAllListeners();");
    EXPECT_EQ (first->getText(), "Dangling");
    f.display->timerCallback();
    EXPECT_EQ (f.display->getNumRows(), 0);
}

TEST (BroadcasterDisplay, TheDebuggerOpensItAsTheBroadcastersPopup)
{
    DisplayScript f;
    std::unique_ptr<juce::Component> popup (f.broadcaster()->createPopupComponent (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
        {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, f.display.get(), f.display.get(), {}, {}, {}, 1, false), nullptr));

    auto* display = dynamic_cast<Display*> (popup.get());
    ASSERT_NE (display, nullptr);
    EXPECT_EQ (display->getNumRows(), 1);
    EXPECT_TRUE (display->isTimerRunning());
}

TEST (BroadcasterDisplay, AfterARecompileItFindsTheNewBroadcasterByItsExpression)
{
    DisplayScript f;
    auto* first = f.broadcaster();
    ASSERT_NE (first, nullptr);
    const juce::WeakReference<DebugableObjectBase> firstRef (first);

    // As the watch table opens it: the entry's text to insert becomes the expression.
    first->lastExpression = "b";
    Display display (nullptr, first);
    EXPECT_EQ (display.ComponentForDebugInformation::getTitle(), first->getDebugName() + ": b");
    EXPECT_EQ (display.getHolder(), dynamic_cast<ApiProviderBase::Holder*> (f.s.script));

    const auto r = f.s.compile (ScriptProcessorInstrument::makeScript (
        "const var b = Engine.createBroadcaster({ id: \"Again\", args: [\"a\", \"c\"] });\n"
        "b.addListener(\"one\", \"L1\", function(a, c) {});\n"
        "b.addListener(\"two\", \"L2\", function(a, c) {});\n"
        "b.sendSyncMessage([5, 6]);\n"));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    // The old broadcaster is gone, and the new one may sit at its address: they are told apart
    // by the weak reference and the id, never by the pointer.
    EXPECT_EQ (firstRef.get(), nullptr);
    auto* second = f.broadcaster();
    ASSERT_NE (second, nullptr);
    ASSERT_EQ (second->getMetadata().id, juce::Identifier ("Again"));

    display.timerCallback();
    EXPECT_EQ (display.getObject(), second);
    EXPECT_EQ (display.getNumRows(), 2);
    EXPECT_EQ (display.getHeight(), 2 * 28 + 60);

    // A tick leaves the text as it is while another thread holds the script lock: later
    // ticks show the values.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&]
    {
        display.timerCallback();
        return display.getValueLabel().getText() == "5, 6";
    }, 5000)) << display.getValueLabel().getText();
}

TEST (BroadcasterDisplay, TheLabelShowsTheValuesAndNewValuesLightTheTopLine)
{
    DisplayScript f;
    EXPECT_EQ (Display::getValueText ({ 1, "x", 0.5 }), "1, \"x\", 0.5");

    for (int i = 0; i < 40; ++i)
        f.display->timerCallback();

    const auto dark = f.paint().getPixelAt (200, 3).getRed();

    f.run ("b.sendSyncMessage([2, \"two\"]);");
    f.display->timerCallback();
    EXPECT_EQ (f.display->getValueLabel().getText(), "2, \"two\"");
    EXPECT_GT ((int) f.paint().getPixelAt (200, 3).getRed(), dark + 40);

    for (int i = 0; i < 40; ++i)
        f.display->timerCallback();

    EXPECT_LT (f.display->getFlashLevel(), 0.01f);

    // While the developer types, arriving values leave the text alone.
    auto& label = f.display->getValueLabel();
    label.showEditor();
    ASSERT_TRUE (label.isBeingEdited());
    f.run ("b.sendSyncMessage([3, \"three\"]);");
    f.display->timerCallback();
    EXPECT_EQ (label.getText(), "2, \"two\"");
    label.hideEditor (true);
}

TEST (BroadcasterDisplay, TypedValuesAreSentAndTextThatIsNoValueIsReported)
{
    DisplayScript f;
    juce::StringArray errors;
    f.display->onInputError = [&] (const juce::String& e) { errors.add (e); };
    f.run ("calls.clear();");

    f.display->sendInput ("5, \"six\"");
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return f.calls() == "5,six"; }, 5000)) << f.calls();
    EXPECT_TRUE (errors.isEmpty());

    f.display->sendInput ("5, (");
    testing::runMessageLoopFor (100);
    EXPECT_EQ (errors.size(), 1);
    EXPECT_EQ (f.calls(), "5,six");
}

// The display's buttons and its value label act on the message thread; what they deliver at
// once runs script functions, which wait for the script lock as every other script call does.
TEST (BroadcasterDisplay, WhatItDeliversAtOnceWaitsWhileTheScriptRuns)
{
    enum class Action { resetButton, typedValueForcedSynchronous };

    for (auto action : { Action::resetButton, Action::typedValueForcedSynchronous })
    {
        SCOPED_TRACE ((int) action);
        DisplayScript f;

        // A broadcaster with defaults that reach the listener, sending synchronously.
        ASSERT_TRUE (f.run ("const var d = Engine.createBroadcaster({ a: 1, c: 2 });"
                            "d.addListener(\"text\", \"L\", function(a, c) { calls.push(a + \",\" + c); });"
                            "d.setForceSynchronousExecution(true); d.sendSyncMessage([3, 4]); calls.clear();").isEmpty());
        auto* d = dynamic_cast<ScriptBroadcaster*> (f.s.evaluateLocked ("d").getObject());
        ASSERT_NE (d, nullptr);
        f.display = std::make_unique<Display> (nullptr, d);

        std::atomic<bool> held { false };
        juce::String heardWhileHeld;

        // Another thread runs script code: it holds the script lock for a while.
        std::thread script ([&]
        {
            const juce::ScopedLock sl (f.s.instrument.getLockForType (LockHelpers::ScriptLock));
            held = true;
            juce::Thread::sleep (300);
            heardWhileHeld = f.s.script->getScriptEngine()->evaluate ("calls.join(\"|\")").toString();
        });

        while (! held.load())
            juce::Thread::yield();

        if (action == Action::resetButton)
            f.display->getResetButton().onClick();
        else
            f.display->sendInput ("7, 8");

        script.join();
        EXPECT_EQ (heardWhileHeld, "");
        EXPECT_EQ (f.calls(), action == Action::resetButton ? "1,2" : "7,8");
    }
}

TEST (BroadcasterDisplay, ARowShowsADelayedCallThatWaits)
{
    DisplayScript f;
    ASSERT_TRUE (f.run ("b.addDelayedListener(5000, \"later\", \"D\", function(a, c) {});").isEmpty());
    f.display->timerCallback();
    ASSERT_EQ (f.display->getNumRows(), 2);
    auto* row = f.display->getRow (0)->getText() == "later" ? f.display->getRow (0) : f.display->getRow (1);
    ASSERT_EQ (row->getText(), "later");
    EXPECT_FALSE (row->showsPendingCall());

    f.run ("b.sendSyncMessage([1, 2]);");
    EXPECT_TRUE (row->showsPendingCall());

    // The row's own drawing, under its buttons.
    juce::Image image (juce::Image::ARGB, row->getWidth(), row->getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        row->paint (g);
    }

    const auto icon = image.getPixelAt (14, 14);
    EXPECT_GT (icon.getGreen(), 200);
    EXPECT_LT (icon.getRed(), 180);

    f.run ("b.removeAllListeners();");
}

// The JSON writer follows lists and objects down by recursion: a value that holds itself, or one
// nested many thousand levels deep, would run the message thread out of stack at the next
// refresh. The display says what is wrong with such a value instead.
TEST (BroadcasterDisplay, AValueThatHoldsItselfOrNestsTooDeepIsShownByWhatIsWrongWithIt)
{
    const juce::String holdsItself ("The value holds itself");

    struct Case
    {
        const char* name;
        const char* make;
        const char* unmake;
        juce::String expected;
    };

    const Case cases[] = {
        { "list in a list", "const var v = []; v.push(v);", "v.clear();", holdsItself },
        { "object in an object", "const var v = {}; v.me = v;", "v.me = 0;", holdsItself },
        { "deep nesting", "var v = []; var inner = v; for (i = 0; i < 5000; i++) { inner.push([]); inner = inner[0]; }", "",
          "The value is nested more than " + juce::String (ValueNesting::maxDepth) + " levels deep" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DisplayScript f;
        ASSERT_EQ (f.run (juce::String (c.make) + "b.sendSyncMessage([v, 1]);"
                          "b.addListener(v, \"V\", function(a, c) {});"), juce::String());
        f.display->timerCallback();

        EXPECT_EQ (f.display->getValueLabel().getText(), c.expected);
        ASSERT_EQ (f.display->getNumRows(), 2);
        EXPECT_EQ (f.display->getRow (1)->getText(), c.expected);

        // The plain values of the other targets are still written out.
        EXPECT_EQ (f.display->getRow (0)->getText(), "text");

        // The ring is the script's own: broken here, it does not outlive the test.
        f.run (c.unmake);
    }
}

// The display's values may be lists the script goes on changing on its own thread. Its refresh
// reads them under the script lock: while the script runs it leaves the text as it was instead
// of reading the lists as they change (or waiting on the message thread).
TEST (BroadcasterDisplayConcurrency, ItReadsTheValuesWhileTheScriptChangesThemOnlyUnderTheScriptLock)
{
    DisplayScript f;
    ASSERT_EQ (f.run ("const var list = [1, 2, 3]; b.sendSyncMessage([list, 0]);"), juce::String());

    std::atomic<bool> stop { false };
    std::atomic<int> runs { 0 };

    std::thread script ([&]
    {
        while (! stop.load())
        {
            f.run ("list.push(4); list.push({ a: [5, 6] }); list.clear(); list.push(1);");
            ++runs;
        }
    });

    for (int i = 0; i < 300 || runs.load() < 20; ++i)
        f.display->timerCallback();

    stop = true;
    script.join();

    f.display->timerCallback();
    EXPECT_EQ (f.display->getValueLabel().getText(), "[1], 0");
}

// A row shows its target's object, which the script may change on its own thread: painting
// reads only the text the refresh took under the script lock.
TEST (BroadcasterDisplayConcurrency, RowsPaintTheirTargetsWhileTheScriptChangesThem)
{
    DisplayScript f;
    ASSERT_EQ (f.run ("const var target = { n: 1 }; b.addListener(target, \"T\", function(a, c) {});"), juce::String());
    f.display->timerCallback();
    ASSERT_EQ (f.display->getNumRows(), 2);

    std::atomic<bool> stop { false };
    std::atomic<int> runs { 0 };

    std::thread script ([&]
    {
        while (! stop.load())
        {
            f.run ("target.n = target.n + 1; target.list = [1, 2, { x: 3 }]; target.list = 0;");
            ++runs;
        }
    });

    for (int i = 0; i < 100 || runs.load() < 20; ++i)
        f.paint();

    stop = true;
    script.join();

    f.display->timerCallback();
    EXPECT_TRUE (f.display->getRow (1)->getText().startsWith ("{\"n\": ")) << f.display->getRow (1)->getText();
}

// The reset and a typed value run the targets on the message thread under the script lock,
// while the script thread holds it and asks for the message thread: the script's request gives
// up, so neither thread hangs, and the delivery happens once the script lets go.
TEST (BroadcasterDisplayConcurrency, ItsDeliveriesAndAScriptWaitingForTheMessageThreadDontHang)
{
    enum class Action { resetButton, typedValueForcedSynchronous };

    for (auto action : { Action::resetButton, Action::typedValueForcedSynchronous })
    {
        SCOPED_TRACE ((int) action);
        DisplayScript f;

        ASSERT_TRUE (f.run ("const var d = Engine.createBroadcaster({ a: 1, c: 2 });"
                            "d.addListener(\"text\", \"L\", function(a, c) { calls.push(a + \",\" + c); });"
                            "d.setForceSynchronousExecution(true); d.sendSyncMessage([3, 4]); calls.clear();").isEmpty());
        auto* d = dynamic_cast<ScriptBroadcaster*> (f.s.evaluateLocked ("d").getObject());
        ASSERT_NE (d, nullptr);
        f.display = std::make_unique<Display> (nullptr, d);

        std::atomic<bool> held { false };
        std::atomic<bool> finished { false };

        std::thread script ([&]
        {
            const LockHelpers::ScopedTypeLock sl (&f.s.instrument, LockHelpers::ScriptLock);
            held = true;

            // The message thread waits for the script lock by now.
            juce::Thread::sleep (200);

            {
                const LockHelpers::ScopedMessageManagerLock mml (&f.s.instrument);
            }

            finished = true;
        });

        while (! held.load())
            juce::Thread::yield();

        if (action == Action::resetButton)
            f.display->getResetButton().onClick();
        else
            f.display->sendInput ("7, 8");

        script.join();
        EXPECT_TRUE (finished.load());
        EXPECT_EQ (f.calls(), action == Action::resetButton ? "1,2" : "7,8");
    }
}

} // namespace broadcaster_display_tests
} // namespace orvo
