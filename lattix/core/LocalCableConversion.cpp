/*
 * Rewrites the stored network tree so that a value travels by a shared cable name instead of by a
 * stored connection, and back again. Cables are found by walking the node trees and comparing the
 * name each one stores; no separate registry is kept. Both conversions gather what they need from
 * the tree first and edit afterwards, because removing a connection or a cable also detaches the
 * data the later steps use. The rebuilt connections are copies, appended to a list that is already
 * in the tree.
 */
#include "lattix/core/LocalCableConversion.h"

#include "lattix/core/DspNetwork.h"
#include "lattix/core/ModulationSourceNode.h"
#include "lattix/core/NodeBase.h"
#include "lattix/core/ParameterRange.h"
#include "lattix/core/PropertyIds.h"

namespace lattix
{

namespace
{
// The key is stored as the ID value of a Property child, not as a property name of its own, which
// is why lookups compare against its string form.
const juce::Identifier localIdKey ("LocalId");
const juce::String scaledPath ("routing.local_cable");
const juce::String unscaledPath ("routing.local_cable_unscaled");

/** Calls f with every "Node" tree below (and including) the tree, depth first. */
void forEachNodeTree (const juce::ValueTree& tree, const std::function<void (const juce::ValueTree&)>& f)
{
    if (tree.hasType (PropertyIds::Node))
        f (tree);

    for (const auto& child : tree)
        forEachNodeTree (child, f);
}

/** Calls f with every tree of the type below the tree; stops when f answers true. */
bool findTree (const juce::ValueTree& tree, const juce::Identifier& type, const std::function<bool (const juce::ValueTree&)>& f)
{
    // The tree itself is tested before its children, and a false answer from f lets the search go
    // on into the same tree's children.
    if (tree.hasType (type) && f (tree))
        return true;

    for (const auto& child : tree)
        if (findTree (child, type, f))
            return true;

    return false;
}

// Starts at the parent, so a tree never counts as its own ancestor. The result is invalid when no
// parent has the type.
juce::ValueTree findAncestor (juce::ValueTree t, const juce::Identifier& type)
{
    for (t = t.getParent(); t.isValid(); t = t.getParent())
        if (t.hasType (type))
            return t;

    return {};
}

/** The top of the tree the node tree is part of: the "Network" tree when it is in one. */
juce::ValueTree getNetworkTree (const juce::ValueTree& t)
{
    auto network = t.hasType (PropertyIds::Network) ? t : findAncestor (t, PropertyIds::Network);

    if (network.isValid())
        return network;

    // A tree that is not inside a network still gets a usable search root: its topmost parent, or
    // itself when it has none.
    auto root = t;

    while (root.getParent().isValid())
        root = root.getParent();

    return root;
}

// A node whose ID matches but which lacks the parameter does not end the search. The result is
// invalid when no node has both.
juce::ValueTree findParameterTree (const juce::ValueTree& networkTree, const juce::String& nodeId, const juce::String& parameterId)
{
    juce::ValueTree result;

    findTree (networkTree, PropertyIds::Node, [&] (const juce::ValueTree& node)
    {
        if (node[PropertyIds::ID].toString() != nodeId)
            return false;

        result = node.getChildWithName (PropertyIds::Parameters).getChildWithProperty (PropertyIds::ID, parameterId);
        return result.isValid();
    });

    return result;
}

// Builds a detached node tree, so no undo manager is needed here. Its single "Value" parameter
// starts as a copy of the target parameter and keeps that range when the cable is unscaled; a
// scaled cable gets the default range written over it.
juce::ValueTree createCableTree (const juce::String& name, const juce::ValueTree& targetParameter, bool scaled,
                                 bool isTarget, const juce::String& nodeId)
{
    juce::ValueTree node (PropertyIds::Node);
    node.setProperty (PropertyIds::ID, nodeId, nullptr);
    node.setProperty (PropertyIds::FactoryPath, scaled ? scaledPath : unscaledPath, nullptr);

    juce::ValueTree properties (PropertyIds::Properties);
    juce::ValueTree property (PropertyIds::Property);
    property.setProperty (PropertyIds::ID, localIdKey.toString(), nullptr);
    property.setProperty (PropertyIds::Value, name, nullptr);
    properties.addChild (property, -1, nullptr);
    node.addChild (properties, -1, nullptr);

    auto value = targetParameter.createCopy();
    value.setProperty (PropertyIds::ID, "Value", nullptr);

    if (scaled)
        ParameterRange().storeToTree (value, nullptr);

    // No connection feeds a target cable's Value. The automated flag must go, because the way back
    // uses it to recognise the cable that is fed.
    if (isTarget)
        value.removeProperty (PropertyIds::Automated, nullptr);

    juce::ValueTree parameters (PropertyIds::Parameters);
    parameters.addChild (value, -1, nullptr);
    node.addChild (parameters, -1, nullptr);
    node.addChild (juce::ValueTree (PropertyIds::ModulationTargets), -1, nullptr);
    return node;
}
}

//==============================================================================
juce::String LocalCableConversion::getLocalId (const juce::ValueTree& nodeTree)
{
    // Needs no checks on the way: a missing child gives an invalid tree, whose properties read as
    // empty.
    return nodeTree.getChildWithName (PropertyIds::Properties)
                   .getChildWithProperty (PropertyIds::ID, localIdKey.toString())[PropertyIds::Value].toString();
}

juce::StringArray LocalCableConversion::getLocalCableIds (const juce::ValueTree& networkTree)
{
    juce::StringArray ids;

    forEachNodeTree (networkTree, [&] (const juce::ValueTree& node)
    {
        const auto properties = node.getChildWithName (PropertyIds::Properties);
        const auto p = properties.getChildWithProperty (PropertyIds::ID, localIdKey.toString());

        // Any node with the property counts, whatever its factory path. Names are compared with
        // case, so "Mix" and "mix" are two cables, as they are in findLocalCableTrees.
        if (p.isValid())
            ids.addIfNotAlreadyThere (p[PropertyIds::Value].toString());
    });

    ids.sort (false);
    ids.removeEmptyStrings (true);
    return ids;
}

juce::Array<juce::ValueTree> LocalCableConversion::findLocalCableTrees (const juce::ValueTree& networkTree, const juce::String& name)
{
    juce::Array<juce::ValueTree> trees;

    // Without this check every node that has no cable name would match the empty name.
    if (name.isEmpty())
        return trees;

    forEachNodeTree (networkTree, [&] (const juce::ValueTree& node)
    {
        if (getLocalId (node) == name)
            trees.add (node);
    });

    return trees;
}

juce::Array<juce::WeakReference<NodeBase>> LocalCableConversion::findLocalCableNodes (DspNetwork& network, const juce::ValueTree& treeToLeaveOut,
                                                                                     const juce::String& name)
{
    juce::Array<juce::WeakReference<NodeBase>> nodes;

    for (const auto& t : findLocalCableTrees (network.getValueTree(), name))
    {
        // Compares tree identity, not content. An invalid tree to leave out matches none of the
        // cables, so all of them are kept.
        if (t == treeToLeaveOut)
            continue;

        if (auto* n = network.findNodeForTree (t, false))
            nodes.addIfNotAlreadyThere (juce::WeakReference<NodeBase> (n));
    }

    return nodes;
}

void LocalCableConversion::selectLocalCable (DspNetwork& network, const juce::String& name)
{
    const auto nodes = findLocalCableNodes (network, {}, name);
    network.getSelection().deselectAll();

    for (const auto& ref : nodes)
    {
        // The references are weak, so a node deleted since the lookup reads as null and is
        // skipped.
        auto* n = ref.get();

        if (n == nullptr)
            continue;

        // The walk starts at the node itself and climbs to the root, since one folded container
        // further up would be enough to hide it.
        for (auto t = n->getValueTree(); t.isValid(); t = t.getParent())
            if (t.hasType (PropertyIds::Node) && (bool) t[PropertyIds::Folded])
                t.setProperty (PropertyIds::Folded, false, network.getUndoManager (false));

        network.addToSelection (n, DspNetwork::shiftModifier);
    }
}

//==============================================================================
void LocalCableConversion::convertConnectionToLocalCable (DspNetwork& network, juce::ValueTree connection, const NameRequest& askForName)
{
    auto connectionList = connection.getParent();
    auto owner = connectionList.getParent();

    int kind = -1;

    // The owner of the connection list tells the source apart: 0 is a parameter, 1 a node's
    // modulation output, 2 one output of a switch. Any other owner is refused before anything is
    // touched.
    if (owner.hasType (PropertyIds::Parameter))        kind = 0;
    else if (owner.hasType (PropertyIds::Node))        kind = 1;
    else if (owner.hasType (PropertyIds::SwitchTarget)) kind = 2;

    if (kind < 0 || askForName == nullptr)
        return;

    const auto sourceIndex = owner.getParent().indexOf (owner);

    network.clear (false, true);

    const auto nodeId = connection[PropertyIds::NodeId].toString();
    const auto parameterId = connection[PropertyIds::ParameterId].toString();
    const auto networkTree = getNetworkTree (connection);
    auto sourceNode = findAncestor (connection, PropertyIds::Node);

    if (! sourceNode.isValid())
        return;

    // A connection from parameter "Mix" of node "split1" proposes "split1_Mix_v"; the modulation
    // output of "lfo1" proposes "lfo1_mod_v".
    juce::String proposal = sourceNode[PropertyIds::ID].toString();

    if (kind == 0)      proposal << "_" << owner[PropertyIds::ID].toString() << "_v";
    else if (kind == 1) proposal << "_mod_v";
    else                proposal << "multi_" << sourceIndex << "_v";

    const auto name = askForName (proposal);

    if (name.isEmpty())
        return;

    const auto targetParameter = findParameterTree (networkTree, nodeId, parameterId);

    bool scaled = true;

    // A parameter source can go unscaled when its range is not the identity and roughly equals the
    // target's: 20 to 20000 into 20 to 20000 passes values as they are, while 20 to 20000 into 0
    // to 10 needs scaling. A modulation source decides by whether it works in the normalised
    // range; for any other source the cable stays scaled.
    if (kind == 0)
    {
        auto sourceRange = ParameterRange::fromTree (owner);
        auto targetRange = ParameterRange::fromTree (targetParameter);
        sourceRange.checkIfIdentity();
        scaled = sourceRange.identity || ! sourceRange.isApproximately (targetRange);
    }
    else if (auto* mod = dynamic_cast<ModulationSourceNode*> (network.findNodeForTree (sourceNode, false)))
    {
        scaled = mod->isUsingNormalisedRange();
    }

    if (! targetParameter.isValid())
        return;

    // Looked up before the new cables join the tree, as they carry the same name and would be
    // found too.
    const auto cableExists = ! findLocalCableTrees (networkTree, name).isEmpty();
    auto* um = network.getUndoManager (false);

    if (um != nullptr)
        um->beginNewTransaction();

    const auto sourceId = name.replace ("_v", "_source");
    const auto targetId = name.replace ("_v", "_target");
    auto sourceCable = createCableTree (name, targetParameter, scaled, false, sourceId);
    auto targetCable = createCableTree (name, targetParameter, scaled, true, targetId);
    // The copy has no parent, so it can join the target cable's list, while the original stays
    // with the undo action that can put it back.
    const auto convertedCopy = connection.createCopy();

    connectionList.removeChild (connection, um);

    // An existing cable already has its source, so the connection then only gains another target
    // cable and the old source is not wired to it.
    if (! cableExists)
    {
        network.createFromValueTree (network.isPolyphonic(), sourceCable, true);

        if (kind == 0)
        {
            // A container parameter's cable becomes the container's first child, ahead of the
            // children already there.
            sourceNode.getOrCreateChildWithName (PropertyIds::Nodes, um).addChild (sourceCable, 0, um);
        }
        else
        {
            auto list = sourceNode.getParent();
            // A source at index 2 puts its cable at index 3, directly behind it in the same list.
            list.addChild (sourceCable, list.indexOf (sourceNode) + 1, um);
        }
    }

    const auto targetNode = findAncestor (targetParameter, PropertyIds::Node);
    network.createFromValueTree (network.isPolyphonic(), targetCable, true);

    // Inserting at the target's own index pushes the target back by one, so the cable comes right
    // before it.
    if (auto list = targetNode.getParent(); list.isValid())
        list.addChild (targetCable, list.indexOf (targetNode), um);

    if (! cableExists)
    {
        juce::ValueTree feed (PropertyIds::Connection);
        feed.setProperty (PropertyIds::NodeId, sourceId, nullptr);
        feed.setProperty (PropertyIds::ParameterId, "Value", nullptr);
        connectionList.addChild (feed, -1, um);
    }

    targetCable.getChildWithName (PropertyIds::ModulationTargets).addChild (convertedCopy, -1, um);
}

void LocalCableConversion::replaceLocalCableWithConnections (juce::ValueTree cableNodeTree, juce::UndoManager* um)
{
    const auto name = getLocalId (cableNodeTree);

    if (name.isEmpty())
        return;

    const auto networkTree = getNetworkTree (cableNodeTree);
    const auto cables = findLocalCableTrees (networkTree, name);

    juce::Array<juce::ValueTree> targets;
    juce::ValueTree feedingConnection, feedingList;

    for (const auto& cable : cables)
    {
        // Copied now, because the original connections leave the tree together with their cables.
        for (const auto& c : cable.getChildWithName (PropertyIds::ModulationTargets))
            targets.add (c.createCopy());

        const auto firstParameter = cable.getChildWithName (PropertyIds::Parameters).getChild (0);

        // The first cable whose parameter is flagged as automated and whose ID a connection names
        // is taken as the fed one; later cables are not searched for a feed.
        if (! feedingConnection.isValid() && (bool) firstParameter[PropertyIds::Automated])
        {
            const auto id = cable[PropertyIds::ID].toString();

            findTree (networkTree, PropertyIds::Connection, [&] (const juce::ValueTree& c)
            {
                if (c[PropertyIds::NodeId].toString() != id)
                    return false;

                feedingConnection = c;
                feedingList = c.getParent();
                return true;
            });
        }
    }

    // Leaving before the first edit keeps a half-wired cable as it is instead of dropping its
    // nodes.
    if (! feedingConnection.isValid() || targets.isEmpty())
        return;

    if (um != nullptr)
        um->beginNewTransaction();

    feedingList.removeChild (feedingConnection, um);

    for (auto cable : cables)
        cable.getParent().removeChild (cable, um);

    // With targets on two cables, one and two of them, the source's list loses its one feeding
    // connection and gains three direct ones.
    for (const auto& t : targets)
        feedingList.addChild (t, -1, um);
}

void LocalCableConversion::replaceAllLocalCables (juce::ValueTree networkTree)
{
    // The names are collected as plain strings up front, so removing nodes does not disturb the
    // loop.
    for (const auto& name : getLocalCableIds (networkTree))
    {
        const auto trees = findLocalCableTrees (networkTree, name);

        // Any one tree of the cable will do, since the call finds the others by name. The trees
        // are looked up afresh for each name because earlier rounds have changed the network.
        if (! trees.isEmpty())
            replaceLocalCableWithConnections (trees.getFirst(), nullptr);
    }
}

} // namespace lattix
