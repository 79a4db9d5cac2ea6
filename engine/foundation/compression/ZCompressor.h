#pragma once

#include "engine/foundation/compression/DictionaryProviderBase.h"
#include "engine/foundation/compression/ZDictionary.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <type_traits>

namespace zstd
{

/** The failure texts of the compressors, besides zstd's own error names. */
namespace errors
{
    inline constexpr const char* writingToMemoryFailed = "Writing to memory failed";
    inline constexpr const char* creationFromMemoryFailed = "Creation from memory failed";
    inline constexpr const char* cantResolveContentSize = "Can't resolve content size";
    inline constexpr const char* stringAsTargetForValue = "Can't use String as target for Value";
    inline constexpr const char* outOfMemory = "Out of memory";
    inline constexpr const char* contentSizeTooLarge = "Content size is too large";
}

/** How each of the four object kinds becomes bytes and is made from bytes. Only these four
    kinds are accepted by the compressors; any other type fails to compile.
*/
namespace objects
{
    bool writeToStream (const juce::File& source, juce::MemoryOutputStream& stream);
    bool writeToStream (const juce::String& source, juce::MemoryOutputStream& stream);
    bool writeToStream (const juce::ValueTree& source, juce::MemoryOutputStream& stream);
    bool writeToStream (const juce::MemoryBlock& source, juce::MemoryOutputStream& stream);

    /** Each leaves the target unchanged when it fails (a file may be partly written). */
    bool createFromMemory (const juce::MemoryBlock& data, const juce::File& target);
    bool createFromMemory (const juce::MemoryBlock& data, juce::String& target);
    bool createFromMemory (const juce::MemoryBlock& data, juce::ValueTree& target);
    bool createFromMemory (const juce::MemoryBlock& data, juce::MemoryBlock& target);
}

//==============================================================================
/** The state and the raw frame operations shared by every compressor, whatever its
    dictionary. Use a ZCompressor bound to a provider.
*/
class ZCompressorBase
{
public:
    /** Which directions a compressor sets up. */
    enum Mode
    {
        compressOnly = 0,
        expandOnly = 1,
        both = 2
    };

    /** The most bytes a frame's content may hold. Frames whose header claims more are refused
        before anything is allocated for them, and larger sources are not compressed, so that
        nothing is written that could not be read back. Pools, sample maps, presets, external
        files and value texts stay far below it; it is the bound the tree reader sets for an
        expanded tree as well.
    */
    static constexpr size_t maxContentSize = (size_t) 256 * 1024 * 1024;

    virtual ~ZCompressorBase();

    //==============================================================================
    /** Compresses the source into a zstd frame and makes the target from it. */
    template <typename SourceType, typename TargetType>
    juce::Result compress (const SourceType& source, TargetType& target)
    {
        return runCatchingFailures ([&]
        {
            juce::MemoryOutputStream stream (initialStreamSize);

            if (! objects::writeToStream (source, stream))
                return juce::Result::fail (errors::writingToMemoryFailed);

            const auto frame = compressRaw (stream.getMemoryBlock());

            if (! objects::createFromMemory (frame, target))
                return juce::Result::fail (errors::creationFromMemoryFailed);

            return juce::Result::ok();
        });
    }

    /** Expands the zstd frame that the source holds and makes the target from its content. */
    template <typename SourceType, typename TargetType>
    juce::Result expand (const SourceType& source, TargetType& target)
    {
        return runCatchingFailures ([&]
        {
            juce::MemoryOutputStream stream (initialStreamSize);

            if (! objects::writeToStream (source, stream))
                return juce::Result::fail (errors::writingToMemoryFailed);

            const auto content = expandRaw (stream.getMemoryBlock());

            if (! objects::createFromMemory (content, target))
                return juce::Result::fail (errors::creationFromMemoryFailed);

            return juce::Result::ok();
        });
    }

    /** Moves the source into the target through the same byte forms, without compression. */
    template <typename SourceType, typename TargetType>
    juce::Result convert (const SourceType& source, TargetType& target)
    {
        if constexpr (std::is_same_v<SourceType, TargetType>)
        {
            target = SourceType (source);
            return juce::Result::ok();
        }
        else if constexpr (std::is_same_v<SourceType, juce::ValueTree> && std::is_same_v<TargetType, juce::String>)
        {
            return juce::Result::fail (errors::stringAsTargetForValue);
        }
        else
        {
            return runCatchingFailures ([&]
            {
                juce::MemoryOutputStream stream (initialStreamSize);

                if (! objects::writeToStream (source, stream))
                    return juce::Result::fail (errors::writingToMemoryFailed);

                if (! objects::createFromMemory (stream.getMemoryBlock(), target))
                    return juce::Result::fail (errors::creationFromMemoryFailed);

                return juce::Result::ok();
            });
        }
    }

protected:
    /** Sets up the contexts the mode asks for and digests the dictionary (empty for none). */
    ZCompressorBase (int mode, int level, const juce::MemoryBlock& dictionaryBytes);

private:
    static constexpr size_t initialStreamSize = 256;
    static constexpr size_t minimumWorkBufferSize = 256;

    /** Runs an operation and turns what it throws into a failed result. */
    static juce::Result runCatchingFailures (const std::function<juce::Result()>& operation);

    // These throw a juce::String with the failure text; only the typed operations call them.
    juce::MemoryBlock compressRaw (const juce::MemoryBlock& in);
    juce::MemoryBlock expandRaw (const juce::MemoryBlock& in);
    size_t getDecompressedSize (const juce::MemoryBlock& frame) const;

    void requireContext (const void* context) const;

    //==============================================================================
    int compressionLevel;
    juce::MemoryBlock workBuffer;
    ZSTD_CCtx* compressionContext = nullptr;
    ZSTD_DCtx* decompressionContext = nullptr;
    ZDictionary<juce::MemoryBlock>::Ptr compressionDictionary;
    ZDictionary<juce::MemoryBlock>::Ptr decompressionDictionary;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZCompressorBase)
};

//==============================================================================
/** Compresses and expands files, strings, value trees and memory blocks as zstd frames made
    with the dictionary of its provider.

    Every user builds one for a single operation or a short series, usually with mode 2 (both
    directions) and level 19, and drops it afterwards. No operation throws: failures come back
    as a failed juce::Result with a fixed text or zstd's error name. Frames that don't state
    their content size (as zstd streams write them) are not expanded: "Can't resolve content
    size"; neither are frames that claim more than maxContentSize. One thread at a time.

    @code
    zstd::ZCompressor<orvo::PresetDictionaryProvider> compressor (2, 19);
    juce::ValueTree preset;
    auto result = compressor.expand (embeddedData, preset);
    @endcode
*/
template <typename Provider>
class ZCompressor  : public ZCompressorBase
{
public:
    /** Mode 0 compresses only, 1 expands only, 2 does both. */
    ZCompressor (int mode, int level)
        : ZCompressorBase (mode, level, Provider().createDictionary())
    {
    }

    ~ZCompressor() override = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZCompressor)
};

} // namespace zstd
