/*
 * Turns dictionary bytes into the digested forms zstd works with: the MemoryBlock form does so in
 * its constructor, the File form in setTrainedSize(), once its buffer has been filled.
 */
#include "engine/foundation/compression/ZDictionary.h"

namespace zstd
{

ZDictionary<juce::MemoryBlock>::ZDictionary (const juce::MemoryBlock& dictionaryBytes, Use use)
    : bytes (dictionaryBytes)
{
    if (use == Use::compression)
        compressionDictionary = ZSTD_createCDict (bytes.getData(), bytes.getSize(), compressionDictionaryLevel);
    else
        decompressionDictionary = ZSTD_createDDict (bytes.getData(), bytes.getSize());
}

ZDictionary<juce::MemoryBlock>::~ZDictionary()
{
    // At least one of the two is null here, and zstd ignores a null dictionary when freeing.
    ZSTD_freeCDict (compressionDictionary);
    ZSTD_freeDDict (decompressionDictionary);
}

//==============================================================================
ZDictionary<juce::File>::ZDictionary (size_t capacity)
    : buffer (capacity, true),
      size (capacity)
{
}

ZDictionary<juce::File>::~ZDictionary()
{
    ZSTD_freeCDict (compressionDictionary);
    ZSTD_freeDDict (decompressionDictionary);
}

void ZDictionary<juce::File>::setTrainedSize (size_t trainedSize)
{
    jassert (trainedSize <= size);
    size = trainedSize;

    // A repeated call replaces the earlier digest. With a capacity of 102400 and a trained size of
    // 3000, the digest covers the first 3000 bytes.
    ZSTD_freeCDict (compressionDictionary);
    compressionDictionary = ZSTD_createCDict (buffer.get(), size, ZDictionary<juce::MemoryBlock>::compressionDictionaryLevel);
}

} // namespace zstd
