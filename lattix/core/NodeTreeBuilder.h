#pragma once

#include "lattix/core/DspNetwork.h"
#include "lattix/core/ParameterRange.h"

namespace lattix
{

/** Writes node graphs from code as stored node trees before any of their nodes exists (the
    prebuilt graphs of the template factory). The trees are addressed by index: 0 is the root
    tree given at construction, every `addNode` appends one. An index out of range addresses
    no tree, and writes to it do nothing. Nothing is written with undo. Message thread.
*/
class NodeTreeBuilder
{
public:
    /** Collects the ids of every node of the network, which new nodes avoid. */
    NodeTreeBuilder (DspNetwork* network, const juce::ValueTree& rootNodeTree);

    using Indexes = juce::Array<int>;

    /** A new node tree with a unique id inside the parent's "Nodes" (-1 appends); its index. */
    int addNode (int parentIndex, const juce::String& factoryPath, const juce::String& id, int insertPosition = -1);

    void addParameter (int nodeIndex, const juce::String& name, const ParameterRange& range);

    /** A connection from the source's output (a parameter or switch target by index, or the
        modulation targets) to the target's parameter at the index, or to its bypass for -1.
    */
    bool connect (int sourceIndex, const juce::Identifier& outputType, int outputIndex, int targetIndex, int parameterIndex);

    /** The target's "Connection" property lists the nodes' ids, separated by ";". */
    bool setConnectionProperty (int targetIndex, const Indexes& nodeIndexes);

    void setNodeColour (const Indexes& nodeIndexes, juce::Colour colour);
    void setNodeProperty (const Indexes& nodeIndexes, const juce::Identifier& key, const juce::var& value);
    void setNodeProperties (const Indexes& nodeIndexes, std::initializer_list<std::pair<juce::Identifier, juce::var>> properties);

    /** The i-th parameter gets the i-th value (0 past the end of the values). */
    void setParameterValues (const Indexes& nodeIndexes, const juce::StringArray& parameterIds, const juce::Array<double>& values);

    /** Every slot of the data kind (its plural name: "Tables", "SliderPacks", ...) gets the index. */
    void setComplexDataIndex (const Indexes& nodeIndexes, const juce::Identifier& dataTypePlural, int index);

    void setComment (const Indexes& nodeIndexes, const juce::String& comment);
    void setFolded (const Indexes& nodeIndexes);

    /** Completes the tree with the children its node type writes (by building the node once). */
    void ensureNode (int index);

    juce::ValueTree getTree (int index) const           { return trees[index]; }

private:
    juce::WeakReference<DspNetwork> network;
    DspNetwork::UsedIds usedIds;
    juce::Array<juce::ValueTree> trees;

    JUCE_DECLARE_NON_COPYABLE (NodeTreeBuilder)
};

} // namespace lattix
