/*
 * Drives the folder property editor through its text field, its layout and the factory hook of the
 * settings windows, and checks what reaches the juce::Value behind it. Text is placed silently and
 * then committed by calling the return key handler directly, so no focus or key press is involved.
 * Within one mode the cases share an editor and a value, so each row starts from what the row
 * before it left.
 */
#include "ui/data_editors/FileNameValuePropertyComponent.h"

#include "engine/main_controller/settings/SettingWindows.h"

#include <gtest/gtest.h>

using namespace orvo;

TEST (FileNameValuePropertyComponent, OnlyEmptyTextOrAnExistingFolderBecomesTheValue)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    juce::TemporaryFile file;
    ASSERT_TRUE (file.getFile().replaceWithText ("x"));

    for (int mode : { 1, 0 })
    {
        juce::Value v (folder.getFullPathName());
        FileNameValuePropertyComponent pc ("Folder", mode, v);
        auto& editor = pc.getContent().getEditor();
        EXPECT_EQ (editor.getText(), folder.getFullPathName());

        struct Case { juce::String text; juce::String expected; };
        const Case cases[] = {
            { "relative/path", folder.getFullPathName() },
            { file.getFile().getFullPathName(), folder.getFullPathName() },   // a file, also in file mode
            { folder.getParentDirectory().getFullPathName(), folder.getParentDirectory().getFullPathName() },
            { {}, {} },
        };

        // Row order matters. The first two rows are refused and so still show the starting folder;
        // the parent folder then replaces it, and the empty text clears it last. A refused row
        // moved below the parent row would have to expect the parent.
        for (const auto& c : cases)
        {
            editor.setText (c.text, juce::dontSendNotification);
            pc.getContent().textEditorReturnKeyPressed (editor);
            EXPECT_EQ (v.toString(), c.expected) << c.text << ", mode " << mode;
        }

        EXPECT_EQ (pc.getPreferredHeight(), 25);
    }
}

TEST (FileNameValuePropertyComponent, TheButtonTakesSixtyPixelsAtTheRight)
{
    juce::Value v;
    FileNameValuePropertyComponent pc ("Folder", 1, v);
    auto& content = pc.getContent();
    content.setSize (300, 25);

    // The button starts at 300 - 60 = 240, while the editor ends at 235, which leaves a gap of 5
    // px between them.
    EXPECT_EQ (content.getBrowseButton().getBounds(), juce::Rectangle<int> (240, 0, 60, 25));
    EXPECT_EQ (content.getEditor().getBounds(), juce::Rectangle<int> (0, 0, 235, 25));
    EXPECT_EQ (content.getBrowseButton().getButtonText(), "Browse");
}

TEST (FileNameValuePropertyComponent, IsTheSettingsWindowsPathEditorOnceInstalled)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    juce::Value value (folder.getFullPathName());

    FileNameValuePropertyComponent::installAsSettingsPathEditor();
    std::unique_ptr<juce::PropertyComponent> p (SettingWindows::createPathProperty ("Global Sample Path", value, 1));
    // The factory is static state shared by the whole test program. It is reset before the
    // assertions because ASSERT_NE returns early on failure and would leave it installed for later
    // tests.
    SettingWindows::setPathPropertyFactory (nullptr);

    auto* editor = dynamic_cast<FileNameValuePropertyComponent*> (p.get());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getName(), "Global Sample Path");
    EXPECT_EQ (editor->getContent().getEditor().getText(), folder.getFullPathName()) << "starts at the stored path";

    // Writing through the component and reading the local value shows that both refer to the same
    // source, not to a copy of the text.
    editor->getValue().setValue ("");
    EXPECT_EQ (value.toString(), "") << "writes the setting's value";
}
