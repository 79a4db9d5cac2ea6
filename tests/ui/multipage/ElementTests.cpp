/*
 * Runs scripts on an Element, the native object that wraps a JSON description, and checks the
 * description, the live component and the global state afterwards. Tests bind the Element to a
 * name in the script engine, run code and bind null to that name, which matters because an edited
 * style is written back on release. The Element works on the same shared object as the test's
 * description, so edits can be read there directly. A new text shows on screen only after
 * updateElement, while appendChild and innerHTML update the live children themselves.
 */
#include "ui/multipage/Element.h"

#include "ui/multipage/PropertyIds.h"
#include "ui/multipage/elements/Container.h"
#include "ui/multipage/elements/DisplayElements.h"
#include "ui/multipage/elements/TextInput.h"
#include "elements/TaskFixture.h"
#include "tests/support/EndsWithin.h"

namespace orvo::multipage
{

using testing::TaskFixture;

namespace
{
    /** Runs the script with "el" bound to an Element of the description; the Element is
        released afterwards, as a script's own value would be.
    */
    juce::Result runWithElement (TaskFixture& f, const juce::var& description, const juce::String& code, juce::var* result = nullptr)
    {
        auto& engine = f.state->getJavascriptEngine();
        // The engine holds the Element by reference count, so nothing here deletes it.
        engine.registerNativeObject ("el", new Element (*f.state, description));
        auto r = juce::Result::ok();

        // Only evaluate yields a value; execute reports just success or failure.
        if (result != nullptr)
            *result = engine.evaluate (code, &r);
        else
            r = engine.execute (code);

        // Drops the engine's reference. Unless the script kept another one, the Element is
        // destroyed here, so its final writes are done when the caller looks at the description.
        engine.registerNativeObject ("el", nullptr);
        return r;
    }
}

TEST (Element, AWrittenTextShowsOnceTheElementIsUpdated)
{
    TaskFixture f;
    auto& text = f.make<factory::SimpleText> (R"({"Type": "SimpleText", "Text": "before"})");

    auto& engine = f.state->getJavascriptEngine();
    engine.registerNativeObject ("el", new Element (*f.state, text.getInfoObject()));
    // The script writes to the description only; the component goes on showing "before" until
    // updateElement is called.
    EXPECT_TRUE (engine.execute ("el.innerText = 'after';").wasOk());

    EXPECT_EQ (text.getInfoObject()[PropertyId::Text].toString(), "after");
    EXPECT_EQ (text.getTextDisplay()->getText(), "before");

    EXPECT_TRUE (engine.execute ("el.updateElement();").wasOk());
    EXPECT_EQ (text.getTextDisplay()->getText(), "after");
    engine.registerNativeObject ("el", nullptr);
}

TEST (Element, TranslatesHtmlAttributeNames)
{
    TaskFixture f;
    const auto description = juce::JSON::parse (R"({"Type": "TextInput", "ID": "x", "Enabled": true})");

    juce::var result;
    // "disabled" is stored inverted: setting it to true writes Enabled = false, and reading it
    // below turns that false back into true.
    EXPECT_TRUE (runWithElement (f, description, "el.setAttribute('disabled', true)", &result).wasOk());
    EXPECT_EQ ((int) result, 0);
    EXPECT_EQ (description[PropertyId::Enabled], juce::var (false));

    EXPECT_TRUE (runWithElement (f, description, "el.getAttribute('disabled')", &result).wasOk());
    EXPECT_EQ (result, juce::var (true));

    EXPECT_TRUE (runWithElement (f, description, "el.setAttribute('placeholder', 'Name')").wasOk());
    EXPECT_EQ (description[PropertyId::EmptyText].toString(), "Name");

    // Only the HTML names are accepted: the description's own key "Enabled" is an unknown
    // attribute, although the property exists.
    EXPECT_EQ (runWithElement (f, description, "el.setAttribute('Enabled', 1)").getErrorMessage(), "Unknown attribute Enabled");
    EXPECT_EQ (runWithElement (f, description, "el.getAttribute()").getErrorMessage(), "Argument amount mismatch: Expected 1");
    EXPECT_EQ (runWithElement (f, description, "el.addEventListener('click')").getErrorMessage(),
               "addEventListener needs 2 arguments (event type and function)");
}

TEST (Element, ChildrenCanOnlyBeChangedOnContainers)
{
    TaskFixture f;
    const auto button = juce::JSON::parse (R"({"Type": "Button", "ID": "b"})");
    const auto list = juce::JSON::parse (R"({"Type": "List", "Children": [{"Type": "Spacer"}]})");

    auto& engine = f.state->getJavascriptEngine();
    engine.registerNativeObject ("button", new Element (*f.state, button));
    engine.registerNativeObject ("list", new Element (*f.state, list));

    struct Case { const char* code; const char* error; int numChildren; };
    // The cases build on each other, so their order matters. The list starts with one Spacer; the
    // two calls on the button fail and 5 is ignored without an error, which leaves 1. Appending
    // the button gives 2, replacing with [button, 'text'] keeps only the object and gives 1, and
    // an empty array gives 0.
    const Case cases[] = {
        { "button.appendChild(list);", "Can't append to non-container type", 1 },
        { "button.replaceChildren([]);", "Can't replace children of non-container type", 1 },
        { "list.appendChild(5);", "", 1 },
        { "list.appendChild(button);", "", 2 },
        { "list.replaceChildren([button, 'text']);", "", 1 },
        { "list.replaceChildren([]);", "", 0 },
    };

    for (const auto& c : cases)
    {
        const auto r = engine.execute (c.code);
        EXPECT_EQ (r.getErrorMessage(), juce::String (c.error)) << c.code;
        EXPECT_EQ (list[PropertyId::Children].size(), c.numChildren) << c.code;
    }

    // Both names stayed bound during the whole loop, as the cases need the two Elements together.
    engine.registerNativeObject ("button", nullptr);
    engine.registerNativeObject ("list", nullptr);
}

TEST (Element, InnerHtmlReplacesTheChildrenOfAContainer)
{
    TaskFixture f;
    auto& list = f.make<factory::List> (R"({"Type": "List", "Children": [{"Type": "Spacer"}, {"Type": "Spacer"}]})");
    EXPECT_EQ (list.getNumChildElements(), 2);

    // The tag gives the type, the id attribute the ID and the content the text; NoLabel is added.
    // The two Spacers go, in the description as well as among the live children.
    EXPECT_TRUE (runWithElement (f, list.getInfoObject(), R"(el.innerHTML = '<button id="b">OK</button>';)").wasOk());
    const auto children = list.getInfoObject()[PropertyId::Children];
    ASSERT_EQ (children.size(), 1);
    EXPECT_EQ (children[0][PropertyId::Type].toString(), "Button");
    EXPECT_EQ (children[0][PropertyId::ID].toString(), "b");
    EXPECT_EQ (children[0][PropertyId::Text].toString(), "OK");
    EXPECT_EQ (children[0][PropertyId::NoLabel], juce::var (true));
    EXPECT_EQ (list.getNumChildElements(), 1);

    // The tag is never closed, so the assignment fails, and the button from the step before stays
    // as the only child.
    const auto broken = runWithElement (f, list.getInfoObject(), "el.innerHTML = '<button>';");
    EXPECT_TRUE (broken.failed());
    EXPECT_EQ (list.getInfoObject()[PropertyId::Children].size(), 1);

    // On a SimpleText, which is no container, innerHTML sets the text.
    const auto text = juce::JSON::parse (R"({"Type": "SimpleText", "Text": "a"})");
    EXPECT_TRUE (runWithElement (f, text, "el.innerHTML = 'b';").wasOk());
    EXPECT_EQ (text[PropertyId::Text].toString(), "b");
}

// Children made at run time take the dialog's style sheets at once, as the page's own did,
// and an appended child leaves the others in place.
TEST (Element, ChildrenAddedByAScriptAreStyledAndTheOthersStay)
{
    TaskFixture f;
    auto& list = f.make<factory::List> (R"({"Type": "List", "Children": [{"Type": "List", "Children": []}]})");
    // Applies the style sheets to the children that the page already has. This is the state that
    // children added later have to match without another setCSS call.
    f.dialog.getBody().setCSS (f.dialog.css);

    auto* first = list.getChildElement (0);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (first->getSheet(), nullptr);

    const auto child = juce::JSON::parse (R"({"Type": "Column", "Children": []})");
    auto& engine = f.state->getJavascriptEngine();
    // The child needs a name of its own, since runWithElement binds only "el" and releases it
    // again.
    engine.registerNativeObject ("child", new Element (*f.state, child));
    EXPECT_TRUE (runWithElement (f, list.getInfoObject(), "el.appendChild(child);").wasOk());
    engine.registerNativeObject ("child", nullptr);

    ASSERT_EQ (list.getNumChildElements(), 2);
    // The same pointer as before shows that the first child was kept and not rebuilt.
    EXPECT_EQ (list.getChildElement (0), first);
    EXPECT_NE (list.getChildElement (1)->getSheet(), nullptr);

    // Replaces both children by the one div, which again has its sheet without further calls.
    EXPECT_TRUE (runWithElement (f, list.getInfoObject(), "el.innerHTML = '<div><p>a</p></div>';").wasOk());
    ASSERT_EQ (list.getNumChildElements(), 1);
    EXPECT_NE (list.getChildElement (0)->getSheet(), nullptr);
}

// Markup from a script that JUCE's parser would never return from, or whose entities it
// would look up, fails with a clear error; markup that is merely broken keeps the parser's
// own error text.
TEST (Element, InnerHtmlThatIsNoSafeXmlFailsWithAnErrorAndLeavesTheChildren)
{
    TaskFixture f;
    auto& list = f.make<factory::List> (R"({"Type": "List", "Children": [{"Type": "Spacer"}]})");

    struct Case { const char* markup; const char* error; };
    // The first markup holds a processing instruction, the second an entity that HTML knows but
    // XML doesn't define. The third is only unbalanced, so its message comes from the parser.
    const Case cases[] = {
        { "<p><?x?>text</p>", "The innerHTML text is no well-formed XML, nests too deep or uses entities other than XML's own" },
        { "<p>&nbsp;</p>",    "The innerHTML text is no well-formed XML, nests too deep or uses entities other than XML's own" },
        { "<button>",         "unmatched tags" },
    };

    for (const auto& c : cases)
    {
        juce::Result r = juce::Result::ok();

        {
            // The guard covers only the script call: the inner scope ends it before the results
            // are checked.
            const orvo::testing::EndsWithin guard (2000, std::string ("setting innerHTML to ") + c.markup);
            r = runWithElement (f, list.getInfoObject(), "el.innerHTML = '" + juce::String (c.markup) + "';");
        }

        EXPECT_TRUE (r.failed()) << c.markup;
        EXPECT_TRUE (r.getErrorMessage().contains (c.error)) << c.markup << ": " << r.getErrorMessage();
        EXPECT_EQ (list.getInfoObject()[PropertyId::Children].size(), 1) << c.markup;
    }
}

// Without an ID the value can be read back from the Element, but the global state stays empty.
// With the ID "n" the same assignment sets state.n.
TEST (Element, AValueReachesTheStateOnlyThroughAnId)
{
    TaskFixture f;
    juce::var result;

    EXPECT_TRUE (runWithElement (f, juce::JSON::parse (R"({"Type": "TextInput"})"), "el.value = 4; el.value", &result).wasOk());
    EXPECT_EQ ((int) result, 4);
    EXPECT_EQ (f.state->getGlobalState().getDynamicObject()->getProperties().size(), 0);

    EXPECT_TRUE (runWithElement (f, juce::JSON::parse (R"({"Type": "TextInput", "ID": "n"})"), "el.value = 5;").wasOk());
    EXPECT_EQ ((int) f.global ("n"), 5);
}

TEST (Element, WritesItsStyleBackWhenReleased)
{
    TaskFixture f;
    // The semicolon inside the quotes belongs to the value, so it must not split the declaration
    // when the style is parsed.
    const auto description = juce::JSON::parse (R"({"Type": "Spacer", "Style": "width: 10px; color: \"a;b\""})");

    // Reading a style must leave the stored text exactly as it was, spaces included.
    const auto read = runWithElement (f, description, "var w = el.style.width;");
    EXPECT_TRUE (read.wasOk()) << read.getErrorMessage();
    EXPECT_EQ (description[PropertyId::Style].toString(), R"(width: 10px; color: "a;b")");

    // A change makes the whole style be written anew: the spaces around the declarations go, and
    // each one ends in a semicolon, the new height last.
    EXPECT_TRUE (runWithElement (f, description, "el.style.height = '4px';").wasOk());
    EXPECT_EQ (description[PropertyId::Style].toString(), R"(width:10px;color:"a;b";height:4px;)");
}

TEST (Element, IsWrittenAsItsDescription)
{
    TaskFixture f;
    const auto description = juce::JSON::parse (R"({"Type": "Spacer", "ID": "s"})");
    // The var takes a reference to the new Element and releases it at the end of the test. Writing
    // it as JSON gives the wrapped description.
    juce::var element (new Element (*f.state, description));
    EXPECT_EQ (juce::JSON::toString (element, true), juce::JSON::toString (description, true));
}

TEST (Element, CodeAndListenersRunWithTheElementAsThis)
{
    // "calls" starts as an empty string because the scripts append to it with +=.
    TaskFixture f (R"({"calls": ""})");
    auto& input = f.make<factory::TextInput> (R"({"Type": "TextInput", "ID": "name", "Code": "state.calls += 'code:' + this.id + ';';"})");

    auto& engine = f.state->getJavascriptEngine();
    engine.registerNativeObject ("el", new Element (*f.state, input.getInfoObject()));
    ASSERT_TRUE (engine.execute (R"(
        el.addEventListener('submit', function() { state.calls += 'submit;'; });
        el.addEventListener('change', function() { state.calls += 'change;'; });
        el.addEventListener('submit', function() { state.calls += this.id + ';'; });)").wasOk());
    // The listeners stay registered with the input after the Element they were added through is
    // released.
    engine.registerNativeObject ("el", nullptr);
    EXPECT_EQ (input.getNumEventListeners(), 3);

    // The element's own code runs first, then the listeners for "submit" in the order they were
    // added; the one for "change" stays silent. In both the code and the last listener this.id is
    // "name".
    input.callOnValueChange ("submit");
    EXPECT_EQ (f.global ("calls").toString(), "code:name;submit;name;");

    // A failing listener stops the rest and marks the element.
    engine.registerNativeObject ("el", new Element (*f.state, input.getInfoObject()));
    // missing() is not defined, so the first listener raises a script error. state.late would show
    // that the second one still ran.
    ASSERT_TRUE (engine.execute ("el.addEventListener('click', function() { missing(); }); el.addEventListener('click', function() { state.late = 1; });").wasOk());
    engine.registerNativeObject ("el", nullptr);

    input.callOnValueChange ("click");
    EXPECT_FALSE (f.state->getGlobalState().hasProperty ("late"));
    EXPECT_EQ (f.dialog.getCurrentErrorElement(), &input);
    EXPECT_NE (input.getModalHelp(), nullptr);
}

} // namespace orvo::multipage
