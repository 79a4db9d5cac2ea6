/*
 * Tables of version texts check the parser first and then the comparison of an old version with a
 * new one. Parsing gives three numbers and a validity flag; the update queries work on those
 * numbers, whether they came from texts or were passed directly.
 */
#include "engine/foundation/ui/VersionComparer.h"

#include <gtest/gtest.h>

using orvo::VersionComparer;

TEST (VersionComparer, ParsesThreeDottedNumbersWithOptionalLetterV)
{
    struct Case { const char* text; bool valid; int major, minor, patch; };

    // Exactly three parts are required, otherwise the result is invalid and all the numbers are 0.
    // Within a part the leading digits count, so "2beta" is read as 2.
    const Case cases[] =
    {
        { "1.2.3",    true,  1, 2, 3 },
        { "V1.2.3",   true,  1, 2, 3 },
        { "v10.0.25", true,  10, 0, 25 },
        { "2.x.4",    true,  2, 0, 4 },     // a part that is not a number counts as 0
        { "3.1.2beta", true, 3, 1, 2 },
        { "1.2",      false, 0, 0, 0 },
        { "1.2.3.4",  false, 0, 0, 0 },
        { "",         false, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        const auto v = VersionComparer::parseVersion (c.text);
        EXPECT_EQ (v.valid, c.valid) << c.text;
        EXPECT_EQ (v.major, c.major) << c.text;
        EXPECT_EQ (v.minor, c.minor) << c.text;
        EXPECT_EQ (v.patch, c.patch) << c.text;
    }
}

TEST (VersionComparer, UpdateQueriesCompareTheirNumbers)
{
    struct Case { const char* oldText; const char* newText; bool newer, major, minor, patch; };

    // isNewer() lets the first differing number decide, so going from 2.0.0 to 1.5.0 is not newer
    // although 5 is greater than 0. From 1.9.9 to 2.0.0 only the major query is true, because the
    // other two numbers fall from 9 to 0.
    const Case cases[] =
    {
        { "1.2.3", "1.3.0",  true,  false, true,  false },
        { "2.0.0", "1.5.0",  false, false, true,  false },   // the minor query ignores the major
        { "1.2.3", "1.2.3",  false, false, false, false },
        { "1.2.3", "v1.2.4", true,  false, false, true },
        { "1.9.9", "2.0.0",  true,  true,  false, false },
        { "1.2.4", "1.2.3",  false, false, false, false },
    };

    for (const auto& c : cases)
    {
        const VersionComparer v (c.oldText, c.newText);
        EXPECT_EQ (v.isNewer(), c.newer) << c.oldText << " -> " << c.newText;
        EXPECT_EQ (v.isMajorUpdate(), c.major) << c.oldText << " -> " << c.newText;
        EXPECT_EQ (v.isMinorUpdate(), c.minor) << c.oldText << " -> " << c.newText;
        EXPECT_EQ (v.isPatchUpdate(), c.patch) << c.oldText << " -> " << c.newText;
    }
}

TEST (VersionComparer, ValidityOfEachSideIsReadable)
{
    // "1.0" has only two parts and is invalid, but this does not affect the new side.
    const VersionComparer textual ("1.0", "1.0.0");
    EXPECT_FALSE (textual.isOldValid());
    EXPECT_TRUE (textual.isNewValid());

    // The first three numbers are the old version and the last three the new one, so this compares
    // 1.0.0 with 1.0.1.
    const VersionComparer numeric (1, 0, 0, 1, 0, 1);
    EXPECT_TRUE (numeric.isOldValid());
    EXPECT_TRUE (numeric.isNewValid());
    EXPECT_TRUE (numeric.isNewer());
    EXPECT_TRUE (numeric.isPatchUpdate());
}
