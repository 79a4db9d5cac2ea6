/*
 * Runs a container's children in list order on one shared block or frame, so each child works on
 * what the one before it left there. The mono and stereo entry points wrap their samples in a
 * FrameSamples and end in processFrame(). The runner reads its container through `parent` without
 * a null check, so the constructor's initialise() call has to come before any processing.
 */
#include "lattix/core/SerialNode.h"

#include "lattix/core/DspNetwork.h"

namespace lattix
{

void SerialNode::DynamicSerialProcessor::process (BlockData& d) noexcept
{
    if (const auto m = parent->asNode()->getMeasuring(); m.any())
    {
        for (auto& w : parent->getNodeList())
            if (auto* n = w.get())
                n->processMeasured (d, m);

        return;
    }

    for (auto& w : parent->getNodeList())
        if (auto* n = w.get())
            n->process (d);
}

void SerialNode::DynamicSerialProcessor::processFrame (FrameSamples& f) noexcept
{
    for (auto& w : parent->getNodeList())
        if (auto* n = w.get())
            n->processFrame (f);
}

void SerialNode::DynamicSerialProcessor::processMonoFrame (float* s) noexcept
{
    FrameSamples f { 1, s };
    processFrame (f);
}

void SerialNode::DynamicSerialProcessor::processStereoFrame (float* s) noexcept
{
    FrameSamples f { 2, s };
    processFrame (f);
}

void SerialNode::DynamicSerialProcessor::processMonoOrStereoFrame (FrameSamples& f) noexcept
{
    if (f.numChannels == 1)
        processMonoFrame (f.data);
    else if (f.numChannels == 2)
        processStereoFrame (f.data);
}

void SerialNode::DynamicSerialProcessor::processStereoSamples (float& l, float& r) noexcept
{
    // The two references need not be neighbours in memory, so the frame is built in a local array
    // and copied back after the children have run.
    float frame[2] = { l, r };
    processStereoFrame (frame);
    l = frame[0];
    r = frame[1];
}

void SerialNode::DynamicSerialProcessor::handleOrvoEvent (orvo::OrvoEvent& e) noexcept
{
    for (auto& w : parent->getNodeList())
        if (auto* n = w.get())
            n->handleOrvoEvent (e);
}

void SerialNode::DynamicSerialProcessor::reset() noexcept
{
    for (auto& w : parent->getNodeList())
        if (auto* n = w.get())
            n->reset();
}

//==============================================================================
SerialNode::SerialNode (DspNetwork* n, const juce::ValueTree& d)
    : ContainerNode (n, d)
{
    auto props = getPropertyTree();

    // A stored IsVertical is kept; only a missing one gets the default `true`. It is added without
    // an undo manager, so that building a node leaves no undo step.
    if (! props.getChildWithProperty (PropertyIds::ID, PropertyIds::IsVertical.toString()).isValid())
    {
        juce::ValueTree p (PropertyIds::Property);
        p.setProperty (PropertyIds::ID, PropertyIds::IsVertical.toString(), nullptr);
        p.setProperty (PropertyIds::Value, true, nullptr);
        props.addChild (p, -1, nullptr);
    }

    obj.initialise (this);
}

SerialNode::~SerialNode() = default;

} // namespace lattix
