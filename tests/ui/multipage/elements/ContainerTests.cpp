/*
 * Checks how containers turn a JSON description into child elements, and how they pick, fold, hide
 * and check them. ContainerFixture keeps the state, dialog and description alive while a test
 * holds the element that make() returns. The tests on whole dialogs do without it and build a
 * State and a Dialog from one description, then move through pages or the cancel popup. Values
 * reach the global state while elements are made, and a value already stored there wins over the
 * one in the description.
 */
#include "ui/multipage/elements/Container.h"

#include "ui/multipage/ModalPopup.h"
#include "ui/multipage/PropertyIds.h"
#include "ui/multipage/elements/DisplayElements.h"
#include "../MultipageTestElements.h"

#include <gtest/gtest.h>

namespace orvo::multipage::factory
{

namespace
{
    // Member order matters: the dialog is built from *state, so state must come first, and it is
    // destroyed after the dialog.
    struct ContainerFixture
    {
        // globalState is JSON text pasted into the description, so it must be a complete object.
        explicit ContainerFixture (const juce::String& globalState = "{}")
            : state (new State (juce::JSON::parse (R"({"GlobalState": )" + globalState + "}")))
        {
            dialog.setSize (800, 600);
        }

        // Goes the whole way from JSON to a live element: the factory makes a record, the record
        // creates the element at width 400, and postInit() runs once the element is in the dialog.
        // T must be the class that the JSON's Type produces, as the cast result is used at once.
        // The caller owns the element and must let go of it before the fixture ends. Each call
        // replaces description.
        template <typename T>
        std::unique_ptr<T> make (const juce::String& json)
        {
            description = juce::JSON::parse (json);
            auto record = Factory().create (description);
            auto element = record->create (dialog, 400);
            std::unique_ptr<T> result (dynamic_cast<T*> (element.release()));
            dialog.getContentFlexbox().addFlexItem (*result);
            result->postInit();
            return result;
        }

        // Children that are no SimpleText are left out, so the result can be shorter than the
        // number of children.
        juce::StringArray childTexts (Container& c) const
        {
            juce::StringArray texts;

            for (int i = 0; i < c.getNumChildElements(); ++i)
                if (auto* t = dynamic_cast<SimpleText*> (c.getChildElement (i)))
                    texts.add (t->getTextDisplay()->getText());

            return texts;
        }

        State::Ptr state;
        Dialog dialog { juce::var(), *state, true };
        juce::var description;
    };

    // Each text names its position, a for 0, b for 1 and c for 2, so the text shown tells which
    // child was picked.
    const char* threeTexts = R"([{"Type": "SimpleText", "Text": "a"}, {"Type": "SimpleText", "Text": "b"},
                                 {"Type": "SimpleText", "Text": "c"}])";
}

TEST (Containers, MakeTheirChildrenAndSkipUnknownTypes)
{
    ContainerFixture f;
    // Of the four entries, one has an unknown Type and one has none. Both are dropped without
    // stopping the entries after them.
    auto list = f.make<List> (juce::String (R"({"Type": "List", "Children": [{"Type": "SimpleText", "Text": "one"},
                                               {"Type": "Unknown"}, {"Text": "no type"}, {"Type": "SimpleText", "Text": "two"}]})"));

    EXPECT_EQ (f.childTexts (*list), juce::StringArray ({ "one", "two" }));

    auto empty = f.make<Column> (R"({"Type": "Column"})");
    EXPECT_EQ (empty->getNumChildElements(), 0);
    // The description had no Children. The container added the empty array to the object itself,
    // which the fixture's var shares.
    EXPECT_TRUE (f.description[PropertyId::Children].isArray());
}

TEST (Containers, ABranchShowsTheChildItsValuePicks)
{
    struct Case { const char* value; const char* shown; };
    // A missing choice counts as 0 and shows "a". With three children the valid values are 0 to 2,
    // so -1 and 3 show nothing and check() must fail.
    const Case cases[] = { { "2", "c" }, { "null", "a" }, { "0", "a" }, { "-1", "" }, { "3", "" } };

    for (const auto& c : cases)
    {
        ContainerFixture f (juce::String (R"({"choice": )") + c.value + "}");
        auto branch = f.make<Branch> (juce::String (R"({"Type": "Branch", "ID": "choice", "Children": )") + threeTexts + "}");

        // Joining all texts also proves that the other children are absent: two children would
        // give two letters.
        EXPECT_EQ (f.childTexts (*branch).joinIntoString (""), juce::String (c.shown)) << c.value;

        const auto result = branch->check (f.state->getGlobalState());
        EXPECT_EQ (result.failed(), juce::String (c.shown).isEmpty()) << c.value;

        if (result.failed())
        {
            EXPECT_EQ (result.getErrorMessage(), "No branch selected");
        }
    }
}

TEST (Containers, ChildStateGoesIntoTheContainersObject)
{
    ContainerFixture f (R"({"name": "kept"})");
    auto list = f.make<List> (R"({"Type": "List", "ID": "options", "UseChildState": true, "Children": [
        {"Type": "SimpleText", "ID": "size", "Value": 3}]})");

    // With UseChildState the child's value goes into an object named after the container's ID, and
    // no copy appears at the top level.
    EXPECT_EQ ((int) f.state->getGlobalState()["options"]["size"], 3);
    EXPECT_FALSE (f.state->getGlobalState().hasProperty ("size"));

    // A stored value wins over the child's Value.
    ContainerFixture g (R"({"size": 7})");
    auto plain = g.make<List> (R"({"Type": "List", "Children": [{"Type": "SimpleText", "ID": "size", "Value": 3}]})");
    EXPECT_EQ ((int) g.state->getGlobalState()["size"], 7);
}

TEST (Containers, TheFirstFailingChildEndsTheCheck)
{
    ContainerFixture f;
    auto list = f.make<List> (R"({"Type": "List"})");

    // Test records are used because their elements count the checks they receive.
    auto first = testing::makeTestRecord (R"({"ID": "first"})");
    auto second = testing::makeTestRecord (R"({"ID": "second"})");
    first->setCustomCheckFunction ([] (Dialog::PageBase&, const juce::var&) { return juce::Result::fail ("first is wrong"); });
    list->addChild (first);
    list->addChild (second);
    // make() already ran postInit() on the empty list. Running it again creates the elements for
    // the two records added since.
    list->postInit();

    ASSERT_EQ (list->getNumChildElements(), 2);
    EXPECT_EQ (list->check (f.state->getGlobalState()).getErrorMessage(), "first is wrong");
    // A count of 0 shows that the second child was never asked once the first had failed.
    EXPECT_EQ (dynamic_cast<testing::TestElement*> (list->getChildElement (1))->numChecks, 0);
}

TEST (Containers, AFoldedListShowsOnlyItsBarUntilClicked)
{
    ContainerFixture f;
    auto list = f.make<List> (juce::String (R"({"Type": "List", "Text": "Advanced", "Foldable": true, "Folded": true, "Children": )") + threeTexts + "}");

    ASSERT_NE (list->getFoldBar(), nullptr);
    EXPECT_EQ (list->getFoldBar()->getButtonText(), "Advanced");
    // The child exists while folded and is only marked hidden, so unfolding has just this flag to
    // clear.
    EXPECT_TRUE (list->childVisibility[list->getChildElement (0)].hidden);

    list->getFoldBar()->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (list->childVisibility[list->getChildElement (0)].hidden);
}

TEST (Containers, ChildrenTakeTheirVisibility)
{
    ContainerFixture f;
    auto column = f.make<Column> (R"({"Type": "Column", "Children": [{"Type": "Spacer", "Visibility": "Hidden"},
                                      {"Type": "Spacer", "Visibility": "Placeholder"}, {"Type": "Spacer"}]})");

    const auto v0 = column->childVisibility[column->getChildElement (0)];
    const auto v1 = column->childVisibility[column->getChildElement (1)];
    const auto v2 = column->childVisibility[column->getChildElement (2)];
    // Hidden and Placeholder both set hidden; what tells them apart is alwaysIncluded, which is
    // set for Placeholder alone.
    EXPECT_TRUE (v0.hidden && ! v0.alwaysIncluded);
    EXPECT_TRUE (v1.hidden && v1.alwaysIncluded);
    EXPECT_TRUE (v2.visible && ! v2.hidden);
}

TEST (Containers, ADialogDescribedAsDataRunsItsPages)
{
    const auto description = juce::JSON::parse (R"({
        "Properties": { "Header": "Install" },
        "GlobalState": { "target": "/tmp" },
        "Children": [
            { "Type": "List", "Children": [ { "Type": "MarkdownText", "Text": "Installing into $target" },
                                            { "Type": "SimpleText", "ID": "accepted", "Value": true } ] },
            { "Type": "List", "Children": [ { "Type": "SimpleText", "Text": "Done" } ] }
        ]
    })");

    // State and dialog share one description: the state takes GlobalState from it, the dialog its
    // pages from Children.
    State::Ptr s (new State (description));
    Dialog d (description, *s, true);
    d.setSize (800, 600);
    d.loadStyleFromPositionInfo();

    // Builds the first page, which the lines below inspect.
    ASSERT_TRUE (d.refreshCurrentPage());
    auto* page = dynamic_cast<List*> (d.getCurrentPage());
    ASSERT_NE (page, nullptr);
    ASSERT_EQ (page->getNumChildElements(), 2);
    // "$target" has been replaced by the value from GlobalState, which therefore has to be in
    // place before the page is built.
    EXPECT_EQ (dynamic_cast<MarkdownText*> (page->getChildElement (0))->getDisplay().renderer.getMarkdownCode(), "Installing into /tmp");
    EXPECT_TRUE ((bool) s->getGlobalState()["accepted"]);

    // Moves on to the second page. It is the last of the two, so the next button reads "Finish".
    EXPECT_TRUE (d.navigate (true));
    EXPECT_EQ (dynamic_cast<List*> (d.getCurrentPage())->getNumChildElements(), 1);
    EXPECT_EQ (d.getNextButton().getButtonText(), "Finish");

    // Painted, the page shows the dark body of its template around its content.
    juce::Image image (juce::Image::ARGB, d.getWidth(), d.getHeight(), true);
    juce::Graphics g (image);
    d.paintEntireComponent (g, false);
    // The pixel lies 2 from the right edge at half height, outside the content, so its colour
    // comes from the page's background.
    EXPECT_EQ (image.getPixelAt (d.getWidth() - 2, d.getHeight() / 2).getARGB(), 0xff333333u);
}

} // namespace orvo::multipage::factory

namespace orvo::multipage::factory
{

TEST (Containers, CancelAsksWithTheCloseMessageBeforeFinishing)
{
    // Cancelling must end the same way on both routes; with ConfirmClose there is only the
    // question in between.
    for (bool confirm : { true, false })
    {
        const auto description = juce::JSON::parse (juce::String (R"({"LayoutData": {"ConfirmClose": )")
                                                     + (confirm ? "true" : "false") + R"(, "CloseMessage": "Really stop?"}})");
        State::Ptr s (new State (description));
        Dialog d (description, *s, true);
        d.setSize (800, 600);

        juce::Array<bool> finishes;
        int closed = 0;
        // Records the argument of each call, so the array shows both how often the dialog finished
        // and with what result.
        s->bindCallback ("onFinish", [&] (const juce::var::NativeFunctionArgs& a) { finishes.add ((bool) a.arguments[0]); return juce::var(); });
        d.setFinishCallback ([&] { ++closed; });

        d.getCancelButton().triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        if (confirm)
        {
            ASSERT_NE (d.getModalPopup(), nullptr);
            auto* list = dynamic_cast<List*> (d.getModalPopup()->getContentPage());
            ASSERT_NE (list, nullptr);
            auto* text = dynamic_cast<MarkdownText*> (list->getChildElement (0));
            ASSERT_NE (text, nullptr);
            EXPECT_EQ (text->getDisplay().renderer.getMarkdownCode(), "Really stop?");
            // While the question is open nothing may have finished yet.
            EXPECT_TRUE (finishes.isEmpty());

            // The popup's button posts a click of its own, so the dispatch loop has to run a
            // second time.
            d.getModalPopup()->getOkButton().triggerClick();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        }

        // Exactly one entry, false, is expected: cancelling reports no success, and confirming
        // must not report it twice.
        EXPECT_EQ (finishes, juce::Array<bool> ({ false })) << (confirm ? "confirmed" : "at once");
        EXPECT_EQ (closed, 1);
        // The state is declared before the array and outlives it, so the callback that refers to
        // the array is removed first.
        s->bindCallback ("onFinish", {});
    }
}

} // namespace orvo::multipage::factory
