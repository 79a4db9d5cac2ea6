#pragma once

#include "engine/foundation/threading/TwoPhaseUseCount.h"
#include "engine/foundation/valuetree/PropertyListener.h"
#include "engine/foundation/valuetree/RemoveListener.h"
#include "lattix/core/parameter/dynamic_base.h"
#include "language/interpreter/ScriptingObject.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace lattix
{

class DspNetwork;
class NodeBase;

/** A node parameter as the network sees it: bound to its "Parameter" tree, a scripting object,
    and the owner of the dynamic target through which its values reach the node's DSP code.

    Writing the tree's "Value" (undoable, `setValueSync`) reaches the target through a listener;
    `setValueAsync` (scripts, host automation) calls the target without writing the tree.

    The target writes the node's plain DSP fields, which the audio thread reads. So a value
    from another thread than the one rendering the network waits in the parameter until the
    network's next block (or event, or reset) applies it on the rendering thread; `getValue`
    returns it at once all the same. The setters along the target that re-prepare, lock or
    allocate (dynamic_base::appliesOnCallingThread) take the value on the thread that sets it;
    the other targets of the same value still wait for the rendering thread.
*/
class Parameter  : public orvo::ConstScriptingObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Parameter>;
    using List = juce::ReferenceCountedArray<Parameter>;

    Parameter (NodeBase* parentNode, const juce::ValueTree& parameterTree);
    ~Parameter() override;

    juce::Identifier getObjectName() const override     { return "Parameter"; }

    //==============================================================================
    juce::String getId() const;

    /** True when the parameter's node type sends this parameter's values unscaled (the node
        traits list it); the sliders mark such parameters.
    */
    static bool isUnnormalisedParameter (const juce::ValueTree& parameterTree);

    /** The value waiting for the rendering thread, else the target's last value when a target
        exists, else the stored "Value".
    */
    double getValue() const;

    /** Writes "Value" with the node's undo manager; the listener sends it on. */
    void setValueSync (double newValue);

    /** Sends the value to the target with the calling thread addressing all voices; the tree
        is not written. Nothing without a target. On a thread that must not touch the network's
        nodes now (see DspNetwork::mustHandValuesOver) the value is only stored and the
        network's rendering thread sends it before its next block; the part of the target
        that applies on the calling thread gets it at once. A target swapped meanwhile is let
        go only after this call has left it. Audio-thread safe when the target is.
    */
    void setValueAsync (double newValue);

    /** Audio thread, inside the network's read guard: sends the value another thread left
        here, if any, addressing all voices. The network calls it.
    */
    void applyHandedOverValue() noexcept;

    /** Links the parameter to its network's hand-over list (its node has joined the network, so
        the audio thread may render it); until then every value is sent at once. Not on the
        audio thread.
    */
    void joinHandOver();

    /** Unlinks it under the holder's write lock (its node lets it go). Not on the audio thread. */
    void leaveHandOver();

    /** Installs a new target (or none) under the holder's connection lock, then gives it the
        stored range and value.
    */
    virtual void setDynamicParameter (parameter::dynamic_base::Ptr newTarget);

    parameter::dynamic_base* getDynamicParameter() const noexcept   { return currentTarget.load(); }

    //==============================================================================
    /** The connection tree that drives this parameter; with force it is searched afresh. */
    juce::ValueTree getConnectionSourceTree (bool forceUpdate);

    /** True for the node tree (or one above it), or a connection naming this parameter. */
    bool matchesConnection (const juce::ValueTree& c) const;

    /** The macro parameters of the containers above the node that drive this parameter:
        nearest container first, each container's in parameter order.
    */
    juce::Array<Parameter*> getConnectedMacroParameters() const;

    /** Connects a source (descriptor) to this parameter, or with a non-object disconnects the
        driving connection. Returns the connection object or undefined.
    */
    juce::var addConnectionFrom (const juce::var& connectionData);

    juce::var getRangeObject() const;
    void setRangeFromObject (const juce::var& obj);

    /** Writes one of "MinValue", "MaxValue", "StepSize" or "SkewFactor" (no undo); other ids are ignored. */
    void setRangeProperty (const juce::String& id, const juce::var& value);

    //==============================================================================
    NodeBase* getParentNode() const noexcept            { return parent; }
    juce::ValueTree getTreeData() const                 { return data; }

    /** The flag that marks parameters set from parameter data; the editor shows it. */
    bool isMarked = false;

    /** Names of the steps of a stepped parameter, when its node gives them. */
    juce::StringArray valueNames;

protected:
    NodeBase* parent;
    juce::ValueTree data;

    /** A value that waits for the rendering thread goes to the whole target here and now once
        the target applies on the calling thread (a new target, or connections rebuilt): the
        rendering thread never calls that part of it. Not on the audio thread.
    */
    void applyWaitingValueIfItMayNotWait();

private:
    friend class DspNetwork;

    /** A sender's use of the target: it counts itself in one of two phases, so that a swap
        can wait for the senders that may still hold the old target (and only for those).
        Never waits, never allocates: audio-thread safe.
    */
    class ScopedTargetUse
    {
    public:
        explicit ScopedTargetUse (const Parameter& p) noexcept;
        ~ScopedTargetUse() noexcept;

        parameter::dynamic_base* get() const noexcept       { return target; }

    private:
        const orvo::TwoPhaseUseCount::ScopedUse use;
        parameter::dynamic_base* target;
    };

    void onValueChange (const juce::var& v);
    void sendToTarget (parameter::dynamic_base& target, double v);

    /** After a swap: waits until no sender that may have taken the old target is inside. */
    void waitForSendersOfOldTarget();

    // Owns the target; only the thread that swaps it (one at a time) touches this pointer.
    parameter::dynamic_base::Ptr dynamicParameter;

    // The target as the senders see it. Senders take it without the holder's connection lock
    // (a target that re-prepares asks for the lock's write side), so a swap lets go of the old
    // one only when no sender that may use it is left.
    std::atomic<parameter::dynamic_base*> currentTarget { nullptr };
    orvo::TwoPhaseUseCount senders;

    // The network whose rendering thread applies the values of other threads. It links its
    // parameters through nextInNetwork, which only it touches.
    juce::WeakReference<DspNetwork> network;
    std::atomic<Parameter*> nextInNetwork { nullptr };
    Parameter* previousInNetwork = nullptr;   // the network's list lock guards it; the audio thread never reads it
    std::atomic<bool> linkedForHandOver { false };

    // A value waits while more have been sent than applied; counts, not a flag, so that a
    // reader never sees the old value between the rendering thread's taking and applying one.
    std::atomic<double> handedOverValue { 0.0 };
    std::atomic<uint32_t> numHandedOver { 0 }, numApplied { 0 };
    juce::ValueTree connectionSourceTree;

    orvo::valuetree::PropertyListener valueListener;
    orvo::valuetree::PropertyListener rangeListener;
    orvo::valuetree::RemoveListener removeListener;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Parameter)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Parameter)
};

} // namespace lattix
