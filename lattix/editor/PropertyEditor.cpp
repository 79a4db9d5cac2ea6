#include "lattix/editor/PropertyEditor.h"

#include "lattix/editor/ColourSelectorPropertyComponent.h"
#include "lattix/editor/NodePropertyComponent.h"
#include "lattix/editor/ToggleButtonPropertyComponent.h"
#include "ui/data_editors/OrvoModulationColours.h"

namespace lattix
{

PropertyEditor::PropertyEditor (NodeBase* node, bool useTwoColumns, juce::ValueTree data,
                                juce::Array<juce::Identifier> hiddenIds, bool includeNodeProperties)
{
    auto* um = node != nullptr ? node->getUndoManager() : nullptr;
    juce::Array<juce::PropertyComponent*> comps;

    for (int i = 0; i < data.getNumProperties(); ++i)
    {
        const auto id = data.getPropertyName (i);

        if (! hiddenIds.contains (id))
            comps.add (createPropertyComponent (data, id, um));
    }

    if (includeNodeProperties && ! useTwoColumns && node != nullptr)
    {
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

    panel.setLookAndFeel (&laf);
    panel.addProperties (comps, useTwoColumns);
    addAndMakeVisible (panel);

    setSize (width, useTwoColumns ? panel.getLeftColumnHeight() : panel.getTotalHeight());
}

PropertyEditor::~PropertyEditor()
{
    panel.setLookAndFeel (nullptr);
}

juce::PropertyComponent* PropertyEditor::createPropertyComponent (juce::ValueTree data, const juce::Identifier& id, juce::UndoManager* um)
{
    static const juce::Array<juce::Identifier> toggles { "SplitSignal", "AllowCompilation", "HasTail", "SuspendOnSilence", "AllowPolyphonic" };

    if (toggles.contains (id))
        return new ToggleButtonPropertyComponent (data, id, um);

    if (id == juce::Identifier ("ModColour"))
        return new orvo::OrvoModulationColours::Selector (data.getPropertyAsValue (id, um), id.toString());

    if (id == juce::Identifier ("NodeColour"))
        return new ColourSelectorPropertyComponent (data, id, um);

    return new juce::TextPropertyComponent (data.getPropertyAsValue (id, um), id.toString(), 256, false);
}

} // namespace lattix
