#pragma once

#include "lattix/core/NodeBase.h"

#include <array>
#include <atomic>

namespace lattix::analyse
{

/** "specs": shows what its place in the network receives. It records the processing specs
    of its last prepare, whether events reach it (the MIDI context check), the time of its
    last process call and the peak of each channel of the last block (up to 16), the sign of
    the larger magnitude kept. The audio passes unchanged.

    The audio thread writes the peaks and the time as relaxed atomics; the display reads them
    on the message thread without a lock.
*/
class SpecNode  : public NodeBase
{
public:
    static constexpr int maxChannels = BlockData::maxChannels;

    SpecNode (DspNetwork* n, const juce::ValueTree& d);

    static juce::Identifier getStaticId()               { static const juce::Identifier id ("specs"); return id; }

    /** A view of the running network, which compiled code can't give: the type is listed
        under "UncompileableNode" on every creation.
    */
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d);

    /** Stores the specs (not the node's own prepare) and runs the MIDI context check,
        whose failure only clears the flag.
    */
    void prepare (PrepareSpecs newSpecs) override;

    /** Room for the table of the specs and the channel peaks. */
    juce::Rectangle<int> getPositionInCanvas (juce::Point<int> topLeft) const override
    {
        return { topLeft.x, topLeft.y, 256, 150 };
    }
    void process (BlockData& d) override;
    void processFrame (FrameSamples& f) override;
    void reset() override;

    PrepareSpecs getSpecs() const noexcept                 { return specs; }
    bool isMidiContextValid() const noexcept            { return midiContextValid.load(); }
    float getPeak (int channel) const noexcept;
    juce::uint32 getLastProcessTime() const noexcept    { return lastProcessTime.load (std::memory_order_relaxed); }

    /** The node's view in the graph: a report of the specs in place of the body (defined by
        the network editor).
    */
    struct Comp;

private:
    void storePeak (int channel, float value) noexcept  { peaks[(size_t) channel].store (value, std::memory_order_relaxed); }

    PrepareSpecs specs;
    std::atomic<bool> midiContextValid { false };
    std::atomic<juce::uint32> lastProcessTime { 0 };
    std::array<std::atomic<float>, (size_t) maxChannels> peaks {};
};

} // namespace lattix::analyse
