#pragma once

#include "lattix/core/InterpretedNode.h"
#include "lattix/core/SerialNode.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <typeinfo>

namespace lattix::blocksize
{

/** The children of a container as plain pointers, taken once per block so that per-sample
    loops don't resolve weak references for every frame. The child list can't change during a
    block: changes wait for the holder's write lock, which processing excludes.
*/
struct ChildSnapshot
{
    static constexpr int maxChildren = 64;
    static constexpr int maxFrameChannels = 8;

    /** Children running block by block take turns on runs this long: a run is short enough
        for the processor to overlap one child's run with the next one's, and long enough to
        keep the calls few.
    */
    static constexpr int framesPerRun = 24;

    /** Every child becomes a plain function call per frame: a child with a direct frame path
        for the channel count (NodeBase::getDirectFrame) is called through it, its bypass flag
        still read for every frame; any other child through its processFrame, which checks its
        own bypass. A count outside 1 to 8 leaves the snapshot incomplete.
    */
    explicit ChildSnapshot (const NodeContainer& c, int numFrameChannels) noexcept
    {
        const auto viaNode = functionForNodes (numFrameChannels);

        if (viaNode == nullptr)
        {
            complete = false;
            return;
        }

        for (auto& w : c.getNodeList())
        {
            if (auto* n = w.get())
            {
                if (numChildren == maxChildren)
                {
                    complete = false;
                    break;
                }

                auto& child = children[numChildren++];
                const auto direct = n->getDirectFrame (numFrameChannels);

                if (direct.function != nullptr && direct.bypassed != nullptr)
                    child = { n, direct.function, direct.object, direct.bypassed, direct.frames };
                else
                    child = { n, viaNode, n, &neverBypassed, nullptr };

                runsBlockByBlock = runsBlockByBlock && child.frames != nullptr;
            }
        }
    }

    /** Runs the children on one frame of the snapshot's channel count. */
    void processFrame (FrameSamples& f) const noexcept
    {
        const auto* const end = children + numChildren;

        for (auto* child = children; child != end; ++child)
            run (*child, f.data);
    }

    /** Runs the children on every frame of the block's first NumChannels channels. Where no
        child reads what another writes frame by frame, each child runs all its frames before
        the next one starts: the same samples, without a call per child and frame.
    */
    template <int NumChannels>
    void processFrames (float* const* channels, int numSamples) const noexcept
    {
        const auto* const end = children + numChildren;

        if (runsBlockByBlock && (NumChannels == 1 || NumChannels == 2))
        {
            float* run[NumChannels];

            for (int start = 0; start < numSamples; start += framesPerRun)
            {
                const auto length = juce::jmin (framesPerRun, numSamples - start);

                for (int c = 0; c < NumChannels; ++c)
                    run[c] = channels[c] + start;

                for (auto* child = children; child != end; ++child)
                    if (! child->bypassed->load (std::memory_order_relaxed))
                        child->frames (child->object, run, length);
            }

            return;
        }

        float frame[NumChannels];

        for (int i = 0; i < numSamples; ++i)
        {
            loadFrame<NumChannels> (frame, channels, i);

            for (auto* child = children; child != end; ++child)
                run (*child, frame);

            for (int c = 0; c < NumChannels; ++c)
                channels[c][i] = frame[c];
        }
    }

    // no initialisers: the snapshot is made for every block, and only the entries in use are set
    struct Child
    {
        NodeBase* node;
        NodeBase::DirectFrame::Function function;
        void* object;
        const std::atomic<bool>* bypassed;
        NodeBase::DirectFrame::BlockFunction frames;
    };

    Child children[maxChildren];
    int numChildren = 0;
    bool complete = true;

    // every child has a block of frames of its own (NodeBase::DirectFrame::frames)
    bool runsBlockByBlock = true;

private:
    /** Sample i of each channel into the frame. A stereo frame takes one 8-byte store: the
        nodes' stereo paths read it as one vector, which two 4-byte stores can't forward to,
        and that stall came with every frame.
    */
    template <int NumChannels>
    static void loadFrame (float* frame, float* const* channels, int i) noexcept
    {
        if constexpr (NumChannels == 2)
        {
            const auto first = (std::uint64_t) std::bit_cast<std::uint32_t> (channels[0][i]);
            const auto second = (std::uint64_t) std::bit_cast<std::uint32_t> (channels[1][i]);
            const auto both = std::endian::native == std::endian::little ? (first | (second << 32)) : ((first << 32) | second);
            std::memcpy (frame, &both, sizeof (both));
        }
        else
        {
            for (int c = 0; c < NumChannels; ++c)
                frame[c] = channels[c][i];
        }
    }

    static void run (const Child& child, float* frame) noexcept
    {
        if (! child.bypassed->load (std::memory_order_relaxed))
            child.function (child.object, frame);
    }

    template <int NumChannels>
    static void processFrameOfNode (void* node, float* frame) noexcept
    {
        FrameSamples f { NumChannels, frame };
        static_cast<NodeBase*> (node)->processFrame (f);
    }

    static NodeBase::DirectFrame::Function functionForNodes (int numFrameChannels) noexcept
    {
        static constexpr NodeBase::DirectFrame::Function functions[maxFrameChannels] = {
            &processFrameOfNode<1>, &processFrameOfNode<2>, &processFrameOfNode<3>, &processFrameOfNode<4>,
            &processFrameOfNode<5>, &processFrameOfNode<6>, &processFrameOfNode<7>, &processFrameOfNode<8> };

        return numFrameChannels >= 1 && numFrameChannels <= maxFrameChannels ? functions[numFrameChannels - 1] : nullptr;
    }

    // the flag of children that check their own bypass in processFrame
    static inline const std::atomic<bool> neverBypassed { false };
};

/** Runs the children on chunks of at most `chunk` samples, each with the events that fall
    inside it (timestamps made relative for the chunk). A block shorter than a chunk goes
    whole. Audio thread.
*/
void processInChunks (SerialNode::DynamicSerialProcessor& obj, BlockData& d, int chunk) noexcept;

/** Runs the children sample by sample on frames of the block's channels (1 to 8; other
    counts pass). Events are not delivered. Audio thread.
*/
void processPerSample (SerialNode::DynamicSerialProcessor& obj, const NodeContainer& container, BlockData& d) noexcept;

/** Prepares a container again with its stored specs after a change that alters what its
    children see. Off the rendering thread it runs under the holder's write lock, followed by
    the network's deferred initialisers. On a thread that processes networks (host automation,
    modulation) it does nothing and returns false, and the change waits for the next
    preparation.
*/
bool rePrepare (NodeBase& container, PrepareSpecs specs);

/** Notes the calling thread as the message thread when it is one (the container factory
    does, as networks are built); `isMessageThread` then answers without the lock that
    JUCE's own check takes, so that audio-thread setters may ask.
*/
void rememberMessageThread();
bool isMessageThread() noexcept;

/** Notes the calling thread as one that processes networks (the containers whose changes
    re-prepare call it from `process`); a few such threads are remembered. Audio thread.
*/
void noteAudioThread() noexcept;

/** True on the message thread, and on any other thread that has not processed a network:
    there preparing may wait for the holder's lock and allocate.
*/
bool mayPrepareOnThisThread() noexcept;

} // namespace lattix::blocksize
