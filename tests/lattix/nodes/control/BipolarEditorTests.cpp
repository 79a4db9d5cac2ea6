/*
 * Checks the size, the curve and the painting of the bipolar editor by rendering it to an image
 * and probing single pixels. BipolarView places the editor inside a stand-alone source that
 * supplies value, scale, gamma and the node colour, then triggers one update by hand. The tests
 * read the resulting path bounds directly, or look for reddish pixels where the curve should be
 * thick, dashed or absent.
 */
#include "lattix/nodes/control/BipolarEditor.h"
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
struct BipolarView
{
    BipolarView (double value, double scale, double gamma)
    {
        source.setSize (256, 256);
        source.setColour (LattixExtraComponentBase::nodeColourId, juce::Colours::red);
        source.addAndMakeVisible (editor);
        source.values[0] = value;
        source.values[1] = scale;
        source.values[2] = gamma;
        // Called by hand so that no real timer is needed. It comes last, because the editor picks
        // up the values from its parent at this moment.
        editor.timerCallback();
    }

    // Counts the coloured pixels of one row over the 216 columns from 20 to 235, which keeps clear
    // of the left and right margins.
    int reddishInRow (int y) const
    {
        const auto img = paintOf (const_cast<control::bipolar_editor&> (editor));
        int n = 0;

        for (int x = 20; x < 236; ++x)
            n += isReddish (img.getPixelAt (x, y)) ? 1 : 0;

        return n;
    }

    // Declared before the editor so that it is destroyed after it: the child leaves its parent
    // while the parent still exists.
    controltest::Source source;
    control::bipolar_editor editor { nullptr };
};
}

TEST (BipolarEditor, TheFactoryMakesItWithItsSizes)
{
    juce::SharedResourcePointer<ExtraComponentFactory> factory;
    auto create = factory->getCreator ("control.bipolar");
    ASSERT_NE (create, nullptr);

    // The caller owns the created component. The pointer found inside it is only borrowed and ends
    // with it.
    std::unique_ptr<juce::Component> editor (create (nullptr, nullptr));
    auto* bipolar = findWrappedEditor<control::bipolar_editor> (editor.get());
    ASSERT_NE (bipolar, nullptr);
    EXPECT_EQ (bipolar->getBounds(), juce::Rectangle<int> (0, 0, 256, 256));

    // The flag takes effect on the bounds through updateSize(), which shrinks the square from 256
    // to 111.
    bipolar->verticalLayout = true;
    bipolar->updateSize();
    EXPECT_EQ (bipolar->getBounds(), juce::Rectangle<int> (0, 0, 111, 111));
}

TEST (BipolarEditor, UnitScaleAndGammaDrawTheDiagonalThickFromTheCentreToTheValue)
{
    // the unit square maps onto (10, 10, 236, 236): input f sits at x = 10 + 236 f, y = 246 - 236 f
    BipolarView view (0.75, 1.0, 1.0);
    const auto img = paintOf (view.editor);

    EXPECT_EQ (view.editor.fullPath.getBounds(), juce::Rectangle<float> (10.0f, 10.0f, 236.0f, 236.0f));

    // 2 pixels below the line: inside the thick part (f 0.5 .. 0.75), outside the dashed rest
    EXPECT_TRUE (isReddish (img.getPixelAt (151, 106))) << "f = 0.6";
    // f = 0.9 sits at x = 222.4, y = 33.6, so this pixel is just below the line. The thick part
    // ended at 0.75, and the thin dashes do not reach this far down.
    EXPECT_FALSE (isReddish (img.getPixelAt (222, 35))) << "f = 0.9, past the value";
    EXPECT_FALSE (isReddish (img.getPixelAt (80, 177))) << "f = 0.3, the other side of the centre";
}

TEST (BipolarEditor, AValueBelowTheCentreThickensTheLowerHalf)
{
    // The thick part now runs from 0.1 to 0.5, so the two pixels probed in the test above swap
    // their results.
    BipolarView view (0.1, 1.0, 1.0);
    const auto img = paintOf (view.editor);

    EXPECT_TRUE (isReddish (img.getPixelAt (80, 177))) << "f = 0.3, between the value and the centre";
    EXPECT_FALSE (isReddish (img.getPixelAt (151, 106))) << "f = 0.6";
}

TEST (BipolarEditor, NoScaleGivesAFlatLineThroughTheMiddle)
{
    // With scale 0 each input maps to 0.5, which is y = 246 - 118 = 128. The value is at the
    // centre too, so there is no thick part and only dashes are counted.
    BipolarView view (0.5, 0.0, 1.0);
    EXPECT_GT (view.reddishInRow (128), 60) << "dashes along the middle";
    EXPECT_EQ (view.reddishInRow (60), 0);
    EXPECT_EQ (view.reddishInRow (200), 0);
}

TEST (BipolarEditor, GammaBendsTheCurveTowardsTheCentre)
{
    // gamma 2 at f = 0.75: d = 0.5^2 x 0.5 = 0.125, so y = 0.375 instead of 0.25
    BipolarView view (0.9, 1.0, 2.0);
    const auto img = paintOf (view.editor);
    // x is 10 + 177 = 187. The value 0.9 lies past f = 0.75, so the curve is thick at this column
    // and the probe cannot fall into a gap between dashes.
    const auto x = 10 + (int) (236 * 0.75);

    EXPECT_TRUE (isReddish (img.getPixelAt (x, (int) (10 + 236 * 0.375))));
    EXPECT_FALSE (isReddish (img.getPixelAt (x, (int) (10 + 236 * 0.25))));
}

TEST (BipolarEditor, AResizeAloneKeepsThePaths)
{
    BipolarView view (0.75, 1.0, 1.0);
    const auto before = view.editor.fullPath.getBounds();

    // No timerCallback() follows, so only the resize can have changed anything. The path keeps its
    // own coordinates and the area alone adapts.
    view.editor.setSize (128, 128);
    EXPECT_EQ (view.editor.area, juce::Rectangle<float> (0.0f, 0.0f, 128.0f, 128.0f));
    EXPECT_EQ (view.editor.fullPath.getBounds(), before);

    // The area is the largest centred square: side 100, with (200 - 100) / 2 = 50 pixels free on
    // the left.
    view.editor.setSize (200, 100);
    EXPECT_EQ (view.editor.area, juce::Rectangle<float> (50.0f, 0.0f, 100.0f, 100.0f));
}
