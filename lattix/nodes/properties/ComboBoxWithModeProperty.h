#pragma once

#include "lattix/core/ParameterSourceObject.h"
#include "lattix/nodes/properties/NodeProperty.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace lattix
{

/** A combo box that shows and edits one string property of a node. After initModes() a choice
    is stored (undoably) as the property's value, and a value that changes elsewhere (undo, a
    loaded tree, another editor) is shown, posted to the message thread. It draws with the
    data-editor look-and-feel when the interface installed one. Message thread.
*/
class ComboBoxWithModeProperty  : public juce::ComboBox,
                                  public juce::ComboBox::Listener
{
public:
    ComboBoxWithModeProperty (const juce::String& defaultValue, const juce::Identifier& propertyId);
    ~ComboBoxWithModeProperty() override;

    /** Fills the box with the names and binds it to the node's property; only the first call counts. */
    void initModes (const juce::StringArray& modeNames, const ObjectWithValueTree* node);

    void comboBoxChanged (juce::ComboBox* box) override;

    /** Shows the new value, always posted (the callback may come on any thread). */
    void onModeChange (const juce::Identifier& id, const juce::var& newValue);

    bool isInitialised() const noexcept     { return initialised; }

    NodePropertyT<juce::String> mode;

private:
    bool initialised = false;
    juce::UndoManager* undoManager = nullptr;
    std::unique_ptr<juce::LookAndFeel> laf;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ComboBoxWithModeProperty)
    JUCE_DECLARE_NON_COPYABLE (ComboBoxWithModeProperty)
};

} // namespace lattix
