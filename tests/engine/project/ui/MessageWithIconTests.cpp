#include "engine/project/ui/MessageWithIcon.h"
#include "tests/engine/project/support/PoolsTestSupport.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/WithoutADisplay.h"

#include <fcntl.h>
#include <unistd.h>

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

// A program without a display (a build server, a terminal without X) can't show a window: each
// window answers as nobody's choice would, and a message goes to the error output instead.
TEST (MessageWithIcon, WithoutADisplayWindowsAnswerWithoutShowingThemselves)
{
    testing::expectToPassWithoutADisplay ([]
    {
        juce::String errorOutput;

        {
            const juce::File captured (juce::File::createTempFile ("stderr"));
            std::fflush (stderr);
            const auto saved = ::dup (2);
            const auto file = ::open (captured.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2 (file, 2);

            MessageWithIcon::showMessageWindow ("Saving failed", "The disk is full", MessageWithIcon::Error);
            std::thread ([] { MessageWithIcon::showMessageWindow ("Loading failed", "The file is damaged"); }).join();
            testing::runMessageLoopUntil ([] { return false; }, 100);

            std::fflush (stderr);
            ::dup2 (saved, 2);
            ::close (file);
            ::close (saved);
            errorOutput = captured.loadFileAsString();
            captured.deleteFile();
        }

        EXPECT_TRUE (errorOutput.contains ("Saving failed")) << errorOutput;
        EXPECT_TRUE (errorOutput.contains ("The disk is full")) << errorOutput;
        EXPECT_TRUE (errorOutput.contains ("The file is damaged")) << errorOutput;

        EXPECT_FALSE (MessageWithIcon::showYesNoWindow ("Replace?", "Replace the file?"));
        EXPECT_TRUE (MessageWithIcon::getCustomName ("Node").isEmpty());
    });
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
/** Types into whatever modal window comes up, through its peer as the keyboard would, and
    notes where the keys went: the focused field and its text before the last key. It types
    at the first message the window's loop handles, or once a timer finds the window.
*/
struct ModalTyper  : private juce::Timer
{
    enum class When { atTheFirstMessage, afterATimer };

    ModalTyper (juce::Array<juce::KeyPress> keysToType, When when) : keys (std::move (keysToType))
    {
        if (when == When::afterATimer)
            startTimer (20);
        else
            juce::MessageManager::callAsync ([this] { typeIfAWindowIsUp(); });
    }

    void timerCallback() override
    {
        if (typeIfAWindowIsUp())
            stopTimer();
    }

    bool typeIfAWindowIsUp()
    {
        auto* modal = juce::Component::getCurrentlyModalComponent();
        auto* peer = modal != nullptr ? modal->getPeer() : nullptr;

        if (peer == nullptr)
            return false;

        for (int i = 0; i < keys.size(); ++i)
        {
            if (i == keys.size() - 1)
                if (auto* field = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()))
                    textBeforeLastKey = field->getText();

            peer->handleKeyPress (keys[i]);
        }

        return true;
    }

    juce::Array<juce::KeyPress> keys;
    juce::String textBeforeLastKey;
};
} // namespace

// The name window is mostly answered by typing at once and pressing Return: the keys go to the
// name field, whose proposal they replace, and Return answers with what was typed, however
// soon the keys come (the field's own late update of its proposal once overwrote them).
TEST (MessageWithIconOnScreen, ANameTypedAtOnceIsTheAnswer)
{
    for (auto when : { ModalTyper::When::atTheFirstMessage, ModalTyper::When::afterATimer })
    {
        juce::Array<juce::KeyPress> keys;

        for (auto c : juce::String ("Bass"))
            keys.add (juce::KeyPress (0, 0, c));

        keys.add (juce::KeyPress (juce::KeyPress::returnKey));
        ModalTyper typer (keys, when);

        const auto answer = MessageWithIcon::getCustomName ("Preset");
        EXPECT_EQ (typer.textBeforeLastKey, "Bass") << (int) when;
        EXPECT_EQ (answer, "Bass") << (int) when;
    }
}

namespace
{
/** A look whose message style gives each kind of text a colour of its own. */
struct StyledMessages  : public juce::LookAndFeel_V4,
                         public MessageWithIcon::LookAndFeelMethods
{
    MessageWithIcon::MessageStyleData getMessageStyleData() override
    {
        auto s = MessageWithIcon::LookAndFeelMethods::getMessageStyleData();
        s.textColour = juce::Colour (0xffff0000);
        s.headlineColour = juce::Colour (0xff00ff00);
        s.codeColour = juce::Colour (0xff0000ff);
        s.codeBgColour = juce::Colours::transparentBlack;
        return s;
    }
};

/** Pixels of the painted body whose strongest channel is the given one (0 red, 1 green, 2 blue). */
int countPixelsOf (const juce::Image& image, int channel)
{
    int n = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            const int c[] = { p.getRed(), p.getGreen(), p.getBlue() };

            if (p.getAlpha() > 100 && c[channel] > 150 && c[(channel + 1) % 3] < 60 && c[(channel + 2) % 3] < 60)
                ++n;
        }

    return n;
}
} // namespace

// The text beside the icon is markdown, drawn in the style the look gives: a headline and code
// in their own colours, and no "#" or backticks as text.
TEST (MessageWithIcon, TheMessageIsRenderedAsMarkdownInTheLooksStyle)
{
    StyledMessages look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    const auto paint = [] (const juce::String& text)
    {
        MessageWithIcon body (-1, text);   // no icon: only the text is painted
        juce::Image image (juce::Image::ARGB, body.getWidth(), body.getHeight(), true);
        juce::Graphics g (image);
        body.paint (g);
        return image;
    };

    const auto headline = paint ("# Headline");
    EXPECT_GT (countPixelsOf (headline, 1), 30) << "headline colour";
    EXPECT_LT (countPixelsOf (headline, 0), 5) << "no plain text";

    const auto code = paint ("Run `make install` now");
    EXPECT_GT (countPixelsOf (code, 2), 30) << "code colour";
    EXPECT_GT (countPixelsOf (code, 0), 30) << "text colour";

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

} // namespace orvo
