/*
 * Checks LineEnds::toUnix() on short texts with both values of its flag, then on a long text
 * against a time limit. A carriage return right before a line feed goes; a lone one stays or
 * becomes a line feed, as the flag says.
 */
#include "engine/foundation/helpers/LineEnds.h"

#include <gtest/gtest.h>

#include <chrono>

namespace orvo
{

TEST (LineEnds, CarriageReturnsBeforeLineFeedsGoAndLoneOnesFollowTheChoice)
{
    struct Case { const char* text; const char* keepingLone; const char* convertingLone; };

    // In "a\r\r\nb" just the second carriage return belongs to the line feed. With lone ones kept
    // the result still holds "\r\n", so the conversion must not run again over its own output.
    const Case cases[] = {
        { "",                    "",                   "" },
        { "no line ends",        "no line ends",       "no line ends" },
        { "a\r\nb\r\n",          "a\nb\n",             "a\nb\n" },
        { "a\rb",                "a\rb",               "a\nb" },
        { "a\r\r\nb",            "a\r\nb",             "a\n\nb" },
        { "\r",                  "\r",                 "\n" },
        { "end\r",               "end\r",              "end\n" },
        { "\n\r\n\r",            "\n\n\r",             "\n\n\n" },
        { "caf\xc3\xa9\r\n\xe2\x82\xac\r\n", "caf\xc3\xa9\n\xe2\x82\xac\n", "caf\xc3\xa9\n\xe2\x82\xac\n" },
    };

    for (const auto& c : cases)
    {
        const auto text = juce::String::fromUTF8 (c.text);
        EXPECT_EQ (LineEnds::toUnix (text, false), juce::String::fromUTF8 (c.keepingLone)) << c.text;
        EXPECT_EQ (LineEnds::toUnix (text, true), juce::String::fromUTF8 (c.convertingLone)) << c.text;
    }
}

// A script saved with Windows line ends has one on every line; the conversion must not copy
// the whole text for each of them. JUCE's replace took minutes on this text.
TEST (LineEnds, ALongDocumentWithALineEndOnEveryLineConvertsInOnePass)
{
    constexpr int numLines = 200000;
    const auto text = juce::String::repeatedString ("var x = 1;\r\n", numLines);

    const auto start = std::chrono::steady_clock::now();
    const auto converted = LineEnds::toUnix (text, true);
    const auto elapsed = std::chrono::steady_clock::now() - start;

    // Ten characters and one line feed remain of each line's twelve characters.
    EXPECT_EQ (converted.length(), numLines * 11);
    EXPECT_FALSE (converted.containsChar ('\r'));
    // Copying 2.4 million characters for each of 200,000 lines could not finish in two seconds;
    // one pass can.
    EXPECT_LT (std::chrono::duration_cast<std::chrono::milliseconds> (elapsed).count(), 2000);
}

} // namespace orvo
