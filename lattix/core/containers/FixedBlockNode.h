/*
 * The children run on consecutive chunks whose length is a template argument. getChildBlockSize
 * gives the size they are to be prepared for and process cuts the block to match, so a change to
 * one needs the same change in the other.
 */
#pragma once

#include "lattix/core/containers/BlockSplittingNode.h"

namespace lattix
{

/** fix8_block ... fix256_block: the children process chunks of BlockSize samples. */
template <int BlockSize>
class FixedBlockNode  : public BlockSplittingNode
{
public:
    FixedBlockNode (DspNetwork* n, const juce::ValueTree& d) : BlockSplittingNode (n, d) {}

    static juce::Identifier getStaticId()
    {
        // Each instantiation holds its own static, so a BlockSize of 8 yields "fix8_block".
        static const juce::Identifier id ("fix" + juce::String (BlockSize) + "_block");
        return id;
    }

    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)     { return createWithListeners<FixedBlockNode> (n, d); }

    juce::String getNodeDescription() const override
    {
        return "Split the audio signal into fixed length chunks of " + juce::String (BlockSize) + " samples.";
    }

    int getChildBlockSize() const override
    {
        checkValid();
        // For a block of 512 and a BlockSize of 64 the answer is 64, or 512 while bypassed. A
        // block size of 1 stays 1, as a single sample can't hold a longer chunk.
        return (isBypassed() || containerSpecs.blockSize == 1) ? containerSpecs.blockSize : BlockSize;
    }

    void process (BlockData& d) override
    {
        blocksize::noteAudioThread();

        // the children never see more channels than they were last prepared for
        BlockData sub = d;
        sub.numChannels = juce::jmin (d.numChannels, lastSpecs.numChannels);

        if (preparedBypassed)
            obj.process (sub);
        else
            blocksize::processInChunks (obj, sub, BlockSize);
    }

    void processFrame (FrameSamples& f) override                { obj.processMonoOrStereoFrame (f); }
    void processMonoFrame (float& s) override                   { obj.processMonoFrame (&s); }
    void processStereoFrame (float& l, float& r) override       { obj.processStereoSamples (l, r); }

};

} // namespace lattix
