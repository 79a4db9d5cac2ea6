#include "engine/processors/base/ExternalDataHolder.h"

namespace kurn
{

void ExternalData::forEachType (const std::function<void (DataType)>& f)
{
    for (int i = 0; i < numDataTypes; ++i)
        f ((DataType) i);
}

juce::Identifier ExternalData::getNumIdentifier (DataType t)
{
    static const juce::Identifier numTables ("NumTables");
    static const juce::Identifier numSliderPacks ("NumSliderPacks");
    static const juce::Identifier numAudioFiles ("NumAudioFiles");
    static const juce::Identifier numFilters ("NumFilters");
    static const juce::Identifier numDisplayBuffers ("NumDisplayBuffers");

    switch (t)
    {
        case DataType::Table:               return numTables;
        case DataType::SliderPack:          return numSliderPacks;
        case DataType::AudioFile:           return numAudioFiles;
        case DataType::FilterCoefficients:  return numFilters;
        case DataType::DisplayBuffer:       return numDisplayBuffers;
        case DataType::numDataTypes:
        default:                            return {};
    }
}

} // namespace kurn
