/*
 * Measures the signal at a network node without altering it. Preparation stores the specs and
 * checks the MIDI context, processing stores a time stamp and channel peaks, and the getters hand
 * the results out.
 */
#include "lattix/nodes/analysis/SpecNode.h"

#include "engine/foundation/runtime_target/NodeTraitRegistry.h"
#include "lattix/core/Error.h"
#include "lattix/core/NetworkErrorHandler.h"

namespace lattix::analyse
{

SpecNode::SpecNode (DspNetwork* n, const juce::ValueTree& d)
    : NodeBase (n, d)
{
    for (auto& p : peaks)
        p.store (0.0f);
}

NodeBase* SpecNode::createNode (DspNetwork* n, juce::ValueTree d)
{
    NodeTraitRegistry::addNodeToTrait (getStaticId(), "UncompileableNode");
    return new SpecNode (n, d);
}

void SpecNode::prepare (PrepareSpecs newSpecs)
{
    specs = newSpecs;

    try
    {
        NetworkErrorHandler::checkMidiContext (this);
        midiContextValid.store (true);
    }
    catch (const Error&)
    {
        // The Error stops here, so a failed check doesn't abort the preparation.
        midiContextValid.store (false);
    }
}

void SpecNode::process (BlockData& d)
{
    lastProcessTime.store (juce::Time::getMillisecondCounter(), std::memory_order_relaxed);

    // Channels beyond the block's count keep their previous peak until reset().
    for (int c = 0; c < juce::jmin (d.numChannels, maxChannels); ++c)
    {
        if (d.numSamples <= 0)
        {
            storePeak (c, 0.0f);
            continue;
        }

        const auto range = juce::FloatVectorOperations::findMinAndMax (d.channels[c], d.numSamples);
        // The peak is a magnitude: a block ranging from -0.8 to 0.5 stores 0.8.
        storePeak (c, juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd())));
    }
}

void SpecNode::processFrame (FrameSamples& f)
{
    lastProcessTime.store (juce::Time::getMillisecondCounter(), std::memory_order_relaxed);

    // Each frame replaces the peaks, so they hold the latest frame, not a maximum over several.
    for (int c = 0; c < juce::jmin (f.numChannels, maxChannels); ++c)
        storePeak (c, std::abs (f[c]));
}

void SpecNode::reset()
{
    for (auto& p : peaks)
        p.store (0.0f, std::memory_order_relaxed);
}

float SpecNode::getPeak (int channel) const noexcept
{
    return juce::isPositiveAndBelow (channel, maxChannels) ? peaks[(size_t) channel].load (std::memory_order_relaxed) : 0.0f;
}

} // namespace lattix::analyse
