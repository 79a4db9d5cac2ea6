#include "ui/floating_tiles/panels/MidiChannelPanel.h"
#include "ui/floating_tiles/panels/MidiSourcePanel.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "tests/ui/floating_tiles/panels/PanelTestSupport.h"

namespace orvo::testing
{

using MidiPanelsTest = PanelFixture;

TEST_F (MidiPanelsTest, TheChannelTogglesStartFromTheFilterAndAllChannelsChangesOnlyItsFlag)
{
    auto& data = processor.getMainSynthChain()->getActiveChannelData();
    data.setEnableAllChannels (false);
    data.setEnableMidiChannel (4, true);

    MidiChannelPanel panel (&tile);
    auto& list = panel.getToggleList();
    ASSERT_EQ (list.getNumButtons(), 17);
    EXPECT_EQ (list.getButton (0)->getButtonText(), "All Channels");
    EXPECT_EQ (list.getButton (16)->getButtonText(), "Channel 16");
    EXPECT_FALSE (list.getButton (0)->getToggleState());
    EXPECT_TRUE (list.getButton (5)->getToggleState());

    bool before[16];

    for (int i = 0; i < 16; ++i)
        before[i] = data.isChannelEnabled (i);

    panel.toggleButtonWasClicked (&list, 0, true);
    EXPECT_TRUE (data.areAllChannelsEnabled());

    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (data.isChannelEnabled (i), before[i]) << i;

    panel.toggleButtonWasClicked (&list, 3, false);
    EXPECT_FALSE (data.isChannelEnabled (2));
}

TEST_F (MidiPanelsTest, TheSourceListHasOneToggleperDevice)
{
    MidiSourcePanel panel (&tile);
    EXPECT_EQ (panel.getToggleList().getNumButtons(), MidiSourcePanel::getDeviceNames().size());
    EXPECT_FALSE (panel.showTitleByDefault());
}

} // namespace orvo::testing

#include "ui/floating_tiles/panels/CustomSettingsWindowPanel.h"

namespace orvo::testing
{

TEST_F (MidiPanelsTest, TheSettingsWindowIsFortyPixelsPerShownRowAndTheSampleFolderRowCountsTwice)
{
    CustomSettingsWindowPanel panel (&tile);
    panel.restoreFromObject (objectWith ("{\"Type\": \"CustomSettings\"}"));
    EXPECT_EQ (panel.getSettingsWindow().getBounds().getHeight(), 560);

    panel.restoreFromObject (objectWith ("{\"Type\": \"CustomSettings\", \"SampleLocation\": false, \"ScaleFactorList\": [1, 2]}"));
    EXPECT_EQ (panel.getSettingsWindow().getHeight(), 480);
    EXPECT_EQ (panel.getSettingsWindow().getComboBox (CustomSettingsWindow::ScaleFactor)->getNumItems(), 2);
    EXPECT_EQ (panel.getSettingsWindow().getComboBox (CustomSettingsWindow::ScaleFactor)->getItemText (1), "200%");

    const juce::StringArray ownKeys { "Driver", "Device", "Output", "BufferSize", "SampleRate", "GlobalBPM", "StreamingMode",
                                      "ScaleFactor", "VoiceAmountMultiplier", "ClearMidiCC", "SampleLocation", "DebugMode",
                                      "UseOpenGL", "ScaleFactorList" };
    const auto stored = panel.storeToObject();
    auto keys = keysOf (stored);
    keys.removeRange (0, keys.size() - ownKeys.size());
    EXPECT_EQ (keys, ownKeys);
    EXPECT_FALSE ((bool) stored["SampleLocation"]);
}

TEST_F (MidiPanelsTest, ASettingsPanelAddedWithoutLayoutDataShowsItsRowNamesInItsTextColour)
{
    // A panel picked from the tile's menu is made without a restore: its window must still
    // draw the row names in the panel's colours, not in the unset colour (black on black).
    tile.setSize (360, 620);
    tile.setNewContent ("CustomSettings");
    auto* panel = dynamic_cast<CustomSettingsWindowPanel*> (tile.getContent());
    ASSERT_NE (panel, nullptr);

    auto& window = panel->getSettingsWindow();
    const auto image = paintToImage (window);
    const auto background = image.getPixelAt (2, 2);
    EXPECT_EQ (background, panel->getPanelColour (FloatingTileContent::bgColour));

    // The first row's name sits in the left half of its 40-pixel row.
    int textPixels = 0;

    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < window.getWidth() / 2; ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.5f)
                ++textPixels;

    EXPECT_GT (textPixels, 20);
}

} // namespace orvo::testing
