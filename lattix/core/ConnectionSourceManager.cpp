/*
 * Keeps a source's connection list and the target it drives in step. The child listener gives each
 * connection tree a tracker, which finds the target, flags it as automated and takes the
 * connection out when either end's node is removed. Adding or removing a connection, or changing
 * the target's range, ends in the subclass's rebuildCallback(), for which createDynamicChain()
 * turns the list into one callable target. The listeners run synchronously, so a single
 * removeChild() can delete a tracker and rebuild the source before it returns. Nothing is tracked
 * until initConnectionSourceListener() has run.
 */
#include "lattix/core/ConnectionSourceManager.h"

#include "lattix/core/ConnectionBase.h"
#include "lattix/core/DspNetwork.h"
#include "lattix/core/NodeContainer.h"
#include "lattix/core/NodeTreeSearch.h"
#include "lattix/core/Parameter.h"
#include "lattix/core/containers/SoftBypassNode.h"
#include "lattix/core/parameter/dynamic_base_holder.h"
#include "lattix/core/parameter/dynamic_chain.h"

namespace lattix
{

// Held weakly: getNetwork() answers null once the network has gone, and the trackers then skip
// their lookups and write without an undo manager.
struct ConnectionSourceManager::NetworkRef
{
    juce::WeakReference<DspNetwork> network;
};

using orvo::valuetree::AsyncMode;

//==============================================================================
ConnectionSourceManager::CableRemoveListener::CableRemoveListener (ConnectionSourceManager& m, const juce::ValueTree& connection,
                                                                   const juce::ValueTree& sourceNode)
    : data (connection), sourceNodeTree (sourceNode), manager (m)
{
    // This lookup only decides whether a retry must be queued; initialise() repeats it, as the
    // target's node may join the tree later.
    if (auto* n = manager.getNetwork())
        targetNodeTree = findTargetNodeTree (n->getValueTree().getChild (0));

    if (! sourceNodeTree.isValid() || ! targetNodeTree.isValid())
    {
        if (auto* n = manager.getNetwork())
        {
            // The tracker may be deleted before the network runs its queue, so the lambda holds it
            // weakly. Returning true drops the entry, while false keeps it for the next run, such
            // as the next prepareToPlay().
            juce::WeakReference<CableRemoveListener> safeThis (this);

            n->addLateInitialiser ([safeThis]()
            {
                if (auto* t = safeThis.get())
                    return t->initialise();

                return true;
            });
        }
    }

    // Tried at once in either case; while the target is missing it returns false and attaches
    // nothing.
    initialise();
}

// The listeners go first because their callbacks capture this object. A "Bypassed" target never
// got a parameter tree, so it has no flag to clear.
ConnectionSourceManager::CableRemoveListener::~CableRemoveListener()
{
    targetRemoveListener.reset();
    sourceRemoveListener.reset();
    rangeListener.reset();

    // An undo or redo brings back the flag it recorded itself.
    if (targetParameterTree.isValid() && ! isInUndoOrRedo())
        targetParameterTree.setProperty (PropertyIds::Automated, false, getUndoManager());

    masterReference.clear();
}

bool ConnectionSourceManager::CableRemoveListener::isInUndoOrRedo() const
{
    // Forced, because the unforced call answers null during an undo or redo, the very state asked
    // about here. With undo disabled the manager is null as well, and the answer is false.
    if (auto* n = manager.getNetwork())
        if (auto* um = n->getUndoManager (true))
            return um->isPerformingUndoRedo();

    return false;
}

// Null while an undo or redo runs, so tree writes made then are not recorded as new steps.
juce::UndoManager* ConnectionSourceManager::CableRemoveListener::getUndoManager() const
{
    if (auto* n = manager.getNetwork())
        return n->getUndoManager (false);

    return nullptr;
}

// Searches depth first for a node tree that has both the connection's NodeId and its ParameterId.
// A node with the right id but no such parameter does not end the search, which goes on through
// its children.
juce::ValueTree ConnectionSourceManager::CableRemoveListener::findTargetNodeTree (const juce::ValueTree& t) const
{
    if (! t.isValid())
        return {};

    const auto nodeId = data[PropertyIds::NodeId].toString();
    const auto parameterId = data[PropertyIds::ParameterId].toString();

    if (t.hasType (PropertyIds::Node) && t[PropertyIds::ID].toString() == nodeId)
    {
        // A bypass connection names no entry of the Parameters tree, so the matching node id is
        // enough.
        if (parameterId == "Bypassed")
            return t;

        if (t.getChildWithName (PropertyIds::Parameters).getChildWithProperty (PropertyIds::ID, parameterId).isValid())
            return t;
    }

    for (auto c : t.getChildWithName (PropertyIds::Nodes))
        if (auto r = findTargetNodeTree (c); r.isValid())
            return r;

    return {};
}

bool ConnectionSourceManager::CableRemoveListener::initialise()
{
    if (auto* n = manager.getNetwork())
        targetNodeTree = findTargetNodeTree (n->getValueTree().getChild (0));

    if (! targetNodeTree.isValid())
        return false;

    auto* um = getUndoManager();

    // createDynamicChain() reads ranges from the source's and the target's trees, not from the
    // connection, so values stored here would have no effect on it.
    for (auto id : { PropertyIds::MinValue, PropertyIds::MaxValue, PropertyIds::StepSize, PropertyIds::SkewFactor, PropertyIds::Enabled })
        if (data.hasProperty (id))
            data.removeProperty (id, um);

    targetRemoveListener.setCallback (targetNodeTree, AsyncMode::Synchronously, true, [this] (juce::ValueTree& t) { onRemove (t); });

    if (sourceNodeTree.isValid())
        sourceRemoveListener.setCallback (sourceNodeTree, AsyncMode::Synchronously, true, [this] (juce::ValueTree& t) { onRemove (t); });

    const auto parameterId = data[PropertyIds::ParameterId].toString();

    if (parameterId != "Bypassed")
    {
        targetParameterTree = targetNodeTree.getChildWithName (PropertyIds::Parameters).getChildWithProperty (PropertyIds::ID, parameterId);

        if (targetParameterTree.isValid())
        {
            targetParameterTree.setProperty (PropertyIds::Automated, true, um);

            rangeListener.setCallback (targetParameterTree, ParameterRange::getRangeIds(), AsyncMode::Synchronously,
                                       [this] (const juce::Identifier&, const juce::var&)
                                       {
                                           // the initial delivery of the current values is no change
                                           if (rangeListenerReady)
                                               manager.rebuildCallback();
                                       });

            rangeListenerReady = true;
        }
    }

    return true;
}

void ConnectionSourceManager::CableRemoveListener::onRemove (juce::ValueTree& removed)
{
    auto* n = manager.getNetwork();

    if (n == nullptr)
        return;

    auto* node = n->findNodeForTree (removed, false);

    // A move also takes the node's tree out for a moment; the connection has to survive that.
    if (node == nullptr || node->isBeingMoved())
        return;

    // An undo or redo keeps the wiring: its records take out the connections the edit took out,
    // and a removal here could not be recorded. An undone move takes the node out and puts it
    // back, and a group that an undo takes out would come back unwired in the redo.
    if (isInUndoOrRedo())
        return;

    // The child listener hears this removal at once and deletes this tracker, so no member may be
    // touched afterwards. The parent check covers a connection that has already left its list.
    if (data.getParent().isValid())
        data.getParent().removeChild (data, getUndoManager());
}

//==============================================================================
ConnectionSourceManager::ConnectionSourceManager (DspNetwork* n, const juce::ValueTree& connections)
    : network (std::make_unique<NetworkRef>()), connectionsTree (connections)
{
    network->network = n;
}

// The child listener goes first: the derived class is already destroyed, so a report arriving now
// would end in the pure virtual rebuildCallback(). The trackers' destructors still ask for the
// network, so its reference must outlive them.
ConnectionSourceManager::~ConnectionSourceManager()
{
    childListener.reset();
    trackers.clear();
}

DspNetwork* ConnectionSourceManager::getNetwork() const
{
    return network->network.get();
}

// Existing connections are reported from inside setCallback(), each leading to rebuildCallback().
// Call this once the derived object is ready for that, not from this base class's constructor.
void ConnectionSourceManager::initConnectionSourceListener()
{
    childListener.setCallback (connectionsTree, AsyncMode::Synchronously, [this] (juce::ValueTree& child, bool wasAdded)
    {
        if (wasAdded)
        {
            const auto sourceNode = findParentOfType (connectionsTree, PropertyIds::Node);
            trackers.add (new CableRemoveListener (*this, child, sourceNode));
        }
        else
        {
            // Keeps a handle to the parameter's tree, because the tracker that holds it is deleted
            // in the loop. That deletion clears the Automated flag outside an undo or redo, which
            // playStoredValue() checks after the rebuild.
            juce::ValueTree released;

            for (int i = trackers.size(); --i >= 0;)
            {
                if (trackers[i]->data == child)
                {
                    released = trackers[i]->targetParameterTree;
                    trackers.remove (i);
                }
            }

            rebuildCallback();
            playStoredValue (released);
            return;
        }

        rebuildCallback();
    });

    initialised = true;
}

void ConnectionSourceManager::playStoredValue (const juce::ValueTree& parameterTree)
{
    // A parameter that nothing drives any more plays what it stores, as it would after a
    // reload; the source's last value lived only in the target. Called after the rebuild,
    // so the source no longer reaches the target.
    if (! parameterTree.isValid() || ! parameterTree.hasProperty (PropertyIds::Value))
        return;

    auto* n = getNetwork();

    if (n == nullptr)
        return;

    // The parameter's tree sits in Parameters, which sits in the node's tree, hence the two steps
    // up.
    auto* node = n->findNodeForTree (parameterTree.getParent().getParent(), false);
    auto* p = node != nullptr ? node->getParameterFromName (parameterTree[PropertyIds::ID].toString()) : nullptr;

    if (p == nullptr)
        return;

    if ((bool) parameterTree[PropertyIds::Automated])
    {
        // An undone connection loses its tree before the flag that was set ahead of it: the
        // flag's own record runs after this. Nothing naming the target any more decides then.
        auto* um = n->getUndoManager (true);
        const auto inUndoOrRedo = um != nullptr && um->isPerformingUndoRedo();

        // Outside an undo or redo the flag alone holds the stored value back; inside one, only a
        // connection that still names the parameter does.
        if (! inUndoOrRedo || p->getConnectionSourceTree (true).isValid())
            return;
    }

    p->setValueAsync ((double) parameterTree[PropertyIds::Value]);
}

bool ConnectionSourceManager::isConnectedTo (const Parameter* p) const
{
    for (auto c : connectionsTree)
        if (p->matchesConnection (c))
            return true;

    return false;
}

// The flag is written ahead of the connection, and an undo runs backwards: the connection leaves
// while the flag is still set, which playStoredValue() allows for. Adding a target twice yields
// the existing connection.
juce::var ConnectionSourceManager::addTarget (Parameter* p)
{
    auto* um = p->getParentNode()->getUndoManager();
    p->getTreeData().setProperty (PropertyIds::Automated, true, um);
    auto c = getOrCreateConnection (connectionsTree, p->getParentNode()->getId(), p->getId(), um);
    return juce::var (new ConnectionBase (getNetwork(), c));
}

juce::ValueTree ConnectionSourceManager::getOrCreateConnection (juce::ValueTree connections, const juce::String& nodeId,
                                                                const juce::String& parameterId, juce::UndoManager* um)
{
    for (auto c : connections)
        if (c[PropertyIds::NodeId].toString() == nodeId && c[PropertyIds::ParameterId].toString() == parameterId)
            return c;

    // Both ids are set before the tree joins the list, since the tracker reads them as soon as
    // addChild() is reported. They bypass the undo manager, so undoing the one addChild() removes
    // the whole connection.
    juce::ValueTree c (PropertyIds::Connection);
    c.setProperty (PropertyIds::NodeId, nodeId, nullptr);
    c.setProperty (PropertyIds::ParameterId, parameterId, nullptr);
    connections.addChild (c, -1, um);
    return c;
}

// All or nothing: one missing node or parameter, or an illegal bypass, yields null even when the
// other connections resolve.
parameter::dynamic_base::Ptr ConnectionSourceManager::createDynamicChain (NodeBase* source, const juce::ValueTree& connections, bool scaled)
{
    if (connections.getNumChildren() == 0 || source == nullptr)
        return nullptr;

    auto* n = source->getRootNetwork();

    if (n == nullptr)
        return nullptr;

    const auto sourceRange = ParameterRange::fromTree (connections.getParent());
    juce::ReferenceCountedObjectPtr<parameter::dynamic_chain> chain;
    const bool single = connections.getNumChildren() == 1;

    for (auto c : connections)
    {
        auto* targetNode = n->findNodeById (c[PropertyIds::NodeId].toString());

        if (targetNode == nullptr)
            return nullptr;

        n->getErrorHandler().removeError (targetNode, Error::UnscaledModRangeMismatch);

        const auto parameterId = c[PropertyIds::ParameterId].toString();
        parameter::dynamic_base::Ptr target;
        bool unnormalised = false;
        ParameterRange targetRange;

        if (parameterId == "Bypassed")
        {
            if (dynamic_cast<SoftBypassNode*> (targetNode) == nullptr)
            {
                n->getErrorHandler().addError (targetNode, Error { Error::IllegalBypassConnection, 0, 0 }, "Can't add a bypass here");
                return nullptr;
            }

            target = new NodeBase::DynamicBypassParameter (targetNode, {});
            targetRange = ParameterRange (0.0, 1.0);
        }
        else
        {
            auto* p = targetNode->getParameterFromName (parameterId);

            if (p == nullptr || p->getDynamicParameter() == nullptr)
                return nullptr;

            target = p->getDynamicParameter();

            if (auto* h = dynamic_cast<parameter::dynamic_base_holder*> (target.get()))
            {
                h->blockRangeUpdates = false;
                h->forwardToTarget (p->getTreeData());
            }

            targetRange = ParameterRange::fromTree (p->getTreeData());

            // such a node takes the source's own value, whatever range either side has
            unnormalised = Parameter::isUnnormalisedParameter (p->getTreeData());
        }

        const auto lastPart = targetNode->getPath().fromLastOccurrenceOf ("::", false, false);
        const bool isCable = lastPart.contains ("local_cable") || lastPart.contains ("global_cable");
        const bool isContainer = dynamic_cast<NodeContainer*> (targetNode) != nullptr;

        // A lone target is called directly when no conversion is needed. With scaled true, a
        // source of 0 to 1 and a normalised target of 0 to 100 differ, so a chain is built; with
        // scaled false, or a target of 0 to 1, the target itself is returned. Cables and
        // containers get a chain even when the ranges match.
        if (single && ! isCable && ! isContainer && (! scaled || targetRange.isApproximately (sourceRange) || unnormalised))
            return target;

        if (chain == nullptr)
        {
            chain = new parameter::dynamic_chain (scaled);
            chain->updateRange (connections.getParent());
        }

        chain->addTarget (target, unnormalised);
    }

    // Not null here: the list had at least one child, and each pass either returned or added a
    // target to the chain.
    return chain.get();
}

} // namespace lattix
