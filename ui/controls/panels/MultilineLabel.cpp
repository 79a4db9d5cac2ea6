/*
 * Hides the label's text in password mode both at rest, by painting stars itself, and during
 * editing, by giving each newly created editor a password character.
 */
#include "ui/controls/panels/MultilineLabel.h"

#include "ui/css/CSSRootComponent.h"
#include "ui/css/ComponentStyleProperties.h"

namespace orvo
{

MultilineLabel::MultilineLabel (const juce::String& name)
    : juce::Label (name, {})
{
    simple_css::ComponentStyleProperties::setCustomType (*this, simple_css::Selector (simple_css::ElementType::Label));
}

juce::TextEditor* MultilineLabel::createEditorComponent()
{
    auto* newEditor = juce::Label::createEditorComponent();

    newEditor->setMultiLine (multiline, true);
    newEditor->setJustification (editorJustification);

    // The search starts at the label because the new editor has no parent until the base class
    // adds it, after this method returns.
    if (auto* root = simple_css::CSSRootComponent::findInParents (this))
        if (auto sheet = root->css.getForComponent (newEditor))
            sheet->setupComponent (root, newEditor, 0);

    newEditor->setLookAndFeel (&getLookAndFeel());
    newEditor->setReturnKeyStartsNewLine (multiline);

    if (passwordMode)
        newEditor->setPasswordCharacter ('*');

    return newEditor;
}

void MultilineLabel::paint (juce::Graphics& g)
{
    // The base class would draw the readable text, so password mode paints background, text and
    // outline itself.
    if (! passwordMode)
    {
        juce::Label::paint (g);
        return;
    }

    g.fillAll (findColour (juce::Label::backgroundColourId));

    // An open editor draws its own masked text on top.
    if (! isBeingEdited())
    {
        g.setColour (findColour (juce::Label::textColourId));
        g.setFont (getLookAndFeel().getLabelFont (*this));
        // One star per character: "abc" is drawn as "***", while getText() still returns "abc".
        const auto stars = juce::String::repeatedString ("*", getText().length());
        g.drawFittedText (stars, getBorderSize().subtractedFrom (getLocalBounds()), getJustificationType(), 1, 0.0f);
    }

    g.setColour (findColour (juce::Label::outlineColourId));
    g.drawRect (getLocalBounds().toFloat(), 2.0f);
}

} // namespace orvo
