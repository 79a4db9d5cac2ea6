#pragma once

#include "lattix/core/InterpretedNode.h"
#include "lattix/core/SerialNode.h"

#include <cmath>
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

    /** With a channel count of 1 or 2, a child that is a plain interpreted node is called
        straight through its object's frame function: its bypass flag is still read for every
        frame, the one indirect call through the node is saved.
    */
    explicit ChildSnapshot (const NodeContainer& c, int numFrameChannels = 0) noexcept
    {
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
                child = { n, nullptr, nullptr };

                if (typeid (*n) == typeid (InterpretedNode))
                {
                    auto& o = static_cast<InterpretedNode*> (n)->getOpaqueNode();

                    if (auto* f = o.getFrameFunction (numFrameChannels))
                    {
                        child.frameFunction = f;
                        child.object = o.getObjectPtr();
                    }
                }
            }
        }
    }

    void processFrame (FrameSamples& f) const noexcept
    {
        for (int i = 0; i < numChildren; ++i)
        {
            const auto& child = children[i];

            if (child.frameFunction == nullptr)
                child.node->processFrame (f);
            else if (! child.node->isBypassed())
                child.frameFunction (child.object, f.data);
        }
    }

    // no initialisers: the snapshot is made for every block, and only the entries in use are set
    struct Child
    {
        NodeBase* node;
        OpaqueNode::FrameFunction frameFunction;
        void* object;
    };

    Child children[maxChildren];
    int numChildren = 0;
    bool complete = true;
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
bool rePrepare (NodeBase& container, NodeSpecs specs);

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
