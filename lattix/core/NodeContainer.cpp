/*
 * Mirrors a container's value tree in live objects: edits go to the tree, and synchronous
 * listeners turn each added or removed child into a change of the node or parameter list. A
 * script's assignment therefore only moves trees; the listener callback does the list work,
 * prepares the container again once it has specs, and then updates the strong list that keeps the
 * children alive. When the network has a parent holder, these changes run under its connection
 * lock. Preparation errors are caught per child and go to the network's error handler, so one
 * failing child doesn't stop its siblings.
 */
#include "lattix/core/NodeContainer.h"

#include "engine/foundation/runtime_target/NodeTraitRegistry.h"
#include "lattix/core/DspNetwork.h"
#include "lattix/core/MacroParameter.h"
#include "lattix/core/ModulationSourceNode.h"
#include "lattix/core/NetworkHolder.h"
#include "lattix/core/containers/CloneNode.h"

#include <atomic>
#include <optional>

namespace lattix
{

using orvo::valuetree::AsyncMode;

namespace
{
std::atomic<NodeContainer::ToolbarFactory>& getToolbarFactory() noexcept
{
    // A function-local static is built on first use, so a factory can be installed even while
    // another file's statics are being initialised.
    static std::atomic<NodeContainer::ToolbarFactory> factory { nullptr };
    return factory;
}
} // namespace

NodeContainer::NodeContainer() = default;

NodeContainer::ToolbarFactory NodeContainer::setToolbarFactory (ToolbarFactory newFactory) noexcept
{
    return getToolbarFactory().exchange (newFactory);
}

std::unique_ptr<juce::Component> NodeContainer::createToolbarComponent()
{
    auto* n = asNode();
    // Loaded once into a local, so the null test and the call see the same pointer even if another
    // factory is installed in between.
    auto factory = getToolbarFactory().load();
    return factory != nullptr && n != nullptr ? factory (*n) : nullptr;
}

bool NodeContainer::isPolyphonic() const
{
    auto* n = asNode();

    if (n == nullptr)
        return false;

    // The question climbs one parent at a time, so this code reads the network's flag only for a
    // container that has no parent.
    if (auto* p = n->getParentNode())
        return p->isPolyphonic();

    if (auto* network = n->getRootNetwork())
        return network->isPolyphonic();

    return false;
}

void NodeContainer::createFixedParameters()
{
    auto* n = asNode();

    if (n == nullptr || ! hasFixedParameters())
        return;

    const auto list = n->createFixedParameterList();

    // the editor and the code export tell these types from macro containers by the trait
    const auto typeId = n->getValueTree()[PropertyIds::FactoryPath].toString().fromFirstOccurrenceOf (".", false, false);

    // The id is what follows the first dot: "container.abc" gives "abc". A path without a dot
    // gives an empty id, and such a node gets no trait.
    if (typeId.isNotEmpty())
        NodeTraitRegistry::addNodeToTrait (typeId, "HasFixedParameters");

    auto parameterTree = n->getParameterTree();

    for (const auto& info : list)
    {
        const auto name = info.getId();
        auto pt = parameterTree.getChildWithProperty (PropertyIds::ID, name);

        if (! pt.isValid())
        {
            pt = juce::ValueTree (PropertyIds::Parameter);
            // The properties are written without undo while the tree is still detached. The
            // addChild below is then the one undoable step, and listeners see a complete
            // parameter.
            pt.setProperty (PropertyIds::ID, name, nullptr);
            info.toRange().storeToTree (pt, nullptr);
            pt.setProperty (PropertyIds::Value, (double) info.defaultValue, nullptr);
            pt.setProperty (PropertyIds::DefaultValue, (double) info.defaultValue, nullptr);
            parameterTree.addChild (pt, -1, n->getUndoManager());
        }

        auto* p = new Parameter (n, pt);
        p->valueNames = info.valueNames;
        n->addParameter (p);
        p->setDynamicParameter (parameter::dynamic_base::createForTree (pt, info.callback));
    }
}

NodeContainer::ScopedRebuildFlag::ScopedRebuildFlag (NodeBase* n)
    : node (n)
{
    if (auto* c = dynamic_cast<NodeContainer*> (n))
    {
        // The earlier value is kept so that scopes can nest: an inner scope finds true and puts
        // back true, and the outermost one puts back what was there before.
        previous = c->isRebuilding();
        c->setRebuilding (true);
    }
}

NodeContainer::ScopedRebuildFlag::~ScopedRebuildFlag()
{
    // the node may have gone while the components were made
    if (auto* c = dynamic_cast<NodeContainer*> (node.get()))
        c->setRebuilding (previous);
}

NodeContainer::~NodeContainer()
{
    // The callbacks capture this, so they are detached before the lists are cleared. The strong
    // list goes last, when the weak list no longer names the children it releases.
    nodeListener.reset();
    parameterListener.reset();
    nodes.clear();
    heldNodes.clear();
}

void NodeContainer::initListeners (bool initParameterListener)
{
    auto* n = asNode();
    auto nodeTree = getNodeTree();

    // Synchronous delivery means the child list has followed by the time a tree edit returns, on
    // the thread that made the edit.
    nodeListener.setCallback (nodeTree, AsyncMode::Synchronously, [this] (juce::ValueTree& c, bool added) { onChildChanged (c, added); });

    // Containers with fixed parameters must pass false: otherwise the addChild in
    // createFixedParameters() would reach onParameterChanged(), which would make a macro parameter
    // for the same tree.
    if (initParameterListener)
        parameterListener.setCallback (n->getParameterTree(), AsyncMode::Synchronously,
                                       [this] (juce::ValueTree& c, bool added) { onParameterChanged (c, added); });
}

ModulationSourceNode* NodeContainer::getLockedModulationNode() const
{
    for (const auto& w : nodes)
        if (auto* n = w.get(); n != nullptr && n->getValueTree()[PropertyIds::FactoryPath].toString().contains ("locked_mod"))
            return dynamic_cast<ModulationSourceNode*> (n);

    return nullptr;
}

bool NodeContainer::isLocked() const
{
    if (lockOverride)
        return false;

    auto* n = asNode();
    return n != nullptr && (bool) n->getValueTree().getProperty ("Locked", false);
}

juce::Rectangle<int> NodeContainer::getTemporaryData() const
{
    if (! isLocked())
        return {};

    return getLockedModulationNode() != nullptr ? juce::Rectangle<int> (256, 70) : juce::Rectangle<int> (128, 32);
}

juce::var NodeContainer::getAssignedValue (int index) const
{
    // juce::Array returns a default element for an index outside the list, so -1 or the list's
    // size gives a null reference and ends in undefined, as does a child that is gone.
    if (auto* n = nodes[index].get())
        return juce::var (n);

    return juce::var::undefined();
}

void NodeContainer::assign (int index, const juce::var& newValue)
{
    auto* self = asNode();
    auto* network = self->getRootNetwork();

    if (network == nullptr)
        return;

    auto* um = self->getUndoManager();

    // A script moves nodes on its own thread while editors join and leave the trees' listener
    // lists: the tree lock comes first, as in the script's other node edits.
    const auto treeLock = network->getTreeLock();
    const orvo::SpinReadWriteLock::ScopedOptionalWriteLock tl (treeLock.get());

    // the child lists follow the trees through their listeners, which take this lock as well
    std::optional<orvo::SpinReadWriteLock::ScopedWriteLock> sl;

    // Optional because a network may have no parent holder; the move then goes on without this
    // lock.
    if (auto* h = network->getParentHolder())
        sl.emplace (h->getConnectionLock(), network->isPrepared());

    auto nodeTree = getNodeTree();

    if (auto* node = dynamic_cast<NodeBase*> (newValue.getObject()))
    {
        auto tree = node->getValueTree();
        const auto& ownTree = self->getValueTree();

        // a node of another network, or one that holds this container, can't move in here
        if (node->getRootNetwork() != network || tree == ownTree || ownTree.isAChildOf (tree))
            return;

        // preparing and processing recurse once per level: as a stored network is, the move
        // stays within the nesting limit or leaves the node where it is
        if (NodeBase::getNodeLevel (ownTree) + NodeBase::getNodeHeight (tree) > DspNetwork::maxNestingDepth)
            return;

        // The tree leaves its old parent first, also when that is this container, and the index
        // counts after the removal. Moving a from 0 to 2 in [a, b, c] leaves [b, c] and then gives
        // [b, c, a].
        if (auto oldParent = tree.getParent(); oldParent.isValid())
            oldParent.removeChild (tree, um);

        // An index past the end appends. The synchronous listener updates the child list within
        // this call.
        nodeTree.addChild (tree, index, um);
    }
    else if (auto child = nodeTree.getChild (index); child.isValid())
    {
        nodeTree.removeChild (child, um);
    }
}

juce::ValueTree NodeContainer::getNodeTree()
{
    auto* n = asNode();
    return n->getValueTree().getOrCreateChildWithName (PropertyIds::Nodes, n->getUndoManager());
}

void NodeContainer::onChildChanged (juce::ValueTree& child, bool wasAdded)
{
    auto* self = asNode();
    auto* network = self->getRootNetwork();

    if (network == nullptr)
        return;

    if (auto* node = network->findNodeForTree (child, true))
    {
        // a node is in the list while this is its parent (the walk is for the rare rest)
        if (wasAdded && node->getParentNodeIfSet() == self && nodes.contains (node))
            return;

        if (wasAdded)
            node->setParentNode (self);
        else
            node->setParentNode (nullptr);

        {
            // One lock scope covers the list change and the new preparation, so a reader under the
            // same lock can't get in between the two.
            std::optional<orvo::SpinReadWriteLock::ScopedWriteLock> sl;

            if (auto* h = network->getParentHolder())
                sl.emplace (h->getConnectionLock(), network->isPrepared());

            if (wasAdded)
            {
                // the children reported in order come where the list ends, found at once
                const auto parentTree = child.getParent();
                // With two nodes listed, a report of the tree's child 2 matches at once and gives
                // index 2. A child inserted at 1 fails the test and is searched for.
                const auto index = parentTree.getChild (nodes.size()) == child ? nodes.size() : parentTree.indexOf (child);
                nodes.insert (index, node);

                // the strong list follows the weak one entry by entry: rebuilding it per child
                // made a container of many children load in quadratic time
                if (heldNodes.size() == nodes.size() - 1)
                    heldNodes.insert (juce::isPositiveAndBelow (index, heldNodes.size()) ? index : heldNodes.size(), node);
                else
                    heldListStale = true;
            }
            else
            {
                nodes.removeAllInstancesOf (node);
                // The strong list still holds the removed node here, which keeps it alive until
                // this block has ended; the rebuild at the end of the function lets it go.
                heldListStale = true;
            }

            onChildNodesChanged (nullptr);

            // A sample rate of 0 means the container hasn't been prepared yet; its first
            // preparation will then include the new child.
            if (containerSpecs.sampleRate > 0.0)
            {
                auto specs = containerSpecs;
                // The channel count comes from the node's current specs, the other values from the
                // last preparation.
                specs.numChannels = self->getCurrentSpecs().numChannels;

                try
                {
                    self->prepare (specs);
                }
                catch (Error& e)
                {
                    // The list change stands even when the preparation fails. This error is
                    // recorded for the container, while prepareContainer() records a child's error
                    // for that child.
                    network->getErrorHandler().addError (self, e);
                }
            }
        }

        network->runLateInitialisers();
    }

    if (std::exchange (heldListStale, false))
    {
        // Dead weak references are left out, so this list can be shorter than the weak one. With 2
        // held of 3 listed, the next insertion compares 2 with 3 after the list has grown to 4,
        // and asks for a rebuild again.
        NodeBase::List held;

        for (auto& w : nodes)
            if (auto* c = w.get())
                held.add (c);

        // the nodes that leave go only once the list holds the others
        std::swap (heldNodes, held);
    }
}

void NodeContainer::onParameterChanged (juce::ValueTree& child, bool wasAdded)
{
    auto* self = asNode();

    // Cleared on each change and added again below where it applies, so removing a parameter also
    // takes the error away.
    if (auto* network = self->getRootNetwork())
        network->getErrorHandler().removeError (self, Error::CloneMismatch);

    // host values read the parameter list from the audio thread (see NetworkParameterHandler)
    std::optional<orvo::SpinReadWriteLock::ScopedWriteLock> sl;

    if (auto* network = self->getRootNetwork())
        if (auto* h = network->getParentHolder())
            sl.emplace (h->getConnectionLock(), network->isPrepared());

    if (wasAdded)
    {
        // Skips a tree that already has its parameter. The name alone doesn't decide: a different
        // tree with the same name goes on.
        if (self->getParameterFromName (child[PropertyIds::ID].toString()) != nullptr
            && self->getParameterFromName (child[PropertyIds::ID].toString())->getTreeData() == child)
            return;

        // the clones are copies of one container: a parameter of one copy has no counterpart
        if (dynamic_cast<CloneNode*> (self->getParentNode()) != nullptr)
            if (auto* network = self->getRootNetwork())
                network->getErrorHandler().addError (self, Error::CloneMismatch, "A cloned container must not have any parameters of its own");

        // The mismatch above is only reported; the parameter is still made, so the list keeps
        // matching the tree.
        self->addParameter (new MacroParameter (self, child));
    }
    else
    {
        for (int i = 0; i < self->getNumParameters(); ++i)
        {
            // ValueTree equality means the same underlying tree, not equal content, so a parameter
            // with the same name isn't removed by mistake. The loop stops after the removal, which
            // shifts the later indices.
            if (self->getParameterFromIndex (i)->getTreeData() == child)
            {
                self->removeParameter (i);
                break;
            }
        }
    }
}

void NodeContainer::prepareContainer (PrepareSpecs specs)
{
    // The given values are stored before specs is overwritten for the children: the default child
    // getters read containerSpecs, and onChildChanged() starts its next preparation from it.
    containerSpecs.sampleRate = specs.sampleRate;
    containerSpecs.blockSize = specs.blockSize;
    containerSpecs.voiceIndex = specs.voiceIndex;
    containerSpecs.numChannels = specs.numChannels;

    specs.sampleRate = getChildSampleRate();
    // containers that give their children more room than they have (repitch, oversampling)
    // would multiply it level by level in nested trees
    specs.blockSize = juce::jmin (getChildBlockSize(), DspNetwork::maxBlockSize);

    auto* network = asNode()->getRootNetwork();

    for (auto& w : nodes)
    {
        auto* c = w.get();

        if (c == nullptr)
            continue;

        // An error from an earlier attempt is cleared first, so it stays away if the child now
        // prepares without throwing.
        if (network != nullptr)
            network->getErrorHandler().removeError (c, Error::AllRemovable);

        try
        {
            // A throw here skips the child's reset, and the loop goes on with the next child.
            c->prepare (specs);
            c->reset();
        }
        catch (Error& e)
        {
            if (network != nullptr)
                network->getErrorHandler().addError (c, e);
        }
    }
}

juce::Array<juce::WeakReference<NodeBase>> NodeContainer::getChildNodesRecursive() const
{
    juce::Array<juce::WeakReference<NodeBase>> list;
    addChildNodesRecursive (list);
    return list;
}

void NodeContainer::addChildNodesRecursive (juce::Array<juce::WeakReference<NodeBase>>& list) const
{
    for (auto& w : nodes)
    {
        if (auto* c = w.get())
        {
            // A node comes before its own descendants: children a and b, with c inside b, give a,
            // b, c.
            list.add (c);

            if (auto* nc = dynamic_cast<NodeContainer*> (c))
                nc->addChildNodesRecursive (list);
        }
    }
}

void NodeContainer::forEachChildRecursive (const std::function<void (NodeBase*)>& f) const
{
    // The list is complete before the first call, so the callback may change the child lists; a
    // node deleted meanwhile reads as null and is skipped.
    for (auto& w : getChildNodesRecursive())
        if (auto* c = w.get())
            f (c);
}

juce::var NodeContainer::addMacroConnection (const juce::String& macroId, Parameter* target)
{
    // An unknown id and a parameter that isn't a macro, such as a fixed one, both give a null cast
    // and a void result.
    if (auto* m = dynamic_cast<MacroParameter*> (asNode()->getParameterFromName (macroId)))
        return m->addTarget (target);

    return {};
}

//==============================================================================
NodeContainer::MacroParameter::MacroParameter (NodeBase* parentNode, const juce::ValueTree& parameterTree)
    : Parameter (parentNode, parameterTree),
      ConnectionSourceManager (parentNode->getRootNetwork(),
                               juce::ValueTree (parameterTree).getOrCreateChildWithName (PropertyIds::Connections, parentNode->getUndoManager()))
{
    // The holder has to exist before the connection listener starts, since rebuildCallback()
    // returns without doing anything when there is none.
    holder = new parameter::dynamic_base_holder();
    holder->blockRangeUpdates = true;
    holder->lastValue = (double) data[PropertyIds::Value];

    initConnectionSourceListener();

    macroRangeListener.setCallback (data, ParameterRange::getRangeIds(), AsyncMode::Synchronously,
                                    [this] (const juce::Identifier&, const juce::var&)
                                    {
                                        // the initial delivery of the current values is no change
                                        if (rangeListenerReady)
                                            rebuildCallback();
                                    });

    rangeListenerReady = true;

    if (getDynamicParameter() != holder.get())
        setDynamicParameter (holder.get());
}

NodeContainer::MacroParameter::~MacroParameter()
{
    // The range callback captures this, so it is detached before the holder's target is let go.
    macroRangeListener.reset();

    // stored connections may make holders hold each other: let go of the target to break it
    if (holder != nullptr)
        holder->setTarget (nullptr);
}

void NodeContainer::MacroParameter::rebuildCallback()
{
    if (holder == nullptr)
        return;

    // Only the target inside the holder is replaced; the holder itself stays the dynamic parameter
    // across connection and range changes.
    holder->setTarget (createDynamicChain (parent, getConnectionTree(), true));

    if (getDynamicParameter() != holder.get())
        setDynamicParameter (holder.get());
    else
        applyWaitingValueIfItMayNotWait();
}

} // namespace lattix
