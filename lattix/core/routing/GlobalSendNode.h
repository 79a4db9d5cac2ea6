#pragma once

#include "engine/foundation/valuetree/ParentListener.h"
#include "lattix/core/routing/GlobalRoutingNodeBase.h"
#include "lattix/core/VoiceIndexHandler.h"

#include <array>
#include <atomic>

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

    A receive with a smaller block than the slot's walks through the slot's block in pieces
    from its read offset. The 256-voice form keeps gain and read offset per voice and starts a
    voice's reading at the position of its note-on.
*/
template <int NV>
class GlobalReceiveNode  : public GlobalRoutingNodeBase
{
public:
    static constexpr int numVoices = NV;

    GlobalReceiveNode (DspNetwork* n, const juce::ValueTree& d);

    static juce::Identifier getStaticId()               { static const juce::Identifier id ("global_receive"); return id; }
    /** Listed under "UncompileableNode" on every creation, as the send is. */
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d);

    bool isSender() const override                      { return false; }
    bool isPolyphonic() const override                  { return NV > 1; }
    float getDisplayGain() const override               { return gains[0].load(); }

    /** "Value" parameter setter: every voice in scope, any thread. */
    void setGain (double newGain) noexcept;

    void prepare (PrepareSpecs specs) override;

    /** Audio thread: skipped while another thread re-attaches the node. */
    void process (BlockData& d) override;

    /** Starts reading at the front of the slot's block again (every voice in scope). */
    void reset() override;

    /** The 256-voice form: a note-on starts its voice at the event's position in the block,
        in this node's samples.
    */
    void handleOrvoEvent (orvo::OrvoEvent& e) override;

    /** The read offset of the voice being rendered (the first voice outside one). */
    int getReadPosition() const noexcept                { return readPositions[(size_t) juce::jmax (0, getVoiceIndex())]; }

private:
    /** -1 while the calling thread addresses all voices, else the voice (0 when monophonic). */
    int getVoiceIndex() const noexcept                  { return VoiceIndexHandler::computeVoiceIndex<NV> (voiceIndexHandler); }

    template <typename F> void forEachVoice (F&& f) noexcept
    {
        const auto v = getVoiceIndex();

        if (v < 0)
            for (int i = 0; i < NV; ++i)
                f (i);
        else
            f (v);
    }

    VoiceIndexHandler* voiceIndexHandler = nullptr;
    std::array<std::atomic<float>, (size_t) NV> gains;
    std::array<int, (size_t) NV> readPositions {};
};

extern template class GlobalReceiveNode<1>;
extern template class GlobalReceiveNode<256>;

/** Adds the node's one "Value" parameter (0...1, default 1), reusing a stored one by id. */
void addValueParameter (NodeBase& node, parameter::ParameterCallback callback);

} // namespace lattix::routing
