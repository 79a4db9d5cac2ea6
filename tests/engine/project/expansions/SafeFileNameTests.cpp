/*
 * Runs isSafeFileName() over a table of names with the expected answers, and prints the name in
 * quotes on a mismatch so that a trailing blank can be seen.
 */
#include "engine/project/expansions/SafeFileName.h"

#include <gtest/gtest.h>

namespace orvo
{

TEST (SafeFileName, AcceptsPlainNamesAndRefusesNamesThatLeaveTheirFolder)
{
    struct Case
    {
        juce::String name;
        bool safe;
    };

    // The two repeated names sit on either side of the limit: exactly maxSafeFileNameLength
    // characters pass, one more is refused.
    const Case cases[] = {
        { "Strings", true },
        { "My Bank 2", true },
        { "v1.2 Strings", true },
        { juce::String::repeatedString ("a", maxSafeFileNameLength), true },
        { juce::String::repeatedString ("a", maxSafeFileNameLength + 1), false },
        { "", false },
        { ".", false },
        { "..", false },
        { ".hidden", false },
        { "Bank.", false },
        { "Bank ", false },
        { "../x", false },
        { "a/b", false },
        { "a\\b", false },
        { "C:", false },
        { "/absolute", false },
        { "tab\tname", false },
        { juce::String ("nl\n"), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isSafeFileName (c.name), c.safe) << c.name.quoted();
}

} // namespace orvo
