/*
 * Opens and cancels the audio settings through button clicks in a real main window, searching the
 * desktop's windows for the dialog each time.
 */
#include "app/standalone/FrontendStandaloneApplication.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/support/MessageLoop.h"
#include "ui/controls/AudioDeviceDialog.h"

#include <gtest/gtest.h>

namespace orvo
{
// Sorted before the file whose test quits the application: this one needs the message loop.
TEST (StandaloneContentOnScreen, TheAudioSettingsButtonOpensTheDeviceDialogAndCancelClosesIt)
{
    testing::ScopedSettingsFolder settingsFolder;
    FrontendStandaloneApplication::MainWindow window ("Settings");
    ASSERT_NE (window.getPeer(), nullptr);

    // Searches afresh on each call, so the wait after Cancel compares a new result with null and
    // never touches the earlier dialog pointer.
    const auto findDialog = []() -> AudioDeviceDialog*
    {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* w = dynamic_cast<juce::DialogWindow*> (juce::Desktop::getInstance().getComponent (i)))
                if (auto* d = dynamic_cast<AudioDeviceDialog*> (w->getContentComponent()))
                    return d;

        return nullptr;
    };

    window.getContent().getSettingsButton().triggerClick();
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return findDialog() != nullptr; }));

    auto* dialog = findDialog();
    // Compares addresses: the dialog must work on the very device manager that the window's holder
    // uses, not on another one with equal settings.
    EXPECT_EQ (&dialog->getSelector().deviceManager, window.getContent().getHolder().getDeviceManager());

    dialog->getCancelButton().triggerClick();
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return findDialog() == nullptr; }));
}
} // namespace orvo
