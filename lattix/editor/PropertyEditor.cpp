/*
 * Builds a panel with one row for each property of a value tree that is not hidden, choosing the
 * row's component by the property's name. The constructor creates the rows and hands them to the
 * panel while holding the write side of the node's tree lock, and the destructor takes the same
 * lock to delete them. Without a node there is neither a lock nor an undo manager, so edits are
 * then not undoable.
 */
#include "lattix/editor/PropertyEditor.h"

#include "lattix/editor/ColourSelectorPropertyComponent.h"
#include "engine/modules/dsp/ParameterProperties.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/editor/NodePropertyComponent.h"
#include "lattix/editor/SliderWithLimit.h"
#include "lattix/editor/ToggleButtonPropertyComponent.h"
#include "ui/data_editors/OrvoModulationColours.h"

namespace lattix
{

PropertyEditor::PropertyEditor (NodeBase* node, bool useTwoColumns, juce::ValueTree data,
                                juce::Array<juce::Identifier> hiddenIds, bool includeNodeProperties)
    : treeLock (node != nullptr ? node->getTreeLock() : nullptr)
{
    auto* um = node != nullptr ? node->getUndoManager() : nullptr;
    juce::Array<juce::PropertyComponent*> comps;
    const orvo::SpinReadWriteLock::ScopedOptionalWriteLock sl (treeLock.get());

    for (int i = 0; i < data.getNumProperties(); ++i)
    {
        const auto id = data.getPropertyName (i);

        if (! hiddenIds.contains (id))
            comps.add (createPropertyComponent (data, id, um));
    }

    if (includeNodeProperties && ! useTwoColumns && node != nullptr)
    {
        // A node without a "Properties" child gets one here, through the undo manager, so opening
        // the panel can itself change the tree. This is one more reason for holding the write
        // lock.
        auto properties = node->getValueTree().getOrCreateChildWithName ("Properties", um);

        for (auto p : properties)
            comps.add (new NodePropertyComponent (node, p));
    }

    if (useTwoColumns)
    {
        for (auto* c : comps)
        {
            c->setColour (juce::PropertyComponent::labelTextColourId, juce::Colour (0xffaaaaaa));

            if (auto* first = c->getChildComponent (0))
                first->setColour (juce::Label::textColourId, juce::Colour (0xffaaaaaa));
        }
    }

    panel->setLookAndFeel (&laf);
    panel->addProperties (comps, useTwoColumns);
    addAndMakeVisible (*panel);

    // The height depends on the rows, so this must follow addProperties. It also triggers
    // resized(), which needs the panel.
    setSize (width, useTwoColumns ? panel->getLeftColumnHeight() : panel->getTotalHeight());
}

PropertyEditor::~PropertyEditor()
{
    panel->setLookAndFeel (nullptr);

    const orvo::SpinReadWriteLock::ScopedOptionalWriteLock sl (treeLock.get());
    // Deletes the rows while the lock is held. Left to the member destructors, this would happen
    // after the lock's scope had ended.
    panel = nullptr;
}

// The caller owns the returned component; the constructor passes it on to the panel. The choice
// rests on the name alone, whatever type the stored value has.
juce::PropertyComponent* PropertyEditor::createPropertyComponent (juce::ValueTree data, const juce::Identifier& id, juce::UndoManager* um)
{
    static const juce::Array<juce::Identifier> toggles { "SplitSignal", "AllowCompilation", "HasTail", "SuspendOnSilence", "AllowPolyphonic" };
    static const juce::Array<juce::Identifier> rangeValues { "MinValue", "MaxValue", "Value", "DefaultValue" };
    static constexpr int maxCommentLength = 2048;
    static constexpr int maxTextLength = 256;
    static constexpr int rowHeight = 25;

    // a choice list stores the chosen name itself
    auto createChoice = [&] (juce::StringArray names)
    {
        // Names and values are matched by position, so duplicates must go before the values are
        // copied. The comparison is case-sensitive.
        names.removeDuplicates (false);
        juce::Array<juce::var> values;

        for (auto& n : names)
            values.add (n);

        return new juce::ChoicePropertyComponent (data.getPropertyAsValue (id, um), id.toString(), names, values);
    };

    if (toggles.contains (id))
        return new ToggleButtonPropertyComponent (data, id, um);

    if (id == juce::Identifier ("ModColour"))
        return new orvo::OrvoModulationColours::Selector (data.getPropertyAsValue (id, um), id.toString());

    if (id == juce::Identifier ("NodeColour"))
        return new ColourSelectorPropertyComponent (data, id, um);

    if (rangeValues.contains (id))
        return new SliderWithLimit (data, id, um);

    if (id == juce::Identifier ("ExternalModulation"))
        return createChoice (modulation::ParameterProperties::getModulationModeNames());

    if (id == juce::Identifier ("TextToValueConverter"))
        return createChoice (parameter::ParameterData::getConverterNames());

    if (id == juce::Identifier ("Comment"))
    {
        // every node has a comment: its row keeps the panel's row height and scrolls
        auto* c = new juce::TextPropertyComponent (data.getPropertyAsValue (id, um), id.toString(), maxCommentLength, true);
        c->setPreferredHeight (rowHeight);
        return c;
    }

    return new juce::TextPropertyComponent (data.getPropertyAsValue (id, um), id.toString(), maxTextLength, false);
}

} // namespace lattix
