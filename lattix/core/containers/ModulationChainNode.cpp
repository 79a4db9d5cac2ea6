/*
 * Runs the children on a cleared one-channel buffer instead of the audio, which is never written
 * to. prepare chooses between frame mode, at the full rate, and block mode, at an eighth of it,
 * and sizes the buffer that process uses.
 */
#include "lattix/core/containers/ModulationChainNode.h"

#include "lattix/core/DspNetwork.h"

namespace lattix
{

NodeBase* ModulationChainNode::createNode (DspNetwork* n, juce::ValueTree d)
{
    return createWithListeners<ModulationChainNode> (n, d);
}

int ModulationChainNode::getChildBlockSize() const
{
    if (frameMode)
        return containerSpecs.blockSize;

    return juce::jmax (1, containerSpecs.blockSize / downsamplingFactor);
}

double ModulationChainNode::getChildSampleRate() const
{
    // The factor 0.125 has to match downsamplingFactor: 48000 Hz becomes 6000 Hz.
    return frameMode ? containerSpecs.sampleRate : containerSpecs.sampleRate * 0.125;
}

void ModulationChainNode::prepare (PrepareSpecs specs)
{
    // Set before the children are prepared, because their block size and sample rate depend on it.
    frameMode = specs.blockSize == 1;
    specs.numChannels = 1;

    if (auto* n = getRootNetwork())
        if (specs.sampleRate != n->getSampleRate())
            Error::throwError (Error::SampleRateMismatch, (int) n->getSampleRate(), (int) specs.sampleRate);

    NodeBase::prepare (specs);
    prepareContainer (specs);

    if (! frameMode)
    {
        const auto needed = (size_t) juce::jmax (1, specs.blockSize / downsamplingFactor);

        if (modBuffer.size() < needed)
            modBuffer.assign (needed, 0.0f);
    }
}

void ModulationChainNode::process (BlockData& d)
{
    if (isBypassed())
        return;

    // Whole division: 100 samples give 12 control values. The buffer's size is the upper limit, so
    // a block longer than prepared can't overrun it.
    const auto n = juce::jmin ((int) modBuffer.size(), d.numSamples / downsamplingFactor);

    // Reached by blocks under 8 samples; the children still get their events.
    if (n <= 0)
    {
        // children still see a block, of no samples
        float* channels[1] = { modBuffer.empty() ? nullptr : modBuffer.data() };
        BlockData md { channels, d.events, 0, d.numEvents, 1 };
        obj.process (md);
        return;
    }

    // Without this the children would start from the previous block's result.
    juce::FloatVectorOperations::clear (modBuffer.data(), n);
    float* channels[1] = { modBuffer.data() };
    BlockData md { channels, d.events, n, d.numEvents, 1 };
    obj.process (md);
}

void ModulationChainNode::processFrame (FrameSamples&)
{
    if (isBypassed())
        return;

    float value = 0.0f;
    FrameSamples f { 1, &value };
    obj.processFrame (f);
}

} // namespace lattix
