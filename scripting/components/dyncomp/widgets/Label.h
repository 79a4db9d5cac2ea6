#pragma once

#include "scripting/components/dyncomp/widgets/WrapperBase.h"
#include "ui/controls/panels/MultilineLabel.h"

namespace orvo::dyncomp
{

/** The dynamic "Label": its text is the node's value. Edited text is written when editing
    ends, or with "updateEachKey" 500 ms after the last key. A label being edited ignores new
    values.
*/
class Label  : public WrapperBase<MultilineLabel>,
               public juce::Timer,
               public juce::Label::Listener,
               public juce::TextEditor::Listener
{
public:
    static constexpr int keyDelayMs = 500;

    Label (Data::Ptr d, const juce::ValueTree& node);
    ~Label() override;

    void updateFromData (const juce::var& newValue) override;
    void updateWrapperProperty (const juce::Identifier& id, const juce::var& newValue) override;

    void labelTextChanged (juce::Label*) override;
    void editorShown (juce::Label*, juce::TextEditor& editor) override;
    void editorHidden (juce::Label*, juce::TextEditor& editor) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void timerCallback() override;

private:
    bool updateEachKey() const;

    juce::String pendingText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Label)
};

} // namespace orvo::dyncomp
