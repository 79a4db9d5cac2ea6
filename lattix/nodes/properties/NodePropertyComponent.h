#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace lattix
{

/** The property panel row of one node property: a text editor, or a combo box when the
    property has choices, that writes what the user chose straight into the property's value.
    Message thread.
*/
class NodePropertyComponent  : public juce::PropertyComponent
{
public:
    /** The editing part, bound to the property's value. */
    class Comp  : public juce::Component,
                  public juce::ComboBox::Listener,
                  public juce::Value::Listener,
                  public juce::TextEditor::Listener
    {
    public:
        Comp (juce::Value valueToUse, const juce::StringArray& choices);

        /** A text editor hands its pending text to the value before it goes. */
        ~Comp() override;

        void comboBoxChanged (juce::ComboBox* box) override;
        void valueChanged (juce::Value& v) override;
        void textEditorReturnKeyPressed (juce::TextEditor& e) override;
        void textEditorFocusLost (juce::TextEditor& e) override;
        void textEditorEscapeKeyPressed (juce::TextEditor& e) override;

        void resized() override;

        juce::ComboBox* getComboBox() const noexcept        { return dynamic_cast<juce::ComboBox*> (editor.get()); }
        juce::TextEditor* getTextEditor() const noexcept    { return dynamic_cast<juce::TextEditor*> (editor.get()); }

        juce::Value value;

    private:
        void store (const juce::String& text);

        // what the editor showed last from the value or stored into it
        juce::String lastShownText;
        juce::LookAndFeel_V4 laf;
        std::unique_ptr<juce::Component> editor;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Comp)
    };

    NodePropertyComponent (const juce::String& propertyName, juce::Value value, const juce::StringArray& choices = {});

    void refresh() override {}

    Comp& getComp() noexcept                                { return comp; }

private:
    Comp comp;
};

/** What a drag from a parameter slider carries: "Automated", "ID" and "ParameterId", in this
    order.
*/
juce::var createParameterDragDescription (bool automated, const juce::String& nodeId, const juce::String& parameterId);

} // namespace lattix
