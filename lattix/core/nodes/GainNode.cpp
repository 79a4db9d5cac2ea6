#include "lattix/core/nodes/GainNode.h"

namespace lattix::core
{

GainNode::GainNode (DspNetwork* n, const juce::ValueTree& d)
    : NodeBase (n, d)
{
    auto parameterTree = getParameterTree();
    auto pt = parameterTree.getChildWithProperty (PropertyIds::ID, "Gain");

    if (! pt.isValid())
    {
        pt = juce::ValueTree (PropertyIds::Parameter);
        pt.setProperty (PropertyIds::ID, "Gain", nullptr);
        ParameterRange (minusInfinityDb, 0.0, 0.1, 1.0).storeToTree (pt, nullptr);
        pt.setProperty (PropertyIds::Value, 0.0, nullptr);
        pt.setProperty (PropertyIds::DefaultValue, 0.0, nullptr);
        parameterTree.addChild (pt, -1, nullptr);
    }

    auto* p = new Parameter (this, pt);
    addParameter (p);
    p->setDynamicParameter (parameter::dynamic_base::createForTree (pt, parameter::ParameterCallback::forMember<GainNode, &GainNode::setGain> (this)));
}

void GainNode::setGain (double decibels) noexcept
{
    gain.store (decibels <= minusInfinityDb ? 0.0f : juce::Decibels::decibelsToGain ((float) decibels, (float) minusInfinityDb));
}

void GainNode::process (BlockData& d)
{
    if (isBypassed())
        return;

    const auto g = gain.load();

    for (int c = 0; c < d.numChannels; ++c)
        juce::FloatVectorOperations::multiply (d.channels[c], g, d.numSamples);
}

void GainNode::processFrame (FrameSamples& f)
{
    if (isBypassed())
        return;

    const auto g = gain.load();

    for (int c = 0; c < f.numChannels; ++c)
        f.data[c] *= g;
}

} // namespace lattix::core
