/*
 * Keeps a combo box and a node property in step. The box listens to itself, so a choice goes
 * through comboBoxChanged() into the property, while outside changes come through onModeChange()
 * and are shown later by a posted message. Both paths start working in initModes().
 */
#include "lattix/nodes/properties/ComboBoxWithModeProperty.h"

#include "lattix/nodes/editors/ComplexDataLafFactory.h"

namespace lattix
{

ComboBoxWithModeProperty::ComboBoxWithModeProperty (const juce::String& defaultValue, const juce::Identifier& propertyId)
    : mode (propertyId, defaultValue),
      laf (ComplexDataLafFactory::create())
{
    addListener (this);

    if (laf != nullptr)
        setLookAndFeel (laf.get());

    setColour (juce::ComboBox::textColourId, juce::Colour (0xffaaaaaa));
}

ComboBoxWithModeProperty::~ComboBoxWithModeProperty()
{
    // text updates still queued find no target
    masterReference.clear();
    // Members are destroyed before the base class, so the box must let go of laf first.
    setLookAndFeel (nullptr);
}

void ComboBoxWithModeProperty::initModes (const juce::StringArray& modeNames, const ObjectWithValueTree* node)
{
    if (initialised || node == nullptr)
        return;

    clear (juce::dontSendNotification);
    // Item ids start at 1 because 0 means no selection in a juce::ComboBox.
    addItemList (modeNames, 1);

    undoManager = node->getUndoManager();
    mode.initialise (node);
    mode.setAdditionalCallback ([this] (const juce::Identifier& id, const juce::var& v) { onModeChange (id, v); }, true);
    initialised = true;
}

void ComboBoxWithModeProperty::comboBoxChanged (juce::ComboBox*)
{
    if (! initialised)
        return;

    mode.storeValue (getText(), undoManager);
}

void ComboBoxWithModeProperty::onModeChange (const juce::Identifier&, const juce::var& newValue)
{
    juce::WeakReference<ComboBoxWithModeProperty> safeThis (this);
    const auto text = newValue.toString();

    juce::MessageManager::callAsync ([safeThis, text]
    {
        // No notification is sent, or showing the value would store it again.
        if (auto* c = safeThis.get())
            c->setText (text, juce::dontSendNotification);
    });
}

} // namespace lattix
