#include "lattix/nodes/control/IntensityEditor.h"
#include "lattix/nodes/editors/ExtraComponentFactory.h"
#include "tests/lattix/nodes/control/ControlEditorTestSource.h"

#include "lattix/nodes/editors/ExtraDragWrapper.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lattix;
using controltest::isReddish;
using controltest::paintOf;

namespace
{
const juce::Colour background (0xff262626);

struct IntensityView
{
    IntensityView (double value, double intensity)
    {
        source.setSize (256, 256);
        // The colour is set on the parent, not on the editor, so red pixels also show that the
        // editor takes its colour from the node view.
        source.setColour (LattixExtraComponentBase::nodeColourId, juce::Colours::red);
        source.addAndMakeVisible (editor);
        source.values[0] = value;
        source.values[1] = intensity;
        editor.timerCallback();
    }

    // Declared before the editor so that it is destroyed after it; the child leaves its parent
    // while the parent still exists.
    controltest::Source source;
    control::intensity_editor editor { nullptr };
};
}

TEST (IntensityEditor, TheFactoryMakesItAtItsSizeWatchingValueAndIntensity)
{
    juce::SharedResourcePointer<ExtraComponentFactory> factory;
    auto create = factory->getCreator ("control.intensity");
    ASSERT_NE (create, nullptr);

    std::unique_ptr<juce::Component> editor (create (nullptr, nullptr));
    auto* intensity = findWrappedEditor<control::intensity_editor> (editor.get());
    ASSERT_NE (intensity, nullptr);
    EXPECT_EQ (intensity->getBounds(), juce::Rectangle<int> (0, 0, 256, 256));
    EXPECT_EQ (intensity->layoutKind, LattixExtraComponentBase::columnLayoutKind);
    ASSERT_EQ (intensity->getWatchedParameters().size(), 2u);
    EXPECT_EQ (intensity->getWatchedParameters()[1].parameterIndex, 1);

    // The flag alone changes nothing; updateSize() applies it and gives the compact square of 74
    // pixels.
    intensity->verticalLayout = true;
    intensity->updateSize();
    EXPECT_EQ (intensity->getBounds(), juce::Rectangle<int> (0, 0, 74, 74));
}

TEST (IntensityEditor, FullIntensityDrawsTheDiagonalAndTheReachedPartThick)
{
    // the line runs 15 pixels inside the editor: from (15, 241) at input 0 to (241, 15) at 1
    IntensityView view (0.5, 1.0);
    const auto img = paintOf (view.editor);

    EXPECT_EQ (view.editor.fullPath.getBounds(), juce::Rectangle<float> (15.0f, 15.0f, 226.0f, 226.0f));
    // The value 0.5 reaches only 113 of the 226 pixels, yet both paths must report the same
    // bounds, so that the shorter one is not placed or scaled differently.
    EXPECT_EQ (view.editor.activePath.getBounds(), view.editor.fullPath.getBounds()) << "both pinned to the square";

    // the thick part: 4 pixels wide, so a pixel 1.5 off the line is still covered
    EXPECT_TRUE (isReddish (img.getPixelAt (70, 186)));
    EXPECT_TRUE (isReddish (img.getPixelAt (71, 186)));
    // The value 0.5 lies at x = 15 + 226 * 0.5 = 128. Pixel 134 is past it and 121 before it, both
    // equally far from the line, so only the stroke width tells them apart.
    EXPECT_FALSE (isReddish (img.getPixelAt (134, 123))) << "just past the value, 2 below the line";
    EXPECT_TRUE (isReddish (img.getPixelAt (121, 136))) << "just before it";
    // past the value only the dashed line of width 2: a pixel 2 off it stays dark
    EXPECT_FALSE (isReddish (img.getPixelAt (202, 56)));
    EXPECT_EQ (img.getPixelAt (200, 200), background);
}

TEST (IntensityEditor, NoIntensityGivesAFlatLineAtTheTop)
{
    IntensityView view (0.5, 0.0);
    const auto img = paintOf (view.editor);

    // the output is 1 for every input: the line hugs the top of the inner square
    EXPECT_TRUE (isReddish (img.getPixelAt (100, 15))) << "reached: thick";
    EXPECT_FALSE (isReddish (img.getPixelAt (100, 128)));
    EXPECT_FALSE (isReddish (img.getPixelAt (70, 186))) << "no diagonal";
}

TEST (IntensityEditor, ATallEditorDrawsItsSquareBeyondItsSides)
{
    control::intensity_editor editor (nullptr);
    editor.setSize (100, 200);
    // The height sets the size of the square: 200 - 2 * 10 = 180, centred on a width of 100, which
    // puts its left edge at 50 - 90 = -40.
    EXPECT_LT (editor.area.getX(), 0.0f);
    EXPECT_EQ (editor.area.getWidth(), 180.0f) << "200 high, 10 in from each side";

    editor.verticalLayout = true;
    // Changing the flag leaves the bounds as they are, so JUCE sends no resize and the layout has
    // to be asked for directly.
    editor.resized();
    EXPECT_EQ (editor.area, juce::Rectangle<float> (-50.0f, 0.0f, 200.0f, 200.0f)) << "compact: no margin";
}
