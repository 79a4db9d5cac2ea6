/*
 * Covers where a popup appears, how large its frame is, which tile keeps it and what ends it.
 * Content goes to showComponentInPopup() with an anchor and a point, and the root tile then holds
 * the popup as its current one or, once detached, counts it separately. Button clicks made with
 * triggerClick() are delivered asynchronously, so those tests run the message loop before they
 * look at the result, while the other ways of closing are checked at once.
 */
#include "ui/floating_tiles/FloatingTilePopup.h"
#include "tests/support/MessageLoop.h"
#include "tests/ui/floating_tiles/TileTestHelpers.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{
// Returns a heap component that nobody owns yet. Passing it to a popup hands over ownership: the
// replacement test sees its first content deleted along with the popup.
juce::Component* makeContent (int w, int h, const juce::String& name = {})
{
    auto* c = new juce::Component (name);
    c->setSize (w, h);
    return c;
}

/** A root tile of 800 x 600 with an anchor component placed in it. */
struct PopupRoot
{
    PopupRoot()
        : root (nullptr, nullptr, parseLayout (R"({"Type": "Spacer"})"))
    {
        root.setSize (800, 600);
        root.addAndMakeVisible (anchor);
        // The anchor fills the root from (0, 0), so a point in the anchor has the same numbers in
        // the root.
        anchor.setBounds (0, 0, 800, 600);
    }

    // Declared before the anchor and therefore destroyed after it, so a popup still tied to the
    // anchor closes while the root is alive.
    FloatingTile root;
    juce::Component anchor;
};
} // namespace

TEST (FloatingTilePopup, ThePopupFramesItsContentAndANamedContentGetsATitleStrip)
{
    struct Case { const char* name; juce::Rectangle<int> expectedBounds; juce::Point<int> contentPosition; };
    // The frame adds 20 pixels on each side: 200 x 100 becomes 240 x 140. A name adds 22 at the
    // top, giving a height of 162 and content at y 42. The close button is 24 wide and flush
    // right, so x is 240 - 24 = 216.
    const Case cases[] = { { "", { 0, 0, 240, 140 }, { 20, 20 } }, { "Editor", { 0, 0, 240, 162 }, { 20, 42 } } };

    for (const auto& c : cases)
    {
        FloatingTilePopup popup (makeContent (200, 100, c.name), nullptr, {});
        EXPECT_EQ (popup.getLocalBounds(), c.expectedBounds) << c.name;
        EXPECT_EQ (popup.getComponent()->getPosition(), c.contentPosition) << c.name;
        EXPECT_EQ (popup.getCloseButton().getBounds(), juce::Rectangle<int> (216, 0, 24, 24)) << c.name;
    }

    // Without a name the move button has no size, so the popup cannot be detached.
    FloatingTilePopup unnamed (makeContent (200, 100), nullptr, {});
    EXPECT_TRUE (unnamed.getMoveButton().getBounds().isEmpty());
}

TEST (FloatingTilePopup, ThePopupSitsNextToItsAnchorAndStaysInsideTheRootTile)
{
    struct Case { juce::Point<int> anchorPoint; juce::Point<int> expected; };
    // The popup measures 240 x 140 with its frame. Its x is the point minus 120, limited to 800 -
    // 240 = 560: 400 gives 280, while 790 would give 670 and is pulled back. From y 590 it would
    // end at 730, below the root's 600, so it moves up to 590 - 140 - 30 = 420.
    const Case cases[] = {
        { { 400, 100 }, { 280, 100 } },     // centred below the point
        { { 790, 100 }, { 560, 100 } },     // flush with the right edge
        { { 400, 590 }, { 280, 420 } },     // above the point, 30 pixels more
        { { 400, 150 }, { 280, 150 } },
    };

    for (const auto& c : cases)
    {
        PopupRoot r;
        auto* popup = r.root.showComponentInPopup (makeContent (200, 100), &r.anchor, c.anchorPoint);
        ASSERT_NE (popup, nullptr);
        EXPECT_EQ (popup->getPosition(), c.expected) << c.anchorPoint.toString();
    }

    // Not enough room above either: the popup sits at the top.
    PopupRoot tall;
    // Framed, this popup is 600 high, exactly the root's height. Placing it above the point would
    // give 100 - 600 - 30 = -530, which is limited to 0.
    auto* popup = tall.root.showComponentInPopup (makeContent (200, 560), &tall.anchor, { 400, 100 });
    EXPECT_EQ (popup->getY(), 0);
}

TEST (FloatingTilePopup, ShowingAnotherPopupReplacesTheFirstAndNullCloses)
{
    PopupRoot r;
    // A SafePointer turns null when its component is deleted, which lets the test observe that
    // deletion.
    juce::Component::SafePointer<juce::Component> first (makeContent (50, 50));

    r.root.showComponentInPopup (first.getComponent(), &r.anchor, { 10, 10 });
    ASSERT_TRUE (r.root.isPopupShown());

    auto* second = r.root.showComponentInPopup (makeContent (60, 60), &r.anchor, { 10, 10 });
    EXPECT_EQ (first.getComponent(), nullptr);
    EXPECT_EQ (r.root.getCurrentPopup(), second);

    EXPECT_EQ (r.root.showComponentInPopup (nullptr, nullptr, {}), nullptr);
    EXPECT_FALSE (r.root.isPopupShown());
}

TEST (FloatingTilePopup, ChildTilesShowTheirPopupsOnTheRoot)
{
    FloatingTile root (nullptr, nullptr, parseLayout (R"({"Type": "HorizontalTile", "Content": [{"Type": "Spacer"}]})"));
    root.setSize (400, 400);
    auto* child = root.getChildTile (0);

    child->showComponentInPopup (makeContent (50, 50), child, { 5, 5 });
    EXPECT_TRUE (root.isPopupShown());
    EXPECT_TRUE (child->isPopupShown());
    EXPECT_NE (root.getCurrentPopup(), nullptr);
}

TEST (FloatingTilePopup, DeletingTheAnchorClosesItsPopup)
{
    PopupRoot r;
    auto anchor = std::make_unique<juce::Component>();
    r.root.addAndMakeVisible (*anchor);
    anchor->setBounds (10, 10, 100, 100);

    r.root.showComponentInPopup (makeContent (50, 50), anchor.get(), { 5, 5 });
    ASSERT_TRUE (r.root.isPopupShown());

    // The popup has to be gone as soon as the anchor is deleted; no message loop runs in between.
    anchor.reset();
    EXPECT_FALSE (r.root.isPopupShown());
}

TEST (FloatingTilePopup, AControlInsideAPopupOpensACallOutBoxAndKeepsThePopup)
{
    PopupRoot r;
    auto* inner = makeContent (100, 100, "Inner");
    auto* popup = r.root.showComponentInPopup (inner, &r.anchor, { 10, 10 });

    // The anchor is the content of the open popup. Replacing that popup would delete the component
    // the call-out points at, so the call returns the existing one.
    EXPECT_EQ (r.root.showComponentInPopup (makeContent (30, 30), inner, { 5, 5 }), popup);
    EXPECT_EQ (r.root.getCurrentPopup(), popup);
    runMessageLoopFor (20);
}

TEST (FloatingTilePopup, TheMoveButtonDetachesThePopupAndAttachesItAgain)
{
    PopupRoot r;
    auto* popup = r.root.showComponentInPopup (makeContent (100, 100, "Named"), &r.anchor, { 10, 10 });

    juce::Array<bool> changes;
    // The content needs its name here, because the move button of an unnamed popup has no area.
    // The same popup object survives both clicks, so the pointer stays usable while the root moves
    // it between its current and its detached popups.
    popup->onDetachChange = [&changes] (bool detached) { changes.add (detached); };

    popup->getMoveButton().triggerClick();
    runMessageLoopFor (20);
    EXPECT_FALSE (r.root.isPopupShown());
    EXPECT_EQ (r.root.getNumDetachedPopups(), 1);

    popup->getMoveButton().triggerClick();
    runMessageLoopFor (20);
    EXPECT_EQ (r.root.getCurrentPopup(), popup);
    EXPECT_EQ (r.root.getNumDetachedPopups(), 0);
    EXPECT_EQ (changes, juce::Array<bool> ({ true, false }));
}

TEST (FloatingTilePopup, TheCloseButtonAndEscapeClose)
{
    PopupRoot r;
    auto* popup = r.root.showComponentInPopup (makeContent (100, 100), &r.anchor, { 10, 10 });
    popup->getCloseButton().triggerClick();
    runMessageLoopFor (20);
    EXPECT_FALSE (r.root.isPopupShown());

    // The close above ended the first popup, so the pointer is set anew before it is used again.
    // keyPressed() is called directly and takes effect without the message loop.
    popup = r.root.showComponentInPopup (makeContent (100, 100), &r.anchor, { 10, 10 });
    EXPECT_TRUE (popup->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (r.root.isPopupShown());
}

TEST (FloatingTilePopup, ATogglingButtonOpensAndClosesThroughItsFlag)
{
    PopupRoot r;
    juce::Component button;
    bool shown = false;

    // The flag goes in by reference and is flipped. A true result tells the caller to show its
    // popup itself; a false one means that the open popup has already been closed.
    EXPECT_TRUE (r.root.togglePopupButton (&button, shown));
    EXPECT_TRUE (shown);
    r.root.showComponentInPopup (makeContent (10, 10), &button, {});

    EXPECT_FALSE (r.root.togglePopupButton (&button, shown));
    EXPECT_FALSE (shown);
    EXPECT_FALSE (r.root.isPopupShown());
}

TEST (FloatingTilePopup, TheCloseButtonPaintsADarkCircle)
{
    FloatingTilePopup::CloseButton b;
    b.setSize (24, 24);
    const auto image = b.createComponentSnapshot (b.getLocalBounds(), true, 1.0f);

    // The first point lies on the vertical centre line near the top of the circle; the corner lies
    // outside it and stays fully transparent.
    EXPECT_EQ (image.getPixelAt (12, 5), juce::Colour (0xff212121));
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
}

} // namespace orvo::testing
