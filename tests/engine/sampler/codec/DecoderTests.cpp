/*
 * Encodes generated signals or hand-written cycles into memory, decodes the bytes again and
 * compares the samples with what the encoder's own conversion gives. Tests that start anywhere but
 * at the current block pass the byte offsets of the encoded stream to a seek first; the others
 * rely on the input already standing at the right block. A decoder has to be set up before it
 * reads anything, and it keeps its block position between calls. Blocks hold 4096 samples and are
 * consumed whole, so many checks look at the block start and the stream position as well as at the
 * samples.
 */
#include "engine/sampler/codec/CodecHelpers.h"
#include "engine/sampler/codec/Decoder.h"
#include "engine/sampler/codec/Encoder.h"
#include "engine/sampler/codec/Int16Ops.h"

#include "tests/engine/sampler/codec/CodecATestSignals.h"
#include "tests/engine/sampler/codec/CodecATestStreams.h"

#include <gtest/gtest.h>

using namespace pemra;
using pemra_test::Signal;

namespace
{
    // Decodes numSamples 16-bit samples from start and compares values and normalisation
    // with the encoder's own conversion.
    void expectDecodes16Bit (Decoder& decoder, juce::MemoryInputStream& input, const pemra_test::EncodedStream& stream,
                             const pemra_test::Expected16Bit& expected, int numChannels, int start, int numSamples)
    {
        // The destination has exactly the requested length, so the comparison below covers all of
        // it.
        PemraSampleBuffer destination (false, numChannels, numSamples);
        pemra_test::decodeFrom (decoder, input, stream, destination, numChannels == 2, start, numSamples);

        // The length of the first channel stands for both, and it is the unpadded length of the
        // source.
        const int numSource = (int) expected.values[0].size();

        for (int c = 0; c < numChannels; ++c)
        {
            // Channels are picked with a bool: false is the first channel and true the second, so
            // c == 1 works for mono and stereo.
            const auto* d = destination.getChannel (c == 1).getReadPointer();

            for (int i = 0; i < numSamples; ++i)
            {
                // Position in the source, while i is the position in the destination. With 8692
                // source samples and start 8690, i = 2 gives s = 8692, the first padded sample,
                // where 0 is expected.
                const int s = start + i;
                // Past the end of the source the padded last block gives zeros.
                const int value = s < numSource ? expected.values[(size_t) c][(size_t) s] : 0;
                // A failing ASSERT returns from this helper only, not from the test that called
                // it. Callers that loop over many starts therefore check HasFatalFailure()
                // themselves.
                ASSERT_EQ (d[i], value) << "channel " << c << ", start " << start << ", sample " << i;
                // The padding shares the amount of its 1024-sample chunk.
                ASSERT_EQ (pemra_test::mapAmountAt (destination, i, c == 1), expected.amountAt (c, s))
                    << "channel " << c << ", start " << start << ", sample " << i;
            }
        }
    }

    // One row of the round trip table. The name goes into the failure trace, and numSamples is the
    // length before padding to whole blocks.
    struct RoundTripCase
    {
        const char* name;
        Signal signal;
        int numChannels;
        int numSamples;
        bool normalise;
        // True takes the shared writer options of the test helpers; false starts from default
        // encoder options with diff coding switched on.
        bool writerSettings;
    };
}

// Decodes each signal in one call from sample 0 to the end of the padding, so it covers the
// samples, the padding and the final state of decoder and stream.
TEST (Decoder, RoundTripsGiveBackTheSame16BitSamples)
{
    // The lengths sit on and around block edges: 4096 fills one block exactly, 4096 + 1 needs a
    // second block for a single sample, and 1 or 4 samples leave nearly the whole block as
    // padding.
    const RoundTripCase cases[] = {
        { "silence", Signal::silence, 1, 4096, false, true },
        { "sine mono", Signal::sine, 1, 3 * 4096, false, true },
        { "sine stereo normalised", Signal::sine, 2, 2 * 4096 + 17, true, true },
        { "quiet sine normalised", Signal::quietSine, 2, 4096 + 1, true, true },
        { "noise", Signal::noise, 1, 5000, false, true },
        { "full scale noise", Signal::fullScaleNoise, 2, 4096 * 2, false, true },
        { "ramp", Signal::ramp, 1, 10000, true, true },
        { "square at the limits", Signal::squareAtLimits, 2, 4100, false, true },
        { "mixed normalised", Signal::mixed, 2, 7 * 1500, true, true },
        { "mixed, searched cycles", Signal::mixed, 1, 2 * 4096 + 300, true, false },
        { "sine, searched cycles", Signal::sine, 2, 4096 + 5, false, false },
        { "full scale noise, searched cycles", Signal::fullScaleNoise, 2, 2 * 4096, false, false },
        { "one sample", Signal::sine, 2, 1, true, true },
        { "four samples", Signal::ramp, 1, 4, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto options = pemra_test::writerOptions (c.normalise);

        if (! c.writerSettings)
        {
            // The assignment replaces the options as a whole, including the normalisation chosen
            // above, so the mode has to be set again from the case.
            options = Encoder::Options();
            options.normalisationMode = c.normalise ? 2 : 0;
            options.useDiffCoding = true;
        }

        // The fixed last argument is the same for all cases, and the same buffer feeds both the
        // encoder and the expected values.
        const auto buffer = pemra_test::makeSignal (c.signal, c.numChannels, c.numSamples, 99);
        const auto stream = pemra_test::encode (buffer, options);
        const auto expected = pemra_test::expected16Bit (buffer, options);
        ASSERT_TRUE (stream.ok);

        Decoder decoder;
        decoder.setup();
        // The input refers to the bytes in stream.data without copying them, so the encoded stream
        // has to outlive it.
        juce::MemoryInputStream input (stream.data, false);

        // A stream consists of whole blocks, so the decoder is asked for the rounded length: 4100
        // samples become 8192, and the last 4092 are expected to be zero.
        const int padded = (int) roundUpToBlock (c.numSamples);
        expectDecodes16Bit (decoder, input, stream, expected, c.numChannels, 0, padded);
        EXPECT_FALSE (decoder.hasFoundCorruptData());
        // All bytes must have been used. Bytes left over would mean that the encoder and the
        // decoder disagree about the size of a block even though the samples match.
        EXPECT_TRUE (input.isExhausted());
        EXPECT_EQ (decoder.getBlockStart(), padded);
    }
}

// Reads 64 samples from each possible start. Starts from 4033 to 4095 run over into the next
// block, and starts from 8629 on reach the padding behind the 8692 source samples.
TEST (Decoder, EveryStartSampleDecodesFromItsBlock)
{
    const auto options = pemra_test::writerOptions (true);
    const auto buffer = pemra_test::makeSignal (Signal::mixed, 1, 2 * 4096 + 500, 5);
    const auto stream = pemra_test::encode (buffer, options);
    const auto expected = pemra_test::expected16Bit (buffer, options);

    // One decoder and one input serve all starts, so anything left over from the previous read
    // would show up as a wrong sample in the next.
    Decoder decoder;
    decoder.setup();
    juce::MemoryInputStream input (stream.data, false);

    for (int start = 0; start < buffer.getNumSamples(); ++start)
    {
        expectDecodes16Bit (decoder, input, stream, expected, 1, start, 64);

        // Without this check a single decoding error would be reported again for thousands of
        // later starts.
        if (HasFatalFailure())
            return;
    }
}

// In stereo the samples before the start have to be dropped from both channels of the block,
// otherwise the two would be shifted against each other.
TEST (Decoder, StereoStartSamplesSkipInBothChannels)
{
    const auto options = pemra_test::writerOptions (true);
    const auto buffer = pemra_test::makeSignal (Signal::mixed, 2, 3 * 4096 + 10, 6);
    const auto stream = pemra_test::encode (buffer, options);
    const auto expected = pemra_test::expected16Bit (buffer, options);

    Decoder decoder;
    decoder.setup();
    juce::MemoryInputStream input (stream.data, false);

    // A step of 37 has no common factor with 4096, so the starts fall on different offsets in each
    // block. Each read of 1500 samples also crosses at least one edge of a 1024-sample
    // normalisation chunk.
    for (int start = 0; start < buffer.getNumSamples(); start += 37)
    {
        expectDecodes16Bit (decoder, input, stream, expected, 2, start, 1500);

        if (HasFatalFailure())
            return;
    }
}

// Pins down that a decode ending on a block edge leaves the input at the first byte of the next
// block, so sequential reading works without offsets.
TEST (Decoder, ReadsThatContinueAtTheBlockBoundaryNeedNoSeek)
{
    const auto options = pemra_test::writerOptions();
    const auto buffer = pemra_test::makeSignal (Signal::sine, 1, 3 * 4096, 3);
    const auto stream = pemra_test::encode (buffer, options);
    const auto expected = pemra_test::expected16Bit (buffer, options);

    Decoder decoder;
    decoder.setup();
    juce::MemoryInputStream input (stream.data, false);

    PemraSampleBuffer first (false, 1, 4096);
    decoder.decode (first, false, input, 0, 4096);
    EXPECT_EQ (decoder.getBlockStart(), 4096);
    // The decoder may not read ahead: the position has to be the offset of block 1, not merely
    // somewhere beyond block 0.
    EXPECT_EQ (input.getPosition(), (juce::int64) stream.offsets[1]);

    // No seek: the stream continues at block 1.
    PemraSampleBuffer second (false, 1, 4096);
    // The start has to equal the decoder's block start, which is now 4096, so that no sample of
    // the block is skipped.
    decoder.decode (second, false, input, 4096, 4096);

    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (second.getChannel (false).getReadPointer()[i], expected.values[0][(size_t) (4096 + i)]);
}

TEST (Decoder, StartInTheSecondBlockSkipsItsFirstSamples)
{
    const auto options = pemra_test::writerOptions();
    const auto buffer = pemra_test::makeSignal (Signal::noise, 1, 3 * 4096, 4);
    const auto stream = pemra_test::encode (buffer, options);
    const auto expected = pemra_test::expected16Bit (buffer, options);

    Decoder decoder;
    decoder.setup();
    juce::MemoryInputStream input (stream.data, false);

    PemraSampleBuffer destination (false, 1, 100);
    // The seek takes the wanted sample and the byte offset of the block that holds it. Sample 5000
    // lies in block 1, so the block start becomes 4096 and not 5000.
    ASSERT_TRUE (decoder.seekToBlock (input, 5000, stream.offsets[1]));
    EXPECT_EQ (decoder.getBlockStart(), 4096);

    // The decoder drops 5000 - 4096 = 904 samples before it writes the first one. The 100 samples
    // end at 5100, yet the block is consumed to its end, which moves the block start to 8192.
    decoder.decode (destination, false, input, 5000, 100);
    EXPECT_EQ (destination.getChannel (false).getReadPointer()[0], expected.values[0][5000]);
    EXPECT_EQ (decoder.getBlockStart(), 8192);
}

// Normalised chunks are stored louder by a power of two. Float output has to undo this per chunk,
// and the result is compared both with the exact formula and with the original signal.
TEST (Decoder, FloatOutputDividesTheNormalisationOut)
{
    const auto options = pemra_test::writerOptions (true);
    const auto buffer = pemra_test::makeSignal (Signal::mixed, 2, 2 * 4096, 8);
    const auto stream = pemra_test::encode (buffer, options);
    const auto expected = pemra_test::expected16Bit (buffer, options);

    Decoder decoder;
    decoder.setup();
    juce::MemoryInputStream input (stream.data, false);

    // The sample buffer refers to the float channels, as the codec readers wrap theirs.
    juce::AudioBuffer<float> floats (2, 8192);
    juce::AudioBuffer<float> channels (floats.getArrayOfWritePointers(), 2, 8192);
    // Decoded samples land in floats, because both wrappers only refer to its memory. That buffer
    // must stay alive and keep its size until the checks are done.
    PemraSampleBuffer destination (channels);
    decoder.decode (destination, true, input, 0, 8192);

    int numNormalised = 0;

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < 8192; ++i)
        {
            const int amount = expected.amountAt (c, i);
            const float value = (float) expected.values[(size_t) c][(size_t) i];
            // An amount of 0 means a plain conversion. With amount 2 a stored 16000 becomes 16000
            // / (4 * 32767), about 0.122. The comparison is exact, so the order of the float
            // operations matters here.
            const float wanted = amount == 0 ? value * Int16Ops::int16ToFloatScale
                                             : value / ((float) (1 << amount) * 32767.0f);
            numNormalised += amount > 0 ? 1 : 0;
            ASSERT_EQ (floats.getSample (c, i), wanted) << "channel " << c << ", sample " << i;

            // Within one step of 16 bits at the chunk's scale (scaled values are truncated).
            ASSERT_NEAR (floats.getSample (c, i), buffer.getSample (c, i), 1.0f / 32767.0f / (float) (1 << amount) + 1.0e-7f);
        }
    }

    // Guards the test itself: if the signal had no normalised chunk, the division would never be
    // exercised and the loop would still pass.
    EXPECT_GT (numNormalised, 0);
}

// Writes a single block directly through the encoder, then tells the decoder the stream version,
// so that it does not take the first bytes of the block for normalisation.
TEST (Decoder, VersionTwoStreamsHaveNoNormalisationWords)
{
    // The pattern covers -1000 to 1000 and jumps from sample to sample: i = 55 gives 2035 % 2001 -
    // 1000 = -966.
    std::vector<int> ints (4096);

    for (int i = 0; i < 4096; ++i)
        ints[(size_t) i] = (i * 37) % 2001 - 1000;

    const auto buffer = pemra_test::floatsFromInts ({ ints });
    auto block = Int16Channel::createFromFloat (buffer, 0, 0, 4);

    Encoder encoder;
    encoder.setOptions (pemra_test::writerOptions());
    juce::MemoryBlock data;

    {
        juce::MemoryOutputStream out (data, false);
        ASSERT_TRUE (encoder.encodeInt16Block (block, out));
    }

    Decoder decoder;
    decoder.setup();
    // The version has to be set before decode, since it decides how the start of the block is
    // read.
    decoder.setStreamVersion (2);
    juce::MemoryInputStream input (data, false);

    juce::AudioBuffer<float> floats (1, 4096);
    juce::AudioBuffer<float> channels (floats.getArrayOfWritePointers(), 1, 4096);
    PemraSampleBuffer destination (channels);
    decoder.decode (destination, false, input, 0, 4096);

    EXPECT_FALSE (decoder.hasFoundCorruptData());

    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (floats.getSample (0, i), (float) ints[(size_t) i] * Int16Ops::int16ToFloatScale);
}

// Builds one block by hand from four cycles of 1000 samples and a filler of 96, which add up to
// the 4096 samples of a block.
TEST (Decoder, DeltaCyclesAddToTheLastTemplate)
{
    // Template (values), template of width 0 (zeros, template kept), delta of width 0
    // (the template again), delta with values.
    Encoder encoder;
    juce::MemoryBlock data;
    std::vector<juce::int16> templateValues (1000), deltaValues (1000);

    for (int i = 0; i < 1000; ++i)
    {
        templateValues[(size_t) i] = (juce::int16) (i * 3 - 1500);
        // The differences from the template run from -3 to 3, small enough for the width of 4 bits
        // used below.
        deltaValues[(size_t) i] = (juce::int16) (templateValues[(size_t) i] + (i % 7) - 3);
    }

    {
        juce::MemoryOutputStream out (data, false);
        // A hand-made block opens with a zero word and the checksum, both ahead of the first
        // cycle.
        out.writeInt (0);
        encoder.writeChecksum (out);

        Int16Channel templateCycle (1000, templateValues.data());
        Int16Channel deltaCycle (1000, deltaValues.data());
        ASSERT_TRUE (encoder.encodeCycle (templateCycle, out));
        // In the header, true marks a template and false a delta, followed by the bit width and
        // the number of samples. Width 0 has no data bytes behind it.
        CycleHeader::writeCycleHeader (out, true, 0, 1000);
        CycleHeader::writeCycleHeader (out, false, 0, 1000);
    }

    // A delta cycle written by hand: the differences at width 4.
    {
        // This stream appends, where the one above started afresh. The first stream has to be
        // destroyed before, because its destructor trims the memory block to the bytes really
        // written.
        juce::MemoryOutputStream out (data, true);
        CycleHeader::writeCycleHeader (out, false, 4, 1000);
        std::vector<juce::int16> differences (1000);

        for (int i = 0; i < 1000; ++i)
            differences[(size_t) i] = (juce::int16) (deltaValues[(size_t) i] - templateValues[(size_t) i]);

        std::vector<juce::uint8> packed ((size_t) BitCompressors::FourBit().getByteAmount (1000), 0);
        BitCompressors::FourBit().compress (packed.data(), differences.data(), 1000);
        out.write (packed.data(), packed.size());
        // Fills the block up to 4096 samples.
        CycleHeader::writeCycleHeader (out, true, 0, 96);
    }

    Decoder decoder;
    decoder.setup();
    juce::MemoryInputStream input (data, false);
    PemraSampleBuffer destination (false, 1, 4096);
    decoder.decode (destination, false, input, 0, 4096);

    const auto* d = destination.getChannel (false).getReadPointer();

    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_EQ (d[i], templateValues[(size_t) i]);
        ASSERT_EQ (d[1000 + i], 0);
        // This is the delta of width 0. It repeats the template although a cycle of zeros came in
        // between, which shows that the zeros did not replace it.
        ASSERT_EQ (d[2000 + i], templateValues[(size_t) i]);
        ASSERT_EQ (d[3000 + i], deltaValues[(size_t) i]);
    }

    EXPECT_FALSE (decoder.hasFoundCorruptData());
}

// Lets the encoder choose the deltas itself. Encoder and decoder each track the last cycle with
// data, and the samples only match if both agree on which one that is.
TEST (Decoder, EncodedDeltaCyclesDecodeAgainstTheLastCycleWithData)
{
    juce::Random random (77);
    std::vector<juce::int16> first (512), smooth (512), delta (512), afterDiff (512);

    for (int i = 0; i < 512; ++i)
    {
        first[(size_t) i] = (juce::int16) random.nextInt (20000);
        smooth[(size_t) i] = (juce::int16) (8000.0 * std::sin (i * 0.02));
        // The deltas stay close to their reference: within 4 of first here, and at most 4 below
        // smooth in the next line.
        delta[(size_t) i] = (juce::int16) (first[(size_t) i] + random.nextInt (9) - 4);
        afterDiff[(size_t) i] = (juce::int16) (smooth[(size_t) i] - random.nextInt (5));
    }

    Encoder encoder;
    juce::MemoryBlock data;

    {
        juce::MemoryOutputStream out (data, false);
        out.writeInt (0);
        encoder.writeChecksum (out);

        Int16Channel c1 (512, first.data()), zeros (512), c2 (512, delta.data()), c3 (512, smooth.data()), c4 (512, afterDiff.data());
        ASSERT_TRUE (encoder.encodeCycle (c1, out));
        ASSERT_TRUE (encoder.encodeCycle (zeros, out));        // width 0: the template stays
        ASSERT_TRUE (encoder.encodeCycleDelta (c2, out));
        // A diff cycle carries data too, so it becomes the reference for the delta cycle that
        // follows.
        ASSERT_TRUE (encoder.encodeDiff (c3, out));
        ASSERT_TRUE (encoder.encodeCycleDelta (c4, out));
        CycleHeader::writeCycleHeader (out, true, 0, 4096 - 5 * 512);
    }

    // The count shows that both cycles were stored as deltas. Had the encoder written them in
    // full, the samples below would match just the same.
    EXPECT_EQ (encoder.getNumDeltaCycles(), 2);

    Decoder decoder;
    decoder.setup();
    juce::MemoryInputStream input (data, false);
    PemraSampleBuffer destination (false, 1, 4096);
    decoder.decode (destination, false, input, 0, 4096);
    EXPECT_FALSE (decoder.hasFoundCorruptData());

    const auto* d = destination.getChannel (false).getReadPointer();

    for (int i = 0; i < 512; ++i)
    {
        ASSERT_EQ (d[i], first[(size_t) i]);
        ASSERT_EQ (d[512 + i], 0);
        ASSERT_EQ (d[1024 + i], delta[(size_t) i]);
        ASSERT_EQ (d[1536 + i], smooth[(size_t) i]);
        ASSERT_EQ (d[2048 + i], afterDiff[(size_t) i]);
    }
}

// Of block 1 only the first 5000 - 4096 = 904 samples fit; the rest of the block is read but not
// stored.
TEST (Decoder, SmallDestinationStopsAfterTheBlockThatFoundItFull)
{
    const auto options = pemra_test::writerOptions();
    const auto buffer = pemra_test::makeSignal (Signal::sine, 1, 4 * 4096, 2);
    const auto stream = pemra_test::encode (buffer, options);
    const auto expected = pemra_test::expected16Bit (buffer, options);

    Decoder decoder;
    decoder.setup();
    juce::MemoryInputStream input (stream.data, false);

    // The destination is smaller than the samples asked for.
    PemraSampleBuffer destination (false, 1, 5000);
    decoder.decode (destination, false, input, 0, 3 * 4096);

    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ (destination.getChannel (false).getReadPointer()[i], expected.values[0][(size_t) i]);

    // Blocks 0 and 1 fill it, block 2 finds it full and is consumed, then decoding stops.
    EXPECT_EQ (decoder.getBlockStart(), 3 * 4096);
    EXPECT_EQ (input.getPosition(), (juce::int64) stream.offsets[3]);
}

// Feeds truncated, random and slightly altered streams to one decoder. Most of the test lies in
// finishing without a memory error; the returned flag is only counted.
TEST (Decoder, DamagedStreamsNeverReadOrWriteOutsideTheBuffers)
{
    const auto options = pemra_test::writerOptions (true);
    const auto buffer = pemra_test::makeSignal (Signal::mixed, 2, 2 * 4096 + 100, 11);
    const auto stream = pemra_test::encode (buffer, options);
    const auto size = stream.data.getSize();

    Decoder decoder;
    decoder.setup();

    auto decodeBytes = [&] (const void* bytes, size_t numBytes, bool toFloat)
    {
        // An exact-size copy, so that the address sanitizer sees every read past its end.
        std::unique_ptr<juce::uint8[]> copy (new juce::uint8[juce::jmax ((size_t) 1, numBytes)]);
        std::memcpy (copy.get(), bytes, numBytes);
        // The input refers to the copy instead of duplicating it, so a read past the end really
        // leaves the allocation. The minimum of one byte above covers the empty stream.
        juce::MemoryInputStream input (copy.get(), numBytes, false);

        // The decoder is shared between the runs, so each run has to go back to the first block.
        decoder.seekToBlock (input, 0, 0);

        if (toFloat)
        {
            juce::AudioBuffer<float> floats (2, 3 * 4096);
            PemraSampleBuffer destination (floats);
            decoder.decode (destination, true, input, 0, -1);
        }
        else
        {
            PemraSampleBuffer destination (false, 2, 3 * 4096);
            decoder.decode (destination, true, input, 0, -1);
        }

        return decoder.hasFoundCorruptData();
    };

    // Counts the runs after which corrupt data is reported. The truncation below tries each length
    // up to 64 and then each seventh; since 7 is odd, even and odd lengths keep alternating, and
    // with them float and 16-bit output.
    int numFound = 0;

    // Truncated at every length.
    for (size_t length = 0; length < size; length += (length < 64 ? 1 : 7))
        numFound += decodeBytes (stream.data.getData(), length, (length % 2) == 0) ? 1 : 0;

    // The fixed seed gives the same damage in each run, so a failure can be repeated.
    juce::Random random (1234);

    // Random bytes, and the valid stream with a few bytes changed.
    for (int round = 0; round < 200; ++round)
    {
        juce::MemoryBlock damaged (stream.data);
        auto* bytes = static_cast<juce::uint8*> (damaged.getData());

        if (round < 60)
        {
            for (size_t i = 0; i < damaged.getSize(); ++i)
                bytes[i] = (juce::uint8) random.nextInt (256);
        }
        else
        {
            // Changes one to five bytes: round 60 writes one, round 64 writes five. Two writes may
            // hit the same place or put back the old value.
            for (int k = 0; k < 1 + round % 5; ++k)
                bytes[random.nextInt ((int) damaged.getSize())] = (juce::uint8) random.nextInt (256);
        }

        numFound += decodeBytes (damaged.getData(), damaged.getSize(), (round % 2) == 0) ? 1 : 0;
    }

    // Only a lower bound, because not every altered stream has to be recognisable as damaged.
    EXPECT_GT (numFound, 100);

    // A cycle header that claims more samples than the block holds is refused.
    juce::MemoryBlock bad;

    {
        juce::MemoryOutputStream out (bad, false);
        out.writeInt (0x08080808);
        out.writeInt (0);
        CycleHeader::writeCycleHeader (out, true, 16, 4000);
        out.writeRepeatedByte (1, 8000);
        // The first cycle filled 4000 samples with 8000 bytes, so 96 are left and this header asks
        // for 200.
        CycleHeader::writeCycleHeader (out, true, 16, 200);
        out.writeRepeatedByte (1, 400);
    }

    juce::MemoryInputStream input (bad, false);
    PemraSampleBuffer destination (false, 1, 4096);
    decoder.seekToBlock (input, 0, 0);
    decoder.decode (destination, false, input, 0, 4096);
    EXPECT_TRUE (decoder.hasFoundCorruptData());
    // At width 16 two bytes of 1 make the sample 0x0101. The valid cycle stays in the destination,
    // while the refused one leaves sample 4000 at zero although 96 of its samples would have
    // fitted.
    EXPECT_EQ (destination.getChannel (false).getReadPointer()[3999], 0x0101);
    EXPECT_EQ (destination.getChannel (false).getReadPointer()[4000], 0);
}

// An unchanged stream position shows that decode returned before reading a single byte.
TEST (Decoder, DecodingWithoutSetupDoesNothing)
{
    const auto stream = pemra_test::encode (pemra_test::makeSignal (Signal::sine, 1, 4096), pemra_test::writerOptions());
    Decoder decoder;
    juce::MemoryInputStream input (stream.data, false);
    PemraSampleBuffer destination (false, 1, 4096);

    decoder.decode (destination, false, input, 0, 4096);
    EXPECT_EQ (input.getPosition(), 0);

    decoder.setup();
    // Clearing takes the decoder back to the state before setup, so decode has to leave the input
    // alone again.
    decoder.clear();
    decoder.decode (destination, false, input, 0, 4096);
    EXPECT_EQ (input.getPosition(), 0);
}
