#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** A label of script interfaces that can be edited over several lines and can show its text as
    a row of "*" (password mode). Style sheets address it as a label.
*/
class MultilineLabel  : public juce::Label
{
public:
    explicit MultilineLabel (const juce::String& name);

    /** Takes effect with the next editor. */
    void setMultiline (bool shouldBeMultiline) noexcept          { multiline = shouldBeMultiline; }
    void setUsePasswordCharacter (bool shouldUse)                 { passwordMode = shouldUse; repaint(); }
    void setEditorJustification (juce::Justification j) noexcept { editorJustification = j; }

    bool isMultiline() const noexcept                             { return multiline; }
    bool isPasswordMode() const noexcept                          { return passwordMode; }

    void paint (juce::Graphics& g) override;

protected:
    juce::TextEditor* createEditorComponent() override;

private:
    juce::Justification editorJustification { juce::Justification::centred };
    bool passwordMode = false;
    bool multiline = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MultilineLabel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultilineLabel)
};

} // namespace orvo
