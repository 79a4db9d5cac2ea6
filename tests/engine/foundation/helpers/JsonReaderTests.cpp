#include "engine/foundation/helpers/JsonReader.h"

#include <gtest/gtest.h>

#include <string>

#include <chrono>
#include <cstring>

using orvo::JsonReader;

namespace
{
    juce::String nestedJsonArrays (int depth)
    {
        return juce::String::repeatedString ("[", depth) + "1" + juce::String::repeatedString ("]", depth);
    }

    juce::String nestedJsonObjects (int depth)
    {
        return juce::String::repeatedString ("{\"a\": ", depth - 1) + "{}" + juce::String::repeatedString ("}", depth - 1);
    }
}

//==============================================================================
TEST (JsonReader, TextsWithinTheLimitsParseAsJuceParsesThem)
{
    const juce::String texts[] = {
        "{\"Name\": \"Strings\", \"Version\": \"1.0.0\", \"BitDepth\": 24, \"Files\": [{\"Size\": 12345678901234}, {}], \"Gain\": -1.5e-3}",
        nestedJsonArrays (JsonReader::maxDepth),
        nestedJsonObjects (JsonReader::maxDepth),
        "  \n[true, false, null, - 7, -0.5, 1e3]",

        // Brackets inside strings don't nest, whichever quote and escapes surround them.
        "[\"" + juce::String::repeatedString ("[", 1000) + "\", '" + juce::String::repeatedString ("{", 1000) + "', \"\\\"[[[\", '\\'{{{', \"\\\\\", \"\\u005b\"]",
        "{\"" + juce::String::repeatedString ("[", 1000) + "\": 1}",

        // The parser reads only the first value; what follows it may nest as deep as it likes.
        "[1]" + juce::String::repeatedString ("[", 1000),
        "{} trailing text",

        // Texts that give void: no object or array, or an error before anything nests deeply.
        "",
        "   ",
        "\"" + juce::String::repeatedString ("[", 1000) + "\"",
        "[1 2]" + juce::String::repeatedString ("[", 1000),
        "[\"unterminated" + juce::String::repeatedString ("[", 1000),
        "[\"\\u12" + juce::String::repeatedString ("[", 1000),
        "[1, 2",
    };

    for (const auto& text : texts)
    {
        EXPECT_EQ (juce::JSON::toString (JsonReader::parse (text), true),
                   juce::JSON::toString (juce::JSON::parse (text), true)) << text.substring (0, 80);
    }
}

TEST (JsonReader, NestingPastTheLimitIsRefusedWithoutOverflowingTheStack)
{
    struct Case
    {
        const char* what;
        juce::String text;
    };

    const Case cases[] = {
        { "arrays one past the limit",              nestedJsonArrays (JsonReader::maxDepth + 1) },
        { "objects one past the limit",             nestedJsonObjects (JsonReader::maxDepth + 1) },
        { "100,000 opening brackets",               juce::String::repeatedString ("[", 100000) },
        { "100,000 nested arrays, closed",          nestedJsonArrays (100000) },
        { "100,000 arrays and objects in turn",     juce::String::repeatedString ("[{\"a\":", 50000) },
        { "after a closed string",                  "[\"]]]\", " + juce::String::repeatedString ("[", 100000) },
        { "after an escaped quote",                 "[\"\\\"\", " + juce::String::repeatedString ("[", 100000) },
        { "after a minus that takes a quote as its first digit", "[-\", " + juce::String::repeatedString ("[", 100000) },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (JsonReader::parse (c.text).isVoid()) << c.what;
}

TEST (JsonReader, AMinusSignAtTheEndOfTheTextIsRefused)
{
    // JUCE's parser takes the terminator as the number's first digit and reads on past it, into
    // whatever the text's storage holds next. Here that is digits and a closing bracket, which
    // it would take as the rest of the value.
    struct Case
    {
        const char* text;
        const char* afterTheEnd;
    };

    const Case cases[] = {
        { "[-",            "7]" },
        { "[ -",           "7]" },
        { "[1, -  ",       "7]" },
        { "{\"a\": -\n",  "7}" },
    };

    for (const auto& c : cases)
    {
        juce::String text (c.text);
        const auto length = text.getNumBytesAsUTF8();
        const auto numAfter = std::strlen (c.afterTheEnd);
        text.preallocateBytes (length + numAfter + 2);

        auto* storage = const_cast<char*> (text.toRawUTF8());
        std::memcpy (storage + length + 1, c.afterTheEnd, numAfter + 1);

        EXPECT_TRUE (JsonReader::parse (text).isVoid()) << c.text;
    }
}

TEST (JsonReader, TextsWithMoreNamesThanTheLimitAreRefusedQuickly)
{
    // An array of objects with numNames names "k0", "k1", ... (or "k" for all), perObject each.
    const auto objects = [] (int numNames, int perObject, bool distinctNames)
    {
        juce::MemoryOutputStream text;
        text << "[";

        for (int i = 0; i < numNames; ++i)
        {
            text << (i == 0 ? "{" : (i % perObject == 0 ? "}, {" : ", "))
                 << "\"k" << (distinctNames ? juce::String (i) : juce::String()) << "\" : " << i;
        }

        text << "}]";
        return text.toString();
    };

    struct Case
    {
        const char* what;
        juce::String text;
        bool accepted;
    };

    const Case cases[] = {
        { "distinct names at the limit, in one object",    objects (JsonReader::maxNames, JsonReader::maxNames, true),      true },
        { "one name 100,000 times",                        objects (100000, 1, false),                                      true },
        { "distinct names past the limit, in one object",  objects (JsonReader::maxNames + 1, JsonReader::maxNames + 1, true), false },
        { "100,000 distinct names, one an object",         objects (100000, 1, true),                                       false },
    };

    for (const auto& c : cases)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto parsed = JsonReader::parse (c.text);

        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ (! parsed.isVoid(), c.accepted) << c.what;

        // Without the limit the 100,000 names take more than a minute.
        if (! c.accepted)
        {
            EXPECT_LT (elapsed, std::chrono::milliseconds (2000)) << c.what;
        }
        else
        {
            EXPECT_EQ (juce::JSON::toString (parsed, true), juce::JSON::toString (juce::JSON::parse (c.text), true)) << c.what;
        }
    }
}

TEST (JsonReader, NumbersWhoseDigitsOverflowTheParsersCountersAreRefused)
{
    // JUCE's parser adds up the digits before a point or exponent in 64 bits, and the digits of
    // an exponent in 32 bits, without looking for overflow: texts that reach it give wrong values
    // (undefined behaviour). Numbers that stay within both are read as the parser reads them.
    struct Case
    {
        const char* text;
        bool accepted;
    };

    const Case cases[] = {
        { "[9223372036854775807]",                  true },
        { "[-9223372036854775807, 1e2147483647]",   true },
        { "[0.1234567890123456789012345678901]",    true },
        { "[00000000000000000000000000000000001]",  true },
        { "[1.5e-0000000000000000000000000000001]", true },
        { "[1000000000000000000e-2147483647]",      true },
        { "[9223372036854775808]",                  false },
        { "{\"a\": 123456789012345678901234567890}", false },
        { "[12345678901234567890.5]",               false },
        { "[-12345678901234567890]",                false },
        { "[1e2147483648]",                         false },
        { "[1.5E-99999999999]",                     false },
        { "[1000000000000000000e2147483647]",       false },

        // The parser takes any character after a minus as the first digit.
        { "[-\xf4\x8f\xbf\xbf" "12345678901234]",   false },
    };

    for (const auto& c : cases)
    {
        const juce::String text (juce::CharPointer_UTF8 (c.text));
        const auto parsed = JsonReader::parse (text);
        EXPECT_EQ (! parsed.isVoid(), c.accepted) << c.text;

        if (c.accepted)
        {
            EXPECT_EQ (juce::JSON::toString (parsed, true), juce::JSON::toString (juce::JSON::parse (text), true)) << c.text;
        }
    }
}

TEST (JsonReader, ATextEndingInACutMultiByteSequenceIsRefused)
{
    // A lead byte whose sequence the end cuts short decodes as its low bits; 0xCA and 0xEA give a
    // line feed, and the step over that white space goes past the terminator by the bytes the
    // lead byte claims. After them the storage holds the rest of an array here.
    struct Case
    {
        const char* text;
        size_t numSkippedAfterTheEnd;
    };

    const Case cases[] = {
        { "[1,\xea", 1 },
        { "[1, {\"a\": 1}, \xea", 1 },
        { "[1,\xca", 0 },
    };

    for (const auto& c : cases)
    {
        juce::String text (juce::CharPointer_UTF8 (c.text), juce::CharPointer_UTF8 (c.text + std::strlen (c.text)));
        const auto length = text.getNumBytesAsUTF8();
        text.preallocateBytes (length + 8);

        auto* storage = const_cast<char*> (text.toRawUTF8());
        std::memset (storage + length + 1, ' ', c.numSkippedAfterTheEnd);
        std::memcpy (storage + length + 1 + c.numSkippedAfterTheEnd, "2]", 3);

        EXPECT_TRUE (JsonReader::parse (text).isVoid()) << c.text;
    }

    // The same bytes inside the text, with a complete sequence at its end, still parse.
    EXPECT_EQ (JsonReader::parse (juce::String::fromUTF8 ("[\"\xc3\xa9\"]")).size(), 1);
}

TEST (JsonReader, TextFromBytesKeepsCompleteSequencesAndReplacesBrokenOnes)
{
    struct Case
    {
        std::string bytes;
        const char* expectedUtf8;
    };

    const Case cases[] = {
        { "plain",                          "plain" },
        { "\xc3\xa9t\xc3\xa9",                "\xc3\xa9t\xc3\xa9" },
        { "\xf0\x9f\x8e\xb9",                 "\xf0\x9f\x8e\xb9" },
        { "a\xea",                          "a\xef\xbf\xbd" },                  // cut by the end
        { std::string ("a\xea\0b", 4),     "a\xef\xbf\xbd" },                  // cut by a zero byte, which ends the text
        { "\xc0\xb1",                       "\xef\xbf\xbd\xef\xbf\xbd" },         // overlong '1'
        { "\xed\xa0\x80",                   "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" }, // a surrogate
        { "\xb0x",                          "\xef\xbf\xbdx" },                  // a lone continuation byte
        { "\xf8\x88\x80\x80\x80",             "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
    };

    for (const auto& c : cases)
    {
        const auto text = JsonReader::textFromBytes (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (std::string (text.toRawUTF8()), std::string (c.expectedUtf8)) << juce::String::toHexString (c.bytes.data(), (int) c.bytes.size());
    }
}

TEST (JsonReader, NumbersHoldingBytesOtherThanAsciiAreRefusedWithoutReadingPastTheText)
{
    // The parser decodes a number's bytes as UTF-8 but steps over them by the lead byte alone:
    // a sequence cut short by the end of the text takes it past the terminator. Seven bytes
    // leave the text's storage no spare room, so AddressSanitizer sees such a read.
    const char* const texts[] = {
        "[1111\xe0\xb0",        // an overlong '0' cut short by the end
        "[\xb0]",               // a lone continuation byte, which decodes as '0'
        "[1.5e\xe0\x80\xb1]",   // an overlong '1' in an exponent
        "[-\xe0\x80\xb1]",
    };

    for (const auto* t : texts)
    {
        const juce::String text (juce::CharPointer_UTF8 (t), juce::CharPointer_UTF8 (t + std::strlen (t)));
        EXPECT_TRUE (JsonReader::parse (text).isVoid()) << juce::String::toHexString (t, (int) std::strlen (t));
    }
}

namespace orvo::testing
{
TEST (JsonReader, TheResultFormGivesTheParsersMessageOrNamesTheBrokenRule)
{
    juce::var result;

    EXPECT_TRUE (JsonReader::parse (R"({"a": [1, 2]})", result).wasOk());
    EXPECT_EQ (juce::JSON::toString (result, true), juce::JSON::toString (juce::JSON::parse (R"({"a": [1, 2]})"), true));

    juce::var expected;
    const auto broken = juce::String ("{ \"a\": ");
    const auto r = JsonReader::parse (broken, result);
    EXPECT_TRUE (r.failed());
    EXPECT_EQ (r.getErrorMessage(), juce::JSON::parse (broken, expected).getErrorMessage());
    EXPECT_TRUE (result.isVoid());

    result = 5;
    const auto deep = JsonReader::parse (juce::String::repeatedString ("[", 100000), result);
    EXPECT_TRUE (deep.failed());
    EXPECT_TRUE (deep.getErrorMessage().contains ("deep"));
    EXPECT_TRUE (result.isVoid());
}
} // namespace orvo::testing
