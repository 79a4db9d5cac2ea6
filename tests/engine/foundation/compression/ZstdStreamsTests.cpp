/*
 * Sends text through ZstdOutputStream and back through ZstdInputStream and checks that the bytes
 * survive, whatever the piece sizes. On the usual path createContent makes the text,
 * compressThroughStream turns it into one frame, and expandThroughStream or a read loop in the
 * test expands it. Other cases cover the limits of the streams: no stated content size, no
 * seeking, damaged or empty input, and a repeated flush.
 */
#include "engine/foundation/compression/ZCompressor.h"
#include "engine/foundation/compression/ZstdInputStream.h"
#include "engine/foundation/compression/ZstdOutputStream.h"

#include <gtest/gtest.h>

namespace
{
    /** More than one input piece of the output stream (131,072 bytes), and compressible. */
    juce::MemoryBlock createContent()
    {
        // A line has 22 to 24 bytes, depending on the digits of its number, so 12,000 lines give
        // at least 264,000 bytes, just over two pieces (262,144).
        juce::MemoryOutputStream text;
        juce::Random random (99);

        for (int i = 0; i < 12000; ++i)
            text << "line " << random.nextInt (1000) << " of the content\n";

        return text.getMemoryBlock();
    }

    /** Writes the content in uneven pieces and completes the frame. */
    juce::MemoryBlock compressThroughStream (const juce::MemoryBlock& content)
    {
        auto* destination = new juce::MemoryOutputStream();
        juce::MemoryBlock frame;

        {
            zstd::ZstdOutputStream stream (destination, 3);
            const auto* data = static_cast<const char*> (content.getData());
            // These add up to 205,011 bytes, and the write after the loop sends the rest, at least
            // 58,989 bytes. jmin would shorten a piece if the content were smaller.
            const size_t pieces[] = { 10, 200000, 1, 5000 };
            size_t position = 0;

            for (auto piece : pieces)
            {
                const auto n = juce::jmin (piece, content.getSize() - position);
                EXPECT_TRUE (stream.write (data + position, n));
                position += n;
            }

            EXPECT_TRUE (stream.write (data + position, content.getSize() - position));
            // flush ends the frame, so it has to come before the copy, which is taken while the
            // stream that was handed destination still exists.
            stream.flush();
            frame = destination->getMemoryBlock();
        }

        return frame;
    }

    juce::MemoryBlock expandThroughStream (const juce::MemoryBlock& frame)
    {
        zstd::ZstdInputStream stream (new juce::MemoryInputStream (frame, true));
        juce::MemoryOutputStream result;
        char buffer[4096];

        for (int n; (n = stream.read (buffer, sizeof (buffer))) > 0;)
            result.write (buffer, static_cast<size_t> (n));

        return result.getMemoryBlock();
    }
}

TEST (ZstdStreams, FrameOfTheOutputStreamStatesNoSizeSoOnlyTheInputStreamExpandsIt)
{
    const auto content = createContent();
    ASSERT_GT (content.getSize(), 2 * ZSTD_CStreamInSize());

    const auto frame = compressThroughStream (content);
    EXPECT_LT (frame.getSize(), content.getSize() / 2);
    // UNKNOWN means a valid header without a size, unlike ZSTD_CONTENTSIZE_ERROR for data that is
    // not a frame.
    EXPECT_EQ (ZSTD_getFrameContentSize (frame.getData(), frame.getSize()), ZSTD_CONTENTSIZE_UNKNOWN);

    // The compressor expands only frames that state how much they hold.
    juce::MemoryBlock expanded ("unchanged", 9);
    const auto result = zstd::ZCompressor<zstd::NoDictionaryProvider<void>> (2, 19).expand (frame, expanded);
    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), "Can't resolve content size");
    EXPECT_EQ (expanded, juce::MemoryBlock ("unchanged", 9));

    EXPECT_EQ (expandThroughStream (frame), content);
}

TEST (ZstdStreams, InputStreamReadsInAnySizeOfPiece)
{
    const auto content = createContent();
    const auto frame = compressThroughStream (content);

    // At 1 the stream has to keep expanded bytes between reads; 200,000 exceeds the largest zstd
    // block, 131,072 bytes, so a full read spans blocks.
    for (int pieceSize : { 1, 777, 200000 })
    {
        SCOPED_TRACE (pieceSize);
        zstd::ZstdInputStream stream (new juce::MemoryInputStream (frame, true));
        juce::MemoryOutputStream result;
        juce::HeapBlock<char> buffer (pieceSize);

        for (;;)
        {
            const auto n = stream.read (buffer.get(), pieceSize);

            if (n <= 0)
                break;

            ASSERT_LE (n, pieceSize);
            result.write (buffer.get(), static_cast<size_t> (n));
        }

        EXPECT_TRUE (stream.isExhausted());
        EXPECT_EQ (result.getMemoryBlock(), content);
    }
}

TEST (ZstdStreams, InputStreamIsNotExhaustedWhileExpandedBytesRemain)
{
    const auto content = createContent();
    const auto frame = compressThroughStream (content);

    zstd::ZstdInputStream stream (new juce::MemoryInputStream (frame, true));
    juce::MemoryOutputStream result;
    char buffer[1000];

    // isExhausted alone ends this loop. If it turned true as soon as the compressed source was
    // used up, expanded bytes that did not fit in the 1,000-byte buffer would be missing from the
    // result.
    while (! stream.isExhausted())
        result.write (buffer, static_cast<size_t> (stream.read (buffer, sizeof (buffer))));

    EXPECT_EQ (result.getMemoryBlock(), content);
}

TEST (ZstdStreams, InputStreamReportsTheCompressedSourceAndCannotSeek)
{
    const auto frame = compressThroughStream (createContent());
    zstd::ZstdInputStream stream (new juce::MemoryInputStream (frame, true));

    EXPECT_EQ (stream.getTotalLength(), static_cast<juce::int64> (frame.getSize()));
    EXPECT_FALSE (stream.setPosition (0));

    auto* destination = new juce::MemoryOutputStream();
    zstd::ZstdOutputStream output (destination, 3);
    output.write ("abc", 3);
    EXPECT_FALSE (output.setPosition (0));
    // The position counts what has reached the destination, not the 3 bytes passed to write.
    EXPECT_EQ (output.getPosition(), destination->getPosition());
}

TEST (ZstdStreams, DamagedInputThrowsTheZstdErrorName)
{
    const auto frame = compressThroughStream (createContent());

    struct Case
    {
        const char* name;
        juce::MemoryBlock input;
    };

    const Case cases[] = {
        { "truncated frame", juce::MemoryBlock (frame.getData(), frame.getSize() / 2) },
        { "not a frame",     juce::MemoryBlock ("definitely not zstd data", 24) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        zstd::ZstdInputStream stream (new juce::MemoryInputStream (c.input, true));
        char buffer[4096];

        // A truncated frame can yield valid bytes before the gap is noticed, hence the loop; it
        // must then throw rather than look like a normal end. Only the type of the exception is
        // checked.
        EXPECT_THROW ({ while (stream.read (buffer, sizeof (buffer)) > 0) {} }, juce::String);
    }
}

TEST (ZstdStreams, EmptySourceReadsNothing)
{
    zstd::ZstdInputStream stream (new juce::MemoryInputStream (nullptr, 0, false));
    char buffer[16];

    // No input at all is a normal end, unlike a frame that is cut short, which throws.
    EXPECT_EQ (stream.read (buffer, sizeof (buffer)), 0);
    EXPECT_TRUE (stream.isExhausted());
}

TEST (ZstdStreams, FlushingTwiceLeavesOneFrame)
{
    auto* destination = new juce::MemoryOutputStream();
    zstd::ZstdOutputStream stream (destination, 3);
    stream.write ("hello", 5);
    stream.flush();
    const auto sizeAfterFirstFlush = destination->getDataSize();

    // With nothing written in between, this must not append another frame, not even an empty one.
    stream.flush();
    EXPECT_EQ (destination->getDataSize(), sizeAfterFirstFlush);

    EXPECT_EQ (expandThroughStream (destination->getMemoryBlock()), juce::MemoryBlock ("hello", 5));
}
