/*
 * Feeds Base64Helpers one text written by JUCE, an empty block and a series of malformed texts,
 * and checks which of them are accepted.
 */
#include "engine/foundation/helpers/Base64Helpers.h"

#include <gtest/gtest.h>

namespace orvo
{

TEST (Base64Helpers, DecodesJuceTextsAndRefusesCountsTheDataCannotFill)
{
    juce::MemoryBlock original;

    for (int i = 0; i < 100; ++i)
        original.append (&i, 1);

    const auto valid = original.toBase64Encoding();
    // The characters without their byte count, so that the cases can put a wrong count in front.
    // The 100 bytes take 134 characters of 6 bits, 804 bits in all, while a count of 102 would
    // need 816.
    const auto data = valid.fromFirstOccurrenceOf (".", false, false);

    struct Case { juce::String text; bool expected; };
    const Case cases[] =
    {
        { valid, true },
        { "0.", true },
        { "-1." + data, false },
        { "102." + data, false },                   // more bytes than the characters carry
        { "99999999999." + data, false },           // more than ten digits
        { "1e9." + data, false },
        { "100", false },                           // no dot
        { "." + data, false },
        { juce::String::fromUTF8 ("4.AAAAA\xd3", 8), false },  // a cut UTF-8 sequence, not ASCII
        { juce::String::fromUTF8 ("4.AAAAA\xc3\xa9", 9), false },
    };

    for (const auto& c : cases)
    {
        juce::MemoryBlock block;
        EXPECT_EQ (Base64Helpers::decodeMemoryBlock (c.text, block), c.expected) << c.text.substring (0, 20);

        if (c.text == valid)
        {
            EXPECT_EQ (block, original);
        }
    }
}

} // namespace orvo
