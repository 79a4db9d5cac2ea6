#pragma once

#include "engine/modules/routing/GlobalRoutingManager.h"
#include "lattix/core/ModulationSourceNode.h"
#include "lattix/core/Parameter.h"

namespace lattix::routing
{

/** "global_cable": attaches to the cable named by "Connection". Its "Value" parameter writes
    into the cable; every value that arrives from the cable (from a script, a module, another
    network or OSC) drives its modulation output. Its own values don't come back to it.

    Values arrive on the sending thread, the audio thread included. They reach the output's
    targets as a parameter value does: on the thread that renders the network (at its next
    block when another thread sent them), to every voice; the targets that must apply on the
    calling thread get them there. Nothing on the way allocates.
*/
class GlobalCableNode  : public ModulationSourceNode,
                         public GlobalRoutingManager::CableTargetBase
{
public:
    GlobalCableNode (DspNetwork* n, const juce::ValueTree& d);
    ~GlobalCableNode() override;

    static juce::Identifier getStaticId()               { static const juce::Identifier id ("global_cable"); return id; }
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)     { return new GlobalCableNode (n, d); }

    parameter::data::List createInternalParameterList() const override;
    parameter::dynamic_base_holder* getParameterHolder() override      { return output.get(); }
    bool isUsingNormalisedRange() const override        { return true; }

    /** Prepares as every node does; the stored "Value" it sends again goes into the cable only
        when it differs from the node's last one (see setValue()).
    */
    void prepare (PrepareSpecs specs) override;

    void process (BlockData&) override                  {}
    void processFrame (FrameSamples&) override          {}
    void reset() override                               {}

    juce::Rectangle<int> getPositionInCanvas (juce::Point<int> topLeft) const override;

    /** "Value" parameter callback: stores it and sends it to the cable's other targets when
        it differs from the node's last value, or when the cable has since been moved by
        someone else (a script, another node, OSC). The resend of a preparation goes through
        only when it differs from the last value, so it never undoes such a move.
    */
    void setValue (double v) noexcept;
    double getLastValue() const noexcept                { return lastValue.load(); }

    /** A value from the cable: drives the modulation output. */
    void sendValue (double normalisedValue) override;

    /** Joins the cable value to the network's hand-over once the node has joined it. */
    void connectToRuntimeTargets (bool add) override;

    juce::String getTargetId() const override;
    juce::Path getTargetIcon() const override;

    /** The attached cable; another thread may change it (a script setting "Connection"), so
        readers off that thread hold getConnectionLock() for reading while they use it.
    */
    GlobalRoutingManager::Cable* getCable() const noexcept     { return cable; }

    /** The lock that attaching to a cable writes under. */
    orvo::SpinReadWriteLock& getConnectionLock() const noexcept     { return lock; }

private:
    struct CableValueTarget;

    void attach (const juce::String& cableId);

    mutable orvo::SpinReadWriteLock lock;
    // the cable is counted through its slot side
    GlobalRoutingManager::SlotBase::Ptr cableSlot;
    GlobalRoutingManager::Cable* cable = nullptr;
    GlobalRoutingManager::Ptr manager;
    juce::ValueTree connectionTree;
    orvo::valuetree::PropertyListener connectionListener;
    parameter::dynamic_base_holder::Ptr output { new parameter::dynamic_base_holder() };
    // Not in the node's tree: it carries the cable's values to the output (see above).
    Parameter::Ptr cableValue;
    std::atomic<double> lastValue { 0.0 };
    // set when the cable delivers a value other than this node's last one
    std::atomic<bool> cableMovedElsewhere { false };
    std::atomic<bool> resendingStoredValues { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE (GlobalCableNode)
    JUCE_DECLARE_NON_COPYABLE (GlobalCableNode)
};

} // namespace lattix::routing
