/*
 * Opens the real rename window, reads its text field from a timer callback while the window is
 * modal, and cancels it to show that the old name was filled in and the file kept.
 */
#include "ui/controls/preset_browser/PresetBrowser.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

namespace orvo
{

TEST (PresetBrowserOnScreen, RenameStartsWithThePresetsOldName)
{
    // The name window is a real modal window here: what its field holds is only seen there.
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("PresetBrowserOnScreen-" + juce::Uuid().toString())
                          .getChildFile ("User Presets");
    root.createDirectory();
    root.getChildFile ("Old Lead.preset").replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset Version=\"1.0.0\"/>\n");

    testing::TestInstrumentProcessor processor;
    PresetBrowser browser (&processor);
    browser.setRootFolder (root);
    browser.getColumn (PresetBrowserColumn::presetLevel).setSelectedFile (root.getChildFile ("Old Lead.preset"));

    juce::String shownName;
    int attempts = 0;

    std::function<void()> readAndCancel = [&]
    {
        if (auto* w = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()))
        {
            for (auto* child : w->getChildren())
                if (auto* ed = dynamic_cast<juce::TextEditor*> (child))
                    shownName = ed->getText();

            // Ends the modal state with 0, the result of a cancel, which lets the waiting onClick
            // return.
            w->exitModalState (0);
        }
        else if (++attempts < 200)
        {
            // No window yet: looks again in 20 ms, for 200 looks at most, about four seconds.
            juce::Timer::callAfterDelay (20, readAndCancel);
        }
    };

    // Started before the click, because onClick returns only after the window has closed.
    juce::Timer::callAfterDelay (20, readAndCancel);
    browser.getRenameButton().onClick();

    EXPECT_EQ (shownName, "Old Lead");
    EXPECT_TRUE (root.getChildFile ("Old Lead.preset").existsAsFile()) << "Cancel renames nothing";

    root.getParentDirectory().deleteRecursively();
}

} // namespace orvo
