#pragma once

#include "lattix/core/NodeContainer.h"

namespace lattix::blocksize
{

/** The children of a frame container for a block whose levels the signal display shows. The
    nodes inside serial chains among them are listed too, depth first, so that each is metered
    on the frames it gets, as a direct child is; the peaks of the block are kept here and handed
    to the nodes once at its end.

    Made on the audio thread's stack for each metered block: it neither allocates nor locks. The
    child lists can't change during a block (changes wait for the holder's write lock, which
    processing excludes).
*/
class MeteredFrameChildren
{
public:
    static constexpr int maxNodes = 64;
    static constexpr int maxFrameChannels = 8;

    /** Lists the container's children for frames of that many channels (1 to 8). */
    MeteredFrameChildren (const NodeContainer& container, int numFrameChannels) noexcept;

    /** False when the container's own children are more than maxNodes: such a block is
        processed unmetered. When only the nodes inside its chains don't fit, the children
        alone are listed (and metered) and the chains run as a whole.
    */
    bool isComplete() const noexcept                    { return complete; }

    /** Runs the children on the frame as the container would, noting the largest magnitude
        each node got and gave. Audio thread.
    */
    void processFrame (FrameSamples& f) noexcept        { processRange (0, numNodes, f); }

    /** Hands every listed node the peaks of what it got and gave over the block. Audio thread. */
    void storePeaks() const noexcept;

private:
    // no initialisers: only the entries in use are set, for every block
    struct Entry
    {
        NodeBase* node;
        NodeBase::DirectFrame direct;
        int end;        // the index after the node's own nested entries
    };

    bool addChildren (const NodeContainer& c, bool expandChains) noexcept;
    void processRange (int begin, int end, FrameSamples& f) noexcept;
    void track (int index, int side, const FrameSamples& f) noexcept;

    Entry entries[maxNodes];
    float peaks[maxNodes][2][maxFrameChannels];
    int numNodes = 0;
    const int numChannels;
    bool complete = true;
};

} // namespace lattix::blocksize
