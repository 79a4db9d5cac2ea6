/*
 * Checks four small panels by the properties they store, the text they show and the pixels they
 * paint. The note and the about page are constructed on the fixture's tile and restored directly.
 * The empty panel and the spacer are made by a tile from its layout, because what they show
 * depends on a missing type or on the tile's folding and title bar. Painting is checked by
 * rendering a panel into an image and reading single pixels.
 */
#include "ui/floating_tiles/panels/AboutPagePanel.h"
#include "ui/floating_tiles/panels/Note.h"
#include "engine/project/files/ProjectInfo.h"
#include "tests/ui/floating_tiles/panels/PanelTestSupport.h"

namespace orvo::testing
{

using SimplePanelsTest = PanelFixture;

TEST_F (SimplePanelsTest, ANoteStoresItsTextOnlyWhenItHasOne)
{
    Note note (&tile);
    // Without a text the key is left out altogether, not stored as an empty string.
    EXPECT_FALSE (note.storeToObject().hasProperty ("Text"));
    EXPECT_EQ (note.getFixedHeight(), 150);

    note.restoreFromObject (objectWith ("{\"Type\": \"Note\", \"Text\": \"a\"}"));
    EXPECT_EQ (note.getEditor().getText(), "a");
    EXPECT_EQ (note.storeToObject()["Text"].toString(), "a");

    note.setSize (200, 100);
    // The editor leaves 16 pixels free at the top and takes the rest: 100 - 16 = 84.
    EXPECT_EQ (note.getEditor().getBounds(), juce::Rectangle<int> (0, 16, 200, 84));
}

TEST_F (SimplePanelsTest, TheAboutPageShowsNameVersionFrameworkAndDateByDefault)
{
    AboutPagePanel about (&tile);
    about.restoreFromObject (objectWith ("{\"Type\": \"AboutPagePanel\"}"));

    const auto text = about.getText().getText();
    EXPECT_TRUE (text.startsWith (ProjectInfo::getProductName() + "\n\n"));
    EXPECT_TRUE (text.contains ("Version: " + ProjectInfo::getVersionString()));
    EXPECT_TRUE (text.contains ("Built with ORVO Version " + ProjectInfo::getFrameworkVersion()));
    // The date itself depends on the build, so only its label is compared.
    EXPECT_TRUE (text.contains ("Build Time: "));
    // The layout gives neither a notice nor a website, and parts without content must not leave a
    // run of blank lines at the end.
    EXPECT_FALSE (text.endsWith ("\n\n\n"));

    about.restoreFromObject (objectWith (R"({"Type": "AboutPagePanel", "ShowVersion": false,
                                            "CopyrightNotice": "(c) Someone", "WebsiteURL": "example.org"})"));
    const auto second = about.getText().getText();
    // The colon matters: the framework line also holds the word "Version", but followed by a space
    // and the number.
    EXPECT_FALSE (second.contains ("Version: "));
    // Comparing the end fixes the order too: the notice, a blank line, then the website as the
    // last line.
    EXPECT_TRUE (second.endsWith ("(c) Someone\n\nexample.org\n"));

    const juce::StringArray ownKeys { "CopyrightNotice", "ShowVersion", "BuildDate", "WebsiteURL", "ShowProductName", "UseCustomImage" };
    auto keys = keysOf (about.storeToObject());
    // Inherited keys come first, so keeping the last six leaves the panel's own ones in their
    // stored order.
    keys.removeRange (0, keys.size() - ownKeys.size());
    EXPECT_EQ (keys, ownKeys);
}

TEST_F (SimplePanelsTest, OverACustomImageTheTextSitsInTheBottomBand)
{
    AboutPagePanel about (&tile);
    about.restoreFromObject (objectWith ("{\"Type\": \"AboutPagePanel\", \"UseCustomImage\": true}"));
    about.setSize (400, 300);

    // The band keeps 10 pixels free on the left, on the right and below: 400 - 20 = 380 wide, and
    // 160 + 130 = 290 of 300.
    EXPECT_EQ (about.getTextArea(), juce::Rectangle<int> (10, 160, 380, 130));

    // A missing image leaves the background.
    EXPECT_EQ (paintToImage (about).getPixelAt (200, 50), juce::Colours::black);
}

} // namespace orvo::testing

#include "ui/floating_tiles/panels/EmptyComponent.h"
#include "ui/floating_tiles/panels/SpacerPanel.h"

namespace orvo::testing
{

TEST_F (SimplePanelsTest, ATileWithoutATypeShowsAnEmptyPanelWithItsHintAndAFaintTint)
{
    FloatingTile other (&processor, nullptr);

    for (auto* t : { &tile, &other })
    {
        t->setSize (120, 80);
        t->setContent (objectWith ("{}"));
    }

    auto* first = dynamic_cast<EmptyComponent*> (tile.getContent());
    auto* second = dynamic_cast<EmptyComponent*> (other.getContent());
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (first->getTooltip(), "Right click to create a Panel");

    // The tint is a random colour at alpha 0.1, and it is what the panel paints.
    for (auto* panel : { first, second })
    {
        // 0.1 of 255 is 25.5, so the expected byte is taken from the same conversion instead of
        // being written as a number.
        EXPECT_EQ (panel->getTint().getAlpha(), juce::Colour().withAlpha (0.1f).getAlpha());

        panel->setSize (120, 80);
        const auto image = paintToImage (*panel);
        const auto painted = image.getPixelAt (60, 40);
        // Only the alpha is compared with the tint: the image stores premultiplied colours, and at
        // so low an alpha the colour channels lose precision.
        EXPECT_EQ (painted.getAlpha(), panel->getTint().getAlpha());
        // Two opposite corners equal to the centre show that the tint reaches the edges of the 120
        // by 80 panel.
        EXPECT_EQ (image.getPixelAt (0, 0), painted);
        EXPECT_EQ (image.getPixelAt (119, 79), painted);
    }

    // Two empty tiles almost certainly differ (1 in 2^24 that they do not).
    EXPECT_NE (first->getTint().getARGB(), second->getTint().getARGB());

    // The panel takes no clicks itself: they reach the tile, which offers the panel types.
    bool clicksSelf = true, clicksChildren = false;
    // Both flags start as the opposite of what is expected, so the call has to write each of them
    // for the test to pass.
    first->getInterceptsMouseClicks (clicksSelf, clicksChildren);
    EXPECT_FALSE (clicksSelf);
    EXPECT_TRUE (clicksChildren);
}

TEST_F (SimplePanelsTest, ASpacerFillsTheTilesContentAreaAndNothingWhenFolded)
{
    struct Case { const char* layout; juce::Rectangle<int> filled; };

    // "Folded" 1 folds the tile, "ForceShowTitle" 2 shows its title bar, 1 hides it.
    const Case cases[] = {
        { R"({"Folded": 0, "ForceShowTitle": 1})", { 0, 0, 100, 60 } },
        { R"({"Folded": 0, "ForceShowTitle": 2})", { 0, FloatingTile::titleBarHeight, 100, 60 - FloatingTile::titleBarHeight } },
        { R"({"Folded": 1, "ForceShowTitle": 2})", {} },
        { R"({"Folded": 1, "ForceShowTitle": 1})", {} },
    };

    for (const auto& c : cases)
    {
        tile.setSize (100, 60);
        tile.setContent (objectWith (juce::String (R"({"Type": "Spacer", "ColourData": {"bgColour": "0xffff0000"}, "LayoutData": )")
                                     + c.layout + "}"));
        auto* spacer = dynamic_cast<SpacerPanel*> (tile.getContent());
        ASSERT_NE (spacer, nullptr) << c.layout;
        // The spacer gets the full tile size, title bar strip included, so paint that strays into
        // that strip would show up in the image.
        spacer->setSize (100, 60);

        const auto image = paintToImage (*spacer);
        int numFilled = 0;

        for (int y = 0; y < image.getHeight(); ++y)
        {
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto px = image.getPixelAt (x, y);

                // An empty rectangle contains no point, so for the folded layouts all 6000 pixels
                // take the other branch. Stray pixels are counted there and reported once per
                // layout, not one by one.
                if (c.filled.contains (x, y))
                    EXPECT_EQ (px, juce::Colour (0xffff0000)) << c.layout << " at " << x << ", " << y;
                else
                    numFilled += px.getAlpha() > 0 ? 1 : 0;
            }
        }

        EXPECT_EQ (numFilled, 0) << c.layout << ": painted outside the content area";
    }
}

} // namespace orvo::testing
