/*
 * Binds a slider to one named property of an in-memory parameter tree and drives its inner setter
 * with typed text and values. Results are read from the setter and from the tree, whose data the
 * slider shares. Changes made on the tree side reach the setter through the message loop, so the
 * tests that depend on them run it before checking.
 */
#include "lattix/editor/SliderWithLimit.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lattix;

namespace
{
// DefaultValue starts equal to Value, so a slider bound to either one shows the same number.
juce::ValueTree parameterTree (double minValue, double maxValue, double value)
{
    juce::ValueTree p ("Parameter");
    p.setProperty ("ID", "P", nullptr);
    p.setProperty ("MinValue", minValue, nullptr);
    p.setProperty ("MaxValue", maxValue, nullptr);
    p.setProperty ("Value", value, nullptr);
    p.setProperty ("DefaultValue", value, nullptr);
    return p;
}

/** The left and right end of the lit bar in the middle row of the slider. */
juce::Range<int> litBar (juce::Slider& s)
{
    juce::Image image (juce::Image::ARGB, s.getWidth(), s.getHeight(), true);
    {
        juce::Graphics g (image);
        // The position arguments are all zero, so the ends of the bar have to come from the value
        // and range of s.
        s.getLookAndFeel().drawLinearSlider (g, 0, 0, s.getWidth(), s.getHeight(), 0.0f, 0.0f, 0.0f, juce::Slider::LinearBar, s);
    }

    int first = -1, last = -1;

    for (int x = 0; x < image.getWidth(); ++x)
        if (image.getPixelAt (x, s.getHeight() / 2).getARGB() == 0xff646464u)
        {
            if (first < 0)
                first = x;

            last = x;
        }

    // One past the last lit column makes the range half open; with nothing lit it is -1 to 0.
    return { first, last + 1 };
}
} // namespace

TEST (SliderWithLimit, FormatsValuesAsNumberLiterals)
{
    struct Case { double v; const char* text; };

    for (auto c : { Case { 3.0, "3." }, Case { 0.25, "0.25" }, Case { -12.5, "-12.5" }, Case { 20.0004, "20." }, Case { 0.0, "0." } })
        EXPECT_EQ (SliderWithLimit::formatValueAsCode (c.v), c.text) << c.v;
}

TEST (SliderWithLimit, TheBarGrowsFromTheLeftOrFromTheMiddleForARangeAcrossZero)
{
    juce::UndoManager um;

    {
        // A border of 2 pixels on each side leaves 100 of the 104, so 0.5 ends at 2 + 50.
        SliderWithLimit s (parameterTree (0.0, 1.0, 0.5), "DefaultValue", &um);
        auto& setter = s.getSetter();
        setter.setBounds (0, 0, 104, 20);
        EXPECT_EQ (litBar (setter), juce::Range<int> (2, 52));
    }
    {
        // Zero sits in the middle at 52, and 0.5 is three quarters of the way from -1 to 1, so the
        // bar ends at 2 + 75.
        SliderWithLimit s (parameterTree (-1.0, 1.0, 0.5), "DefaultValue", &um);
        auto& setter = s.getSetter();
        setter.setBounds (0, 0, 104, 20);
        EXPECT_EQ (litBar (setter), juce::Range<int> (52, 77));
    }
}

TEST (SliderWithLimit, TypingBeyondTheRangeWidensItAndStoresTheNumber)
{
    juce::UndoManager um;
    auto tree = parameterTree (0.0, 1.0, 0.5);
    SliderWithLimit s (tree, "MaxValue", &um);
    auto& setter = s.getSetter();
    EXPECT_EQ (s.getPreferredHeight(), 25);
    EXPECT_DOUBLE_EQ (setter.getMaximum(), 1.0);

    // Slider::setValue clamps to the current range, so the range has to reach 20 before the value
    // is applied. The synchronous notification lets the tree be read straight afterwards.
    setter.setValue (setter.getValueFromText ("20"), juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (setter.getMaximum(), 20.0);
    EXPECT_DOUBLE_EQ (setter.getInterval(), 0.1);
    EXPECT_DOUBLE_EQ ((double) tree["MaxValue"], 20.0);

    um.undo();
    EXPECT_DOUBLE_EQ ((double) tree["MaxValue"], 1.0);
}

TEST (SliderWithLimit, ATextConverterReadsTypedTextAndLeavesTheRange)
{
    juce::UndoManager um;
    auto tree = parameterTree (20.0, 20000.0, 1000.0);
    tree.setProperty ("TextToValueConverter", "Frequency", nullptr);
    SliderWithLimit s (tree, "Value", &um);
    auto& setter = s.getSetter();

    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return setter.converter.active; }));
    const auto rangeBefore = setter.getRange();
    const auto text = setter.getTextFromValue (2000.0);
    // A plain number would survive the round trip too, so the text must differ to show that the
    // converter wrote it.
    EXPECT_NE (text, SliderWithLimit::formatValueAsCode (2000.0));
    const auto v = setter.getValueFromText (text);
    EXPECT_NEAR (v, 2000.0, 1.0e-6);
    EXPECT_EQ (setter.getRange(), rangeBefore);
}

TEST (SliderWithLimit, AValueSliderFollowsTheParameterRange)
{
    juce::UndoManager um;
    auto tree = parameterTree (0.0, 1.0, 0.5);
    SliderWithLimit s (tree, "Value", &um);
    orvo::testing::runMessageLoopFor (20);

    tree.setProperty ("MaxValue", 4.0, nullptr);
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return s.getSetter().getMaximum() == 4.0; }));
    EXPECT_DOUBLE_EQ ((double) tree["Value"], 0.5);   // the value is not moved by the new range
}

TEST (SliderWithLimit, TypingANumberBeyondDoublesRangeKeepsTheRangeAndTheStoredValue)
{
    // 1e400 overflows a double to infinity, and nan makes every ordering comparison false. Each
    // text gets a fresh tree, so one result cannot hide another.
    for (auto text : { "inf", "-inf", "nan", "1e400", "-1e400" })
    {
        juce::UndoManager um;
        auto tree = parameterTree (0.0, 1.0, 0.5);
        SliderWithLimit s (tree, "MaxValue", &um);
        auto& setter = s.getSetter();

        setter.setValue (setter.getValueFromText (text), juce::sendNotificationSync);
        EXPECT_DOUBLE_EQ (setter.getMinimum(), 0.0) << text;
        EXPECT_DOUBLE_EQ (setter.getMaximum(), 1.0) << text;
        EXPECT_TRUE (std::isfinite ((double) tree["MaxValue"])) << text;
        EXPECT_DOUBLE_EQ ((double) tree["MaxValue"], 1.0) << text;
    }
}
