/*
 * Keeps a control node's modulation outputs in step with its value tree, one slot per
 * "SwitchTarget" child. Binding the list to a node sets up the tree and two synchronous listeners,
 * one for the output children and one for the stored count, and both lead to a rebuild that
 * recreates the slots. Each slot turns its own connections into a target and installs it in its
 * holder, which the DSP code calls. Slots are replaced under the output lock, while the last
 * values live in the list itself and so outlast them.
 */
#include "lattix/core/parameter/dynamic_list.h"

#include "lattix/core/DspNetwork.h"
#include "lattix/core/NetworkHolder.h"
#include "lattix/core/PropertyHelpers.h"

#include <optional>
#include "lattix/core/NodeBase.h"

namespace lattix::parameter
{

using orvo::valuetree::AsyncMode;

namespace
{
const juce::Identifier numParametersId ("NumParameters");

// The tree is passed by value but shares its data with the caller's, so a child added here appears
// in the node's tree. A free function, since the slot needs it for its base class, before its own
// members exist.
juce::ValueTree getOrCreateConnections (juce::ValueTree switchTarget, juce::UndoManager* um)
{
    auto c = switchTarget.getChildWithName (PropertyIds::Connections);

    if (! c.isValid())
    {
        c = juce::ValueTree (PropertyIds::Connections);
        switchTarget.addChild (c, -1, um);
    }

    return c;
}

juce::UndoManager* undoManagerOf (NodeBase* n)
{
    return n != nullptr ? n->getUndoManager() : nullptr;
}
} // namespace

//==============================================================================
dynamic_list::MultiOutputSlot::MultiOutputSlot (NodeBase* parent, const juce::ValueTree& st)
    : ConnectionSourceManager (parent->getRootNetwork(), getOrCreateConnections (st, undoManagerOf (parent))),
      switchTarget (st), parentNode (parent), holder (new dynamic_base_holder())
{
    // Left to the constructor body because rebuildCallback() uses parentNode and holder, which are
    // set only now.
    initConnectionSourceListener();
}

dynamic_list::MultiOutputSlot::~MultiOutputSlot()
{
    masterReference.clear();
}

void dynamic_list::MultiOutputSlot::rebuildCallback()
{
    if (holder == nullptr)
        return;

    // Built before the lock is taken, which keeps the time the audio thread is shut out down to
    // the swap itself.
    auto newTarget = createDynamicChain (parentNode.get(), getConnectionTree(), true);

    // swapped with the audio thread shut out of the network (it skips a block, never waits)
    std::optional<orvo::SpinReadWriteLock::ScopedWriteLock> sl;

    if (auto* n = getNetwork())
        if (auto* h = n->getParentHolder())
            sl.emplace (h->getConnectionLock(), n->isPrepared());

    holder->setTarget (newTarget);
}

//==============================================================================
dynamic_list::dynamic_list() = default;

dynamic_list::~dynamic_list()
{
    // The listeners go first, so no tree change can start a rebuild while the outputs are being
    // torn down.
    childListener.reset();
    numParametersListener.reset();

    {
        orvo::SpinReadWriteLock::ScopedWriteLock sl (outputLock);
        outputs.clear();
    }

    masterReference.clear();
}

juce::UndoManager* dynamic_list::getUndoManager() const
{
    return undoManagerOf (parentNode.get());
}

juce::ValueTree dynamic_list::getConnectionsTree (juce::ValueTree switchTarget)
{
    return getOrCreateConnections (switchTarget, getUndoManager());
}

void dynamic_list::initialise (NodeBase* node)
{
    parentNode = node;
    auto* um = getUndoManager();
    auto nodeTree = node->getValueTree();

    switchTargets = nodeTree.getChildWithName (PropertyIds::SwitchTargets);

    if (! switchTargets.isValid())
    {
        switchTargets = juce::ValueTree (PropertyIds::SwitchTargets);
        nodeTree.addChild (switchTargets, -1, um);
    }

    // a node with an output list has no single-output connection list
    if (auto mt = nodeTree.getChildWithName (PropertyIds::ModulationTargets); mt.isValid())
        nodeTree.removeChild (mt, um);

    // Children reported during registration are ignored; the single rebuild at the end of this
    // function covers them all.
    busy = true;
    childListener.setCallback (switchTargets, AsyncMode::Synchronously, [this] (juce::ValueTree& child, bool)
    {
        if (! busy && child.hasType (PropertyIds::SwitchTarget))
            rebuild();
    });
    busy = false;

    auto props = node->getPropertyTree();
    auto pt = props.getChildWithProperty (PropertyIds::ID, numParametersId.toString());

    if (! pt.isValid())
    {
        pt = juce::ValueTree (PropertyIds::Property);
        pt.setProperty (PropertyIds::ID, numParametersId.toString(), nullptr);
        // A new count starts at 0 and is added without the undo manager, so undo can't take the
        // property away from its listener.
        pt.setProperty (PropertyIds::Value, 0, nullptr);
        props.addChild (pt, -1, nullptr);
    }

    // the first delivery only tells the current count: it changes nothing
    listening = false;
    numParametersListener.setCallback (pt, { PropertyIds::Value }, AsyncMode::Synchronously,
                                       [this] (const juce::Identifier&, const juce::var& v)
                                       {
                                           if (listening)
                                               onNumParametersChange (v);
                                       });
    listening = true;

    if (! rebuild())
    {
        if (auto* n = node->getRootNetwork())
        {
            // The retry may run after the list is gone, hence the weak reference; true then means
            // there is nothing left to wait for.
            juce::WeakReference<dynamic_list> safeThis (this);

            n->addLateInitialiser ([safeThis]()
            {
                if (auto* l = safeThis.get())
                    return l->rebuild();

                return true;
            });
        }
    }
}

bool dynamic_list::rebuild()
{
    auto* node = parentNode.get();

    if (node == nullptr)
        return true;

    juce::OwnedArray<MultiOutputSlot> newOutputs;

    for (auto st : switchTargets)
        if (st.hasType (PropertyIds::SwitchTarget) && newOutputs.size() < maxNumOutputs)
            newOutputs.add (new MultiOutputSlot (node, st));

    {
        orvo::SpinReadWriteLock::ScopedWriteLock sl (outputLock);
        outputs.swapWith (newOutputs);
    }

    // The old slots are destroyed after the lock is released. No call() can still be using one, as
    // it touches slots only under the read side.
    newOutputs.clear();

    // An output without connections needs no target and doesn't count as incomplete.
    for (auto* o : outputs)
        if (o->holder->getTarget() == nullptr && o->getConnectionTree().getNumChildren() > 0)
            return false;

    for (int i = 0; i < outputs.size(); ++i)
    {
        auto* o = outputs.getUnchecked (i);

        // re-sent under the holder's read lock, so connected parameters keep their state
        o->holder->call (getLastValue (i));
    }

    return true;
}

void dynamic_list::onNumParametersChange (const juce::var& v)
{
    const auto n = juce::jlimit (0, maxNumOutputs, PropertyHelpers::toIntClamped (v, 0));   // stored bytes

    // With a count of 3, entries 3 to 63 go back to 0, so an output added later doesn't start with
    // a removed one's value.
    for (size_t i = (size_t) n; i < lastValues.size(); ++i)
        std::atomic_ref<double> (lastValues[i]).store (0.0, std::memory_order_relaxed);

    if (n == switchTargets.getNumChildren())
        return;

    // an undo sets the count before it restores the outputs' trees itself; changing them here
    // too would leave the undo's own steps pointing at trees that are gone
    if (auto* node = parentNode.get())
        if (auto* network = node->getRootNetwork())
            if (auto* um = network->getUndoManager (true); um != nullptr && um->isPerformingUndoRedo())
                return;

    // Keeps the child listener quiet: going from 2 to 5 outputs rebuilds once at the end, not
    // after each added child.
    const juce::ScopedValueSetter<bool> svs (busy, true);
    auto* um = getUndoManager();

    while (switchTargets.getNumChildren() < n)
    {
        juce::ValueTree st (PropertyIds::SwitchTarget);
        // Added before the child joins the tree, so output and connection list form one undo step
        // and the slot finds the list in place.
        st.addChild (juce::ValueTree (PropertyIds::Connections), -1, nullptr);
        switchTargets.addChild (st, -1, um);
    }

    // Removed from the end, so the remaining outputs keep their index and connections: 5 to 3
    // drops index 4, then 3.
    while (switchTargets.getNumChildren() > n)
        switchTargets.removeChild (switchTargets.getNumChildren() - 1, um);

    rebuild();
}

} // namespace lattix::parameter
