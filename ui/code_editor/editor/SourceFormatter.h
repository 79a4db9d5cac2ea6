#pragma once

#include <juce_core/juce_core.h>

namespace mcl
{

/** Reformats script and C-like source text with the external formatter program clang-format,
    found on the PATH and run as a child process on a private temporary file.

    When the formatter is missing, fails or takes longer than two seconds, the text comes back
    unchanged with a message that says why; nothing is shown to the user.
*/
class SourceFormatter
{
public:
    struct Result
    {
        juce::String text;
        juce::String errorMessage;

        bool wasOk() const noexcept { return errorMessage.isEmpty(); }
    };

    /** Longest time the message thread waits for the formatter. */
    static constexpr int timeoutMs = 2000;

    /** The formatter program, or a non-existent file when none is on the PATH. */
    static juce::File findFormatter();

    /** Formats the text; "\r\n" line ends come back as "\n". */
    static Result format (const juce::String& text, const juce::Identifier& languageId = {});

    /** The message of a missing formatter. */
    static juce::String getMissingFormatterMessage() { return "The external formatter clang-format was not found on the PATH"; }
};

/** The formatted text, or the input itself when formatting was not possible. */
juce::String formatWithExternalFormatter (const juce::String& text);

} // namespace mcl
