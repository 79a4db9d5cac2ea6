#pragma once

#include "engine/sampler/monolith/PemraMonolithInfo.h"

#include <juce_data_structures/juce_data_structures.h>

namespace orvo::benchmarks
{

/** The sample map of a monolith holding numSamples samples of equal length, one after the
    other, as the benchmarks write them.
*/
inline juce::ValueTree createMonolithMap (int numSamples, int fileLength, double sampleRate)
{
    juce::ValueTree sampleMap ("samplemap");

    for (int i = 0; i < numSamples; ++i)
    {
        juce::ValueTree sample ("sample");
        sample.setProperty (PemraMonolithInfo::monolithOffset, (juce::int64) i * fileLength, nullptr);
        sample.setProperty (PemraMonolithInfo::monolithLength, fileLength, nullptr);
        sample.setProperty (PemraMonolithInfo::sampleRateId, sampleRate, nullptr);
        sample.setProperty (PemraMonolithInfo::fileNameId, "sample" + juce::String (i) + ".wav", nullptr);
        sampleMap.appendChild (sample, nullptr);
    }

    return sampleMap;
}

} // namespace orvo::benchmarks
