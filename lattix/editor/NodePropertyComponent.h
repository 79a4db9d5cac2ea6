#pragma once

#include "lattix/core/NodeBase.h"
#include "ui/data_editors/OvPropertyPanelLookAndFeel.h"

namespace lattix
{

/** One node-specific property (a child of the node's "Properties" tree) edited through its
    "Value": a toggle, a choice of callbacks or a text.
*/
class NodePropertyComponent  : public juce::PropertyComponent
{
public:
    NodePropertyComponent (NodeBase* node, juce::ValueTree propertyTree);

    void refresh() override {}

    /** The choices of a "Callback" property: the owning script's functions that take one
        argument ("namespace.name" inside a namespace); empty without a script processor.
    */
    static juce::StringArray getCallbackNames (NodeBase* node);

    class Comp  : public juce::Component,
                  private juce::ComboBox::Listener,
                  private juce::Value::Listener,
                  private juce::TextEditor::Listener
    {
    public:
        Comp (juce::ValueTree propertyTree, NodeBase* node);
        ~Comp() override;

        void resized() override;

        juce::Component* getEditor() const noexcept     { return editor.get(); }
        juce::Value& getValue() noexcept                { return value; }

    private:
        void comboBoxChanged (juce::ComboBox* b) override;
        void valueChanged (juce::Value&) override;
        void textEditorReturnKeyPressed (juce::TextEditor& e) override      { value.setValue (e.getText()); }
        void textEditorFocusLost (juce::TextEditor& e) override             { value.setValue (e.getText()); }
        void textEditorEscapeKeyPressed (juce::TextEditor& e) override      { e.setText (value.toString(), juce::dontSendNotification); }

        juce::Value value;
        std::unique_ptr<juce::Component> editor;
        orvo::OvPropertyPanelLookAndFeel laf;
    };

    Comp& getComp() noexcept                            { return comp; }

private:
    Comp comp;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NodePropertyComponent)
};

} // namespace lattix
