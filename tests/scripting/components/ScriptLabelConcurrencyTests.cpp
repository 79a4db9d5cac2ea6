#include "scripting/components/ScriptLabel.h"
#include "tests/scripting/components/InterfaceScriptFixture.h"
#include "engine/main_controller/threading/KillStateHandler.h"

#include <atomic>
#include <thread>

namespace orvo
{
namespace
{

using testing::InterfaceScript;

// Texts of lengths that make the stored string change its buffer on every store.
juce::String textFor (int i)
{
    return juce::String::repeatedString ("ab", 1 + i % 37);
}

bool isOneOfTheTexts (const juce::String& t)
{
    if (t.isEmpty() || t.length() % 2 != 0)
        return false;

    return t == juce::String::repeatedString ("ab", t.length() / 2);
}

// A label's text stored on one thread (a preset load, a script timer) while other threads read
// it (a script callback, the view): each reader gets one whole text.
TEST (ScriptLabelConcurrency, ATextStoredOnOneThreadIsReadWholeOnOthers)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface ("const var L = Content.addLabel(\"L\", 0, 0);\nL.setValue(\"ab\");"));
    auto* label = dynamic_cast<ScriptingApi::Content::ScriptLabel*> (s.content().getComponentById ("L"));
    ASSERT_NE (label, nullptr);

    std::atomic<bool> done { false };
    std::atomic<int> wrongReads { 0 };

    std::thread writer ([&]
    {
        for (int i = 0; i < 4000; ++i)
        {
            if (i % 2 == 0)
                label->setValue (textFor (i));
            else
                label->restoreState (juce::ValueTree ("Control").setProperty ("value", textFor (i), nullptr));
        }

        done.store (true);
    });

    auto read = [&]
    {
        while (! done.load())
        {
            if (! isOneOfTheTexts (label->getValue().toString()))
                wrongReads.fetch_add (1);

            if (! isOneOfTheTexts (label->getScriptObjectProperty (ScriptingApi::Content::ScriptComponent::Properties::text).toString()))
                wrongReads.fetch_add (1);
        }
    };

    std::thread reader (read);
    read();

    writer.join();
    reader.join();

    EXPECT_EQ (wrongReads.load(), 0);
    EXPECT_EQ (label->getValue().toString(), textFor (3999));
}

// A MIDI callback sets a label's text (by value and by property) while the message thread
// reads it and what the designer records, and the Content's clean-up empties that record: the
// audio thread only hands the text over, reads its own text back at once, and the interface
// ends with its last text.
TEST (ScriptLabelConcurrency, TextsSetOnTheAudioThreadAreHandedOverToTheOtherThreads)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface ("const var L = Content.addLabel(\"L\", 0, 0);\nL.setValue(\"ab\");"));
    auto* label = dynamic_cast<ScriptingApi::Content::ScriptLabel*> (s.content().getComponentById ("L"));
    ASSERT_NE (label, nullptr);

    constexpr int numTexts = 3000;
    std::atomic<bool> done { false };
    std::atomic<int> wrongReadBacks { 0 };
    std::atomic<int> wrongReads { 0 };

    std::thread audio ([&]
    {
        s.instrument.getKillStateHandler().handleKillState();

        for (int i = 0; i < numTexts; ++i)
        {
            const auto text = textFor (i);

            if (i % 2 == 0)
                label->setValue (text);
            else
                label->set ("text", text);

            if (label->getValue().toString() != text)
                wrongReadBacks.fetch_add (1);
        }

        done.store (true);
    });

    while (! done.load())
    {
        if (! isOneOfTheTexts (label->getValue().toString()))
            wrongReads.fetch_add (1);

        label->getScriptChangedProperties().contains (juce::Identifier ("text"));
        label->clearScriptChangedProperties();
        testing::runMessageLoopFor (0);
    }

    audio.join();

    EXPECT_EQ (wrongReadBacks.load(), 0);
    EXPECT_EQ (wrongReads.load(), 0);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return label->getValue().toString() == textFor (numTexts - 1); }))
        << label->getValue().toString();
    EXPECT_EQ (label->getScriptObjectProperty (ScriptingApi::Content::ScriptComponent::Properties::text).toString(), textFor (numTexts - 1));
}

// A text the script sets on its own thread after the audio thread's wins: the audio thread's
// older text, still waiting for the message thread, is not stored over it.
TEST (ScriptLabelConcurrency, ALaterTextFromTheScriptThreadIsNotReplacedByAnEarlierAudioText)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface ("const var L = Content.addLabel(\"L\", 0, 0);"));
    auto* label = dynamic_cast<ScriptingApi::Content::ScriptLabel*> (s.content().getComponentById ("L"));
    ASSERT_NE (label, nullptr);

    std::thread audio ([&]
    {
        s.instrument.getKillStateHandler().handleKillState();
        label->setValue ("from the audio thread");
    });

    audio.join();
    label->setValue ("from the script");
    testing::runMessageLoopFor (100);

    EXPECT_EQ (label->getValue().toString(), "from the script");
}

} // namespace
} // namespace orvo
