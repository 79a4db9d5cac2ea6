#include "ui/controls/SliderWithShiftTextBox.h"

#include "ui/controls/MacroControlledObject.h"
#include "ui/css/CSSRootComponent.h"
#include "ui/css/StyleSheetLookAndFeel.h"
#include "ui/data_editors/LatoFonts.h"

namespace orvo
{

namespace
{
/** The slider's look of the text box when no style sheet gives one. */
void styleTextBox (juce::TextEditor& editor, const juce::Slider& s)
{
    editor.setBounds (0, 0, s.getWidth(), 20);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::black.withAlpha (0.6f));
    editor.setColour (juce::TextEditor::textColourId, juce::Colours::white.withAlpha (0.8f));
    editor.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::black);
    editor.setColour (juce::TextEditor::highlightColourId, juce::Colours::white.withAlpha (0.5f));
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    editor.setFont (LatoFonts::getRegular (14.0f));
    editor.setBorder ({});
    editor.setJustification (juce::Justification::centred);
}
} // namespace

SliderWithShiftTextBox::SliderWithShiftTextBox() = default;

SliderWithShiftTextBox::~SliderWithShiftTextBox()
{
    textEditor.reset();
}

//==============================================================================
int SliderWithShiftTextBox::getActionFor (const juce::MouseEvent& e, bool isDoubleClick) const
{
    auto word = (juce::int64) e.mods.getRawFlags();

    if (isDoubleClick)
        word |= doubleClickFlag;

    if (! e.mods.isShiftDown() && ! e.mods.isCtrlDown() && ! e.mods.isAltDown())
        word |= noKeyModifierFlag;

    for (int action = openTextBoxAction; action < numActions; ++action)
        if (modifierActions[action].matches (word))
            return action;

    return 0;
}

bool SliderWithShiftTextBox::onModifierMouseDown (const juce::MouseEvent& e, bool isDoubleClick, bool isMouseDown)
{
    auto* s = asSlider();
    const auto action = getActionFor (e, isDoubleClick);

    if (s == nullptr || action == 0)
        return false;

    if (action == customDragAction)
    {
        if (! customDragFunction)
            return true;

        const auto delta = (float) (e.getDistanceFromDragStartX() - e.getDistanceFromDragStartY())
                           / (float) juce::jmax (1, s->getWidth());
        return customDragFunction (isMouseDown, delta);
    }

    if (! isMouseDown)
        return false;

    switch (action)
    {
        case openTextBoxAction:
            openTextBox (e);
            return true;

        case resetToDefaultAction:
            if (! s->isDoubleClickReturnEnabled())
                return false;

            resetToDefault (*s);
            return true;

        case contextMenuAction:
            if (auto* control = dynamic_cast<MacroControlledObject*> (this))
                control->showAssignmentMenu();
            else if (popupFunction)
                popupFunction (e);

            return true;

        default:
            return false;
    }
}

void SliderWithShiftTextBox::resetToDefault (juce::Slider& s)
{
    const auto value = s.getDoubleClickReturnValue();
    auto* control = dynamic_cast<MacroControlledObject*> (this);

    if (control == nullptr || control->getPluginParameter() == nullptr)
    {
        s.setValue (value, juce::sendNotificationSync);
        return;
    }

    // With a host parameter linked, the reset comes after the press's gesture has reached it.
    juce::WeakReference<SliderWithShiftTextBox> safeThis (this);

    juce::Timer::callAfterDelay (100, [safeThis, value]
    {
        if (auto* t = safeThis.get())
            if (auto* slider = t->asSlider())
                slider->setValue (value, juce::sendNotificationSync);
    });
}

//==============================================================================
bool SliderWithShiftTextBox::openTextBox (const juce::MouseEvent&)
{
    auto* s = asSlider();

    if (s == nullptr || s->getWidth() < minWidthForTextBox || ! textInputEnabled)
        return false;

    textEditor = std::make_unique<juce::TextEditor>();
    s->addAndMakeVisible (*textEditor);

    // A style sheet for the box styles it over the whole slider; else the built-in strip.
    auto* css = dynamic_cast<simple_css::StyleSheetLookAndFeel*> (&s->getLookAndFeel());
    auto* root = simple_css::CSSRootComponent::findInParents (s);

    if (css != nullptr && root != nullptr && root->css.getForComponent (textEditor.get()) != nullptr)
    {
        css->setupComponentFromSheet (textEditor.get());
        textEditor->setBounds (s->getLocalBounds());
    }
    else
    {
        styleTextBox (*textEditor, *s);
    }

    textEditor->addListener (this);
    textEditor->setText (s->getTextFromValue (s->getValue()), juce::dontSendNotification);
    textEditor->selectAll();

    if (s->isShowing())
        textEditor->grabKeyboardFocus();

    return true;
}

void SliderWithShiftTextBox::closeTextBox (bool apply)
{
    if (textEditor == nullptr)
        return;

    // Take the editor out first: the focus loss it may cause comes back here.
    std::unique_ptr<juce::TextEditor> editor (textEditor.release());
    editor->removeListener (this);

    if (auto* s = asSlider(); s != nullptr && apply)
    {
        const auto v = s->getValueFromText (editor->getText());

        // Both ends belong to the range: a knob's maximum must be typable too.
        if ((v >= s->getMinimum() && v <= s->getMaximum()) || v == s->getValue())
            onTextValueInput (v);
    }
}

void SliderWithShiftTextBox::onTextValueInput (double value)
{
    if (auto* s = asSlider())
        s->setValue (value, juce::sendNotificationAsync);
}

} // namespace orvo
