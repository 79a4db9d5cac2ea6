/*
 * Checks that a floating tile can create the panel from its registered type, that the panel's
 * single child fills it and plays an animation with the controller's manager, and that without a
 * controller only the background remains.
 */
#include "script_editor/RLottieFloatingTile.h"

#include "tests/engine/main_controller/support/MiscLottieTestAnimation.h"
#include "tests/ui/floating_tiles/panels/PanelTestSupport.h"
#include "ui/floating_tiles/PanelTypeRegistry.h"

namespace orvo
{

using RLottieFloatingTileTest = testing::PanelFixture;

TEST_F (RLottieFloatingTileTest, TileCreatesThePanelOnTheControllersManagerAndFillsIt)
{
    RLottieFloatingTile::registerPanelType();
    // Registration has to come first, since setContent() below names the panel only by its type.
    ASSERT_TRUE (tile.getPanelTypeRegistry().hasCreator (RLottieFloatingTile::getStaticPanelTypeId()));

    tile.setSize (400, 300);
    tile.setContent (testing::objectWith (R"({"Type": "RLottieDevPanel"})"));

    auto* panel = dynamic_cast<RLottieFloatingTile*> (tile.getContent());
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getPanelTypeId().toString(), "RLottieDevPanel");

    auto& dev = panel->getDevComponent();
    // A size unlike the tile's 400 by 300, so the child must follow the panel itself.
    panel->setSize (321, 234);
    EXPECT_EQ (dev.getBounds(), panel->getLocalBounds());
    EXPECT_EQ (panel->getNumChildComponents(), 1);

    // The controller's manager is initialised, so the controls are there and the player draws.
    EXPECT_TRUE (dev.getPlayButton().isVisible());
    dev.loadFromText (testing::getMovingSquareAnimation());

    const auto image = testing::paintToImage (*panel);
    int red = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (auto p = image.getPixelAt (x, y); p.getRed() > 200 && p.getGreen() < 60)
                ++red;

    EXPECT_GT (red, 100);
}

TEST (RLottieFloatingTile, PanelOfATileWithoutControllerShowsOnlyTheBackground)
{
    // Without a controller there is no manager to hand to the view.
    FloatingTile tile (nullptr, nullptr);
    RLottieFloatingTile panel (&tile);
    panel.setSize (100, 80);

    for (auto* child : panel.getDevComponent().getChildren())
        EXPECT_FALSE (child->isVisible());

    const auto image = testing::paintToImage (panel);
    // This is the centre of the panel, where a message for a failed manager would be drawn.
    EXPECT_EQ (image.getPixelAt (50, 40), juce::Colour (0xff555555));
}

} // namespace orvo
