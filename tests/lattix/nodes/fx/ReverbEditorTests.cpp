/*
 * Tests the reverb's editor by looking it up through its factory path and by painting it into an
 * image, so no window is needed. ReverbSource acts as the parent that supplies parameter values.
 * The tests change those values, call timerCallback by hand to make the editor pick them up, and
 * then inspect curvePath or single pixels.
 */
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/fx/ReverbEditor.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lattix;

namespace
{
/** A node view whose reverb parameters the test sets. */
struct ReverbSource  : public juce::Component,
                       public ParameterSourceObject
{
    juce::ValueTree getValueTree() const override           { return {}; }
    juce::UndoManager* getUndoManager() const override      { return nullptr; }
    PrepareSpecs getCurrentSpecs() const override              { return {}; }
    double getParameterValue (int i) const override         { return juce::isPositiveAndBelow (i, 3) ? values[i] : 0.0; }
    ParameterRange getParameterRange (int) const override   { return {}; }

    double values[3] {};
};

juce::Image paintOf (juce::Component& c)
{
    // The image starts out transparent, so a pixel that equals the background colour proves that
    // the editor painted it.
    juce::Image img (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (img);
    c.paintEntireComponent (g, false);
    return img;
}
}

TEST (ReverbEditor, TheFactoryMakesItForTheReverbPathAtItsSize)
{
    NodeLibrary::registerFactories();
    juce::SharedResourcePointer<NodeEditorOverrides> overrides;
    // The lookup takes a node's tree and goes by its FactoryPath property; an unregistered path
    // must give an empty factory.
    const auto pathTree = [] (const char* path) { return juce::ValueTree ("Node").setProperty ("FactoryPath", path, nullptr); };
    EXPECT_FALSE ((bool) overrides->getEditorFactory (pathTree ("fx.unknown")));

    auto create = overrides->getEditorFactory (pathTree ("fx.reverb"));
    ASSERT_NE (create, nullptr);
    // The factory hands over a raw pointer, which the test has to own.
    std::unique_ptr<juce::Component> editor (create (nullptr, nullptr));
    ASSERT_NE (dynamic_cast<fx::reverb_editor*> (editor.get()), nullptr);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 256, 100));
}

TEST (ReverbEditor, DrawsEightNestedRectanglesThatGrowWithWidthAndSize)
{
    ReverbSource source;
    source.setSize (256, 100);
    fx::reverb_editor editor (nullptr);
    // The editor gets its values from the component it sits in. It is declared after the source
    // and so destroyed before it.
    source.addAndMakeVisible (editor);
    source.values[0] = 0.0;     // linear growth
    source.values[1] = 0.5;
    source.values[2] = 1.0;
    editor.timerCallback();

    // in the unit square the outer rectangle spans 1/16 .. 15/16 both ways; the area is 248 x 92 at (4, 4)
    const auto img = paintOf (editor);
    const auto outerLeft = (int) (4.0 + 248.0 / 16.0);     // a line at x = 19.5 covers column 19
    const auto background = juce::Colour (0xff262626);

    EXPECT_NE (img.getPixelAt (outerLeft, 50), background);
    EXPECT_EQ (img.getPixelAt (outerLeft - 4, 50), background);
    EXPECT_EQ (img.getPixelAt (120, 50), background);     // inside the smallest rectangle of size

    // without a room size every rectangle is flat: only a horizontal line through the middle
    source.values[2] = 0.0;
    editor.timerCallback();
    // The bounds still fill the whole area although the rectangles are flat and the outermost
    // starts at x = 19.5, not 4. The path must therefore also reach the area's edges by other
    // points.
    EXPECT_EQ (editor.curvePath.getBounds(), juce::Rectangle<float> (4.0f, 4.0f, 248.0f, 92.0f));
    const auto flat = paintOf (editor);
    // Row 30 lies well above the middle line at row 50, so a rectangle with any real height would
    // be lit here.
    EXPECT_EQ (flat.getPixelAt (outerLeft, 30), background);
}

// Without a parent the result has to match the case of room size 0: full bounds, and nothing drawn
// away from the middle row.
TEST (ReverbEditor, OutsideANodeViewEveryParameterReadsZero)
{
    fx::reverb_editor editor (nullptr);
    editor.timerCallback();
    EXPECT_EQ (editor.curvePath.getBounds(), juce::Rectangle<float> (4.0f, 4.0f, 248.0f, 92.0f));
    EXPECT_EQ (paintOf (editor).getPixelAt (60, 30), juce::Colour (0xff262626));
}
