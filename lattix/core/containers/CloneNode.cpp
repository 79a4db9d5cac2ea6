/*
 * Runs a list of equal child containers as clones and keeps their trees alike. On the audio side,
 * process takes the split mode and the running count from atomics and works in buffers that
 * prepare has allocated; cloneLock guards the swap of those buffers. On the editing side, the node
 * listens to its "Nodes" tree: a changed property or connection is located by its index path and
 * repeated at the same path in the other clones, while added or removed nodes trigger a structure
 * check. Copies set off the same callbacks again, so guards stop them from spreading further.
 */
#include "lattix/core/containers/CloneNode.h"

#include "lattix/core/DspNetwork.h"
#include "lattix/core/NetworkHolder.h"
#include "lattix/core/containers/BlockSizeHelpers.h"
#include "lattix/core/containers/FixedParameterList.h"

#include <optional>

namespace lattix
{

namespace
{
const juce::Identifier showClonesId ("ShowClones");
const juce::Identifier displayedClonesId ("DisplayedClones");
const juce::Identifier frozenId ("Frozen");

// Decides which properties are kept equal in all clones. Anything not listed, such as a node's ID,
// remains the clone's own.
bool isCopiedProperty (const juce::Identifier& id)
{
    static const juce::Identifier ids[] = { PropertyIds::Automated, PropertyIds::Bypassed, PropertyIds::NodeColour, PropertyIds::Folded,
                                            PropertyIds::ShowParameters, PropertyIds::IsVertical, PropertyIds::Comment, frozenId,
                                            PropertyIds::Index, PropertyIds::EmbeddedData };

    for (auto& i : ids)
        if (i == id)
            return true;

    return false;
}

// Both list types hold children that name a target node, so additions to either go through
// copyConnection.
bool isConnectionList (const juce::ValueTree& t)
{
    return t.hasType (PropertyIds::Connections) || t.hasType (PropertyIds::ModulationTargets);
}

/** Equal factory paths and, pairwise, equal "Nodes" children. */
bool treesMatch (const juce::ValueTree& a, const juce::ValueTree& b)
{
    // Only the factory path and the child order count here; IDs and property values may differ
    // between matching clones.
    if (a[PropertyIds::FactoryPath] != b[PropertyIds::FactoryPath])
        return false;

    auto na = a.getChildWithName (PropertyIds::Nodes), nb = b.getChildWithName (PropertyIds::Nodes);

    // A missing "Nodes" tree is invalid and has zero children, so it matches an empty one.
    if (na.getNumChildren() != nb.getNumChildren())
        return false;

    for (int i = 0; i < na.getNumChildren(); ++i)
        if (! treesMatch (na.getChild (i), nb.getChild (i)))
            return false;

    return true;
}

// Channel counts that Parallel and Copy accept. With another count, such as 5, these modes leave
// the block as it is; Serial doesn't look at this list.
constexpr int supportedChannelCounts[] = { 1, 2, 3, 4, 6, 8, 16 };
} // namespace

CloneNode::CloneNode (DspNetwork* n, const juce::ValueTree& d)
    : SerialNode (n, d)
{
    if (! data.hasProperty (showClonesId))
        data.setProperty (showClonesId, true, getUndoManager());

    // Kept as a member because JUCE registers a tree listener with one particular ValueTree
    // object; adding and removing it must use the same one.
    nodesTree = getNodeTree();
}

CloneNode::~CloneNode()
{
    // The callbacks hold a raw pointer to this node, so all three listeners are disconnected
    // before the members they use are destroyed.
    nodesTree.removeListener (this);
    cloneListListener.reset();
    displayedClonesListener.reset();
}

parameter::ParameterInfo::List CloneNode::createFixedParameterList()
{
    // the count bypasses clones (which may prepare them again) and tells the clone listeners;
    // the mode edits the tree
    return { fixedParameter ("NumClones", ParameterRange (1.0, 16.0, 1.0, 1.0), 1.0,
                             parameter::ParameterCallback::forMember<CloneNode, &CloneNode::setNumClones> (this).appliedOnCallingThread()),
             fixedParameterWithNames ("SplitSignal", { "Serial", "Parallel", "Copy" }, 2.0,
                                      parameter::ParameterCallback::forMember<CloneNode, &CloneNode::setSplitSignal> (this).appliedOnCallingThread()) };
}

NodeBase* CloneNode::createNode (DspNetwork* n, juce::ValueTree d)
{
    auto* c = new CloneNode (n, d);
    c->initListeners (false);

    // The parameters have to exist before the listeners below can fire, since onCloneListChanged
    // and checkStructure look up "NumClones".
    c->createFixedParameters();

    c->cloneListListener.setCallback (c->nodesTree, orvo::valuetree::AsyncMode::Synchronously,
                                      [c] (juce::ValueTree&, bool) { c->onCloneListChanged(); });
    c->displayedClonesListener.setCallback (c->data, { displayedClonesId }, orvo::valuetree::AsyncMode::Synchronously,
                                            [c] (const juce::Identifier&, const juce::var&) { c->updateDisplayedClones(); });
    c->nodesTree.addListener (c);

    // A new container starts with one chain, which meets the rule that a clone's root is a
    // container. It is added after the listeners are connected, so they see it like any later
    // clone.
    if (c->nodesTree.getNumChildren() == 0 && n != nullptr)
    {
        if (auto* first = dynamic_cast<NodeBase*> (n->create ("container.chain", c->getId() + "_child").getObject()))
        {
            auto t = first->getValueTree();
            t.setProperty (PropertyIds::NodeColour, (juce::int64) 0xff949494, nullptr);
            c->nodesTree.addChild (t, -1, c->getUndoManager());
        }
    }

    return c;
}

//==============================================================================
void CloneNode::prepare (PrepareSpecs specs)
{
    NodeBase::prepare (specs);
    prepareContainer (specs);

    // rebuildBuffers takes its size from storedSpecs, so the specs are stored first.
    storedSpecs = specs;
    rebuildBuffers();

    orvo::SpinReadWriteLock::ScopedReadLock sl (cloneLock);
    auto* network = getRootNetwork();

    for (auto& w : getNodeList())
    {
        if (auto* clone = w.get())
        {
            // A clone that throws is reported under its own node, and the loop goes on to prepare
            // the remaining clones.
            try
            {
                clone->prepare (specs);
                clone->reset();
            }
            catch (Error& e)
            {
                if (network != nullptr)
                    network->getErrorHandler().addError (clone, e);
            }
        }
    }
}

void CloneNode::rebuildBuffers()
{
    // One float per sample and channel: 512 samples in 2 channels give 1024. Negative specs count
    // as 0 and give empty buffers.
    const auto size = (size_t) juce::jmax (0, storedSpecs.blockSize) * (size_t) juce::jmax (0, storedSpecs.numChannels);

    // The new buffers are allocated before the write lock is taken, and the swapped-out ones are
    // freed after it is released, so the lock covers just the two swaps.
    std::vector<float> work (size, 0.0f), copy (size, 0.0f);

    {
        orvo::SpinReadWriteLock::ScopedWriteLock sl (cloneLock);
        workBuffer.swap (work);
        copyBuffer.swap (copy);
    }
}

int CloneNode::getNumRunningClones() const noexcept
{
    // The stored count can exceed the list, because setNumClones stores it unchecked against the
    // list when it can't read the clones. The smaller value keeps each index in range.
    return juce::jmin (numClones.load(), getNodeList().size());
}

void CloneNode::process (BlockData& d)
{
    blocksize::noteAudioThread();

    auto& clones = getNodeList();

    // A bypassed container still runs its first clone, straight on the block and whatever the
    // split mode.
    if (isBypassed())
    {
        if (! clones.isEmpty())
            if (auto* first = clones.getFirst().get())
                first->process (d);

        return;
    }

    // The audio thread doesn't wait here: if rebuildBuffers is swapping at this moment, the try
    // fails and the block is left unchanged.
    orvo::SpinReadWriteLock::ScopedTryReadLock sl (cloneLock);

    if (! sl.isHeld())
        return;

    // Count and mode are read once, so a change from another thread can't take effect halfway
    // through a block.
    const int numRunning = getNumRunningClones();
    const int mode = splitMode.load();
    const auto measuring = getMeasuring();

    // Each clone works on the output of the one before it, so this mode needs neither buffer.
    if (mode == Serial)
    {
        for (int i = 0; i < numRunning; ++i)
        {
            if (auto* c = clones.getReference (i).get())
            {
                c->processMeasured (d, measuring);
            }
        }

        return;
    }

    const int n = d.numSamples, numChannels = d.numChannels;

    // The size test protects the buffers from a block larger than the prepared one. With 1024
    // floats, 2 channels of 512 samples fit, while 2 of 600 need 1200 and return here.
    if (n <= 0 || std::find (std::begin (supportedChannelCounts), std::end (supportedChannelCounts), numChannels) == std::end (supportedChannelCounts)
        || (size_t) (n * numChannels) > workBuffer.size())
        return;

    float* work[BlockData::maxChannels];

    // Channels are packed by the current block length, not the prepared one: with 256 samples,
    // channel 1 starts at float 256. This lets the loops below copy or clear all channels in one
    // call.
    for (int ch = 0; ch < numChannels; ++ch)
        work[ch] = workBuffer.data() + ch * n;

    // The input is saved for the clones and then cleared from the block, so the output is the sum
    // of the clones alone. Parallel skips this, which leaves the input in the block as the start
    // of the sum.
    if (mode == Copy)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            juce::FloatVectorOperations::copy (copyBuffer.data() + ch * n, d.channels[ch], n);
            juce::FloatVectorOperations::clear (d.channels[ch], n);
        }
    }

    for (int i = 0; i < numRunning; ++i)
    {
        auto* c = clones.getReference (i).get();

        if (c == nullptr)
            continue;

        // The work buffer still holds the previous clone's output, so it is refilled for each
        // clone. With an input of 0.5 and two clones that change nothing, Copy gives 1.0, while in
        // Parallel they add silence and 0.5 remains.
        if (mode == Copy)
            juce::FloatVectorOperations::copy (workBuffer.data(), copyBuffer.data(), n * numChannels);
        else
            juce::FloatVectorOperations::clear (workBuffer.data(), n * numChannels);

        // The work channels replace the block's own, but the events are those of the incoming
        // block, for every clone.
        BlockData wd { work, d.events, n, d.numEvents, numChannels };

        // each clone's levels are those of its own copy, before it is summed
        c->processMeasured (wd, measuring);

        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::add (d.channels[ch], work[ch], n);
    }
}

void CloneNode::handleOrvoEvent (orvo::OrvoEvent& e)
{
    // As in process, a failed try returns at once; the event is then not passed to the clones.
    orvo::SpinReadWriteLock::ScopedTryReadLock sl (cloneLock);

    if (! sl.isHeld())
        return;

    auto& clones = getNodeList();

    // The same event object goes from clone to clone by reference, so a change made by one is seen
    // by the next.
    for (int i = 0; i < getNumRunningClones(); ++i)
        if (auto* c = clones.getReference (i).get())
            c->handleOrvoEvent (e);
}

void CloneNode::reset()
{
    orvo::SpinReadWriteLock::ScopedTryReadLock sl (cloneLock);

    if (! sl.isHeld())
        return;

    auto& clones = getNodeList();

    // Clones beyond the running count are not reset here; prepare resets every clone.
    for (int i = 0; i < getNumRunningClones(); ++i)
        if (auto* c = clones.getReference (i).get())
            c->reset();
}

//==============================================================================
void CloneNode::setNumClones (double v)
{
    // bounded whatever a stored tree or a host asks for; processing also stops at the clones
    // that exist
    int n = (! std::isfinite (v) || v < 1.0) ? 1 : (int) juce::jmin (v, 1.0e6);

    // the clone list may only be read while no edit changes it: a host value that arrives
    // during an edit only stores the count, and the bypass states follow with the next one
    NetworkHolder* holder = nullptr;

    if (auto* network = getRootNetwork())
        holder = network->getParentHolder();

    std::optional<orvo::SpinReadWriteLock::ScopedTryReadLock> sl;

    // A thread that is already making an edit holds the write side itself and may read the list as
    // it is. Others need the read side, and only try for it, because a host value can arrive on
    // the audio thread.
    if (holder != nullptr && ! holder->getConnectionLock().isWriteLockedByCurrentThread())
    {
        // The optional keeps the read lock until the method ends, so it also covers the bypass
        // loop and the listener calls.
        sl.emplace (holder->getConnectionLock());

        if (! sl->isHeld())
        {
            numClones.store (n);
            return;
        }
    }

    auto& clones = getNodeList();

    // A value of 3 leaves the clones at 0, 1 and 2 active and bypasses those from index 3 on.
    for (int i = 0; i < clones.size(); ++i)
        if (auto* c = clones.getReference (i).get())
            c->setBypassed (v <= (double) i);

    // Without clones, the limits below would be 1 and 0, an upper bound under the lower one.
    if (clones.isEmpty())
        return;

    // With 4 clones a value of 10 becomes 4, so listeners hear the number that can really run.
    n = juce::jlimit (1, clones.size(), n);

    // Listeners are told only when the limited count differs; going from 10 to 12 with 4 clones
    // sends nothing.
    if (n != numClones.load())
    {
        numClones.store (n);
        sendNumClonesChanged (n);
    }
}

void CloneNode::setSplitSignal (double v)
{
    // Fractions are cut off, so 1.7 selects Parallel. Values outside 0 to 2 go to the nearer end,
    // and a non-finite one selects Copy.
    const int mode = std::isfinite (v) ? (int) juce::jlimit (0.0, 2.0, v) : Copy;

    // The exchange comes first so that the mode is stored on any thread. The tree edit follows
    // only for a real change, on a thread that may prepare.
    if (mode != splitMode.exchange (mode) && blocksize::mayPrepareOnThisThread())
        setNodePropertyValue (PropertyIds::IsVertical, mode == Serial);
}

bool CloneNode::isShowingClone (int index) const
{
    if ((bool) data.getProperty (showClonesId, true))
        return true;

    // No bit is left when the stored text names only clones that don't exist; the first clone is
    // then shown.
    if (displayedClones.isZero())
        return index == 0;

    return displayedClones[index];
}

int CloneNode::getCloneIndex (const NodeBase* n)
{
    if (n == nullptr)
        return -1;

    // The search starts at the parent, so a clone container gets its index within an outer one,
    // and the nearest enclosing container decides.
    for (auto* p = n->getParentNode(); p != nullptr; p = p->getParentNode())
    {
        if (auto* clone = dynamic_cast<const CloneNode*> (p))
        {
            auto path = clone->getIndexPath (n->getValueTree());
            return path.isEmpty() ? -1 : path.getFirst();
        }
    }

    return -1;
}

// Climbs from the tree to "Nodes" and puts each child index in front. The second node in the third
// clone gives 2, then the index of that clone's own "Nodes" child, then 1. "Nodes" itself gives an
// empty path.
juce::Array<int> CloneNode::getIndexPath (const juce::ValueTree& t) const
{
    juce::Array<int> path;
    auto current = t;

    while (current.isValid())
    {
        auto parent = current.getParent();

        if (! parent.isValid())
            return {};

        path.insert (0, parent.indexOf (current));

        if (parent == nodesTree)
            return path;

        current = parent;
    }

    return {};
}

juce::ValueTree CloneNode::followPath (const juce::Array<int>& path, int cloneIndex) const
{
    if (path.isEmpty())
        return {};

    // The first path entry names the source's clone and is replaced by cloneIndex; the walk uses
    // the rest. A missing step gives an invalid tree and ends the loop.
    auto t = nodesTree.getChild (cloneIndex);

    for (int i = 1; i < path.size() && t.isValid(); ++i)
        t = t.getChild (path[i]);

    return t;
}

juce::Array<juce::ValueTree> CloneNode::getEquivalentTrees (const juce::ValueTree& source) const
{
    juce::Array<juce::ValueTree> list;
    auto path = getIndexPath (source);

    if (path.isEmpty())
        return list;

    for (int i = 0; i < nodesTree.getNumChildren(); ++i)
    {
        auto t = followPath (path, i);

        // The path leads back to the source in its own clone, which is left out here, as are
        // clones that lack the position.
        if (t.isValid() && t != source)
            list.add (t);
    }

    return list;
}

//==============================================================================
bool CloneNode::isReplayingEdits() const
{
    // Undo and redo replay the copies made into the other clones with the edit itself;
    // copying them again would apply them twice.
    if (auto* network = getRootNetwork())
        if (auto* um = network->getUndoManager (true))
            return um->isPerformingUndoRedo();

    return false;
}

void CloneNode::valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id)
{
    if (isReplayingEdits())
        return;

    // node properties ("IsVertical" and the like) live in "Property" trees as a "Value"
    auto key = id;

    // For these trees the name that counts is in their ID. An Identifier must not be empty, so a
    // missing ID becomes "-", which is not a copied property.
    if (t.hasType (PropertyIds::Property) && id == PropertyIds::Value)
        key = juce::Identifier (t[PropertyIds::ID].toString().isEmpty() ? "-" : t[PropertyIds::ID].toString());

    if (! isCopiedProperty (key))
        return;

    if (key == PropertyIds::Bypassed && t.getParent() == nodesTree)
        return;   // the clones' own bypass states follow "NumClones"

    if (syncingProperties.contains (key))
        return;

    // Setting the property in another clone calls this method again before setProperty returns.
    // The stored key ends those nested calls, while other properties can still be copied.
    syncingProperties.add (key);

    for (auto& other : getEquivalentTrees (t))
        other.setProperty (id, t[id], getUndoManager());

    syncingProperties.removeFirstMatchingValue (key);
}

void CloneNode::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (isConnectionList (parent))
    {
        if (isReplayingEdits())
            return;

        copyConnection (parent, child);
        return;
    }

    if (child.hasType (PropertyIds::Node))
        checkStructure (true);
}

void CloneNode::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index)
{
    if (isConnectionList (parent))
    {
        if (syncingConnections || isReplayingEdits())
            return;

        // Removing the copies brings this callback back for every clone; the flag makes those
        // calls return.
        const juce::ScopedValueSetter<bool> svs (syncingConnections, true);

        // Connections are matched by position, so the lists of all clones must keep the same
        // order. A shorter list without this index is left alone.
        for (auto& other : getEquivalentTrees (parent))
            if (juce::isPositiveAndBelow (index, other.getNumChildren()))
                other.removeChild (index, getUndoManager());

        return;
    }

    if (child.hasType (PropertyIds::Node))
        checkStructure (false);
}

void CloneNode::copyConnection (const juce::ValueTree& parent, const juce::ValueTree& added)
{
    if (syncingConnections)
        return;

    const juce::ScopedValueSetter<bool> svs (syncingConnections, true);
    auto* network = getRootNetwork();
    auto sourcePath = getIndexPath (parent);

    if (network == nullptr || sourcePath.isEmpty())
        return;

    // the connected node's path inside the clones, if it lies in one
    juce::Array<int> targetPath;

    // A target outside the clones has an empty path, and each copy then keeps the same NodeId.
    if (auto* target = network->findNodeById (added[PropertyIds::NodeId].toString()))
        targetPath = getIndexPath (target->getValueTree());

    for (int i = 0; i < nodesTree.getNumChildren(); ++i)
    {
        if (i == sourcePath.getFirst())
            continue;

        auto t = followPath (sourcePath, i);

        // a connection list that the other clone lacks yet is made beside its equivalent
        if (! t.isValid() && sourcePath.size() > 1)
        {
            // Dropping the last index leads to the tree that owns the list, where a list of the
            // same type is found or created.
            auto ownerPath = sourcePath;
            ownerPath.removeLast();
            auto owner = followPath (ownerPath, i);

            if (owner.isValid())
                t = owner.getOrCreateChildWithName (parent.getType(), getUndoManager());
        }

        if (! t.isValid())
            continue;

        auto copy = added.createCopy();

        if (! targetPath.isEmpty())
        {
            // If a connection in clone 0 points to a node inside clone 0, the copy for clone 2
            // gets the ID of the node at that place in clone 2. Otherwise the copy would still
            // control clone 0.
            auto equivalent = followPath (targetPath, i);

            if (equivalent.isValid())
                copy.setProperty (PropertyIds::NodeId, equivalent[PropertyIds::ID], nullptr);
        }

        t.addChild (copy, -1, getUndoManager());
    }
}

void CloneNode::checkStructure (bool nodeWasAdded)
{
    auto* network = getRootNetwork();

    if (network == nullptr)
        return;

    auto& errors = network->getErrorHandler();
    // The old mismatch is cleared before the check, so a structure that has become equal again
    // ends without an error.
    errors.removeError (this, Error::CloneMismatch);

    const int count = nodesTree.getNumChildren();

    if (count > 0)
    {
        auto first = nodesTree.getChild (0);

        if (! first[PropertyIds::FactoryPath].toString().startsWith ("container."))
            errors.addError (this, Error::CloneMismatch, "clone root element must be a container");

        // Comparing each clone with the first is enough, since clones that all equal the first
        // also equal each other.
        for (int i = 1; i < count; ++i)
            if (! treesMatch (first, nodesTree.getChild (i)))
                errors.addError (this, Error::CloneMismatch, "clone doesn't match");
    }

    // with all clones running, adding or removing one keeps them all running
    if (auto* p = getParameterFromName ("NumClones"))
    {
        auto pt = p->getTreeData();
        const auto current = (double) pt[PropertyIds::Value];

        // The tree has already changed here. Adding a fifth clone at a value of 4 finds 4 == 5 - 1
        // and sets 5; at a value of 2 nothing changes.
        if ((nodeWasAdded && current == (double) (count - 1)) || (! nodeWasAdded && current == (double) (count + 1)))
            pt.setProperty (PropertyIds::Value, count, getUndoManager());
    }

    updateDisplayedClones();
}

void CloneNode::onCloneListChanged()
{
    // The maximum follows the number of clones but stays at least 1, the parameter's minimum, even
    // when the list is empty.
    if (auto* p = getParameterFromName ("NumClones"))
        p->getTreeData().setProperty (PropertyIds::MaxValue, juce::jmax (1, nodesTree.getNumChildren()), getUndoManager());
}

void CloneNode::updateDisplayedClones()
{
    // Items are numbered from 1 and separated by commas or semicolons: "1-3;5" sets bits 0, 1, 2
    // and 4. With 4 clones, bit 4 is cleared again at the end.
    auto text = data[displayedClonesId].toString().replace (";", ",");
    auto items = juce::StringArray::fromTokens (text, ",", "");
    items.removeEmptyStrings();

    displayedClones.clear();

    if (items.isEmpty())
        displayedClones.setBit (0);

    const int count = nodesTree.getNumChildren();
    constexpr int maxBit = 4096;   // a stored text can't ask for an unbounded bit set

    for (auto item : items)
    {
        item = item.trim();

        if (item.containsChar ('-'))
        {
            const int a = item.upToFirstOccurrenceOf ("-", false, false).getIntValue();
            const int b = item.fromFirstOccurrenceOf ("-", false, false).getIntValue();

            if (a >= 1 && b >= a)
                displayedClones.setRange (a - 1, juce::jmin (b, maxBit) - (a - 1), true);
        }
        else if (const int k = item.getIntValue(); k >= 1 && k <= maxBit)
        {
            displayedClones.setBit (k - 1);
        }
    }

    // nothing at or beyond the clones that exist
    if (count > 0)
        displayedClones.setRange (count, juce::jmax (0, displayedClones.getHighestBit() + 1 - count), false);
}

} // namespace lattix
