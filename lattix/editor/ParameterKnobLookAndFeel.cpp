/*
 * Draws parameter knobs and runs the text box below them, which switches between the knob's name
 * and its value. The label decides what to show from the mouse position and its active flag, which
 * drops while an editor is open. Drawing reads the live value from the ParameterSlider, or the
 * modulation record the slider's timer left in its component properties. Sliders of other types
 * get the text box but no knob.
 */
#include "lattix/editor/ParameterKnobLookAndFeel.h"

#include "engine/foundation/dsp/FloatSanitizers.h"
#include "lattix/core/Parameter.h"
#include "lattix/editor/ParameterSlider.h"
#include "ui/data_editors/LatoFonts.h"

namespace lattix
{

ParameterKnobLookAndFeel::SliderLabel::SliderLabel (juce::Slider& s)
    : NiceLabel (nullptr),
      slider (&s)
{
    // The name is set in a later message, once the slider that is creating this label has finished
    // its own setup. The safe pointer covers a label deleted before then.
    juce::Component::SafePointer<SliderLabel> safe (this);
    juce::MessageManager::callAsync ([safe]
    {
        if (auto* l = safe.getComponent())
            if (auto* sl = l->getSlider())
                l->setText (sl->getName(), juce::dontSendNotification);
    });
}

void ParameterKnobLookAndFeel::SliderLabel::updateText()
{
    auto* s = getSlider();

    if (! active || s == nullptr)
        return;

    if (s->isMouseOverOrDragging (true))
    {
        auto* ps = dynamic_cast<ParameterSlider*> (s);

        // an externally modulated knob keeps whatever text it has
        if (ps != nullptr && ps->getModulationIndex() != -1)
            return;

        auto shown = s->getValue();

        if (ps != nullptr && ps->getParameter() != nullptr)
        {
            const auto v = ps->getValueToDisplay();

            // Brings the slider to the value the parameter reports without notifying, so hovering
            // never writes to the parameter's tree.
            if (v != s->getValue())
                s->setValue (v, juce::dontSendNotification);

            // A disabled knob prints the reported value itself, since the slider's copy is snapped
            // to its step: with a step of 1, a reported 2.4 would read as 2.
            if (! s->isEnabled())
                shown = v;
        }

        setText (s->getTextFromValue (shown), juce::dontSendNotification);
    }
    else
        setText (s->getName(), juce::dontSendNotification);

    repaint();
}

void ParameterKnobLookAndFeel::SliderLabel::resized()
{
    NiceLabel::resized();

    if (getCurrentTextEditor() == nullptr)
        if (auto* s = getSlider())
            setText (s->getName(), juce::dontSendNotification);
}

void ParameterKnobLookAndFeel::SliderLabel::textWasChanged()
{
    NiceLabel::textWasChanged();

    // the slider writes its value text on every value change, also one made from outside;
    // while the mouse is elsewhere the box keeps showing the knob's name
    if (auto* s = getSlider())
        if (active && ! isBeingEdited() && ! s->isMouseOverOrDragging (true) && getText() != s->getName())
            setText (s->getName(), juce::dontSendNotification);
}

void ParameterKnobLookAndFeel::SliderLabel::editorShown (juce::TextEditor* editor)
{
    // Dropped before anything else, so updateText() and textWasChanged() leave the box alone from
    // here on.
    active = false;
    NiceLabel::editorShown (editor);

    if (editor == nullptr)
        return;

    editor->setJustification (juce::Justification::centred);

    // The box may be showing the name, so the editor is filled with the value text instead.
    if (auto* s = getSlider())
        editor->setText (s->getTextFromValue (s->getValue()), juce::dontSendNotification);

    editor->selectAll();
    editor->setBounds (getLocalBounds());
}

void ParameterKnobLookAndFeel::SliderLabel::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    NiceLabel::textEditorReturnKeyPressed (editor);
    // Raised only after the base call: a text change made inside it still finds the flag down, so
    // the typed text is not replaced by the name.
    active = true;
}

//==============================================================================
juce::Font ParameterKnobLookAndFeel::getLabelFont (juce::Label&)
{
    return orvo::LatoFonts::getBold (14.0f);
}

juce::Label* ParameterKnobLookAndFeel::createSliderTextBox (juce::Slider& s)
{
    // The slider takes ownership of the returned label.
    auto* l = new SliderLabel (s);
    const auto textColour = s.findColour (juce::Slider::textBoxTextColourId);

    l->setJustificationType (juce::Justification::centred);
    l->setKeyboardType (juce::TextInputTarget::decimalKeyboard);
    l->setColour (juce::Label::textColourId, textColour);
    l->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    l->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    l->setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (0xff90ffb1));
    l->setColour (juce::TextEditor::textColourId, textColour);
    l->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    l->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    l->setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff90ffb1).withAlpha (0.5f));
    l->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff90ffb1));
    return l;
}

void ParameterKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float,
                                                 float, float, juce::Slider& s)
{
    auto* ps = dynamic_cast<ParameterSlider*> (&s);

    if (ps == nullptr || ps->getParameter() == nullptr)
        return;

    const auto min = s.getMinimum(), max = s.getMaximum();
    const auto v = ps->getModulationIndex() != -1 ? s.getValue() : ps->getValueToDisplay();
    // The skew bends the position: with range 0 to 10, value 2.5 and skew 0.5, 0.25 becomes 0.5.
    auto p = std::pow ((float) ((v - min) / (max - min)), (float) s.getSkewFactor());
    p = juce::jlimit (0.0f, 1.0f, p);
    // With equal limits 0/0 gives NaN, which jlimit lets through, so the sanitizer has to run
    // after the clamp.
    orvo::FloatSanitizers::sanitizeFloatNumber (p);

    // True for limits that mirror each other, such as -1 to 1, but not for 0 to 1.
    const bool bipolar = (min * -1.0 == max);
    const auto knobSize = ParameterSlider::knobSize;
    const juce::Rectangle<int> area (x + (width - knobSize) / 2, y + 3 + (juce::jmin (height, knobSize) - knobSize) / 2,
                                     knobSize, knobSize);

    KnobState state;
    state.valueNormalized = p;

    if (ps->getModulationIndex() != -1)
    {
        // The record replaces the whole state, including the position set above; when it reports
        // no active modulation, the position is put back.
        state = KnobState::fromProperties (s.getProperties());

        if (! state.modulationActive)
            state.valueNormalized = p;
    }

    drawVectorRotaryKnob (g, *this, area.toFloat(), bipolar, s.isMouseButtonDown(),
                          s.isMouseOverOrDragging (true) || ps->isAutomated(), s.isEnabled(), state);
}

} // namespace lattix
