/*
 * Compares the fast unpacking, difference reconstruction and stream decoding with plain scalar
 * counterparts, which must give identical results for valid, damaged and random input. Single
 * routines are compared on guarded buffers. Whole streams pass through decodeWhole() or
 * decodeCalls() once per Way, and expectSameDecoding() compares the outcomes. The tests share the
 * SSSE3 switch in BitCompressors, which selects the code path for later calls and is turned on
 * again at the end of each test that changes it. The last test flips it while several threads
 * decode.
 */
#include "engine/sampler/codec/BitCompressors.h"
#include "engine/sampler/codec/Diff.h"

#include "tests/engine/sampler/codec/CodecATestSignals.h"
#include "tests/engine/sampler/codec/CodecATestStreams.h"
#include "tests/engine/sampler/codec/ScalarDecodeRoutines.h"
#include "tests/engine/sampler/codec/ScalarDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace pemra;

namespace
{
    // Output buffers are filled with this value and extended by the guard values. Comparing whole
    // vectors then also shows a write past the requested count, or a value that one side left out.
    constexpr juce::int16 unwritten = 0x5a5a;
    constexpr int numGuardValues = 16;

    // Lengths around every group and vector size up to a whole block.
    const std::vector<int>& unpackLengths()
    {
        static const std::vector<int> lengths { 0, 1, 2, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15, 16, 17, 23, 24, 25,
                                                31, 32, 33, 63, 64, 65, 100, 127, 128, 129, 255, 256, 257,
                                                1000, 1023, 1024, 1025, 2047, 2048, 4093, 4095, 4096 };
        return lengths;
    }

    enum class BytePattern { random, allZero, allOne, alternating };

    // The bytes need not come from a packer. The patterns also produce codes that packing never
    // writes, such as a negative zero, and the fast unpacking has to read those as the plain one
    // does.
    std::vector<juce::uint8> makeBytes (BytePattern pattern, int numBytes, juce::Random& random)
    {
        std::vector<juce::uint8> bytes ((size_t) numBytes);

        for (size_t i = 0; i < bytes.size(); ++i)
        {
            switch (pattern)
            {
                case BytePattern::random:       bytes[i] = (juce::uint8) random.nextInt (256); break;
                case BytePattern::allZero:      bytes[i] = 0; break;
                case BytePattern::allOne:       bytes[i] = 0xff; break;
                case BytePattern::alternating:  bytes[i] = (i % 2) == 0 ? 0xaa : 0x55; break;
            }
        }

        return bytes;
    }

    std::vector<juce::int16> randomFullRange (juce::Random& random, int numValues)
    {
        std::vector<juce::int16> values ((size_t) numValues);

        for (auto& v : values)
        {
            // Every fourth value at a limit, so that sums of extremes are met often.
            const auto pick = random.nextInt (8);
            v = pick == 0 ? (juce::int16) -32768 : pick == 1 ? (juce::int16) 32767
                                                             : (juce::int16) (random.nextInt (65536) - 32768);
        }

        return values;
    }

    // A subclass of the memory stream: the decoder copies its runs instead of reading them in place.
    class CopiedMemoryInputStream  : public juce::MemoryInputStream
    {
    public:
        using juce::MemoryInputStream::MemoryInputStream;
    };

    // The first two run the same Decoder and differ in the type of the stream: inPlace uses a
    // plain MemoryInputStream and copied uses the subclass. The third runs ScalarDecoder and
    // serves as the reference.
    enum class Way { inPlace, copied, scalar };

    struct DecodedStream
    {
        std::vector<juce::int16> left, right;
        std::vector<float> floats;
        juce::Array<NormalisationMap::Range> ranges;
        bool corrupt = false;
    };

    // Decodes a whole stream from its start into a 16-bit and into a float buffer.
    DecodedStream decodeWhole (const juce::MemoryBlock& data, bool stereo, int numSamples, Way way)
    {
        const auto numChannels = stereo ? 2 : 1;
        PemraSampleBuffer ints (false, numChannels, numSamples);
        PemraSampleBuffer floats (true, numChannels, numSamples);
        floats.clear();   // a damaged stream leaves the rest as the buffer holds it
        DecodedStream result;

        // Each buffer gets its own stream and decoder, so the float pass starts at byte 0 again
        // and takes over no state from the 16-bit pass.
        for (auto* buffer : { &ints, &floats })
        {
            std::unique_ptr<juce::MemoryInputStream> input;

            // The stream refers to the block without copying it, so data has to outlive the
            // decoding.
            if (way == Way::inPlace)
                input = std::make_unique<juce::MemoryInputStream> (data, false);
            else
                input = std::make_unique<CopiedMemoryInputStream> (data, false);

            if (way == Way::scalar)
            {
                pemra_test::ScalarDecoder decoder;
                decoder.setup();
                decoder.decode (*buffer, stereo, *input, 0, numSamples);
                // Corruption found in either pass marks the whole result.
                result.corrupt = result.corrupt || decoder.hasFoundCorruptData();
            }
            else
            {
                Decoder decoder;
                decoder.setup();
                decoder.decode (*buffer, stereo, *input, 0, numSamples);
                result.corrupt = result.corrupt || decoder.hasFoundCorruptData();
            }
        }

        const auto* l = ints.getChannel (false).getReadPointer();
        result.left.assign (l, l + numSamples);

        if (stereo)
        {
            const auto* r = ints.getChannel (true).getReadPointer();
            result.right.assign (r, r + numSamples);
        }

        // The channels are appended one after the other, so a stereo result holds numSamples left
        // values and then numSamples right values.
        for (int c = 0; c < numChannels; ++c)
            result.floats.insert (result.floats.end(), floats.getFloatBuffer().getReadPointer (c),
                                  floats.getFloatBuffer().getReadPointer (c) + numSamples);

        // The normalisation map is taken from the 16-bit pass alone.
        for (const auto& r : ints.getNormalisationMap())
            result.ranges.add (r);

        return result;
    }

    void expectSameDecoding (const DecodedStream& a, const DecodedStream& b, const std::string& what)
    {
        EXPECT_EQ (a.corrupt, b.corrupt) << what;
        EXPECT_EQ (a.left, b.left) << what;
        EXPECT_EQ (a.right, b.right) << what;
        // std::equal takes its length from the first range, so the sizes have to match before it
        // runs. A failed ASSERT leaves only this function, which is why callers with many rounds
        // check HasFailure() themselves.
        ASSERT_EQ (a.floats.size(), b.floats.size()) << what;

        // Bit for bit: NaNs cannot come out, so equal values are equal bits.
        EXPECT_TRUE (std::equal (a.floats.begin(), a.floats.end(), b.floats.begin())) << what;
        ASSERT_EQ (a.ranges.size(), b.ranges.size()) << what;

        for (int i = 0; i < a.ranges.size(); ++i)
        {
            EXPECT_EQ (a.ranges[i].startSample, b.ranges[i].startSample) << what;
            EXPECT_EQ (a.ranges[i].endSample, b.ranges[i].endSample) << what;
            EXPECT_EQ (a.ranges[i].leftAmount, b.ranges[i].leftAmount) << what;
            EXPECT_EQ (a.ranges[i].rightAmount, b.ranges[i].rightAmount) << what;
        }
    }
}

//==============================================================================
TEST (PackerUnpacking, EveryWidthGivesTheValuesOfThePlainUnpackingForAnyBytes)
{
    BitCompressors::WidthTable table;
    juce::Random random (17);

    // Both the vector unpacking and the one that processors without it take.
    for (bool vectors : { true, false })
    {
        // The request takes effect only on a processor that has SSSE3. On others both passes run
        // the unpacking without it, and the assertion below expects exactly that.
        BitCompressors::setSsse3PathsEnabled (vectors);
        ASSERT_EQ (BitCompressors::useSsse3Paths(), vectors && juce::SystemStats::hasSSSE3());

        for (int width = 0; width < BitCompressors::WidthTable::numEntries; ++width)
        {
            const auto* packer = table.getPacker ((juce::uint8) width);
            ASSERT_NE (packer, nullptr);

            for (auto pattern : { BytePattern::random, BytePattern::allZero, BytePattern::allOne, BytePattern::alternating })
            {
                for (int n : unpackLengths())
                {
                    // The run is exactly as long as its byte amount, so that the sanitizer sees any read past it.
                    const auto bytes = makeBytes (pattern, packer->getByteAmount (n), random);
                    std::vector<juce::int16> fast ((size_t) (n + numGuardValues), unwritten);
                    std::vector<juce::int16> plain ((size_t) (n + numGuardValues), unwritten);

                    packer->decompress (fast.data(), bytes.data(), n);
                    // The plain routine takes the width index and not the packer's bit width, so
                    // index 3 has to unpack four-bit fields here as well.
                    pemra_test::scalar::decompress (width, plain.data(), bytes.data(), n);

                    ASSERT_EQ (fast, plain) << "width index " << width << ", " << n << " values, pattern "
                                            << (int) pattern << (vectors ? ", vectors" : ", groups");
                }
            }
        }
    }

    // The switch keeps its state after the test, so it is turned on again for whatever runs next.
    BitCompressors::setSsse3PathsEnabled (true);
}

TEST (PackerUnpacking, PackedExtremesAndRandomValuesComeBackUnchanged)
{
    BitCompressors::WidthTable table;
    juce::Random random (5);

    // Starts at 2 because width 1 has no negative values, and the limit formula would give 0 for
    // it.
    for (int width = 2; width <= 16; ++width)
    {
        const auto* packer = table.getPacker ((juce::uint8) width);
        const int limit = width == 16 ? 32767 : (1 << (width - 1)) - 1;

        for (int n : { 1, 7, 8, 9, 31, 33, 4096 })
        {
            auto values = pemra_test::randomValuesOfWidth (random, width, n);

            // Every third value becomes an extreme of alternating sign: index 0 gets the limit, 3
            // its negative, 6 the limit again. The extremes thus fall on different positions
            // within the groups of eight.
            for (int i = 0; i < n; i += 3)
                values[(size_t) i] = (juce::int16) ((i / 3) % 2 == 0 ? limit : -limit);

            // Only width 16 can hold -32768. The narrower widths end at the negative limit, which
            // at width 8 is -127.
            if (width == 16)
                values[0] = -32768;

            std::vector<juce::uint8> bytes ((size_t) packer->getByteAmount (n), 0);
            packer->compress (bytes.data(), values.data(), n);

            std::vector<juce::int16> decoded ((size_t) n, unwritten);
            packer->decompress (decoded.data(), bytes.data(), n);
            ASSERT_EQ (decoded, values) << "width index " << width << ", " << n << " values";
        }
    }
}

//==============================================================================
TEST (DiffReconstruction, UpsamplingGivesThePlainUpsamplingAtEveryCycleLength)
{
    juce::Random random (23);

    // The cycle lengths are the powers of two from 4 to 4096, the same range that the random
    // streams further down use for their regular differential cycles.
    for (int n = 4; n <= 4096; n *= 2)
    {
        const int numAnchors = Diff::getNumAnchors (n);

        std::vector<std::vector<juce::int16>> anchorSets;
        anchorSets.push_back (randomFullRange (random, numAnchors));
        // Constant extremes test the headroom of the arithmetic: two neighbours of -32768 add up
        // to -65536, which 16 bits cannot hold.
        anchorSets.push_back (std::vector<juce::int16> ((size_t) numAnchors, -32768));
        anchorSets.push_back (std::vector<juce::int16> ((size_t) numAnchors, 32767));

        std::vector<juce::int16> alternating ((size_t) numAnchors);

        // Alternating extremes give the largest step between neighbours, 32767 - (-32768) = 65535,
        // which does not fit in a signed 16-bit difference either.
        for (size_t i = 0; i < alternating.size(); ++i)
            alternating[i] = (i % 2) == 0 ? (juce::int16) -32768 : (juce::int16) 32767;

        anchorSets.push_back (alternating);

        for (size_t set = 0; set < anchorSets.size(); ++set)
        {
            std::vector<juce::int16> fast ((size_t) (n + numGuardValues), unwritten);
            std::vector<juce::int16> plain ((size_t) (n + numGuardValues), unwritten);

            Diff::upsampleAnchors (fast.data(), anchorSets[set].data(), n);
            pemra_test::scalar::upsampleAnchors (plain.data(), anchorSets[set].data(), n);

            ASSERT_EQ (fast, plain) << n << " samples, anchor set " << set;
        }
    }
}

TEST (DiffReconstruction, ApplyingErrorsGivesThePlainResultAtEveryCycleLength)
{
    juce::Random random (29);

    for (bool ssse3 : { true, false })
    {
        BitCompressors::setSsse3PathsEnabled (ssse3);

        for (int n = 4; n <= 4096; n *= 2)
        {
            for (int round = 0; round < 8; ++round)
            {
                const auto errors = randomFullRange (random, Diff::getNumErrors (n));
                // The errors are applied in place, so both sides need the same starting signal.
                // The copy is made after the resize and thus includes the guard values. With
                // full-range errors on a full-range signal, many sums leave the 16-bit range, and
                // both versions have to treat them alike.
                auto fast = randomFullRange (random, n);
                fast.resize ((size_t) (n + numGuardValues), unwritten);
                auto plain = fast;

                Diff::applyErrorSignal (fast.data(), errors.data(), n);
                pemra_test::scalar::applyErrorSignal (plain.data(), errors.data(), n);

                ASSERT_EQ (fast, plain) << n << " samples, round " << round << (ssse3 ? ", SSSE3" : ", SSE2");
            }
        }
    }

    BitCompressors::setSsse3PathsEnabled (true);
}

//==============================================================================
TEST (DecoderFastPaths, StreamsDecodeAsThePlainDecoderDecodesThem)
{
    using pemra_test::Signal;

    struct Case { Signal signal; int numChannels; int numSamples; int cycleLength; bool normalise; };

    // The lengths cover whole blocks, one sample less than a block and short tails, such as 3 *
    // 4096 + 17 with 17 samples in the last block. The signals range from silence to full scale,
    // so that the streams differ widely in the widths they need.
    const Case cases[] = {
        { Signal::sine,           1, 3 * 4096 + 17, 1024, false },
        { Signal::mixed,          2, 2 * 4096 + 1,  1024, true },
        { Signal::noise,          1, 4096,          32,   false },
        { Signal::quietSine,      2, 4096 + 100,    256,  false },
        { Signal::fullScaleNoise, 1, 2 * 4096,      4096, false },
        { Signal::squareAtLimits, 2, 4096 + 7,      64,   false },
        { Signal::ramp,           1, 4096 - 1,      0,    true },
        { Signal::silence,        1, 4096,          1024, false },
    };

    for (const auto& c : cases)
    {
        auto options = pemra_test::writerOptions (c.normalise);
        options.fixedCycleLength = c.cycleLength;

        const auto source = pemra_test::makeSignal (c.signal, c.numChannels, c.numSamples);
        const auto stream = pemra_test::encode (source, options);
        ASSERT_TRUE (stream.ok);

        const bool stereo = c.numChannels == 2;
        const auto inPlace = decodeWhole (stream.data, stereo, c.numSamples, Way::inPlace);
        const auto expected = pemra_test::expected16Bit (source, options);

        EXPECT_FALSE (inPlace.corrupt);
        expectSameDecoding (inPlace, decodeWhole (stream.data, stereo, c.numSamples, Way::copied), "copied runs");
        expectSameDecoding (inPlace, decodeWhole (stream.data, stereo, c.numSamples, Way::scalar), "plain decoder");

        // Without normalisation the decoded values are the encoder's 16-bit values themselves.
        if (! c.normalise)
        {
            // Agreement between decoders alone would not show an error common to all of them. This
            // comparison ties the result to the encoder's input, converted separately by
            // expected16Bit().
            EXPECT_EQ (inPlace.left, expected.values[0]) << "signal " << (int) c.signal;

            if (stereo)
            {
                EXPECT_EQ (inPlace.right, expected.values[1]) << "signal " << (int) c.signal;
            }
        }
    }
}

TEST (DecoderFastPaths, DamagedStreamsDecodeAsThePlainDecoderDecodesThem)
{
    using pemra_test::Signal;

    juce::Random random (41);
    const int numSamples = 3 * 4096;

    for (auto signal : { Signal::mixed, Signal::noise, Signal::sine })
    {
        for (int numChannels = 1; numChannels <= 2; ++numChannels)
        {
            auto options = pemra_test::writerOptions (signal == Signal::mixed);
            options.fixedCycleLength = signal == Signal::noise ? 64 : 1024;
            const auto stream = pemra_test::encode (pemra_test::makeSignal (signal, numChannels, numSamples), options);

            for (int round = 0; round < 40; ++round)
            {
                // This is a deep copy, so each round damages a fresh stream and the changes do not
                // add up.
                auto damaged = stream.data;
                auto* bytes = static_cast<juce::uint8*> (damaged.getData());

                // Between one and four bytes are hit. The XOR value lies between 1 and 255, so a
                // hit never leaves its byte as it was, though a second hit on the same byte may
                // undo the first.
                for (int i = 0; i < 1 + round % 4; ++i)
                    bytes[random.nextInt ((int) damaged.getSize())] ^= (juce::uint8) (1 + random.nextInt (255));

                // Cut some short, so that a run may end past the stream.
                if (round % 5 == 0)
                    damaged.setSize ((size_t) random.nextInt ((int) damaged.getSize()));

                const bool stereo = numChannels == 2;
                // Nothing here demands that the damage is noticed, since a changed sample byte may
                // still be a valid stream. The three ways only have to agree on the samples, the
                // map and the corrupt mark.
                const auto inPlace = decodeWhole (damaged, stereo, numSamples, Way::inPlace);
                const auto what = "round " + std::to_string (round);

                expectSameDecoding (inPlace, decodeWhole (damaged, stereo, numSamples, Way::copied), what + ", copied runs");
                expectSameDecoding (inPlace, decodeWhole (damaged, stereo, numSamples, Way::scalar), what + ", plain decoder");

                // One disagreement is enough. Stopping here keeps the log from filling with
                // further rounds.
                if (HasFailure())
                    return;
            }
        }
    }
}

//==============================================================================
namespace
{
    // A stream of cycles drawn at random: template, delta and differential headers at every
    // width index and past the table, counts up to and past a block, differential lengths from
    // 4 to 4096 and beyond, arbitrary bytes as data, and an end anywhere. Most blocks add up
    // to 4096 samples, so that decoding reaches the later ones.
    juce::MemoryBlock makeRandomCycleStream (juce::Random& random, int numBlocks, bool withAmounts)
    {
        BitCompressors::WidthTable table;
        juce::MemoryOutputStream output;

        const auto randomBytes = [&] (int numBytes)
        {
            for (int i = 0; i < numBytes; ++i)
                output.writeByte ((char) random.nextInt (256));
        };

        const auto randomWidth = [&]
        {
            // About one width in twelve comes from all 32 values that the five header bits can
            // hold. The others stay within the table, as a stream full of invalid widths would
            // stop the decoder early and leave later blocks untested.
            return random.nextInt (12) == 0 ? random.nextInt (32) : random.nextInt (17);
        };

        const auto byteAmount = [&] (int width, int numValues)
        {
            // A width past the table stops the decoder; a few bytes follow it all the same.
            return width <= 16 ? table.getByteAmountForWidth ((juce::uint8) width, numValues) : random.nextInt (8);
        };

        for (int block = 0; block < numBlocks; ++block)
        {
            // The amounts word is written only on request. The caller has to ask for it exactly
            // when it decodes as version 3, or every later field is read from the wrong position.
            if (withAmounts)
                output.writeInt ((int) random.nextInt64());   // amounts above 8 included

            output.writeInt (random.nextInt());

            for (int decoded = 0; decoded < blockSize;)
            {
                const int room = blockSize - decoded;
                const int kind = random.nextInt (3);
                const int width = randomWidth();

                if (kind == 2 && room >= 4)
                {
                    // Gives 4 to 4096 samples. The loop below shortens a cycle that exceeds the
                    // room, but at each step it gives up with a chance of 1 in 16, so some cycles
                    // still run past the block. As room is at least 4 here, it never goes below 2.
                    int log2 = 2 + random.nextInt (11);

                    while ((1 << log2) > room && random.nextInt (16) != 0)
                        --log2;

                    if (random.nextInt (40) == 0)
                        log2 = random.nextInt (32);   // a zero, short or too long cycle

                    const int errorWidth = random.nextInt (6) == 0 ? 0 : randomWidth();
                    const auto marks = std::initializer_list<int> { 0x40, 0x80, 0xc0 };
                    const int mark = *(marks.begin() + random.nextInt (3));

                    // The mark takes the top two bits and the width the low five, so width 10 with
                    // mark 0x40 gives 0x4a. Bit 0x20 is set now and then to cover that combination
                    // too.
                    output.writeByte ((char) (mark | (random.nextInt (20) == 0 ? 0x20 : 0) | width));
                    // The error width lies above the exponent: width 6 with exponent 10 gives
                    // 0x060a, a cycle of 1024 samples. Sometimes the three bits above the error
                    // width are set as well.
                    output.writeShort ((short) ((errorWidth << 8) | log2 | (random.nextInt (20) == 0 ? 0xe000 : 0)));

                    // The length is cut to 16 bits, so an exponent of 16 or more gives 0, while 13
                    // gives 8192. Lengths below 4 get up to three arbitrary bytes in place of
                    // anchors and errors.
                    const int n = (int) (juce::uint16) (1u << log2);
                    randomBytes (n >= 4 ? byteAmount (width, Diff::getNumAnchors (n)) : random.nextInt (4));

                    if (errorWidth > 0 && n >= 4)
                        randomBytes (byteAmount (errorWidth, Diff::getNumErrors (n)));

                    // Counting at least one sample makes the loop end even if cycles of length 0
                    // are drawn.
                    decoded += juce::jmax (1, n);
                }
                else
                {
                    // Also reached when a differential cycle was drawn but fewer than four samples
                    // are left in the block.
                    int n = 1 + random.nextInt (room);

                    if (random.nextInt (4) == 0)
                        n = room;   // the cycle that ends the block
                    else if (random.nextInt (30) == 0)
                        n = random.nextInt (65536);   // none, or past the block

                    output.writeByte ((char) ((kind == 0 ? 0x20 : 0) | width));
                    // Counts above 32767 keep their bit pattern in the short: 40000 is written as
                    // 0x9c40.
                    output.writeShort ((short) n);
                    // An oversized count gets data for two blocks at most, which still goes past
                    // the block without making the stream huge.
                    randomBytes (byteAmount (width, juce::jmin (n, 2 * blockSize)));
                    decoded += juce::jmax (1, n);
                }
            }
        }

        juce::MemoryBlock data (output.getData(), output.getDataSize());

        // A third of the streams is cut at a random byte, possibly down to nothing, so the end can
        // fall inside a header or a run.
        if (random.nextInt (3) == 0)
            data.setSize ((size_t) random.nextInt ((int) data.getSize() + 1));

        return data;
    }

    struct DecodeCall { juce::int64 startSample; int numSamples; };

    // Decodes the calls one after the other with one decoder, as a reader that continues its
    // reads does, into 16-bit and float buffers of the given size.
    DecodedStream decodeCalls (const juce::MemoryBlock& data, bool stereo, int version, int bufferSize,
                               const std::vector<DecodeCall>& calls, Way way)
    {
        const auto numChannels = stereo ? 2 : 1;
        DecodedStream result;

        // A generic lambda, because Decoder and ScalarDecoder are separate types that are driven
        // by the same calls. The decoder and its stream are kept for the whole list, so position
        // and state carry over from one call to the next.
        const auto run = [&] (auto& decoder, juce::MemoryInputStream& input, bool isFloat)
        {
            decoder.setup();
            decoder.setStreamVersion (version);

            for (const auto& call : calls)
            {
                // Each call gets a new buffer, and all bufferSize samples are compared. This also
                // covers what a call leaves untouched when the buffer is larger than the request.
                PemraSampleBuffer buffer (isFloat, numChannels, bufferSize);

                if (isFloat)
                    buffer.clear();

                decoder.decode (buffer, stereo, input, call.startSample, call.numSamples);
                result.corrupt = result.corrupt || decoder.hasFoundCorruptData();

                for (int c = 0; c < numChannels; ++c)
                {
                    if (isFloat)
                    {
                        const auto* f = buffer.getFloatBuffer().getReadPointer (c);
                        result.floats.insert (result.floats.end(), f, f + bufferSize);
                    }
                    else
                    {
                        const auto* v = buffer.getChannel (c == 1).getReadPointer();
                        (c == 0 ? result.left : result.right).insert ((c == 0 ? result.left : result.right).end(), v, v + bufferSize);
                    }
                }

                if (! isFloat)
                    for (const auto& r : buffer.getNormalisationMap())
                        result.ranges.add (r);
            }
        };

        for (bool isFloat : { false, true })
        {
            std::unique_ptr<juce::MemoryInputStream> input;

            if (way == Way::inPlace)
                input = std::make_unique<juce::MemoryInputStream> (data, false);
            else
                input = std::make_unique<CopiedMemoryInputStream> (data, false);

            if (way == Way::scalar)
            {
                pemra_test::ScalarDecoder decoder;
                run (decoder, *input, isFloat);
            }
            else
            {
                Decoder decoder;
                run (decoder, *input, isFloat);
            }
        }

        return result;
    }
}

TEST (DecoderFastPaths, RandomCycleStreamsDecodeAsThePlainDecoderDecodesThem)
{
    juce::Random random (53);

    // The generator is not seeded again between the two passes, so the second pass decodes 300
    // other streams and does not repeat the first.
    for (bool vectors : { true, false })
    {
        BitCompressors::setSsse3PathsEnabled (vectors);

        for (int round = 0; round < 300; ++round)
        {
            const bool stereo = random.nextBool();
            const int version = random.nextInt (4) == 0 ? 2 : 3;
            const int numBlocks = 1 + random.nextInt (4);
            const auto data = makeRandomCycleStream (random, numBlocks, version >= 3);

            // Whole, from a start inside a block, into a buffer smaller or larger than the
            // call, and a second call that continues where the first stopped.
            const int total = numBlocks * blockSize / (stereo ? 2 : 1);
            // A stereo stream shares its blocks between two channels, so three blocks give 3 *
            // 4096 / 2 = 6144 samples each. The start lies below this total, but start plus length
            // may go past it, which also tests reading beyond the end.
            const juce::int64 start = random.nextInt (4) == 0 ? 0 : random.nextInt (total);
            const int numSamples = 1 + random.nextInt (total);
            const int bufferSize = random.nextBool() ? numSamples : 1 + random.nextInt (total);
            // No seek comes before either call, so decode itself has to deal with a start inside a
            // block. The second call may ask for 0 samples.
            const std::vector<DecodeCall> calls { { start, numSamples }, { start + numSamples, random.nextInt (total) } };

            const auto inPlace = decodeCalls (data, stereo, version, bufferSize, calls, Way::inPlace);
            const auto what = "round " + std::to_string (round) + (vectors ? ", vectors" : ", plain");

            expectSameDecoding (inPlace, decodeCalls (data, stereo, version, bufferSize, calls, Way::copied), what + ", copied runs");
            expectSameDecoding (inPlace, decodeCalls (data, stereo, version, bufferSize, calls, Way::scalar), what + ", plain decoder");

            if (HasFailure())
            {
                // This early return skips the reset at the end of the test, so the switch is
                // turned on here too.
                BitCompressors::setSsse3PathsEnabled (true);
                return;
            }
        }
    }

    BitCompressors::setSsse3PathsEnabled (true);
}

//==============================================================================
// Readers on several loading threads decode from one mapped file at once, each with its own
// decoder, while a test may flip the vector switch: every thread must get the plain samples.
TEST (DecoderConcurrency, ThreadsDecodingOneMemoryInPlaceGetThePlainSamples)
{
    using pemra_test::Signal;

    auto options = pemra_test::writerOptions (true);
    options.fixedCycleLength = 256;
    const int numSamples = 3 * 4096 + 5;
    const auto stream = pemra_test::encode (pemra_test::makeSignal (Signal::mixed, 2, numSamples), options);
    ASSERT_TRUE (stream.ok);

    // The reference is ready before any thread starts and is only read afterwards. The decoding
    // threads share nothing else but the encoded block, since decodeWhole() creates its own
    // decoder, stream and buffers.
    const auto expected = decodeWhole (stream.data, true, numSamples, Way::scalar);
    std::atomic<bool> finished { false };
    std::atomic<int> numMismatches { 0 };

    std::thread switcher ([&]
    {
        for (bool on = false; ! finished.load(); on = ! on)
        {
            BitCompressors::setSsse3PathsEnabled (on);
            std::this_thread::yield();
        }
    });

    std::vector<std::thread> decoders;

    for (int t = 0; t < 4; ++t)
        decoders.emplace_back ([&]
        {
            for (int round = 0; round < 10; ++round)
            {
                const auto decoded = decodeWhole (stream.data, true, numSamples, Way::inPlace);

                // Threads only count mismatches, and the main thread asserts once they are joined.
                // The stream is intact, so a corrupt mark counts as a mismatch as well.
                if (decoded.left != expected.left || decoded.right != expected.right
                     || decoded.floats != expected.floats || decoded.corrupt)
                    ++numMismatches;
            }
        });

    for (auto& d : decoders)
        d.join();

    // The order matters: the switcher has to keep flipping until the last decoder is done, and it
    // must be joined before the switch is set, or it could turn it off again. The joins also keep
    // the locals captured by reference alive for as long as a thread uses them.
    finished = true;
    switcher.join();
    BitCompressors::setSsse3PathsEnabled (true);

    EXPECT_EQ (numMismatches.load(), 0);
}
