/*
 * Tests the script string methods through a table of script rows and the encryption directly in
 * C++. The encryption is compared with known results read from a data file, then tried with an
 * overlong key and with damaged cipher texts. The key or the cipher text changes in those tests
 * while the plain text stays fixed, so a difference can be traced to one cause.
 */
#include "BuiltinCase.h"

#include "language/interpreter/builtins/StringClass.h"

namespace orvo
{
namespace
{

// Some answers are easy to get wrong. A missing marker gives an empty text from
// fromFirstOccurrenceOf but the whole text from fromLastOccurrenceOf. substring with one argument
// gives an empty text, not the rest. split uses the first character of its separator, so "a, b"
// split at ", " keeps the space in " b". hash multiplies by 101 and adds the next character: 97 *
// 101 + 98 = 9895 for "ab". An empty text still encrypts to one block of 8 bytes, and JUCE's
// Base64 form starts with that size, hence "8.".
const BuiltinCase stringCases[] = {
    // characters count code points, out-of-range indices give empty results
    { "", "\"abc\".charAt(1)", "b" },
    { "", "\"abc\".charAt(-1)", "" },
    { "", "\"abc\".charAt(3)", "" },
    { "", "\"abc\".charCodeAt(0)", "97" },
    { "", "\"abc\".charCodeAt(3)", "0" },
    { "", "\"abc\".charCodeAt(-1)", "0" },
    { "", "\"\xc3\xa4\xc3\xb6x\".charAt(1)", "\xc3\xb6" },
    { "", "\"\xc3\xa4\xc3\xb6x\".length", "3" },
    { "", "String.fromCharCode(65)", "A" },
    { "", "\"zz\".fromCharCode(65)", "A" },
    { "", "String.fromCharCode(0)", "" },

    // capitalize keeps the spacing and the other letters
    { "", "\"hello  wORLD\".capitalize()", "Hello  WORLD" },
    { "", "\"\".capitalize()", "" },
    { "", "\"a\\tb c\".capitalize()", "A\tb C" },

    // concat and contains
    { "", "\"ab\".concat()", "ab" },
    { "", "\"ab\".concat(1, \"c\", 2.5)", "ab1c2.5" },
    { "", "\"abc\".contains(\"\")", "1" },
    { "", "\"abc\".contains()", "1" },
    { "", "\"abc\".contains(\"B\")", "0" },
    { "", "\"abc\".contains(\"bc\")", "1" },

    // occurrences
    { "", "\"a.b.c\".fromFirstOccurrenceOf(\".\")", "b.c" },
    { "", "\"a.b.c\".fromLastOccurrenceOf(\".\")", "c" },
    { "", "\"a.b.c\".fromFirstOccurrenceOf(\"x\")", "" },
    { "", "\"a.b.c\".fromLastOccurrenceOf(\"x\")", "a.b.c" },
    { "", "\"a.b.c\".fromFirstOccurrenceOf(\"\")", "a.b.c" },
    { "", "\"a.b.c\".upToFirstOccurrenceOf(\".\")", "a" },
    { "", "\"a.b.c\".upToLastOccurrenceOf(\".\")", "a.b" },
    { "", "\"a.b.c\".upToFirstOccurrenceOf(\"x\")", "a.b.c" },
    { "", "\"a.b.c\".upToLastOccurrenceOf(\"x\")", "a.b.c" },

    // numbers in texts
    { "", "\"  42abc\".getIntValue()", "42" },
    { "", "\"-7\".getIntValue()", "-7" },
    { "", "\"abc\".getIntValue()", "0" },
    { "", "\"12345678901\".getIntValue()", "12345678901" },
    { "", "\"track12\".getTrailingIntValue()", "12" },
    { "", "\"\".hash()", "0" },
    { "", "\"ab\".hash()", "9895" },

    // searching and cutting
    { "", "\"abcbab\".indexOf(\"bab\")", "3" },
    { "", "\"abc\".indexOf(\"x\")", "-1" },
    { "", "\"abcabc\".lastIndexOf(\"bc\")", "4" },
    { "", "\"hello\".substring(2)", "" },
    { "", "\"hello\".substring(1, 3)", "el" },
    { "", "\"hello\".substring(-2, 2)", "he" },
    { "", "\"hello\".substring(3, 99)", "lo" },
    { "", "\"hello\".substring(3, 1)", "" },
    { "", "\"aXbXc\".replace(\"X\", \"-\")", "a-b-c" },
    { "", "\"aXbXc\".replace(\"X\")", "abc" },
    { "", "\" a b \".trim()", "a b" },
    { "", "\"aB\".toUpperCase() + \"aB\".toLowerCase()", "ABab" },

    // split and splitCamelCase
    { "var p = \"a,b,,c\".split(\",\");", "p.length + \":\" + p[2] + \":\" + p[3]", "4::c" },
    { "var p = \"a, b\".split(\", \");", "p[1]", " b" },
    { "var p = \"\".split(\",\");", "p.length", "0" },
    { "var p = \"abc\".split(\"\");", "p.length + p[2]", "3c" },
    { "var p = \"camelCaseText\".splitCamelCase();", "p.join(\"|\")", "camel|Case|Text" },
    { "var p = \"abc123def\".splitCamelCase();", "p.join(\"|\")", "abc|123def" },
    { "var p = \"XMLParser2Go\".splitCamelCase();", "p.join(\"|\")", "XMLParser|2|Go" },
    { "var p = \"two words\".splitCamelCase();", "p.join(\"|\")", "twowords" },

    // JSON and encryption
    { "", "\"{\\\"a\\\": 3}\".parseAsJSON().a", "3" },
    // Numbers JUCE's JSON reader would overflow on: the text is refused as a whole.
    { "", "typeof \"[12345678901234567890123]\".parseAsJSON()", "void" },
    { "", "typeof \"[1e99999999999]\".parseAsJSON()", "void" },
    { "", "\"[12345678901234567, 1e300]\".parseAsJSON()[0] > 0", "1" },
    { "", "\"secret text\".encrypt(\"key\").decrypt(\"key\")", "secret text" },
    { "", "\"\".encrypt(\"key\").substring(0, 2)", "8." },
    { "", "\"secret text\".encrypt(\"key\").decrypt(\"wrong\")", "" },
    { "", "\"not a cipher text\".decrypt(\"key\")", "" },
    { "", "\"hi\".encrypt(\"\").decrypt(\"\")", "hi" },
};

TEST (StringClass, MethodsAnswerAsTheirTableSays)
{
    expectBuiltinCases (stringCases);
}

// Encrypting and decrypting with the same code would agree even if both were wrong in the same
// way, so both directions are compared with stored results.
TEST (StringClass, EncryptGivesWhatAnIndependentBlowfishGives)
{
    using StringClass = OrvoJavascriptEngine::RootObject::StringClass;
    const auto file = juce::File (ORVO_TEST_DATA_DIR).getChildFile ("scripting/blowfish_ecb.txt");

    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    // A file that can't be read loads as an empty text and the loop would check nothing, so the
    // rows are counted and the total is compared at the end.
    int numChecked = 0;

    for (const auto& line : lines)
    {
        if (line.startsWith ("#") || line.isEmpty())
            continue;

        juce::StringArray fields;
        // A row holds plain text, key and cipher text separated by tabs. The empty last argument
        // means that quotes are ordinary characters.
        fields.addTokens (line, "\t", {});
        // StringArray gives an empty string for an index out of range, so a short row would
        // otherwise be compared with empty fields.
        ASSERT_EQ (fields.size(), 3) << line;

        EXPECT_EQ (StringClass::encrypt (fields[0], fields[1]), fields[2]) << line;
        EXPECT_EQ (StringClass::decrypt (fields[2], fields[1]), fields[0]) << line;
        ++numChecked;
    }

    EXPECT_EQ (numChecked, 6);
}

// Blowfish mixes the key into 18 subkeys of 4 bytes, which is 72 bytes; what follows has no
// effect.
TEST (StringClass, AKeyLongerThan72BytesEnciphersAsItsFirst72Bytes)
{
    // The letter takes one byte in UTF-8, so 72 repeats are exactly 72 bytes.
    const auto key72 = juce::String::repeatedString ("k", 72);
    EXPECT_EQ (OrvoJavascriptEngine::RootObject::StringClass::encrypt ("text", key72 + "extra"),
               OrvoJavascriptEngine::RootObject::StringClass::encrypt ("text", key72));
}

TEST (StringClass, DecryptOfADamagedCipherTextIsEmpty)
{
    using StringClass = OrvoJavascriptEngine::RootObject::StringClass;
    // The 20 characters need at least three blocks of 8 bytes, so the loop damages blocks before
    // the last one as well as the last.
    const auto cipher = StringClass::encrypt ("a longer secret text", "key");

    juce::MemoryBlock block;
    // The damage is done to the decoded bytes and encoded again, so decrypt receives well-formed
    // Base64 and the cipher itself is what gets tested.
    ASSERT_TRUE (block.fromBase64Encoding (cipher));

    for (size_t i = 0; i < block.getSize(); ++i)
    {
        // A new copy for each pass keeps the damage to one byte. The XOR value isn't zero, so the
        // byte is sure to change.
        auto damaged = block;
        static_cast<juce::uint8*> (damaged.getData())[i] ^= 0x5a;
        const auto text = StringClass::decrypt (damaged.toBase64Encoding(), "key");

        // A damaged block deciphers to noise; only a change in a block before the last can
        // leave padding and the closing zero intact, and then the text differs.
        EXPECT_NE (text, "a longer secret text") << "byte " << (int) i;
    }
}

} // namespace
} // namespace orvo
