#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace orvo
{

/** The key and velocity range and the root key of one sample of a sample map, read from the
    sample's tree. The sample-map preview and the multi-dimensional sample-map provider use it.
*/
struct SampleMappingRange
{
    SampleMappingRange() = default;

    /** Reads "LoKey", "HiKey", "LoVel", "HiVel" and "Root" (0 when absent). */
    explicit SampleMappingRange (const juce::ValueTree& sample);

    juce::int8 loKey = 0;
    juce::int8 hiKey = 0;
    juce::int8 loVel = 0;
    juce::int8 hiVel = 0;
    juce::int8 root = 0;
};

} // namespace orvo
