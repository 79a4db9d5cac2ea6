#pragma once

#include "lattix/core/containers/BlockSizeHelpers.h"

namespace lattix
{

/** fix8_block ... fix256_block: the children process chunks of BlockSize samples. Like the
    frame containers, processing follows the bypass state the children were prepared with.
*/
template <int BlockSize>
class FixedBlockNode  : public SerialNode
{
public:
    FixedBlockNode (DspNetwork* n, const juce::ValueTree& d) : SerialNode (n, d) {}

    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id ("fix" + juce::String (BlockSize) + "_block");
        return id;
    }

    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)
    {
        auto* c = new FixedBlockNode (n, d);
        c->initListeners (true);
        return c;
    }

    juce::String getNodeDescription() const override
    {
        return "Split the audio signal into fixed length chunks of " + juce::String (BlockSize) + " samples.";
    }

    int getChildBlockSize() const override
    {
        return (isBypassed() || containerSpecs.blockSize == 1) ? containerSpecs.blockSize : BlockSize;
    }

    void prepare (NodeSpecs specs) override
    {
        NodeBase::prepare (specs);
        preparedBypassed = isBypassed();
        prepareContainer (specs);
    }

    void process (BlockData& d) override
    {
        blocksize::noteAudioThread();

        if (preparedBypassed)
            obj.process (d);
        else
            blocksize::processInChunks (obj, d, BlockSize);
    }

    void processFrame (FrameSamples& f) override
    {
        if (f.numChannels == 1)
            obj.processMonoFrame (f.data);
        else if (f.numChannels == 2)
            obj.processStereoFrame (f.data);
    }

    void processMonoFrame (float& s) override           { obj.processMonoFrame (&s); }

    void processStereoFrame (float& l, float& r) override
    {
        float frame[2] = { l, r };
        obj.processStereoFrame (frame);
        l = frame[0];
        r = frame[1];
    }

    void handleOrvoEvent (orvo::OrvoEvent& e) override  { obj.handleOrvoEvent (e); }
    void reset() override                               { obj.reset(); }

    void setBypassed (bool shouldBeBypassed) override
    {
        const bool changed = shouldBeBypassed != isBypassed();
        NodeBase::setBypassed (shouldBeBypassed);

        if (changed && containerSpecs.blockSize != 0)
            blocksize::rePrepare (*this, lastSpecs);
    }

private:
    bool preparedBypassed = false;
};

} // namespace lattix
