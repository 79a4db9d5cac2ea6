/*
 * Drives a MarkdownPreview and its parts (page content, viewport, top bar, contents tree and
 * search list) through direct calls and made-up input, then reads back their state. The fixture
 * builds the JUCE GUI, a docs folder, a database holder and the preview on top of each other, and
 * each fixture test starts from such a fresh set. Much of the preview's work arrives as posted
 * messages, so tests run the dispatch loop for a few milliseconds before checking its result. The
 * concurrency tests at the end rebuild the database on a second thread while the message thread
 * uses the preview. An image provider that counts its own deletions shows there which thread
 * released the renderer's copies.
 */
#include "engine/markdown/MarkdownPreview.h"

#include "engine/markdown/MarkdownElements.h"
#include "engine/markdown/MarkdownImageProviders.h"
#include "tests/engine/markdown/DocsTestFolder.h"

#include <gtest/gtest.h>

#include <thread>

namespace orvo
{
namespace
{

// A holder that registers nothing and generates no items, so a rebuild leaves it empty and a test
// that needs pages adds them to the root item by hand.
struct PreviewHolder  : public MarkdownDatabaseHolder
{
    void registerContentProcessor (MarkdownContentProcessor*) override {}
    void registerItemGenerators() override                              {}
    juce::File getCachedDocFolder() const override                      { return folder; }
    juce::File getDatabaseRootDirectory() const override                { return folder; }

    // Both folder getters read this field on each call, so a test moves the database root simply
    // by assigning to it.
    juce::File folder;
};

// The holder gets its folder before the preview is constructed, because the preview takes a
// reference to the holder and may ask it for its root straight away.
struct PreviewFixture  : public ::testing::Test
{
    PreviewFixture()
    {
        holder.folder = docs.folder;
        preview = std::make_unique<MarkdownPreview> (holder);
        preview->setSize (1000, 600);
    }

    // The preview goes first, while the holder it refers to still exists. The short dispatch run
    // then delivers messages that are still queued before the GUI is shut down.
    ~PreviewFixture() override
    {
        preview.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    // Members are built in this order and destroyed in reverse, so JUCE is up before the first
    // component exists and is shut down after the last one is gone.
    const juce::ScopedJuceInitialiser_GUI gui;
    testing::DocsTestFolder docs;
    PreviewHolder holder;
    std::unique_ptr<MarkdownPreview> preview;
};

// The paragraph count controls the page height. Paragraph i starts 2 + 2 * i lines below the
// headline, as each paragraph is followed by an empty line: paragraph 3 is 8 lines down.
juce::String pageOf (int numParagraphs)
{
    juce::String s ("# Title\n\n");

    for (int i = 0; i < numParagraphs; ++i)
        s << "Paragraph number " << i << " with a few words.\n\n";

    return s;
}

TEST_F (PreviewFixture, ThePageIsAsWideAsTheViewAllowsUpTo800PixelsAndAsHighAsItsText)
{
    // Every flag in the low byte except the contents tree, which would otherwise take part of the
    // width the view is measured against.
    preview->buttonsToShow = 0xff & ~MarkdownPreview::tableOfContents;
    preview->setNewText (pageOf (40), {});
    preview->resized();
    auto& content = preview->getContent();
    auto& viewport = preview->getViewport();

    // 32 pixels on the left and 16 around, below the top bar's 46.
    EXPECT_EQ (viewport.getBounds(), juce::Rectangle<int> (32, 46 + 16, 1000 - 48, 600 - 46 - 32));
    // The view is 1000 - 48 = 952 pixels wide, more than 800 even without the scroll bar's strip,
    // so the upper limit decides.
    EXPECT_EQ (content.getWidth(), 800);
    EXPECT_EQ (content.getHeight(), (int) preview->getRenderer().getHeightForWidth (800.0f));
    // Content higher than the view is what brings up the vertical scroll bar, whose thickness is
    // subtracted in the narrow case below.
    EXPECT_GT (content.getHeight(), viewport.getHeight());

    preview->setSize (500, 600);
    // Now the view is 500 - 48 = 452 pixels wide, below the limit, so the content takes what the
    // scroll bar leaves.
    EXPECT_EQ (content.getWidth(), 500 - 48 - viewport.getScrollBarThickness());

    // Without a top bar the view starts at the top margin.
    preview->buttonsToShow = 0;
    // The flags are a plain field, so the layout is asked for explicitly before the new position
    // is read.
    preview->resized();
    EXPECT_EQ (viewport.getY(), 16);
}

TEST_F (PreviewFixture, AFailedParseShowsItsMessageAndTheNextGoodOneClearsIt)
{
    // The code block is opened and not closed, which makes the parser fail with a message.
    preview->setNewText ("# A\n```cpp\nno end", {});
    EXPECT_EQ (preview->getContent().getErrorMessage(), "end tag ``` missing");

    // The snapshot shows that the message is really painted and not just stored. Its height is set
    // to 200 whatever height the content has after the failed parse.
    const auto image = preview->getContent().createComponentSnapshot (preview->getContent().getLocalBounds().withHeight (200));
    int white = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.9f)
                ++white;

    // More than 20 nearly white pixels stand for drawn text, without tying the test to a font or
    // an exact position.
    EXPECT_GT (white, 20);

    preview->setNewText ("Fine now.", {});
    EXPECT_TRUE (preview->getContent().getErrorMessage().isEmpty());
}

TEST_F (PreviewFixture, ZoomIsClampedAndKeepsTheTopSourceLineAtTheTop)
{
    // The page has to be much higher than 2000 pixels plus the view, or the viewport would limit
    // the scroll position set below.
    preview->setNewText (pageOf (200), {});
    auto& content = preview->getContent();
    auto& viewport = preview->getViewport();

    viewport.setViewPosition (0, 2000);
    // The source line is noted rather than the pixel position, because a zoom moves each line to
    // another height.
    const auto lineBefore = preview->getRenderer().getLineNumberForY (2000.0f);

    content.setZoomFactor (2.0f);
    EXPECT_FLOAT_EQ (content.getZoomFactor(), 2.0f);
    // 36 at a zoom of 2 means a base font size of 18.
    EXPECT_FLOAT_EQ (preview->getRenderer().getStyleData().fontSize, 36.0f);
    // The view is scrolled back to its line through the message loop, so the position is read
    // after this run.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    const auto top = (float) viewport.getViewPositionY();
    // One pixel is added and one line of difference allowed, since the scroll position is a whole
    // number and may fall on the edge between two elements.
    EXPECT_NEAR ((float) preview->getRenderer().getLineNumberForY (top + 1.0f), (float) lineBefore, 1.0f);

    struct Case { float requested, expected; };
    // Requests above the range end at 3 and those below it at 0.5. NaN has to be caught as well:
    // it compares false with everything, so a plain pair of comparisons could let it through into
    // the layout.
    const Case cases[] = { { 10.0f, 3.0f }, { 0.1f, 0.5f }, { std::nanf (""), 0.5f } };

    for (const auto& c : cases)
    {
        content.setZoomFactor (c.requested);
        EXPECT_FLOAT_EQ (content.getZoomFactor(), c.expected);
    }
}

TEST_F (PreviewFixture, InSelectModeADragSelectsTheElementsItMeets)
{
    preview->setNewText ("first\n\nsecond\n\nthird\n", {});
    auto& content = preview->getContent();
    content.selectMode = true;

    const auto* elements = &preview->getRenderer().getElements();
    // An element's last height does not include its top margin, so the first one ends at the sum
    // of both.
    const auto firstBottom = (*elements)[0]->getTopMargin() + (*elements)[0]->getLastHeight();

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    // Builds a left-button event at x = 10 whose press position is given separately. The closing
    // true marks the mouse as dragged, and the content is both the receiving and the originating
    // component.
    const auto at = [&] (float y, juce::Point<float> down)
    {
        return juce::MouseEvent (source, { 10.0f, y }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &content, &content, now, down, now, 1, true);
    };

    content.mouseDown (at (2.0f, { 10.0f, 2.0f }));
    // The drag runs from y = 2 to 2 pixels below the end of the first paragraph. That reaches the
    // second but not the third, and both touched paragraphs are selected whole.
    content.mouseDrag (at (firstBottom + 2.0f, { 10.0f, 2.0f }));
    EXPECT_EQ (preview->getRenderer().getSelectionContent(), "first\nsecond\n");

    // Off, a drag selects nothing.
    content.selectMode = false;
    content.mouseDown (at (2.0f, { 10.0f, 2.0f }));
    // Empties the selection left from the first drag, so the empty text at the end shows that the
    // second drag added nothing.
    preview->getRenderer().updateSelection ({});
    content.mouseDrag (at (500.0f, { 10.0f, 2.0f }));
    EXPECT_EQ (preview->getRenderer().getSelectionContent(), "");
}

TEST_F (PreviewFixture, TheLinkOfAClickedHeightCarriesTheAnchorOfTheHeadlineAboveIt)
{
    // The anchor is made from the headline's text in lower case with a hyphen for the space: "Part
    // Two" becomes "#part-two".
    preview->setNewText ("# Page\n\ntext\n\n## Part Two\n\nmore text\n", {});
    auto& content = preview->getContent();

    // Stays 0 if no headline has the expected anchor, and the assertion after the loop then stops
    // the test.
    float partTop = 0.0f;

    // The renderer lists elements by their base type, so the headlines are picked out by a cast.
    for (auto* e : preview->getRenderer().getElements())
        if (auto* h = dynamic_cast<MarkdownParser::Headline*> (e))
            if (h->getAnchorURL() == "#part-two")
                partTop = h->anchorY;

    ASSERT_GT (partTop, 0.0f);
    // 40 pixels below the headline's anchor is inside its section, so the link points there.
    EXPECT_EQ (content.getLinkForY ((int) partTop + 40).toString (MarkdownLink::Format::Anchor), "#part-two");
    // So close to the top the link has no anchor, although the page begins with a headline.
    EXPECT_EQ (content.getLinkForY (5).toString (MarkdownLink::Format::Anchor), "");
}

TEST_F (PreviewFixture, AHolderWithNothingInItAndNoTextHidesTheView)
{
    // Until the first rebuild the holder does not count as empty, so the rebuild comes before the
    // text is set.
    holder.rebuildDatabase();
    ASSERT_TRUE (holder.nothingInHereYet());

    preview->setNewText ("", {});
    EXPECT_FALSE (preview->getViewport().isVisible());

    // The holder is still empty here: text alone is enough to bring the view back.
    preview->setNewText ("Something.", {});
    EXPECT_TRUE (preview->getViewport().isVisible());
}

TEST_F (PreviewFixture, TheEditingItemsCallTheHostsEditOperations)
{
    // Records each edit request as the link's text, with " source" added when the source is to be
    // edited.
    struct EditingPreview  : public MarkdownPreview
    {
        using MarkdownPreview::MarkdownPreview;
        void editCurrentPage (const MarkdownLink& l, bool source) override { edited.add (l.toString (MarkdownLink::Format::UrlWithAnchor) + (source ? " source" : "")); }
        juce::StringArray edited;
    };

    EditingPreview editing (holder);
    editing.handleContextMenuResult (MarkdownPreview::editPage, MarkdownLink ({}, "/a/b#c"));
    editing.handleContextMenuResult (MarkdownPreview::debugContent, MarkdownLink ({}, "/a/b"));
    // A JUCE popup menu returns 0 when it is dismissed without a choice, so this result must lead
    // to no edit call.
    editing.handleContextMenuResult (0, MarkdownLink ({}, "/x"));
    // Two entries for three results. The first carries the clicked link with its anchor; the
    // second asks for the source and has an empty link, not the clicked "/a/b".
    EXPECT_EQ (editing.edited.joinIntoString ("|"), "/a/b#c| source");

    juce::PopupMenu plain, withTools;
    editing.addContextMenuItems (plain);
    editing.editingEnabled = true;
    editing.addContextMenuItems (withTools);
    EXPECT_EQ (plain.getNumItems(), 1);
    // Enabling editing adds five items to the single one a reader gets.
    EXPECT_EQ (withTools.getNumItems(), 6);
}

TEST_F (PreviewFixture, TheTreeListsTheTitledItemsAndOpensAndSelectsTheShownPage)
{
    auto& db = holder.getDatabase();
    // The fourth item gets no title below. It is a child of the guide in the database but must not
    // appear in the tree.
    MarkdownDataBase::Item guide (MarkdownLink ({}, "/guide/")), setup (MarkdownLink ({}, "/guide/setup")),
                           use (MarkdownLink ({}, "/guide/use")), untitled (MarkdownLink ({}, "/guide/hidden"));
    guide.tocString = "Guide";
    setup.tocString = "Setup";
    use.tocString = "Use";
    guide.addChild (setup);
    guide.addChild (use);
    guide.addChild (untitled);
    db.getRootItem().addChild (guide);

    // Asked before the tree exists: remembered until it does.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // The new preview is constructed before the assignment deletes the old one, so references into
    // the old preview must not be used after this line. The database is already filled when the
    // new one builds its tree.
    preview = std::make_unique<MarkdownPreview> (holder);
    preview->setSize (1000, 600);
    auto& toc = preview->getToc();
    toc.scrollToLink (MarkdownLink ({}, "/guide/use"));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    auto* root = toc.getRootItem();
    // The assertions stop the test before a missing item would be dereferenced.
    ASSERT_NE (root, nullptr);
    ASSERT_EQ (root->getNumSubItems(), 1);
    auto* guideItem = root->getSubItem (0);
    // Three children were added, and the two with titles are listed.
    ASSERT_EQ (guideItem->getNumSubItems(), 2);
    // The guide is open because the remembered page lies below it.
    EXPECT_TRUE (guideItem->isOpen());

    auto* selected = dynamic_cast<MarkdownPreview::MarkdownDatabaseTreeview::Item*> (toc.getTree().getSelectedItem (0));
    ASSERT_NE (selected, nullptr);
    EXPECT_EQ (selected->getItem().tocString, "Use");

    // With the tree in place the selection changes within the call, so no dispatch run is needed
    // before reading it.
    toc.scrollToLink (MarkdownLink ({}, "/guide/setup"));
    selected = dynamic_cast<MarkdownPreview::MarkdownDatabaseTreeview::Item*> (toc.getTree().getSelectedItem (0));
    ASSERT_NE (selected, nullptr);
    EXPECT_EQ (selected->getItem().tocString, "Setup");

    EXPECT_GE (toc.getPreferredWidth(), 300);
    // A fixed width replaces the preferred one even when it lies below the usual minimum of 300.
    toc.fixedWidth = 120;
    EXPECT_EQ (toc.getPreferredWidth(), 120);
    preview->resized();
    EXPECT_EQ (toc.getWidth(), 120);
}

TEST_F (PreviewFixture, OpeningAPageFromTheTreeClosesTheSearchList)
{
    MarkdownDataBase::Item page (MarkdownLink ({}, "/setup"));
    page.tocString = "Setup";
    holder.getDatabase().getRootItem().addChild (page);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // Replaced after the page was added, so the tree of this preview is built with the page in it.
    preview = std::make_unique<MarkdownPreview> (holder);
    preview->setSize (1000, 600);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    auto& toc = preview->getToc();
    ASSERT_NE (toc.getRootItem(), nullptr);
    ASSERT_EQ (toc.getRootItem()->getNumSubItems(), 1);
    auto* item = dynamic_cast<MarkdownPreview::MarkdownDatabaseTreeview::Item*> (toc.getRootItem()->getSubItem (0));
    ASSERT_NE (item, nullptr);

    preview->getTopbar().showPopup();
    // Makes sure the list was open; without this the check for its closing would pass for nothing.
    ASSERT_NE (preview->getSearchResults(), nullptr);

    // The key goes straight to the tree item, with the tree as the component it came from, so no
    // keyboard focus is needed. The list has to be gone as soon as the call returns.
    EXPECT_TRUE (item->keyPressed (juce::KeyPress (juce::KeyPress::returnKey), &toc.getTree()));
    EXPECT_EQ (preview->getSearchResults(), nullptr);
    EXPECT_EQ (preview->getRenderer().getLastLink().toString (MarkdownLink::Format::UrlWithAnchor), "/setup");
}

TEST_F (PreviewFixture, TheTopBarShowsTheButtonsItsFlagsAskForInTheirOrder)
{
    auto& bar = preview->getTopbar();
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (0, 0, 1000, MarkdownPreview::topBarHeight));

    // Every flag: the buttons from the left in order, the edit button at the right end.
    juce::Array<juce::Button*> fromLeft { &bar.tocButton, &bar.refreshButton, &bar.backButton, &bar.forwardButton,
                                          &bar.lightSchemeButton, &bar.selectButton };

    // Each button has a slot of 46 pixels with a 22 pixel icon in its middle: 12 + 22 + 12. The
    // sixth one, i = 5, thus starts at 46 * 5 + 12 = 242.
    for (int i = 0; i < fromLeft.size(); ++i)
    {
        EXPECT_TRUE (fromLeft[i]->isVisible()) << i;
        EXPECT_EQ (fromLeft[i]->getBounds(), juce::Rectangle<int> (46 * i + 12, 12, 22, 22)) << i;
    }

    EXPECT_EQ (bar.editButton.getBounds(), juce::Rectangle<int> (1000 - 46 + 12, 12, 22, 22));
    EXPECT_FALSE (bar.homeButton.isVisible());
    EXPECT_TRUE (bar.searchBar.isVisible());
    // The field lies between the slots with 5 pixels of space around it: x = 327, width 622, so it
    // ends at 949, 5 pixels before the edit button's slot at 954.
    EXPECT_EQ (bar.searchBar.getBounds(), juce::Rectangle<int> (46 * 7 + 5, 5, 1000 - 46 * 8 - 10, 46 - 10));

    // The bar alone: colour mode and select mode, no editing and no search field.
    preview->buttonsToShow = MarkdownPreview::topBar;
    preview->resized();
    // JUCE calls resized() by itself when a size changes. The bar keeps its size here, so it is
    // told directly to arrange its buttons again.
    bar.resized();
    EXPECT_TRUE (bar.lightSchemeButton.isVisible());
    // Hidden buttons take up no slot, so the colour button moves from the fifth slot to the first.
    EXPECT_EQ (bar.lightSchemeButton.getX(), 12);
    EXPECT_TRUE (bar.selectButton.isVisible());
    EXPECT_FALSE (bar.editButton.isVisible());
    EXPECT_FALSE (bar.backButton.isVisible());
    EXPECT_FALSE (bar.searchBar.isVisible());
    EXPECT_FALSE (preview->getToc().isVisible());
}

// A toggle of the bar shows its second icon while it is off, also when a program switches
// it without a notification (the preview turns the edit button back off that way).
TEST_F (PreviewFixture, TheTopBarsTogglesShowTheirOffIconWhileOff)
{
    MarkdownPreview::Topbar::TopbarPaths paths;
    EXPECT_EQ (paths.getId(), "Markdown Preview");
    // A name without a path gives an empty path, which callers have to expect; a file ending as in
    // "Lock.md" does not prevent a match.
    EXPECT_TRUE (paths.createPath ("TOC").isEmpty());
    EXPECT_FALSE (paths.createPath ("Night").isEmpty());
    EXPECT_FALSE (paths.createPath ("Lock.md").isEmpty());
    EXPECT_TRUE (paths.getIds().contains ("book"));

    // The covered pixels only: the on state also changes the colours.
    const auto coverage = [] (juce::Button& b)
    {
        // The image starts fully transparent, so an alpha above 0 marks exactly the pixels the
        // button has painted.
        juce::Image image (juce::Image::ARGB, b.getWidth(), b.getHeight(), true);
        {
            // The inner scope ends the graphics context, and with it the drawing, before pixels
            // are read.
            juce::Graphics g (image);
            b.paintEntireComponent (g, false);
        }

        juce::String mask;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                mask << (image.getPixelAt (x, y).getAlpha() > 0 ? "1" : "0");

        return mask;
    };

    auto& bar = preview->getTopbar();

    for (auto* b : { &bar.lightSchemeButton, &bar.selectButton, &bar.editButton })
    {
        // Equal bounds for all buttons leave room for the whole icon and give masks of equal
        // length.
        b->setBounds (0, 0, 22, 22);
        b->setToggleState (false, juce::dontSendNotification);
        const auto off = coverage (*b);

        b->setToggleState (true, juce::dontSendNotification);
        EXPECT_NE (coverage (*b), off) << b->getName();

        // Going back to off must bring the first icon back, which a single switch to on would not
        // show.
        b->setToggleState (false, juce::dontSendNotification);
        EXPECT_EQ (coverage (*b), off) << b->getName();
    }
}

TEST_F (PreviewFixture, TheTopBarsButtonsNavigateSwitchModesAndTheFieldOpensAddresses)
{
    // Supplies page text without files: "/p7" becomes "# Page 7", as substring (2) drops the "/p".
    // Other addresses get an empty text. It has no state, so a clone is just a new object.
    struct Pages  : public MarkdownParser::LinkResolver
    {
        juce::String getContent (const MarkdownLink& l) override
        {
            const auto url = l.toString (MarkdownLink::Format::UrlWithAnchor);
            return url.startsWith ("/p") ? "# Page " + url.substring (2) : juce::String();
        }

        LinkResolver* clone (MarkdownParser*) const override   { return new Pages(); }
        juce::Identifier getId() const override                 { return "Pages"; }
        int getPriority() const override                        { return 1000; }
    };

    auto& renderer = preview->getRenderer();
    renderer.setLinkResolver (new Pages());
    // Two visits give the history one page to go back to, which the back and forward clicks below
    // rely on.
    renderer.gotoLink (MarkdownLink ({}, "/p1"));
    renderer.gotoLink (MarkdownLink ({}, "/p2"));

    auto& bar = preview->getTopbar();
    // triggerClick() posts the click as a message, so the loop has to run before its effect can be
    // seen.
    const auto click = [] (juce::Button& b)
    {
        b.triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    };

    click (bar.backButton);
    EXPECT_EQ (renderer.getMarkdownCode(), "# Page 1");
    click (bar.forwardButton);
    EXPECT_EQ (renderer.getMarkdownCode(), "# Page 2");

    click (bar.lightSchemeButton);
    EXPECT_EQ (renderer.getStyleData().bgColour, MarkdownStyleData::createBrightStyle().bgColour);
    click (bar.lightSchemeButton);
    // The second click returns to the default style, so the button switches between two schemes.
    EXPECT_EQ (renderer.getStyleData().bgColour, MarkdownStyleData().bgColour);

    click (bar.selectButton);
    EXPECT_TRUE (preview->getContent().selectMode);
    // Drags mark text in select mode, so the viewport must not scroll on the same drag.
    EXPECT_EQ (preview->getViewport().getScrollOnDragMode(), juce::Viewport::ScrollOnDragMode::never);
    click (bar.selectButton);
    EXPECT_FALSE (preview->getContent().selectMode);

    // The tree's state is read first and the check is for a change, so the test does not depend on
    // whether the tree starts out visible.
    const auto tocShown = preview->getToc().isVisible();
    click (bar.tocButton);
    EXPECT_NE (preview->getToc().isVisible(), tocShown);

    // A synchronous notification calls the field's listeners inside setText(), so the page is open
    // by the next line.
    bar.searchBar.setText ("/p7", juce::sendNotificationSync);
    EXPECT_EQ (renderer.getMarkdownCode(), "# Page 7");
    bar.searchBar.setText ("not an address", juce::sendNotificationSync);
    EXPECT_EQ (renderer.getMarkdownCode(), "# Page 7");
}

TEST_F (PreviewFixture, TheSearchListsAtMostFiftyMatchingPagesHeaviestFirst)
{
    auto& root = holder.getDatabase().getRootItem();

    // The 30 pages with even numbers get the searched keyword. The weight equals the number, which
    // makes the expected order easy to name.
    for (int i = 0; i < 60; ++i)
    {
        MarkdownDataBase::Item page (MarkdownLink ({}, "/page" + juce::String (i)));
        page.tocString = "Page " + juce::String (i);
        page.keywords.add (i % 2 == 0 ? "Console.print()" : "other");
        page.description = "About page " + juce::String (i);
        page.absoluteWeight = i;
        root.addChild (page);
    }

    // The pages went straight into the root item, so the flat list is dropped before the search
    // uses the database.
    holder.getDatabase().clearFlatList();

    preview->setNewText ("some text", {});
    auto& bar = preview->getTopbar();
    bar.showPopup();
    auto* popup = preview->getSearchResults();
    ASSERT_NE (popup, nullptr);

    // Brackets, dots of the name and case do not matter.
    popup->searchString = "console.PRINT";
    // Calling the timer's callback directly runs the search at once instead of waiting for the
    // timer.
    popup->timerCallback();
    ASSERT_EQ (popup->getItems().size(), 30);
    // Of the even pages 0 to 58 the last one is the heaviest.
    EXPECT_EQ (popup->getItems()[0]->getItem().tocString, "Page 58");
    // This holds exactly when the height is at most 350, the limit for a long list.
    EXPECT_EQ (popup->getHeight(), juce::jmin (350, popup->getHeight()));

    popup->searchString = "page";
    popup->timerCallback();
    // All 60 pages match by title, so the limit cuts the list.
    EXPECT_EQ (popup->getItems().size(), MarkdownPreview::Topbar::SearchResults::maximumItems);

    popup->searchString = "/page7";
    popup->timerCallback();
    // A search text can also be an address. The page numbers end at 59, so no other address starts
    // with "/page7".
    ASSERT_EQ (popup->getItems().size(), 1);
    EXPECT_EQ (popup->getItems()[0]->getItem().tocString, "Page 7");

    // Up from the first item goes to the last, down from the last to the first.
    popup->searchString = "console";
    popup->timerCallback();
    // True steps down and false steps up. With nothing selected yet, a step down lands on the
    // first item.
    popup->selectNextItem (true);
    EXPECT_EQ (popup->itemIndex, 0);
    popup->selectNextItem (false);
    EXPECT_EQ (popup->itemIndex, 29);
    // The selected item is also marked as hovered, so keyboard and mouse selection look alike.
    EXPECT_TRUE (popup->getItems()[29]->hover);
    popup->selectNextItem (true);
    EXPECT_EQ (popup->itemIndex, 0);

    popup->gotoSelection();
    // The popup is deleted during this run, so the pointer must not be used after it.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (preview->getSearchResults(), nullptr);
}

TEST_F (PreviewFixture, TheSearchStepsThroughThePagesMatchesBothWays)
{
    // The word occurs once in each of three paragraphs, which gives three separate match areas.
    preview->setNewText ("first word\n\nsecond word\n\nthird word\n", {});
    auto& bar = preview->getTopbar();
    bar.showPopup();
    auto* popup = preview->getSearchResults();
    ASSERT_NE (popup, nullptr);

    popup->searchString = "word";
    popup->timerCallback();
    ASSERT_EQ (popup->getTextSearchResults().size(), 3);
    // 0 means that matches were found but none has been stepped to yet.
    EXPECT_EQ (popup->getLabelText(), "Search in current page:0/3");
    EXPECT_TRUE (popup->nextButton.isVisible());

    popup->prevButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // A step back from 0 wraps round to the last match, which is index 2 in the list and 3 in the
    // label.
    EXPECT_EQ (popup->getLabelText(), "Search in current page:3/3");
    EXPECT_EQ (preview->getContent().highlightRect, popup->getTextSearchResults()[2]);

    popup->nextButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // From the third match a step forward wraps round to the first.
    EXPECT_EQ (popup->getLabelText(), "Search in current page:1/3");

    popup->searchString = "absent";
    popup->timerCallback();
    EXPECT_EQ (popup->getLabelText(), "No matches");
    EXPECT_FALSE (popup->nextButton.isVisible());

    // A click into the page closes the popup.
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    auto& content = preview->getContent();
    content.mouseDown (juce::MouseEvent (source, {}, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                         &content, &content, now, {}, now, 1, false));
    // Checked without a dispatch run: the mouse press closes the popup before it returns.
    EXPECT_EQ (preview->getSearchResults(), nullptr);
}

// Copying goes through the system clipboard, which needs a display.
TEST_F (PreviewFixture, CopyOnScreenPutsTheSelectionOnTheClipboardAndNothingLeavesItAsItWas)
{
    preview->setNewText ("first\n\nsecond\n", {});
    // A known text on the clipboard makes it visible whether the key press wrote anything.
    juce::SystemClipboard::copyTextToClipboard ("before");

    const juce::KeyPress copy ('c', juce::ModifierKeys::commandModifier, 0);
    // The key counts as handled even with nothing selected, yet the clipboard keeps its text.
    EXPECT_TRUE (preview->keyPressed (juce::KeyPress ('C', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "before");

    // An area 5 pixels high at the top touches the first paragraph alone, but the copy holds that
    // paragraph in full.
    preview->getRenderer().updateSelection ({ 0.0f, 0.0f, 10.0f, 5.0f });
    preview->keyPressed (juce::KeyPress ('C', juce::ModifierKeys::commandModifier, 0));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "first\n");

    preview->handleContextMenuResult (MarkdownPreview::copyLink, MarkdownLink ({}, "/a/b#c"));
    // The copied address keeps its anchor.
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "/a/b#c");
    juce::ignoreUnused (copy);
}

TEST_F (PreviewFixture, ARebuildOfAnEmptyHolderCallsTheHookLaterAndNothingOnceThePreviewIsClosed)
{
    // Counts the hook's calls, so the test can tell a call made inside the rebuild from one
    // delivered later.
    struct HookedPreview  : public MarkdownPreview
    {
        using MarkdownPreview::MarkdownPreview;
        void afterDatabaseRebuild() override  { ++numCalls; }
        int numCalls = 0;
    };

    // The top bar asks once on construction: the holder is not empty yet.
    HookedPreview hooked (holder);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (hooked.numCalls, 0);

    holder.rebuildDatabase();
    ASSERT_TRUE (holder.nothingInHereYet());
    // Still 0 straight after the rebuild: the hook is posted as a message, not called from inside
    // the rebuild.
    EXPECT_EQ (hooked.numCalls, 0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (hooked.numCalls, 1);

    auto closed = std::make_unique<HookedPreview> (holder);
    holder.rebuildDatabase();
    // Deleted between the rebuild and the delivery, so the message meant for it must find no
    // preview to call.
    closed.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // The second call is the surviving preview's own. The closed one took its counter with it, so
    // for that one the test shows that the delivery gets by without it.
    EXPECT_EQ (hooked.numCalls, 2);
}

TEST_F (PreviewFixture, AChosenSearchResultOpensItsPageThenClosesTheListAndClearsTheFieldQuietly)
{
    auto& root = holder.getDatabase().getRootItem();

    for (int i = 0; i < 3; ++i)
    {
        MarkdownDataBase::Item page (MarkdownLink ({}, "/page" + juce::String (i)));
        page.tocString = "Page " + juce::String (i);
        page.keywords.add ("keyword");
        root.addChild (page);
    }

    holder.getDatabase().clearFlatList();
    preview->setNewText ("some text", {});

    // Counts text changes reported by the search field, which must stay at 0 when the field is
    // emptied.
    struct CountingLabelListener  : public juce::Label::Listener
    {
        void labelTextChanged (juce::Label*) override  { ++numChanges; }
        int numChanges = 0;
    } labelListener;

    auto& bar = preview->getTopbar();
    // Set quietly and before the listener is added, so this text is not counted.
    bar.searchBar.setText ("keyword", juce::dontSendNotification);
    bar.searchBar.addListener (&labelListener);
    bar.showPopup();
    auto* popup = preview->getSearchResults();
    ASSERT_NE (popup, nullptr);
    popup->searchString = "keyword";
    popup->timerCallback();
    ASSERT_EQ (popup->getItems().size(), 3);

    auto* chosen = popup->getItems()[1];
    // The address is taken from the item, as the three pages have equal weight and their order is
    // not assumed. It is read before the call because the item is deleted along with the list.
    const auto url = chosen->getItem().url.toString (MarkdownLink::Format::UrlWithAnchor);
    chosen->gotoLink();

    // The list owns the chosen item: it goes only later.
    EXPECT_EQ (preview->getRenderer().getLastLink().toString (MarkdownLink::Format::UrlWithAnchor), url);
    // gotoLink() is still running inside the item when the page opens. Closing the list at that
    // point would delete the object whose method is running.
    EXPECT_EQ (preview->getSearchResults(), popup);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (preview->getSearchResults(), nullptr);
    EXPECT_TRUE (bar.searchBar.getText().isEmpty());
    EXPECT_EQ (labelListener.numChanges, 0);
    // The listener is a local of this test while the search field lives on in the fixture, so it
    // has to be removed before it goes out of scope.
    bar.searchBar.removeListener (&labelListener);
}

TEST_F (PreviewFixture, ARebuildReportedOffTheMessageThreadIsTakenOnTheMessageThread)
{
    const auto before = preview->getRootDirectory();
    // Just a different path below the docs folder; getChildFile() does not create it.
    const auto moved = docs.folder.getChildFile ("moved");
    holder.folder = moved;

    std::thread updater ([this] { preview->databaseWasRebuilt(); });
    // The thread is finished before the root is read, so the old value below shows that the change
    // is waiting for the message loop and not that the thread was late.
    updater.join();

    EXPECT_EQ (preview->getRootDirectory(), before);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    // The loop delivers the message, and the preview takes the new root from the holder.
    EXPECT_EQ (preview->getRootDirectory(), moved);
}

/** Counts the renderer's copies of itself (those with a parser) deleted off the message thread;
    the holder's originals have none and belong to whichever thread rebuilds. */
struct ThreadCheckingProvider  : public MarkdownParser::ImageProvider
{
    explicit ThreadCheckingProvider (MarkdownParser* p, std::atomic<int>& offThread)
        : ImageProvider (p), deletedOffThread (offThread) {}

    ~ThreadCheckingProvider() override
    {
        // The parent tells a renderer's copy from an original, as clone() passes the parser on and
        // originals are made with a null one.
        if (parent != nullptr && ! juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++deletedOffThread;
    }

    int getPriority() const override                                    { return 2; }
    // Each clone shares the original's counter, so deletions of all copies add up in one place.
    ImageProvider* clone (MarkdownParser* p) const override             { return new ThreadCheckingProvider (p, deletedOffThread); }
    juce::Identifier getId() const override                             { return "ThreadCheckingProvider"; }

    // Atomic because a destructor may run on any thread. The counter belongs to the holder, which
    // therefore has to outlive the providers' copies.
    std::atomic<int>& deletedOffThread;
};

/** Gives every processor the checking provider when the database is rebuilt. */
struct ProvidingHolder  : public PreviewHolder
{
    void registerContentProcessor (MarkdownContentProcessor* p) override
    {
        // The null parser marks this provider as an original, whose deletion on the updater thread
        // is not counted.
        p->addImageProvider (new ThreadCheckingProvider (nullptr, deletedOffThread));
    }

    std::atomic<int> deletedOffThread { 0 };
};

TEST (MarkdownPreviewConcurrency, ResolversFromTheUpdaterThreadReachTheRendererOnTheMessageThread)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    testing::DocsTestFolder docs;
    ProvidingHolder holder;
    holder.folder = docs.folder;
    holder.setForceCachedDataUse (false, false);

    auto preview = std::make_unique<MarkdownPreview> (holder);
    preview->setSize (600, 400);
    preview->setNewText ("# Title\n\n![](/images/icon_gear)\n\nSome text.\n", {});

    // Counts the checking providers in the renderer. A count above 1 would mean that a swap added
    // a copy without removing the old one.
    const auto countCheckers = [&]
    {
        int n = 0;

        for (auto* p : preview->getRenderer().getImageProviders())
            n += dynamic_cast<ThreadCheckingProvider*> (p) != nullptr ? 1 : 0;

        return n;
    };

    // The updater rebuilds again and again while the message thread paints and resolves images.
    std::atomic<bool> done { false };
    std::thread updater ([&]
    {
        // Many rebuilds in a row, so that some fall into the painting and image lookup on the
        // message thread.
        for (int i = 0; i < 50; ++i)
            holder.rebuildDatabase();

        done = true;
    });

    juce::Image canvas (juce::Image::ARGB, 600, 400, true);

    while (! done)
    {
        juce::Graphics g (canvas);
        preview->paintEntireComponent (g, false);
        // Walks the renderer's image providers while new ones may be on their way, which would
        // meet a deleted provider if the list were swapped from the updater.
        preview->getRenderer().resolveImage (MarkdownLink ({}, "/images/icon_gear"), 100.0f);
        // Handovers are delivered here, between two uses of the list.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    updater.join();
    // The last handover may have been posted just before the thread ended, so it is delivered
    // before the copies are counted.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    // The renderer's copies were swapped on the message thread only, and the last one is in place.
    EXPECT_EQ (countCheckers(), 1);

    EXPECT_EQ (holder.deletedOffThread.load(), 0);

    preview.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    // Deleting the preview also deletes the renderer's copies, and this too must happen on the
    // message thread.
    EXPECT_EQ (holder.deletedOffThread.load(), 0);
}

TEST (MarkdownPreviewConcurrency, APreviewDeletedWithResolversOnTheWayIsLeftAlone)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    testing::DocsTestFolder docs;
    ProvidingHolder holder;
    holder.folder = docs.folder;
    holder.setForceCachedDataUse (false, false);

    // Whether the two threads meet depends on timing, so the case is repeated with a new preview
    // each time.
    for (int round = 0; round < 20; ++round)
    {
        auto preview = std::make_unique<MarkdownPreview> (holder);

        // The message thread takes references to the new preview while the updater hands it
        // resolvers, as mouse and focus handling do.
        std::atomic<bool> done { false };
        std::thread updater ([&]
        {
            holder.rebuildDatabase();
            done = true;
        });

        // Each pass creates and drops a weak reference. JUCE sets up the shared pointer behind it
        // on first use without a lock, so an updater taking its own reference to the same
        // component could clash with this one.
        while (! done)
            juce::Component::SafePointer<juce::Component> seen (preview.get());

        // The updater must be done with the preview before it is deleted. No messages are run in
        // between, so a posted handover is still queued at that point.
        updater.join();

        // Deleted before the handover arrives: the posted message must not reach it.
        preview.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    EXPECT_EQ (holder.deletedOffThread.load(), 0);
}

TEST (MarkdownPreviewConcurrency, NewTextWhileTheUpdaterHandsOutResolversClonesOnlyLiveOnes)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    testing::DocsTestFolder docs;
    ProvidingHolder holder;
    holder.folder = docs.folder;
    holder.setForceCachedDataUse (false, false);

    auto preview = std::make_unique<MarkdownPreview> (holder);
    preview->setSize (600, 400);

    // What a rebuild on the updater's thread does to each processor: it replaces the preview's
    // own lists while the user opens pages, which copies from those lists into the renderer.
    std::atomic<bool> done { false };
    std::thread updater ([&]
    {
        // For a moment between the first two calls the preview has no image provider, so a page
        // opened just then may get none. The last call hands the finished lists over.
        for (int i = 0; i < 2000; ++i)
        {
            preview->clearResolvers();
            holder.registerContentProcessor (preview.get());
            preview->resolversUpdated();
        }

        done = true;
    });

    // Each page has a new number, so the text differs every time. Setting it copies the preview's
    // providers while the updater may be deleting them, and a clone must not be made from one
    // already gone.
    for (int i = 0; ! done; ++i)
    {
        preview->setNewText ("# Page " + juce::String (i) + "\n\n![](/images/icon_gear)\n", {});
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    updater.join();
    // Delivers the final handover, which also makes up for a page that was opened while the list
    // was empty.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    int checkers = 0;

    for (auto* p : preview->getRenderer().getImageProviders())
        checkers += dynamic_cast<ThreadCheckingProvider*> (p) != nullptr ? 1 : 0;

    // Exactly one copy, however the 2000 replacements and the new pages were interleaved.
    EXPECT_EQ (checkers, 1);
}

} // namespace
} // namespace orvo
