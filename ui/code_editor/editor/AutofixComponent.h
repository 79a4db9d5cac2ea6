#pragma once

#include "ui/code_editor/editor/ErrorMarker.h"

namespace mcl
{

class TextEditor;

/** A small red "Fix" button behind the line of the editor's current error.

    Clicking it replaces the faulty text by a suggestion (a missing ";" or the closest known
    identifier) and offers F5 to the components around the editor, so that a host panel can
    apply or re-evaluate the edited text.
*/
class AutofixComponent  : public juce::Component,
                          public juce::SettableTooltipClient,
                          public juce::CodeDocument::Listener
{
public:
    AutofixComponent (TextEditor& editor, const ErrorMarker& error);
    ~AutofixComponent() override;

    /** Sits one character behind the end of the error's line, sized in document units. */
    void updatePosition();

    /** Looks for a suggestion for the editor's current error; false when there is none. */
    bool analyse();

    /** The name of the innermost "namespace" range around the fix, or empty. */
    juce::String getCurrentNamespace() const;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void codeDocumentTextInserted (const juce::String&, int) override { updatePosition(); }
    void codeDocumentTextDeleted (int, int) override                  { updatePosition(); }

    juce::String errorMessage;
    juce::String errorText;
    juce::String tooltipText;
    juce::String replacement;
    Selection fixSelection;
    juce::Path icon;
    TextEditor& editor;
    juce::CodeDocument& codeDocument;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutofixComponent)
};

} // namespace mcl
