#pragma once

#include "ui/code_editor/editor/Breakpoint.h"

namespace mcl
{

/** Edits one breakpoint: its condition and whether it is used, the expression it prints, and
    (unless it profiles) whether it stops or flashes. Texts are committed with Return.
*/
class BreakpointPopup  : public juce::Component,
                         public juce::TextEditor::Listener,
                         public juce::Value::Listener
{
public:
    explicit BreakpointPopup (Breakpoint::Ptr b);
    ~BreakpointPopup() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void textEditorReturnKeyPressed (juce::TextEditor& e) override;
    void valueChanged (juce::Value& v) override;

    /** A read-only view of the breakpoint's statements, sized to them. */
    static std::unique_ptr<juce::TextEditor> createInjectedCodeView (const Breakpoint& b);

    juce::LookAndFeel_V4 laf;
    Breakpoint::Ptr breakpoint;
    juce::TextEditor conditionEditor;
    juce::ToggleButton useConditionButton { "Use Condition" };
    juce::TextEditor logEditor;
    juce::ToggleButton breakButton { "Break when hit" };
    juce::ToggleButton blinkButton { "Blink when hit" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BreakpointPopup)
};

} // namespace mcl
