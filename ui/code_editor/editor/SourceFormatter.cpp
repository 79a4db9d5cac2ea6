#include "ui/code_editor/editor/SourceFormatter.h"

#include "engine/foundation/helpers/LineEnds.h"

namespace mcl
{

juce::File SourceFormatter::findFormatter()
{
    auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});

    for (auto& dir : juce::StringArray::fromTokens (path, ":", {}))
    {
        // Relative entries are skipped, so the program found does not depend on the current
        // directory. The first directory with a match wins.
        if (dir.isEmpty() || ! juce::File::isAbsolutePath (dir))
            continue;

        auto candidate = juce::File (dir).getChildFile ("clang-format");

        if (candidate.existsAsFile())
            return candidate;
    }

    return {};
}

SourceFormatter::Result SourceFormatter::format (const juce::String& text, const juce::Identifier& languageId)
{
    juce::ignoreUnused (languageId);
    const auto normalised = orvo::LineEnds::toUnix (text, false);
    auto formatter = findFormatter();

    if (formatter == juce::File() || ! formatter.existsAsFile())
        return { text, getMissingFormatterMessage() };

    // A private temporary file: no fixed name another run (or another user) could race on.
    juce::TemporaryFile temp (".js");

    if (! temp.getFile().replaceWithText (normalised, false, false, "\n"))
        return { text, "The temporary file of the formatter could not be written" };

    juce::StringArray args;
    args.add (formatter.getFullPathName());
    args.add ("--style={BasedOnStyle: LLVM, IndentWidth: 4, TabWidth: 4, UseTab: Always, BreakBeforeBraces: Allman, ColumnLimit: 0}");
    // With -i the program rewrites the file in place, so its output serves only for the error
    // message.
    args.add ("-i");
    args.add (temp.getFile().getFullPathName());

    juce::ChildProcess process;

    if (! process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { text, "The external formatter could not be started" };

    if (! process.waitForProcessToFinish (timeoutMs))
    {
        process.kill();
        return { text, "The external formatter did not finish within 2000 ms" };
    }

    auto output = process.readAllProcessOutput();

    if (process.getExitCode() != 0)
        return { text, "The external formatter failed: " + output.trim() };

    auto formatted = temp.getFile().loadFileAsString();

    // The formatter ends the text with a line break; keep the caller's ending.
    if (! normalised.endsWithChar ('\n') && formatted.endsWithChar ('\n'))
        formatted = formatted.dropLastCharacters (1);

    return { formatted, {} };
}

juce::String formatWithExternalFormatter (const juce::String& text)
{
    return SourceFormatter::format (text).text;
}

} // namespace mcl
