#include "lattix/nodes/fx/ReverbNode.h"

namespace lattix::fx
{

reverb::reverb()
{
    juce::Reverb::Parameters p;
    p.roomSize = 0.5f;
    p.damping = 0.5f;
    p.wetLevel = 0.33f;
    p.dryLevel = 0.4f;
    p.width = 1.0f;
    p.freezeMode = 0.0f;
    r.setParameters (p);
    r.setSampleRate (44100.0);

    p.dryLevel = 0.0f;
    r.setParameters (p);
}

void reverb::process (BlockData& d) noexcept
{
    if (d.numChannels >= 2)
        r.processStereo (d.channels[0], d.channels[1], d.numSamples);
    else if (d.numChannels == 1)
        r.processMono (d.channels[0], d.numSamples);
}

void reverb::setDamping (double v) noexcept
{
    auto p = r.getParameters();
    p.damping = (float) juce::jlimit (0.0, 1.0, v);
    r.setParameters (p);
}

void reverb::setWidth (double v) noexcept
{
    auto p = r.getParameters();
    p.width = (float) juce::jlimit (0.0, 1.0, v);
    r.setParameters (p);
}

void reverb::setSize (double v) noexcept
{
    auto p = r.getParameters();
    p.roomSize = (float) juce::jlimit (0.0, 1.0, v);
    r.setParameters (p);
}

void reverb::createParameters (parameter::data::List& list)
{
    using Self = reverb;

    const auto add = [&] (const char* name, parameter::ParameterCallback cb)
    {
        parameter::data d (name, ParameterRange (0.0, 1.0), 0.5);
        d.callback = cb;
        d.converter = "NormalizedPercentage";
        list.add (d);
    };

    add ("Damping", parameter::ParameterCallback::forMember<Self, &Self::setDamping> (this));
    add ("Width", parameter::ParameterCallback::forMember<Self, &Self::setWidth> (this));
    add ("Size", parameter::ParameterCallback::forMember<Self, &Self::setSize> (this));
}

} // namespace lattix::fx
