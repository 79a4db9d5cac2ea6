/*
 * Turns objects into bytes and back, and bytes into zstd frames and back. The typed templates of
 * the header run three steps: writeToStream, then compressRaw or expandRaw (convert skips this
 * one), then createFromMemory. Failures in the raw step are thrown as strings, and
 * runCatchingFailures turns them into results. Both raw operations share one work buffer and use
 * contexts made once in the constructor, so a compressor can do only one operation at a time.
 */
#include "engine/foundation/compression/ZCompressor.h"
#include "engine/foundation/compression/ZstdError.h"
#include "engine/foundation/valuetree/ValueTreeReader.h"
#include "engine/foundation/helpers/AtomicFileWriter.h"

#include <zstd_errors.h>

namespace zstd
{

//==============================================================================
namespace objects
{
    bool writeToStream (const juce::File& source, juce::MemoryOutputStream& stream)
    {
        // A missing file reads as empty: its total length and the copied count are both 0.
        juce::FileInputStream input (source);
        const auto totalLength = input.getTotalLength();
        // The -1 copies up to the end of the file. A read that breaks off early, say after 600 of
        // 1000 bytes, shows as a difference in the counts and fails.
        return stream.writeFromInputStream (input, -1) == totalLength;
    }

    bool writeToStream (const juce::String& source, juce::MemoryOutputStream& stream)
    {
        // The terminating zero is written too and becomes part of the content.
        return stream.writeString (source);
    }

    bool writeToStream (const juce::ValueTree& source, juce::MemoryOutputStream& stream)
    {
        source.writeToStream (stream);
        return true;
    }

    bool writeToStream (const juce::MemoryBlock& source, juce::MemoryOutputStream& stream)
    {
        if (source.isEmpty())
            return true;

        return stream.write (source.getData(), source.getSize());
    }

    bool createFromMemory (const juce::MemoryBlock& data, const juce::File& target)
    {
        // The result isn't looked at here: if the folder can't be made, the write below reports
        // the failure.
        target.getParentDirectory().createDirectory();
        return orvo::AtomicFileWriter::writeData (target, data).wasOk();
    }

    bool createFromMemory (const juce::MemoryBlock& data, juce::String& target)
    {
        auto text = data.toString();

        // Empty text counts as a failure, so an empty string that is compressed doesn't expand
        // into a string again: its content is one zero byte, which reads back as empty text.
        if (text.isEmpty())
            return false;

        target = std::move (text);
        return true;
    }

    bool createFromMemory (const juce::MemoryBlock& data, juce::ValueTree& target)
    {
        // Expanded frames come from files, presets and texts: their counts are not trusted.
        auto tree = orvo::ValueTreeReader::readFromData (data.getData(), data.getSize());

        if (! tree.isValid())
            return false;

        target = std::move (tree);
        return true;
    }

    bool createFromMemory (const juce::MemoryBlock& data, juce::MemoryBlock& target)
    {
        // Copy, then move: JUCE's copy assignment hands a null pointer to memcpy for empty blocks.
        target = juce::MemoryBlock (data);
        return true;
    }
}

//==============================================================================
ZCompressorBase::ZCompressorBase (int mode, int level, const juce::MemoryBlock& dictionaryBytes)
    : compressionLevel (level)
{
    using Use = ZDictionary<juce::MemoryBlock>::Use;

    if (mode == compressOnly || mode == both)
    {
        // zstd returns null when it can't allocate a context; requireContext then reports that at
        // the first operation, just as for a direction the mode left out.
        compressionContext = ZSTD_createCCtx();

        if (! dictionaryBytes.isEmpty())
            compressionDictionary = new ZDictionary<juce::MemoryBlock> (dictionaryBytes, Use::compression);
    }

    if (mode == expandOnly || mode == both)
    {
        decompressionContext = ZSTD_createDCtx();

        if (! dictionaryBytes.isEmpty())
            decompressionDictionary = new ZDictionary<juce::MemoryBlock> (dictionaryBytes, Use::decompression);
    }
}

ZCompressorBase::~ZCompressorBase()
{
    // Both functions accept null, so a compressor set up for one direction needs no test here.
    ZSTD_freeCCtx (compressionContext);
    ZSTD_freeDCtx (decompressionContext);
}

juce::Result ZCompressorBase::runCatchingFailures (const std::function<juce::Result()>& operation)
{
    // Only juce::String and std::bad_alloc are caught; other types pass on to the caller. Code run
    // in here must therefore throw its texts wrapped in a juce::String, as a bare const char*
    // would not match.
    try
    {
        return operation();
    }
    catch (const juce::String& failure)
    {
        return juce::Result::fail (failure);
    }
    catch (const std::bad_alloc&)
    {
        // Content within the limit can still be more than a small machine has to spare.
        return juce::Result::fail (errors::outOfMemory);
    }
}

void ZCompressorBase::requireContext (const void* context) const
{
    // The mode given to the constructor did not set up this direction.
    if (context == nullptr)
        throw juce::String (ZSTD_getErrorString (ZSTD_error_init_missing));
}

//==============================================================================
juce::MemoryBlock ZCompressorBase::compressRaw (const juce::MemoryBlock& in)
{
    requireContext (compressionContext);

    if (in.getSize() > maxContentSize)
        throw juce::String (errors::contentSizeTooLarge);

    // Room for the worst case, so that input that does not shrink still makes a frame.
    const auto capacity = juce::jmax (ZSTD_compressBound (in.getSize()), minimumWorkBufferSize);

    // The buffer only grows here, so a series of operations reuses it. Its size says nothing about
    // the frame in it; frameSize does.
    if (workBuffer.getSize() < capacity)
        workBuffer.setSize (capacity);

    size_t frameSize = 0;

    if (compressionDictionary != nullptr)
    {
        // This call takes no level: zstd uses the one the dictionary was digested with.
        // compressionLevel counts only in the branch without a dictionary.
        frameSize = ZSTD_compress_usingCDict (compressionContext,
                                              workBuffer.getData(), workBuffer.getSize(),
                                              in.getData(), in.getSize(),
                                              compressionDictionary->getCompressionDictionary());
    }
    else
    {
        frameSize = ZSTD_compressCCtx (compressionContext,
                                       workBuffer.getData(), workBuffer.getSize(),
                                       in.getData(), in.getSize(),
                                       compressionLevel);
    }

    // frameSize may be an error code, so it is tested before it serves as a length. The return
    // then copies just the frame out of the larger buffer.
    throwIfError (frameSize);
    return { workBuffer.getData(), frameSize };
}

size_t ZCompressorBase::getDecompressedSize (const juce::MemoryBlock& frame) const
{
    // A size of 0 is a valid answer, for a frame with empty content. An empty input has no header
    // to read and gives the error value, so expanding a missing file ends here.
    const auto contentSize = ZSTD_getFrameContentSize (frame.getData(), frame.getSize());

    // A frame that doesn't state its size (as streams write them) could expand without bound.
    if (contentSize == ZSTD_CONTENTSIZE_UNKNOWN || contentSize == ZSTD_CONTENTSIZE_ERROR)
        throw juce::String (errors::cantResolveContentSize);

    return static_cast<size_t> (contentSize);
}

juce::MemoryBlock ZCompressorBase::expandRaw (const juce::MemoryBlock& in)
{
    requireContext (decompressionContext);

    const auto contentSize = getDecompressedSize (in);

    // The header is not trusted: a few crafted bytes can claim any size.
    if (contentSize > maxContentSize)
        throw juce::String (errors::contentSizeTooLarge);

    // Set to the exact size, not just grown as in compressRaw, because the whole buffer is
    // returned. After an operation that needed 5000 bytes, a content of 100 would otherwise come
    // back with 4900 stale bytes behind it.
    workBuffer.setSize (contentSize);

    size_t result = 0;

    if (decompressionDictionary != nullptr)
    {
        result = ZSTD_decompress_usingDDict (decompressionContext,
                                             workBuffer.getData(), contentSize,
                                             in.getData(), in.getSize(),
                                             decompressionDictionary->getDecompressionDictionary());
    }
    else
    {
        result = ZSTD_decompressDCtx (decompressionContext,
                                      workBuffer.getData(), contentSize,
                                      in.getData(), in.getSize());
    }

    // zstd reports an error when the content doesn't have the length its header states, so past
    // this check the buffer is filled completely. Returning the member makes a copy, and the
    // buffer keeps its memory for the next operation.
    throwIfError (result);
    return workBuffer;
}

} // namespace zstd
