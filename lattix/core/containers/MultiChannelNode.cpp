/*
 * Shares the channels out among the children, each working in place on its own neighbouring group.
 * prepare fixes the group size; process then goes by the channel count each child holds,
 * processFrame by the stored ranges.
 */
#include "lattix/core/containers/MultiChannelNode.h"

#include "lattix/core/DspNetwork.h"

namespace lattix
{

NodeBase* MultiChannelNode::createNode (DspNetwork* n, juce::ValueTree d)
{
    return createWithListeners<MultiChannelNode> (n, d);
}

void MultiChannelNode::prepare (PrepareSpecs specs)
{
    // Cleared first, so an error from an earlier attempt doesn't outlast a setup that now works.
    if (auto* network = getRootNetwork())
        network->getErrorHandler().removeError (this, Error::AllRemovable);

    int numChildren = 0;

    for (auto& w : getNodeList())
        if (w.get() != nullptr)
            ++numChildren;

    const int c = specs.numChannels;

    if (c < numChildren)
        Error::throwError (Error::TooManyChildNodes, c, numChildren);

    // Five channels for two children give two each, and the fifth reaches no child. Without
    // children the count is 1, which avoids a division by zero.
    const int channelsPerChild = numChildren > 0 ? juce::jmax (1, c / numChildren) : 1;

    NodeBase::prepare (specs);
    containerSpecs = specs;   // the children are prepared here with their share of the channels

    PrepareSpecs childSpecs = specs;
    childSpecs.sampleRate = getChildSampleRate();
    childSpecs.blockSize = getChildBlockSize();
    childSpecs.numChannels = channelsPerChild;

    // Slots not filled below stay empty, and processFrame skips empty ranges.
    channelRanges.fill ({});

    int start = 0, index = 0;

    for (auto& w : getNodeList())
    {
        auto* child = w.get();

        if (child == nullptr)
            continue;

        if (index >= maxChildren)
            break;

        child->prepare (childSpecs);
        channelRanges[(size_t) index++] = { start, start + channelsPerChild };
        start += channelsPerChild;
    }
}

void MultiChannelNode::process (BlockData& d)
{
    float* pointers[BlockData::maxChannels];
    int first = 0;
    const auto measuring = getMeasuring();

    for (auto& w : getNodeList())
    {
        auto* child = w.get();

        if (child == nullptr)
            continue;

        const int m = child->getCurrentSpecs().numChannels;

        // The group must fit both the pointer array and the channels this block really has, which
        // may be fewer than prepared.
        if (m > 0 && m <= BlockData::maxChannels && first + m <= d.numChannels)
        {
            for (int i = 0; i < m; ++i)
                pointers[i] = d.channels[first + i];

            BlockData cd { pointers, d.events, d.numSamples, d.numEvents, m };

            // each child's levels are those of its own channels
            child->processMeasured (cd, measuring);
        }

        // Advances for a skipped child too, so those after it keep their own channels.
        first += m;
    }
}

void MultiChannelNode::processFrame (FrameSamples& f)
{
    int index = 0;

    for (auto& w : getNodeList())
    {
        if (index >= maxChildren)
            break;

        auto range = channelRanges[(size_t) index++];
        auto* child = w.get();

        if (child == nullptr || range.isEmpty() || range.getEnd() > f.numChannels)
            continue;

        // Points into the caller's frame, so the child's result lands there without copying: a
        // range of 2 to 4 covers the third and fourth samples.
        FrameSamples cf { range.getLength(), f.data + range.getStart() };
        child->processFrame (cf);
    }
}

void MultiChannelNode::handleOrvoEvent (orvo::OrvoEvent& e)
{
    forEachChild ([&e] (NodeBase& n)
    {
        // Each child gets a fresh copy, so changes made by one reach neither its siblings nor the
        // caller.
        auto copy = e;
        n.handleOrvoEvent (copy);
    });
}

} // namespace lattix
