#pragma once

#include "engine/foundation/valuetree/ParentListener.h"
#include "lattix/core/routing/GlobalRoutingNodeBase.h"

namespace lattix::routing
{

/** "global_send": writes its block, times the gain of its "Value" parameter, into the signal
    slot named by "Connection"; the block itself passes through unchanged.
*/
class GlobalSendNode  : public GlobalRoutingNodeBase
{
public:
    GlobalSendNode (DspNetwork* n, const juce::ValueTree& d);

    static juce::Identifier getStaticId()               { static const juce::Identifier id ("global_send"); return id; }
    /** A send reaches a slot of the running instrument, which compiled code can't: the type
        is listed under "UncompileableNode" on every creation.
    */
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d);

    bool isSender() const override                      { return true; }

    /** "Value" parameter setter; any thread. */
    void setGain (double newGain) noexcept              { gain.store ((float) newGain); }
    float getGain() const noexcept                      { return gain.load(); }

    /** Audio thread: skipped while another thread re-attaches the node. */
    void process (BlockData& d) override;
    void reset() override;

private:
    bool isResetByTheNetworksWriter() const;
    void clearSlotWhenOutOfTheNetwork();

    std::atomic<float> gain { 1.0f };

    // A node taken out of its network lives on among the unused nodes and stays the slot's
    // writer, but is no longer processed.
    orvo::valuetree::ParentListener parentListener;
};

/** "global_receive": mixes the audio of the signal slot named by "Connection", times the gain
    of its "Value" parameter, into its block. Silent while the slot's specs don't match its
    own or the slot has no sender.
*/
class GlobalReceiveNode  : public GlobalRoutingNodeBase
{
public:
    GlobalReceiveNode (DspNetwork* n, const juce::ValueTree& d);

    static juce::Identifier getStaticId()               { static const juce::Identifier id ("global_receive"); return id; }
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)     { return new GlobalReceiveNode (n, d); }

    bool isSender() const override                      { return false; }
    float getDisplayGain() const override             { return gain.load(); }

    void setGain (double newGain) noexcept              { gain.store ((float) newGain); }

    void prepare (NodeSpecs specs) override;

    /** Audio thread: skipped while another thread re-attaches the node. */
    void process (BlockData& d) override;

    /** Starts reading at the front of the slot's block again. */
    void reset() override                               { readPosition = 0; }

    int getReadPosition() const noexcept                { return readPosition; }

private:
    std::atomic<float> gain { 1.0f };
    int readPosition = 0;
};

/** Adds the node's one "Value" parameter (0...1, default 1), reusing a stored one by id. */
void addValueParameter (NodeBase& node, parameter::ParameterCallback callback);

} // namespace lattix::routing
