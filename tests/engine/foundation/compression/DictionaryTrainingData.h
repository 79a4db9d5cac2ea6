#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace orvo::testing
{

/** Makes synthetic but realistic samples of the four kinds of data that the built-in zstd
    dictionaries serve, so that the dictionaries can be trained again and their benefit checked.

    Each sample is the bytes the compressor sees at run time: module-tree presets, sample maps
    and the external-files tree as binary value trees, user presets as their XML text.
*/
struct DictionaryTrainingData
{
    enum class Kind
    {
        sampleMap,
        externalFiles,
        modulePreset,
        userPreset
    };

    /** One built-in dictionary: what it is trained from and where its source goes. */
    struct Dictionary
    {
        Kind kind;
        const char* providerName;   // class name in namespace orvo
        const char* sourceFileName; // below engine/foundation/compression/dictionaries/
        size_t capacity;
    };

    static const std::array<Dictionary, 4> dictionaries;

    static juce::ValueTree createSampleMap (juce::Random& random);
    static juce::ValueTree createExternalFiles (juce::Random& random);
    static juce::ValueTree createModulePreset (juce::Random& random);
    static juce::ValueTree createUserPreset (juce::Random& random);

    /** One sample of the kind, in the form the compressor sees at run time. */
    static juce::MemoryBlock createSample (Kind kind, juce::Random& random);

    /** Writes the given number of samples as files into the folder. */
    static void writeTrainingSet (Kind kind, const juce::File& folder, int numSamples, juce::int64 seed);
};

} // namespace orvo::testing
