/*
 * Checks the dial editor shared by the multiply-add nodes: size, range texts, the values it
 * computes and what it paints for them. A view holds the editor in a fake source whose first three
 * values are the input, the multiplier and the offset. The editor reads them through that source,
 * so they are set before initialise(). Painting tests sample single pixels at places worked out
 * from the dial's geometry or asked from the editor.
 */
#include "lattix/nodes/control/PmaEditor.h"
#include "lattix/nodes/editors/ExtraComponentFactory.h"
#include "tests/lattix/nodes/control/ControlEditorTestSource.h"

#include "lattix/nodes/editors/ExtraDragWrapper.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lattix;
using controltest::paintOf;

namespace
{
struct PmaView
{
    // The range applies to the input alone. Multiply and add are taken as they are.
    PmaView (double value, double multiply, double add, ParameterRange range = {})
    {
        source.setSize (120, 120);
        source.addAndMakeVisible (editor);
        source.firstRange = range;
        source.values[0] = value;
        source.values[1] = multiply;
        source.values[2] = add;
        editor.initialise (&source);
    }

    controltest::Source source;
    control::pma_editor editor { nullptr };
};

/** A point on the dial of radius 37.5 (the middle arc) at an angle from twelve o'clock. */
juce::Point<int> onMiddleArc (float angle)
{
    // The dial's centre is (60, 65) and y grows downwards, so the cosine is subtracted. The angle
    // -1.25 lands left of the centre at (24, 53).
    return { (int) (60.0f + 37.5f * std::sin (angle)), (int) (65.0f - 37.5f * std::cos (angle)) };
}
}

TEST (PmaEditor, BothMultiplyAddPathsMakeTheSameEditor)
{
    juce::SharedResourcePointer<ExtraComponentFactory> factory;
    const auto scaled = factory->getCreator ("control.pma");
    ASSERT_NE (scaled, nullptr);
    EXPECT_EQ (scaled, factory->getCreator ("control.pma_unscaled"));

    std::unique_ptr<juce::Component> editor (scaled (nullptr, nullptr));
    // The factory may hand out the editor inside a wrapper, so it is searched for and not cast
    // directly.
    auto* pma = findWrappedEditor<control::pma_editor> (editor.get());
    ASSERT_NE (pma, nullptr);
    EXPECT_EQ (pma->getBounds(), juce::Rectangle<int> (0, 0, 120, 120));

    pma->verticalLayout = true;
    // Changing the flag alone does not resize the editor; updateSize() applies it.
    pma->updateSize();
    EXPECT_EQ (pma->getBounds(), juce::Rectangle<int> (0, 0, 111, 111));
}

TEST (PmaEditor, TheRangeTextsShowTheIntervalsDecimalsAndTheMiddleIsNotSnapped)
{
    struct Case { double interval; int decimals; };
    // One decimal is the least: intervals of 0.1 and above show one, and so does 0, which means no
    // steps at all.
    for (const auto& c : { Case { 0.01, 2 }, Case { 0.001, 3 }, Case { 1.0, 1 }, Case { 0.0, 1 }, Case { 10.0, 1 }, Case { 0.1, 1 } })
        EXPECT_EQ (control::pma_editor::getNumDecimals (c.interval), c.decimals) << c.interval;

    EXPECT_DOUBLE_EQ (control::pma_editor::getMiddleValue (ParameterRange (0.0, 1.0)), 0.5);
    // With a skew of 0.5 the middle of the knob is at 0.5 squared, 0.25 of the range, thus 25.
    // Snapped to the interval of 10 it would be 20 or 30.
    EXPECT_NEAR (control::pma_editor::getMiddleValue (ParameterRange (0.0, 100.0, 10.0, 0.5)), 25.0, 1e-9);
}

TEST (PmaEditor, TheValuesComeFromTheNodeWithTheInputNormalisedByItsRange)
{
    PmaView view (50.0, 0.5, 0.25, ParameterRange (0.0, 100.0));
    const auto v = view.editor.getValues();
    // The input 50 of 0 to 100 becomes 0.5. The second value is already the product, 0.5 * 0.5 =
    // 0.25, and the output adds the offset: 0.25 + 0.25 = 0.5.
    EXPECT_FLOAT_EQ (v.in, 0.5f);
    EXPECT_FLOAT_EQ (v.mul, 0.25f);
    EXPECT_FLOAT_EQ (v.out, 0.5f);

    PmaView beyond (500.0, 1.0, 0.0, ParameterRange (0.0, 100.0));
    EXPECT_FLOAT_EQ (beyond.editor.getValues().in, 1.0f) << "limited to the range";
}

TEST (PmaEditor, TheSumArcCoversTheDialUpToTheOutput)
{
    // input 0.5, multiply 1, add 0: the sum 0.5 lights the middle arc from -2.5 to 0 radians
    PmaView view (0.5, 1.0, 0.0);
    const auto img = paintOf (view.editor);

    const auto lit = onMiddleArc (-1.25f), unlit = onMiddleArc (1.25f);
    EXPECT_GT (img.getPixelAt (lit.x, lit.y).getRed(), 0xc0);
    EXPECT_NEAR (img.getPixelAt (unlit.x, unlit.y).getRed(), 0x4f, 6) << "only the grey track";
}

TEST (PmaEditor, TheDotsDimWhileMultiplyIsOneOrAddIsZero)
{
    struct Case { double multiply, add; bool mulDim, addDim; };

    // A multiplier of 1 and an offset of 0 change nothing, and each dot dims for its own parameter
    // only, as the last case shows.
    for (const auto& c : { Case { 1.0, 0.0, true, true }, Case { 0.5, 0.3, false, false }, Case { 1.0, 0.3, true, false } })
    {
        PmaView view (0.0, c.multiply, c.add);
        const auto img = paintOf (view.editor);
        const auto [mulDot, addDot] = view.editor.getDots();

        EXPECT_EQ (mulDot.getBottom(), 120.0f) << "on the bottom row";

        const auto alphaAt = [&img] (juce::Rectangle<float> dot)
        {
            return img.getPixelAt ((int) dot.getCentreX(), (int) dot.getCentreY()).getFloatAlpha();
        };

        // A dimmed dot has a fifth of the normal alpha, 0.8 * 0.2 = 0.16. The tolerance leaves
        // room for rounding to 8 bit pixels.
        EXPECT_NEAR (alphaAt (mulDot), c.mulDim ? 0.16f : 0.8f, 0.02f) << c.multiply;
        EXPECT_NEAR (alphaAt (addDot), c.addDim ? 0.16f : 0.8f, 0.02f) << c.add;
    }
}
