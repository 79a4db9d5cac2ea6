/*
 * Walks stored trees in both directions: down through the children for a node's bypass connection,
 * and up through the parents for an enclosing type.
 */
#include "lattix/core/NodeTreeSearch.h"

#include "lattix/core/PropertyIds.h"

namespace lattix
{

juce::ValueTree findBypassConnection (const juce::ValueTree& tree, const juce::String& nodeId)
{
    if (tree.hasType (PropertyIds::Connection) && tree[PropertyIds::ParameterId].toString() == PropertyIds::Bypassed.toString()
        && tree[PropertyIds::NodeId].toString() == nodeId)
        return tree;

    // The first valid result ends the search, so later siblings are not visited.
    for (const auto& child : tree)
        if (auto found = findBypassConnection (child, nodeId); found.isValid())
            return found;

    return {};
}

juce::ValueTree findParentOfType (const juce::ValueTree& tree, const juce::Identifier& type)
{
    for (auto t = tree; t.isValid(); t = t.getParent())
        if (t.hasType (type))
            return t;

    return {};
}

} // namespace lattix
