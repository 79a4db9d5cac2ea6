/*
 * Feeds one input to several children and sums their results into the caller's signal. The first
 * child works in place on that signal; the others work on copies of the input, which are then
 * added. Blocks use two buffers allocated in prepare, so process needs an earlier prepare, while
 * the frame methods keep their copies on the stack.
 */
#include "lattix/core/containers/SplitNode.h"

namespace lattix
{

NodeBase* SplitNode::createNode (DspNetwork* n, juce::ValueTree d)
{
    return createWithListeners<SplitNode> (n, d);
}

void SplitNode::prepare (PrepareSpecs specs)
{
    NodeBase::prepare (specs);
    prepareContainer (specs);

    if (specs.blockSize > 0)
    {
        // At 512 samples and 2 channels this is 1024 floats. Both buffers get the same size, so
        // process checks only one of them.
        const auto size = (size_t) specs.blockSize * (size_t) juce::jmax (1, specs.numChannels);

        // only grows, so that a smaller re-preparation keeps what the audio thread may still use
        if (originalBuffer.size() < size)
        {
            originalBuffer.assign (size, 0.0f);
            workBuffer.assign (size, 0.0f);
        }
    }
}

void SplitNode::process (BlockData& d)
{
    if (isBypassed() || originalBuffer.empty())
        return;

    const int n = d.numSamples;
    const int c = d.numChannels;

    // A block larger than the prepared size passes through unchanged instead of overrunning the
    // buffers.
    if (n <= 0 || c > BlockData::maxChannels || (size_t) n * (size_t) c > originalBuffer.size())
        return;

    float* workChannels[BlockData::maxChannels];

    for (int ch = 0; ch < c; ++ch)
    {
        // Channels are packed by the actual block length: with n = 64, channel 1 starts at 64. The
        // input must be saved before the first child overwrites it.
        juce::FloatVectorOperations::copy (originalBuffer.data() + ch * n, d.channels[ch], n);
        workChannels[ch] = workBuffer.data() + ch * n;
    }

    bool first = true;
    const auto measuring = getMeasuring();

    for (auto& w : getNodeList())
    {
        auto* child = w.get();

        if (child == nullptr || child->isBypassed())
            continue;

        // If no child runs, the flag stays set and the block keeps its dry input.
        if (first)
        {
            child->processMeasured (d, measuring);

            first = false;
            continue;
        }

        // Refilled for each further child, because the previous one left its output here.
        juce::FloatVectorOperations::copy (workBuffer.data(), originalBuffer.data(), n * c);

        BlockData wd { workChannels, d.events, n, d.numEvents, c };

        child->processMeasured (wd, measuring);

        for (int ch = 0; ch < c; ++ch)
            juce::FloatVectorOperations::add (d.channels[ch], workChannels[ch], n);
    }
}

void SplitNode::processFrame (FrameSamples& f)
{
    // Other channel counts leave the frame untouched.
    if (f.numChannels == 1)
        processMonoFrame (f.data[0]);
    else if (f.numChannels == 2)
        processStereoFrame (f.data[0], f.data[1]);
}

void SplitNode::processMonoFrame (float& s)
{
    if (isBypassed())
        return;

    // With input 0.5 and two children of gain 2 and 3, s becomes 1.0, then 1.0 + 1.5 = 2.5.
    const float original = s;
    bool first = true;

    for (auto& w : getNodeList())
    {
        if (auto* child = w.get())
        {
            if (first)
            {
                child->processMonoFrame (s);
                first = false;
            }
            else
            {
                float copy = original;
                child->processMonoFrame (copy);
                s += copy;
            }
        }
    }
}

void SplitNode::processStereoFrame (float& l, float& r)
{
    if (isBypassed())
        return;

    const float originalL = l, originalR = r;
    bool first = true;

    for (auto& w : getNodeList())
    {
        if (auto* child = w.get())
        {
            if (first)
            {
                child->processStereoFrame (l, r);
                first = false;
            }
            else
            {
                float cl = originalL, cr = originalR;
                child->processStereoFrame (cl, cr);
                l += cl;
                r += cr;
            }
        }
    }
}

void SplitNode::handleOrvoEvent (orvo::OrvoEvent& e)
{
    if (isBypassed())
        return;

    forEachChild ([&e] (NodeBase& n)
    {
        // Each child gets its own copy, so its changes to the event reach neither its siblings nor
        // the caller.
        auto copy = e;
        n.handleOrvoEvent (copy);
    });
}

} // namespace lattix
