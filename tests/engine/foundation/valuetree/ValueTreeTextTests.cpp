/*
 * Sends a small tree through encode and decode in both forms, then gives decode malformed texts
 * and a mismatched compress flag, each of which must yield an invalid tree.
 */
#include "engine/foundation/valuetree/ValueTreeText.h"

#include <gtest/gtest.h>

using namespace orvo;

TEST (ValueTreeText, ATreeComesBackFromItsTextCompressedOrNot)
{
    juce::ValueTree tree ("Root");
    tree.setProperty ("name", "value", nullptr);
    tree.appendChild (juce::ValueTree ("Child"), nullptr);

    for (auto compress : { false, true })
    {
        const auto text = ValueTreeText::encode (tree, compress);
        EXPECT_TRUE (text.upToFirstOccurrenceOf (".", false, false).containsOnly ("0123456789")) << text;
        // The decoded tree is a separate object, so == would be false; isEquivalentTo compares
        // type, properties and children.
        EXPECT_TRUE (ValueTreeText::decode (text, compress).isEquivalentTo (tree));
    }
}

TEST (ValueTreeText, TextWithoutAValidSizePrefixOrTreeGivesAnInvalidTree)
{
    juce::ValueTree tree ("Root");
    const auto valid = ValueTreeText::encode (tree, true);

    // 4000000000 is past a signed 32-bit int (2147483647), and the longer number is past a signed
    // 64-bit one too.
    const char* cases[] = {
        "",
        "no prefix at all",
        ".abc",
        "-5.abc",
        "4000000000.abc",              // more than the characters carry: never allocated
        "99999999999999999999.abc",
        "3.abcd",                      // bytes, but no tree in them
    };

    for (auto text : cases)
        EXPECT_FALSE (ValueTreeText::decode (text, true).isValid()) << text;

    // The flag must match the one used to encode: this same text fails with false and decodes with
    // true.
    EXPECT_FALSE (ValueTreeText::decode (valid, false).isValid());
    EXPECT_TRUE (ValueTreeText::decode (valid, true).isValid());
}
