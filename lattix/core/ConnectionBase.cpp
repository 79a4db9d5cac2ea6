/*
 * Ties one connection tree of a DspNetwork to the nodes and the parameter at its ends and exposes
 * it to scripts. The constructor registers the script functions, then looks up the ends once and
 * derives the signal source and the update node from them. Later calls read those stored results,
 * so a change elsewhere in the network doesn't recompute them. The connection tree itself stays
 * shared with the network, which is why disconnecting edits the network's own data.
 */
#include "lattix/core/ConnectionBase.h"

#include "lattix/core/DspNetwork.h"
#include "lattix/core/InterpretedCableNode.h"
#include "lattix/core/ModulationSourceNode.h"
#include "lattix/core/NodeTreeSearch.h"

namespace lattix
{

// Weak references, because the network may delete a node or parameter while a script still holds
// the connection; each then reads as null.
struct ConnectionBase::Refs
{
    juce::WeakReference<DspNetwork> network;
    juce::WeakReference<NodeBase> sourceNode;
    juce::WeakReference<NodeBase> signalSourceNode;
    juce::WeakReference<NodeBase> updateNode;
    juce::WeakReference<Parameter> target;
};

namespace
{
struct ConnectionWrappers
{
    // The cast is unchecked: it holds because the ConnectionBase constructor is what registers
    // these functions.
    static ConnectionBase* c (orvo::ApiClass* a) { return static_cast<ConnectionBase*> (a); }

    /** Whether the connection is still in a tree is read from the tree the network editor
        removes it from on the message thread under the write side: the read side is held.
    */
    struct ScopedTreeRead
    {
        explicit ScopedTreeRead (orvo::ApiClass* a) : lock (c (a)->getTreeLockForScriptRead()), guard (lock.get()) {}

        // Declared before the guard, so the shared pointer keeps the lock alive until the guard
        // has released it. It is null once the network is gone.
        std::shared_ptr<orvo::SpinReadWriteLock> lock;
        orvo::SpinReadWriteLock::ScopedOptionalReadLock guard;
    };

    static juce::var getTarget (orvo::ApiClass* a)
    {
        if (auto* p = c (a)->getTarget())
            return juce::var (p);

        return {};
    }

    static juce::var getSourceNode (orvo::ApiClass* a, juce::var getSignalSource)
    {
        // Taken before the connected test and held until return, so the answer and the node belong
        // to the same state of the tree.
        const ScopedTreeRead r (a);

        if (! c (a)->isConnected())
            return {};

        if (auto* n = c (a)->getSourceNode ((bool) getSignalSource))
            return juce::var (n);

        return {};
    }

    static juce::var disconnect (orvo::ApiClass* a)         { c (a)->disconnect(); return {}; }
    static juce::var isConnected (orvo::ApiClass* a)        { const ScopedTreeRead r (a); return c (a)->isConnected(); }
    static juce::var getConnectionType (orvo::ApiClass* a)  { return c (a)->getConnectionType(); }
    static juce::var getUpdateRate (orvo::ApiClass* a)
    {
        if (auto* n = c (a)->getUpdateNode())
            return n->getUpdateRate();

        return 0;
    }
};
/** A cable node passes on the signal of the source that drives its first parameter; any
    other node is its own signal source. The depth bounds a loop of cables.
*/
NodeBase* findSignalSource (DspNetwork& network, NodeBase* node, int depth = 0)
{
    // With source S driving cable A, and A driving cable B, a search from B goes to A at depth 1
    // and returns S at depth 2. Cables that feed each other end here with null.
    if (node == nullptr || depth > 64)
        return nullptr;

    if (dynamic_cast<InterpretedCableNode*> (node) == nullptr)
        return node;

    auto* first = node->getParameterFromIndex (0);

    // An undriven cable has no signal source, so the walk over the whole tree is spared.
    if (first == nullptr || ! (bool) first->getTreeData()[PropertyIds::Automated])
        return nullptr;

    auto* root = network.getRootNode();
    NodeBase* driver = nullptr;

    // only the nodes in the root's tree; a parameter is driven by one source at most
    if (root != nullptr)
        root->forEach ([&] (juce::WeakReference<NodeBase> n)
        {
            if (auto* m = dynamic_cast<ModulationSourceNode*> (n.get()); m != nullptr && m->isConnectedTo (first))
                driver = n.get();

            return driver != nullptr;
        });

    return findSignalSource (network, driver, depth + 1);
}

// A tree counts as inside itself; an invalid root contains nothing.
bool isInside (const juce::ValueTree& tree, const juce::ValueTree& root)
{
    for (auto p = tree; p.isValid(); p = p.getParent())
        if (p == root)
            return true;

    return false;
}

NodeBase* findNodeAtOrAbove (DspNetwork& network, juce::ValueTree t)
{
    if (auto nodeTree = findParentOfType (t, PropertyIds::Node); nodeTree.isValid())
        return network.findNodeForTree (nodeTree, false);

    return nullptr;
}
} // namespace

ConnectionBase::ConnectionBase (DspNetwork* n, const juce::ValueTree& connection)
    : ConstScriptingObject (n != nullptr ? n->getScriptProcessor() : nullptr, 0),
      refs (std::make_unique<Refs>()),
      data (connection)
{
    addFunction0 ("getTarget", ConnectionWrappers::getTarget);
    addFunction1 ("getSourceNode", ConnectionWrappers::getSourceNode);
    addFunction0 ("disconnect", ConnectionWrappers::disconnect);
    addFunction0 ("isConnected", ConnectionWrappers::isConnected);
    addFunction0 ("getConnectionType", ConnectionWrappers::getConnectionType);
    addFunction0 ("getUpdateRate", ConnectionWrappers::getUpdateRate);

    refs->network = n;

    // Without a network the references stay empty and the getters give null, but the connection
    // data is kept.
    if (n == nullptr)
        return;

    if (auto sourceTree = findParentOfType (data, PropertyIds::Node); sourceTree.isValid())
        refs->sourceNode = n->findNodeForTree (sourceTree, false);

    if (auto* t = n->findNodeById (data[PropertyIds::NodeId].toString()))
        refs->target = t->getParameterFromName (data[PropertyIds::ParameterId].toString());

    refs->signalSourceNode = findSignalSource (*n, refs->sourceNode.get());

    if (auto* signalSource = refs->signalSourceNode.get(); signalSource != nullptr && refs->target != nullptr)
    {
        const auto targetTree = refs->target->getTreeData();
        auto meeting = signalSource->getValueTree();

        // Climbs from the signal source to the nearest tree that also holds the target. If nodes A
        // and B are siblings in a list owned by node C, a connection from A to B meets at the
        // list, and the lookup below starts at its parent, C.
        if (! isInside (targetTree, meeting))
            for (meeting = meeting.getParent(); meeting.isValid() && ! isInside (targetTree, meeting); meeting = meeting.getParent())
                ;

        refs->updateNode = findNodeAtOrAbove (*n, meeting.getParent());
    }
}

ConnectionBase::~ConnectionBase() = default;

Parameter* ConnectionBase::getTarget() const        { return refs->target.get(); }
NodeBase* ConnectionBase::getSourceNode (bool getSignalSource) const
{
    return getSignalSource ? refs->signalSourceNode.get() : refs->sourceNode.get();
}

NodeBase* ConnectionBase::getUpdateNode() const     { return refs->updateNode.get(); }

std::shared_ptr<orvo::SpinReadWriteLock> ConnectionBase::getTreeLockForScriptRead() const
{
    if (auto* n = refs->network.get())
        return n->getTreeLockForScriptRead();

    return nullptr;
}

void ConnectionBase::disconnect()
{
    // A connection already removed has no parent, so a second call does nothing.
    if (data.getParent().isValid())
    {
        auto* n = refs->network.get();
        // If the network is gone, the removal still happens but can't be undone.
        data.getParent().removeChild (data, n != nullptr ? n->getUndoManager (false) : nullptr);
    }
}

} // namespace lattix
