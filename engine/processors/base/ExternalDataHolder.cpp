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

juce::String ExternalData::getDataTypeName (DataType t, bool plural)
{
    juce::String name;

    switch (t)
    {
        case DataType::Table:               name = "Table"; break;
        case DataType::SliderPack:          name = "SliderPack"; break;
        case DataType::AudioFile:           name = "AudioFile"; break;
        case DataType::FilterCoefficients:  name = "Filter"; break;
        case DataType::DisplayBuffer:       name = "DisplayBuffer"; break;
        case DataType::numDataTypes:
        default:                            return {};
    }

    return plural ? name + "s" : name;
}

} // namespace kurn
