/*
 * Splits a block into single-sample frames, runs the children on them and writes the results back
 * in place. The template version has a fixed frame width and fills missing channels from a scratch
 * buffer sized in prepare(), while the second class hands the work to a shared helper that follows
 * the block's width. Both branch on the bypass state taken at preparation and then pass the whole
 * block on.
 */
#pragma once

#include "lattix/core/containers/BlockSplittingNode.h"
#include "lattix/core/containers/MeteredFrameChildren.h"

#include <vector>

namespace lattix
{

/** frame1_block, frame2_block: the children process frames of exactly NumChannels channels,
    sample by sample; a block with fewer channels gets silent filler channels.
*/
template <int NumChannels>
class SingleSampleBlock  : public BlockSplittingNode
{
public:
    SingleSampleBlock (DspNetwork* n, const juce::ValueTree& d) : BlockSplittingNode (n, d) {}

    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id ("frame" + juce::String (NumChannels) + "_block");
        return id;
    }

    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)     { return createWithListeners<SingleSampleBlock> (n, d); }

    juce::String getNodeDescription() const override
    {
        return "Per sample processing for " + juce::String (NumChannels) + " audio channels";
    }

    // Bypassed children receive whole blocks, hence the container's own size, and otherwise one
    // sample at a time.
    int getChildBlockSize() const override      { checkValid(); return isBypassed() ? containerSpecs.blockSize : 1; }

    void prepare (PrepareSpecs specs) override
    {
        BlockSplittingNode::prepare (specs);

        // A mono signal in a two-channel frame needs one filler, and a signal with enough channels
        // needs none.
        const int numFillers = juce::jmax (0, NumChannels - specs.numChannels);

        if (numFillers == 0)
        {
            std::vector<float>().swap (fillers);
            fillerSize = 0;
        }
        else if (fillerSize != specs.blockSize || fillerCount != numFillers)
        {
            // Reached when the block size or the filler count differs from the last preparation.
            // Repeating the same specs allocates nothing.
            fillers.assign ((size_t) juce::jmax (0, specs.blockSize) * (size_t) numFillers, 0.0f);
            fillerSize = specs.blockSize;
        }

        // Stored last, because the test above compares against the previous count.
        fillerCount = numFillers;
    }

    void process (BlockData& d) override
    {
        blocksize::noteAudioThread();

        // Uses the state from preparation, since the children's block size was chosen for it.
        if (preparedBypassed)
        {
            obj.process (d);
            return;
        }

        if (d.numSamples <= 0)
            return;

        float* channels[NumChannels];
        // Channels beyond NumChannels are not picked up and keep their samples.
        const int present = juce::jmin (NumChannels, d.numChannels);

        for (int c = 0; c < present; ++c)
            channels[c] = d.channels[c];

        if (present < NumChannels)
        {
            // The fillers lie fillerSize samples apart, so a longer block would overrun them. The
            // size is 0 when preparation needed no fillers, and the block is then left as it is.
            if (d.numSamples > fillerSize)
                return;

            for (int c = present; c < NumChannels; ++c)
            {
                channels[c] = fillers.data() + (c - present) * fillerSize;
                // Cleared for each block, as the children write their output into the fillers too.
                juce::FloatVectorOperations::clear (channels[c], d.numSamples);
            }
        }

        float frame[NumChannels];
        FrameSamples f { NumChannels, frame };
        const blocksize::ChildSnapshot children (*this, NumChannels);

        if (shouldMeasureSignal())
        {
            blocksize::MeteredFrameChildren metered (*this, NumChannels);

            // An incomplete metered set falls through to the unmetered paths below, so the
            // children still run.
            if (metered.isComplete())
            {
                for (int i = 0; i < d.numSamples; ++i)
                {
                    for (int c = 0; c < NumChannels; ++c)
                        frame[c] = channels[c][i];

                    metered.processFrame (f);

                    for (int c = 0; c < NumChannels; ++c)
                        channels[c][i] = frame[c];
                }

                // Peaks are stored once per block, after the last frame.
                metered.storePeaks();
                return;
            }
        }

        if (children.complete)
        {
            children.processFrames<NumChannels> (channels, d.numSamples);
            return;
        }

        // Fallback for an incomplete snapshot: the frame is gathered, processed through obj and
        // scattered back, sample by sample.
        for (int i = 0; i < d.numSamples; ++i)
        {
            for (int c = 0; c < NumChannels; ++c)
                frame[c] = channels[c][i];

            obj.processFrame (f);

            for (int c = 0; c < NumChannels; ++c)
                channels[c][i] = frame[c];
        }
    }

private:
    std::vector<float> fillers;
    int fillerSize = 0;
    int fillerCount = 0;
};

/** "container.framex_block": per-sample processing on as many channels as the block has (1 to 8). */
class SingleSampleBlockX  : public BlockSplittingNode
{
public:
    SingleSampleBlockX (DspNetwork* n, const juce::ValueTree& d) : BlockSplittingNode (n, d) {}

    static juce::Identifier getStaticId()               { static const juce::Identifier id ("framex_block"); return id; }

    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)     { return createWithListeners<SingleSampleBlockX> (n, d); }

    juce::String getNodeDescription() const override    { return "Enables per sample processing for the child nodes."; }
    int getChildBlockSize() const override              { checkValid(); return isBypassed() ? containerSpecs.blockSize : 1; }

    void process (BlockData& d) override
    {
        blocksize::noteAudioThread();

        if (preparedBypassed)
            obj.process (d);
        else
            blocksize::processPerSample (obj, *this, d);
    }

protected:
    bool hasBeenPrepared() const override
    {
        // Asks for a sample rate on top of the base class's condition.
        return BlockSplittingNode::hasBeenPrepared() && containerSpecs.sampleRate != 0.0;
    }
};

} // namespace lattix
