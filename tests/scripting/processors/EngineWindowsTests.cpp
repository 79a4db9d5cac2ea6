#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <memory>

namespace orvo
{
namespace
{
using testing::ScriptProcessorInstrument;
} // namespace

// The message box waits for the message thread: the script call returns before the window
// shows, and the window carries the title, the text and the icon of the type.
TEST (EngineWindows, AMessageBoxShowsLaterOnTheMessageThreadWithItsTextAndIcon)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("")).r.wasOk());

    juce::StringArray messages;
    MessageWithIcon::setAnswerProvider ([&] (MessageWithIcon::WindowKind kind, const juce::String& title, const juce::String& message)
    {
        if (kind == MessageWithIcon::WindowKind::message)
            messages.add (title + ": " + message);

        return juce::var();
    });

    s.evaluate ("Engine.showMessageBox (\"Saved\", \"The **preset** is saved.\", 1)");
    EXPECT_TRUE (messages.isEmpty()) << "the call returns before the window shows";

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return messages.size() == 1; }));
    EXPECT_EQ (messages[0], "Saved: The **preset** is saved.");
    EXPECT_EQ (MessageWithIcon::getTypeOfLastAnsweredWindow(), 1);
}

// The yes/no question's answer reaches the script's callback: true for OK, false for Cancel.
TEST (EngineWindows, TheAnswerToAYesNoQuestionReachesTheCallback)
{
    for (const bool answer : { true, false })
    {
        SCOPED_TRACE (answer ? "OK" : "Cancel");

        ScriptProcessorInstrument s;
        ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var heard = -1; var asked = \"\";")).r.wasOk());

        MessageWithIcon::setAnswerProvider ([answer] (MessageWithIcon::WindowKind kind, const juce::String&, const juce::String&)
        {
            return kind == MessageWithIcon::WindowKind::yesNo ? juce::var (answer) : juce::var();
        });

        s.evaluate ("Engine.showYesNoWindow (\"Delete\", \"Delete the preset?\", function (ok) { heard = ok; })");
        EXPECT_EQ ((int) s.evaluate ("heard"), -1) << "the question waits for the message thread";

        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("heard") != -1; }));
        EXPECT_EQ ((int) s.evaluateLocked ("heard"), answer ? 1 : 0);
    }
}

// A script recompiled while its question waits does not hear the answer in its new engine.
TEST (EngineWindows, AnAnswerForARecompiledScriptIsDropped)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var heard = -1;")).r.wasOk());

    MessageWithIcon::setAnswerProvider ([] (MessageWithIcon::WindowKind, const juce::String&, const juce::String&) { return juce::var (true); });

    s.evaluate ("Engine.showYesNoWindow (\"Delete\", \"Delete the preset?\", function (ok) { heard = ok; })");
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var heard = -1;")).r.wasOk());

    testing::runMessageLoopFor (200);
    EXPECT_EQ ((int) s.evaluateLocked ("heard"), -1);
}

// The instrument is gone by the time the question is answered: the answer reaches nothing,
// and the function the question kept goes with it.
TEST (EngineWindows, AnAnswerGivenAfterTheInstrumentIsGoneIsDropped)
{
    auto s = std::make_unique<ScriptProcessorInstrument>();
    ASSERT_TRUE (s->compile (ScriptProcessorInstrument::makeScript ("var heard = -1;")).r.wasOk());

    s->evaluate ("Engine.showYesNoWindow (\"Delete\", \"Delete the preset?\", function (ok) { heard = ok; })");
    s.reset();

    int numAsked = 0;

    MessageWithIcon::setAnswerProvider ([&numAsked] (MessageWithIcon::WindowKind, const juce::String&, const juce::String&)
    {
        ++numAsked;
        return juce::var (true);
    });

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return numAsked == 1; }));
    testing::runMessageLoopFor (100);
    MessageWithIcon::setAnswerProvider ({});
}

} // namespace orvo

namespace orvo
{
namespace
{
/** Pixels whose green channel stands out: the headline colour the script gives below. */
int countGreenPixels (const juce::Image& image)
{
    int n = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto p = image.getPixelAt (x, y); p.getGreen() > 150 && p.getRed() < 60 && p.getBlue() < 60)
                ++n;

    return n;
}
} // namespace

// The message box shows its markdown rendered beside the icon, in the style the script's
// look-and-feel returns for alert windows.
TEST (EngineWindowsOnScreen, AMessageBoxRendersItsMarkdownInTheStyleOfTheScriptsLook)
{
    using testing::ScriptProcessorInstrument;
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (
        "const var laf = Engine.createGlobalScriptLookAndFeel();\n"
        "laf.registerFunction('getAlertWindowMarkdownStyleData', function(obj) { obj.headlineColour = '0xFF00FF00'; return obj; });")).r.wasOk());

    MessageWithIcon::setAnswerProvider ({});

    struct WindowReader  : private juce::Timer
    {
        WindowReader()    { startTimer (20); }

        void timerCallback() override
        {
            auto* window = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());

            if (window == nullptr)
                return;

            stopTimer();

            for (auto* c : window->getChildren())
                if (auto* body = dynamic_cast<MessageWithIcon*> (c))
                    greenPixels = countGreenPixels (body->createComponentSnapshot (body->getLocalBounds(), true, 1.0f));

            shown = true;
            window->exitModalState (0);
        }

        bool shown = false;
        int greenPixels = -1;
    } reader;

    s.evaluate ("Engine.showMessageBox (\"Saved\", \"# Saved\", 0)");
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return reader.shown; }, 5000));
    EXPECT_GT (reader.greenPixels, 30) << "the headline in the script's headline colour";
}
} // namespace orvo
