/*
 * Drags the bars between tiles in a real desktop window and checks how the stored weights change.
 * Mouse events enter through the window's peer, so hit testing and dragging run as they would for
 * a user. The window must be on the desktop and laid out before an event is sent, and the message
 * loop runs after opening it and after a drag.
 */
#include "ui/floating_tiles/ResizableFloatingTileContainer.h"
#include "tests/support/MessageLoop.h"
#include "tests/ui/floating_tiles/TileTestHelpers.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{
/** A desktop window holding a root tile, driven with mouse events through its peer. */
struct TileWindow  : public juce::Component
{
    explicit TileWindow (const juce::String& json, int width, int height)
        : tile (nullptr, nullptr, parseLayout (json))
    {
        addAndMakeVisible (tile);
        setBounds (50, 50, width, height);
        tile.setBounds (getLocalBounds());
        // Creates the peer that send() needs; without it getPeer() would be null.
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
        // Comes last so that the layout works with the final bounds.
        tile.refreshRootLayout();
    }

    ~TileWindow() override
    {
        // Takes the window off the desktop before the tile member is destroyed.
        removeFromDesktop();
    }

    void send (juce::Point<int> position, juce::ModifierKeys mods)
    {
        // Code that reads the global modifier state instead of the event has to see the same
        // buttons.
        juce::ModifierKeys::currentModifiers = mods;
        getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), mods,
                                     juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                     juce::Time::currentTimeMillis());
    }

    void drag (juce::Point<int> from, juce::Point<int> to)
    {
        const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        // A move without a button first puts the mouse over the resizer, so the press that follows
        // starts there.
        send (from, {});
        send (from, left);

        // Eight moves, because a drag follows the moves between press and release. For 40 pixels
        // they are 5 apart; multiplying before dividing makes the last one land exactly on the
        // target.
        for (int i = 1; i <= 8; ++i)
            send (from + (to - from) * i / 8, left);

        send (to, {});
        runMessageLoopFor (20);
    }

    ResizableFloatingTileContainer& container()  { return *dynamic_cast<ResizableFloatingTileContainer*> (tile.getContent()); }

    FloatingTile tile;
};

// No sizes are given, so the three columns start with equal weights.
const char* threeColumns = R"({"Type": "VerticalTile", "Dynamic": false, "Content": [
    {"Type": "Spacer"}, {"Type": "Spacer"}, {"Type": "Spacer"}]})";
} // namespace

TEST (ResizableContainersOnScreen, DraggingAResizerMovesTheWeightsAndTheyAreStored)
{
    TileWindow w (threeColumns, 400, 200);
    runMessageLoopFor (50);

    auto* resizer = w.container().getResizer (0);
    ASSERT_TRUE (resizer->isVisible());
    const auto start = resizer->getBounds().getCentre();

    w.drag (start, start + juce::Point<int> (40, 0));

    // 40 of 400 pixels moves a tenth of the whole from the two columns after the resizer
    // to the one before it: its share grows from 1/3 to 1/3 + 0.1.
    const auto first = w.tile.getChildTile (0)->getLayoutData().getCurrentSize();
    // Negative sizes are weights. From -0.5 each, the sum is 1.5, so a tenth of the whole is 0.15:
    // the first grows to 0.65, and the other two give up 0.075 each and end at 0.425.
    const auto second = w.tile.getChildTile (1)->getLayoutData().getCurrentSize();
    const auto third = w.tile.getChildTile (2)->getLayoutData().getCurrentSize();
    EXPECT_NEAR (first, -0.65, 0.001);
    EXPECT_NEAR (second, -0.425, 0.001);
    EXPECT_NEAR (third, -0.425, 0.001);
    // Two resizers of 4 pixels leave 392 of the 400 for the tiles.
    EXPECT_NEAR (w.tile.getChildTile (0)->getWidth(), (1.0 / 3.0 + 0.1) * 392.0, 1.0);

    // The weights are in the layout JSON, so the drag survives storing and restoring.
    const auto stored = w.tile.getContent()->storeToObject();
    FloatingTile restored (nullptr, nullptr, stored);
    restored.setSize (400, 200);
    restored.refreshRootLayout();
    EXPECT_EQ (restored.getChildTile (0)->getWidth(), w.tile.getChildTile (0)->getWidth());
}

TEST (ResizableContainersOnScreen, DraggingPastTheEdgeStopsThereAndKeepsTheWeightsInRange)
{
    TileWindow w (threeColumns, 400, 200);
    runMessageLoopFor (50);

    const auto start = w.container().getResizer (1)->getBounds().getCentre();
    // The target lies far outside the 400 pixel window, so the drag has to stop at the edge
    // itself.
    w.drag (start, start + juce::Point<int> (1000, 0));

    for (int i = 0; i < 3; ++i)
    {
        const auto size = w.tile.getChildTile (i)->getLayoutData().getCurrentSize();
        // A weight must stay between -1 and -0.001. Reaching zero or a positive value would change
        // its meaning from a share to a pixel size.
        EXPECT_GE (size, -1.0) << i;
        EXPECT_LE (size, -0.001) << i;
    }

    // The release outside the window must still end the drag.
    EXPECT_FALSE (w.container().getResizer (1)->isActive());
}

} // namespace orvo::testing
