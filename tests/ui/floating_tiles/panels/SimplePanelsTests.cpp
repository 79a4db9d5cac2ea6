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
    EXPECT_FALSE (note.storeToObject().hasProperty ("Text"));
    EXPECT_EQ (note.getFixedHeight(), 150);

    note.restoreFromObject (objectWith ("{\"Type\": \"Note\", \"Text\": \"a\"}"));
    EXPECT_EQ (note.getEditor().getText(), "a");
    EXPECT_EQ (note.storeToObject()["Text"].toString(), "a");

    note.setSize (200, 100);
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
    EXPECT_TRUE (text.contains ("Build Time: "));
    EXPECT_FALSE (text.endsWith ("\n\n\n"));

    about.restoreFromObject (objectWith (R"({"Type": "AboutPagePanel", "ShowVersion": false,
                                            "CopyrightNotice": "(c) Someone", "WebsiteURL": "example.org"})"));
    const auto second = about.getText().getText();
    EXPECT_FALSE (second.contains ("Version: "));
    EXPECT_TRUE (second.endsWith ("(c) Someone\n\nexample.org\n"));

    const juce::StringArray ownKeys { "CopyrightNotice", "ShowVersion", "BuildDate", "WebsiteURL", "ShowProductName", "UseCustomImage" };
    auto keys = keysOf (about.storeToObject());
    keys.removeRange (0, keys.size() - ownKeys.size());
    EXPECT_EQ (keys, ownKeys);
}

TEST_F (SimplePanelsTest, OverACustomImageTheTextSitsInTheBottomBand)
{
    AboutPagePanel about (&tile);
    about.restoreFromObject (objectWith ("{\"Type\": \"AboutPagePanel\", \"UseCustomImage\": true}"));
    about.setSize (400, 300);

    EXPECT_EQ (about.getTextArea(), juce::Rectangle<int> (10, 160, 380, 130));

    // A missing image leaves the background.
    EXPECT_EQ (paintToImage (about).getPixelAt (200, 50), juce::Colours::black);
}

} // namespace orvo::testing
