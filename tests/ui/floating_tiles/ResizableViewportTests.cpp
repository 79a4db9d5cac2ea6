#include "ui/floating_tiles/ResizableViewport.h"
#include "ui/floating_tiles/FloatingTilePopup.h"
#include "tests/support/MessageLoop.h"
#include "tests/ui/floating_tiles/TileTestHelpers.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{
juce::Component* makeViewed (int w, int h, const juce::String& name = "Viewed")
{
    auto* c = new juce::Component (name);
    c->setSize (w, h);
    return c;
}

/** Clicks the toggle as the user does: its state flips and the click runs at once. */
void clickMaximise (ResizableViewport& v)
{
    v.getMaximiseButton().setToggleState (! v.isMaximised(), juce::sendNotificationSync);
}
} // namespace

TEST (ResizableViewport, TheFooterHoldsTheButtonAndTheEdgeAndTheHeaderSitsOnTop)
{
    ResizableViewport v (1000, false);
    v.setViewedComponent (makeViewed (100, 400));
    v.setSize (200, 150);

    EXPECT_EQ (v.getViewport().getBounds(), juce::Rectangle<int> (12, 0, 188, 132));
    EXPECT_EQ (v.getMaximiseButton().getBounds(), juce::Rectangle<int> (183, 133, 16, 16));
    EXPECT_EQ (v.getEdge().getBounds(), juce::Rectangle<int> (17, 137, 160, 8));

    juce::Component header;
    header.setSize (10, 20);
    v.setHeader (&header);
    EXPECT_EQ (header.getBounds(), juce::Rectangle<int> (0, 0, 200, 20));
    EXPECT_EQ (v.getViewport().getBounds(), juce::Rectangle<int> (12, 20, 188, 112));
    v.setHeader (nullptr);
}

TEST (ResizableViewport, MaximisingFollowsTheContentAndUnmaximisingRestoresTheStoredHeight)
{
    juce::Component window;
    window.setSize (2000, 1500);

    ResizableViewport v (1000, false);
    window.addAndMakeVisible (v);
    auto* viewed = makeViewed (300, 400, "Values");
    v.setViewedComponent (viewed);
    v.setSize (324, 318);

    clickMaximise (v);
    EXPECT_TRUE (v.isMaximised());
    EXPECT_EQ (v.getBounds().getWidth(), 336);
    EXPECT_EQ (v.getHeight(), 436);
    EXPECT_FALSE (v.getEdge().isVisible());
    EXPECT_EQ (v.getName(), "Values");

    // The content grows while maximised: the view grows with it.
    viewed->setSize (300, 500);
    EXPECT_EQ (v.getHeight(), 536);

    clickMaximise (v);
    EXPECT_FALSE (v.isMaximised());
    EXPECT_EQ (v.getHeight(), 318);
    EXPECT_TRUE (v.getEdge().isVisible());

    // Not maximised, the view keeps its size when the content changes.
    viewed->setSize (300, 700);
    EXPECT_EQ (v.getHeight(), 318);
}

TEST (ResizableViewport, AMaximisedViewStaysWithinItsLimits)
{
    struct Case { juce::Point<int> window; juce::Point<int> expected; };
    const Case cases[] =
    {
        { { 4000, 3000 }, { 1720, 920 } },   // the fixed width limit and the maximum height less 80
        { { 1000, 700 },  { 800, 500 } },    // the window less 200 each way
        { { 150, 100 },   { 0, 0 } },        // never below zero
    };

    for (const auto& c : cases)
    {
        juce::Component window;
        window.setSize (c.window.x, c.window.y);

        ResizableViewport v (1000, false);
        window.addAndMakeVisible (v);
        v.setViewedComponent (makeViewed (2000, 2000));
        v.maximise();

        EXPECT_EQ (v.getWidth(), c.expected.x) << c.window.x;
        EXPECT_EQ (v.getHeight(), c.expected.y) << c.window.x;
    }
}

TEST (ResizableViewport, ATilePopupWrapsItsComponentInAResizableViewport)
{
    FloatingTile root (nullptr, nullptr, parseLayout (R"({"Type": "Spacer"})"));
    root.setSize (1000, 800);
    juce::Component anchor;
    root.addAndMakeVisible (anchor);
    anchor.setBounds (0, 0, 100, 100);

    auto* popup = root.showComponentInPopup (makeViewed (200, 1000, "List"), &anchor, { 10, 10 }, true);
    ASSERT_NE (popup, nullptr);

    auto* wrapped = dynamic_cast<ResizableViewport*> (popup->getComponent());
    ASSERT_NE (wrapped, nullptr);
    EXPECT_EQ (wrapped->getName(), "List");
    EXPECT_EQ (wrapped->getViewedComponent()->getName(), "List");
    EXPECT_FALSE (wrapped->isMaximised());

    // Three quarters of the 800-pixel top level are visible, plus the footer.
    EXPECT_EQ (wrapped->getWidth(), 224);
    EXPECT_EQ (wrapped->getHeight(), 618);

    // The option opens it grown to the content, within the top level less 200.
    popup = root.showComponentInPopup (makeViewed (200, 1000, "List"), &anchor, { 10, 10 }, true, true);
    wrapped = dynamic_cast<ResizableViewport*> (popup->getComponent());
    ASSERT_NE (wrapped, nullptr);
    EXPECT_TRUE (wrapped->isMaximised());
    EXPECT_EQ (wrapped->getHeight(), 600);
    EXPECT_EQ (wrapped->getWidth(), 236);
    EXPECT_EQ (popup->getHeight(), 600 + 40 + popup->getTitleHeight());

    // The popup follows the view: un-maximising shrinks both to the stored height.
    clickMaximise (*wrapped);
    EXPECT_EQ (wrapped->getHeight(), 618);
    EXPECT_EQ (popup->getHeight(), 618 + 40 + popup->getTitleHeight());

    root.showComponentInPopup (nullptr, nullptr, {});
}

TEST (ResizableViewport, MaximisingADetachedPopupWhoseAnchorIsGoneKeepsThePopup)
{
    FloatingTile root (nullptr, nullptr, parseLayout (R"({"Type": "Spacer"})"));
    root.setSize (1000, 800);
    auto anchor = std::make_unique<juce::Component>();
    root.addAndMakeVisible (*anchor);
    anchor->setBounds (0, 0, 100, 100);

    auto* popup = root.showComponentInPopup (makeViewed (200, 1000, "List"), anchor.get(), { 10, 10 }, true);
    ASSERT_NE (popup, nullptr);
    popup->getMoveButton().setToggleState (true, juce::sendNotificationSync);
    ASSERT_TRUE (popup->isDetached());
    popup->setTopLeftPosition (300, 50);

    // A detached popup no longer follows its anchor, so it outlives it.
    anchor.reset();

    juce::Component::SafePointer<FloatingTilePopup> safePopup (popup);
    auto* wrapped = dynamic_cast<ResizableViewport*> (popup->getComponent());
    ASSERT_NE (wrapped, nullptr);

    clickMaximise (*wrapped);
    ASSERT_NE (safePopup.getComponent(), nullptr);
    EXPECT_TRUE (wrapped->isMaximised());
    EXPECT_EQ (popup->getPosition(), juce::Point<int> (300, 50));

    // The content grows while maximised: the detached popup grows in place.
    wrapped->getViewedComponent()->setSize (200, 1100);
    ASSERT_NE (safePopup.getComponent(), nullptr);
    EXPECT_EQ (popup->getPosition(), juce::Point<int> (300, 50));

    clickMaximise (*wrapped);
    ASSERT_NE (safePopup.getComponent(), nullptr);
    EXPECT_FALSE (wrapped->isMaximised());
}

TEST (ResizableViewport, AMaximisedPopupWithoutAnchorClosesWithoutCrashing)
{
    FloatingTile root (nullptr, nullptr, parseLayout (R"({"Type": "Spacer"})"));
    root.setSize (1000, 800);

    // Without an anchor there is nothing to show the popup next to: it closes at once.
    EXPECT_EQ (root.showComponentInPopup (makeViewed (200, 1000, "List"), nullptr, { 10, 10 }, true, true), nullptr);
    EXPECT_FALSE (root.isPopupShown());
}

TEST (ResizableViewport, AViewWhoseContentWasDeletedKeepsWorking)
{
    juce::Component window;
    window.setSize (1000, 800);

    {
        ResizableViewport v (1000, true);
        window.addAndMakeVisible (v);
        auto* viewed = makeViewed (300, 400);
        v.setViewedComponent (viewed);
        v.maximise();
        const auto maximisedSize = v.getBounds().getBottomRight();

        delete viewed;
        EXPECT_EQ (v.getViewedComponent(), nullptr);

        // Nothing to grow to: maximising and toggling leave the view as it is, without failing.
        v.maximise();
        EXPECT_EQ (v.getBounds().getBottomRight(), maximisedSize);

        for (int i = 0; i < 5; ++i)
            clickMaximise (v);

        v.setSize (0, 0);
        v.setSize (100000, 100000);
    }
}

TEST (ResizableViewport, AMaximisedPopupSurvivesItsContentShrinkingToNothingOrGrowingHuge)
{
    FloatingTile root (nullptr, nullptr, parseLayout (R"({"Type": "Spacer"})"));
    root.setSize (1000, 800);
    juce::Component anchor;
    root.addAndMakeVisible (anchor);
    anchor.setBounds (0, 0, 100, 100);

    auto* popup = root.showComponentInPopup (makeViewed (200, 1000, "List"), &anchor, { 10, 10 }, true, true);
    ASSERT_NE (popup, nullptr);
    juce::Component::SafePointer<FloatingTilePopup> safePopup (popup);
    auto* wrapped = dynamic_cast<ResizableViewport*> (popup->getComponent());
    ASSERT_NE (wrapped, nullptr);
    ASSERT_TRUE (wrapped->isMaximised());

    // Each size change re-maximises the view and places the popup again; the limits hold.
    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (1 << 24, 1 << 24), juce::Point<int> (300, 50) })
    {
        wrapped->getViewedComponent()->setSize (size.x, size.y);
        ASSERT_NE (safePopup.getComponent(), nullptr);
        EXPECT_LE (wrapped->getWidth(), ResizableViewport::maximumWidth);
        EXPECT_LE (wrapped->getHeight(), 800 - ResizableViewport::maximisedHeightMargin);
        EXPECT_GE (wrapped->getWidth(), 0);
        EXPECT_GE (wrapped->getHeight(), 0);
    }

    // Deleting the viewed component while maximised leaves the popup usable.
    delete wrapped->getViewedComponent();
    clickMaximise (*wrapped);
    clickMaximise (*wrapped);
    ASSERT_NE (safePopup.getComponent(), nullptr);
}

TEST (ResizableViewport, TheCloseButtonClickedTwiceOrTheRootDeletedLeavesNoPopupBehind)
{
    auto root = std::make_unique<FloatingTile> (nullptr, nullptr, parseLayout (R"({"Type": "Spacer"})"));
    root->setSize (1000, 800);
    juce::Component anchor;
    root->addAndMakeVisible (anchor);
    anchor.setBounds (0, 0, 100, 100);

    juce::Component::SafePointer<FloatingTilePopup> first (root->showComponentInPopup (makeViewed (200, 300, "List"), &anchor, { 10, 10 }, true, true));
    ASSERT_NE (first.getComponent(), nullptr);

    // The first click closes the popup at once; a second one has nothing left to reach.
    juce::Component::SafePointer<juce::Button> close (&first->getCloseButton());
    close->triggerClick();
    runMessageLoopFor (50);
    EXPECT_EQ (first.getComponent(), nullptr);
    EXPECT_EQ (close.getComponent(), nullptr);
    EXPECT_FALSE (root->isPopupShown());

    // A maximised popup and a detached one go with the root, before the anchor they follow.
    juce::Component::SafePointer<FloatingTilePopup> detached (root->showComponentInPopup (makeViewed (200, 300, "A"), &anchor, { 10, 10 }, true, true));
    ASSERT_NE (detached.getComponent(), nullptr);
    detached->getMoveButton().setToggleState (true, juce::sendNotificationSync);
    juce::Component::SafePointer<FloatingTilePopup> current (root->showComponentInPopup (makeViewed (200, 300, "B"), &anchor, { 10, 10 }, true, true));
    ASSERT_NE (current.getComponent(), nullptr);
    ASSERT_NE (detached.getComponent(), nullptr);

    root.reset();
    EXPECT_EQ (detached.getComponent(), nullptr);
    EXPECT_EQ (current.getComponent(), nullptr);
}

} // namespace orvo::testing
