/*
 * Runs a table of byte sequences through Utf8Text::isValid(), each with the answer expected.
 */
#include "engine/foundation/helpers/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>

using orvo::Utf8Text;

TEST (Utf8Text, TakesOnlyWhatJuceWritesBackUnchanged)
{
    struct Case
    {
        const char* what;
        // Held as a string with its length, since the last case has a null character in the middle
        // that would end a plain C string.
        std::string bytes;
        bool valid;
    };

    // The limits come in pairs: f4 8f bf bf is U+10FFFF and passes, f4 90 80 80 is the next value
    // and fails. An overlong c0 81 spells U+0001, which JUCE writes as one byte, so the text would
    // change.
    const Case cases[] = {
        { "empty", "", true },
        { "ascii", "Sine Wave", true },
        { "two, three and four bytes", "\xc3\xa4 \xe2\x82\xac \xf0\x9f\x8e\xb9", true },
        { "highest character", "\xf4\x8f\xbf\xbf", true },
        { "surrogate, as JUCE writes one", "\xed\xa0\x80", true },
        { "overlong two bytes", "a\xc0\x81", false },
        { "overlong three bytes", "\xe0\x80\xaf", false },
        { "overlong four bytes", "\xf0\x80\x80\xaf", false },
        { "above U+10FFFF", "\xf4\x90\x80\x80", false },
        { "five-byte lead", "\xf8\x88\x80\x80\x80", false },
        { "lone continuation byte", "a\x80", false },
        { "cut sequence at the end", "\xe2\x82", false },
        { "cut sequence before ascii", "\xe2\x82z", false },
        { "null character", std::string ("a\0b", 3), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Utf8Text::isValid (c.bytes.data(), c.bytes.size()), c.valid) << c.what;
}
