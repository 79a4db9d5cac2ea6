/*
 * Builds the panel that edits one breakpoint and writes its input back by two routes. The toggle
 * buttons share their state with the breakpoint, so a click takes effect at once, while the text
 * fields hold copies that reach it only on Return. The panel also listens to the shared
 * useCondition value, to lock the condition field while the condition is not used.
 */
#include "ui/code_editor/editor/BreakpointPopup.h"
#include "engine/foundation/graphics/LatoFonts.h"

namespace mcl
{

namespace
{
    juce::Font codeFont() { return juce::Font ("Consolas", 14.0f, juce::Font::plain); }

    void setCodeColours (juce::TextEditor& e)
    {
        e.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
        e.setColour (juce::TextEditor::textColourId, juce::Colours::white);
        e.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
        e.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xFF90FFB1).withAlpha (0.4f));
        e.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xFF90FFB1).withAlpha (0.8f));
        e.setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
        e.setFont (codeFont());
    }
}

BreakpointPopup::BreakpointPopup (Breakpoint::Ptr b)
    : breakpoint (b)
{
    laf.setDefaultSansSerifTypeface (orvo::LatoFonts::getBold (14.0f).getTypefacePtr());
    setLookAndFeel (&laf);

    for (auto* e : { &conditionEditor, &logEditor })
    {
        e->addListener (this);
        setCodeColours (*e);
        e->setSelectAllWhenFocused (true);
        addAndMakeVisible (*e);
    }

    conditionEditor.setText (breakpoint->condition.toString(), juce::dontSendNotification);
    logEditor.setText (breakpoint->logExpression.toString(), juce::dontSendNotification);

    // referTo() lets button and breakpoint use one value source, so the breakpoint's own listener
    // hears the clicks too and nothing has to be copied back.
    useConditionButton.getToggleStateValue().referTo (breakpoint->useCondition);
    breakButton.getToggleStateValue().referTo (breakpoint->breakWhenHit);
    blinkButton.getToggleStateValue().referTo (breakpoint->blinkWhenHit);
    addAndMakeVisible (useConditionButton);
    addChildComponent (breakButton);
    addChildComponent (blinkButton);
    breakButton.setVisible (! breakpoint->isProfiling);
    blinkButton.setVisible (! breakpoint->isProfiling);

    breakpoint->useCondition.addListener (this);
    setSize (300, 178);
}

BreakpointPopup::~BreakpointPopup()
{
    // The breakpoint is reference counted and can outlive the panel, so the panel must leave its
    // listener list first. The look and feel is a member and has to be detached before it is
    // destroyed.
    breakpoint->useCondition.removeListener (this);
    setLookAndFeel (nullptr);
    breakpoint = nullptr;
}

void BreakpointPopup::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white);
    g.setFont (orvo::LatoFonts::getBold (14.0f));
    g.drawText ("Edit condition for breakpoint", getLocalBounds().removeFromTop (20), juce::Justification::centred, true);
}

// Of the 178 units of height 168 remain after the inset, and the rows and gaps use 150 of them.
// The two lower buttons get half of the 290 units of width each.
void BreakpointPopup::resized()
{
    auto b = getLocalBounds().reduced (5);
    b.removeFromTop (20);
    conditionEditor.setBounds (b.removeFromTop (28));
    b.removeFromTop (8);
    useConditionButton.setBounds (b.removeFromTop (20));
    b.removeFromTop (18);
    logEditor.setBounds (b.removeFromTop (28));
    b.removeFromTop (8);
    auto row = b.removeFromTop (20);
    breakButton.setBounds (row.removeFromLeft (row.getWidth() / 2));
    blinkButton.setBounds (row);
}

void BreakpointPopup::textEditorReturnKeyPressed (juce::TextEditor& e)
{
    if (&e == &conditionEditor)
        breakpoint->condition = e.getText();
    else
        breakpoint->logExpression = e.getText();

    // The call-out box owns this panel. dismiss() posts a message instead of deleting at once, so
    // the panel still exists while this callback returns.
    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();
}

// Locking the field leaves the stored condition alone: getCondition() answers "true" until the box
// is ticked again, and then the old text applies.
void BreakpointPopup::valueChanged (juce::Value&)
{
    const auto used = (bool) breakpoint->useCondition.getValue();
    conditionEditor.setColour (juce::TextEditor::textColourId, used ? juce::Colours::white : juce::Colour (0xFF808080));
    conditionEditor.setText (conditionEditor.getText(), juce::dontSendNotification);
    conditionEditor.setEnabled (used);
}

std::unique_ptr<juce::TextEditor> BreakpointPopup::createInjectedCodeView (const Breakpoint& b)
{
    auto view = std::make_unique<juce::TextEditor>();
    setCodeColours (*view);
    view->setReadOnly (true);
    // Injecting into an empty line yields the statements alone, and the width is then measured
    // from them.
    const auto code = b.getInjectedCode ({});
    view->setText (code, juce::dontSendNotification);
    view->setSize (juce::roundToInt (codeFont().getStringWidthFloat (code) + 20.0f), 24);
    return view;
}

} // namespace mcl
