#pragma once

#include "ui/code_editor/full/FullEditor.h"

namespace mcl
{

/** A free-standing, resizable panel that shows and edits one XML text in a full editor with
    XML colouring and tag folding. It owns its documents.
*/
class XmlEditor  : public juce::Component
{
public:
    /** Shows the content, or the file's text (naming the panel after the file) when the content
        is empty. The loaded text cannot be undone.
    */
    XmlEditor (const juce::File& file, const juce::String& content);
    ~XmlEditor() override = default;

    void resized() override;

    juce::CodeDocument codeDocument;
    TextDocument document;
    FullEditor editor;
    juce::ResizableCornerComponent resizer;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XmlEditor)
};

} // namespace mcl
