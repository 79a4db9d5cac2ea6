#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace lattix
{

class DspNetwork;
class NodeBase;

/** Turns connections of a network into pairs of local cable nodes ("routing.local_cable",
    or "routing.local_cable_unscaled") that carry a value under a shared name, and local
    cables back into direct connections. A cable node stores its name in the node property
    "LocalId". The editor's connection and local-cable views call these.

    Every operation works on the network's stored tree; edits go through the network's undo
    manager. Message thread.
*/
struct LocalCableConversion
{
    /** Asked for the cable's name with a proposal; an empty answer cancels. */
    using NameRequest = std::function<juce::String (const juce::String& proposal)>;

    /** The "LocalId" property of a node tree (empty when it has none). */
    static juce::String getLocalId (const juce::ValueTree& nodeTree);

    /** Every cable name in the tree, once each, sorted, without empty or blank names. */
    static juce::StringArray getLocalCableIds (const juce::ValueTree& networkTree);

    /** The node trees of the cable with that name (none for an empty name). */
    static juce::Array<juce::ValueTree> findLocalCableTrees (const juce::ValueTree& networkTree, const juce::String& name);

    /** The network's nodes of the cable, without the left-out tree's node, each once. */
    static juce::Array<juce::WeakReference<NodeBase>> findLocalCableNodes (DspNetwork& network, const juce::ValueTree& treeToLeaveOut,
                                                                          const juce::String& name);

    /** Selects the cable's nodes in the editor, unfolding them and their containers. */
    static void selectLocalCable (DspNetwork& network, const juce::String& name);

    /** Replaces the connection by a source cable after its source (unless a cable of the name
        exists) and a target cable before its target, both named by askForName.
    */
    static void convertConnectionToLocalCable (DspNetwork& network, juce::ValueTree connection, const NameRequest& askForName);

    /** Connects the cable's source straight to every target of the cable and removes the
        cable's nodes, as one undoable step; nothing without a feeding connection or without
        targets.
    */
    static void replaceLocalCableWithConnections (juce::ValueTree cableNodeTree, juce::UndoManager* um);

    /** Replaces every cable of the network tree, without undo. */
    static void replaceAllLocalCables (juce::ValueTree networkTree);

    /** The prompt of the name request. */
    static constexpr const char* namePrompt = "Please enter the name of the local cable you want to create from this connection";
};

} // namespace lattix
