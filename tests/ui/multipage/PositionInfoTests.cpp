/*
 * Checks how the dialog's layout values are read from a var, written back in a fixed order and
 * turned into centred bounds.
 */
#include "ui/multipage/PositionInfo.h"

#include <gtest/gtest.h>

namespace orvo::multipage
{

TEST (PositionInfo, ReadsSizesGivenAsTextAndKeepsMissingValues)
{
    PositionInfo info;
    // The width comes as text and is converted to the number 640. Height is absent and keeps its
    // default of 600.
    info.fromVar (juce::JSON::parse (R"({"DialogWidth": "640", "StyleSheet": "Bright"})"));

    EXPECT_EQ (info.width, 640);
    EXPECT_EQ (info.height, 600);
    EXPECT_EQ (info.styleSheet, "Bright");
    EXPECT_TRUE (info.confirmClose);
    EXPECT_TRUE (info.useViewport);
    EXPECT_EQ (info.closeMessage, "Do you want to close this popup?");
}

TEST (PositionInfo, WritesTheSevenPropertiesInStoredOrder)
{
    const auto written = PositionInfo().toVar();
    const auto& props = written.getDynamicObject()->getProperties();

    const juce::StringArray expected { "StyleSheet", "Style", "UseViewport", "ConfirmClose",
                                       "CloseMessage", "DialogWidth", "DialogHeight" };
    ASSERT_EQ (props.size(), expected.size());

    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ (props.getName (i).toString(), expected[i]);
}

TEST (PositionInfo, CentresInTheAreaUnlessItHasNoSize)
{
    struct Case { int w, h; juce::Rectangle<int> area, expected; };

    // Each offset is half the free space: for width 801, (1000 - 801) / 2 gives 99, plus the
    // area's x of 10 makes 109. A size larger than the area goes negative and is not clipped. Only
    // when both sides are zero is the whole area returned; 0 by 50 is still centred.
    const Case cases[] = {
        { 800, 600, { 0, 0, 1000, 1000 }, { 100, 200, 800, 600 } },
        { 801, 600, { 10, 20, 1000, 1000 }, { 109, 220, 801, 600 } },   // halves toward zero
        { 1200, 600, { 0, 0, 1000, 1000 }, { -100, 200, 1200, 600 } },
        { 0, 0, { 5, 6, 70, 80 }, { 5, 6, 70, 80 } },
        { 0, 50, { 0, 0, 100, 100 }, { 50, 25, 0, 50 } },
    };

    for (const auto& c : cases)
    {
        PositionInfo info;
        info.width = c.w;
        info.height = c.h;
        EXPECT_EQ (info.getCentredBounds (c.area), c.expected) << c.w << "x" << c.h;
    }
}

} // namespace orvo::multipage
