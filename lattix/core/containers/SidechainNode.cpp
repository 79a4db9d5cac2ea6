/*
 * Gives the children a block of twice the width: the first half points at the caller's channels,
 * the second at a cleared scratch buffer. Work on the first half is therefore in place and needs
 * no copy back.
 */
#include "lattix/core/containers/SidechainNode.h"

namespace lattix
{

NodeBase* SidechainNode::createNode (DspNetwork* n, juce::ValueTree d)
{
    return createWithListeners<SidechainNode> (n, d);
}

void SidechainNode::prepare (PrepareSpecs specs)
{
    if (specs.blockSize != 1)
    {
        const auto size = (size_t) juce::jmax (0, specs.blockSize) * (size_t) juce::jmax (0, specs.numChannels);

        if (sidechainBuffer.size() < size)
            sidechainBuffer.assign (size, 0.0f);
    }
    else
    {
        std::vector<float>().swap (sidechainBuffer);
    }

    NodeBase::prepare (specs);
    // Doubled after the base call, so this node keeps the outer channel count and the container
    // gets the wide one.
    specs.numChannels *= 2;
    prepareContainer (specs);
}

void SidechainNode::process (BlockData& d)
{
    const int n = d.numSamples;
    const int c = d.numChannels;

    if (n <= 0 || 2 * c > BlockData::maxChannels || (size_t) n * (size_t) c > sidechainBuffer.size())
        return;

    float* pointers[BlockData::maxChannels];

    for (int ch = 0; ch < c; ++ch)
    {
        pointers[ch] = d.channels[ch];
        // The silent channels are packed n samples apart, following the current block's length,
        // not the prepared one.
        pointers[c + ch] = sidechainBuffer.data() + ch * n;
        juce::FloatVectorOperations::clear (pointers[c + ch], n);
    }

    BlockData wide { pointers, d.events, n, d.numEvents, 2 * c };
    obj.process (wide);
}

} // namespace lattix
