/*
 * Hosts a CSS code editor over one code document, passing the full text to the callback after each
 * insertion or deletion and loading and saving the key mappings with its own lifetime.
 */
#include "ui/css/Editor.h"

namespace orvo::simple_css
{

Editor::Editor (const juce::String& initialText, Callback onChange)
    : callback (std::move (onChange))
{
    setLookAndFeel (&laf);

    code.replaceAllContent (initialText);
    // Without this, the first undo would take the initial text away.
    code.clearUndoHistory();
    document = std::make_unique<mcl::TextDocument> (code);
    editor = std::make_unique<mcl::FullEditor> (*document);

    // Rebuilt on this thread: the collection's words follow the text without a worker.
    tokenCollection = new mcl::TokenCollection ("CSS");
    tokenCollection->useBackgroundThread = false;
    editor->editor.setTokenCollection (tokenCollection);
    editor->editor.setLanguageManager (new LanguageManager (*document));

    addAndMakeVisible (*editor);
    // Registered after the initial text is in place, so loading that text does not reach the
    // callback.
    code.addListener (this);

    loadKeyPressMap();
    setSize (800, 600);
}

Editor::~Editor()
{
    saveKeyPressMap();

    // Stops change messages before teardown. The look and feel is detached while it still exists,
    // and the editor goes before the document it refers to.
    code.removeListener (this);
    setLookAndFeel (nullptr);
    editor.reset();
    document.reset();
}

juce::File Editor::getKeyMappingFile()
{
    return juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getChildFile ("something.js");
}

void Editor::initialiseAllKeyPresses()
{
    mcl::FullEditor::registerKeyCommands (this);
}

void Editor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void Editor::resized()
{
    if (editor != nullptr)
        editor->setBounds (getLocalBounds());
}

void Editor::sendChange()
{
    if (callback)
        callback (code.getAllContent());
}

} // namespace orvo::simple_css
