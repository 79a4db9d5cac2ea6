/*
 * Turns the mapping properties of a sample tree into small signed integers, so that code can
 * compare ranges without property lookups.
 */
#include "engine/sampler/monolith/SampleMappingRange.h"

namespace orvo
{

SampleMappingRange::SampleMappingRange (const juce::ValueTree& sample)
{
    static const juce::Identifier loKeyId ("LoKey"), hiKeyId ("HiKey"), loVelId ("LoVel"), hiVelId ("HiVel"), rootId ("Root");

    const auto read = [&sample] (const juce::Identifier& id)
    {
        // Keys and velocities of 0 to 127 fit in eight signed bits.
        return (juce::int8) (int) sample.getProperty (id, 0);
    };

    loKey = read (loKeyId);
    hiKey = read (hiKeyId);
    loVel = read (loVelId);
    hiVel = read (hiVelId);
    root = read (rootId);
}

} // namespace orvo
