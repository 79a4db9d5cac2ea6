/*
 * Tests actions that TaskFixture builds from JSON: how the trigger is read, when the condition
 * lets an action run, and what script functions and launches do. An action without a trigger runs
 * while it is being made, so its outcome is read from getLastResult afterwards. One with OnSubmit
 * waits until the test calls check with the global state, or perform.
 */
#include "ui/multipage/elements/Action.h"

#include "ui/multipage/PropertyIds.h"
#include "TaskFixture.h"

namespace orvo::multipage::factory
{

using testing::TaskFixture;

TEST (Actions, ReadTheirTriggerAndConvertTheOlderForm)
{
    struct Case { const char* properties; const char* trigger; };
    // The older form has two flags: CallOnNext set gives OnSubmit, ManualAction set gives OnCall,
    // and neither set gives OnPageLoad. Each fragment starts with a comma because it is appended
    // behind the fixed properties.
    const Case cases[] = {
        { "", "OnPageLoad" },
        { R"(, "EventTrigger": "Sometimes")", "Sometimes" },
        { R"(, "CallOnNext": true, "ManualAction": false)", "OnSubmit" },
        { R"(, "CallOnNext": false, "ManualAction": true)", "OnCall" },
        { R"(, "CallOnNext": false)", "OnPageLoad" },
    };

    for (const auto& c : cases)
    {
        TaskFixture f;
        auto& a = f.make<JavascriptFunction> (juce::String (R"({"Type": "JavascriptFunction", "Code": "1")") + c.properties + "}");
        const auto& info = a.getInfoObject();

        // The trigger is written back into the info object as text and the old flags are removed.
        // An unknown text such as "Sometimes" stays there as written, even though the action then
        // runs on page load.
        EXPECT_EQ (info[PropertyId::EventTrigger].toString(), juce::String (c.trigger)) << c.properties;
        EXPECT_FALSE (info.hasProperty ("CallOnNext")) << c.properties;
        EXPECT_FALSE (info.hasProperty ("ManualAction")) << c.properties;

        // An unknown trigger runs on page load.
        const auto expected = juce::String (c.trigger) == "Sometimes" ? Action::EventTrigger::OnPageLoad
                                                                       : (Action::EventTrigger) Action::getEventTriggerNames().indexOf (c.trigger);
        // The expected value is the index of the name cast to the enum, so this also holds
        // getEventTriggerNames to the order of the enum.
        EXPECT_EQ (a.getEventTrigger(), expected) << c.properties;
    }
}

TEST (Actions, RunOnlyWhileTheirConditionHolds)
{
    // Missing counts as true for the activity, but as false for the immediate check, so a
    // missing value never runs the action.
    struct Case { const char* state; bool skipIfTrue; bool runs; };
    // With a stored value the action runs when that value differs from SkipIfTrue. For "{}" the
    // two checks take turns: with SkipIfTrue false the immediate check reads false and skips, with
    // SkipIfTrue true the activity already reads true and skips.
    const Case cases[] = {
        { "{}", false, false }, { "{}", true, false },
        { R"({"go": true})", false, true }, { R"({"go": false})", false, false },
        { R"({"go": false})", true, true }, { R"({"go": true})", true, false },
    };

    for (const auto& c : cases)
    {
        TaskFixture f (c.state);

        // A Launch of a plain text does nothing: the condition is what is measured here, through the log.
        auto& a = f.make<Launch> (juce::String (R"({"Type": "Launch", "Text": "nothing", "ID": "go", "EventTrigger": "OnSubmit", "SkipIfTrue": )")
                                + (c.skipIfTrue ? "true" : "false") + "}");
        // Drops what was logged while the action was made, so that only lines from perform count.
        f.log.clear();
        a.perform();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        const auto skipped = f.logContains ("Skip deactivated action") || f.logContains ("Skip because value is false");
        EXPECT_EQ (! skipped, c.runs) << c.state << " " << c.skipIfTrue;
    }
}

TEST (Actions, AScriptFunctionBindsANativeCallbackOrFailsItsPageOnAScriptError)
{
    TaskFixture f (R"({"x": 3})");
    juce::StringArray seen;

    f.state->bindCallback ("install", [&] (const juce::var::NativeFunctionArgs& a)
    {
        // The callback receives the ID of the action first and the state second, hence "fn" and 3.
        seen.add (a.arguments[0].toString());
        seen.add (a.arguments[1]["x"].toString());
        return juce::var();
    });

    auto& bound = f.make<JavascriptFunction> (R"({"Type": "JavascriptFunction", "ID": "fn", "Code": "{BIND::install}", "EventTrigger": "OnSubmit"})");
    EXPECT_TRUE (bound.check (f.state->getGlobalState()).wasOk());
    EXPECT_EQ (seen, juce::StringArray ({ "fn", "3" }));

    // A name that nobody has bound is no error, unlike the script further down that calls an
    // undefined function.
    auto& unbound = f.make<JavascriptFunction> (R"({"Type": "JavascriptFunction", "Code": "{BIND::nobody}", "EventTrigger": "OnSubmit"})");
    EXPECT_TRUE (unbound.check (f.state->getGlobalState()).wasOk());

    // Runs while being made and writes its result into the state: 3 * 2 = 6.
    auto& script = f.make<JavascriptFunction> (R"({"Type": "JavascriptFunction", "Code": "state.y = state.x * 2;"})");
    EXPECT_TRUE (script.getLastResult().wasOk());
    EXPECT_EQ ((int) f.global ("y"), 6);

    auto& broken = f.make<JavascriptFunction> (R"({"Type": "JavascriptFunction", "Code": "nothing();", "EventTrigger": "OnSubmit"})");
    EXPECT_TRUE (broken.check (f.state->getGlobalState()).failed());

    // The callback refers to the local list, which is destroyed before the fixture, so it is
    // replaced while both still exist.
    f.state->bindCallback ("install", {});
}

TEST (Actions, ALaunchOfAMissingFileFailsAndAProgramGetsItsArgumentsAsOne)
{
    testing::TemporaryFolder folder;
    const auto out = folder.folder.getChildFile ("args.txt");
    const auto script = folder.folder.getChildFile ("show.sh");
    // The script writes its argument count and its first argument. "a b" passed as one argument
    // gives "1:a b"; split at the space it would give "2:a". The line ending is fixed to a plain
    // newline because a carriage return would break the interpreter line.
    script.replaceWithText ("#!/bin/sh\necho \"$#:$1\" > \"" + out.getFullPathName() + "\"\n", false, false, "\n");
    script.setExecutePermission (true);

    TaskFixture f (R"({"folder": ")" + folder.path() + "\"}");

    auto& missing = f.make<Launch> (R"({"Type": "Launch", "Text": "$folder/none.exe", "EventTrigger": "OnSubmit"})");
    EXPECT_EQ (missing.check (f.state->getGlobalState()).getErrorMessage(), "The file does not exist");
    EXPECT_EQ (missing.getDescription(), "launch(\"" + folder.path() + "/none.exe\")");

    auto& program = f.make<Launch> (R"({"Type": "Launch", "Text": "$folder/show.sh", "Args": "a b"})");
    EXPECT_TRUE (program.getLastResult().wasOk());

    // The launched program runs on its own, so the file is polled for up to two seconds (200 times
    // 10 ms). An empty file counts as not ready, since the shell creates it before echo writes.
    for (int i = 0; i < 200 && out.loadFileAsString().isEmpty(); ++i)
        juce::Thread::sleep (10);

    EXPECT_EQ (out.loadFileAsString().trim(), "1:a b");
}
} // namespace orvo::multipage::factory
