#pragma once

#include "engine/foundation/valuetree/PropertyListener.h"
#include "lattix/core/containers/BlockSizeHelpers.h"

namespace lattix
{

/** "container.fix_blockx": chunks of the size in the "BlockSize" node property (8 to 512,
    a power of two; anything else becomes 64).

    The chunk size that `process` uses changes only together with the children's
    preparation for it, so the children never see chunks longer than they were prepared for.
*/
class FixedBlockXNode  : public SerialNode
{
public:
    FixedBlockXNode (DspNetwork* n, const juce::ValueTree& d);
    ~FixedBlockXNode() override;

    static juce::Identifier getStaticId()               { static const juce::Identifier id ("fix_blockx"); return id; }
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d);

    juce::String getNodeDescription() const override    { return "Split the audio signal into adjustable fixed length chunks"; }

    int getChildBlockSize() const override
    {
        checkValid();
        return (isBypassed() || containerSpecs.blockSize == 1) ? containerSpecs.blockSize : blockSize.load();
    }

    void prepare (PrepareSpecs specs) override;
    void process (BlockData& d) override;
    void processFrame (FrameSamples& f) override        { obj.processFrame (f); }
    void handleOrvoEvent (orvo::OrvoEvent& e) override  { obj.handleOrvoEvent (e); }
    void reset() override                               { obj.reset(); }
    void setBypassed (bool shouldBeBypassed) override;
    bool bypassChangeReprepares() const noexcept override   { return true; }

    /** The size asked for by the property, and the one the children were prepared for. */
    int getBlockSize() const noexcept                   { return blockSize.load(); }
    int getAppliedBlockSize() const noexcept            { return appliedBlockSize.load(); }

    /** Parses a "BlockSize" text: powers of two from 8 on; anything else is 64. */
    static int parseBlockSize (const juce::String& text) noexcept;

private:
    void onBlockSizeChange (const juce::var& v);

    std::atomic<int> blockSize { 64 };
    std::atomic<int> appliedBlockSize { 64 };
    PrepareSpecs lastPreparedSpecs;
    orvo::valuetree::PropertyListener blockSizeListener;
};

} // namespace lattix
