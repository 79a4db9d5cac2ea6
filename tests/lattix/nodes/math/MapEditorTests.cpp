/*
 * Checks the lines map_editor draws between input and output values. MapSource stands in for the
 * node's view and supplies values and ranges; the editor turns them into paths in unit
 * coordinates, which linesOf reduces to pairs of heights. The last test makes the editor through
 * the factory instead and looks at painted pixels.
 */
#include "lattix/core/NodeEditorOverrides.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/math/MapEditor.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lattix;

namespace
{
/** A map node's view: input range 0..10, output range -1..1 (inverted for parameter 3). */
struct MapSource  : public juce::Component,
                    public ParameterSourceObject
{
    juce::ValueTree getValueTree() const override           { return {}; }
    juce::UndoManager* getUndoManager() const override      { return nullptr; }
    PrepareSpecs getCurrentSpecs() const override              { return {}; }
    double getParameterValue (int i) const override         { return juce::isPositiveAndBelow (i, 4) ? values[i] : 0.0; }

    ParameterRange getParameterRange (int i) const override
    {
        // Parameters 0 and 1 are the inputs, 2 and 3 the outputs they are joined to.
        if (i < 2)
            return { 0.0, 10.0 };

        ParameterRange r (-1.0, 1.0);
        r.inverted = i == 3;
        return r;
    }

    double values[4] {};
};

/** The y of the path at x = 0 and x = 1 (in unit coordinates) for each sub-path that is a line. */
std::vector<std::pair<float, float>> linesOf (const juce::Path& p)
{
    std::vector<std::pair<float, float>> lines;
    juce::Path::Iterator it (p);
    float startY = 0.0f;

    while (it.next())
    {
        // A start that no line follows adds no pair, so points that only stretch the path's bounds
        // aren't counted.
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            startY = it.y1;
        else if (it.elementType == juce::Path::Iterator::lineTo)
            lines.push_back ({ startY, it.y1 });
    }

    return lines;
}
}

TEST (MapEditor, LinesJoinEachInputToItsOutputAtTheirPlacesInTheRanges)
{
    MapSource source;
    source.values[0] = 2.5;     // 0.25 of 0..10
    source.values[1] = 10.0;    // 1
    source.values[2] = 0.0;     // 0.5 of -1..1
    source.values[3] = 0.5;     // 0.75, inverted 0.25

    math::map_editor editor (nullptr);
    // The editor was built with nullptr, so its parent is its way to the values; this has to come
    // before rebuildPath.
    source.addAndMakeVisible (editor);

    juce::Path curve;
    editor.rebuildPath (curve);

    const auto lines = linesOf (curve);
    ASSERT_EQ (lines.size(), 2u);
    // Heights are 1 minus the place in the range, since y grows downwards: input 0.25 starts at
    // 0.75 and output 0.5 ends at 0.5.
    EXPECT_FLOAT_EQ (lines[0].first, 0.75f);
    EXPECT_FLOAT_EQ (lines[0].second, 0.5f);
    EXPECT_FLOAT_EQ (lines[1].first, 0.0f);
    EXPECT_FLOAT_EQ (lines[1].second, 0.75f);

    const auto mean = linesOf (editor.dashedPath);
    ASSERT_EQ (mean.size(), 1u);
    // rebuildPath also fills the dashed path, a line between the averages: here from 0.375 to
    // 0.625.
    EXPECT_FLOAT_EQ (mean[0].first, 1.0f - (0.25f + 1.0f) * 0.5f);
    EXPECT_FLOAT_EQ (mean[0].second, 1.0f - (0.5f + 0.25f) * 0.5f);
    EXPECT_EQ (curve.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 1.0f, 1.0f));
}

TEST (MapEditor, TheFactoryMakesItAndItPaintsTheLinesOverTheBackground)
{
    NodeLibrary::registerFactories();
    juce::SharedResourcePointer<NodeEditorOverrides> overrides;
    auto create = overrides->getEditorFactory (juce::ValueTree ("Node").setProperty ("FactoryPath", "math.map", nullptr));
    ASSERT_NE (create, nullptr);
    std::unique_ptr<juce::Component> made (create (nullptr, nullptr));
    auto* editor = dynamic_cast<math::map_editor*> (made.get());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 256, 100));

    // outside a node view every parameter reads 0 in the default range: two lines along the bottom
    editor->timerCallback();
    juce::Image img (juce::Image::ARGB, 256, 100, true);
    {
        // The inner scope ends the Graphics object before any pixel is read, so the drawing is
        // finished by then.
        juce::Graphics g (img);
        editor->paintEntireComponent (g, false);
    }

    // The middle of the image shows plain background, while a point near the bottom, where both
    // lines lie, has to differ from it.
    EXPECT_EQ (img.getPixelAt (128, 50), juce::Colour (0xff262626));
    EXPECT_NE (img.getPixelAt (128, 95), juce::Colour (0xff262626));
}
