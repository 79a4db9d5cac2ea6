#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace lattix
{

class NodeBase;

/** Keeps a copy of a node tree without the properties that nothing reads any more
    ("LockNumChannels", "CommentWidth", "Public" and "BypassRampTimeMs"), for code that hands a
    node's tree on. The given tree itself is left alone.
*/
class NodeTreeCleaner
{
public:
    NodeTreeCleaner (NodeBase* ownerNode, const juce::ValueTree& nodeTree);

    NodeBase* getOwner() const noexcept                 { return owner; }

    /** The copy with the unread properties removed (without undo). */
    juce::ValueTree getCleanedTree() const              { return cleaned; }

private:
    NodeBase* owner;
    juce::ValueTree cleaned;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NodeTreeCleaner)
};

} // namespace lattix
