/*
 * Drives an RLottieDevComponent through its accessors and button handlers and judges the outcome
 * from painted pixels, slider and button state, and the text of its document. The fixture cases
 * share an initialised manager and a view sized so that the square of the test animation lands on
 * known pixels. Text enters through loadFromText(), the clipboard or a direct change of the
 * document, and the view is then painted into an image and sampled. The last two cases build their
 * own views, because they need the default size or a manager that failed or is gone.
 */
#include "script_editor/RLottieDevComponent.h"

#include "engine/foundation/compression/ZCompressor.h"

#include "tests/engine/main_controller/support/MiscLottieTestAnimation.h"

#include <gtest/gtest.h>

namespace orvo
{

namespace
{
    using testing::MovingSquare;

    // A size whose player area is a square of three times the animation's size, at x = 5:
    // 330 - 330 / 3 - 28 = 192 high and 197 - 5 = 192 wide.
    constexpr int viewWidth = 197;
    constexpr int viewHeight = 330;
    // The 192 pixel player divided by 3 gives an animation 64 units wide and high. Changing the
    // view size without this factor moves the sampled points off the square.
    constexpr int scale = 3;
    constexpr int playerX = 5;

    // Turns a position in the animation into a pixel of the view. An animationX of 10 gives 5 + 10
    // * 3 = 35. The y value needs no offset because the player starts at the top edge of the view.
    juce::Point<int> squareCentre (int animationX)
    {
        return { playerX + animationX * scale, MovingSquare::y * scale };
    }

    juce::Image paintToImage (juce::Component& c)
    {
        // The image is cleared to transparent first, so a pixel the component does not paint
        // cannot pass for the opaque background.
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        // Painting straight into an image needs no window on the desktop. The flag makes the
        // component paint at full opacity, whatever its own alpha is.
        c.paintEntireComponent (g, true);
        return image;
    }

    // The limits leave room for smoothing at edges and still reject the background, whose channels
    // are all 0x55, that is 85.
    bool isRed (juce::Colour c)
    {
        return c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60;
    }

    const juce::Colour background (0xff555555);

    // Calls init() in the constructor, so a fixture can hold a ready manager as a plain member.
    struct InitialisedManager
    {
        InitialisedManager()            { manager.init(); }
        RLottieManager manager;
    };

    /** A view on an initialised manager at the size above. */
    struct DevView  : public ::testing::Test
    {
        DevView()                       { view.setSize (viewWidth, viewHeight); }

        // Must stay declared before the view: members are built in this order and destroyed in
        // reverse, so the manager is initialised before the view receives its pointer and outlives
        // it.
        InitialisedManager initialised;
        RLottieDevComponent view { &initialised.manager };
    };

    /** The text's compressed form, written without looking at what it holds. */
    juce::String compressText (const juce::String& text)
    {
        // Mode and level come from the manager, so the frame is made with the same settings the
        // manager publishes.
        zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (RLottieManager::compressorMode,
                                                                    RLottieManager::compressionLevel);
        juce::MemoryBlock frame;
        compressor.compress (text, frame);
        // JUCE writes the number of bytes, a dot and then the encoded characters. The malformed
        // texts further down imitate this form.
        return frame.toBase64Encoding();
    }

    int countPixels (const juce::Image& image, const std::function<bool (juce::Colour)>& predicate)
    {
        int n = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += predicate (image.getPixelAt (x, y)) ? 1 : 0;

        return n;
    }
}

//==============================================================================
TEST_F (DevView, LoadedAnimationShowsItsFirstFrameInThePlayer)
{
    view.loadFromText (testing::getMovingSquareAnimation());

    const auto image = paintToImage (view);
    const auto first = squareCentre (MovingSquare::firstX);
    const auto last = squareCentre (MovingSquare::lastX);

    EXPECT_TRUE (isRed (image.getPixelAt (first.x, first.y)));
    // The square's last position must still be bare, which rules out a player that shows a later
    // frame or draws several at once.
    EXPECT_EQ (image.getPixelAt (last.x, last.y), background);
    // This factor is a property of the animation object and differs from the magnification of 3
    // that squareCentre() uses for pixels in the view.
    EXPECT_EQ (view.getPlayer().getAnimation()->getScaleFactor(), 2.0f);
    EXPECT_TRUE (view.getDocument().getAllContent().contains ("\n"));
}

TEST_F (DevView, TimelineShowsTheFrameItPointsTo)
{
    struct Case { double position; int squareX; int emptyX; };
    // The end comes first because the slider already stands at 0.0 after loading, and a JUCE
    // slider sends no notification when its value stays the same. Starting with 0.0 would check
    // the loaded frame again, not a move.
    const Case cases[] = {
        { 1.0, MovingSquare::lastX,  MovingSquare::firstX },
        { 0.0, MovingSquare::firstX, MovingSquare::lastX },
    };

    view.loadFromText (testing::getMovingSquareAnimation());

    for (const auto& c : cases)
    {
        // The synchronous notification runs the slider's listeners before setValue() returns, so
        // the picture below already has the new frame.
        view.getTimeline().setValue (c.position, juce::sendNotificationSync);

        const auto image = paintToImage (view);
        const auto shown = squareCentre (c.squareX);
        const auto empty = squareCentre (c.emptyX);

        EXPECT_TRUE (isRed (image.getPixelAt (shown.x, shown.y))) << c.position;
        EXPECT_EQ (image.getPixelAt (empty.x, empty.y), background) << c.position;
    }
}

TEST_F (DevView, PlayingDisablesTheEditorAndTimelineStopsIt)
{
    view.loadFromText (testing::getMovingSquareAnimation());
    auto& play = view.getPlayButton();

    play.setToggleState (true, juce::sendNotificationSync);

    EXPECT_FALSE (view.getEditor().isEnabled());
    EXPECT_TRUE (view.isTimerRunning());
    EXPECT_EQ (view.getTimerInterval(), RLottieDevComponent::timerIntervalMs);
    EXPECT_TRUE (view.getPlayer().isPlaying());
    EXPECT_EQ (play.getButtonText(), "Stop");

    // Moving the slider with a notification counts as the user taking over: it has to release the
    // play button and undo everything checked above.
    view.getTimeline().setValue (0.5, juce::sendNotificationSync);

    EXPECT_FALSE (play.getToggleState());
    EXPECT_EQ (play.getButtonText(), "Play");
    EXPECT_TRUE (view.getEditor().isEnabled());
    EXPECT_FALSE (view.isTimerRunning());
    EXPECT_FALSE (view.getPlayer().isPlaying());
    EXPECT_EQ (view.getPlayer().getAnimation()->getCurrentFrame(), MovingSquare::numFrames / 2);
}

TEST_F (DevView, TimerMovesTheTimelineOnlyWhilePlaying)
{
    view.loadFromText (testing::getMovingSquareAnimation());
    auto& timeline = view.getTimeline();

    // Moves the player behind the timeline's back. With the play button off, the callback must
    // leave the slider at 0.0 and not copy the 0.3.
    view.getPlayer().setFrameNormalised (0.3);
    view.timerCallback();
    EXPECT_EQ (timeline.getValue(), 0.0);

    view.getPlayButton().setToggleState (true, juce::sendNotificationSync);
    // No message loop runs between these calls, so the started timer cannot fire by itself and the
    // callback below is the one that moves the slider.
    view.getPlayer().setFrameNormalised (0.7);
    view.timerCallback();

    // The slider snaps to steps of 0.001, and 0.7 is one of them up to floating point rounding.
    // The tolerance covers that rounding but is far smaller than a step.
    EXPECT_NEAR (timeline.getValue(), 0.7, 1.0e-9);
    EXPECT_TRUE (view.getPlayButton().getToggleState()) << "the timer must not stop playback";
    EXPECT_TRUE (view.getPlayer().isPlaying());
}

TEST_F (DevView, PlaybackAdvancesTheTimelineThroughTheMessageLoop)
{
    view.loadFromText (testing::getMovingSquareAnimation());
    view.getPlayButton().setToggleState (true, juce::sendNotificationSync);

    // Upper bound for the wait. The loop normally ends with the first move of the slider, and if
    // none comes within two seconds the check after it fails instead of hanging.
    const auto end = juce::Time::getMillisecondCounter() + 2000;

    // Timer callbacks are delivered by the message loop, so it has to be run here in short slices;
    // merely sleeping would leave the slider at zero.
    while (view.getTimeline().getValue() == 0.0 && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_GT (view.getTimeline().getValue(), 0.0);
    EXPECT_TRUE (view.getPlayButton().getToggleState());
}

//==============================================================================
TEST_F (DevView, CompressedTextLoadsBackFromTheClipboardAsTheSameJson)
{
    // The clipboard is the X server's: without a display there is none to hand text to.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display";

    // A number with more decimals than the writer keeps, to see the rounding both ways agree.
    const auto animation = testing::getMovingSquareAnimation().replace ("\"fr\":25", "\"fr\":25.123456789012345678");

    juce::SystemClipboard::copyTextToClipboard (animation);
    // Invokes the handler directly, which runs it at once without a mouse event or a trip through
    // the message loop.
    view.getLoadButton().onClick();
    const auto shownJson = view.getDocument().getAllContent();
    ASSERT_TRUE (shownJson.startsWith ("{"));

    view.getCompressButton().onClick();
    const auto compressed = view.getDocument().getAllContent();

    EXPECT_FALSE (compressed.startsWith ("{"));
    EXPECT_FALSE (compressed.containsChar ('\n'));
    // The expected text is the shown JSON parsed and printed again on one line with at most 15
    // decimals. Another decimal limit in the compressing code would show up in the long frame
    // rate.
    EXPECT_EQ (RLottieManager::decompressIfNeeded (compressed),
               juce::JSON::toString (juce::JSON::parse (shownJson), true, 15));

    // Empties the document so that the final comparison cannot pass on text left over from the
    // first load.
    view.getDocument().replaceAllContent ({});
    juce::SystemClipboard::copyTextToClipboard (compressed);
    view.getLoadButton().onClick();

    EXPECT_EQ (view.getDocument().getAllContent(), shownJson);

    const auto image = paintToImage (view);
    const auto first = squareCentre (MovingSquare::firstX);
    EXPECT_TRUE (isRed (image.getPixelAt (first.x, first.y))) << "the player loads the compressed form too";
}

TEST_F (DevView, CompressLeavesADocumentThatIsNotJsonAsItIs)
{
    // Covers an empty document, JSON cut off inside an object or an array, and plain words.
    // Compressing must not cost the user an unfinished edit.
    const char* texts[] = { "", "{\"v\": ", "half an edit", "[1, 2" };

    for (auto* text : texts)
    {
        view.getDocument().replaceAllContent (text);
        view.compressDocument();
        EXPECT_EQ (view.getDocument().getAllContent(), juce::String (text)) << text;
    }
}

TEST_F (DevView, TextThatIsNoAnimationEmptiesEditorAndPlayer)
{
    // The 11 bytes exclude the terminating zero. Encoded, they form valid base64 whose content is
    // no zstd frame.
    juce::MemoryBlock notZstd ("plain bytes", 11);
    // Overwrites four encoded characters of a real frame. With a two-digit byte count, index 3 is
    // the first character after the dot, so the damage hits the start of the frame.
    const auto compressedNonsense = RLottieDevComponent::compressAnimationJson ("[1, 2, 3]").replaceSection (3, 4, "AAAA");

    // The entries fail at different stages: as JSON, as base64 with a byte count that does not
    // match its data, as a zstd frame, or through nesting. The last one is balanced and therefore
    // well-formed JSON, so only its depth or its lack of animation data can rule it out.
    const juce::String texts[] = {
        "",
        "not an animation",
        "{\"v\": \"5.5.2\", ",
        "12.AAAA",
        "999999999999.QUJD",
        notZstd.toBase64Encoding(),
        compressedNonsense,
        juce::String::repeatedString ("[", 100000),
        juce::String::repeatedString ("{\"a\":", 5000) + "1" + juce::String::repeatedString ("}", 5000),
    };

    for (const auto& text : texts)
    {
        // A good animation goes in before each bad text, so the checks see the old content being
        // removed and not a view that was empty from the start.
        view.loadFromText (testing::getMovingSquareAnimation());
        view.loadFromText (text);

        EXPECT_EQ (view.getDocument().getAllContent(), juce::String()) << text.substring (0, 40);

        auto* animation = view.getPlayer().getAnimation();
        // Either having no animation object or having an invalid one counts as empty; the pixel
        // count then confirms that the old square is gone.
        EXPECT_TRUE (animation == nullptr || ! animation->isValid()) << text.substring (0, 40);
        EXPECT_EQ (countPixels (paintToImage (view), isRed), 0) << text.substring (0, 40);
    }
}

TEST_F (DevView, TextLongerThanTheViewTakesIsRefusedAlsoWhenItsCompressedFormIsSmall)
{
    // The animation padded with white space to a given length: a few kilobytes compressed.
    const auto padded = [] (size_t numBytes)
    {
        const auto animation = testing::getMovingSquareAnimation();
        const auto padding = (int) (numBytes - animation.getNumBytesAsUTF8());
        // Drops the closing brace, adds the spaces and puts the brace back, so the padding sits
        // between tokens and the JSON stays valid. The length works out as (n - 1) + (numBytes -
        // n) + 1 = numBytes, given one-byte characters at the end.
        return animation.dropLastCharacters (1) + juce::String::repeatedString (" ", padding) + "}";
    };

    struct Case { size_t numBytes; bool compressed; bool loads; };
    // The limit is inclusive: exactly maxTextBytes loads and one byte more is refused. The
    // compressed pair differs by that same single byte after expansion, so the limit has to apply
    // to the expanded text.
    const Case cases[] = {
        { RLottieDevComponent::maxTextBytes,     false, true },
        { RLottieDevComponent::maxTextBytes + 1, false, false },
        { RLottieDevComponent::maxTextBytes,     true,  true },
        { RLottieDevComponent::maxTextBytes + 1, true,  false },
    };

    for (const auto& c : cases)
    {
        const auto json = padded (c.numBytes);
        ASSERT_EQ (json.getNumBytesAsUTF8(), c.numBytes);

        // compressText() keeps the padding. The Compress button's result expands to JSON printed
        // anew, which would lose the spaces and with them the size under test.
        const auto pasted = c.compressed ? compressText (json) : json;

        if (c.compressed)
        {
            EXPECT_LT (pasted.length(), 100000);
        }

        view.loadFromText (pasted);

        const auto* animation = view.getPlayer().getAnimation();
        const auto loaded = animation != nullptr && animation->isValid();

        EXPECT_EQ (view.getDocument().getAllContent().isNotEmpty(), c.loads) << c.numBytes << " " << c.compressed;
        EXPECT_EQ (loaded, c.loads) << c.numBytes << " " << c.compressed;
    }
}

TEST_F (DevView, EditorShowsTheLoadedJsonReadablyOnItsDarkBackground)
{
    view.loadFromText (testing::getMovingSquareAnimation());

    // The editor lays out its lines on the message loop.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    const auto editorArea = view.getEditor().getBounds();
    // Clipping makes pixel positions relative to the editor, so the controls and the player cannot
    // add to the count of bright pixels.
    const auto image = paintToImage (view).getClippedImage (editorArea);

    // At this view size the editor is 197 by 110, so the sampled point is (167, 105), near the
    // bottom right corner.
    EXPECT_EQ (image.getPixelAt (editorArea.getWidth() - 30, editorArea.getHeight() - 5), juce::Colour (0xff333333));
    // The background 0x33 has a brightness of 0.2, so pixels above 0.6 come from light text.
    EXPECT_GT (countPixels (image, [] (juce::Colour p) { return p.getBrightness() > 0.6f; }), 200);
}

TEST_F (DevView, ApplyChangesPlaysTheEditedJson)
{
    view.loadFromText (testing::getMovingSquareAnimation());

    // The fill colour [1, 0, 0, 1] becomes blue.
    auto json = juce::JSON::parse (view.getDocument().getAllContent());
    // Relies on the fill being the second item of the first group in the test animation. The
    // returned object is shared with json, so setting its property changes the tree that is
    // printed below.
    auto* fill = json["layers"][0]["shapes"][0]["it"][1].getDynamicObject();
    ASSERT_NE (fill, nullptr);
    fill->setProperty ("c", juce::JSON::parse ("{\"a\":0,\"k\":[0,0,1,1]}"));
    view.getDocument().replaceAllContent (juce::JSON::toString (json));

    view.getApplyButton().onClick();

    const auto image = paintToImage (view);
    const auto first = squareCentre (MovingSquare::firstX);
    const auto pixel = image.getPixelAt (first.x, first.y);

    EXPECT_GT (pixel.getBlue(), 200);
    EXPECT_LT (pixel.getRed(), 60);
}

//==============================================================================
TEST (RLottieDevComponent, ControlsSitInTheirRowAboveTheEditor)
{
    InitialisedManager initialised;
    RLottieDevComponent view (&initialised.manager);

    struct Case { juce::Component* c; juce::Rectangle<int> bounds; };
    // Worked out for 800 by 600: the editor takes the lower third, 600 / 3 = 200, and the 28 pixel
    // row sits above it at 400 - 28 = 372. The timeline fills the gap between the buttons at 200
    // and 640 with 5 pixels free on each side, hence 205 and 430, and is inset by 2 vertically.
    const Case cases[] = {
        { &view.getEditor(),         { 0, 400, 800, 200 } },
        { &view.getLoadButton(),     { 0, 372, 100, 28 } },
        { &view.getApplyButton(),    { 100, 372, 100, 28 } },
        { &view.getCompressButton(), { 720, 372, 80, 28 } },
        { &view.getPlayButton(),     { 640, 372, 80, 28 } },
        { &view.getTimeline(),       { 205, 374, 430, 24 } },
        { &view.getPlayer(),         { 5, 0, 795, 372 } },
    };

    // No size was set here, so the view must take its default size in its constructor.
    EXPECT_EQ (view.getBounds(), juce::Rectangle<int> (0, 0, 800, 600));

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.c->getBounds(), c.bounds) << c.c->getName();
        EXPECT_TRUE (c.c->isVisible()) << c.c->getName();
    }

    EXPECT_EQ (view.getTimeline().getSliderStyle(), juce::Slider::LinearBar);
    EXPECT_EQ (view.getTimeline().getInterval(), 0.001);
    EXPECT_EQ (view.getTimeline().getMaximum(), 1.0);
}

TEST (RLottieDevComponent, ManagerThatFailedOrIsGoneLeavesOnlyTheBackground)
{
    // Has no init() call, unlike the managers used above.
    RLottieManager failed;
    auto gone = std::make_unique<RLottieManager>();
    gone->init();
    // Has to be taken while the manager is alive. It turns null when the manager is deleted on the
    // next line.
    juce::WeakReference<RLottieManager> goneReference (gone.get());
    gone = nullptr;

    struct Case { const char* name; juce::WeakReference<RLottieManager> manager; bool showsText; };
    const Case cases[] = {
        { "failed", &failed, true },
        { "gone", goneReference, false },
    };

    for (const auto& c : cases)
    {
        RLottieDevComponent view (c.manager);

        for (auto* child : view.getChildren())
            EXPECT_FALSE (child->isVisible()) << c.name;

        const auto image = paintToImage (view);
        const auto isWhite = [] (juce::Colour p) { return p.getBrightness() > 0.9f; };
        const auto isBackground = [] (juce::Colour p) { return p == background; };

        const auto white = countPixels (image, isWhite);
        const auto grey = countPixels (image, isBackground);

        if (c.showsText)
        {
            EXPECT_GT (white, 20) << c.name;

            // Grows into the smallest rectangle around all white pixels, which locates the message
            // without knowing its wording or font.
            juce::Rectangle<int> textArea;

            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (isWhite (image.getPixelAt (x, y)))
                        textArea = textArea.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : textArea.getUnion ({ x, y, 1, 1 });

            // In the default view the centre is (400, 300). The 4 pixels allow for glyph shapes
            // that do not fill their line evenly.
            EXPECT_NEAR (textArea.getCentreX(), view.getWidth() / 2, 4) << c.name;
            EXPECT_NEAR (textArea.getCentreY(), view.getHeight() / 2, 4) << c.name;
        }
        else
        {
            // Every pixel must match exactly, so with the manager gone not even a faint message
            // may appear.
            EXPECT_EQ (grey, image.getWidth() * image.getHeight()) << c.name;
        }
    }
}

} // namespace orvo
