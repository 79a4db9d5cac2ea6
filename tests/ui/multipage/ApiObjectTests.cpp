/*
 * Scripts are run in a State's Javascript engine and judged by what they leave behind: lines in
 * the event log, failed results, or a marked element in a dialog. ScriptLog collects the script
 * messages and has to be attached before the engine is first requested if its start-up line is to
 * be seen. Tests that don't want that line clear the log after fetching the engine.
 */
#include "ui/multipage/ApiObject.h"

#include "MultipageTestElements.h"

#include <gtest/gtest.h>

namespace orvo::multipage
{

namespace
{
    struct ScriptLog
    {
        explicit ScriptLog (State& s)
        {
            s.getEventLogger().addListener (*this, [] (ScriptLog& l, MessageType t, const juce::String& text)
            {
                // Other kinds of messages go through the same logger and would upset the exact
                // comparisons.
                if (t == MessageType::Javascript)
                    l.lines.add (text);
            }, false);
        }

        // JUCE requires the master reference to be cleared on destruction, so that weak references
        // to this object read as null afterwards.
        ~ScriptLog() { masterReference.clear(); }

        juce::StringArray lines;
        JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptLog)
    };
}

TEST (ApiObject, ScriptsPrintToTheStatesLog)
{
    State::Ptr s (new State (juce::JSON::parse (R"({"GlobalState": {"name": "Ada"}})")));
    // Declared after the state, so the log is destroyed while the logger it listens to still
    // exists.
    ScriptLog log (*s);

    auto& engine = s->getJavascriptEngine();
    EXPECT_TRUE (engine.execute ("Console.print('hello ' + state.name);").wasOk());
    // The first line comes from creating the engine, the second from the script.
    EXPECT_EQ (log.lines, juce::StringArray ({ "Prepare Javascript execution...", "hello Ada" }));

    // The same engine afterwards.
    EXPECT_EQ (&s->getJavascriptEngine(), &engine);
}

TEST (ApiObject, MethodsCheckTheirArgumentCountFirst)
{
    State::Ptr s (new State (juce::var()));
    ScriptLog log (*s);
    auto& engine = s->getJavascriptEngine();
    // Without this the start-up line would defeat the final check that refused calls printed
    // nothing.
    log.lines.clear();

    struct Case { const char* code; const char* error; };
    const Case cases[] = {
        { "Console.print();", "Argument amount mismatch: Expected 1" },
        { "Console.print(1, 2);", "Argument amount mismatch: Expected 1" },
        { "Console.setError('x');", "Argument amount mismatch: Expected 2" },
    };

    for (const auto& c : cases)
    {
        const auto result = engine.execute (c.code);
        EXPECT_TRUE (result.failed()) << c.code;
        // The message is searched for rather than compared, as the engine may put text of its own
        // around it.
        EXPECT_TRUE (result.getErrorMessage().contains (c.error)) << result.getErrorMessage();
    }

    EXPECT_TRUE (log.lines.isEmpty());

    auto* console = dynamic_cast<ApiObject*> (engine.getRootObjectProperties()["Console"].getDynamicObject());
    ASSERT_NE (console, nullptr);
    EXPECT_EQ (console->getDescription ("print"), "Prints a value to the console.");
    EXPECT_EQ (console->getDescription ("nothing"), "");
}

TEST (ApiObject, SetErrorMarksTheElementWithThatId)
{
    State::Ptr s (new State (juce::var()));
    Dialog d (juce::JSON::parse (R"({"Children": [{"Type": "List", "ID": "folder"}]})"), *s, true);
    d.setSize (800, 600);
    testing::useTestElements (d);
    d.refreshCurrentPage();

    auto& engine = s->getJavascriptEngine();
    // An unknown ID is not a script error: the call succeeds and nothing is marked.
    EXPECT_TRUE (engine.execute ("Console.setError('nobody', 'ignored');").wasOk());
    EXPECT_EQ (d.getCurrentErrorElement(), nullptr);

    EXPECT_TRUE (engine.execute ("Console.setError('folder', 'That folder is not empty');").wasOk());
    // The dialog reports the page as the element in error, although the script named the list
    // inside it.
    ASSERT_EQ (d.getCurrentErrorElement(), d.getCurrentPage());
    EXPECT_NE (d.getCurrentPage()->getModalHelp(), nullptr);
}

TEST (ApiObject, EventListenersRunGroupByGroupUntilOneFails)
{
    State::Ptr s (new State (juce::var()));
    ScriptLog log (*s);
    auto& engine = s->getJavascriptEngine();
    log.lines.clear();

    // The body of broken is only run on a call, so defining it succeeds and the failure comes when
    // the event is sent.
    ASSERT_TRUE (engine.execute ("var a = function(x) { Console.print('a' + x); };"
                                 "var broken = function(x) { undefinedFunction(); };"
                                 "var c = function(x) { Console.print('c' + x); };").wasOk());

    const auto root = engine.getRootObjectProperties();
    s->setCurrentEventGroup ("first");
    s->addEventListener ("click", root["a"]);
    s->addEventListener ("click", root["broken"]);
    s->addEventListener ("click", root["c"]);
    s->setCurrentEventGroup ("second");
    s->addEventListener ("click", root["c"]);
    s->addEventListener ("other", root["a"]);

    s->callEventListeners ("click", { 1 });
    // In the first group a prints a1, broken fails and c is skipped. The second group still runs
    // and prints c1. Had the failure stopped nothing there would be two c1 lines, and had it
    // stopped everything there would be none.
    EXPECT_EQ (log.lines, juce::StringArray ({ "a1", "c1" }));
}

} // namespace orvo::multipage
