#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{
namespace inplace_debug_value_tests
{

using testing::ScriptProcessorInstrument;

TEST (InplaceDebugValues, AValueAtALineOfASnippetIsAnnouncedAndReplacedByTheNextAtThatLine)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var a = 1;\nvar b = 2;\nvar c = 3;")).r.wasOk());

    // The editor shows the snippet's text in its document.
    auto* onInit = s.script->getSnippet (0);
    onInit->replaceAllContent ("var a = 1;\nvar b = 2;\nvar c = 3;\n");

    s.script->addInplaceDebugValue ("onInit", 3, "3", nullptr);
    auto values = s.script->getInplaceDebugValues();
    ASSERT_EQ (values.size(), 1);
    EXPECT_EQ (values[0]->line, 2);
    EXPECT_EQ (values[0]->value, "3");
    EXPECT_TRUE (values[0]->initialised);
    EXPECT_EQ (values[0]->location.getLineNumber(), 2);
    EXPECT_EQ (s.script->getLocationBroadcaster().getLastValue(), std::make_tuple (2, juce::String ("onInit")));

    // The same line again: one value with the new text. Another line: a second value.
    s.script->addInplaceDebugValue ("onInit", 3, "30", nullptr);
    s.script->addInplaceDebugValue ("onInit", 1, "1", nullptr);
    values = s.script->getInplaceDebugValues();
    ASSERT_EQ (values.size(), 2);
    EXPECT_EQ (values[0]->value, "30");
    EXPECT_EQ (values[1]->line, 0);

    // The position follows edits above it.
    onInit->insertText (0, "// a new first line\n");
    EXPECT_EQ (values[0]->location.getLineNumber(), 3);

    // A place that is no snippet and no included file shows nothing.
    s.script->addInplaceDebugValue ("nowhere.js", 1, "x", nullptr);
    EXPECT_EQ (s.script->getInplaceDebugValues().size(), 2);
}

TEST (InplaceDebugValues, ACompileClearsTheValuesAndTellsTheEditorToReset)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var a = 1;")).r.wasOk());
    s.script->addInplaceDebugValue ("onInit", 1, "1", nullptr);
    ASSERT_EQ (s.script->getInplaceDebugValues().size(), 1);

    ASSERT_TRUE (s.compileSnippets().r.wasOk());
    EXPECT_EQ (s.script->getInplaceDebugValues().size(), 0);
    EXPECT_EQ (s.script->getLocationBroadcaster().getLastValue(), std::make_tuple (-1, juce::String()));
}

TEST (InplaceDebugValues, AValueForAnIncludedFileWaitsForItsDocumentUntilTheCompileEnds)
{
    ScriptProcessorInstrument s;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("inplace-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("Included.js");
    ASSERT_TRUE (file.replaceWithText ("var fromFile = 1;\nvar second = 2;\n"));

    // A value reported while the script compiles, once the file has been read.
    s.script->addPreprocessor ([&] (const juce::Identifier& callback, juce::String&)
    {
        if (callback == juce::Identifier ("onNoteOn"))
            s.script->addInplaceDebugValue (file.getFileName(), 2, "2", nullptr);
    });

    const auto r = s.compile (ScriptProcessorInstrument::makeScript ("include(\"" + file.getFullPathName() + "\");", "var x = 1;"));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    auto values = s.script->getInplaceDebugValues();
    ASSERT_EQ (values.size(), 1);
    EXPECT_EQ (values[0]->line, 1);
    EXPECT_TRUE (values[0]->initialised);
    EXPECT_EQ (s.script->getNumWatchedFiles(), 1);
    EXPECT_EQ (s.script->getLocationBroadcaster().getLastValue(), std::make_tuple (1, file.getFileName()));

    folder.deleteRecursively();
}

TEST (InplaceDebugValuesConcurrency, AValueReplacedFromAnotherThreadNeverChangesUnderTheEditor)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var a = 1;\nvar b = 2;")).r.wasOk());
    s.script->getSnippet (0)->replaceAllContent ("var a = 1;\nvar b = 2;\n");
    s.script->addInplaceDebugValue ("onInit", 2, "start", nullptr);

    constexpr int numValues = 2000;
    std::atomic<bool> done { false };

    std::thread other ([&]
    {
        for (int i = 0; i < numValues; ++i)
            s.script->addInplaceDebugValue ("onInit", 2, "value " + juce::String (i), nullptr);

        done = true;
    });

    // The editor reads the text it holds while the other thread replaces it.
    int totalLength = 0;

    while (! done.load())
        for (auto* v : s.script->getInplaceDebugValues())
            totalLength += v->value.length();

    other.join();
    EXPECT_GT (totalLength, 0);

    // Each replacement takes effect on the message thread, the last one last.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&]
    {
        const auto values = s.script->getInplaceDebugValues();
        return values.size() == 1 && values[0]->value == "value " + juce::String (numValues - 1);
    }));
}

TEST (InplaceDebugValuesConcurrency, AValuePostedForAProcessorDeletedMeanwhileIsDropped)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var a = 1;")).r.wasOk());

    // A second processor whose values arrive from another thread after it has gone.
    auto* other = new JavascriptMidiProcessor (&s.instrument, "Other");
    other->setOwnerSynth (s.sine);
    s.sine->getMidiProcessorChain()->getHandler()->add (other, nullptr);
    ASSERT_TRUE (other->parseSnippetsFromString (ScriptProcessorInstrument::makeScript ("var b = 2;")));
    other->getSnippet (0)->replaceAllContent ("var b = 2;\n");

    std::thread poster ([&]
    {
        for (int i = 0; i < 100; ++i)
            other->addInplaceDebugValue ("onInit", 1, "value " + juce::String (i), nullptr);
    });

    poster.join();
    s.sine->getMidiProcessorChain()->getHandler()->remove (other);

    // The posted calls find no processor: nothing reaches the one that is left.
    testing::runMessageLoopFor (50);
    EXPECT_TRUE (s.script->getInplaceDebugValues().isEmpty());
}

TEST (InplaceDebugValuesConcurrency, AValuePostedBeforeACompileDoesNotReturnAfterIt)
{
    ScriptProcessorInstrument s;
    const auto code = ScriptProcessorInstrument::makeScript ("var a = 1;\nvar b = 2;");
    ASSERT_TRUE (s.compile (code).r.wasOk());
    s.script->getSnippet (0)->replaceAllContent ("var a = 1;\nvar b = 2;\n");

    // The old script's run reports from another thread; the compile comes before the message
    // thread gets to the report.
    std::thread other ([&] { s.script->addInplaceDebugValue ("onInit", 2, "old", nullptr); });
    other.join();

    ASSERT_TRUE (s.compile (code).r.wasOk());
    s.script->getSnippet (0)->replaceAllContent ("var a = 1;\nvar b = 2;\n");
    testing::runMessageLoopFor (50);
    EXPECT_TRUE (s.script->getInplaceDebugValues().isEmpty());

    // A report of the new script's run still arrives.
    std::thread fresh ([&] { s.script->addInplaceDebugValue ("onInit", 2, "new", nullptr); });
    fresh.join();

    EXPECT_TRUE (testing::runMessageLoopUntil ([&]
    {
        const auto values = s.script->getInplaceDebugValues();
        return values.size() == 1 && values[0]->value == "new";
    }));
}

TEST (InplaceDebugValuesConcurrency, AValueGivenOnTheMessageThreadAfterOnePostedFromAnotherThreadWins)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var a = 1;\nvar b = 2;")).r.wasOk());
    s.script->getSnippet (0)->replaceAllContent ("var a = 1;\nvar b = 2;\n");

    std::thread other ([&] { s.script->addInplaceDebugValue ("onInit", 2, "earlier", nullptr); });
    other.join();

    // The later call is made on the message thread before the earlier one has arrived there.
    s.script->addInplaceDebugValue ("onInit", 2, "later", nullptr);
    testing::runMessageLoopFor (50);

    const auto values = s.script->getInplaceDebugValues();
    ASSERT_EQ (values.size(), 1);
    EXPECT_EQ (values[0]->value, "later");
}

} // namespace inplace_debug_value_tests
} // namespace orvo
