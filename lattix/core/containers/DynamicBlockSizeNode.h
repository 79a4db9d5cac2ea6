#pragma once

#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "lattix/core/containers/BlockSizeHelpers.h"

namespace lattix
{

/** "container.dynamic_blocksize": the children process chunks of the size chosen by the
    "BlockSize" parameter (1 is per-sample processing).

    A new size takes effect together with the children's preparation for it: `process` uses
    `appliedBlockSize`, which the re-preparation sets. A size chosen on the rendering thread
    (host automation) waits for the next preparation.
*/
class DynamicBlockSizeNode  : public SerialNode
{
public:
    DynamicBlockSizeNode (DspNetwork* n, const juce::ValueTree& d) : SerialNode (n, d) {}

    static juce::Identifier getStaticId()               { static const juce::Identifier id ("dynamic_blocksize"); return id; }
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d);

    juce::String getNodeDescription() const override    { return "A container that processes its childnode with a dynamic buffer size"; }
    bool hasFixedParameters() const override            { return true; }
    parameter::ParameterInfo::List createFixedParameterList() override;

    int getChildBlockSize() const override
    {
        checkValid();
        return (isBypassed() || containerSpecs.blockSize == 1) ? containerSpecs.blockSize : requestedBlockSize.load();
    }

    void prepare (PrepareSpecs specs) override;
    void process (BlockData& d) override;
    void processFrame (FrameSamples& f) override        { obj.processFrame (f); }
    void processMonoFrame (float& s) override           { obj.processMonoFrame (&s); }
    void processStereoFrame (float& l, float& r) override;
    void handleOrvoEvent (orvo::OrvoEvent& e) override  { obj.handleOrvoEvent (e); }
    void reset() override                               { obj.reset(); }

    /** The "BlockSize" setter (an index into 1, 8, 16 ... 512). */
    void setBlockSize (double v);

    int getRequestedBlockSize() const noexcept          { return requestedBlockSize.load(); }
    int getAppliedBlockSize() const noexcept            { return appliedBlockSize.load(); }

private:
    std::atomic<int> requestedBlockSize { 64 };
    std::atomic<int> appliedBlockSize { 64 };
    PrepareSpecs storedSpecs;
    bool preparedForWholeBlock = false;   // the bypass state counts as it was at preparation
    orvo::SpinReadWriteLock lock;
};

} // namespace lattix
