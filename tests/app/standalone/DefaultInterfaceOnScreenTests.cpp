/*
 * Opens the main window on the default sample bank and checks the script interface twice, first
 * through its components and then through the pixels of a window screenshot. The bank is installed
 * before the window is made, and the message loop runs before the screenshot, so that there is
 * something painted to read. Pixel checks take interface coordinates, map them into the window and
 * compare colours with a small tolerance.
 */
#include "app/frontend/FrontendProcessorEditor.h"
#include "app/standalone/FrontendStandaloneApplication.h"
#include "engine/project/files/FrontendHandler.h"
#include "scripting/components/ScriptComponent.h"
#include "scripting/processors/InterfaceContentPanel.h"
#include "scripting/processors/ScriptContentComponent.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/support/DefaultProject.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/XWindowScreenshot.h"
#include "ui/floating_tiles/FloatingTileContainer.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace standalone_interface_tests
{
// Gives null for an editor of another type, and also when the root tile holds no interface panel
// or more than one, so the caller needs a single null check.
ScriptContentComponent* findInterface (juce::AudioProcessorEditor* e)
{
    auto* editor = dynamic_cast<FrontendProcessorEditor*> (e);

    if (editor == nullptr)
        return nullptr;

    const FloatingTile::Iterator<InterfaceContentPanel> panels (&editor->getRootTile());
    return panels.getNumPanels() == 1 ? panels.getPanel (0)->getContentComponent() : nullptr;
}

// Lets each colour channel differ by up to 2 and ignores alpha. For a red of 0xE8, 0xE6 still
// matches and 0xE5 does not.
bool isNear (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2
        && std::abs (a.getBlue() - b.getBlue()) <= 2;
}

// Sorted before the file whose test quits the application: this one needs the message loop.
TEST (StandaloneInterfaceOnScreen, TheWindowShowsThePaintedInterfaceWithItsFourKnobs)
{
    ASSERT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent()) << "an earlier test stopped the message loop";

    testing::ScopedSettingsFolder settingsFolder;
    ASSERT_TRUE (testing::installDefaultSampleBank (FrontendHandler::getSampleLocation()));

    FrontendStandaloneApplication::MainWindow window ("Interface");
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    auto* ui = findInterface (window.getContent().getEditor());
    ASSERT_NE (ui, nullptr) << "the root tile shows no script interface";

    // The interface is painted once the window is on screen; samples found, no overlay.
    testing::runMessageLoopFor (1500);
    auto* editor = dynamic_cast<FrontendProcessorEditor*> (window.getContent().getEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (editor->getOverlay() == nullptr || ! editor->getOverlay()->isVisible());

    // Each knob sits where the script put it.
    int numKnobs = 0;

    for (int i = 0; i < ui->getNumWrappers(); ++i)
    {
        const auto* sc = ui->getWrapper (i)->getScriptComponent();

        if (! juce::StringArray { "Attack", "Release", "Cutoff", "Mix" }.contains (sc->getName().toString()))
            continue;

        ++numKnobs;
        // getBounds() is relative to the parent component, so the script's position is compared
        // without the interface's offset in the window.
        const juce::Rectangle<int> scriptBounds ((int) sc->getScriptObjectProperty ("x"), (int) sc->getScriptObjectProperty ("y"),
                                                 (int) sc->getScriptObjectProperty ("width"), (int) sc->getScriptObjectProperty ("height"));
        EXPECT_EQ (ui->getWrapper (i)->getComponent()->getBounds(), scriptBounds) << sc->getName().toString();
        EXPECT_TRUE (ui->getWrapper (i)->getComponent()->isShowing()) << sc->getName().toString();
    }

    // Catches a missing or renamed knob, which the loop would skip without failing.
    EXPECT_EQ (numKnobs, 4);

    const auto screenshot = testing::takeWindowScreenshot (*peer);
    ASSERT_TRUE (screenshot.isValid());

    // Kept beside the test program for a look; nothing compares against it.
    const auto shot = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("default-interface.png");
    // A FileOutputStream starts at the end of an existing file, so an old picture left here would
    // stay in front of the new one.
    shot.deleteFile();
    juce::PNGImageFormat png;
    juce::FileOutputStream out (shot);
    png.writeImageToStream (screenshot, out);
    RecordProperty ("screenshot", shot.getFullPathName().toStdString());

    // A point of the interface as the window shows it.
    auto onScreen = [&] (int x, int y)
    {
        // The result is used directly as a pixel index, which needs one screenshot pixel per unit
        // of the window's coordinates.
        const auto p = peer->getComponent().getLocalPoint (ui, juce::Point<int> (x, y));
        return screenshot.getPixelAt (p.x, p.y);
    };

    // The panel's paint routine: the title strip, the background and the knobs' field.
    EXPECT_TRUE (isNear (onScreen (10, 10), juce::Colour (0xFFE8A33D))) << onScreen (10, 10).toDisplayString (true);
    EXPECT_TRUE (isNear (onScreen (590, 40), juce::Colour (0xFFE8A33D))) << onScreen (590, 40).toDisplayString (true);
    EXPECT_TRUE (isNear (onScreen (300, 250), juce::Colour (0xFF1E2430))) << onScreen (300, 250).toDisplayString (true);
    EXPECT_TRUE (isNear (onScreen (25, 72), juce::Colour (0xFF2C3444))) << onScreen (25, 72).toDisplayString (true);

    // The title's text is drawn in the middle of the strip.
    bool titleDrawn = false;

    // Scans row 24 from x = 200 to 399 and stops at the first pixel that is not the strip's
    // colour.
    for (int x = 200; x < 400 && ! titleDrawn; ++x)
        titleDrawn = ! isNear (onScreen (x, 24), juce::Colour (0xFFE8A33D));

    EXPECT_TRUE (titleDrawn);

    // Every knob draws something over the field.
    for (int i = 0; i < ui->getNumWrappers(); ++i)
    {
        auto* c = ui->getWrapper (i)->getComponent();

        // Knobs are picked by component type here, not by name as above. One pixel unlike the
        // field's colour within the bounds is enough, and c's position is read as interface
        // coordinates.
        if (dynamic_cast<juce::Slider*> (c) == nullptr)
            continue;

        bool drawn = false;

        for (int y = c->getY(); y < c->getBottom() && ! drawn; ++y)
            for (int x = c->getX(); x < c->getRight() && ! drawn; ++x)
                drawn = ! isNear (onScreen (x, y), juce::Colour (0xFF2C3444));

        EXPECT_TRUE (drawn) << ui->getWrapper (i)->getScriptComponent()->getName().toString();
    }
}

} // namespace standalone_interface_tests
} // namespace orvo
