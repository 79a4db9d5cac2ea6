/*
 * Ties a text editor or a combo box to a shared juce::Value. User edits go into the value, and
 * value changes go back to the editor without a notification, so the two don't trigger each other
 * in a loop. lastShownText separates typed but unstored text from text that came from the value,
 * which decides whether the destructor writes.
 */
#include "lattix/nodes/properties/NodePropertyComponent.h"

namespace lattix
{

NodePropertyComponent::Comp::Comp (juce::Value valueToUse, const juce::StringArray& choices)
{
    value.referTo (valueToUse);

    if (choices.isEmpty())
    {
        auto* te = new juce::TextEditor();
        te->setText (value.toString(), juce::dontSendNotification);
        lastShownText = value.toString();
        te->addListener (this);
        editor.reset (te);
    }
    else
    {
        auto* cb = new juce::ComboBox();
        cb->addItemList (choices, 1);
        cb->setText (value.toString(), juce::dontSendNotification);
        cb->addListener (this);
        editor.reset (cb);
    }

    editor->setLookAndFeel (&laf);
    addAndMakeVisible (*editor);
    value.addListener (this);
}

NodePropertyComponent::Comp::~Comp()
{
    // a panel closed while typing still stores the text; an editor the user has not touched
    // leaves a value changed meanwhile alone
    if (auto* te = getTextEditor(); te != nullptr && te->getText() != lastShownText)
        value.setValue (te->getText());

    value.removeListener (this);

    // Removed before the editor is deleted, so nothing it sends while going away reaches store().
    if (auto* te = getTextEditor())
        te->removeListener (this);

    if (auto* cb = getComboBox())
        cb->removeListener (this);

    editor->setLookAndFeel (nullptr);
    editor.reset();
}

void NodePropertyComponent::Comp::comboBoxChanged (juce::ComboBox* box)
{
    value.setValue (box->getText());
}

void NodePropertyComponent::Comp::valueChanged (juce::Value&)
{
    // Recorded so that an untouched editor isn't taken for an edit: when the value goes from "512"
    // to "256", both texts become "256" and the destructor stores nothing; if the user then types
    // "1024" and the panel closes, that is stored.
    lastShownText = value.toString();

    if (auto* te = getTextEditor())
        te->setText (lastShownText, juce::dontSendNotification);
    else if (auto* cb = getComboBox())
        cb->setText (value.toString(), juce::dontSendNotification);
}

void NodePropertyComponent::Comp::textEditorReturnKeyPressed (juce::TextEditor& e)   { store (e.getText()); }
void NodePropertyComponent::Comp::textEditorFocusLost (juce::TextEditor& e)          { store (e.getText()); }

void NodePropertyComponent::Comp::store (const juce::String& text)
{
    lastShownText = text;
    value.setValue (text);
}
// Puts the value's text back without storing, so a later focus loss writes what the value already
// held.
void NodePropertyComponent::Comp::textEditorEscapeKeyPressed (juce::TextEditor& e)   { e.setText (value.toString(), juce::dontSendNotification); }

void NodePropertyComponent::Comp::resized()
{
    editor->setBounds (getLocalBounds());
}

//==============================================================================
NodePropertyComponent::NodePropertyComponent (const juce::String& propertyName, juce::Value value, const juce::StringArray& choices)
    : juce::PropertyComponent (propertyName),
      comp (value, choices)
{
    addAndMakeVisible (comp);
}

juce::var createParameterDragDescription (bool automated, const juce::String& nodeId, const juce::String& parameterId)
{
    auto* d = new juce::DynamicObject();
    d->setProperty ("Automated", automated);
    d->setProperty ("ID", nodeId);
    d->setProperty ("ParameterId", parameterId);
    // juce::var counts references to the object, so it keeps it alive and deletes it with the last
    // copy.
    return juce::var (d);
}

} // namespace lattix
