/*
 * Walks through a block's events, running the children on the samples before each event and then
 * handing them the event.
 */
#include "lattix/core/containers/MidiChainNode.h"

#include "lattix/core/DspNetwork.h"

namespace lattix
{

NodeBase* MidiChainNode::createNode (DspNetwork* n, juce::ValueTree d)
{
    return createWithListeners<MidiChainNode> (n, d);
}

void MidiChainNode::prepare (PrepareSpecs specs)
{
    // Both checks come before anything is prepared, so a rejected call leaves the children as they
    // were.
    if (specs.blockSize == 1)
        Error::throwError (Error::IllegalFrameCall);

    if (auto* n = getRootNetwork())
        if (specs.sampleRate != n->getSampleRate())
            Error::throwError (Error::SampleRateMismatch, (int) n->getSampleRate(), (int) specs.sampleRate);

    NodeBase::prepare (specs);
    prepareContainer (specs);
}

void MidiChainNode::process (BlockData& d)
{
    if (isBypassed() || d.numEvents == 0)
    {
        obj.process (d);
        return;
    }

    float* pointers[BlockData::maxChannels];
    const int numChannels = juce::jmin (d.numChannels, (int) BlockData::maxChannels);
    BlockData full = d;
    full.numChannels = numChannels;

    int pos = 0;

    for (int i = 0; i < d.numEvents; ++i)
    {
        auto& e = d.events[i];

        if (e.isIgnored())
            continue;

        // Events at 100 and 300 in a block of 512 give chunks of 100, 200 and 212 samples. A time
        // stamp beyond the block counts as its end, and two events at one position give no empty
        // chunk between them.
        const auto t = juce::jlimit (0, d.numSamples, e.getTimeStamp());
        const auto length = juce::jmin (d.numSamples - pos, t - pos);

        if (length > 0)
        {
            auto chunk = full.withOffset (pointers, pos, length);
            obj.process (chunk);
            pos += length;
        }

        obj.handleOrvoEvent (e);
        // An event earlier than the position reached must not move it back, or samples would be
        // processed twice.
        pos = juce::jmax (pos, t);
    }

    if (pos < d.numSamples)
    {
        auto chunk = full.withOffset (pointers, pos, d.numSamples - pos);
        obj.process (chunk);
    }
}

} // namespace lattix
