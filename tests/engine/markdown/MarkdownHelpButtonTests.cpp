/*
 * Checks where a help button places itself beside the component it is attached to, how it shares
 * that component's visibility and lifetime, and how a click opens and closes its popup. A button
 * is either a local object that attachTo binds and releases, or one made on the heap by
 * createAndAttachToComponent. The popup test has to run the message loop between a click and its
 * checks.
 */
#include "engine/markdown/MarkdownHelpButton.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

TEST (MarkdownHelpButton, TheButtonSitsWhereItsAttachmentSays)
{
    // Declared first and so destroyed last: the components below need JUCE's message manager for
    // as long as they live.
    const juce::ScopedJuceInitialiser_GUI gui;

    struct Case { int type; juce::Point<int> position; };
    const Case cases[] = {
        { MarkdownHelpButton::Overlay,        { 100 + (60 - 16) / 2, 50 + (30 - 16) / 2 } },
        { MarkdownHelpButton::Left,           { 100 + 2, 50 + 7 } },
        { MarkdownHelpButton::Right,          { 100 + 60 - 20 + 2, 50 + 7 } },
        { MarkdownHelpButton::TopRight,       { 100 + 60 - 16, 50 - 16 } },
        { MarkdownHelpButton::LeftOutside,    { 80, 52 } },
        { MarkdownHelpButton::FromProperties, { 100, 50 } },
    };

    for (const auto& c : cases)
    {
        juce::Component parent, target;
        parent.addAndMakeVisible (target);
        target.setBounds (100, 50, 60, 30);

        MarkdownHelpButton button;
        button.attachTo (&target, c.type);
        EXPECT_EQ (button.getParentComponent(), &parent);
        EXPECT_EQ (button.getPosition(), c.position) << c.type;

        // It follows the component.
        target.setTopLeftPosition (110, 60);
        EXPECT_EQ (button.getPosition(), c.position + juce::Point<int> (10, 10)) << c.type;

        // Releases the button while all three objects are alive. An attached button is deleted
        // together with its target, as the next test shows, and that must not happen to one on the
        // stack.
        button.attachTo (nullptr, 0);
        parent.removeChildComponent (&button);
    }

    juce::Component parent, target;
    parent.addAndMakeVisible (target);
    target.getProperties().set ("helpOffsetX", 7);
    target.getProperties().set ("helpOffsetY", -3);
    target.setBounds (10, 20, 50, 50);
    MarkdownHelpButton button;
    button.attachTo (&target, MarkdownHelpButton::FromProperties);
    // The offsets are added to the target's corner: 10 + 7 and 20 - 3.
    EXPECT_EQ (button.getPosition(), juce::Point<int> (17, 17));
    button.attachTo (nullptr, 0);
    parent.removeChildComponent (&button);
}

TEST (MarkdownHelpButton, TheButtonHidesShowsAndGoesWithItsComponent)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    juce::Component parent;
    auto target = std::make_unique<juce::Component>();
    parent.addAndMakeVisible (*target);
    target->setBounds (20, 20, 50, 20);

    // The button is on the heap and may be deleted behind the test's back; the SafePointer turns
    // null when that happens.
    juce::Component::SafePointer<MarkdownHelpButton> button (MarkdownHelpButton::createAndAttachToComponent (target.get(), "Help"));
    ASSERT_NE (button.getComponent(), nullptr);
    EXPECT_TRUE (button->isVisible());

    target->setVisible (false);
    EXPECT_FALSE (button->isVisible());
    target->setVisible (true);
    EXPECT_TRUE (button->isVisible());

    // Deleting the target deletes the button too, which also takes it out of the parent.
    target.reset();
    EXPECT_EQ (button.getComponent(), nullptr);
    EXPECT_EQ (parent.getNumChildComponents(), 0);

    // Without a parent the button is placed nowhere but still follows.
    juce::Component lonely;
    MarkdownHelpButton unplaced;
    unplaced.attachTo (&lonely, MarkdownHelpButton::TopRight);
    EXPECT_EQ (unplaced.getParentComponent(), nullptr);
    // TopRight again: 40 + 20 - 16 = 44 and 40 - 16 = 24.
    lonely.setBounds (40, 40, 20, 20);
    EXPECT_EQ (unplaced.getPosition(), juce::Point<int> (44, 24));
    unplaced.attachTo (nullptr, 0);
}

TEST (MarkdownHelpButton, AClickOpensTheTextInACallOutAndASecondClickClosesIt)
{
    const juce::ScopedJuceInitialiser_GUI gui;

    for (const auto longText : { false, true })
    {
        juce::TopLevelWindow window ("help", false);
        window.setSize (1000, 1000);

        juce::Component target;
        window.addAndMakeVisible (target);
        target.setBounds (100, 100, 50, 20);

        juce::String text ("Some help.");

        if (longText)
            for (int i = 0; i < 60; ++i)
                text << "\n\nParagraph " << i;

        juce::Component::SafePointer<MarkdownHelpButton> button (MarkdownHelpButton::createAndAttachToComponent (&target, text, 300));
        button->triggerClick();
        // triggerClick only posts a message, so the popup does not exist until the loop has run.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        auto* box = dynamic_cast<juce::CallOutBox*> (button->getCurrentPopup());
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getParentComponent(), &window);
        ASSERT_EQ (box->getNumChildComponents(), 1);

        auto* content = box->getChildComponent (0);

        // Sixty paragraphs are taller than the limit, so the text sits in a viewport of the
        // maximum height and scrolls.
        if (longText)
        {
            auto* viewport = dynamic_cast<juce::Viewport*> (content);
            ASSERT_NE (viewport, nullptr);
            EXPECT_EQ (viewport->getHeight(), MarkdownHelpButton::maximumPopupHeight);
            EXPECT_GT (viewport->getViewedComponent()->getHeight(), MarkdownHelpButton::maximumPopupHeight);
        }
        else
        {
            EXPECT_NE (dynamic_cast<MarkdownHelpButton::MarkdownHelp*> (content), nullptr);
            // The text is laid out at the requested 300 pixels; the popup is 20 larger in both
            // directions.
            EXPECT_EQ (content->getWidth(), 320);
            EXPECT_EQ (content->getHeight(), (int) button->getRenderer()->getHeightForWidth (300.0f) + 20);
        }

        // The second click destroys the box, after which the plain pointer would dangle.
        juce::Component::SafePointer<juce::Component> safeBox (box);
        button->triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        EXPECT_EQ (button->getCurrentPopup(), nullptr);
        EXPECT_EQ (safeBox.getComponent(), nullptr);

        window.removeChildComponent (&target);
        // The target still exists, so the button does too and is deleted by hand.
        delete button.getComponent();
    }
}

} // namespace
} // namespace orvo
