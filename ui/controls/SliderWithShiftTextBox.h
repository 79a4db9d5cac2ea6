#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace orvo
{

/** The mix-in of sliders that maps mouse buttons and modifier keys to five actions: type a value
    into a text box over the slider, fine-adjust (left to the slider), reset to the default
    value, open the context menu, and a custom drag. The class that mixes it in must be a
    juce::Slider; it calls onModifierMouseDown() from its mouse handlers. Message thread only.
*/
class SliderWithShiftTextBox  : public juce::TextEditor::Listener
{
public:
    enum Action
    {
        openTextBoxAction = 1,
        fineAdjustAction,
        resetToDefaultAction,
        contextMenuAction,
        customDragAction,
        numActions
    };

    /** The modifier word holds the mouse event's flags and these two. */
    static constexpr juce::int64 doubleClickFlag = 0x200;
    static constexpr juce::int64 noKeyModifierFlag = 0x400;

    /** The masks of one action: at least one bit of each non-zero mask must be present. */
    struct ModifierMasks
    {
        bool matches (juce::int64 word) const noexcept
        {
            return (word & required) != 0
                && (alsoRequired == 0 || (word & alsoRequired) != 0)
                && (extra == 0 || (word & extra) != 0);
        }

        juce::int64 required = 0, alsoRequired = 0, extra = 0;
    };

    SliderWithShiftTextBox();
    ~SliderWithShiftTextBox() override;

    //==============================================================================
    /** Handles a press, drag, release or double click; true when the event was consumed. */
    bool onModifierMouseDown (const juce::MouseEvent& e, bool isDoubleClick, bool isMouseDown);

    /** The first action whose masks match the event, or 0. */
    int getActionFor (const juce::MouseEvent& e, bool isDoubleClick) const;

    /** Opens the text box over the slider; false when it is narrower than 26 px or text
        input is off.
    */
    bool openTextBox (const juce::MouseEvent& e);

    /** Closes the text box, applying the typed value when asked and it is in range. */
    void closeTextBox (bool apply);

    /** The typed value; by default sets the slider value with an asynchronous notification. */
    virtual void onTextValueInput (double value);

    //==============================================================================
    void textEditorTextChanged (juce::TextEditor&) override {}
    void textEditorReturnKeyPressed (juce::TextEditor&) override   { closeTextBox (true); }
    void textEditorEscapeKeyPressed (juce::TextEditor&) override   { closeTextBox (false); }
    void textEditorFocusLost (juce::TextEditor&) override          { closeTextBox (true); }

    juce::TextEditor* getTextEditor() const noexcept               { return textEditor.get(); }

    void setModifierAction (int action, ModifierMasks masks)       { if (juce::isPositiveAndBelow (action, (int) numActions)) modifierActions[action] = masks; }
    void setTextInputEnabled (bool shouldBeEnabled) noexcept       { textInputEnabled = shouldBeEnabled; }

    /** Action 4 for sliders that are no engine-aware controls. */
    std::function<void (const juce::MouseEvent&)> popupFunction;

    /** Action 5: (isMouseDown, normalised drag delta) -> consumed. */
    std::function<bool (bool, float)> customDragFunction;

    static constexpr int minWidthForTextBox = 26;

private:
    juce::Slider* asSlider() noexcept                              { return dynamic_cast<juce::Slider*> (this); }

    /** Sets the double-click value, later when a host must hear it first. */
    void resetToDefault (juce::Slider& s);

    ModifierMasks modifierActions[numActions];
    bool textInputEnabled = false;
    std::unique_ptr<juce::TextEditor> textEditor;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SliderWithShiftTextBox)
};

} // namespace orvo
