/*
 * Builds whole tile trees from JSON layouts and checks what they store, how titles, folding and
 * closing behave, and what they paint. The container type sets the direction: children of a
 * HorizontalTile are stacked, those of a VerticalTile stand side by side, and this decides how a
 * folded child looks. Where bounds come from the layout, the root gets its size first and
 * refreshRootLayout() follows, before anything is measured or painted. Layout data belongs to the
 * tile rather than its panel, so it survives a fallback to another panel type.
 */
#include "ui/floating_tiles/FloatingTabComponent.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/ResizableFloatingTileContainer.h"
#include "ui/floating_tiles/panels/EmptyComponent.h"

#include "tests/ui/floating_tiles/TileTestHelpers.h"

#include <gtest/gtest.h>

#include <functional>

namespace orvo::testing
{
namespace
{
// Takes the snapshot at scale 1 from the tile's own origin, so pixel positions in the image equal
// component coordinates.
juce::Image paintTile (FloatingTile& tile)
{
    return tile.createComponentSnapshot (tile.getLocalBounds(), true, 1.0f);
}
} // namespace

TEST (FloatingTile, ATileWithoutLayoutDataReportsTheLayoutDefaults)
{
    FloatingTile tile (nullptr, nullptr, parseLayout (R"({"Type": "Keyboard"})"));
    const auto& ld = tile.getLayoutData();

    // The same -0.5 is what a tile returns to when its panel is closed, as the close button test
    // below shows.
    EXPECT_EQ (ld.getCurrentSize(), -0.5);
    EXPECT_FALSE (ld.isFolded());
    EXPECT_TRUE (ld.isVisible());
    EXPECT_EQ (ld.getID(), juce::Identifier ("anonymous"));
    EXPECT_EQ (ld.getMinSize(), -1);

    // A setter on a layout that holds no object must not fail.
    tile.getLayoutData().setVisible (false);
    EXPECT_FALSE (tile.getLayoutData().isVisible());
}

TEST (FloatingTile, StoringARestoredTileReturnsTheLayoutObjectThatWasRead)
{
    const auto data = parseLayout (R"({"Type": "Spacer", "LayoutData": {"Size": 120.0}})");
    FloatingTile tile (nullptr, nullptr, data);

    const auto stored = tile.getContent()->storeToObject();
    // The pointers are compared, not the contents: the tile keeps the very object it read. Setters
    // therefore write through to the parsed layout, as setFolded() does below, and two tiles built
    // from one parsed var would share this state.
    EXPECT_EQ (stored["LayoutData"].getDynamicObject(), data["LayoutData"].getDynamicObject());
    // Reading must not fill in defaults either, so the object still holds nothing but its Size.
    EXPECT_EQ (layoutToJson (stored["LayoutData"]), layoutToJson (parseLayout (R"({"Size": 120.0})")));

    tile.getLayoutData().setFolded (1);
    EXPECT_EQ ((int) data["LayoutData"]["Folded"], 1);
}

TEST (FloatingTile, ATileTreeStoredAndRestoredGivesTheSameJson)
{
    const auto layout = parseLayout (R"({"Type": "HorizontalTile", "Dynamic": false, "Content": [
        {"Type": "Spacer", "Title": "Top", "LayoutData": {"ID": "top", "Size": -0.25}},
        {"Type": "Tabs", "CurrentTab": 1, "CycleKeyPress": "ctrl + T", "Content": [
            {"Type": "Spacer", "ColourData": {"bgColour": "ff112233"}},
            {"Type": "VerticalTile", "Content": [{"Type": "Empty"}, {"Type": "Spacer", "LayoutData": {"Size": 40.0, "MinSize": 20}}]}
        ]},
        {"Type": "NoSuchPanel", "LayoutData": {"Size": 72.0}}
    ]})");

    FloatingTile first (nullptr, nullptr, layout);
    // The first stored text is the reference, not the input, because storing may normalise a
    // layout: the unknown panel type, for one, is a spacer by now.
    const auto firstJson = layoutToJson (first.getContent()->storeToObject());

    // Parsing the text again gives the second tree its own layout objects, so the two trees share
    // no state that could hide a difference.
    FloatingTile second (nullptr, nullptr, juce::JSON::parse (firstJson));
    EXPECT_EQ (layoutToJson (second.getContent()->storeToObject()), firstJson);

    // The unknown type falls back to a spacer but keeps its layout.
    auto* fallback = containerOf (first)->getComponent (2);
    EXPECT_EQ (fallback->getContent()->getPanelTypeId(), PanelTypeIds::Spacer);
    EXPECT_EQ (fallback->getLayoutData().getCurrentSize(), 72.0);
}

TEST (FloatingTile, TheTitleBarFollowsTheForceSettingAndThePlaceOfTheTile)
{
    // A title text alone does not bring up the title bar of a root tile.
    FloatingTile root (nullptr, nullptr, parseLayout (R"({"Type": "Spacer", "Title": "x"})"));
    EXPECT_FALSE (root.showTitle());

    root.getLayoutData().setForceShowTitle (2);
    EXPECT_TRUE (root.showTitle());

    // Both tabs hold the same kind of panel, so the force setting is the only difference between
    // them. Without it a tab shows no title bar.
    FloatingTile tabs (nullptr, nullptr, parseLayout (R"({"Type": "Tabs", "Content": [{"Type": "Empty"}, {"Type": "Empty", "LayoutData": {"ForceShowTitle": 2}}]})"));
    EXPECT_FALSE (tabs.getChildTile (0)->showTitle());
    EXPECT_TRUE (tabs.getChildTile (1)->showTitle());

    // In a stacked container a folded child keeps its title bar; the next test shows the side by
    // side case, where it does not.
    FloatingTile column (nullptr, nullptr, parseLayout (R"({"Type": "HorizontalTile", "Content": [{"Type": "Empty", "LayoutData": {"Folded": 1}}, {"Type": "Empty"}]})"));
    EXPECT_TRUE (column.getChildTile (0)->showTitle());
}

TEST (FloatingTile, AFoldedTileInAVerticalTileShowsAFoldStripAndItsIcon)
{
    FloatingTile row (nullptr, nullptr, parseLayout (R"({"Type": "VerticalTile", "Content": [
        {"Type": "Spacer", "LayoutData": {"Folded": 1}}, {"Type": "Empty"}]})"));
    row.setSize (400, 200);
    row.refreshRootLayout();

    auto* folded = row.getChildTile (0);
    EXPECT_FALSE (folded->showTitle());
    // The siblings stand side by side, so folding limits the width, and nothing is left for the
    // content.
    EXPECT_EQ (folded->getWidth(), FloatingTile::foldedSize);
    EXPECT_TRUE (folded->shouldShowFoldButton());
    EXPECT_TRUE (folded->getContentBounds().isEmpty());

    // The spacer's icon, a frame, fills (1, 19, 14, 14): its left edge is lit, its inside
    // and the strip below it show the tile colour.
    const auto image = paintTile (*folded);
    // Both upper points are at half the icon's height, 19 + 7 = 26: x 1 is its left edge and x 8
    // its centre. The edge is compared by brightness with a small margin, since its exact blend
    // with the tile colour is not fixed here.
    EXPECT_GT (image.getPixelAt (1, 26).getBrightness(), juce::Colour (0xff414141).getBrightness() + 0.02f);
    EXPECT_EQ (image.getPixelAt (8, 26), juce::Colour (0xff414141));
    EXPECT_EQ (image.getPixelAt (8, 100), juce::Colour (0xff414141));
}

TEST (FloatingTile, TheCloseButtonShowsOnlyWhenThereIsRoomForIt)
{
    struct Case { int width; int expectedX; bool expectedVisible; };
    // The button keeps its place 18 pixels from the right edge, 30 - 18 = 12 and 40 - 18 = 22,
    // even when it is hidden. Only its visibility depends on the width.
    const Case cases[] = { { 30, 12, false }, { 40, 22, true } };

    for (const auto& c : cases)
    {
        FloatingTile column (nullptr, nullptr, parseLayout (R"({"Type": "HorizontalTile", "Content": [{"Type": "Spacer"}, {"Type": "Spacer"}]})"));
        auto* child = column.getChildTile (0);
        // The child is sized directly, without a layout pass by its parent. setSize() calls
        // resized() at once, so the button is already placed when it is looked up below.
        child->setSize (c.width, 100);

        juce::Component* closeButton = nullptr;

        for (auto* ch : child->getChildren())
            if (ch->getName() == "Close")
                closeButton = ch;

        ASSERT_NE (closeButton, nullptr);
        EXPECT_EQ (closeButton->getX(), c.expectedX) << c.width;
        EXPECT_EQ (closeButton->isVisible(), c.expectedVisible) << c.width;
    }
}

TEST (FloatingTile, TheRootTilePaintsItsGreyAndATitledTileItsTitleBar)
{
    // A spacer with a transparent background shows the tile's own fill.
    FloatingTile root (nullptr, nullptr, parseLayout (R"({"Type": "Spacer"})"));
    root.setSize (100, 60);
    // The root's fill differs from the 0xff414141 of a nested tile, which the second half checks.
    EXPECT_EQ (paintTile (root).getPixelAt (50, 5), juce::Colour (0xff666666));

    FloatingTile column (nullptr, nullptr, parseLayout (R"({"Type": "HorizontalTile", "Content": [{"Type": "Spacer", "LayoutData": {"ForceShowTitle": 2}}, {"Type": "Spacer"}]})"));
    column.setSize (200, 200);
    // The children have no bounds to paint in until the column has laid them out.
    column.refreshRootLayout();

    auto* titled = column.getChildTile (0);
    const auto image = paintTile (*titled);

    // Title gradient at the top, the tile colour below it.
    EXPECT_LT (image.getPixelAt (100, 10).getBrightness(), juce::Colour (0xff222222).getBrightness() + 0.01f);
    EXPECT_EQ (image.getPixelAt (100, 40), juce::Colour (0xff414141));
}

//==============================================================================
TEST (TileButtons, ClosingAnEmptyTileRemovesItAndClosingAPanelEmptiesIt)
{
    FloatingTile column (nullptr, nullptr, parseLayout (R"({"Type": "HorizontalTile", "Content": [
        {"Type": "Empty"}, {"Type": "Spacer", "LayoutData": {"Size": 50.0}}]})"));
    auto* container = containerOf (column);

    // Closing the spacer keeps the tile and puts an empty panel in it, so the count stays at 2 and
    // its Size goes from 50 back to the default.
    container->getComponent (1)->closeTile();
    ASSERT_EQ (container->getNumComponents(), 2);
    EXPECT_TRUE (container->getComponent (1)->isEmpty());
    EXPECT_EQ (container->getComponent (1)->getLayoutData().getCurrentSize(), -0.5);   // reset

    // This child is already empty, so it is removed as a whole. The tile emptied above moves from
    // index 1 to index 0.
    container->getComponent (0)->closeTile();
    ASSERT_EQ (container->getNumComponents(), 1);

    // The last empty tile of a container cannot be closed: its button is hidden.
    EXPECT_FALSE (container->getComponent (0)->shouldShowCloseButton());
}

TEST (TileButtons, FoldingTheOnlyVisibleChildFoldsTheNearestFoldableAncestor)
{
    FloatingTile root (nullptr, nullptr, parseLayout (R"({"Type": "HorizontalTile", "Content": [
        {"Type": "VerticalTile", "Content": [{"Type": "Spacer"}]},
        {"Type": "Spacer"}]})"));

    auto* innerTile = root.getChildTile (0);
    auto* leaf = innerTile->getChildTile (0);

    // Folding the leaf would leave its container with no open child, so the fold moves up to the
    // container, which still has an open sibling. The return value is the tile whose state
    // changed, not the one passed in.
    auto* changed = FloatingTile::toggleFold (leaf);
    EXPECT_EQ (changed, innerTile);
    EXPECT_TRUE (innerTile->isFolded());
    EXPECT_FALSE (leaf->isFolded());
}

TEST (TileButtons, FoldingTheLastOpenRelativeChildUnfoldsTheFirstOtherFoldedOne)
{
    FloatingTile root (nullptr, nullptr, parseLayout (R"({"Type": "HorizontalTile", "Content": [
        {"Type": "Spacer", "LayoutData": {"Folded": 1}},
        {"Type": "Spacer", "LayoutData": {"Size": 30.0}},
        {"Type": "Spacer"}]})"));

    // Child 1 has a fixed size of 30 and does not count as an open relative child, so folding
    // child 2 would leave nothing to fill the remaining space. Child 0 is unfolded in exchange,
    // and it is the tile returned, although child 2 changed too.
    auto* changed = FloatingTile::toggleFold (root.getChildTile (2));
    EXPECT_TRUE (root.getChildTile (2)->isFolded());
    EXPECT_FALSE (root.getChildTile (0)->isFolded());
    EXPECT_EQ (changed, root.getChildTile (0));
}

TEST (TileButtons, ATileThatCannotFoldIgnoresItsFoldKey)
{
    // A Folded value of -1 means that the tile cannot be folded, which differs from 0, open but
    // foldable. isFolded() is false for it.
    FloatingTile root (nullptr, nullptr, parseLayout (R"({"Type": "HorizontalTile", "Content": [
        {"Type": "Spacer", "LayoutData": {"Folded": -1, "FoldKeyPress": "F"}},
        {"Type": "Spacer", "LayoutData": {"FoldKeyPress": "G"}}]})"));

    juce::Component window;
    // The window is never added to the desktop, so its children do not count as showing although
    // they are visible.
    window.setSize (300, 300);
    window.addAndMakeVisible (root);
    root.setBounds (window.getLocalBounds());
    root.setVisible (true);

    // Not showing on screen: the key handling skips the tiles, so test the fold itself.
    EXPECT_EQ (FloatingTile::toggleFold (root.getChildTile (0)), nullptr);
    EXPECT_FALSE (root.getChildTile (0)->isFolded());
    EXPECT_NE (FloatingTile::toggleFold (root.getChildTile (1)), nullptr);
}

TEST (TileButtons, TheFoldArrowIsTurnedAQuarterInAHorizontalTile)
{
    FloatingTile stack (nullptr, nullptr, parseLayout (R"({"Type": "HorizontalTile", "Content": [{"Type": "Spacer"}, {"Type": "Spacer"}]})"));
    FloatingTile row (nullptr, nullptr, parseLayout (R"({"Type": "VerticalTile", "Content": [{"Type": "Spacer"}, {"Type": "Spacer"}]})"));

    // Finds the fold button by type and name and makes it square, so that the proportions of the
    // painted area come from the arrow and not from the button.
    const auto arrowBounds = [] (FloatingTile* t)
    {
        for (auto* c : t->getChildren())
            if (auto* b = dynamic_cast<juce::ShapeButton*> (c); b != nullptr && b->getName() == "Fold")
            {
                b->setSize (100, 100);
                return paintedArea (*b);
            }

        return juce::Rectangle<int>();
    };

    const auto inStack = arrowBounds (stack.getChildTile (0));
    const auto inRow = arrowBounds (row.getChildTile (0));

    // The arrow is wider than high one way and higher than wide the other.
    EXPECT_NE (inStack.getWidth() > inStack.getHeight(), inRow.getWidth() > inRow.getHeight());
}

} // namespace orvo::testing

namespace orvo::testing
{

TEST (FloatingTile, LayoutsWithValuesOfTheWrongKindLoadAndGoRoundUnchanged)
{
    // The rows put wrong JSON kinds into known keys, non-objects among the children and a size of
    // 1e300. The last row has a tab index of the right kind, but far beyond its single tab.
    const char* layouts[] = {
        R"({"Type": "Tabs", "StyleData": null, "LayoutData": null, "Content": {"a": 1}, "CurrentTab": "x"})",
        R"({"Type": "VerticalTile", "Dynamic": "no", "Content": [1, "two", null, [], {"Type": 5}]})",
        R"({"Type": "HorizontalTile", "Content": [{"Type": "Spacer", "LayoutData": {"Size": 1e300, "MinSize": "big", "Folded": true}}]})",
        R"({"Type": "Spacer", "ColourData": [1, 2], "Font": 7, "FontSize": "large", "Title": {"x": 1}})",
        R"({"Type": "Tabs", "CurrentTab": 99, "Content": [{"Type": "Tabs", "Content": [{"Type": "Tabs"}]}]})",
    };

    for (auto* json : layouts)
    {
        FloatingTile first (nullptr, nullptr, parseLayout (json));
        // Laying the tree out before storing sends the odd sizes through the layout code as well,
        // which must not alter what is written.
        first.setSize (300, 200);
        first.refreshRootLayout();
        const auto stored = layoutToJson (first.getContent()->storeToObject());

        juce::var reread;
        // The output has to be valid JSON whatever came in. The assertion stops the test here,
        // because an unparsed var would make the comparison below meaningless.
        ASSERT_TRUE (juce::JSON::parse (stored, reread).wasOk()) << json << "\n" << stored;

        FloatingTile second (nullptr, nullptr, reread);
        EXPECT_EQ (layoutToJson (second.getContent()->storeToObject()), stored) << json;
    }
}


TEST (FloatingTile, ALayoutThatSqueezesAShadowedButtonToAPixelOrTwoPaints)
{
    // The negative size leaves the column's fold strip two pixels high; JUCE's shadow blur
    // wrote past an image that narrow (a heap overflow in the sanitizer build).
    FloatingTile root (nullptr, nullptr, parseLayout (R"({"Type": "HorizontalTile", "Dynamic": false, "Content": [
        {"Type": "Spacer", "LayoutData": {"Size": -0.52}}, {"Type": "Spacer"},
        {"Type": "VerticalTile", "Content": [{"Type": "Empty"}]}]})"));
    root.setSize (123, 77);
    root.refreshRootLayout();

    // Counts the visible components with an effect whose shorter side is 1 or 2 pixels, through
    // the whole tree. A side of 0 is left out because nothing is painted then. The lambda calls
    // itself, which is why it is held in a std::function and captured by reference.
    std::function<int (juce::Component&)> countSqueezed = [&] (juce::Component& c)
    {
        const auto shortSide = juce::jmin (c.getWidth(), c.getHeight());
        auto squeezed = (c.getComponentEffect() != nullptr && c.isVisible() && shortSide > 0 && shortSide < 3) ? 1 : 0;

        for (auto* child : c.getChildren())
            squeezed += countSqueezed (*child);

        return squeezed;
    };

    // Guards the premise: if a layout change stopped squeezing a button, painting would succeed
    // without testing anything.
    ASSERT_GT (countSqueezed (root), 0);

    // The painting itself is the test; the width check merely confirms that it produced an image
    // of the root.
    const auto image = paintTile (root);
    EXPECT_EQ (image.getWidth(), 123);
}

} // namespace orvo::testing
