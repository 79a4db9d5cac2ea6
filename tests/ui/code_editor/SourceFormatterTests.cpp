#include "ui/code_editor/editor/SourceFormatter.h"
#include "tests/ui/code_editor/EditorTestRig.h"

#include <gtest/gtest.h>

namespace
{
    /** Points PATH somewhere else for the life of the object. */
    struct ScopedPath
    {
        // The old value is read in the initialiser list, before the body overwrites it. PATH
        // belongs to the whole process, so other code sees the change until the destructor runs.
        explicit ScopedPath (const juce::String& path) : old (juce::SystemStats::getEnvironmentVariable ("PATH", {}))
        {
            setenv ("PATH", path.toRawUTF8(), 1);
        }

        ~ScopedPath() { setenv ("PATH", old.toRawUTF8(), 1); }

        juce::String old;
    };
}

TEST (SourceFormatter, ClangFormatReformatsAScript)
{
    if (! mcl::SourceFormatter::findFormatter().existsAsFile())
        GTEST_SKIP() << "clang-format is not installed";

    // The input mixes in a \r\n break to show that the result uses plain \n.
    auto r = mcl::SourceFormatter::format ("function f(a){var x=a+1;\r\nreturn x;}");
    ASSERT_TRUE (r.wasOk()) << r.errorMessage;
    EXPECT_TRUE (r.text.contains ("var x = a + 1;"));
    EXPECT_FALSE (r.text.containsChar ('\r'));
    EXPECT_TRUE (mcl::SourceFormatter::format ("").text.isEmpty());
}

TEST (SourceFormatter, AMissingFormatterLeavesTheTextAsItWas)
{
    ScopedPath path ("/nonexistent-folder");
    const juce::String text ("function f(a){var x=a+1;}");
    auto r = mcl::SourceFormatter::format (text);
    EXPECT_FALSE (r.wasOk());
    EXPECT_EQ (r.errorMessage, mcl::SourceFormatter::getMissingFormatterMessage());
    EXPECT_EQ (r.text, text);
    // This call returns only a string, so a failure shows up as unchanged text.
    EXPECT_EQ (mcl::formatWithExternalFormatter (text), text);
}

TEST (SourceFormatter, BeautifyFormatsTheFoldRangeAroundTheCaretAndUndoes)
{
    if (! mcl::SourceFormatter::findFormatter().existsAsFile())
        GTEST_SKIP() << "clang-format is not installed";

    // Row 0 is badly spaced too, but it lies outside the function around the caret. It must keep
    // its "a=1" to show that only the fold range was formatted.
    mcl::testing::EditorRig r ("var a=1;\nfunction f(a)\n{\nvar x=a+1;\n}\n");
    r.editor->setLanguageManager (new mcl::testing::ScriptLanguage());
    const auto start = r.text();
    r.doc->setSelections ({ mcl::Selection (juce::Point<int> { 3, 2 }) }, false);
    EXPECT_TRUE (r.press ('b', juce::ModifierKeys::commandModifier));
    EXPECT_TRUE (r.text().startsWith ("var a=1;\n"));
    EXPECT_TRUE (r.text().contains ("var x = a + 1;"));
    EXPECT_EQ (r.doc->getSelection (0), mcl::Selection (juce::Point<int> { 3, 2 }));

    // Undoing must bring back the exact text from before the key press.
    r.undoAll();
    EXPECT_EQ (r.text(), start);
}

TEST (SourceFormatter, ShellSyntaxInTheTextStaysTextAndRunsNothing)
{
    if (! mcl::SourceFormatter::findFormatter().existsAsFile())
        GTEST_SKIP() << "clang-format is not installed";

    auto marker = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvo-formatter-marker");
    // A marker left by an earlier run would make the final check fail, so it is removed first.
    marker.deleteFile();
    const auto path = marker.getFullPathName();
    // The path appears in a command substitution, in backticks and after a semicolon, and the
    // second row looks like command-line options. If a shell ever read the text, touch would
    // create the marker.
    const auto text = "var a = \"$(touch " + path + ")\"; // `touch " + path + "`; touch " + path + "\n--style=file -i /etc/passwd\n";

    auto r = mcl::SourceFormatter::format (text);
    // Only the text's survival is checked, not whether the formatter reported success.
    EXPECT_TRUE (r.text.contains ("$(touch " + path + ")"));
    EXPECT_FALSE (marker.exists());
}
