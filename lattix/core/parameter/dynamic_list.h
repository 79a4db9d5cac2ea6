#pragma once

#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/foundation/valuetree/ChildListener.h"
#include "engine/foundation/valuetree/PropertyListener.h"
#include "lattix/core/ConnectionSourceManager.h"
#include "lattix/core/parameter/dynamic_base_holder.h"

#include <array>
#include <atomic>

namespace lattix
{
class NodeBase;
}

namespace lattix::parameter
{

/** The outputs of a control node with several modulation outputs. Their number is the node
    property "NumParameters"; each output is a "SwitchTarget" child of the node's
    "SwitchTargets" with its own "Connections", and its own target that the node's DSP code
    calls through `call<i>`.
*/
class dynamic_list
{
public:
    /** At most this many outputs: a stored count beyond it is clamped, so the audio thread's
        last values live in a fixed array and a stored count can't make the node allocate
        without bound.
    */
    static constexpr int maxNumOutputs = 64;

    /** One output: the connection manager of its "Connections" and the holder the DSP calls. */
    class MultiOutputSlot  : public ConnectionSourceManager
    {
    public:
        MultiOutputSlot (NodeBase* parent, const juce::ValueTree& switchTarget);
        ~MultiOutputSlot() override;

        /** Installs the target built (scaled) from this output's "Connections". */
        void rebuildCallback() override;

        juce::ValueTree switchTarget;
        juce::WeakReference<NodeBase> parentNode;
        dynamic_base_holder::Ptr holder;

        JUCE_DECLARE_WEAK_REFERENCEABLE (MultiOutputSlot)
    };

    dynamic_list();
    virtual ~dynamic_list();

    /** Binds the list to its node: "SwitchTargets" is created, "ModulationTargets" removed,
        the outputs built (and retried after the network is complete when targets are missing).
    */
    void initialise (NodeBase* node);

    /** Recreates the outputs; false while an output's connected nodes don't all exist yet. */
    bool rebuild();

    int getNumOutputs() const noexcept                  { return outputs.size(); }

    /** The node the list belongs to; null before initialise or once the node is gone. */
    NodeBase* getNode() const noexcept                  { return parentNode.get(); }
    MultiOutputSlot* getOutput (int index) const        { return outputs[index]; }
    double getLastValue (int index) const noexcept
    {
        return juce::isPositiveAndBelow (index, maxNumOutputs)
                 ? std::atomic_ref<double> (const_cast<double&> (lastValues[(size_t) index])).load (std::memory_order_relaxed) : 0.0;
    }

    /** The "SwitchTarget"'s "Connections", created undoably when missing. */
    juce::ValueTree getConnectionsTree (juce::ValueTree switchTarget);

    /** Audio thread: sends a value through output i. An output being rebuilt at that moment
        skips the value; it is kept as the last value and re-sent by the rebuild.
    */
    void call (int index, double v) noexcept
    {
        if (! juce::isPositiveAndBelow (index, maxNumOutputs))
            return;

        // a node may send on two threads at once (a slider edit told elsewhere, a parameter
        // change): the last value is stored whole
        std::atomic_ref<double> (lastValues[(size_t) index]).store (v, std::memory_order_relaxed);

        orvo::SpinReadWriteLock::ScopedTryReadLock sl (outputLock);

        if (sl.isHeld() && index < outputs.size())
            outputs.getUnchecked (index)->holder->call (v);
    }

    template <int Index>
    void call (double v) noexcept                       { call (Index, v); }

private:
    void onNumParametersChange (const juce::var& v);
    juce::UndoManager* getUndoManager() const;

    orvo::valuetree::ChildListener childListener;
    orvo::valuetree::PropertyListener numParametersListener;
    bool busy = false;
    bool listening = false;
    juce::ValueTree switchTargets;
    juce::WeakReference<NodeBase> parentNode;
    std::array<double, maxNumOutputs> lastValues {};
    juce::OwnedArray<MultiOutputSlot> outputs;
    orvo::SpinReadWriteLock outputLock;

    JUCE_DECLARE_WEAK_REFERENCEABLE (dynamic_list)
    JUCE_DECLARE_NON_COPYABLE (dynamic_list)
};

} // namespace lattix::parameter
