/*
 * Turns a list of names into shared juce::Identifier constants, each with its own name as its
 * text. Code that writes a stored tree and code that reads it meet in these constants, so a
 * misspelt key fails to compile instead of reading an empty property. Some serve as tree types,
 * others as property keys, and one such as IsVertical also as the ID value of a Property child.
 */
#pragma once

#include <juce_core/juce_core.h>

namespace lattix
{

/** The keys and tree types of a stored network, defined once. Their texts are the stored form:
    changing one breaks every saved network.
*/
namespace PropertyIds
{
// The text is made from the constant's name: `LATTIX_DECLARE_ID (Node)` becomes `inline const
// juce::Identifier Node ("Node");`, so renaming a constant changes the stored form too. `inline`
// gives all the sources that include this header one common object.
#define LATTIX_DECLARE_ID(name) inline const juce::Identifier name (#name);

    // Tree types
    LATTIX_DECLARE_ID (Networks)
    LATTIX_DECLARE_ID (Network)
    LATTIX_DECLARE_ID (Node)
    LATTIX_DECLARE_ID (Nodes)
    LATTIX_DECLARE_ID (Parameter)
    LATTIX_DECLARE_ID (Parameters)
    LATTIX_DECLARE_ID (Property)
    LATTIX_DECLARE_ID (Properties)
    LATTIX_DECLARE_ID (Connection)
    LATTIX_DECLARE_ID (Connections)
    LATTIX_DECLARE_ID (ModulationTargets)
    LATTIX_DECLARE_ID (SwitchTargets)
    LATTIX_DECLARE_ID (SwitchTarget)
    LATTIX_DECLARE_ID (ComplexData)

    // Network keys
    LATTIX_DECLARE_ID (ID)
    LATTIX_DECLARE_ID (AllowCompilation)
    LATTIX_DECLARE_ID (AllowPolyphonic)
    LATTIX_DECLARE_ID (CompileChannelAmount)
    LATTIX_DECLARE_ID (ModulationBlockSize)
    LATTIX_DECLARE_ID (HasTail)
    LATTIX_DECLARE_ID (SuspendOnSilence)
    LATTIX_DECLARE_ID (Version)

    // Node keys
    LATTIX_DECLARE_ID (FactoryPath)
    LATTIX_DECLARE_ID (Name)
    LATTIX_DECLARE_ID (Bypassed)
    LATTIX_DECLARE_ID (NodeColour)
    LATTIX_DECLARE_ID (Comment)
    LATTIX_DECLARE_ID (Folded)
    LATTIX_DECLARE_ID (ShowParameters)
    LATTIX_DECLARE_ID (IsVertical)
    LATTIX_DECLARE_ID (SmoothingTime)

    // Parameter keys
    LATTIX_DECLARE_ID (Value)
    LATTIX_DECLARE_ID (DefaultValue)
    LATTIX_DECLARE_ID (MinValue)
    LATTIX_DECLARE_ID (MaxValue)
    LATTIX_DECLARE_ID (StepSize)
    LATTIX_DECLARE_ID (SkewFactor)
    LATTIX_DECLARE_ID (MidPoint)
    LATTIX_DECLARE_ID (Inverted)
    LATTIX_DECLARE_ID (TextToValueConverter)
    LATTIX_DECLARE_ID (Automated)
    LATTIX_DECLARE_ID (ExternalModulation)
    LATTIX_DECLARE_ID (ModColour)
    LATTIX_DECLARE_ID (Page)
    LATTIX_DECLARE_ID (SubGroup)

    // Connection keys
    LATTIX_DECLARE_ID (NodeId)
    LATTIX_DECLARE_ID (ParameterId)
    LATTIX_DECLARE_ID (Enabled)
    LATTIX_DECLARE_ID (Index)
    LATTIX_DECLARE_ID (EmbeddedData)

#undef LATTIX_DECLARE_ID
} // namespace PropertyIds

} // namespace lattix
