#pragma once

#include <juce_core/juce_core.h>

#include <zstd.h>

namespace zstd
{

/** A digested zstd dictionary, shared by reference count.

    The MemoryBlock form serves compressors: it keeps a copy of the provider's bytes and the
    one digested form its compressor needs. The File form is the trainer's buffer: a dictionary
    trained from a folder of files.
*/
template <typename DataType>
class ZDictionary;

//==============================================================================
template <>
class ZDictionary<juce::MemoryBlock>  : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ZDictionary>;

    /** Which digested form the dictionary holds. */
    enum class Use
    {
        compression,
        decompression
    };

    /** The digested compression form is always made at this level, whatever the compressor's. */
    static constexpr int compressionDictionaryLevel = 19;

    ZDictionary (const juce::MemoryBlock& dictionaryBytes, Use use);
    ~ZDictionary() override;

    /** Null unless this dictionary was made for compression. */
    const ZSTD_CDict* getCompressionDictionary() const noexcept      { return compressionDictionary; }

    /** Null unless this dictionary was made for decompression. */
    const ZSTD_DDict* getDecompressionDictionary() const noexcept    { return decompressionDictionary; }

private:
    juce::MemoryBlock bytes;
    ZSTD_CDict* compressionDictionary = nullptr;
    ZSTD_DDict* decompressionDictionary = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZDictionary)
};

//==============================================================================
template <>
class ZDictionary<juce::File>  : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ZDictionary>;

    /** The trainer's buffer size unless a caller asks for another. */
    static constexpr size_t defaultCapacity = 102400;

    /** Allocates a zeroed buffer of the given capacity. */
    explicit ZDictionary (size_t capacity = defaultCapacity);
    ~ZDictionary() override;

    void* getBuffer() noexcept                      { return buffer.get(); }
    const juce::uint8* getData() const noexcept     { return buffer.get(); }

    /** The capacity until training finished, then the trained dictionary's size. */
    size_t getSize() const noexcept                 { return size; }

    /** Stores the trained size and digests the trained bytes for compression. */
    void setTrainedSize (size_t trainedSize);

    const ZSTD_CDict* getCompressionDictionary() const noexcept      { return compressionDictionary; }

private:
    juce::HeapBlock<juce::uint8> buffer;
    size_t size;
    ZSTD_CDict* compressionDictionary = nullptr;
    ZSTD_DDict* decompressionDictionary = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZDictionary)
};

} // namespace zstd
