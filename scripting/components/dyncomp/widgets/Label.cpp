/*
 * Passes text between a label and its node's value. Finished edits are written from
 * labelTextChanged; with "updateEachKey" the open editor is also listened to and its text is
 * written after a pause in typing. The editor exists only while editing, so the listener is added
 * and removed as it is shown and hidden.
 */
#include "scripting/components/dyncomp/widgets/Label.h"

namespace orvo::dyncomp
{

Label::Label (Data::Ptr d, const juce::ValueTree& node)
    : WrapperBase (d, node, { "text", "multiline", "editable" })
{
    widget.setTooltip (getTooltipText());
    widget.addListener (this);

    initialiseWrapperCSS();
}

Label::~Label()
{
    // Text still waiting for the timer is not written.
    stopTimer();

    // An editor open at this moment has had no editorHidden call and still holds this listener.
    if (auto* e = widget.getCurrentTextEditor())
        e->removeListener (this);

    widget.removeListener (this);
}

bool Label::updateEachKey() const
{
    return (bool) Data::getPropertyOrDefault (dataTree, "updateEachKey");
}

void Label::updateFromData (const juce::var& newValue)
{
    // Otherwise a value arriving during typing would replace the label's text under the editor.
    if (! widget.isBeingEdited())
        widget.setText (Data::toText (newValue), juce::dontSendNotification);
}

void Label::updateWrapperProperty (const juce::Identifier& id, const juce::var& newValue)
{
    if (id == juce::Identifier ("text"))
        widget.setText (Data::toText (newValue), juce::dontSendNotification);
    else if (id == juce::Identifier ("editable"))
        widget.setEditable ((bool) newValue, false, false);
    else if (id == juce::Identifier ("multiline"))
        widget.setMultiline ((bool) newValue);
}

void Label::labelTextChanged (juce::Label*)
{
    if (! widget.isBeingEdited())
        data->setValue (dataTree, widget.getText());
}

void Label::editorShown (juce::Label*, juce::TextEditor& editor)
{
    editor.addListener (this);
}

void Label::editorHidden (juce::Label*, juce::TextEditor& editor)
{
    editor.removeListener (this);
}

void Label::textEditorTextChanged (juce::TextEditor& editor)
{
    if (! updateEachKey())
        return;

    // Copied, since the editor may be closed before the timer fires.
    pendingText = editor.getText();
    // Each key restarts the delay: keys at 0, 200 and 400 ms lead to one write at about 900 ms.
    startTimer (keyDelayMs);
}

void Label::timerCallback()
{
    // A JUCE timer repeats until it is stopped.
    stopTimer();
    data->setValue (dataTree, pendingText);
}

} // namespace orvo::dyncomp
