/*
 * Feeds hand-made mouse events to the code map of a FullEditor and checks the hover preview and
 * the context menu that result. MapRig builds document, editor and map in a fixed layout, so
 * positions can be given as exact pixels. A mouse move opens or moves the preview, an exit or a
 * click closes it, and menu choices mostly go straight to performMenuResult without a menu being
 * shown. Fades and real menus depend on timers and messages, so their tests run the message loop
 * until a condition holds or the time is up.
 */
#include "ui/code_editor/full/FullEditor.h"
#include "tests/ui/code_editor/EditorTestRig.h"
#include "ui/data_editors/PopupLookAndFeel.h"

#include <gtest/gtest.h>
#include <functional>

using mcl::CodeMap;
using mcl::FullEditor;

namespace
{
    /** A full editor of 900 x 600 (the preview then keeps a 1.5 aspect ratio with whole-pixel
        sizes) at an offset inside its parent, with the code map switched on. Rows 0-99 hold
        only a keyword, rows 100-199 a string literal.
    */
    struct MapRig  : public juce::Component,
                     public orvo::TopLevelWindowWithKeyMappings
    {
        MapRig() : MapRig (standardText()) {}

        explicit MapRig (const juce::String& text)
        {
            code.replaceAllContent (text);
            code.clearUndoHistory();
            // Built from the inside out: the text document works on code and the editor on the
            // text document, so they have to be taken down in the opposite order.
            doc = std::make_unique<mcl::TextDocument> (code);
            full = std::make_unique<FullEditor> (*doc);
            addAndMakeVisible (*full);
            setSize (940, 620);
            full->setBounds (20, 10, 900, 600);
            FullEditor::registerKeyCommands (full.get());
            full->editor.setLanguageManager (new mcl::testing::ScriptLanguage());
            // The toggle is set without a notification, so resized() is called by hand to lay the
            // map out. The map then takes the right 150 of the 900 pixels, below a strip of 32:
            // (750, 32, 150, 568).
            full->mapButton.setToggleState (true, juce::dontSendNotification);
            full->resized();
            map().updateMapLines ({ 0, 20 });
        }

        ~MapRig() override
        {
            // Running fades are stopped first, without jumping to their end, so the desktop's
            // shared animator has nothing left to move when the editor and its preview are
            // deleted.
            juce::Desktop::getInstance().getAnimator().cancelAllAnimations (false);
            full.reset();
            doc.reset();
        }

        static juce::String standardText()
        {
            juce::String text;

            for (int i = 0; i < 200; ++i)
                text << (i < 100 ? "int;\n" : "\"text\";\n");

            return text;
        }

        juce::File getKeyPressSettingFile() const override { return {}; }

        CodeMap& map() { return full->codeMap; }

        // The y is relative to the map, and x is 75, the middle of a map 150 pixels wide. Press
        // and current position are the same and the drag flag is false, so the event reads as a
        // single click or a plain move.
        juce::MouseEvent mouseAt (float y, juce::ModifierKeys mods = {})
        {
            auto source = juce::Desktop::getInstance().getMainMouseSource();
            auto now = juce::Time::getCurrentTime();
            juce::Point<float> p (75.0f, y);
            return juce::MouseEvent (source, p, mods, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                     &map(), &map(), now, p, now, 1, false);
        }

        // Looks through the editor's children instead of asking getPreview(), so a preview the map
        // has let go of but not removed is found as well.
        int numPreviewChildren() const
        {
            int n = 0;

            for (auto* c : full->getChildren())
                n += dynamic_cast<CodeMap::HoverPreview*> (c) != nullptr ? 1 : 0;

            return n;
        }

        juce::CodeDocument code;
        std::unique_ptr<mcl::TextDocument> doc;
        std::unique_ptr<FullEditor> full;
    };

    juce::Colour schemeColour (CodeMap& map, int type)
    {
        return map.getColourScheme()->types.getReference (type).colour;
    }

    /** Pixels within a small distance of the colour, and the leftmost such column. */
    std::pair<int, int> countPixels (const juce::Image& image, juce::Colour c)
    {
        // The image width is no valid column, so it serves as the answer when no pixel matches.
        int n = 0, left = image.getWidth();

        for (int y = 0; y < image.getHeight(); ++y)
        {
            for (int x = 0; x < image.getWidth(); ++x)
            {
                auto p = image.getPixelAt (x, y);

                // The differences in red, green and blue are added up and alpha is left out. Being
                // off by 10, 15 and 10 gives 35 and counts; 20, 10 and 10 gives 40 and does not.
                if (std::abs (p.getRed() - c.getRed()) + std::abs (p.getGreen() - c.getGreen())
                      + std::abs (p.getBlue() - c.getBlue()) < 40)
                {
                    ++n;
                    left = juce::jmin (left, x);
                }
            }
        }

        return { n, left };
    }

    juce::Image paintPreview (CodeMap::HoverPreview& p)
    {
        // Painting straight into an image leaves the component's own alpha out, so a preview that
        // has just begun to fade in still gives its full colours. The image starts transparent,
        // which lets a test read the alpha of the painted background.
        juce::Image image (juce::Image::ARGB, p.getWidth(), p.getHeight(), true);
        juce::Graphics g (image);
        p.paint (g);
        return image;
    }
}

TEST (CodeMap, HoverOpensAPreviewLeftOfTheMapThatFollowsTheMouse)
{
    // JUCE's components and timers need the message manager, so each test creates it before the
    // rig.
    juce::MessageManager::getInstance();
    MapRig r;
    auto& map = r.map();
    ASSERT_EQ (map.getBounds(), juce::Rectangle<int> (750, 32, 150, 568));
    ASSERT_EQ (map.getPreview(), nullptr);

    // Width min(900 / 3, 600, 900 - 150) = 300, height 300 / 1.5 = 200; the top follows the
    // mouse's relative height over the 400 pixels left.
    struct Case { float y; int top; };
    // In the last case 142 is a quarter of the map's 568 pixels, so the top lies at a quarter of
    // 400, which is 100. It also moves the preview back up after it had reached the bottom.
    const Case cases[] = { { 0.0f, 0 }, { 284.0f, 200 }, { 568.0f, 400 }, { 142.0f, 100 } };

    for (auto& c : cases)
    {
        auto e = r.mouseAt (c.y);
        // getPreviewBounds answers in the coordinates of the editor's parent, so the editor's
        // offset is included: 450 + 20 = 470 across and 10 + c.top down. The preview component is
        // placed inside the editor, hence 450 and c.top further down.
        EXPECT_EQ (map.getPreviewBounds (e), juce::Rectangle<int> (470, 10 + c.top, 300, 200)) << c.y;

        map.mouseMove (e);
        auto* preview = map.getPreview();
        ASSERT_NE (preview, nullptr);
        EXPECT_EQ (preview->getParentComponent(), r.full.get()) << "a child of the map's parent";
        EXPECT_EQ (preview->getBounds(), juce::Rectangle<int> (450, c.top, 300, 200)) << c.y;
        EXPECT_EQ (preview->getRight(), map.getX());
        EXPECT_EQ (preview->getCentreRow(), map.getLineNumberFromY (c.y));
        EXPECT_EQ (r.numPreviewChildren(), 1) << "moving reuses the one preview";
    }

    // The rows around the centre fill the preview's height at the document's font height.
    auto* preview = map.getPreview();
    // Half the number of rows that fit. With a font height of 20, for instance, 10 rows fit and d
    // is 5: centre 50 gives rows 45 to 55. Centre 1 would give -4 to 6, so the range is moved to
    // start at 0 and keeps its length of 10.
    const auto d = 200.0f / r.doc->getFontHeight() * 0.5f;
    preview->setCentreRow (50);
    EXPECT_EQ (preview->getRows(), juce::Range<int> ((int) (50.0f - d), (int) (50.0f + d)));
    preview->setCentreRow (1);
    EXPECT_EQ (preview->getRows().getStart(), 0);
    EXPECT_EQ (preview->getRows().getLength(), (int) (1.0f + d) - (int) (1.0f - d));

    // The map lets go of the preview here, so the pointer taken above is not used again and the
    // map is asked anew.
    map.mouseExit (r.mouseAt (100.0f));
    EXPECT_EQ (map.getPreview(), nullptr);
    EXPECT_EQ (r.numPreviewChildren(), 0);
}

TEST (CodeMap, PreviewFadesInWhereTheMouseLastWas)
{
    juce::MessageManager::getInstance();
    MapRig r;
    auto& map = r.map();
    auto& animator = juce::Desktop::getInstance().getAnimator();

    map.mouseMove (r.mouseAt (0.0f));
    auto* preview = map.getPreview();
    ASSERT_NE (preview, nullptr);
    EXPECT_TRUE (preview->isVisible());
    EXPECT_LT (preview->getAlpha(), 0.5f);
    EXPECT_TRUE (animator.isAnimating (preview));

    // Moving while the fade runs: the fade's end must not put the preview back at its start.
    map.mouseMove (r.mouseAt (284.0f));
    // Some of the fade may have run by now, so half of the 600 ms is demanded rather than all of
    // it.
    const auto start = juce::Time::getMillisecondCounter();
    // The animator advances on a timer, so the alpha would stay put without a running message
    // loop. The limit of 3000 ms keeps a stuck fade from hanging the test.
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return ! animator.isAnimating (preview); }, 3000));
    EXPECT_GE (juce::Time::getMillisecondCounter() - start, 300u) << "fades in over 600 ms";
    EXPECT_EQ (preview->getAlpha(), 1.0f);
    // The top is 200, which belongs to the second mouse position at 284, and not 0, where the fade
    // began.
    EXPECT_EQ (preview->getBounds(), juce::Rectangle<int> (450, 200, 300, 200));
}

TEST (CodeMap, PreviewIsClosedByAClickAndNeedsTheSettingAndAFullEditor)
{
    juce::MessageManager::getInstance();
    MapRig r;
    auto& map = r.map();

    map.mouseMove (r.mouseAt (100.0f));
    ASSERT_NE (map.getPreview(), nullptr);
    // The press alone has to close the preview; the release after the checks completes the click.
    map.mouseDown (r.mouseAt (100.0f, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (map.getPreview(), nullptr);
    EXPECT_EQ (r.numPreviewChildren(), 0);
    map.mouseUp (r.mouseAt (100.0f, juce::ModifierKeys::leftButtonModifier));

    map.hoverPreviewEnabled = false;
    map.mouseMove (r.mouseAt (100.0f));
    EXPECT_EQ (map.getPreview(), nullptr);

    // A map outside any full editor has no place to put a preview.
    juce::Component holder;
    CodeMap loose (*r.doc);
    holder.setSize (300, 300);
    holder.addAndMakeVisible (loose);
    loose.setBounds (150, 0, 150, 300);
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    auto now = juce::Time::getCurrentTime();
    // mouseAt addresses the rig's own map, so the loose map needs an event built for it.
    juce::MouseEvent e (source, { 10.0f, 10.0f }, {}, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                        &loose, &loose, now, { 10.0f, 10.0f }, now, 1, false);
    loose.mouseMove (e);
    EXPECT_EQ (loose.getPreview(), nullptr);
    EXPECT_TRUE (loose.getPreviewBounds (e).isEmpty());
}

TEST (CodeMap, PreviewPaintsTheHoveredRowsColouredAtTwoThirdsSize)
{
    juce::MessageManager::getInstance();
    MapRig r;
    auto& map = r.map();
    const auto keyword = schemeColour (map, juce::CPlusPlusCodeTokeniser::tokenType_keyword);
    const auto string = schemeColour (map, juce::CPlusPlusCodeTokeniser::tokenType_string);
    // With equal colours the pixel counts below could not tell keywords from strings.
    ASSERT_NE (keyword, string);

    map.mouseMove (r.mouseAt (0.0f));
    auto* preview = map.getPreview();
    ASSERT_NE (preview, nullptr);
    ASSERT_EQ (preview->getRows().getStart(), 0);

    auto top = paintPreview (*preview);
    // Column 4 lies between the outline and the text, which starts at column 5 or later, so this
    // pixel is bare background.
    auto bg = top.getPixelAt (4, 100);
    EXPECT_NEAR (bg.getRed(), 0x33, 2) << bg.toDisplayString (true);
    EXPECT_NEAR (bg.getAlpha(), 0xEE, 2) << bg.toDisplayString (true);
    // The outline's one pixel straddles two columns, each half covered.
    EXPECT_GT (top.getPixelAt (1, 100).getRed(), 0x60) << "the white outline";

    // The keyword rows are coloured by the preview itself (the editor never painted them), and
    // the text starts 10 document units, two thirds of that in pixels, inside the preview.
    auto [keywordPixels, keywordLeft] = countPixels (top, keyword);
    EXPECT_GT (keywordPixels, 20);
    // Two thirds of 10 is about 6.7. The range from 5 to 9 leaves room for the shape of the first
    // letter and its smoothed edge.
    EXPECT_GE (keywordLeft, 5);
    EXPECT_LE (keywordLeft, 9);
    EXPECT_EQ (countPixels (top, string).first, 0);

    map.mouseMove (r.mouseAt (568.0f));
    // The strings begin at row 100, so a range that starts at 150 or later cannot contain a
    // keyword row.
    ASSERT_GE (preview->getRows().getStart(), 150);
    auto bottom = paintPreview (*preview);
    EXPECT_GT (countPixels (bottom, string).first, 20);
    EXPECT_EQ (countPixels (bottom, keyword).first, 0);
}

namespace
{
    struct MenuItem { juce::String text; int id; bool ticked; };

    std::vector<MenuItem> menuItems (const juce::PopupMenu& m)
    {
        std::vector<MenuItem> items;

        // Reads the entries from the menu object, so texts, IDs and ticks can be checked without
        // opening a window.
        for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
            items.push_back ({ it.getItem().text, it.getItem().itemID, it.getItem().isTicked });

        return items;
    }
}

TEST (CodeMap, MenuTicksTheCurrentWidthAndHoverSetting)
{
    juce::MessageManager::getInstance();
    MapRig r;
    auto& map = r.map();

    struct Case { int width; bool hover; bool small, normal; };
    // Small stands for 75 pixels and normal for 150. A width of 100 matches neither, so neither
    // entry is ticked.
    const Case cases[] = { { 150, true, false, true }, { 75, true, true, false },
                           { 100, false, false, false }, { 150, false, false, true } };

    for (const auto& c : cases)
    {
        map.setSize (c.width, map.getHeight());
        map.hoverPreviewEnabled = c.hover;
        const auto items = menuItems (map.createMenu());

        ASSERT_EQ (items.size(), 3u);
        EXPECT_EQ (items[0].text, "Small Width");
        EXPECT_EQ (items[1].text, "Normal Width");
        EXPECT_EQ (items[2].text, "Enable Hover Preview");

        // The IDs start at 1 because JUCE reports 0 for a menu that is closed without a choice.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (items[(size_t) i].id, i + 1);

        EXPECT_EQ (items[0].ticked, c.small) << c.width;
        EXPECT_EQ (items[1].ticked, c.normal) << c.width;
        EXPECT_EQ (items[2].ticked, c.hover);
    }
}

TEST (CodeMap, MenuWidthChoicesResizeTheMapInTheFullEditorAndAreSaved)
{
    juce::MessageManager::getInstance();
    MapRig r;
    auto& map = r.map();
    juce::TemporaryFile settings (".json");
    // Points the editor at a temporary file, which the width choices below then write to. The map
    // is switched on and laid out again after the load, so the test starts from known bounds.
    r.full->loadSettings (settings.getFile());
    r.full->mapButton.setToggleState (true, juce::dontSendNotification);
    r.full->resized();

    ASSERT_EQ (map.getBounds(), juce::Rectangle<int> (750, 32, 150, 568));

    map.performMenuResult (1);
    // The right edge stays at 900: with half the width, the left edge moves from 750 to 825.
    EXPECT_EQ (map.getBounds(), juce::Rectangle<int> (825, 32, 75, 568));
    // The file is parsed anew right after the choice, so the setting has to be on disk by the time
    // performMenuResult returns.
    EXPECT_EQ ((int) juce::JSON::parse (settings.getFile())["MapWidth"], 75);
    EXPECT_TRUE (menuItems (map.createMenu())[0].ticked);

    map.performMenuResult (2);
    EXPECT_EQ (map.getBounds(), juce::Rectangle<int> (750, 32, 150, 568));
    EXPECT_EQ ((int) juce::JSON::parse (settings.getFile())["MapWidth"], 150);
    EXPECT_TRUE (menuItems (map.createMenu())[1].ticked);

    // A dismissed menu changes nothing.
    map.performMenuResult (0);
    EXPECT_EQ (map.getWidth(), 150);
}

TEST (CodeMap, MenuHoverChoiceTogglesThePreviewAndIsSaved)
{
    juce::MessageManager::getInstance();
    MapRig r;
    auto& map = r.map();
    juce::TemporaryFile settings (".json");
    r.full->loadSettings (settings.getFile());

    // The same ID flips the setting each time: off here, on again further down.
    map.performMenuResult (3);
    EXPECT_FALSE (map.hoverPreviewEnabled);
    EXPECT_FALSE ((bool) juce::JSON::parse (settings.getFile())["EnableHover"]);
    EXPECT_FALSE (menuItems (map.createMenu())[2].ticked);
    map.mouseMove (r.mouseAt (100.0f));
    EXPECT_EQ (map.getPreview(), nullptr);
    EXPECT_EQ (r.numPreviewChildren(), 0);
    map.mouseExit (r.mouseAt (100.0f));

    map.performMenuResult (3);
    EXPECT_TRUE (map.hoverPreviewEnabled);
    EXPECT_TRUE ((bool) juce::JSON::parse (settings.getFile())["EnableHover"]);
    map.mouseMove (r.mouseAt (100.0f));
    EXPECT_NE (map.getPreview(), nullptr);
}

TEST (CodeMapOnScreen, RightClickShowsTheMenuWithoutChangingAnything)
{
    juce::MessageManager::getInstance();
    MapRig r;
    // The rig goes on the desktop because this test opens a real menu window instead of calling
    // performMenuResult.
    r.addToDesktop (0);
    r.setVisible (true);
    auto& map = r.map();

    map.mouseDown (r.mouseAt (100.0f, juce::ModifierKeys::rightButtonModifier));

    auto runUntil = [] (std::function<bool()> done)
    {
        // At most 100 rounds of 10 ms, about a second. It gives up without a report, so the
        // expectation after each call checks the condition once more.
        for (int i = 0; i < 100 && ! done(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    };

    runUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; });
    EXPECT_NE (juce::Component::getCurrentlyModalComponent(), nullptr);

    // The menu is gone only once messages have been handled, hence the second wait.
    juce::PopupMenu::dismissAllActiveMenus();
    runUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; });
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_EQ (map.getWidth(), 150);
    EXPECT_TRUE (map.hoverPreviewEnabled);
    r.removeFromDesktop();
}

TEST (CodeMap, PreviewCopesWithEmptyTinyAndHugeDocumentsAndRowsPastTheEnd)
{
    juce::MessageManager::getInstance();
    // Far more rows than the map has pixels: 300000 over a height of 568.
    const auto huge = juce::String::repeatedString ("x;\n", 300000);
    const juce::String texts[] = { {}, "int a;", "int a;\nint b;", huge };

    for (auto& text : texts)
    {
        MapRig r (text);
        auto& map = r.map();
        const auto numLines = r.code.getNumLines();

        // The last three lie outside the map's 568 pixels. Taken as they are, -50 would put the
        // top at -50 / 568 * 400, about -35, and 900 would put it at about 634, while 400 is the
        // lowest place that keeps the preview inside.
        for (float y : { 0.0f, 284.0f, 567.0f, 900.0f, 1.0e6f, -50.0f })
        {
            map.mouseMove (r.mouseAt (y));
            auto* preview = map.getPreview();
            ASSERT_NE (preview, nullptr) << numLines << " " << y;
            EXPECT_GE (preview->getRows().getStart(), 0) << numLines << " " << y;
            EXPECT_FALSE (preview->getBounds().isEmpty()) << numLines << " " << y;
            EXPECT_TRUE (r.full->getLocalBounds().contains (preview->getBounds()))
                << "an event beyond the map keeps the preview inside the editor: " << y;
            paintPreview (*preview);
        }

        // Resizing the editor while the preview shows: the next move fits it to the new size.
        r.full->setBounds (20, 10, 450, 300);
        // By the same sizing as for 900 x 600, the preview is now 450 / 3 = 150 wide and 100 high,
        // beside a map that starts at 300.
        map.mouseMove (r.mouseAt (10.0f));
        ASSERT_NE (map.getPreview(), nullptr);
        EXPECT_LE (map.getPreview()->getRight(), map.getX());
        EXPECT_LE (map.getPreview()->getBottom(), r.full->getHeight());
        paintPreview (*map.getPreview());

        // An editor squeezed to nothing leaves the preview nothing either.
        r.full->setBounds (20, 10, 0, 0);
        // With both sides at 0 there is no aspect ratio to keep. The preview still exists with
        // empty bounds, and painting it has to cope with having no area.
        map.mouseMove (r.mouseAt (10.0f));
        ASSERT_NE (map.getPreview(), nullptr);
        EXPECT_TRUE (map.getPreview()->getBounds().isEmpty());
        paintPreview (*map.getPreview());

        map.mouseExit (r.mouseAt (10.0f));
        EXPECT_EQ (map.getPreview(), nullptr);
    }
}

TEST (CodeMapOnScreen, EditorDeletedWhileThePreviewFadesInOrOut)
{
    juce::MessageManager::getInstance();
    auto& animator = juce::Desktop::getInstance().getAnimator();

    for (bool fadingOut : { false, true })
    {
        MapRig r;
        r.addToDesktop (0);
        r.setVisible (true);
        r.map().mouseMove (r.mouseAt (100.0f));
        ASSERT_NE (r.map().getPreview(), nullptr);

        // After the exit the map no longer reports a preview although the fade still runs, so this
        // round deletes the editor during an animation the map has already let go of.
        if (fadingOut)
            r.map().mouseExit (r.mouseAt (100.0f));

        EXPECT_TRUE (animator.isAnimating()) << fadingOut;
        // From here on r.map() would go through an empty pointer, so the animator alone is asked.
        // It has to come to rest although the component it was fading is gone.
        r.full.reset();
        orvo::testing::runMessageLoopUntil ([&] { return ! animator.isAnimating(); }, 2000);
        EXPECT_FALSE (animator.isAnimating()) << fadingOut;
        r.removeFromDesktop();
    }
}

TEST (CodeMapOnScreen, MenuIsDrawnInThePopupLookAndClosesSafelyAfterTheEditorIsGone)
{
    juce::MessageManager::getInstance();
    MapRig r;
    r.addToDesktop (0);
    r.setVisible (true);
    r.map().mouseDown (r.mouseAt (100.0f, juce::ModifierKeys::rightButtonModifier));
    orvo::testing::runMessageLoopUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }, 1000);
    ASSERT_NE (juce::Component::getCurrentlyModalComponent(), nullptr);
    // A plain pointer check would pass with JUCE's default look as well; the cast succeeds for the
    // popup look alone.
    EXPECT_NE (dynamic_cast<orvo::PopupLookAndFeel*> (&juce::Component::getCurrentlyModalComponent()->getLookAndFeel()), nullptr)
        << "the menu is drawn in the interface's popup look";

    // Deletes the map while its menu is still open. Dismissing the menu then ends it with no map
    // left to receive the result.
    r.full.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    orvo::testing::runMessageLoopUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 1000);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    r.removeFromDesktop();
}

TEST (CodeMapOnScreen, PreviewSitsBesideTheMapOfAFullEditorOnTheDesktop)
{
    // A full editor that is its own window: its bounds are in screen coordinates.
    juce::MessageManager::getInstance();
    MapRig r;
    // Removing the child does not delete it, as the rig's unique_ptr still owns it. Without a
    // parent it can become a window of its own.
    r.removeChildComponent (r.full.get());
    r.full->addToDesktop (0);
    r.full->setBounds (200, 150, 900, 600);
    r.full->setVisible (true);

    auto& map = r.map();
    map.mouseMove (r.mouseAt (284.0f));
    auto* preview = map.getPreview();
    ASSERT_NE (preview, nullptr);
    // The same place as inside the rig: the preview is a child of the editor, so the window's
    // position of 200, 150 must not enter its bounds.
    EXPECT_EQ (preview->getBounds(), juce::Rectangle<int> (450, 200, 300, 200));
    map.mouseExit (r.mouseAt (284.0f));
    r.full->removeFromDesktop();
}
