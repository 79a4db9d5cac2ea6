/*
 * Checks how script error text is split into entries, how stored errors reach listeners, and how
 * an embedded script becomes a file on disk. RuntimeError parses one line, and storeRuntimeErrors
 * builds a list of such entries from a failed result. The broadcaster hands that list on later, so
 * the test has to run the message loop before it looks at the receiver.
 */
#include "engine/main_controller/scripts/ExternalScriptFile.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace orvo
{

using RuntimeError = ExternalScriptFile::RuntimeError;

TEST (ExternalScriptFile, RuntimeErrorLinesAreParsedIntoFileLineLevelAndMessage)
{
    struct Case
    {
        const char* line;
        const char* file;
        int lineNumber;
        RuntimeError::ErrorLevel level;
        const char* message;
    };

    const Case cases[] = {
        { "Script.js(12): error: Unknown function", "Script.js", 12, RuntimeError::Error,   "Unknown function" },
        { "Lib.js(3): warning: unused variable",    "Lib.js",     3, RuntimeError::Warning, "unused variable" },
        { "Lib.js(3): Warning: unused variable",    "Lib.js",     3, RuntimeError::Error,   "unused variable" },
        { "A.js(7): error: Expected: ';'",          "A.js",       7, RuntimeError::Error,   "Expected: ';'" },
        { "A.js(7)::error:: text",                  "A.js",       7, RuntimeError::Error,   "text" },
        { "A.js(9): error:",                        "A.js",       9, RuntimeError::NoError, "" },
        { "no bracket at all",                      "no bracket at all", 0, RuntimeError::NoError, "" },
        { "",                                       "",           0, RuntimeError::NoError, "" },
    };

    for (const auto& c : cases)
    {
        const RuntimeError e (c.line);
        EXPECT_EQ (e.file, juce::String (c.file)) << c.line;
        EXPECT_EQ (e.lineNumber, c.lineNumber) << c.line;
        EXPECT_EQ (e.errorLevel, c.level) << c.line;
        EXPECT_EQ (e.errorMessage, juce::String (c.message)) << c.line;
    }
}

TEST (ExternalScriptFile, StoredRuntimeErrorsReplaceTheOldOnesAndReachListenersLater)
{
    ExternalScriptFile::Ptr script (new ExternalScriptFile (juce::File ("/tmp/services_errors.js")));

    struct Receiver
    {
        int calls = 0;
        // No list has the size -1, so a call that never came, or one with a null list, cannot pass
        // for an empty list.
        int lastCount = -1;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Receiver)
    } receiver;

    script->getRuntimeErrorBroadcaster().addListener (receiver, [] (Receiver& r, ExternalScriptFile::RuntimeErrorList* list)
    {
        ++r.calls;
        r.lastCount = list != nullptr ? list->size() : -1;
    }, false);

    script->storeRuntimeErrors (juce::Result::fail ("A.js(1): error: one\nA.js(2): warning: two"));

    // Each line of the failure text becomes one entry. The test stops here on a wrong count,
    // because the next check reads index 1.
    ASSERT_EQ (script->getRuntimeErrors().size(), 2);
    EXPECT_EQ (script->getRuntimeErrors()[1].errorLevel, RuntimeError::Warning);
    EXPECT_EQ (receiver.calls, 0);   // delivered on the message thread, not at once

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return receiver.calls > 0; }));
    EXPECT_EQ (receiver.lastCount, 2);

    // A successful result replaces the two stored errors with an empty list.
    script->storeRuntimeErrors (juce::Result::ok());
    EXPECT_TRUE (script->getRuntimeErrors().isEmpty());
}

TEST (ExternalScriptFile, EmbeddedScriptIsExtractedIntoNewFolderAndBecomesFileBased)
{
    // TemporaryFile only picks an unused name and creates nothing, so neither this folder nor
    // "Sub" exists and the extraction has to create both.
    const juce::TemporaryFile folder;
    const auto target = folder.getFile().getChildFile ("Sub").getChildFile ("Snippet.js");

    ExternalScriptFile::Ptr snippet (new ExternalScriptFile (target, ExternalScriptFile::EmbeddedInSnippet));
    // Stored with CR LF, so that the check on the file shows the extraction writing plain LF.
    snippet->getScriptDocument().replaceAllContent ("a\r\nb");

    ASSERT_TRUE (snippet->extractEmbeddedToFile());
    EXPECT_EQ (snippet->getResourceType(), ExternalScriptFile::FileBased);
    EXPECT_EQ (target.loadFileAsString(), "a\nb");

    // A file-based script is never extracted again.
    EXPECT_FALSE (snippet->extractEmbeddedToFile());

    // TemporaryFile cleans up with a plain delete, which does not remove a folder that still has
    // content.
    folder.getFile().deleteRecursively();
}

} // namespace orvo
