#include "engine/project/ui/MessageWithIcon.h"
#include "tests/engine/project/support/PoolsTestSupport.h"
#include "tests/support/MessageLoop.h"

#include <thread>

namespace orvo
{
using testing::ScopedAnswers;

TEST (MessageWithIcon, EachTypeHasItsOwnIconAndOtherTypesNone)
{
    MessageWithIcon::LookAndFeelMethods methods;
    juce::Array<juce::Colour> centres;

    for (int type = 0; type < MessageWithIcon::numTypes; ++type)
    {
        const auto icon = methods.getIconForType (type);
        ASSERT_TRUE (icon.isValid()) << type;
        EXPECT_EQ (icon.getWidth(), MessageWithIcon::iconSize);

        // The icon's colour sits just inside its rim.
        const auto c = icon.getPixelAt (MessageWithIcon::iconSize / 2, 4);
        EXPECT_FALSE (centres.contains (c)) << type;
        centres.add (c);
    }

    EXPECT_FALSE (methods.getIconForType (MessageWithIcon::numTypes).isValid());
    EXPECT_FALSE (methods.getIconForType (-1).isValid());
}

TEST (MessageWithIcon, DefaultStyleIsFourteenPointsAtEightyPercent)
{
    const auto style = MessageWithIcon::LookAndFeelMethods().getMessageStyleData();

    EXPECT_EQ (style.fontSize, 14.0f);
    EXPECT_NEAR (style.textColour.getFloatAlpha(), 0.8f, 0.01f);
}

TEST (MessageWithIcon, AnswersComeFromTheProvider)
{
    {
        ScopedAnswers yes (true);
        EXPECT_TRUE (MessageWithIcon::showYesNoWindow ("Title", "Sure?", MessageWithIcon::Question));
        EXPECT_EQ (yes.kinds[0], (int) MessageWithIcon::WindowKind::yesNo);
    }

    {
        ScopedAnswers no (false);
        EXPECT_FALSE (MessageWithIcon::showYesNoWindow ("Title", "Sure?"));
    }

    {
        ScopedAnswers name ("MyNode");
        EXPECT_EQ (MessageWithIcon::getCustomName ("Node"), "MyNode");
        EXPECT_EQ (name.messages[0], "Enter the unique Name for the Node.\nCamelCase is recommended.");

        MessageWithIcon::getCustomName ("Node", "Rename it");
        EXPECT_EQ (name.messages[1], "Rename it");
    }

    ScopedAnswers cancelled { juce::String() };
    EXPECT_TRUE (MessageWithIcon::getCustomName ("Node").isEmpty());
}

TEST (MessageWithIcon, AMessageFromAnotherThreadIsShownOnTheMessageThread)
{
    ScopedAnswers answers { juce::var() };
    std::thread ([] { MessageWithIcon::showMessageWindow ("Error", "Something failed", MessageWithIcon::Error); }).join();

    EXPECT_EQ (answers.getNumAsked(), 0);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return answers.getNumAsked() == 1; }));
    EXPECT_EQ (answers.titles[0], "Error");
    EXPECT_EQ (answers.messages[0], "Something failed");
}

TEST (MessageWithIcon, AQuestionOffTheMessageThreadIsNeverAnsweredYes)
{
    bool answer = true;
    std::thread ([&] { answer = MessageWithIcon::showYesNoWindow ("Replace?", "Replace the file?"); }).join();
    EXPECT_FALSE (answer);
}

TEST (MessageWithIcon, BodyGrowsWithItsText)
{
    const MessageWithIcon shortBody (MessageWithIcon::Info, "Short");
    const MessageWithIcon longBody (MessageWithIcon::Info, juce::String::repeatedString ("A long line of text. ", 40));

    EXPECT_EQ (shortBody.getWidth(), MessageWithIcon::bodyWidth);
    EXPECT_GT (longBody.getHeight(), shortBody.getHeight());
}

namespace
{
/** Types into whatever modal window comes up, through its peer as the keyboard would. */
struct ModalTyper  : private juce::Timer
{
    explicit ModalTyper (juce::Array<juce::KeyPress> keysToType) : keys (std::move (keysToType))    { startTimer (20); }

    void timerCallback() override
    {
        auto* modal = juce::Component::getCurrentlyModalComponent();
        auto* peer = modal != nullptr ? modal->getPeer() : nullptr;

        if (peer == nullptr)
            return;

        stopTimer();
        focusWasOnAField = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr;

        for (const auto& k : keys)
            peer->handleKeyPress (k);
    }

    juce::Array<juce::KeyPress> keys;
    bool focusWasOnAField = false;
};
} // namespace

// The name window is mostly answered by typing at once and pressing Return.
TEST (MessageWithIconOnScreen, ANameTypedAtOnceIsTheAnswer)
{
    juce::Array<juce::KeyPress> keys;

    for (auto c : juce::String ("Bass"))
        keys.add (juce::KeyPress (0, 0, c));

    keys.add (juce::KeyPress (juce::KeyPress::returnKey));
    ModalTyper typer (keys);

    EXPECT_EQ (MessageWithIcon::getCustomName ("Preset"), "Bass");
    EXPECT_TRUE (typer.focusWasOnAField);
}

} // namespace orvo
