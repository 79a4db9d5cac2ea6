/*
 * Renders a component that fills itself with one colour into a temporary PNG, then reads the file
 * back to check its size and colour. The cases share the temporary file, but each builds its own
 * parent and child, so no transform carries over.
 */
#include "scripting/processors/ScriptContentComponent.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

/** Paints itself in one colour, so that the file shows what was rendered. */
struct Filled  : public juce::Component
{
    void paint (juce::Graphics& g) override     { g.fillAll (juce::Colour (0xff336699)); }
};

TEST (ScriptContentScreenshot, TheAreaIsRenderedAtTheScaleOfTheTransformsAboveAndReplacesTheFile)
{
    struct Case
    {
        float parentScale;
        juce::Rectangle<float> area;
        int expectedWidth, expectedHeight;
    };

    // The expected size is the rounded area times the parent's scale: in the last case 5 by 3 at
    // scale 2 gives 10 by 6.
    const Case cases[] = {
        { 1.0f, { 0.0f, 0.0f, 10.0f, 6.0f }, 10, 6 },
        { 2.0f, { 0.0f, 0.0f, 10.0f, 6.0f }, 20, 12 },
        { 2.0f, { 1.4f, 0.6f, 4.6f, 3.4f }, 10, 6 },    // rounded to 1, 1, 5, 3
    };

    juce::TemporaryFile temp (".png");

    for (const auto& c : cases)
    {
        juce::Component parent;
        Filled content;
        parent.setSize (100, 100);
        parent.setTransform (juce::AffineTransform::scale (c.parentScale));
        parent.addAndMakeVisible (content);
        content.setSize (20, 20);

        // If the render appended to this text, the file would not begin as a PNG and loading it
        // would give an invalid image.
        temp.getFile().replaceWithText ("not an image, and longer than the image will be ...............");
        ScriptContentComponent::renderScreenshot (content, temp.getFile(), c.area);

        const auto image = juce::ImageFileFormat::loadFrom (temp.getFile());
        ASSERT_TRUE (image.isValid()) << c.parentScale;
        EXPECT_EQ (image.getWidth(), c.expectedWidth) << c.parentScale;
        EXPECT_EQ (image.getHeight(), c.expectedHeight) << c.parentScale;
        EXPECT_EQ (image.getPixelAt (1, 1), juce::Colour (0xff336699));
    }
}

} // namespace
} // namespace orvo
