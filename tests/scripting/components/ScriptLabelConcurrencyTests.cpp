#include "scripting/components/ScriptLabel.h"
#include "tests/scripting/components/InterfaceScriptFixture.h"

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

} // namespace
} // namespace orvo
