#include "lattix/nodes/math/MapNode.h"

namespace lattix::math
{

// Applies the mapping to whole channels and keeps the two derived values it needs, the input width
// and the scale, current. Every setter recomputes them through update, so processing does no
// division.
void map::process (BlockData& d) noexcept
{
    using FVO = juce::FloatVectorOperations;

    for (int c = 0; c < d.numChannels; ++c)
    {
        auto* s = d.channels[c];
        // Shifting first lets the clip work from zero. With input 0.2 to 0.6 and output 0 to 1,
        // 0.5 becomes 0.3, then 0.3 * 2.5 = 0.75.
        FVO::add (s, -inputStart, d.numSamples);
        FVO::clip (s, s, 0.0f, inputRange, d.numSamples);
        FVO::multiply (s, scale, d.numSamples);
        FVO::add (s, outputStart, d.numSamples);
    }
}

void map::update() noexcept
{
    inputRange = std::abs (inputEnd - inputStart);
    const auto width = inputEnd - inputStart;
    // Equal input bounds give scale 0 rather than a division by zero.
    scale = (outputEnd - outputStart) * (width != 0.0f ? 1.0f / width : 0.0f);
}

void map::createParameters (parameter::data::List& list)
{
    auto add = [&list] (const char* name, double defaultValue, parameter::ParameterCallback cb)
    {
        parameter::data p (name, ParameterRange (0.0, 1.0), defaultValue);
        p.callback = cb;
        list.add (p);
    };

    // map_editor reads these by index, 0 to 3, so the order must stay.
    add ("InputStart", 0.0, parameter::ParameterCallback::forMember<map, &map::setInputStart> (this));
    add ("InputEnd", 1.0, parameter::ParameterCallback::forMember<map, &map::setInputEnd> (this));
    add ("OutputStart", 0.0, parameter::ParameterCallback::forMember<map, &map::setOutputStart> (this));
    add ("OutputEnd", 1.0, parameter::ParameterCallback::forMember<map, &map::setOutputEnd> (this));
}

} // namespace lattix::math
