#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace lattix
{

/** Searches of a stored network tree that the node core, its connection objects and the
    editor share. Message thread (they only read the tree).
*/

/** The first "Connection" tree, depth first in child order from the tree itself, whose
    "ParameterId" is "Bypassed" and whose "NodeId" is the node id: what drives that node's
    bypass. Invalid when nothing does.
*/
juce::ValueTree findBypassConnection (const juce::ValueTree& tree, const juce::String& nodeId);

/** The tree itself when it is of that type (or invalid), else the nearest tree of that type
    above it; invalid when the top is reached without one.
*/
juce::ValueTree findParentOfType (const juce::ValueTree& tree, const juce::Identifier& type);

} // namespace lattix
