/*
 * Deep-copies a node tree, then removes four properties from the copy's top tree; child trees keep
 * theirs.
 */
#include "lattix/core/NodeTreeCleaner.h"

namespace lattix
{

NodeTreeCleaner::NodeTreeCleaner (NodeBase* ownerNode, const juce::ValueTree& nodeTree)
    : owner (ownerNode),
      cleaned (nodeTree.createCopy())
{
    for (auto key : { "LockNumChannels", "CommentWidth", "Public", "BypassRampTimeMs" })
        cleaned.removeProperty (key, nullptr);
}

} // namespace lattix
