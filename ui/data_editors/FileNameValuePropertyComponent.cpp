/*
 * Keeps a text field, a browse button and a shared Value in step for one property row. Typed text
 * reaches the Value on return or on loss of focus, after a check; a path from the chooser is
 * written directly and then copied back into the field. The field is not bound to the Value, so
 * refresh() is what brings the stored path into view.
 */
#include "ui/data_editors/FileNameValuePropertyComponent.h"

#include "engine/main_controller/settings/SettingWindows.h"

#include "ui/data_editors/LatoFonts.h"

namespace orvo
{

FileNameValuePropertyComponent::MyFunkyFilenameComponent::MyFunkyFilenameComponent (FileNameValuePropertyComponent& owner, int m)
    : mode (m), parent (owner)
{
    editor.setFont (LatoFonts::getBold (14.0f));
    editor.setTextToShowWhenEmpty ("No folder selected", juce::Colour (0xff808080));
    editor.addListener (this);
    addAndMakeVisible (editor);

    browseButton.addListener (this);
    browseButton.setLookAndFeel (&buttonLookAndFeel);
    addAndMakeVisible (browseButton);
}

FileNameValuePropertyComponent::MyFunkyFilenameComponent::~MyFunkyFilenameComponent()
{
    // The look-and-feel is declared after the button and so is destroyed before it; the button
    // must let go of it first.
    browseButton.setLookAndFeel (nullptr);
}

void FileNameValuePropertyComponent::MyFunkyFilenameComponent::resized()
{
    auto b = getLocalBounds();
    // The button is served first: a width of 200 gives it 60, then a gap of 5 and 135 for the
    // field, while a width of 60 or less leaves the field nothing.
    browseButton.setBounds (b.removeFromRight (juce::jmin (getWidth(), 60)));
    b.removeFromRight (5);
    editor.setBounds (b);
}

void FileNameValuePropertyComponent::MyFunkyFilenameComponent::buttonClicked (juce::Button*)
{
    // Held as a member because launchAsync returns at once and the chooser has to outlive this
    // call.
    chooser = std::make_unique<juce::FileChooser> ("Select Folder", juce::File(), juce::String());

    const auto chooserFlags = juce::FileBrowserComponent::openMode
                     | (mode == 1 ? juce::FileBrowserComponent::canSelectDirectories : juce::FileBrowserComponent::canSelectFiles);

    // The row may be deleted while the chooser is open, so the callback checks this pointer before
    // touching anything.
    juce::Component::SafePointer<MyFunkyFilenameComponent> safeThis (this);

    chooser->launchAsync (chooserFlags, [safeThis] (const juce::FileChooser& fc)
    {
        if (safeThis == nullptr)
            return;

        const auto result = fc.getResult();

        // A cancelled chooser gives no file and changes nothing.
        if (result == juce::File())
            return;

        safeThis->parent.getValue().setValue (result.getFullPathName());
        safeThis->parent.refresh();
    });
}

void FileNameValuePropertyComponent::MyFunkyFilenameComponent::textEditorReturnKeyPressed (juce::TextEditor&)
{
    applyTypedText();
}

void FileNameValuePropertyComponent::MyFunkyFilenameComponent::textEditorFocusLost (juce::TextEditor&)
{
    applyTypedText();
}

void FileNameValuePropertyComponent::MyFunkyFilenameComponent::applyTypedText()
{
    const auto text = editor.getText();

    if (FileNameValuePropertyComponent::isAcceptableText (text))
        parent.getValue().setValue (text);
}

//==============================================================================
FileNameValuePropertyComponent::FileNameValuePropertyComponent (const juce::String& propertyName, int mode, juce::Value v)
    : juce::PropertyComponent (propertyName, 25),
      content (*this, mode)
{
    // Referring to the caller's Value shares its source, so edits here reach the caller. It has to
    // precede refresh(), which reads the text from it.
    value.referTo (v);
    addAndMakeVisible (content);
    refresh();
}

void FileNameValuePropertyComponent::refresh()
{
    content.getEditor().setText (value.toString(), juce::dontSendNotification);
}

bool FileNameValuePropertyComponent::isAcceptableText (const juce::String& text)
{
    // The absolute-path test comes first because juce::File expects an absolute path and asserts
    // on a relative one.
    return text.isEmpty() || (juce::File::isAbsolutePath (text) && juce::File (text).isDirectory());
}

void FileNameValuePropertyComponent::installAsSettingsPathEditor()
{
    SettingWindows::setPathPropertyFactory ([] (const juce::String& name, const juce::Value& value, int mode) -> juce::PropertyComponent*
    {
        return new FileNameValuePropertyComponent (name, mode, value);
    });
}

} // namespace orvo
