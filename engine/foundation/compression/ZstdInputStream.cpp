/*
 * Expands zstd data on demand through two fixed buffers. read() copies out of the output buffer,
 * and whenever that has been handed out, refill() feeds the decoder from the input buffer, which
 * it tops up from the source. The positions in input, output and outputReadPosition carry the
 * state from one call to the next.
 */
#include "engine/foundation/compression/ZstdInputStream.h"
#include "engine/foundation/compression/ZstdError.h"

#include <zstd_errors.h>

namespace zstd
{

ZstdInputStream::ZstdInputStream (juce::InputStream* sourceToOwn)
    : source (sourceToOwn),
      stream (ZSTD_createDStream()),
      inputData (ZSTD_DStreamInSize()),
      outputData (ZSTD_DStreamOutSize())
{
    jassert (source != nullptr);
    throwIfError (ZSTD_initDStream (stream));

    // An input whose position equals its size counts as used up, so the first refill() starts by
    // reading the source.
    input = { inputData.get(), 0, 0 };
    output = { outputData.get(), ZSTD_DStreamOutSize(), 0 };
}

ZstdInputStream::~ZstdInputStream()
{
    ZSTD_freeDStream (stream);
}

juce::int64 ZstdInputStream::getTotalLength()    { return source->getTotalLength(); }
juce::int64 ZstdInputStream::getPosition()       { return source->getPosition(); }

// This may read the source and expand data to find out, so it can throw just as read() can.
bool ZstdInputStream::isExhausted()
{
    return ! refill();
}

bool ZstdInputStream::refill()
{
    while (outputReadPosition == output.pos)
    {
        // A call that filled the whole output buffer may have left bytes inside the decoder.
        const auto decoderMayHoldMore = output.pos == output.size;
        outputReadPosition = 0;
        output.pos = 0;

        if (input.pos == input.size && ! decoderMayHoldMore)
        {
            if (sourceIsUsedUp)
            {
                // An empty source never reaches the decoder, so its hint is still zero and it
                // simply reads as ended.
                if (lastHint != 0)
                    throw juce::String (ZSTD_getErrorString (ZSTD_error_srcSize_wrong));

                return false;
            }

            const auto numRead = source->read (inputData.get(), static_cast<int> (ZSTD_DStreamInSize()));

            if (numRead <= 0)
            {
                // Nothing is waiting in either buffer now, so the next round lands in the
                // end-of-source branch above.
                sourceIsUsedUp = true;
                continue;
            }

            input = { inputData.get(), static_cast<size_t> (numRead), 0 };
        }

        // A call can take in input and produce no output, for example from part of a frame header,
        // so the loop runs until a byte is waiting.
        lastHint = throwIfError (ZSTD_decompressStream (stream, &output, &input));
    }

    return true;
}

int ZstdInputStream::read (void* destination, int numBytes)
{
    auto* target = static_cast<char*> (destination);
    int numCopied = 0;

    // With 10 bytes wanted and 4 waiting, the first round copies 4 and the next up to 6. The
    // result is short only when refill() finds the end.
    while (numCopied < numBytes && refill())
    {
        const auto numToCopy = juce::jmin (static_cast<size_t> (numBytes - numCopied),
                                           output.pos - outputReadPosition);
        std::memcpy (target + numCopied, outputData.get() + outputReadPosition, numToCopy);
        outputReadPosition += numToCopy;
        numCopied += static_cast<int> (numToCopy);
    }

    return numCopied;
}

} // namespace zstd
