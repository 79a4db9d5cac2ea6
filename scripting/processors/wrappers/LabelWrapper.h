#pragma once

#include "scripting/processors/wrappers/ScriptCreatedComponentWrapper.h"

namespace orvo
{

class MultilineLabel;

namespace ScriptCreatedComponentWrappers
{

/** Shows a script label as a MultilineLabel; text the user types becomes the label's value
    and runs its control callback, on return or, with "updateEachKey", while typing. Message
    thread only.
*/
class LabelWrapper  : public ScriptCreatedComponentWrapper,
                      public juce::Label::Listener,
                      public juce::TextEditor::Listener
{
public:
    /** The label's own properties, after the shared ones. */
    enum LabelProperty
    {
        fontNameIndex = numSharedProperties, fontSizeIndex, fontStyleIndex, alignmentIndex, editableIndex,
        multilineIndex, updateEachKeyIndex
    };

    /** Reports the typed text while the editor is open, at most once per tick. */
    class ValueChecker  : public juce::Timer
    {
    public:
        ValueChecker (LabelWrapper& parent, juce::TextEditor* editor);
        void timerCallback() override;

        static constexpr int intervalMs = 300;

    private:
        LabelWrapper& parent;
        juce::String lastText;
        juce::Component::SafePointer<juce::TextEditor> editor;
    };

    LabelWrapper (ScriptContentComponent* contentComponent, int index);
    ~LabelWrapper() override;

    void onPropertyChange (int propertyIndex, const juce::var& newValue) override;
    void refreshComponent() override;
    void onValueChange (const juce::var& newValue) override;
    void grabFocusForScript() override;

    void labelTextChanged (juce::Label*) override;
    void editorShown (juce::Label*, juce::TextEditor& editor) override;
    void editorHidden (juce::Label*, juce::TextEditor& editor) override;

    /** The font the label rules choose for a name, style and size. */
    static juce::Font getFontFor (MainController* mc, const juce::String& name, const juce::String& style, float size);

    bool isCheckingValue() const noexcept                 { return textWatcher != nullptr; }

private:
    MultilineLabel* getLabel() const;
    void reportText (const juce::String& text);
    void updateFont();
    void updateEditability();
    void updateColours();

    std::unique_ptr<ValueChecker> textWatcher;
    bool reportEachKey = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabelWrapper)
};

} // namespace ScriptCreatedComponentWrappers
} // namespace orvo
