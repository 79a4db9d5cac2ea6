#pragma once

#include "ui/data_editors/AlertWindowLookAndFeel.h"

namespace orvo
{

/** A property-panel row that edits a Value holding a folder path: a text field for typing it
    and a "Browse" button for the system's chooser. Typed text is taken only when it is empty
    or names an existing folder by an absolute path.
*/
class FileNameValuePropertyComponent  : public juce::PropertyComponent
{
public:
    /** The content: the text field and the button. Mode 1 chooses folders, others files. */
    class MyFunkyFilenameComponent  : public juce::Component,
                                      public juce::Button::Listener,
                                      public juce::TextEditor::Listener
    {
    public:
        MyFunkyFilenameComponent (FileNameValuePropertyComponent& owner, int mode);
        ~MyFunkyFilenameComponent() override;

        void resized() override;
        void buttonClicked (juce::Button* b) override;
        void textEditorReturnKeyPressed (juce::TextEditor& ed) override;
        void textEditorFocusLost (juce::TextEditor& ed) override;

        /** Takes the typed text when it is acceptable. */
        void applyTypedText();

        juce::TextEditor& getEditor() noexcept          { return editor; }
        juce::TextButton& getBrowseButton() noexcept    { return browseButton; }

    private:
        int mode;
        FileNameValuePropertyComponent& parent;
        juce::TextEditor editor;
        juce::TextButton browseButton { "Browse" };
        AlertWindowLookAndFeel buttonLookAndFeel;
        std::unique_ptr<juce::FileChooser> chooser;
    };

    FileNameValuePropertyComponent (const juce::String& propertyName, int mode, juce::Value v);

    void refresh() override;

    juce::Value& getValue() noexcept                            { return value; }
    MyFunkyFilenameComponent& getContent() noexcept             { return content; }

    /** Whether typed text may become the value. */
    static bool isAcceptableText (const juce::String& text);

    /** Makes this the editor of the settings window's path settings. */
    static void installAsSettingsPathEditor();

private:
    MyFunkyFilenameComponent content;
    juce::Value value;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileNameValuePropertyComponent)
};

} // namespace orvo
