#include "ui/css/ShadowRenderer.h"

#include <gtest/gtest.h>

using namespace orvo::simple_css;

namespace
{
    juce::Image paintShadow (ShadowRenderer::Kind kind, ShadowParameters p)
    {
        juce::Image image (juce::Image::ARGB, 100, 100, true);
        juce::Graphics g (image);
        juce::Path box;
        box.addRectangle (30.0f, 30.0f, 40.0f, 40.0f);

        ShadowRenderer r (kind);
        r.setShadow (0, p);
        r.render (g, box);
        return image;
    }
}

TEST (ShadowRenderer, ADropShadowFallsOutsideTheBoxAtItsOffsetAndFadesWithItsBlur)
{
    auto image = paintShadow (ShadowRenderer::Kind::Drop, { juce::Colours::black, 6, { 10, 0 }, 0, false });

    EXPECT_GT (image.getPixelAt (75, 50).getAlpha(), 200);    // well inside the moved box
    EXPECT_LT (image.getPixelAt (25, 50).getAlpha(), 10);     // the side it moved away from
    auto edge = image.getPixelAt (80, 50).getAlpha();         // the blurred edge of the moved box
    EXPECT_GT (edge, 40);
    EXPECT_LT (edge, 220);
    EXPECT_EQ (image.getPixelAt (95, 50).getAlpha(), 0);
}

TEST (ShadowRenderer, AnInnerShadowStaysInsideTheBoxOnTheSideItsOffsetLeaves)
{
    auto image = paintShadow (ShadowRenderer::Kind::Inner, { juce::Colours::black, 4, { 6, 0 }, 0, true });

    EXPECT_EQ (image.getPixelAt (20, 50).getAlpha(), 0);      // outside: clipped away
    EXPECT_EQ (image.getPixelAt (80, 50).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (31, 50).getAlpha(), 150);    // the left edge, uncovered by the offset
    EXPECT_LT (image.getPixelAt (60, 50).getAlpha(), 10);
}

TEST (ShadowRenderer, ASpreadGrowsADropShadowWithoutBlur)
{
    auto image = paintShadow (ShadowRenderer::Kind::Drop, { juce::Colours::red, 0, {}, 5, false });

    EXPECT_EQ (image.getPixelAt (27, 50), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (22, 50).getAlpha(), 0);
}

TEST (ShadowRenderer, ShadowsOfAnySizeOrOffsetDrawNothingOutOfPlace)
{
    // Offsets, spreads and radii from style sheets may hold any number; shadows far away
    // must neither reach the picture nor overflow the graphics context's coordinates.
    const int big = std::numeric_limits<int>::max(), small = std::numeric_limits<int>::min();

    struct Case { ShadowParameters p; };
    const Case cases[] = { { { juce::Colours::black, 0, { 99999999, 0 }, 0, false } },
                           { { juce::Colours::black, 0, { big, big }, big, false } },
                           { { juce::Colours::black, big, { small, small }, small, false } },
                           { { juce::Colours::black, 0, { 0, small }, big, true } },
                           { { juce::Colours::black, 4, { big, small }, 0, true } } };

    for (auto kind : { ShadowRenderer::Kind::Drop, ShadowRenderer::Kind::Inner })
    {
        for (auto& c : cases)
        {
            auto image = paintShadow (kind, c.p);
            EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0) << c.p.offset.toString();
        }
    }
}

TEST (ShadowRenderer, ALongListOfLargeShadowsKeepsItsMasksWithinTheBudget)
{
    // Forty shadows of a box about 2000 pixels a side: 160 million mask pixels unbounded.
    juce::Image image (juce::Image::ARGB, 100, 100, true);
    juce::Graphics g (image);
    juce::Path box;
    box.addRectangle (0.0f, 0.0f, 1900.0f, 1900.0f);

    ShadowRenderer r (ShadowRenderer::Kind::Drop);

    for (int i = 0; i < 40; ++i)
        r.setShadow (i, { juce::Colours::black.withAlpha (0.1f), 0, { i, 0 }, 40, false });

    r.render (g, box);
    EXPECT_GT (r.getNumCachedMaskPixels(), 0);
    EXPECT_LE (r.getNumCachedMaskPixels(), (juce::int64) 64 * 1024 * 1024);
    EXPECT_GT (image.getPixelAt (50, 50).getAlpha(), 0);
}
