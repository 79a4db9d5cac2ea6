#include "lattix/core/nodes/GainNode.h"

#include "lattix/core/VoiceIndexHandler.h"

namespace lattix::core
{

GainNode::GainNode (DspNetwork* n, const juce::ValueTree& d, bool isPolyphonic)
    : NodeBase (n, d),
      polyphonic (isPolyphonic)
{
    for (auto& g : gains)
        g.store (1.0f);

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

int GainNode::getCurrentVoice() const noexcept
{
    if (! polyphonic || lastSpecs.voiceIndex == nullptr)
        return -1;

    const auto v = lastSpecs.voiceIndex->getVoiceIndex();
    return juce::isPositiveAndBelow (v, maxVoices) ? v : -1;
}

float GainNode::getLinearGain() const noexcept
{
    return gains[(size_t) juce::jmax (0, getCurrentVoice())].load();
}

void GainNode::setGain (double decibels) noexcept
{
    const auto g = decibels <= minusInfinityDb ? 0.0f : juce::Decibels::decibelsToGain ((float) decibels, (float) minusInfinityDb);
    const auto voice = getCurrentVoice();

    if (voice >= 0)
    {
        gains[(size_t) voice].store (g);
        return;
    }

    for (int i = 0; i < (polyphonic ? maxVoices : 1); ++i)
        gains[(size_t) i].store (g);
}

void GainNode::process (BlockData& d)
{
    if (isBypassed())
        return;

    const auto g = getLinearGain();

    for (int c = 0; c < d.numChannels; ++c)
        juce::FloatVectorOperations::multiply (d.channels[c], g, d.numSamples);
}

void GainNode::processFrame (FrameSamples& f)
{
    if (isBypassed())
        return;

    const auto g = getLinearGain();

    for (int c = 0; c < f.numChannels; ++c)
        f.data[c] *= g;
}

} // namespace lattix::core
