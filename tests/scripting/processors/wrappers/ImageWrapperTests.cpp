/*
 * Checks what a script image paints and how its view handles mouse clicks, using a small filmstrip
 * that the fixture writes to a temporary PNG. Scripts change offset, alpha, scale, size or blend
 * mode, and the tests repaint the interface and sample pixels inside and around the image. Red
 * stands for the first frame and blue for the second. The table tests run their cases on one
 * interface, so a case starts from the settings that earlier ones left.
 */
#include "scripting/processors/wrappers/ImageWrapper.h"

#include "scripting/components/ScriptImage.h"
#include "tests/scripting/processors/wrappers/InterfaceTestFixture.h"
#include "ui/controls/panels/ImageComponentWithMouseCallback.h"

#include <gtest/gtest.h>

namespace orvo::testing
{

/** An interface with a two-frame filmstrip on disk: a 20 x 40 PNG whose top 20 rows are red
    and bottom 20 rows blue.
*/
struct ImageWrapperTest  : public InterfaceFixture
{
    // The member file exists before this body runs, although it is declared last. The stream
    // closes at the end of the body, so the PNG is complete before a test loads it.
    ImageWrapperTest()
    {
        juce::Image strip (juce::Image::ARGB, 20, 40, true);
        strip.clear ({ 0, 0, 20, 20 }, juce::Colours::red);
        strip.clear ({ 0, 20, 20, 20 }, juce::Colours::blue);

        juce::FileOutputStream out (file.getFile());
        juce::PNGImageFormat().writeImageToStream (strip, out);
    }

    /** onInit with the image "I" of 20 x 20 at (30, 40) showing the strip. */
    void buildWithImage (const juce::String& more = {}, const juce::String& onControl = {})
    {
        // Without a size the component would be 50 x 50; at 20 x 20 exactly one frame fits, and
        // the offset picks the strip row where it starts.
        build ("const var I = Content.addImage (\"I\", 30, 40);\n"
               "I.set (\"width\", 20); I.set (\"height\", 20);\n"
               "I.setImageFile (\"" + path() + "\", false);\n" + more, onControl);
    }

    // A backslash would start an escape sequence inside the script's string literal, so Windows
    // paths are given forward slashes.
    juce::String path() const       { return file.getFile().getFullPathName().replace ("\\", "/"); }

    juce::TemporaryFile file { ".png" };
};

// Alpha is compared too. The tolerance of 3 absorbs rounding from blending: 252 matches 255, 251
// does not.
static bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

TEST_F (ImageWrapperTest, TheImageShowsAtItsPositionWithItsOffsetAndAlpha)
{
    buildWithImage();
    ASSERT_NE (get<ImageComponentWithMouseCallback> ("I"), nullptr);
    EXPECT_EQ (componentNamed ("I")->getBounds(), juce::Rectangle<int> (30, 40, 20, 20));

    const auto background = paint().getPixelAt (5, 5);
    // At alpha 0.5 the frame colour and the background count equally, so a channel of 255 over 55
    // should give about 155.
    const auto half = [background] (juce::Colour c) { return background.interpolatedWith (c, 0.5f); };

    struct Case { const char* code; juce::Colour inside; };
    // The alpha of 0.5 carries over into the fourth case, so going back to offset 0 shows a half
    // red until the last case restores full alpha.
    const Case cases[] = {
        { "",                               juce::Colours::red },
        { "I.set (\"offset\", 20);",        juce::Colours::blue },                       // the second frame
        { "I.setAlpha (0.5);",              half (juce::Colours::blue) },
        { "I.set (\"offset\", 0);",         half (juce::Colours::red) },
        { "I.set (\"alpha\", 1.0);",        juce::Colours::red },
    };

    for (const auto& c : cases)
    {
        run (c.code);
        const auto image = paint();

        EXPECT_TRUE (near (image.getPixelAt (40, 50), c.inside)) << c.code << ": " << image.getPixelAt (40, 50).toDisplayString (true);
        EXPECT_TRUE (near (image.getPixelAt (31, 41), c.inside)) << c.code;

        // Nothing of the image outside its bounds.
        for (const auto p : { juce::Point<int> (28, 50), juce::Point<int> (52, 50), juce::Point<int> (40, 38), juce::Point<int> (40, 62) })
            EXPECT_FALSE (near (image.getPixelAt (p.x, p.y), juce::Colours::red) || near (image.getPixelAt (p.x, p.y), juce::Colours::blue))
                << c.code << " at " << p.toString();
    }
}

TEST_F (ImageWrapperTest, AnImageThatCannotLoadShowsAGreyMissingPlaceholderAtTheComponentsSize)
{
    // The suffix turns the path into that of a file that does not exist. No size is set, so the
    // default of 50 x 50 applies.
    build ("const var I = Content.addImage (\"I\", 10, 10);\n"
           "I.setImageFile (\"" + path() + ".nothing.png\", false);");

    const auto image = paint();
    const auto background = image.getPixelAt (5, 5);
    EXPECT_EQ (componentNamed ("I")->getBounds(), juce::Rectangle<int> (10, 10, 50, 50));

    // Grey over the background everywhere inside, the background outside.
    for (const auto p : { juce::Point<int> (11, 11), juce::Point<int> (58, 58), juce::Point<int> (14, 50) })
    {
        const auto c = image.getPixelAt (p.x, p.y);
        EXPECT_GT (c.getRed(), background.getRed() + 20) << p.toString();
        EXPECT_EQ (c.getRed(), c.getGreen()) << p.toString();
        EXPECT_EQ (c.getRed(), c.getBlue()) << p.toString();
    }

    EXPECT_EQ (image.getPixelAt (61, 30), background);
}

TEST (ImageWrapper, TheOwnPlaceholderIsOpaqueGreyWithABlackOutlineAndText)
{
    const auto image = ScriptCreatedComponentWrappers::ImageWrapper::createMissingImage (80, 40);
    ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 80, 40));

    EXPECT_EQ (image.getPixelAt (3, 3), juce::Colour (0xff808080));
    EXPECT_EQ (image.getPixelAt (76, 36), juce::Colour (0xff808080));

    for (const auto p : { juce::Point<int> (0, 0), juce::Point<int> (79, 20), juce::Point<int> (40, 39), juce::Point<int> (0, 20) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y), juce::Colour (0xff000000)) << p.toString();

    int dark = 0;

    // The range leaves out the black outline, which would otherwise be counted. The grey fill has
    // a brightness of about 0.5, above the 0.3 limit, so the dark pixels found must belong to the
    // text.
    for (int x = 2; x < 78; ++x)
        for (int y = 14; y < 26; ++y)
            dark += image.getPixelAt (x, y).getBrightness() < 0.3f ? 1 : 0;

    EXPECT_GT (dark, 20);
}

TEST_F (ImageWrapperTest, ABlendModeReappliesTheImage)
{
    buildWithImage();
    run ("I.set (\"blendMode\", \"Multiply\");");

    // Blended onto a cleared image, whose alpha the blend keeps: nothing of the image shows.
    auto image = paint();
    EXPECT_EQ (image.getPixelAt (40, 50), image.getPixelAt (5, 5));

    // The red can come back only if the picture is made again from the loaded strip, since the
    // blended result has nothing visible to recover.
    run ("I.set (\"blendMode\", \"Normal\");");
    image = paint();
    EXPECT_TRUE (near (image.getPixelAt (40, 50), juce::Colours::red));

    // A new file with a blend mode set is blended at once.
    run ("I.set (\"blendMode\", \"Screen\"); I.setImageFile (\"" + path() + "\", false);");
    EXPECT_EQ (dynamic_cast<ScriptingApi::Content::ScriptImage*> (wrapperNamed ("I")->getScriptComponent())->getBlendModeIndex(), 9);
}

TEST_F (ImageWrapperTest, TheCallbackLevelReachesTheViewAndClicksDoNotReachTheScript)
{
    buildWithImage ("reg calls = 0;\n"
                    "I.set (\"allowCallbacks\", \"Clicks Only\");\n",
                    "calls = calls + 1;");

    auto* ic = get<ImageComponentWithMouseCallback> ("I");
    ASSERT_NE (ic, nullptr);
    EXPECT_EQ (ic->getCallbackLevel(), (int) MouseCallbackComponent::CallbackLevel::ClicksOnly);

    bool self = false, children = true;
    ic->getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent e (source, { 5.0f, 5.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f,
                              0.0f, 0.0f, ic, ic, now, { 5.0f, 5.0f }, now, 1, false);
    // Calling the handlers directly skips the desktop's hit testing, so the test does not depend
    // on a real pointer.
    ic->mouseDown (e);
    ic->mouseUp (e.withNewPosition (juce::Point<float> (5.0f, 5.0f)));
    // Gives a callback that is posted asynchronously time to run; without the wait a count of 0
    // would prove little.
    runMessageLoopFor (100);

    EXPECT_EQ ((int) instrument.evaluateLocked ("calls"), 0);
}

TEST_F (ImageWrapperTest, ExtremeOffsetsScalesAndAlphasPaintWithoutReadingPastTheImage)
{
    buildWithImage();

    // Script values far outside what a filmstrip needs. An offset near the int limit used to
    // overflow in the renderer, whose fill then read rows far past the pixels and crashed.
    enum Shows { nothing, red, blue, either };
    struct Case { const char* code; Shows inside; };
    // 2147483647 is the largest int, so adding even one row to it overflows. Math.sqrt (-1) is
    // NaN, which compares false with <, > and == and can slip through a simple range check. The
    // extreme scales and alphas must still show plain red. For either, the inside colour is left
    // open and the paint has to finish.
    const Case cases[] = {
        { "I.set (\"offset\", 2147483647);",                          nothing },
        { "I.set (\"offset\", 2147483600);",                          nothing },
        { "I.set (\"offset\", -2147483648);",                         nothing },
        { "I.set (\"offset\", 40);",                                  nothing },   // just past the strip
        { "I.set (\"offset\", 20);",                                  blue },
        { "I.set (\"offset\", 0); I.set (\"scale\", 1e308);",         red },
        { "I.set (\"scale\", -5); I.set (\"scale\", Math.sqrt (-1));", red },
        { "I.set (\"alpha\", Math.sqrt (-1)); I.set (\"alpha\", 1e30);", red },
        { "I.set (\"width\", 1); I.set (\"height\", 100000);",        either },
        { "I.set (\"width\", 100000); I.set (\"height\", 1);",        either },
    };

    for (const auto& c : cases)
    {
        run (c.code);
        const auto image = paint();
        // The top left pixel belongs to the image's area in every case, even when the width or
        // height is 1.
        const auto inside = image.getPixelAt (30, 40);
        const auto isImage = [] (juce::Colour p) { return near (p, juce::Colours::red) || near (p, juce::Colours::blue); };

        if (c.inside == nothing)
        {
            EXPECT_FALSE (isImage (inside)) << c.code << ": " << inside.toDisplayString (true);
        }
        else if (c.inside != either)
        {
            EXPECT_TRUE (near (inside, c.inside == red ? juce::Colours::red : juce::Colours::blue)) << c.code << ": " << inside.toDisplayString (true);
        }

        // Nothing of the image left of or above its position.
        EXPECT_FALSE (isImage (image.getPixelAt (28, 50))) << c.code;
        // Right and below cannot be probed in the same way, as the last two cases stretch the
        // component 100000 pixels in those directions.
        EXPECT_FALSE (isImage (image.getPixelAt (40, 38))) << c.code;
    }
}

} // namespace orvo::testing

