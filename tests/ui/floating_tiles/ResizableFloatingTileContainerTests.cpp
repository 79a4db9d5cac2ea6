/*
 * Checks the pixel arithmetic that places the children of a resizable container and the bars
 * between them, without a window or mouse. A layout comes from JSON, gets a size and is laid out
 * once, and the tests then compare bounds, visibility and drag state. A positive size means pixels
 * and a negative one a weight; weights share what is left after fixed tiles, folded tiles and the
 * 4 pixel resizers. Hidden children, minimum sizes and extreme stored numbers are the edge cases.
 */
#include "ui/floating_tiles/ResizableFloatingTileContainer.h"
#include "tests/ui/floating_tiles/TileTestHelpers.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{
/** A root tile holding the container layout, laid out at the given size. */
struct LaidOutTile
{
    LaidOutTile (const juce::String& json, int width, int height)
        : tile (nullptr, nullptr, parseLayout (json))
    {
        // The size has to be set first, since the layout is computed from it.
        tile.setSize (width, height);
        tile.refreshRootLayout();
    }

    // Requires a container as the tile's content; the cast is dereferenced without a check.
    ResizableFloatingTileContainer& container()     { return *dynamic_cast<ResizableFloatingTileContainer*> (tile.getContent()); }
    FloatingTile& child (int i)                     { return *tile.getChildTile (i); }

    FloatingTile tile;
};
} // namespace

TEST (ResizableContainers, ThreeRelativeChildrenShareTheAxisLessTheResizers)
{
    struct Case { const char* type; bool vertical; };
    // The names run against the axis: a VerticalTile puts its children side by side, a
    // HorizontalTile stacks them.
    const Case cases[] = { { "VerticalTile", false }, { "HorizontalTile", true } };

    for (const auto& c : cases)
    {
        const auto json = juce::String (R"({"Type": ")") + c.type + R"(", "Dynamic": false, "Content": [
            {"Type": "Spacer"}, {"Type": "Spacer"}, {"Type": "Spacer"}]})";

        // Width and height are swapped so that the layout axis is 400 pixels in both cases and the
        // same numbers apply.
        LaidOutTile t (json, c.vertical ? 300 : 400, c.vertical ? 400 : 300);
        // A title bar would take 20 pixels and shift the expected positions.
        ASSERT_FALSE (t.tile.showTitle());

        // Two resizers leave 392 pixels, and a third of that is cut to 130. Each step is 130 + 4 =
        // 134, and the last tile ends at 398, with the rounding remainder left over.
        const int expectedPositions[] = { 0, 134, 268 };

        for (int i = 0; i < 3; ++i)
        {
            const auto b = t.child (i).getBounds();
            EXPECT_EQ (c.vertical ? b.getY() : b.getX(), expectedPositions[i]) << c.type << " " << i;
            EXPECT_EQ (c.vertical ? b.getHeight() : b.getWidth(), 130) << c.type << " " << i;
            EXPECT_EQ (c.vertical ? b.getWidth() : b.getHeight(), 300) << c.type;
        }

        EXPECT_EQ (t.container().getResizer (0)->getBounds(),
                   c.vertical ? juce::Rectangle<int> (0, 130, 300, 4) : juce::Rectangle<int> (130, 0, 4, 300));
    }
}

TEST (ResizableContainers, AnAbsoluteChildTakesAtLeastSixteenPixelsButAdvancesByItsSize)
{
    LaidOutTile t (R"({"Type": "VerticalTile", "Dynamic": false, "Content": [
        {"Type": "Spacer", "LayoutData": {"Size": 10.0}}, {"Type": "Spacer"}]})", 400, 100);

    // The width is raised to 16, but the next position still counts the stored 10, so the first
    // child reaches 2 pixels into the second.
    EXPECT_EQ (t.child (0).getWidth(), 16);
    EXPECT_EQ (t.child (1).getX(), 14);                 // 10 pixels plus one resizer
    // The relative child gets the space left by the stored size, not by the raised width: 386
    // pixels.
    EXPECT_EQ (t.child (1).getWidth(), 400 - 10 - 4);
}

TEST (ResizableContainers, ARelativeChildAtOrBelowItsMinimumSizeIsHidden)
{
    // MinSize equals the computed share exactly, which tests the border case: a tile has to be
    // larger than its minimum to be shown.
    LaidOutTile t (R"({"Type": "VerticalTile", "Dynamic": false, "Content": [
        {"Type": "Spacer", "LayoutData": {"MinSize": 198}}, {"Type": "Spacer"}]})", 400, 100);

    // Each gets (int)(0.5 / 1.0 * 396) = 198 pixels: not above the minimum.
    EXPECT_FALSE (t.child (0).isVisible());
    EXPECT_TRUE (t.child (1).isVisible());
    // The hidden child still counts with its 198 pixels plus the 4 of the resizer.
    EXPECT_EQ (t.child (1).getX(), 202);                // the space stays empty
}

TEST (ResizableContainers, OneVisibleChildTakesTheWholeContainerAndNoResizerShows)
{
    LaidOutTile t (R"({"Type": "HorizontalTile", "Dynamic": false, "Content": [
        {"Type": "Spacer", "LayoutData": {"Visible": false}}, {"Type": "Spacer"}, {"Type": "Spacer", "LayoutData": {"Visible": false}}]})", 200, 300);

    // With a single visible child nothing is subtracted for resizers.
    EXPECT_EQ (t.child (1).getBounds(), t.container().getContainerBounds());
    EXPECT_FALSE (t.child (0).isVisible());

    for (int i = 0; i < t.container().getNumResizers(); ++i)
        EXPECT_FALSE (t.container().getResizer (i)->isVisible()) << i;
}

TEST (ResizableContainers, HiddenResizersStayHiddenWhenTheLayoutIsRebuilt)
{
    // Between a folded and an absolute child there are no relative tiles to share: the
    // resizer is hidden, and laying out again must not show it.
    LaidOutTile t (R"({"Type": "VerticalTile", "Dynamic": false, "Content": [
        {"Type": "Spacer", "LayoutData": {"Folded": 1}}, {"Type": "Spacer", "LayoutData": {"Size": 50.0}},
        {"Type": "Spacer"}, {"Type": "Spacer", "LayoutData": {"Visible": false}}]})", 400, 100);

    auto& c = t.container();
    // Four children have three gaps, and a hidden child keeps its resizer object.
    ASSERT_EQ (c.getNumResizers(), 3);

    // The second pass looks at the state after a rebuild, where showing every resizer again by
    // default would be noticed.
    for (int pass = 0; pass < 2; ++pass)
    {
        EXPECT_FALSE (c.getResizer (0)->isVisible()) << pass;   // no relative tile before it
        EXPECT_FALSE (c.getResizer (1)->isVisible()) << pass;   // no relative tile before it
        EXPECT_FALSE (c.getResizer (2)->isVisible()) << pass;   // beside a hidden child

        // Rebuilding and resizing are both run because either could change the visibility of a
        // resizer.
        c.refreshLayout();
        c.resized();
    }
}

TEST (ResizableContainers, AResizerWithoutRelativeTilesBeforeItOffersNoDrag)
{
    LaidOutTile t (R"({"Type": "VerticalTile", "Dynamic": false, "Content": [
        {"Type": "Spacer", "LayoutData": {"Size": 50.0}}, {"Type": "Spacer"}, {"Type": "Spacer"}]})", 400, 100);

    auto* first = t.container().getResizer (0);
    auto* second = t.container().getResizer (1);

    // The tile before this bar has a fixed 50 pixels, so there is no weight on that side to trade
    // with.
    EXPECT_FALSE (first->isDragEnabled());
    // The normal cursor tells the user that the bar can't be dragged.
    EXPECT_EQ (first->getMouseCursor(), juce::MouseCursor());
    // Here child 1 before the bar and child 2 after it are both relative.
    EXPECT_TRUE (second->isDragEnabled());
    EXPECT_EQ (second->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));
}

TEST (ResizableContainers, FoldedChildrenTakeSixteenPixels)
{
    LaidOutTile t (R"({"Type": "HorizontalTile", "Dynamic": false, "Content": [
        {"Type": "Spacer", "LayoutData": {"Folded": 1}}, {"Type": "Spacer"}]})", 200, 300);

    EXPECT_EQ (t.child (0).getHeight(), 16);
    // 16 pixels for the folded child plus 4 for the resizer; the other child gets the remaining
    // 280.
    EXPECT_EQ (t.child (1).getY(), 20);
    EXPECT_EQ (t.child (1).getHeight(), 300 - 16 - 4);
}

TEST (ResizableContainers, TheContainerAreaStartsBelowTheTitleBar)
{
    // The title needs a nested tile here: "Row" is a child of the root, and its own container is
    // the one being measured.
    FloatingTile root (nullptr, nullptr, parseLayout (R"({"Type": "HorizontalTile", "Content": [
        {"Type": "VerticalTile", "Title": "Row", "Content": [{"Type": "Spacer"}]}, {"Type": "Spacer"}]})"));
    root.setSize (300, 300);
    root.refreshRootLayout();

    auto* rowTile = root.getChildTile (0);
    ASSERT_TRUE (rowTile->showTitle());
    auto* row = dynamic_cast<ResizableFloatingTileContainer*> (rowTile->getContent());
    // The title bar is 20 pixels high, and both the container area and the first child inside it
    // begin below that.
    EXPECT_EQ (row->getContainerBounds().getY(), 20);
    EXPECT_EQ (rowTile->getChildTile (0)->getY(), 20);
}

TEST (ResizableContainers, ContainsResizableCornerSearchesTheChildren)
{
    // The corner is declared after the other two, so it is destroyed first and leaves its parent
    // while that still exists.
    juce::Component outer, inner;
    juce::ResizableCornerComponent corner (&outer, nullptr);

    // Having outer as its resize target is not enough; the corner must be in the component tree
    // below it.
    EXPECT_FALSE (containsResizableCorner (&outer));
    outer.addChildComponent (inner);
    // The corner sits two levels down, so a search of the direct children alone would miss it.
    inner.addChildComponent (corner);
    EXPECT_TRUE (containsResizableCorner (&outer));
}

} // namespace orvo::testing

namespace orvo::testing
{

TEST (ResizableContainers, SizesBeyondThePixelRangeFromStoredLayoutsAreLimited)
{
    // Stored layouts come from outside: a size no screen can show must neither overflow the
    // integer layout nor make a component too large to paint.
    LaidOutTile t (R"({"Type": "VerticalTile", "Dynamic": false, "Content": [
        {"Type": "Spacer", "LayoutData": {"Size": 1e300, "MinSize": 1e300, "Folded": -1e300}},
        {"Type": "Spacer", "LayoutData": {"Size": -1e300}}, {"Type": "Spacer"}]})", 400, 100);

    // Converting 1e300 to int is undefined in C++, so the value has to be limited while it is
    // still a double.
    EXPECT_LE (t.child (0).getWidth(), 16384);
    // The negative Folded value means that the tile can't be folded, however large the number is.
    EXPECT_FALSE (t.child (0).canBeFolded());
    // A minimum size beyond the int range becomes the largest int.
    EXPECT_EQ (t.child (0).getLayoutData().getMinSize(), std::numeric_limits<int>::max());

    // Paints the tile and its children into an image, which would expose a component too large to
    // draw.
    const auto image = t.tile.createComponentSnapshot (t.tile.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getWidth(), 400);
}

} // namespace orvo::testing

namespace orvo::testing
{
TEST (ResizableContainers, TilesAtTheSmallestWeightKeepTheLastTileInsideTheRow)
{
    // A resizer dragged to the edge leaves the tiles beyond it at the smallest weight; they
    // still take 16 pixels each, which must come out of the others' share, not hang outside.
    struct Case { const char* type; bool vertical; };
    // Both directions are tested because the same rule must hold for widths and heights.
    const Case cases[] = { { "VerticalTile", false }, { "HorizontalTile", true } };

    for (const auto& c : cases)
    {
        const auto json = juce::String (R"({"Type": ")") + c.type + R"(", "Dynamic": false, "Content": [
            {"Type": "Spacer", "LayoutData": {"Size": -1.0}},
            {"Type": "Spacer", "LayoutData": {"Size": -0.001}},
            {"Type": "Spacer", "LayoutData": {"Size": -0.001}}]})";

        // 392 pixels are shared by weights adding up to 1.002. The small ones come to less than a
        // pixel and are raised to 16. If the first kept its 391, the row would end at 391 + 4 + 16
        // + 4 + 16 = 431 instead of within 400.
        LaidOutTile t (json, 400, 400);
        const auto last = t.child (2).getBounds();

        EXPECT_LE (c.vertical ? last.getBottom() : last.getRight(), 400) << c.type;
        EXPECT_GE (c.vertical ? last.getHeight() : last.getWidth(), 16) << c.type;
        EXPECT_TRUE (t.child (2).isVisible()) << c.type;
        // Taking both 16 pixel tiles out of its share leaves the large one about 360, so it gives
        // up no more than needed.
        EXPECT_GT (c.vertical ? t.child (0).getHeight() : t.child (0).getWidth(), 300) << c.type;
    }
}
} // namespace orvo::testing
