#include "lattix/nodes/jdsp/JChorus.h"

namespace lattix::jdsp
{

void jchorus::prepare (NodeSpecs specs)
{
    numChannels = juce::jlimit (0, (int) BlockData::maxChannels, specs.numChannels);

    if (numChannels > 0 && specs.sampleRate > 0.0)
        chorus.prepare ({ specs.sampleRate, (juce::uint32) juce::jmax (1, specs.blockSize), (juce::uint32) numChannels });
    else
        numChannels = 0;
}

void jchorus::process (BlockData& d) noexcept
{
    const auto n = juce::jmin (numChannels, d.numChannels);

    if (n == 0 || d.numSamples == 0)
        return;

    juce::dsp::AudioBlock<float> block (d.channels, (size_t) n, (size_t) d.numSamples);
    chorus.process (juce::dsp::ProcessContextReplacing<float> (block));
}

void jchorus::processMonoFrame (float& s) noexcept
{
    if (numChannels != 1)
        return;

    float* ch[1] = { &s };
    juce::dsp::AudioBlock<float> block (ch, 1, 1);
    chorus.process (juce::dsp::ProcessContextReplacing<float> (block));
}

void jchorus::processStereoFrame (float& l, float& r) noexcept
{
    if (numChannels != 2)
        return;

    float* ch[2] = { &l, &r };
    juce::dsp::AudioBlock<float> block (ch, 2, 1);
    chorus.process (juce::dsp::ProcessContextReplacing<float> (block));
}

void jchorus::createParameters (parameter::data::List& list)
{
    using Self = jchorus;

    const auto add = [&] (const char* name, ParameterRange r, double defaultValue, const char* converter, parameter::ParameterCallback cb)
    {
        parameter::data d (name, r, defaultValue);
        d.callback = cb;
        d.converter = converter;
        list.add (d);
    };

    add ("CentreDelay", ParameterRange (0.0, 100.0), 7.0, "Time", parameter::ParameterCallback::forMember<Self, &Self::setCentreDelay> (this));
    add ("Depth", ParameterRange (0.0, 1.0), 0.25, "NormalizedPercentage", parameter::ParameterCallback::forMember<Self, &Self::setDepth> (this));
    add ("Feedback", ParameterRange (-1.0, 1.0), 0.0, "NormalizedPercentage", parameter::ParameterCallback::forMember<Self, &Self::setFeedback> (this));
    add ("Rate", ParameterRange (0.0, 100.0, 0.0, (double) (float) (std::log (0.5) / std::log (0.1))), 1.0, "Frequency",
         parameter::ParameterCallback::forMember<Self, &Self::setRate> (this));
    add ("Mix", ParameterRange (0.0, 1.0), 0.5, "NormalizedPercentage", parameter::ParameterCallback::forMember<Self, &Self::setMix> (this));
}

} // namespace lattix::jdsp
