/*
 * Evaluates script calls on the document object of a State's script engine and checks both the
 * returned values and what they change in the state and the dialog. The fixture builds state and
 * dialog from one description with two pages and shows the first; its run method then evaluates an
 * expression and hands back the value and, if wanted, the error. The cases cover element lookup,
 * navigation, files, actions, listeners, callbacks and new elements. After a scripted navigation
 * the message loop runs for a moment before the page index is read.
 */
#include "ui/multipage/Dom.h"

#include "ui/multipage/Dialog.h"
#include "ui/multipage/Element.h"
#include "ui/multipage/PropertyIds.h"
#include "elements/TaskFixture.h"

#include <gtest/gtest.h>

namespace orvo::multipage
{

namespace
{
    // The required input "name" has no value, so a checked step away from the first page fails.
    // Three actions share the ID "mixed", in the order OnCall, OnSubmit, OnCall, to show how far a
    // call gets.
    const char* twoPages = R"({
        "GlobalState": {},
        "Children": [
            { "Type": "List", "ID": "first", "Children": [ { "Type": "TextInput", "ID": "name", "Required": true, "Text": "Name" },
                                                           { "Type": "Button", "ID": "ok" }, { "Type": "Button", "ID": "cancel" },
                                                           { "Type": "JavascriptFunction", "ID": "manual", "EventTrigger": "OnCall", "Code": "state.called = 1;" },
                                                           { "Type": "JavascriptFunction", "ID": "auto", "EventTrigger": "OnSubmit", "Code": "" },
                                                           { "Type": "JavascriptFunction", "ID": "mixed", "EventTrigger": "OnCall", "Code": "state.before = 1;" },
                                                           { "Type": "JavascriptFunction", "ID": "mixed", "EventTrigger": "OnSubmit", "Code": "" },
                                                           { "Type": "JavascriptFunction", "ID": "mixed", "EventTrigger": "OnCall", "Code": "state.after = 1;" } ] },
            { "Type": "List", "ID": "second", "Children": [ { "Type": "SimpleText", "ID": "done", "Text": "Done" } ] } ]
    })";

    struct DomFixture
    {
        DomFixture()
            : description (juce::JSON::parse (twoPages)),
              state (new State (description)),
              dialog (description, *state, true)
        {
            dialog.setSize (800, 600);
            dialog.refreshCurrentPage();
        }

        ~DomFixture()
        {
            // Gives a job thread that still runs up to a second to end before the dialog and the
            // state are destroyed.
            state->stopThread (1000);
        }

        // A script error reaches the caller only through r; without it the error is dropped and
        // only the value is left to judge by.
        juce::var run (const juce::String& expression, juce::Result* r = nullptr)
        {
            auto result = juce::Result::ok();
            const auto v = state->getJavascriptEngine().evaluate (expression, &result);

            if (r != nullptr)
                *r = result;

            return v;
        }

        // Comes first because state and dialog are initialised from it. A juce::var shares the
        // object it holds, so both start from the same tree.
        juce::var description;
        State::Ptr state;
        Dialog dialog;
    };
}

TEST (Dom, ReturnsTheSameElementForAnIdAgain)
{
    DomFixture f;
    auto& engine = f.state->getJavascriptEngine();
    ASSERT_TRUE (engine.execute ("var a = document.getElementById('name'); var b = document.getElementById('name');").wasOk());
    EXPECT_EQ (f.run ("a == b"), juce::var (true));
    EXPECT_EQ (f.run ("a.id").toString(), "name");
    // An unknown ID gives undefined, which a script can test for.
    EXPECT_TRUE (f.run ("document.getElementById('nothing')").isUndefined());

    // Still cached after the page is gone.
    f.state->setCurrentPageIndex (1);
    f.dialog.refreshCurrentPage();
    EXPECT_EQ (f.run ("document.getElementById('name') == a"), juce::var (true));
}

// The results are plain descriptions, read here by their property keys, in the order in which the
// page lists them.
TEST (Dom, ListsTheDescriptionsOfAType)
{
    DomFixture f;
    const auto buttons = f.run ("document.getElementByTagName('Button')");
    ASSERT_EQ (buttons.size(), 2);
    EXPECT_EQ (buttons[0][PropertyId::ID].toString(), "ok");
    EXPECT_EQ (buttons[1][PropertyId::ID].toString(), "cancel");
}

TEST (Dom, NavigatesOnlyToExistingPagesAndChecksOnlyWhenAsked)
{
    struct Case { const char* call; bool accepted; int page; };
    // The returned value and the final page are separate matters. With two pages only 0 and 1
    // exist, so 2 and -1 are refused at once; navigate(1) returns true, yet the index stays 0
    // because the check fails.
    const Case cases[] = {
        { "document.navigate(2)", false, 0 },
        { "document.navigate(-1)", false, 0 },
        { "document.navigate(1.5)", true, 0 },
        { "document.navigate(1)", true, 0 },          // checked: the required name is missing, the page and its index stay
        { "document.navigate(1, false)", true, 1 },   // shown without a check
        { "document.navigate()", false, 0 },
    };

    for (const auto& c : cases)
    {
        // Each case gets a fresh fixture, so a page reached in one case isn't the starting point
        // of the next.
        DomFixture f;
        EXPECT_EQ ((bool) f.run (c.call), c.accepted) << c.call;
        testing::runMessages (50);
        EXPECT_EQ (f.state->getCurrentPageIndex(), c.page) << c.call;
    }
}

TEST (Dom, ReadsAndWritesOnlyAbsolutePaths)
{
    // Declared before the fixture, so the folder outlives the state and the dialog.
    testing::TemporaryFolder folder;
    DomFixture f;
    // "$dir" in a script path is replaced by this value, which turns '$dir/new/sub/a.txt' into an
    // absolute path. Writing there also creates the missing folders "new" and "sub".
    f.state->getGlobalState().getDynamicObject()->setProperty ("dir", folder.path());

    EXPECT_EQ (f.run ("document.writeFile('relative.txt', 'x')"), juce::var (false));
    EXPECT_EQ (f.run ("document.readFile('relative.txt')").toString(), "");
    EXPECT_EQ (f.run ("document.writeFile('$dir/new/sub/a.txt', 'text')"), juce::var (true));
    EXPECT_EQ (folder.folder.getChildFile ("new/sub/a.txt").loadFileAsString(), "text");
    EXPECT_EQ (f.run ("document.readFile('$dir/new/sub/a.txt')").toString(), "text");
    // Without the text argument the call reports false, even for an absolute path.
    EXPECT_EQ (f.run ("document.writeFile('$dir/b.txt')"), juce::var (false));
}

TEST (Dom, CallsOnlyManualActions)
{
    DomFixture f;
    juce::Result r = juce::Result::ok();

    // The action's code sets state.called, so the global state proves that it ran. An action with
    // another trigger raises a script error, which arrives in r.
    f.run ("document.callAction('manual')", &r);
    EXPECT_TRUE (r.wasOk());
    EXPECT_EQ ((int) f.state->getGlobalState()["called"], 1);

    f.run ("document.callAction('auto')", &r);
    EXPECT_EQ (r.getErrorMessage(), "Only manual actions can be called");
}

// The call fails at the first action that is not manual: those before it ran, those after it don't.
TEST (Dom, CallingActionsStopsAtTheFirstOneThatIsNotManual)
{
    DomFixture f;
    juce::Result r = juce::Result::ok();

    f.run ("document.callAction('mixed')", &r);
    EXPECT_EQ (r.getErrorMessage(), "Only manual actions can be called");
    EXPECT_EQ ((int) f.state->getGlobalState()["before"], 1);
    // A void value means that the property was never set, so the third action didn't run.
    EXPECT_TRUE (f.state->getGlobalState()["after"].isVoid());
}

TEST (Dom, KeepsOneGlobalListenerPerTypeAndFunctionInTheCurrentGroup)
{
    DomFixture f;
    auto& engine = f.state->getJavascriptEngine();
    // The same function added twice for one event type counts once.
    ASSERT_TRUE (engine.execute ("function l() {} document.addEventListener('x', l); document.addEventListener('x', l);").wasOk());
    EXPECT_EQ (f.state->getNumEventListeners ("x"), 1);

    // Clearing 'other' leaves l in place, so l and m together make 2.
    ASSERT_TRUE (engine.execute ("document.clearEventListeners('other'); function m() {} document.addEventListener('x', m);").wasOk());
    EXPECT_EQ (f.state->getNumEventListeners ("x"), 2);

    ASSERT_TRUE (engine.execute ("document.removeEventListener('x', l);").wasOk());
    EXPECT_EQ (f.state->getNumEventListeners ("x"), 1);
}

TEST (Dom, ABoundCallbackPrefersTheNativeOne)
{
    DomFixture f;
    auto& engine = f.state->getJavascriptEngine();
    ASSERT_TRUE (engine.execute ("var f = document.bindCallback('twice', function(x) { return x + 1; });").wasOk());
    EXPECT_EQ ((int) f.run ("f(3)"), 4);

    // The script's f is the same as before, so the function to run is looked up at each call: f(3)
    // first gives 3 + 1 = 4, and once a native callback is bound, 3 * 2 = 6.
    f.state->bindCallback ("twice", [] (const juce::var::NativeFunctionArgs& a) { return juce::var ((int) a.arguments[0] * 2); });
    EXPECT_EQ ((int) f.run ("f(3)"), 6);
    f.state->bindCallback ("twice", {});
}

TEST (Dom, CreatesElementsFromTagNames)
{
    DomFixture f;
    EXPECT_EQ (f.run ("document.createElement('button').getAttribute('id')").toString(), "");
    // The tag 'select' becomes the type Choice with NoLabel set, and writing e.id adds the ID to
    // the description, which is what the JSON below shows.
    ASSERT_TRUE (f.state->getJavascriptEngine().execute ("var e = document.createElement('select'); e.id = 'c';").wasOk());
    const auto json = f.run ("e");
    EXPECT_EQ (juce::JSON::toString (json, true), R"({"Type": "Choice", "NoLabel": true, "ID": "c"})");
    EXPECT_EQ (f.run ("document.copyToClipboard('a', 'b')").isUndefined(), true);
}

} // namespace orvo::multipage
