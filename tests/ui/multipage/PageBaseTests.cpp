/*
 * Builds page elements from small JSON descriptions on a real dialog and checks what they leave in
 * the global state, the undo manager, the event log and their style selectors. The fixture owns
 * the state and the dialog and collects value-change messages, and its factory method takes an
 * element through construction, parenting and initialisation. Elements belong to the test, so they
 * are declared after the fixture and go away before the dialog they refer to. The last test checks
 * the recursive component walk and needs no dialog.
 */
#include "ui/multipage/PageBase.h"

#include "MultipageTestElements.h"
#include "ui/multipage/PropertyIds.h"
#include "ui/css/ComponentStyleProperties.h"

#include <gtest/gtest.h>

namespace orvo::multipage
{

namespace
{
    using testing::TestElement;

    struct PageFixture
    {
        explicit PageFixture (const juce::String& globalState = "{}")
        {
            // The text is spliced in as raw JSON, so a caller passes a complete JSON value: "{}"
            // gives an empty state object. State and dialog already exist here, as members are
            // constructed before the body runs.
            state->reset (juce::JSON::parse (R"({"GlobalState": )" + globalState + "}"));
            state->getEventLogger().addListener (*this, [] (PageFixture& f, MessageType t, const juce::String& text)
            {
                if (t == MessageType::ValueChange)
                    f.valueLog.add (text);
            }, false);
        }

        ~PageFixture()
        {
            // Clears the weak references before any member is destroyed. The value log goes first,
            // so a message sent while the dialog is torn down would otherwise reach a dead array.
            masterReference.clear();
        }

        std::unique_ptr<TestElement> make (const juce::String& json)
        {
            auto e = std::make_unique<TestElement> (dialog, 300, juce::JSON::parse (json));
            // The element gets its parent before postInit(), so initialisation runs with the
            // element already inside the dialog. The flexbox is handed a reference, while the
            // caller keeps the ownership.
            dialog.getContentFlexbox().addFlexItem (*e);
            e->postInit();
            return e;
        }

        // Must stay above the dialog, which is constructed from it and, by reverse destruction, is
        // gone before the fixture lets go of the state.
        State::Ptr state { new State (juce::var()) };
        Dialog dialog { juce::var(), *state, true };
        juce::StringArray valueLog;

        JUCE_DECLARE_WEAK_REFERENCEABLE (PageFixture)
    };
}

TEST (PageBase, AnElementWithoutIdIsADivThatStoresNothing)
{
    PageFixture f;
    auto e = f.make (R"({"Type": "Test"})");

    EXPECT_EQ (e->getSelector().toString(), "div");
    EXPECT_TRUE (e->getId().isNull());

    // With no ID there is no key to store the value under, so neither a property nor an undo step
    // may appear.
    e->writeState ("x");
    EXPECT_EQ (f.state->getGlobalState().getDynamicObject()->getProperties().size(), 0);
    EXPECT_FALSE (f.dialog.getUndoManager().canUndo());

    auto named = f.make (R"({"Type": "Test", "ID": "name"})");
    EXPECT_EQ (named->getSelector().toString(), "#name");
}

TEST (PageBase, WritesItsInitialValueOnceAndUndoably)
{
    PageFixture f;
    auto e = f.make (R"({"ID": "name", "Value": "first"})");

    EXPECT_EQ (f.state->getGlobalState()["name"].toString(), "first");
    EXPECT_EQ (f.valueLog, juce::StringArray ({ "state.name = \"first\"" }));

    // Goes straight to the object, past the undo manager, so the initial write stays the only undo
    // step. The rebuild below must keep "typed" and not put "first" back.
    f.state->getGlobalState().getDynamicObject()->setProperty ("name", "typed");
    e->applyPropertyChange (PropertyId::Text);   // rebuilds the element
    EXPECT_EQ (e->numPostInits, 2);
    EXPECT_EQ (f.state->getGlobalState()["name"].toString(), "typed");

    // Undoes the initial write. The property did not exist before it, so it is void afterwards,
    // although "typed" was the last value in it.
    f.dialog.getUndoManager().undo();
    EXPECT_TRUE (f.state->getGlobalState()["name"].isVoid());
}

TEST (PageBase, AVoidInitialValueIsNotWritten)
{
    PageFixture f;
    // JSON null is parsed to a void var, so this counts as having no initial value at all.
    auto e = f.make (R"({"ID": "name", "Value": null})");
    EXPECT_FALSE (f.dialog.getUndoManager().canUndo());
    EXPECT_TRUE (f.valueLog.isEmpty());
}

TEST (PageBase, WritingTheStoredValueAgainChangesNothing)
{
    PageFixture f (R"({"count": 3})");
    auto e = f.make (R"({"ID": "count"})");

    // Equals the stored 3, so it adds no undo step and no log line. The write of 4.5 below does
    // both, and being a number it is logged without the quotes a string gets.
    e->writeState (3);
    EXPECT_FALSE (f.dialog.getUndoManager().canUndo());
    EXPECT_TRUE (f.valueLog.isEmpty());

    e->writeState (4.5);
    EXPECT_EQ (f.valueLog, juce::StringArray ({ "state.count = 4.5" }));
    EXPECT_TRUE (f.dialog.getUndoManager().canUndo());
}

TEST (PageBase, ValuesOfAChildStateObjectAreNotLogged)
{
    PageFixture f;
    auto e = f.make (R"({"ID": "inner"})");
    // The new object is hung into the global state under "group" and shared by reference, so what
    // the element writes to the child can be read through the global state.
    const auto child = Dialog::getOrCreateChild (f.state->getGlobalState(), "group");
    e->setStateObject (child);

    e->writeState (true);
    EXPECT_TRUE ((bool) f.state->getGlobalState()["group"]["inner"]);
    EXPECT_TRUE (f.valueLog.isEmpty());
}

TEST (PageBase, ClassTokensBecomeClassSelectors)
{
    PageFixture f;
    // The leading dot is optional and runs of spaces count as one separator: ".a b  c" gives three
    // selectors, with no empty one from the double space.
    auto e = f.make (R"({"ID": "x", "Class": ".a b  c", "Style": "width: 10px;"})");

    juce::StringArray classes;

    for (const auto& s : simple_css::ComponentStyleProperties::getClassSelectorsForComponent (*e))
        classes.add (s.toString());

    EXPECT_EQ (classes, juce::StringArray ({ ".a", ".b", ".c" }));
    EXPECT_EQ (e->getProperties()["inline-style"].toString(), "width: 10px;");

    // A changed class list replaces the old selectors. Were the new ones added to them, four would
    // be found instead of one.
    e->getInfoObject().getDynamicObject()->setProperty (PropertyId::Class, "d");
    e->applyPropertyChange (PropertyId::Class);
    EXPECT_EQ (simple_css::ComponentStyleProperties::getClassSelectorsForComponent (*e).size(), 1u);
}

TEST (PageBase, VisibilityTextsGiveTheChildFlags)
{
    struct Case { const char* text; bool visible, hidden, placeholder; };

    // The match is exact and case-sensitive. "hidden" and "Whatever" end up with the same flags as
    // the empty text, and "Placeholder" is the one text here that sets two flags.
    const Case cases[] = {
        { "", true, false, false }, { "hidden", true, false, false }, { "Whatever", true, false, false },
        { "Default", false, false, false }, { "Hidden", false, true, false }, { "Placeholder", false, true, true },
    };

    PageFixture f;

    for (const auto& c : cases)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty (PropertyId::Visibility, c.text);
        TestElement e (f.dialog, 100, juce::var (o));
        const auto v = e.getVisibility();
        EXPECT_EQ (v.visible, c.visible) << c.text;
        EXPECT_EQ (v.hidden, c.hidden) << c.text;
        EXPECT_EQ (v.alwaysIncluded, c.placeholder) << c.text;
    }
}

TEST (PageBase, ItemsAreTrimmedAndEmptyOnesDropped)
{
    PageFixture f;
    // Both forms go through the same clean-up. The array loses its empty entry and turns the
    // number 3 into "3"; the text is split at line breaks, so its blank line disappears.
    auto fromArray = f.make (R"({"Items": [" one ", "", "two", 3]})");
    auto fromText = f.make (R"({"Items": "  alpha\n\n beta \n"})");

    EXPECT_EQ (fromArray->getItemsAsStringArray(), juce::StringArray ({ "one", "two", "3" }));
    EXPECT_EQ (fromText->getItemsAsStringArray(), juce::StringArray ({ "alpha", "beta" }));
}

TEST (PageBase, BoundCodeCallsTheNativeCallbackWithIdAndValue)
{
    struct Case { const char* code; const char* name; };
    // The closing brace may be missing, but without the "{BIND::" prefix the code is not a binding
    // and the name is empty.
    const Case cases[] = { { "{BIND::picked}", "picked" }, { "{BIND::open", "open" }, { "picked()", "" } };

    for (const auto& c : cases)
        EXPECT_EQ (Dialog::PageBase::getBoundCallbackName (c.code), juce::String (c.name)) << c.code;

    PageFixture f (R"({"choice": 7})");
    juce::var seenThis, seenArgs[2];
    int calls = 0;

    f.state->bindCallback ("picked", [&] (const juce::var::NativeFunctionArgs& a)
    {
        ++calls;
        seenThis = a.thisObject;
        seenArgs[0] = a.arguments[0];
        seenArgs[1] = a.arguments[1];
        return juce::var();
    });

    auto e = f.make (R"({"ID": "choice", "Code": "{BIND::picked}"})");
    // The first argument is the element's ID and the second the value stored under it, here the 7
    // from the fixture's state. The callback's this object is the global state itself, as vars
    // holding objects compare by identity.
    e->callOnValueChange ("change");

    EXPECT_EQ (calls, 1);
    EXPECT_EQ (seenArgs[0].toString(), "choice");
    EXPECT_EQ ((int) seenArgs[1], 7);
    EXPECT_EQ (seenThis, f.state->getGlobalState());
}

TEST (PageBase, AFailedCheckMarksTheElement)
{
    PageFixture f;
    auto first = f.make (R"({"ID": "a"})");
    // Both elements share one dialog, which matters because at most one of them carries the error
    // marking at a time.
    auto second = f.make (R"({"ID": "b"})");

    first->checkResult = juce::Result::fail ("needs a value");
    EXPECT_EQ (first->check ({}).getErrorMessage(), "needs a value");
    EXPECT_TRUE (first->isCurrentError());

    const auto hasErrorClass = [] (juce::Component& c)
    {
        for (const auto& s : simple_css::ComponentStyleProperties::getClassSelectorsForComponent (c))
            if (s.toString() == ".error")
                return true;

        return false;
    };

    EXPECT_TRUE (hasErrorClass (*first));

    // A second failing check does not take the marking from the first.
    second->checkResult = juce::Result::fail ("also wrong");
    second->check ({});
    EXPECT_TRUE (first->isCurrentError());

    // A failing custom check runs first, takes the marking and skips the element's own check.
    second->setCustomCheckFunction ([] (Dialog::PageBase&, const juce::var&) { return juce::Result::fail ("custom"); });
    EXPECT_EQ (second->check ({}).getErrorMessage(), "custom");
    EXPECT_TRUE (second->isCurrentError());
    EXPECT_FALSE (hasErrorClass (*first));
    // The count of 1 comes from the earlier check. The custom failure returned before the
    // element's own check could raise it to 2.
    EXPECT_EQ (second->numChecks, 1);
}

TEST (PageBase, TheWalkStopsAtTheFirstTrueAnswer)
{
    juce::Component root, a, b, c;
    root.addChildComponent (a);
    a.addChildComponent (b);
    root.addChildComponent (c);

    juce::Array<juce::Component*> visited;
    // Visits a parent before its children and finishes one branch before the next. The walk goes
    // root, a, b and ends there, so c is never visited.
    const auto found = callRecursive<juce::Component> (&root, [&] (juce::Component* x) { visited.add (x); return x == &b; });

    EXPECT_TRUE (found);
    EXPECT_EQ (visited, juce::Array<juce::Component*> ({ &root, &a, &b }));
}

} // namespace orvo::multipage
