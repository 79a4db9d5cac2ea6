#include "engine/main_controller/services/CodeHandler.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/sampler/streaming/SampleThreadPool.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{
namespace
{

using testing::ScriptProcessorInstrument;
using testing::TestComponent;

/** The console lines queued so far, as "level:text". */
juce::StringArray queuedConsoleLinesWithLevels (MainController& mc)
{
    juce::StringArray lines;

    mc.getCodeHandler().getMessageQueue().callForEveryElementInQueue ([&] (MainController::CodeHandler::ConsoleMessage& m)
    {
        lines.add (juce::String (m.warningLevel) + ":" + m.message);
        return MultithreadedQueueHelpers::ReturnStatus::Continue;
    });

    return lines;
}

} // namespace

TEST (ScriptingContentHolder, AnIndexPastTheComponentsReadsOneAndAnUnknownNameMinusOne)
{
    ScriptProcessorInstrument s;
    auto* content = s.script->getScriptingContent();
    content->addComponent (new TestComponent (content, "Knob"));
    content->getComponentByIndex (0)->setValue (0.3);

    EXPECT_FLOAT_EQ (s.script->getAttribute (0), 0.3f);
    EXPECT_FLOAT_EQ (s.script->getAttribute (1), 1.0f);
    EXPECT_EQ (s.script->getParameterIndex ("Knob"), 0);
    EXPECT_EQ (s.script->getParameterIndex ("Other"), -1);
    EXPECT_EQ (s.script->getParameterId (0), juce::Identifier ("Knob"));
    EXPECT_EQ (s.script->getNumParameters(), 1);
}

TEST (ScriptingContentHolder, ARadioButtonSwitchesOffTheOthersOfItsGroupOnly)
{
    struct Case { float value; float otherOfGroup; };
    const Case cases[] = { { 1.0f, 0.0f }, { 0.5f, 1.0f } };

    for (const auto& c : cases)
    {
        ScriptProcessorInstrument s;
        auto* content = s.script->getScriptingContent();
        content->addComponent (new TestComponent (content, "A", true, 3));
        content->addComponent (new TestComponent (content, "B", true, 3));
        content->addComponent (new TestComponent (content, "C", true, 4));
        content->addComponent (new TestComponent (content, "Knob"));

        for (int i = 1; i < 4; ++i)
            content->getComponentByIndex (i)->setValue (1.0);

        s.script->setAttribute (0, c.value, dispatch::DispatchType::ignore);

        EXPECT_FLOAT_EQ ((float) content->getComponentByIndex (1)->getValue(), c.otherOfGroup) << c.value;
        EXPECT_FLOAT_EQ ((float) content->getComponentByIndex (2)->getValue(), 1.0f);
        EXPECT_FLOAT_EQ ((float) content->getComponentByIndex (3)->getValue(), 1.0f);
    }
}

TEST (ScriptingContentHolder, AValueChangeWithoutOnControlRunsNoScriptCode)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var calls = 0;")).r.wasOk());

    auto* content = s.script->getScriptingContent();
    content->addComponent (new TestComponent (content, "Knob"));
    s.script->setAttribute (0, 0.5f, dispatch::DispatchType::ignore);
    testing::runMessageLoopFor (50);

    EXPECT_EQ ((int) s.evaluate ("calls"), 0);
}

TEST (ScriptingContentHolder, OnControlRunsWithTheComponentAndTheValue)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var last = 0; var calls = 0;", {}, {}, {}, {},
                                                                   "last = value; calls++;")).r.wasOk());

    auto* content = s.script->getScriptingContent();
    content->addComponent (new TestComponent (content, "Knob"));
    s.script->setAttribute (0, 0.5f, dispatch::DispatchType::ignore);

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluate ("calls") == 1; }));
    EXPECT_DOUBLE_EQ ((double) s.evaluate ("last"), 0.5);
}

// Host automation and learned controllers set values on the audio thread: the script runs
// later on the script thread, never there under the script lock.
TEST (ScriptingContentHolder, AValueChangeOnTheAudioThreadRunsOnControlLaterOnTheScriptThread)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var last = 0; var calls = 0;", {}, {}, {}, {},
                                                                   "last = value; calls++;")).r.wasOk());

    auto* content = s.script->getScriptingContent();
    content->addComponent (new TestComponent (content, "Knob"));

    int callsOnAudioThread = -1;

    std::thread audio ([&]
    {
        // The first audio step registers the thread as an audio thread.
        s.instrument.getKillStateHandler().handleKillState();

        // A compile would hold the script lock: the change must not wait for it.
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
        s.script->setAttribute (0, 0.75f, dispatch::DispatchType::ignore);
        callsOnAudioThread = (int) s.evaluate ("calls");
    });

    audio.join();

    EXPECT_EQ (callsOnAudioThread, 0);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("calls") == 1; }, 3000));
    EXPECT_DOUBLE_EQ ((double) s.evaluateLocked ("last"), 0.75);
    EXPECT_EQ (s.script->getNumDroppedControlChanges(), 0);
}

// On a thread that is neither the message nor an audio thread (the script or the loading
// thread) a control's callback runs at once: when it fails, the processor hears of it as it
// does of a failed queued callback.
TEST (ScriptingContentHolder, AFailingCallbackRunAtOnceOffTheMessageThreadIsReported)
{
    for (const bool ownCallback : { false, true })
    {
        ScriptProcessorInstrument s;
        // a call without end fails as the stack runs out (the compile sets the knob to 0)
        juce::String onInit = "function deeper (x) { return deeper (x + 1); }\n"
                              "const var k = Content.addKnob (\"K\", 0, 0);\n";

        if (ownCallback)
            onInit << "inline function own (component, value) { if (value > 0.2) deeper (0); }\n"
                      "k.setControlCallback (own);";

        const juce::String onControl = ownCallback ? "" : "if (value > 0.2) deeper (0);";

        const auto compiled = s.compile (ScriptProcessorInstrument::makeScript (onInit, {}, {}, {}, {}, onControl));
        ASSERT_TRUE (compiled.r.wasOk()) << compiled.r.getErrorMessage();
        ASSERT_EQ (s.script->getLastCallbackError(), juce::String());

        auto* knob = s.script->getContent()->getComponentById ("K");
        ASSERT_NE (knob, nullptr);

        std::thread other ([&] { s.script->controlCallback (knob, 0.5); });
        other.join();

        EXPECT_NE (s.script->getLastCallbackError(), juce::String()) << (ownCallback ? "the knob's callback" : "onControl");
    }
}

// The same on the threads where it happens in use: the script thread (a script sets a knob
// that another's callback listens to) and the sample-loading thread (a preset loads).
TEST (ScriptingContentHolder, AFailingCallbackRunAtOnceOnTheScriptOrTheLoadingThreadIsReported)
{
    /** Runs a function on the controller's sample-loading thread. */
    struct LoadingThreadJob  : public SampleThreadPool::Job
    {
        explicit LoadingThreadJob (std::function<void()> f) : Job ("test"), function (std::move (f)) {}
        ~LoadingThreadJob() override            { detachFromPool(); }
        JobStatus runJob() override             { function(); done = true; return jobHasFinished; }

        std::function<void()> function;
        std::atomic<bool> done { false };
    };

    struct Case { MainController::KillStateHandler::TargetThread thread; bool ownCallback; };

    const Case cases[] = {
        { MainController::KillStateHandler::ScriptingThread, false },
        { MainController::KillStateHandler::ScriptingThread, true },
        { MainController::KillStateHandler::SampleLoadingThread, false },
        { MainController::KillStateHandler::SampleLoadingThread, true },
    };

    for (const auto& c : cases)
    {
        const bool onScriptThread = c.thread == MainController::KillStateHandler::ScriptingThread;
        SCOPED_TRACE (juce::String (onScriptThread ? "the script thread, " : "the loading thread, ") + (c.ownCallback ? "the knob's callback" : "onControl"));

        ScriptProcessorInstrument s;
        juce::String onInit = "function deeper (x) { return deeper (x + 1); }\n"
                              "const var k = Content.addKnob (\"K\", 0, 0);\n";

        if (c.ownCallback)
            onInit << "inline function own (component, value) { if (value > 0.2) deeper (0); }\n"
                      "k.setControlCallback (own);";

        const auto compiled = s.compile (ScriptProcessorInstrument::makeScript (onInit, {}, {}, {}, {}, c.ownCallback ? "" : "if (value > 0.2) deeper (0);"));
        ASSERT_TRUE (compiled.r.wasOk()) << compiled.r.getErrorMessage();
        ASSERT_EQ (s.script->getLastCallbackError(), juce::String());

        auto* knob = s.script->getContent()->getComponentById ("K");
        ASSERT_NE (knob, nullptr);
        std::atomic<MainController::KillStateHandler::TargetThread> ranOn { MainController::KillStateHandler::Free };

        const auto setKnob = [&]
        {
            ranOn = s.instrument.getKillStateHandler().getCurrentThread();
            s.script->controlCallback (knob, 0.5);
        };

        if (onScriptThread)
        {
            std::atomic<bool> done { false };
            auto* pool = JavascriptThreadPool::getOrCreate (&s.instrument);
            ASSERT_NE (pool, nullptr);
            ASSERT_TRUE (pool->pushToQueue (JavascriptThreadPool::Task::HiPriorityCallbackExecution, s.script, [&] (JavascriptProcessor*)
            {
                setKnob();
                done = true;
                return juce::Result::ok();
            }));

            ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return done.load(); }, 5000));
        }
        else
        {
            LoadingThreadJob job (setKnob);
            ASSERT_TRUE (s.instrument.getSampleManager().getGlobalSampleThreadPool()->addJob (&job));
            ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return job.done.load(); }, 5000));
        }

        EXPECT_EQ (ranOn.load(), c.thread);
        EXPECT_NE (s.script->getLastCallbackError(), juce::String());
    }
}

// Host automation while the script thread is busy: more changes than the queue holds come
// before any reaches the script, and onControl still hears the last of each knob.
TEST (ScriptingContentHolder, AutomationBeyondTheQueueDeliversTheLastValueOfEachKnob)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var last = {}; var calls = 0;", {}, {}, {}, {},
                                                                   "last[number.getId()] = value; calls++;")).r.wasOk());

    auto* content = s.script->getScriptingContent();
    content->addComponent (new TestComponent (content, "A"));
    content->addComponent (new TestComponent (content, "B"));
    constexpr int numChanges = 1000;

    std::thread audio ([&]
    {
        s.instrument.getKillStateHandler().handleKillState();

        // no change reaches the script thread before all are sent
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));

        for (int i = 1; i <= numChanges; ++i)
        {
            s.script->setAttribute (0, (float) i / (float) numChanges, dispatch::DispatchType::ignore);
            s.script->setAttribute (1, (float) (numChanges - i) / (float) numChanges, dispatch::DispatchType::ignore);
        }
    });

    audio.join();

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (double) s.evaluateLocked ("last.A") == 1.0
                                                          && (double) s.evaluateLocked ("last.B") == 0.0; }, 5000))
        << s.evaluateLocked ("last.A").toString() << " " << s.evaluateLocked ("last.B").toString();
    EXPECT_EQ (s.script->getNumDroppedControlChanges(), 0);
}

// The same with more knobs than a fixed set of overflow places would hold: every knob the
// script made keeps its newest change while the queue is full, so onControl hears the last
// value of each, however many the interface has.
TEST (ScriptingContentHolder, AutomationBeyondTheQueueDeliversTheLastValueOfEveryKnobOfALargeInterface)
{
    ScriptProcessorInstrument s;
    constexpr int numKnobs = 300;
    const auto onInit = "var last = []; for (i = 0; i < " + juce::String (numKnobs) + "; i++) Content.addKnob (\"K\" + i, 0, 0);";
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (onInit, {}, {}, {}, {},
                                                                   "last[parseInt(number.getId().substring(1, 10))] = value;")).r.wasOk());
    ASSERT_EQ (s.script->getScriptingContent()->getNumComponents(), numKnobs);

    // the values of the last round, distinct for each knob
    const auto finalValue = [] (int knob) { return (float) (knob + 1) / (float) (numKnobs + 1); };
    constexpr int numRounds = 3;

    std::thread audio ([&]
    {
        s.instrument.getKillStateHandler().handleKillState();

        // no change reaches the script thread before all are sent: the queue holds fewer
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));

        for (int round = 1; round <= numRounds; ++round)
            for (int k = 0; k < numKnobs; ++k)
                s.script->setAttribute (k, round == numRounds ? finalValue (k) : 0.0f, dispatch::DispatchType::ignore);
    });

    audio.join();

    const auto numHeard = [&]
    {
        int n = 0;

        for (int k = 0; k < numKnobs; ++k)
            n += (float) (double) s.evaluateLocked ("last[" + juce::String (k) + "]") == finalValue (k) ? 1 : 0;

        return n;
    };

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return numHeard() == numKnobs; }, 10000)) << numHeard() << " of " << numKnobs;
    EXPECT_EQ (s.script->getNumDroppedControlChanges(), 0);
}

// The overflow grows (as a compile makes it) while the audio thread keeps overflowed changes
// in it: the audio thread never writes into places that went, and once it has grown every
// knob's newest change reaches onControl.
TEST (ScriptingContentHolderConcurrency, TheOverflowGrowsWhileTheAudioThreadKeepsChangesInIt)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var last = {};", {}, {}, {}, {}, "last[number.getId()] = value;")).r.wasOk());

    constexpr int numKnobs = 3 * ProcessorWithScriptingContent::minOverflowedControls;
    auto* content = s.script->getScriptingContent();

    for (int k = 0; k < numKnobs; ++k)
        content->addComponent (new TestComponent (content, "K" + juce::String (k)));

    std::atomic<bool> grown { false };
    std::atomic<int> numRounds { 0 };
    const auto finalValue = [] (int knob) { return (float) (knob + 1) / (float) (numKnobs + 1); };

    {
        // the script thread takes none of the changes meanwhile: the queue fills at once
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));

        std::thread audio ([&]
        {
            s.instrument.getKillStateHandler().handleKillState();

            while (! grown.load() || numRounds.load() < 2)
            {
                for (int k = 0; k < numKnobs; ++k)
                    s.script->setAttribute (k, 0.0f, dispatch::DispatchType::ignore);

                ++numRounds;
            }

            for (int k = 0; k < numKnobs; ++k)
                s.script->setAttribute (k, finalValue (k), dispatch::DispatchType::ignore);
        });

        while (numRounds.load() < 2)
            std::this_thread::yield();

        s.script->sizeControlOverflowToContent();
        grown.store (true);
        audio.join();
    }

    const auto numHeard = [&]
    {
        int n = 0;

        for (int k = 0; k < numKnobs; ++k)
            n += (float) (double) s.evaluateLocked ("last.K" + juce::String (k)) == finalValue (k) ? 1 : 0;

        return n;
    };

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return numHeard() == numKnobs; }, 10000)) << numHeard() << " of " << numKnobs;
}

TEST (ScriptingContentHolder, AMacroComponentPassesItsValueClampedToTheMacroRange)
{
    ScriptProcessorInstrument s;
    auto* content = s.script->getScriptingContent();
    auto* c = new TestComponent (content, "Macro");
    c->macroIndex = 2;
    content->addComponent (c);

    s.script->setAttribute (0, 300.0f, dispatch::DispatchType::ignore);

    auto* data = s.instrument.getMainSynthChain()->getMacroControlData (2);
    ASSERT_NE (data, nullptr);
    EXPECT_FLOAT_EQ (data->getValue(), 127.0f);
}

} // namespace orvo

namespace orvo
{

// The content outlives the engines of its compiles: an engine that goes clears the values of
// every component, so that no value keeps an object of the script that set it alive.
TEST (ScriptingContentHolder, AnEngineThatGoesClearsTheValuesOfItsContentsComponents)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var x = 1;")).r.wasOk());

    auto* content = s.script->getScriptingContent();
    auto* knob = new TestComponent (content, "Knob");
    auto* panelLike = new TestComponent (content, "Holder");
    content->addComponent (knob);
    content->addComponent (panelLike);

    knob->setValue (0.5);

    // A value that holds an object, whose references are counted.
    juce::DynamicObject::Ptr check (new juce::DynamicObject());
    panelLike->setValue (juce::var (check.get()));

    const auto countBefore = check->getReferenceCount();

    {
        OrvoJavascriptEngine engine (s.script);
        engine.registerNativeObject (ScriptingApi::Content::contentId, content);
    }

    EXPECT_TRUE (knob->getValue().isUndefined()) << knob->getValue().toString();
    EXPECT_TRUE (panelLike->getValue().isUndefined());
    EXPECT_EQ (check->getReferenceCount(), countBefore - 1) << "the value still holds the object";

    // An engine without the content leaves the values alone.
    knob->setValue (0.25);

    {
        OrvoJavascriptEngine engine (s.script);
    }

    EXPECT_DOUBLE_EQ ((double) knob->getValue(), 0.25);
}

} // namespace orvo

namespace orvo
{

// A compile that fails replaces the engine too, and the old engine clears the values: the
// saved ones come back all the same, so that the processor's state saved while the script is
// broken, and the attributes the host reads, keep them.
TEST (ScriptingContentHolder, AFailedCompileKeepsTheSavedValuesOfTheComponents)
{
    ScriptProcessorInstrument s;
    const juce::String init ("reg calls = 0;\n"
                             "const var A = Content.addKnob(\"A\", 0, 0);\n"
                             "inline function onA(component, value) { calls = calls + 1; }\n"
                             "A.setControlCallback(onA);\n");
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (init)).r.wasOk());

    auto* content = s.script->getScriptingContent();
    content->getComponentByIndex (0)->setValue (0.7);

    for (int attempt = 0; attempt < 2; ++attempt)
    {
        EXPECT_FALSE (s.compile (ScriptProcessorInstrument::makeScript (init + "x = = ;")).r.wasOk());

        ASSERT_EQ (content->getNumComponents(), 1);
        EXPECT_NEAR ((double) content->getComponentByIndex (0)->getValue(), 0.7, 1.0e-6) << attempt;
        EXPECT_FLOAT_EQ (s.script->getAttribute (0), 0.7f) << attempt;

        const auto saved = s.script->exportState().getChildWithName ("Content").getChildWithProperty ("id", "A");
        EXPECT_NEAR ((double) saved.getProperty ("value"), 0.7, 1.0e-6) << saved.toXmlString();
    }

    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (init)).r.wasOk());
    EXPECT_NEAR ((double) content->getComponentByIndex (0)->getValue(), 0.7, 1.0e-6);
}

// A misspelt method is an error on the console that lets the script go on with undefined,
// whatever object it is called on; a broadcaster keeps telling its own listeners instead.
TEST (ScriptingContentHolder, AnUnknownMethodGoesToTheConsoleAndTheScriptGoesOn)
{
    struct Case { const char* target; const char* console; };
    const Case cases[] = {
        { "timer", "1:Unknown function 'nope'" },           // a scripting object in a const variable
        { "plainTimer", "1:Unknown function 'nope'" },      // the same in a plain variable
        { "knob", "1:Unknown function 'nope'" },            // an interface component
        { "Content", "1:Unknown function 'nope'" },         // a global object
        { "plain", "1:Unknown function 'nope'" },           // a script object
        { "\"text\"", "1:Unknown function 'nope'" },        // a string
        { "broadcaster", "" },                              // reports through its own listeners
    };

    for (const auto& c : cases)
    {
        ScriptProcessorInstrument s;
        const auto r = s.compile (ScriptProcessorInstrument::makeScript (
            "const var timer = Engine.createTimerObject(); var plainTimer = timer;\n"
            "const var knob = Content.addKnob (\"K\", 0, 0);\n"
            "const var broadcaster = Engine.createBroadcaster ({ a: 0 });\n"
            "var plain = { a: 1 }; var answer = 1; var after = 0;\n"
            "answer = " + juce::String (c.target) + ".nope (2);\n"
            "after = 1;"));

        EXPECT_TRUE (r.r.wasOk()) << c.target << ": " << r.r.getErrorMessage();
        EXPECT_TRUE (s.evaluate ("answer").isUndefined()) << c.target;
        EXPECT_EQ ((int) s.evaluate ("after"), 1) << c.target;
        EXPECT_EQ (queuedConsoleLinesWithLevels (s.instrument).joinIntoString ("|"), juce::String (c.console)) << c.target;
    }
}

} // namespace orvo
