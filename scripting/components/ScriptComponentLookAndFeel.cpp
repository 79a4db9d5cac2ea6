#include "scripting/components/ScriptComponent.h"

namespace orvo
{
namespace ScriptingApi
{

// Colours, the local look-and-feel and the style-sheet state of a component.

void Content::ScriptComponent::setColour (int colourId, int colourAs32bitHex)
{
    static const Properties::Index colourProperties[] = { Properties::bgColour, Properties::itemColour,
                                                          Properties::itemColour2, Properties::textColour };

    if (! juce::isPositiveAndBelow (colourId, (int) std::size (colourProperties)))
        return;

    // Colours are stored as the non-negative 64-bit value of the 32-bit ARGB number.
    const auto argb = (juce::int64) (juce::uint32) colourAs32bitHex;
    propertyTree.setProperty (getIdFor (colourProperties[colourId]), argb, nullptr);
}

void Content::ScriptComponent::setLocalLookAndFeel (const juce::var& lookAndFeel)
{
    juce::ignoreUnused (lookAndFeel);
}

void Content::ScriptComponent::setStyleSheetProperty (const juce::String& variableId, const juce::var& newValue, const juce::String& type)
{
    juce::ignoreUnused (variableId, newValue, type);
}

void Content::ScriptComponent::setStyleSheetClass (const juce::String& classIds)
{
    juce::ignoreUnused (classIds);
}

void Content::ScriptComponent::setStyleSheetPseudoState (const juce::String& pseudoClassState)
{
    juce::ignoreUnused (pseudoClassState);
}

} // namespace ScriptingApi
} // namespace orvo
