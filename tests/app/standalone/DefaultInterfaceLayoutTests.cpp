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

#include <map>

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

TEST (DefaultInterfaceLayout, EachKnobShowsItsNameOnceWithNoLabelBelowIt)
{
    // No default look is set here, as in a host: the editor brings its own.
    testing::ScopedSettingsFolder settingsFolder;
    ASSERT_TRUE (testing::installDefaultSampleBank (FrontendHandler::getSampleLocation()));

    StandaloneContentComponent content;
    auto* editor = dynamic_cast<FrontendProcessorEditor*> (content.getEditor());
    ASSERT_NE (editor, nullptr);
    testing::runMessageLoopFor (300);

    const FloatingTile::Iterator<InterfaceContentPanel> interfaces (&editor->getRootTile());
    ASSERT_EQ (interfaces.getNumPanels(), 1);
    auto* ui = interfaces.getPanel (0)->getContentComponent();
    ASSERT_NE (ui, nullptr);

    // The knob lays its value box out at its first paint; a window shows the second.
    ui->createComponentSnapshot (ui->getLocalBounds(), true, 1.0f);
    const auto image = ui->createComponentSnapshot (ui->getLocalBounds(), true, 1.0f);
    const juce::Colour field (0xFF2C3444);
    const std::map<juce::String, juce::String> names { { "Attack", "Attack" }, { "Release", "Release" },
                                                       { "Cutoff", "Cutoff" }, { "Mix", "Reverb" } };
    int numKnobs = 0;

    auto countNotField = [&] (juce::Rectangle<int> area)
    {
        int n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += image.getPixelAt (x, y) != field ? 1 : 0;

        return n;
    };

    for (int i = 0; i < ui->getNumWrappers(); ++i)
    {
        auto* knob = dynamic_cast<juce::Slider*> (ui->getWrapper (i)->getComponent());

        if (knob == nullptr)
            continue;

        ++numKnobs;
        const auto id = ui->getWrapper (i)->getScriptComponent()->getName().toString();
        SCOPED_TRACE (id);
        ASSERT_TRUE (names.count (id) == 1);
        EXPECT_EQ (knob->getName(), names.at (id));

        // The rotary on the left, the name and value in the box on its right.
        const auto b = knob->getBounds();
        EXPECT_EQ (knob->getTextBoxPosition(), juce::Slider::TextBoxRight);
        EXPECT_GT (countNotField (b.withWidth (b.getHeight()).reduced (6)), b.getHeight() * 4) << "no rotary is drawn";

        // Between the knob and the field's lower edge nothing is written: the name is the knob's.
        const auto below = juce::Rectangle<int> (b.getX(), b.getBottom() + 2, b.getWidth(), 68 + 96 - b.getBottom() - 4);
        ASSERT_GT (below.getHeight(), 10);
        EXPECT_EQ (countNotField (below), 0) << "a label is painted under the knob";
    }

    EXPECT_EQ (numKnobs, 4);
}

} // namespace orvo
