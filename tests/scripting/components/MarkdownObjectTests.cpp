/*
 * Drives the script's markdown object through script statements and direct C++ calls, and checks
 * text heights, drawn pixels and the image providers of its renderer. The setters change text,
 * bounds, style and images; the draw action holds the renderer through which these changes show,
 * so a test can keep one action and watch it follow the object. Expected heights come from a
 * separate renderer instead of fixed numbers, so they follow the font in use. In the concurrency
 * tests a second thread calls the setters while the test's own thread draws, and it is joined
 * before the final checks.
 */
#include "scripting/components/MarkdownObject.h"
#include "tests/scripting/components/InterfaceScriptFixture.h"

#include <atomic>
#include <thread>

namespace orvo::markdown_object_tests
{
namespace
{

using testing::InterfaceScript;
using ScriptingObjects::MarkdownObject;

/** An interface script whose onInit made the markdown object md. */
struct MarkdownScript
{
    // ASSERT_TRUE returns from its function and cannot be used in a constructor, so a failed
    // compile is reported here and the test carries on.
    MarkdownScript()
    {
        EXPECT_TRUE (s.compileInterface ("var md = Content.createMarkdownRenderer();"));
    }

    // Runs the statements and reads the expression under one hold of the script lock, so no other
    // user of that lock gets in between. Callers that need only the statements pass "0" as the
    // expression.
    juce::var run (const juce::String& statements, const juce::String& expression)
    {
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
        const auto r = s.script->getScriptEngine()->execute (statements, false);
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage() << " in " << statements;
        return s.evaluate (expression);
    }

    // Looks md up anew on each call. The reference adds no ownership, so it must not be used after
    // the script has gone.
    MarkdownObject& object()
    {
        auto* m = MarkdownObject::fromVar (s.evaluateLocked ("md"));
        EXPECT_NE (m, nullptr);
        return *m;
    }

    InterfaceScript s;
};

/** How many pixels of the image are mostly red. */
int countRedPixels (const juce::Image& image)
{
    int count = 0;

    // The limits are strict: an anti-aliased edge pixel counts only if it is more than half
    // opaque, and white is left out by its green of 255.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getRed() > 128 && c.getGreen() < 100 && c.getAlpha() > 128)
                ++count;

    return count;
}

// The image starts out cleared, so each pixel found in it afterwards was drawn by this one call.
juce::Image perform (DrawActions::ActionBase& action, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    action.perform (g);
    return image;
}

//==============================================================================
/** The height a renderer of its own gives the text at the width, in the style's font size. */
float heightOf (const juce::String& text, float width, float fontSize = MarkdownStyleData().fontSize)
{
    // The style is read, changed and set back, which keeps all but the font size at the renderer's
    // defaults. It goes in before the text, so the result does not rely on a style change alone
    // causing a new layout.
    MarkdownRenderer reference ("");
    auto style = reference.getStyleData();
    style.fontSize = fontSize;
    reference.setStyleData (style);
    reference.setNewText (text);
    return reference.getHeightForWidth (width);
}

// The height is the return value of setTextBounds. The areas of the first three cases are 1000, 0
// and 50 high, yet each expects the full height of its text: only the width of the area affects
// the answer.
TEST (MarkdownObject, TextBoundsAnswerTheHeightTheTextNeedsAtTheirWidth)
{
    MarkdownScript script;

    struct Case { const char* statements; const char* expression; const char* text; float width; };
    const Case cases[] = {
        { "md.setText(\"one line\");", "md.setTextBounds([0, 0, 300, 1000])", "one line", 300.0f },
        { "md.setText(\"one line\");", "md.setTextBounds([0, 0, 300, 0])", "one line", 300.0f },
        { "md.setText(\"first\\n\\nthird\");", "md.setTextBounds([0, 0, 300, 50])", "first\n\nthird", 300.0f },
        // An area that does not convert is the empty one: the text is measured at no width.
        { "md.setText(\"three short words\");", "md.setTextBounds([0, 0, 300])", "three short words", 0.0f },
        { "md.setText(\"three short words\");", "md.setTextBounds(\"wide\")", "three short words", 0.0f },
        { "md.setText(\"\");", "md.setTextBounds([0, 0, 300, 100])", "", 300.0f },
    };

    // All cases run on the same md, so they also show that nothing of the previous text or area is
    // left behind.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ ((float) script.run (c.statements, c.expression), heightOf (c.text, c.width)) << c.statements << c.expression;

    // Without these checks the loop above would also pass if both sides gave 0 for each text.
    EXPECT_GT (heightOf ("one line", 300.0f), 0.0f);
    EXPECT_GT (heightOf ("first\n\nthird", 300.0f), heightOf ("one line", 300.0f));
    EXPECT_EQ (heightOf ("", 300.0f), 0.0f);

    // Three numbers make no rectangle, and the stored bounds become empty instead of staying at
    // the last good area.
    script.run ("md.setText(\"x\"); md.setTextBounds([0, 0, 300]);", "0");
    EXPECT_EQ (script.object().getTextBounds(), juce::Rectangle<float>());

    // A side that is too large is limited to 1.0e6: 1e30 becomes 1000000, while 5, 6 and 20 pass
    // unchanged.
    script.run ("md.setTextBounds([5, 6, 1e30, 20]);", "0");
    EXPECT_EQ (script.object().getTextBounds(), juce::Rectangle<float> (5.0f, 6.0f, 1.0e6f, 20.0f));
}

TEST (MarkdownObject, TheOneDrawActionShowsTheLatestTextWithoutRecordingAgain)
{
    MarkdownScript script;
    script.run ("md.setStyleData({\"textColour\": 0xFFFF0000, \"FontSize\": 20}); md.setText(\"HHHH\"); md.setTextBounds([0, 0, 200, 40]);", "0");

    // Fetched once and performed three times. The later script calls touch only md, so each
    // changed picture proves that the action uses the current text and bounds when it performs.
    auto action = script.object().getDrawAction();
    EXPECT_EQ (action, script.object().getDrawAction());
    EXPECT_STREQ (action->getDispatchId().get(), "renderMarkdown");

    const auto before = countRedPixels (perform (*action, 200, 40));
    EXPECT_GT (before, 30);

    script.run ("md.setText(\"HHHHHHHHHHHH\");", "0");
    // The margin of 30 makes sure that the added letters caused the rise, not small differences at
    // the edges.
    EXPECT_GT (countRedPixels (perform (*action, 200, 40)), before + 30);

    script.run ("md.setTextBounds([0, 0, 0, 40]);", "0");
    EXPECT_EQ (countRedPixels (perform (*action, 200, 40)), 0);
}

TEST (MarkdownObject, AStyleObjectChangesTheRendererOnlyWhenItIsSetAgain)
{
    MarkdownScript script;
    const auto bounds = "md.setTextBounds([0, 0, 300, 100])";

    // Setting FontSize on st has no effect by itself: the height still matches the default size
    // until setStyleData hands the 40 over.
    const auto first = (float) script.run ("md.setText(\"a line\"); var st = md.getStyleData(); st.FontSize = 40;", bounds);
    EXPECT_FLOAT_EQ (first, heightOf ("a line", 300.0f));

    const auto larger = (float) script.run ("md.setStyleData(st);", bounds);
    EXPECT_FLOAT_EQ (larger, heightOf ("a line", 300.0f, 40.0f));
    // Guards against a heightOf that ignores its font size, with which both comparisons above
    // could pass without any change.
    EXPECT_GT (larger, first + 10.0f);
    EXPECT_EQ ((int) script.run ("", "md.getStyleData().FontSize"), 40);

    // The object it answers is a new one each time.
    EXPECT_EQ ((int) script.run ("var other = md.getStyleData(); other.FontSize = 10;", "md.getStyleData().FontSize"), 40);
}

TEST (MarkdownObject, AnImageProviderReplacesEveryHelperOfTheRenderer)
{
    MarkdownScript script;
    auto& renderer = script.object().getDrawAction()->renderer;
    // Shows that there are link resolvers to remove; otherwise the empty list further down would
    // prove nothing.
    EXPECT_FALSE (renderer.getLinkResolvers().isEmpty());

    // Even an empty array installs a provider, one with no entries.
    script.run ("md.setImageProvider([]);", "0");
    ASSERT_EQ (renderer.getImageProviders().size(), 1);
    EXPECT_EQ (renderer.getImageProviders()[0]->getId().toString(), "ScriptedImageProvider");
    EXPECT_EQ (dynamic_cast<MarkdownObject::ScriptedImageProvider*> (renderer.getImageProviders()[0])->getNumEntries(), 0);
    EXPECT_TRUE (renderer.getLinkResolvers().isEmpty());

    // A value that is not an array counts as an empty list. The size stays 1 because the new
    // provider takes the place of the old one instead of joining it.
    script.run ("md.setImageProvider(5);", "0");
    ASSERT_EQ (renderer.getImageProviders().size(), 1);
    EXPECT_EQ (dynamic_cast<MarkdownObject::ScriptedImageProvider*> (renderer.getImageProviders()[0])->getNumEntries(), 0);
}

TEST (MarkdownObject, PathEntriesDrawTheirPathSquareInTheirColourAndTheFirstImageWins)
{
    MarkdownScript script;
    script.run (R"(
        var square = Content.createPath();
        square.addRectangle([0, 0, 10, 10]);
        var triangle = Content.createPath();
        triangle.addTriangle([0, 0], [10, 0], [0, 10]);
        md.setImageProvider([
            { "URL": "/images/missing", "Reference": "{PROJECT_FOLDER}nothing.png" },
            { "URL": "/images/missing", "Type": "Path", "Data": square, "Colour": 0xFF00FF00 },
            { "URL": "/images/grey", "Type": "Path", "Data": square.toBase64() },
            { "URL": "/images/triangle", "Type": "Path", "Data": triangle },
            "not an entry"
        ]);)", "0");

    auto* provider = script.object().getDrawAction()->renderer.getImageProviders()[0];
    ASSERT_NE (provider, nullptr);
    // Five elements give four entries: the string is dropped because it is no object, while the
    // entry whose reference yields no image still counts.
    EXPECT_EQ (dynamic_cast<MarkdownObject::ScriptedImageProvider*> (provider)->getNumEntries(), 4);

    const auto imageOf = [&] (const char* url, float width)
    {
        return provider->getImage (MarkdownLink::createWithoutRoot (url), width);
    };

    // The image entry has no image: the next entry of the address draws.
    const auto green = imageOf ("/images/missing", 100.0f);
    ASSERT_TRUE (green.isValid());
    EXPECT_EQ (green.getWidth(), 100);
    EXPECT_EQ (green.getHeight(), 100);
    EXPECT_EQ (green.getPixelAt (50, 50), juce::Colour (0xff00ff00));

    // This entry names no colour, so its path is drawn in 0xff888888. Its data is a Base64 string,
    // where the other path entries pass the path object itself.
    const auto grey = imageOf ("/images/grey", 40.0f);
    EXPECT_EQ (grey.getPixelAt (20, 20), juce::Colour (0xff888888));

    // Scaled from 10 to 100, the triangle covers the points with x + y up to 100: (10, 10) adds up
    // to 20 and is inside, (90, 90) adds up to 180 and is outside.
    const auto triangle = imageOf ("/images/triangle", 100.0f);
    EXPECT_EQ (triangle.getPixelAt (10, 10).getAlpha(), 255);
    EXPECT_EQ (triangle.getPixelAt (90, 90).getAlpha(), 0);

    // An unknown address and a width of 0 both answer an invalid image. A huge width is limited,
    // so 1.0e9 does not lead to an image of that size.
    EXPECT_FALSE (imageOf ("/images/unknown", 100.0f).isValid());
    EXPECT_FALSE (imageOf ("/images/grey", 0.0f).isValid());
    EXPECT_LE (imageOf ("/images/grey", 1.0e9f).getWidth(), (int) MarkdownObject::ScriptedImageProvider::maxImageSize);
}

TEST (MarkdownObject, ARecordedActionStillDrawsAfterTheObjectAndItsScriptAreGone)
{
    // Declared outside the block, so the action and its renderer outlive the script and md.
    DrawActions::MarkdownAction::Ptr action;

    {
        MarkdownScript script;
        script.run ("md.setStyleData({\"textColour\": 0xFFFF0000}); md.setText(\"HHHH\"); md.setTextBounds([0, 0, 200, 40]);", "0");
        action = script.object().getDrawAction();
    }

    // The measure reaches the controller through a weak reference: gone, the font measures.
    action->renderer.setNewText ("HHHH HHHH");
    EXPECT_GT (action->renderer.getHeightForWidth (10.0f), 0.0f);
    EXPECT_GT (countRedPixels (perform (*action, 200, 40)), 30);
}

TEST (MarkdownObjectConcurrency, TheScriptChangesTextAndBoundsWhileTheMessageThreadDraws)
{
    MarkdownScript script;
    auto& object = script.object();
    auto action = object.getDrawAction();
    std::atomic<bool> done { false };

    std::thread scriptSide ([&]
    {
        for (int i = 0; i < 200; ++i)
        {
            // The text is empty whenever i is a multiple of 20, and the widths run from 50 to 149,
            // so the layout keeps changing, empty text included.
            object.setText (juce::String::repeatedString ("word ", i % 20));
            object.setTextBounds (juce::Array<juce::var> { 0, 0, 50 + i % 100, 40 });
        }

        done = true;
    });

    juce::Image image (juce::Image::ARGB, 160, 60, true);

    // The layout waits for the message manager's lock: the loop keeps handing it out.
    while (! done)
    {
        {
            juce::Graphics g (image);
            action->perform (g);
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    // The join has to come before the locals that the thread uses go out of scope; destroying a
    // std::thread that is still joinable would end the program.
    scriptSide.join();
    EXPECT_EQ (object.getTextBounds().getHeight(), 40.0f);
}

TEST (MarkdownObjectConcurrency, TextBoundsLayOutBesideTheMessageThreadPaintingTheSameCharacters)
{
    MarkdownScript script;
    auto& object = script.object();
    // The font of the default style; the test sets no other style on the object, so both threads
    // ask for glyphs of the same font.
    const auto font = MarkdownStyleData().font;

    // Characters above 127 that neither side has loaded: each glyph is loaded by the side
    // that comes first while the other looks it up.
    juce::StringArray words;

    // Builds 100 words of four neighbouring characters each, from 0xc0 to 0x24f: the first holds
    // 0xc0 to 0xc3, the last 0x24c to 0x24f.
    for (juce::juce_wchar c = 0xc0; c < 0x250; c += 4)
    {
        juce::String w;

        for (juce::juce_wchar k = 0; k < 4; ++k)
            w << juce::String::charToString (c + k);

        words.add (w);
    }

    std::atomic<bool> done { false };
    // A plain float is enough: only the thread writes it, and the test reads it after the join,
    // which orders the two.
    float lastHeight = 0.0f;

    std::thread scriptSide ([&]
    {
        for (const auto& w : words)
        {
            object.setText (w + " " + w);
            lastHeight = object.setTextBounds (juce::Array<juce::var> { 0, 0, 300, 40 });
        }

        done = true;
    });

    juce::Image image (juce::Image::ARGB, 300, 40, true);

    for (int i = 0; ! done; ++i)
    {
        {
            juce::Graphics g (image);
            g.setFont (font);
            // The index wraps because this loop may go round more often than there are words.
            g.drawSingleLineText (words[i % words.size()], 0, 30);
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    scriptSide.join();
    EXPECT_GT (lastHeight, 0.0f);
}

} // namespace
} // namespace orvo::markdown_object_tests

namespace orvo::markdown_object_tests
{
namespace
{

TEST (MarkdownObject, APathEntryTooSmallToScaleToItsImageDrawsNothing)
{
    MarkdownScript script;
    // At a width of 32, a side of 1e-39 needs a factor of 3.2e40, above the largest float of about
    // 3.4e38. A side of 1e-30 needs 3.2e31, which still fits.
    juce::Array<juce::var> entries;

    // Fitted into the image, a side of 1e-39 scales by a factor past the float range (whose
    // NaN and infinite bounds overflowed the renderer's integer rectangles); the others fit.
    for (const auto side : { 1.0e-39f, 1.0e-30f, 1.0e-20f })
    {
        juce::Path square;
        square.addRectangle (0.0f, 0.0f, side, side);
        juce::MemoryOutputStream out;
        square.writePathToStream (out);

        auto* entry = new juce::DynamicObject();
        // The side is part of the address, and the lookup below builds the same string again, so
        // the two conversions must stay alike.
        entry->setProperty ("URL", "/images/" + juce::String (side));
        entry->setProperty ("Type", "Path");
        entry->setProperty ("Data", out.getMemoryBlock().toBase64Encoding());
        // The cast keeps the colour positive; as a signed 32-bit number 0xff00ff00 would be
        // negative.
        entry->setProperty ("Colour", (juce::int64) 0xff00ff00);
        // The var shares ownership of the counted DynamicObject, so the raw new needs no delete.
        entries.add (juce::var (entry));
    }

    script.object().setImageProvider (entries);
    auto* provider = script.object().getDrawAction()->renderer.getImageProviders()[0];
    ASSERT_NE (provider, nullptr);

    for (const auto side : { 1.0e-39f, 1.0e-30f, 1.0e-20f })
    {
        const auto image = provider->getImage (MarkdownLink::createWithoutRoot ("/images/" + juce::String (side)), 32.0f);
        ASSERT_TRUE (image.isValid()) << side;
        EXPECT_EQ (image.getWidth(), 32) << side;
        // The image is valid for all three sides and only its content differs. The limit of
        // 1.0e-38 separates 1e-39 from the other two: its centre stays transparent, while the
        // others fill it with green.
        EXPECT_EQ (image.getPixelAt (16, 16), side < 1.0e-38f ? juce::Colour() : juce::Colour (0xff00ff00)) << side;
    }
}

} // namespace
} // namespace orvo::markdown_object_tests

namespace orvo::markdown_object_tests
{
namespace
{

TEST (MarkdownObjectConcurrency, StylesAndImageProvidersChangeWhileTheMessageThreadDraws)
{
    MarkdownScript script;
    auto& object = script.object();
    auto action = object.getDrawAction();
    object.setText ("some words to lay out again and again");
    object.setTextBounds (juce::Array<juce::var> { 0, 0, 120, 60 });

    auto* pathEntry = new juce::DynamicObject();
    pathEntry->setProperty ("URL", "/images/icon");
    pathEntry->setProperty ("Type", "Path");
    pathEntry->setProperty ("Data", "11.t0F..........TF");
    // Made before the thread starts and handed over again in each round, so each call gets the
    // same entry object.
    const juce::Array<juce::var> entries { juce::var (pathEntry) };

    std::atomic<bool> done { false };

    std::thread scriptSide ([&]
    {
        for (int i = 0; i < 100; ++i)
        {
            // Takes a style object, changes its size and sets it again, since the change alone
            // would not reach the renderer. The sizes run from 10 to 21.
            auto style = object.getStyleData();

            if (auto* o = style.getDynamicObject())
                o->setProperty ("FontSize", 10 + i % 12);

            object.setStyleData (style);
            object.setImageProvider (entries);
            object.setText (juce::String::repeatedString ("word ", i % 15));
        }

        done = true;
    });

    juce::Image image (juce::Image::ARGB, 120, 60, true);

    // The thread does not call setTextBounds here, and this loop dispatches no messages. Adding
    // that call to the thread would also need the runDispatchLoopUntil of the other two
    // concurrency tests, because its layout waits for the message manager's lock.
    while (! done)
    {
        juce::Graphics g (image);
        action->perform (g);
    }

    scriptSide.join();
    // A hundred calls of setImageProvider still leave one provider.
    EXPECT_EQ (action->renderer.getImageProviders().size(), 1);
}

} // namespace
} // namespace orvo::markdown_object_tests

namespace orvo::markdown_object_tests
{
namespace
{

TEST (MarkdownObject, ARecordedActionKeepsItsPathImagesAfterTheScriptIsGone)
{
    DrawActions::MarkdownAction::Ptr action;

    {
        MarkdownScript script;
        // The path data is a script object that goes away with the script, so the provider must
        // keep what it needs for drawing by itself.
        script.run (R"(
            var icon = Content.createPath();
            icon.addRectangle([0, 0, 10, 10]);
            md.setImageProvider([{ "URL": "/images/icon", "Type": "Path", "Data": icon, "Colour": 0xFF00FF00 }]);
            md.setText("HHHH"); md.setTextBounds([0, 0, 100, 40]);)", "0");
        action = script.object().getDrawAction();
    }

    // The provider and a copy of it still draw, with no script and no controller behind them.
    auto* provider = action->renderer.getImageProviders()[0];
    ASSERT_NE (provider, nullptr);
    // The caller owns what clone returns, hence the unique_ptr.
    std::unique_ptr<MarkdownParser::ImageProvider> copy (provider->clone (&action->renderer));

    // At a width of 20 the square fills the image, so (10, 10) is its centre.
    for (auto* p : { provider, copy.get() })
        EXPECT_EQ (p->getImage (MarkdownLink::createWithoutRoot ("/images/icon"), 20.0f).getPixelAt (10, 10), juce::Colour (0xff00ff00));

    // The copy was made for the action's renderer, so it is released before the action.
    copy.reset();
    EXPECT_TRUE (perform (*action, 100, 40).isValid());
    // Lets go of the action inside the test body, after the last use of provider, which points
    // into its renderer.
    action = nullptr;
}

} // namespace
} // namespace orvo::markdown_object_tests
