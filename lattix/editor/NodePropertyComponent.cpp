/*
 * Edits one property tree through a juce::Value bound to its "Value" property, so that edits reach
 * the tree and changes made elsewhere come back to the editor. The last part of the property's ID
 * decides between a toggle button, a list of script functions and a text field. The toggle shares
 * the Value directly, while the other two are kept in step by the listener callbacks.
 */
#include "lattix/editor/NodePropertyComponent.h"

#include "language/interpreter/OrvoJavascriptEngine.h"

namespace lattix
{

NodePropertyComponent::NodePropertyComponent (NodeBase* node, juce::ValueTree propertyTree)
    : juce::PropertyComponent (propertyTree["ID"].toString(), 25),
      comp (propertyTree, node)
{
    addAndMakeVisible (comp);
}

//==============================================================================
juce::StringArray NodePropertyComponent::getCallbackNames (NodeBase* node)
{
    // the script processor reaches its engine through the API provider it hands the views
    if (node != nullptr)
        if (auto* holder = dynamic_cast<orvo::ApiProviderBase::Holder*> (node->getScriptProcessor()))
            if (auto* engine = dynamic_cast<orvo::OrvoJavascriptEngine*> (holder->getProviderBase()))
            {
                auto names = engine->getInlineFunctionNames (1);

                // Inline functions come first; a root function of the same name is not listed
                // twice.
                for (const auto& name : engine->getRootFunctionNames (1))
                    names.addIfNotAlreadyThere (name);

                return names;
            }

    return {};
}

// With the node's undo manager each write through the Value can be undone; without a node it is a
// plain write.
NodePropertyComponent::Comp::Comp (juce::ValueTree propertyTree, NodeBase* node)
    : value (propertyTree.getPropertyAsValue ("Value", node != nullptr ? node->getUndoManager() : nullptr))
{
    // Only the part after the last dot counts: "filter.FillMode" gives "FillMode", and an ID
    // without a dot stays whole.
    const auto shortId = propertyTree["ID"].toString().fromLastOccurrenceOf (".", false, false);

    if (shortId == "FillMode" || shortId == "UseResetValue" || shortId == "UseFreqDomain")
    {
        auto b = std::make_unique<juce::TextButton> ("Enabled");
        b->setClickingTogglesState (true);
        b->getToggleStateValue().referTo (value);
        b->setLookAndFeel (&laf);
        editor = std::move (b);
    }
    else if (shortId == "Callback")
    {
        auto cb = std::make_unique<juce::ComboBox>();
        // Item ids start at 1, since 0 means "nothing selected" in a ComboBox.
        cb->addItemList (getCallbackNames (node), 1);
        cb->setText (value.toString(), juce::dontSendNotification);
        cb->addListener (this);
        editor = std::move (cb);
    }
    else
    {
        auto te = std::make_unique<juce::TextEditor>();
        te->setLookAndFeel (&laf);
        te->setText (value.toString(), juce::dontSendNotification);
        te->addListener (this);
        editor = std::move (te);
    }

    value.addListener (this);
    addAndMakeVisible (*editor);
}

NodePropertyComponent::Comp::~Comp()
{
    // Comes first, so that the write below cannot call back into an object that is being
    // destroyed.
    value.removeListener (this);

    // A panel may close before return or focus loss: what was typed still reaches the node.
    if (auto* te = dynamic_cast<juce::TextEditor*> (editor.get()))
        if (te->getText() != value.toString())
            value.setValue (te->getText());

    // laf is declared after editor and is therefore destroyed before it; the editor must let go of
    // it here.
    if (editor != nullptr)
        editor->setLookAndFeel (nullptr);
}

void NodePropertyComponent::Comp::resized()
{
    editor->setBounds (getLocalBounds());
}

void NodePropertyComponent::Comp::comboBoxChanged (juce::ComboBox* b)
{
    value.setValue (b->getText());
}

void NodePropertyComponent::Comp::valueChanged (juce::Value&)
{
    // Set without notification, or the combo box would report the new text as a choice and write
    // it back. A toggle needs no branch, as it refers to the same Value.
    if (auto* cb = dynamic_cast<juce::ComboBox*> (editor.get()))
        cb->setText (value.toString(), juce::dontSendNotification);
    else if (auto* te = dynamic_cast<juce::TextEditor*> (editor.get()))
        te->setText (value.toString(), juce::dontSendNotification);
}

} // namespace lattix
