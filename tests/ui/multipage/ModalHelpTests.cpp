#include "ui/multipage/PageBase.h"

#include "MultipageTestElements.h"

#include <gtest/gtest.h>

namespace orvo::multipage
{

namespace
{
    using testing::TestElement;

    struct HelpFixture
    {
        HelpFixture()
        {
            dialog.setSize (1000, 700);
        }

        std::unique_ptr<TestElement> make (const juce::String& json, juce::Rectangle<int> bounds)
        {
            auto e = std::make_unique<TestElement> (dialog, bounds.getWidth(), juce::JSON::parse (json));
            dialog.addAndMakeVisible (*e);
            e->setBounds (bounds);
            e->postInit();
            return e;
        }

        State::Ptr state { new State (juce::var()) };
        Dialog dialog { juce::var(), *state, true };
    };
}

TEST (ModalHelp, PlacesTheHelpUnderTheElementInsideTheWindow)
{
    struct Case { juce::Rectangle<int> element; int w, h; juce::Rectangle<int> expected; };
    const juce::Rectangle<int> host (0, 0, 1000, 700);

    const Case cases[] = {
        { { 400, 100, 200, 30 }, 420, 80, { 250, 124, 500, 80 } },     // centred, 500 wide, 6 px up
        { { 850, 100, 100, 30 }, 420, 80, { 500, 124, 500, 80 } },     // shifted left to stay inside
        { { 10, 100, 100, 30 }, 420, 80, { 0, 124, 500, 80 } },        // and right
        { { 400, 680, 200, 30 }, 420, 80, { 250, 620, 500, 80 } },     // and up
        { { 100, 100, 200, 30 }, 1400, 900, { 0, 0, 1000, 700 } },     // cut to the window
    };

    for (const auto& c : cases)
        EXPECT_EQ (Dialog::PageBase::getHelpPopupBounds (c.element, c.w, c.h, host), c.expected) << c.element.toString();
}

TEST (ModalHelp, TheHelpButtonShowsAndHidesTheHelp)
{
    HelpFixture f;
    auto first = f.make (R"({"ID": "a", "Help": "Type **your** name."})", { 400, 100, 200, 30 });
    auto second = f.make (R"({"ID": "b", "Help": "Pick a folder."})", { 400, 300, 200, 30 });
    auto silent = f.make (R"({"ID": "c"})", { 400, 500, 200, 30 });

    ASSERT_NE (first->getHelpButton(), nullptr);
    EXPECT_EQ (silent->getHelpButton(), nullptr);

    first->getHelpButton()->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_NE (first->getModalHelp(), nullptr);
    EXPECT_EQ (first->getModalHelp()->getParentComponent(), &f.dialog);
    EXPECT_EQ (first->getModalHelp()->getWidth(), 500);
    EXPECT_EQ (first->getModalHelp()->getY(), 124);

    // Another element's help hides the first one.
    second->getHelpButton()->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (first->getModalHelp(), nullptr);
    EXPECT_NE (second->getModalHelp(), nullptr);

    // A second click hides it.
    second->getHelpButton()->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (second->getModalHelp(), nullptr);
}

TEST (ModalHelp, AFailedPageCheckShowsItsMessageAtTheElement)
{
    State::Ptr s (new State (juce::var()));
    Dialog d (juce::JSON::parse (R"({"Children": [{"Type": "List", "ID": "p"}, {"Type": "List"}]})"), *s, true);
    d.setSize (800, 600);
    testing::useTestElements (d);
    d.refreshCurrentPage();

    auto* page = dynamic_cast<TestElement*> (d.getCurrentPage());
    page->checkResult = juce::Result::fail ("Choose a target folder");

    EXPECT_FALSE (d.navigate (true));
    ASSERT_NE (page->getModalHelp(), nullptr);
    EXPECT_TRUE (page->getModalHelp()->isVisible());

    // Clearing the error hides its message.
    d.clearErrorIfCurrent (page);
    EXPECT_EQ (page->getModalHelp(), nullptr);
}

TEST (ModalHelp, TheCloseButtonHidesTheHelp)
{
    HelpFixture f;
    auto e = f.make (R"({"ID": "a"})", { 100, 100, 200, 30 });

    e->setModalHelp ("Some help");
    ASSERT_NE (e->getModalHelp(), nullptr);
    e->getModalHelp()->closeButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (e->getModalHelp(), nullptr);

    // An empty text shows nothing.
    e->setModalHelp ({});
    EXPECT_EQ (e->getModalHelp(), nullptr);
}

TEST (ModalHelp, TheDialogDrawsItsBuiltInIcons)
{
    State::Ptr s (new State (juce::var()));
    Dialog d (juce::var(), *s, true);

    for (auto* name : { "close", "help", "add", "edit", "stop", "retry" })
        EXPECT_FALSE (d.createPath (name).isEmpty()) << name;

    EXPECT_TRUE (d.createPath ("unknown").isEmpty());
}

} // namespace orvo::multipage
