#include "app/frontend/FrontendProcessorEditor.h"
#include "app/standalone/StandaloneContentComponent.h"
#include "engine/project/files/FrontendHandler.h"
#include "scripting/processors/InterfaceContentPanel.h"
#include "scripting/processors/ScriptContentComponent.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/support/DefaultProject.h"
#include "tests/support/MessageLoop.h"
#include "ui/controls/preset_browser/PresetBrowser.h"
#include "ui/floating_tiles/panels/PresetBrowserPanel.h"

#include <gtest/gtest.h>

namespace orvo
{

TEST (DefaultInterfaceLayout, TheEditorEndsWithTheKeyboardAndTheBrowserShowsOnlyItsPresets)
{
    testing::ScopedSettingsFolder settingsFolder;
    ASSERT_TRUE (testing::installDefaultSampleBank (FrontendHandler::getSampleLocation()));

    StandaloneContentComponent content;
    auto* editor = dynamic_cast<FrontendProcessorEditor*> (content.getEditor());
    ASSERT_NE (editor, nullptr);
    testing::runMessageLoopFor (300);

    auto& root = editor->getRootTile();
    const FloatingTile::Iterator<InterfaceContentPanel> interfaces (&root);
    const FloatingTile::Iterator<PresetBrowserPanel> browsers (&root);
    ASSERT_EQ (interfaces.getNumPanels(), 1);
    ASSERT_EQ (browsers.getNumPanels(), 1);

    // No band below the keyboard: the root tile, and its keyboard tile, reach the bottom.
    ASSERT_TRUE (editor->showsKeyboardInRootTile());
    EXPECT_EQ (root.getBottom(), editor->getHeight());
    auto* keyboardTile = root.getChildTile (1);
    ASSERT_NE (keyboardTile, nullptr);
    EXPECT_EQ (keyboardTile->getBottom(), root.getHeight());

    // No band below the interface: its tile is as high as the script made it.
    auto* interfaceTile = interfaces.getPanel (0)->getParentTile();
    auto* ui = interfaces.getPanel (0)->getContentComponent();
    ASSERT_NE (ui, nullptr);
    EXPECT_EQ (interfaceTile->getHeight(), 320);
    EXPECT_EQ (ui->getHeight(), interfaceTile->getHeight());

    // The factory presets lie in no bank: the browser shows the preset column alone.
    auto* browser = &browsers.getPanel (0)->getBrowser();
    EXPECT_FALSE (browser->getColumn (PresetBrowserColumn::bankLevel).isVisible());
    EXPECT_FALSE (browser->getColumn (PresetBrowserColumn::categoryLevel).isVisible());
    EXPECT_TRUE (browser->getColumn (PresetBrowserColumn::presetLevel).isVisible());
    EXPECT_GE (browser->getShownPresets().size(), 3);

    // Painted: the last rows are the keyboard's, not the editor's black background.
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    int blackInLastRows = 0;

    for (int y = image.getHeight() - 4; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            blackInLastRows += image.getPixelAt (x, y) == juce::Colours::black ? 1 : 0;

    EXPECT_LT (blackInLastRows, image.getWidth()) << "a black band at the bottom";

    if (const auto shot = juce::SystemStats::getEnvironmentVariable ("ORVO_LAYOUT_SHOT", {}); shot.isNotEmpty())
    {
        juce::File (shot).deleteFile();
        juce::FileOutputStream out { juce::File (shot) };
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
}

} // namespace orvo
