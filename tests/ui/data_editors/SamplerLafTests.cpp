#include "ui/data_editors/SamplerLaf.h"

#include <gtest/gtest.h>

#include <limits>

namespace orvo
{
namespace
{
/** Paints with the look-and-feel into a transparent image of the size. */
template <typename Fn>
juce::Image paintWith (int w, int h, Fn&& draw)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

int alphaAt (const juce::Image& image, int x, int y)    { return image.getPixelAt (x, y).getAlpha(); }
} // namespace

TEST (SamplerLaf, TheBackgroundIsACentreLineFainterWhenInactive)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SamplerLaf laf;
    OrvoAudioThumbnail th;

    for (const auto& [isActive, alpha] : { std::pair<bool, float> { true, 0.4f }, { false, 0.1f } })
    {
        // A structured binding can't be captured by a lambda before C++20.
        const bool active = isActive;
        const auto image = paintWith (100, 40, [&] (juce::Graphics& g) { laf.drawThumbnailBackground (g, th, active, { 0, 0, 100, 40 }); });
        EXPECT_NEAR (alphaAt (image, 50, 20), alpha * 255.0f, 2.0f) << active;
        EXPECT_EQ (alphaAt (image, 50, 10), 0) << active;
        EXPECT_GT (alphaAt (image, 0, 20), 0) << active;
        EXPECT_GT (alphaAt (image, 99, 20), 0) << active;
    }
}

TEST (SamplerLaf, TheWaveGetsStrongerWithTheSquaredDisplayGain)
{
    juce::ScopedJuceInitialiser_GUI gui;
    OrvoAudioThumbnail th;

    struct Case { float gain; bool active; float alpha; };
    const Case cases[] = { { 1.0f, true, 1.0f }, { 0.5f, true, 0.25f }, { 0.5f, false, 0.15f }, { 1.0f, false, 0.6f } };

    for (const auto& c : cases)
    {
        th.setDisplayGain (c.gain, juce::dontSendNotification);
        const auto colour = SamplerLaf::getWaveColour (th, c.active);
        EXPECT_EQ (colour.withAlpha (1.0f), juce::Colour (0xffaaaaaa));
        EXPECT_NEAR (colour.getFloatAlpha(), c.alpha, 0.01f) << c.gain << " " << c.active;
    }
}

TEST (SamplerLaf, EachRangeKindHasItsShape)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SamplerLaf laf;
    OrvoAudioThumbnail th;
    const juce::Rectangle<float> area (10.0f, 0.0f, 80.0f, 40.0f);

    auto draw = [&] (int kind, bool active)
    {
        return paintWith (100, 40, [&] (juce::Graphics& g) { laf.drawThumbnailRange (g, th, area, kind, juce::Colours::red, active); });
    };

    // The play area: an outline only.
    const auto play = draw (SamplerLaf::playArea, true);
    EXPECT_NEAR (alphaAt (play, 10, 20), 0.4f * 255.0f, 2.0f);
    EXPECT_EQ (alphaAt (play, 50, 20), 0);
    EXPECT_NEAR (alphaAt (draw (SamplerLaf::playArea, false), 10, 20), 0.2f * 255.0f, 2.0f);

    // The loop: a faint fill between full columns, bars at the top, its icon at the right.
    const auto loop = draw (SamplerLaf::loopArea, true);
    EXPECT_EQ (alphaAt (loop, 10, 20), 255);
    EXPECT_EQ (alphaAt (loop, 89, 20), 255);
    EXPECT_EQ (alphaAt (loop, 15, 2), 255);
    EXPECT_NEAR (alphaAt (loop, 40, 30), 0.1f * 255.0f, 2.0f);
    int iconPixels = 0;

    for (int y = 12; y < 28; ++y)
        for (int x = 72; x < 88; ++x)
            iconPixels += alphaAt (loop, x, y) == 255 ? 1 : 0;

    EXPECT_GT (iconPixels, 5);

    // The sample start: a column at the right, dashes along the top, a faint fill below.
    const auto start = draw (SamplerLaf::sampleStartArea, false);
    EXPECT_NEAR (alphaAt (start, 89, 30), 0.8f * 255.0f, 2.0f);
    EXPECT_GT (alphaAt (start, 12, 1), 100);
    EXPECT_LT (alphaAt (start, 16, 1), alphaAt (start, 12, 1));
    EXPECT_NEAR (alphaAt (start, 40, 35), 0.04f * 255.0f, 2.0f);

    // The crossfade: only its icon.
    const auto fade = draw (SamplerLaf::crossfadeArea, true);
    EXPECT_EQ (alphaAt (fade, 40, 20), 0);
    EXPECT_EQ (alphaAt (fade, 10, 20), 0);

    // A narrow area shows no icon.
    const auto narrow = paintWith (100, 40, [&] (juce::Graphics& g)
    {
        laf.drawThumbnailRange (g, th, { 10.0f, 0.0f, 20.0f, 40.0f }, SamplerLaf::crossfadeArea, juce::Colours::red, true);
    });
    EXPECT_EQ (alphaAt (narrow, 20, 10), 0);
}

TEST (SamplerLaf, TheIconsAreFoundByTheirExactNameAndListedOnce)
{
    SamplerLaf laf;

    for (const auto* name : { "loop", "samplestart", "xfade" })
        EXPECT_FALSE (laf.createPath (name).isEmpty()) << name;

    EXPECT_TRUE (laf.createPath ("Loop").isEmpty());
    EXPECT_TRUE (laf.createPath ("unknown").isEmpty());
    EXPECT_EQ (laf.getIds().joinIntoString (","), "loop,samplestart,xfade");
}

TEST (PixelSnappedDrawing, OutlinesLandOnWholePixelsAndAnAreaThatIsNoNumberIsNotDrawn)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component parent, child;
    parent.setSize (100, 100);
    parent.addAndMakeVisible (child);
    child.setBounds (5, 5, 60, 60);

    const auto image = paintWith (100, 100, [&] (juce::Graphics& g)
    {
        g.setColour (juce::Colours::white);
        PixelSnappedDrawing (g, child).drawPixelSnappedRect ({ 10.4f, 10.4f, 20.0f, 20.0f });
    });

    // Snapped: a full-strength line at pixel 10, nothing half-covered at 11.
    EXPECT_EQ (alphaAt (image, 10, 20), 255);
    EXPECT_EQ (alphaAt (image, 11, 20), 0);

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto none = paintWith (100, 100, [&] (juce::Graphics& g)
    {
        g.setColour (juce::Colours::white);
        PixelSnappedDrawing (g, child).drawPixelSnappedRect ({ nan, 1.0f, 5.0f, 5.0f });
    });

    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ (alphaAt (none, x, y), 0) << x << "," << y;
}

} // namespace orvo

namespace orvo
{

TEST (SamplerLaf, ASampleStartRangeOfAnyWidthPaintsPromptly)
{
    // A zoomed-in or empty sample can give a range far wider than the screen, or an infinite
    // one; only the dashes that can be seen are drawn.
    juce::ScopedJuceInitialiser_GUI gui;
    SamplerLaf laf;
    OrvoAudioThumbnail th;

    const juce::Rectangle<float> areas[] = {
        { 0.0f, 0.0f, std::numeric_limits<float>::infinity(), 40.0f },
        { 0.0f, 0.0f, 3.0e8f, 40.0f },
        { -2.0e9f, 0.0f, 2.0e9f + 100.0f, 40.0f },
        // Far left of the screen: a first dash counted from the range's start lands far
        // before the clip once the rounding of such distances is larger than the dashes.
        { -7.942823834379956e37f, 0.0f, 1.6e38f, 40.0f },
        { 0.0f, 0.0f, 100.0f, 40.0f },
    };

    for (const auto& area : areas)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto image = paintWith (100, 40, [&] (juce::Graphics& g)
        {
            laf.drawThumbnailRange (g, th, area, SamplerLaf::sampleStartArea, juce::Colours::white, true);
        });

        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 5000.0) << area.toString();

        // The dashes of a finite range still show their pattern where they can be seen.
        if (area.getX() == 0.0f && std::isfinite (area.getWidth()))
        {
            EXPECT_GT (alphaAt (image, 2, 1), 200) << area.toString();
            EXPECT_LT (alphaAt (image, 6, 1), 100) << area.toString();
        }
    }
}

} // namespace orvo
