#include "engine/main_controller/threading/LockHelpers.h"
#include "scripting/components/ContentDesignerOperations.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace orvo::testing
{

using Ops = ContentDesignerOperations;

// The designer looks for a component's variable through the script's lists while the script
// thread grows and empties them: the search reads each list whole, and the lists that stay
// as they are still give the component they hold.
TEST (ContentDesignerOperationsConcurrency, TheVariableSearchReadsListsTheScriptThreadChanges)
{
    ScriptProcessorInstrument s;

    // "Held" is in a list that stays; the search for it walks through the two that change.
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (
        "const var lists = [[], [], [Content.addKnob(\"Held\", 0, 0)]];\n"
        "const var knob = Content.addKnob(\"Knob\", 0, 0);\n"
        "inline function churn(n)\n"
        "{\n"
        "    for (k = 0; k < 2; k++)\n"
        "    {\n"
        "        for (i = 0; i < n; i++) { lists[k].push(knob); lists[k].push(i); lists[k].push([knob, i]); }\n"
        "        lists[k].clear();\n"
        "    }\n"
        "}")).r.wasOk());

    auto* c = s.script->getScriptingContent();
    auto* knob = c->getComponentById ("Knob");
    auto* held = c->getComponentById ("Held");
    ASSERT_NE (knob, nullptr);
    ASSERT_NE (held, nullptr);

    std::atomic<bool> done { false };

    std::thread scriptThread ([&]
    {
        for (int i = 0; i < 200; ++i)
            s.evaluateLocked ("churn(" + juce::String (1 + i % 40) + ")");

        done = true;
    });

    int searches = 0;

    while (! done.load() || searches < 20)
    {
        EXPECT_TRUE (Ops::hasScriptVariable (held));
        EXPECT_TRUE (Ops::hasScriptVariable (knob));
        EXPECT_EQ (Ops::gotoComponentDefinition (held).charNumber, held->getLocation().charNumber);
        ++searches;
    }

    scriptThread.join();
    EXPECT_EQ ((int) s.evaluateLocked ("lists[0].length + lists[1].length"), 0);
}

// The script thread holds the script lock and asks for the message manager's lock while the
// designer, on the message thread, waits for the script lock to look for a variable: the
// script's request gives up, and both searches still answer.
TEST (ContentDesignerOperationsConcurrency, TheVariableSearchDoesNotDeadlockWithAScriptThatLocksTheMessageThread)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("const var knob = Content.addKnob(\"Knob\", 0, 0);")).r.wasOk());

    auto* knob = s.script->getScriptingContent()->getComponentById ("Knob");
    ASSERT_NE (knob, nullptr);

    for (int search = 0; search < 2; ++search)
    {
        SCOPED_TRACE (search == 0 ? "hasScriptVariable" : "gotoComponentDefinition");
        std::atomic<bool> holdsScriptLock { false };
        juce::Result scriptResult = juce::Result::ok();

        std::thread scriptThread ([&]
        {
            const LockHelpers::ScopedTypeLock sl (&s.instrument, LockHelpers::ScriptLock);
            holdsScriptLock.store (true);

            // Lets the message thread start waiting for the script lock first.
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            scriptResult = s.script->getScriptEngine()->execute ("{ .lock(0); var lockedX = 1; }");
        });

        while (! holdsScriptLock.load())
            std::this_thread::yield();

        if (search == 0)
            EXPECT_TRUE (Ops::hasScriptVariable (knob));
        else
            EXPECT_EQ (Ops::gotoComponentDefinition (knob).charNumber, knob->getLocation().charNumber);

        scriptThread.join();
        EXPECT_EQ (scriptResult.getErrorMessage(), "Error at acquiring MessageLock");
    }
}

} // namespace orvo::testing
