#pragma once

#include "engine/foundation/compression/ZDictionary.h"

#include <juce_data_structures/juce_data_structures.h>

namespace zstd
{

/** Samples of one kind of data, concatenated, with the size of each in order: what the zstd
    dictionary trainer reads. Made by one of the createSampleSet overloads.
*/
struct SampleSet
{
    juce::MemoryBlock data;
    juce::Array<size_t> sizes;
};

/** The limits of a sample set: it stops after this many samples, or after the first sample
    that takes its data above the byte limit of its kind (that sample is kept).
*/
namespace sampleLimits
{
    inline constexpr int maxNumSamples = 200;
    inline constexpr size_t maxFileBytes = 4000000;
    inline constexpr size_t maxValueTreeBytes = 1000000;
    inline constexpr size_t maxMemoryBlockBytes = 2000000;
}

/** Every string as UTF-8 with its terminating zero; no limits. */
SampleSet createSampleSet (const juce::Array<juce::String>& samples);

/** Each file's bytes as they are; an unreadable file gives an empty sample. */
SampleSet createSampleSet (const juce::Array<juce::File>& samples);

/** Each tree in the binary form of juce::ValueTree::writeToStream. */
SampleSet createSampleSet (const juce::Array<juce::ValueTree>& samples);

/** Each block's raw bytes. */
SampleSet createSampleSet (const juce::Array<juce::MemoryBlock>& samples);

/** Trains a dictionary into the buffer with the fixed cover parameters. Returns the
    dictionary's size or a zstd error code (test it with ZSTD_isError).
*/
size_t trainDictionary (void* dictionaryBuffer, size_t capacity, const SampleSet& samples);

/** Trains a dictionary from the files below the folder that match the wildcard and returns
    it as C++ source: "static const unsigned char dictionary[] = { ... };".

    Files are taken in the order of their paths so that the same folder always gives the same
    dictionary. Throws a juce::String with zstd's error name when training fails.
*/
juce::String createDictionaryCode (const juce::File& folder,
                                   const juce::String& wildcard,
                                   size_t capacity = ZDictionary<juce::File>::defaultCapacity);

/** The source text of a dictionary's bytes, as createDictionaryCode writes it. */
juce::String writeDictionaryAsCode (const void* dictionary, size_t size);

} // namespace zstd
