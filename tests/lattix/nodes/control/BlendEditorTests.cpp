/*
 * Checks the bounds of the blend editor, the position of its ball and the text it shows. The
 * editor is placed in a source whose three values are alpha and the two inputs, and a manual
 * timerCallback() makes it read them. Layout and text are then compared with worked values, and
 * the painted image is probed to see that the drawing agrees with the layout.
 */
#include "lattix/nodes/control/BlendEditor.h"
#include "lattix/nodes/editors/ExtraComponentFactory.h"
#include "tests/lattix/nodes/control/ControlEditorTestSource.h"

#include "lattix/nodes/editors/ExtraDragWrapper.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lattix;
using controltest::isReddish;
using controltest::paintOf;

TEST (BlendEditor, TheFactoryMakesItAtItsSizeAndItsCompactSizeStandsUpright)
{
    juce::SharedResourcePointer<ExtraComponentFactory> factory;
    auto create = factory->getCreator ("control.blend");
    ASSERT_NE (create, nullptr);

    std::unique_ptr<juce::Component> editor (create (nullptr, nullptr));
    auto* blend = findWrappedEditor<control::blend_editor> (editor.get());
    ASSERT_NE (blend, nullptr);
    EXPECT_EQ (blend->getBounds(), juce::Rectangle<int> (32, 0, 224, 50)) << "right of the handle column";
    EXPECT_EQ (blend->getWatchedParameters().size(), 3u);

    blend->updateSize();
    EXPECT_EQ (blend->getBounds(), juce::Rectangle<int> (32, 0, 224, 50)) << "not compact: unchanged";

    // Only the size changes to 40 x 111. The offset of 32 for the handle column stays.
    blend->verticalLayout = true;
    blend->updateSize();
    EXPECT_EQ (blend->getBounds(), juce::Rectangle<int> (32, 0, 40, 111));
}

TEST (BlendEditor, TheBallFollowsTheAlphaAlongTheRailAndTheTextShowsTheBlend)
{
    // rail (115, 15, 69, 20), inner rail (119, 19, 61, 12): the ball travels 49 pixels
    struct Case { double alpha, value1, value2; float ballCentreX; const char* text; };
    // The ball's centre is 125 + 49 x alpha, so 0.5 gives 149.5. The text is value1 + (value2 -
    // value1) x alpha: 0.2 + 0.6 x 0.5 = 0.50, while alpha 1 shows value2 and alpha 0 shows
    // value1.
    const Case cases[] = { { 0.5, 0.2, 0.8, 149.5f, "0.50" }, { 1.0, 1.0, 0.0, 174.0f, "0.00" }, { 0.0, 0.25, 1.0, 125.0f, "0.25" } };

    for (const auto& c : cases)
    {
        controltest::Source source;
        source.setSize (224, 50);
        source.setColour (LattixExtraComponentBase::nodeColourId, juce::Colours::red);
        control::blend_editor editor (nullptr);
        source.addAndMakeVisible (editor);
        source.values[0] = c.alpha;
        source.values[1] = c.value1;
        source.values[2] = c.value2;
        // The values must be set before this call, since the layout, text and painting below use
        // what it picks up.
        editor.timerCallback();

        const auto layout = editor.getLayout();
        EXPECT_EQ (layout.rail, juce::Rectangle<float> (115.0f, 15.0f, 69.0f, 20.0f));
        EXPECT_FLOAT_EQ (layout.ball.getCentreX(), c.ballCentreX) << c.alpha;
        EXPECT_EQ (editor.getValueText(), c.text);

        const auto img = paintOf (editor);
        EXPECT_TRUE (isReddish (img.getPixelAt ((int) c.ballCentreX, 25))) << "the ball at " << c.alpha;

        // the far end of the rail from the ball is dark
        const auto farX = c.ballCentreX > 150.0f ? 125 : 174;
        // The ball is 61 - 49 = 12 pixels wide. At alpha 0.5 it covers about 143 to 156, so the
        // end probed at 174 is clear of it.
        EXPECT_FALSE (isReddish (img.getPixelAt (farX, 25))) << c.alpha;
    }
}

TEST (BlendEditor, WithoutANodeColourTheBallIsGrey)
{
    // No node colour is set on this source, unlike in the test above, so the editor has to fall
    // back to its own grey.
    controltest::Source source;
    source.setSize (224, 50);
    control::blend_editor editor (nullptr);
    source.addAndMakeVisible (editor);
    source.values[0] = 0.5;
    editor.timerCallback();

    // Column 149 is the middle of the ball at alpha 0.5, away from its smoothed edge, so the
    // colour can be compared exactly.
    EXPECT_EQ (paintOf (editor).getPixelAt (149, 25), juce::Colour (0xffaaaaaa));
}
