/*
 * Compresses written data piece by piece and passes the result to the destination. write() copies
 * each piece into the input buffer, compresses it and flushes the encoder, while flush() ends the
 * frame. Both drain the output buffer through writeCompressedBytes() after every zstd call, so
 * each call starts with the whole buffer free.
 */
#include "engine/foundation/compression/ZstdOutputStream.h"
#include "engine/foundation/compression/ZstdError.h"

namespace zstd
{

ZstdOutputStream::ZstdOutputStream (juce::OutputStream* destinationToOwn, int compressionLevel)
    : destination (destinationToOwn),
      stream (ZSTD_createCStream()),
      inputData (ZSTD_CStreamInSize()),
      outputData (ZSTD_CStreamOutSize())
{
    jassert (destination != nullptr);
    throwIfError (ZSTD_initCStream (stream, compressionLevel));

    input = { inputData.get(), 0, 0 };
    output = { outputData.get(), ZSTD_CStreamOutSize(), 0 };
}

ZstdOutputStream::~ZstdOutputStream()
{
    ZSTD_freeCStream (stream);

    if (destination != nullptr)
        destination->flush();
}

juce::int64 ZstdOutputStream::getPosition()
{
    return destination->getPosition();
}

bool ZstdOutputStream::writeCompressedBytes()
{
    // The count is saved before the position is reset. The bytes themselves stay in outputData
    // until the next zstd call overwrites them.
    const auto numProduced = output.pos;
    output.pos = 0;

    if (numProduced == 0)
        return true;

    numBytesPassedOn += static_cast<int> (numProduced);
    return destination->write (outputData.get(), numProduced);
}

bool ZstdOutputStream::write (const void* data, size_t numBytes)
{
    const auto* source = static_cast<const char*> (data);
    const auto pieceSize = ZSTD_CStreamInSize();

    // Data written after a flush() belongs to a new frame, which needs an end of its own.
    frameIsComplete = false;

    while (numBytes > 0)
    {
        // The input buffer holds one piece, so larger writes are split: with a piece size of 100,
        // 250 bytes go as 100, 100 and 50.
        const auto numInPiece = juce::jmin (numBytes, pieceSize);
        std::memcpy (inputData.get(), source, numInPiece);
        input = { inputData.get(), numInPiece, 0 };

        while (input.pos < input.size)
        {
            throwIfError (ZSTD_compressStream (stream, &output, &input));

            if (! writeCompressedBytes())
                return false;
        }

        // zstd returns how much it still holds back. One call may not fit everything into the
        // output buffer, so this repeats until nothing remains.
        for (;;)
        {
            const auto remaining = throwIfError (ZSTD_flushStream (stream, &output));

            if (! writeCompressedBytes())
                return false;

            if (remaining == 0)
                break;
        }

        source += numInPiece;
        numBytes -= numInPiece;
    }

    return true;
}

void ZstdOutputStream::flush()
{
    // A second flush would start and end another, empty frame.
    if (frameIsComplete)
        return;

    for (;;)
    {
        // Ending a frame also writes out what the encoder still holds, which can take several
        // rounds; zero means the frame's end has been delivered in full.
        const auto remaining = throwIfError (ZSTD_endStream (stream, &output));

        if (! writeCompressedBytes())
            break;

        if (remaining == 0)
            break;
    }

    frameIsComplete = true;
}

} // namespace zstd
