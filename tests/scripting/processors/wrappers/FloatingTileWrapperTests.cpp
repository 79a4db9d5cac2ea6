/*
 * Checks how a script's floating tile appears on screen: its bounds, the panel picked by the
 * content type, and which changes throw that panel away and build another. For the last, tests
 * take a SafePointer to the current panel, change something through run() or the wrapper, and see
 * whether the pointer went null. The type id alone cannot show this, because a rebuilt panel may
 * have the same one. Painted pixels confirm that colours set by script reached the panel.
 */
#include "scripting/processors/wrappers/FloatingTileWrapper.h"

#include "scripting/components/ScriptFloatingTile.h"
#include "tests/scripting/processors/wrappers/InterfaceTestFixture.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTileContent.h"

#include <gtest/gtest.h>

namespace orvo::testing
{

/** An interface with the floating tile "T" of 200 x 100 at (20, 30). */
struct FloatingTileWrapperTest  : public InterfaceFixture
{
    void buildWithTile (const juce::String& more = {})
    {
        build ("const var T = Content.addFloatingTile (\"T\", 20, 30);\n" + more);
    }

    ScriptCreatedComponentWrappers::FloatingTileWrapper* wrapper() const
    {
        return dynamic_cast<ScriptCreatedComponentWrappers::FloatingTileWrapper*> (wrapperNamed ("T"));
    }

    // Looked up through the wrapper on each call, so no tile pointer is kept across a rebuild of
    // the interface.
    FloatingTile* tile() const                      { return wrapper() != nullptr ? wrapper()->getTile() : nullptr; }

    // Gives "none" when the tile or its content is missing, so a comparison fails with a readable
    // value instead of dereferencing null.
    juce::String panelType() const
    {
        auto* t = tile();
        return t != nullptr && t->getContent() != nullptr ? t->getContent()->getPanelTypeId().toString() : juce::String ("none");
    }

    /** A safe pointer to the panel shown now: it goes null when the tile builds a new one. */
    juce::Component::SafePointer<juce::Component> currentPanel() const
    {
        return tile() != nullptr ? tile()->getContentComponent() : nullptr;
    }
};

// Compares red, green and blue separately and ignores alpha. With the default tolerance a green of
// 170 matches 192 (22 apart), but 150 does not (42 apart).
static bool nearColour (juce::Colour a, juce::Colour b, int tolerance = 30)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

TEST_F (FloatingTileWrapperTest, TheTileIsNamedAfterTheComponentAndSitsAtItsBounds)
{
    buildWithTile();
    ASSERT_NE (tile(), nullptr);

    EXPECT_EQ (tile()->getComponentID(), "T");
    EXPECT_EQ (tile()->getName(), "T");
    EXPECT_FALSE (tile()->isOpaque());
    EXPECT_EQ (tile()->getBounds(), juce::Rectangle<int> (20, 30, 200, 100));

    // Without content data the tile shows the empty panel, filling the tile.
    EXPECT_EQ (panelType(), "Empty");
    EXPECT_EQ (tile()->getContentComponent()->getBounds(), juce::Rectangle<int> (0, 0, 200, 100));
}

TEST_F (FloatingTileWrapperTest, ThePaintedTileShowsTheChosenPanelInItsColour)
{
    struct Case { const char* type; const char* panel; bool keyboard; };
    const Case cases[] = {
        { "Empty",       "Empty",       false },
        { "Keyboard",    "Keyboard",    true },
        { "Nonsense",    "Spacer",      false },     // an unknown type: the tile's first registered panel
        { "TooltipPanel","TooltipPanel",false },
    };

    for (const auto& c : cases)
    {
        buildWithTile (juce::String ("T.set (\"bgColour\", 0xFF00C000);\nT.set (\"ContentType\", \"") + c.type + "\");");
        EXPECT_EQ (panelType(), c.panel) << c.type;

        const auto image = paint();
        const auto green = juce::Colour (0xFF00C000);

        // Below the keyboard's 72 rows, and everywhere on the other panels, the panel colour.
        EXPECT_TRUE (nearColour (image.getPixelAt (25, 125), green)) << c.type << ": " << image.getPixelAt (25, 125).toDisplayString (true);
        // The tile spans x 20 to 219 and y 30 to 129, so this point is just inside its lower right
        // corner and well below the keys, which end at y 101.
        EXPECT_TRUE (nearColour (image.getPixelAt (215, 125), green)) << c.type;

        // Not outside the tile.
        EXPECT_FALSE (nearColour (image.getPixelAt (15, 125), green)) << c.type;
        EXPECT_FALSE (nearColour (image.getPixelAt (25, 135), green)) << c.type;

        if (c.keyboard)
        {
            // The keys cover the top rows: light white keys, not the panel colour.
            int light = 0;

            // Row 60 crosses the keys. The panel green has a brightness of 192 / 255, about 0.75,
            // so it stays under the 0.8 limit and is not counted. Dark keys may take up part of
            // the row, so 50 light pixels out of 198 are enough.
            for (int x = 21; x < 219; ++x)
                light += image.getPixelAt (x, 60).getBrightness() > 0.8f ? 1 : 0;

            EXPECT_GT (light, 50) << c.type;
        }
    }
}

TEST_F (FloatingTileWrapperTest, ChangingAPanelPropertyBuildsThePanelAgain)
{
    buildWithTile ("T.set (\"ContentType\", \"Keyboard\");");
    EXPECT_EQ (panelType(), "Keyboard");

    struct Case { const char* code; bool rebuilds; };
    // The cases share one interface and leave their settings behind. The content type therefore
    // changes while updateAfterInit is off and must still rebuild, and the red of the first case
    // lasts until the final pixel check.
    const Case cases[] = {
        { "T.set (\"bgColour\", 0xFFC00000);",            true },
        { "T.set (\"itemColour\", 0xFF0000C0);",          true },
        { "T.set (\"itemColour2\", 0xFF0000C1);",         true },
        { "T.set (\"textColour\", 0xFF0000C2);",          true },
        { "T.set (\"itemColour3\", 0xFF0000C3);",         true },
        { "T.set (\"Font\", \"Oxygen\");",                true },
        { "T.set (\"FontSize\", 19);",                    true },
        { "T.set (\"Data\", \"{\\\"Title\\\": \\\"K\\\"}\");", true },
        { "T.set (\"updateAfterInit\", false);",          false },
        { "T.set (\"visible\", true);",                   false },
        { "T.set (\"ContentType\", \"Empty\");",          true },
    };

    for (const auto& c : cases)
    {
        const auto before = currentPanel();
        // A pointer that was null from the start would pass for a rebuild below.
        ASSERT_NE (before.getComponent(), nullptr) << c.code;
        run (c.code);
        EXPECT_EQ (before.getComponent() == nullptr, c.rebuilds) << c.code;
    }

    EXPECT_EQ (panelType(), "Empty");

    // The last red background shows on the rebuilt panel.
    EXPECT_TRUE (nearColour (paint().getPixelAt (120, 80), juce::Colour (0xFFC00000)));
}

TEST_F (FloatingTileWrapperTest, SetContentDataWithTheSameTypeRebuildsTheTile)
{
    buildWithTile ("T.set (\"ContentType\", \"Keyboard\");");
    const auto before = currentPanel();

    // The type stays the same, and the colour arrives as a string that must still be read as a
    // colour.
    run ("T.setContentData ({\"Type\": \"Keyboard\", \"ColourData\": {\"bgColour\": \"0xFF0000D0\"}});");

    EXPECT_EQ (before.getComponent(), nullptr);
    EXPECT_EQ (panelType(), "Keyboard");
    EXPECT_TRUE (nearColour (paint().getPixelAt (120, 125), juce::Colour (0xFF0000D0)));
}

TEST_F (FloatingTileWrapperTest, AValueReloadsTheTileOnlyWithUpdateAfterInit)
{
    buildWithTile ("T.set (\"ContentType\", \"Keyboard\");");

    auto before = currentPanel();
    // The script has not touched updateAfterInit yet, so this relies on its being on by default.
    wrapper()->onValueChange (1);
    EXPECT_EQ (before.getComponent(), nullptr);
    EXPECT_EQ (panelType(), "Keyboard");

    run ("T.set (\"updateAfterInit\", false);");
    before = currentPanel();
    wrapper()->onValueChange (2);
    EXPECT_NE (before.getComponent(), nullptr);

    // The script's own setValue tells the view nothing.
    run ("T.set (\"updateAfterInit\", true);");
    // Fetched after the property change, so that a rebuild caused by the property could not be
    // blamed on setValue().
    before = currentPanel();
    run ("T.setValue (3);");
    EXPECT_NE (before.getComponent(), nullptr);
}

TEST_F (FloatingTileWrapperTest, TheTileKeepsItsOwnCopyOfTheContentData)
{
    buildWithTile ("T.setContentData ({\"Type\": \"Keyboard\"});");
    ASSERT_NE (tile(), nullptr);

    // The tile writes its layout into the data it was given; the script's object stays clean.
    tile()->getLayoutData().setID ("changed");
    // Copying a juce::var shares the object inside it, so without a deep copy the tile's
    // LayoutData would show up here as well.
    const auto data = dynamic_cast<ScriptingApi::Content::ScriptFloatingTile*> (wrapper()->getScriptComponent())->getContentData();
    EXPECT_FALSE (data.hasProperty ("LayoutData")) << juce::JSON::toString (data, true);
}

} // namespace orvo::testing
