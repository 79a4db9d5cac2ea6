/*
 * Loads one XML text into its own document and lays out a full editor below a strip of up to 24
 * pixels, with a resize handle over the bottom-right corner.
 */
#include "ui/code_editor/full/XmlEditor.h"
#include "ui/code_editor/languages/XmlLanguageManager.h"

namespace mcl
{

XmlEditor::XmlEditor (const juce::File& file, const juce::String& content)
    : document (codeDocument),
      editor (document),
      resizer (this, nullptr)
{
    if (content.isNotEmpty())
    {
        codeDocument.replaceAllContent (content);
    }
    else
    {
        codeDocument.replaceAllContent (file.loadFileAsString());
        setName (file.getFileName());
    }

    // Replacing the content is itself an undoable edit; with its history kept, an undo could take
    // the loaded text away.
    codeDocument.clearUndoHistory();

    addAndMakeVisible (editor);
    editor.editor.setLanguageManager (new XmlLanguageManager());

    addAndMakeVisible (resizer);
    setSize (600, 400);
}

void XmlEditor::resized()
{
    auto r = getLocalBounds();
    r.removeFromTop (juce::jmin (r.getHeight(), 24));
    editor.setBounds (r);

    const auto w = juce::jmin (r.getWidth(), 15);
    const auto h = juce::jmin (r.getHeight(), 15);
    resizer.setBounds (r.getRight() - w, r.getBottom() - h, w, h);
}

} // namespace mcl
