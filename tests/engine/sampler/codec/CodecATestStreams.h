/*
 * Connects the real encoder and decoder for the tests. encode() produces a stream with its block
 * offsets, expected16Bit() computes the 16-bit values and normalisation amounts that decoding has
 * to reproduce, and decodeFrom() reads a stretch back by way of the offsets. The expected values
 * hold only if both functions get the same buffer and the same options.
 */
#pragma once

#include "engine/sampler/codec/Decoder.h"
#include "engine/sampler/codec/Encoder.h"

#include <vector>

namespace pemra_test
{
    // The options the codec file writer gives its encoder.
    inline pemra::Encoder::Options writerOptions (bool normalise = false)
    {
        pemra::Encoder::Options o;
        o.useCompression = true;
        o.fixedCycleLength = 1024;
        o.useDcRemoval = false;
        o.unusedFlag = false;
        o.normalisationMode = normalise ? 2 : 0;
        o.normalisationThreshold = 4;
        o.wholeBlockWidthLimit = 4;
        o.useDiffCoding = true;
        return o;
    }

    struct EncodedStream
    {
        juce::MemoryBlock data;
        std::vector<juce::uint32> offsets;
        int numBlocks = 0;
        bool ok = false;
    };

    inline EncodedStream encode (const juce::AudioBuffer<float>& buffer, const pemra::Encoder::Options& options)
    {
        EncodedStream result;
        pemra::Encoder encoder;
        encoder.setOptions (options);

        // The encoder fills this table, and only the first getBlockOffsetIndex() entries are kept,
        // so a test signal may not need more than 1024 of them.
        std::vector<juce::uint32> table (1024, 0xffffffff);
        juce::MemoryOutputStream out (result.data, false);
        result.ok = encoder.compress (buffer, out, table.data(), (int) table.size());
        // MemoryOutputStream lets its block grow ahead of the data. Flushing trims it to the bytes
        // written, so that the size of data is the length of the stream.
        out.flush();

        result.numBlocks = encoder.getBlockOffsetIndex();
        result.offsets.assign (table.begin(), table.begin() + result.numBlocks);
        return result;
    }

    // What the decoder must give back: the encoder's own 16-bit conversion of each channel.
    struct Expected16Bit
    {
        std::vector<std::vector<juce::int16>> values;
        std::vector<std::vector<juce::uint8>> amounts;   // per 1024-sample chunk

        int amountAt (int channel, int sample) const
        {
            const auto& a = amounts[(size_t) channel];
            // Each 4096-sample block adds four amounts, so the chunk index runs on across blocks:
            // sample 5000 is in chunk 4, the first of the second block. Past the last chunk the
            // amount is 0.
            const auto chunk = (size_t) (sample / 1024);
            return chunk < a.size() ? a[chunk] : 0;
        }
    };

    inline Expected16Bit expected16Bit (const juce::AudioBuffer<float>& buffer, const pemra::Encoder::Options& options)
    {
        Expected16Bit e;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            // Convert block by block, as the encoder does.
            std::vector<juce::int16> values;
            std::vector<juce::uint8> amounts;

            for (int start = 0; start < buffer.getNumSamples(); start += 4096)
            {
                const int num = juce::jmin (4096, buffer.getNumSamples() - start);
                // The view refers to the source's samples without copying them. AudioBuffer takes
                // non-const channel pointers, hence the cast.
                auto* data = const_cast<float*> (buffer.getReadPointer (c, start));
                juce::AudioBuffer<float> view (&data, 1, num);
                auto channel = pemra::Int16Channel::createFromFloat (view, 0, options.normalisationMode,
                                                                     options.normalisationThreshold);

                for (int i = 0; i < num; ++i)
                    values.push_back (channel.getReadPointer()[i]);

                // A short last block adds four entries too, which keeps the index in amountAt()
                // simple.
                for (int k = 0; k < 4; ++k)
                    amounts.push_back (channel.getNormaliser().getTableEntry (k));
            }

            e.values.push_back (values);
            e.amounts.push_back (amounts);
        }

        return e;
    }

    // The left (or right) amount that the buffer's map gives a sample.
    inline int mapAmountAt (const pemra::PemraSampleBuffer& buffer, int sample, bool right)
    {
        // Ranges exclude their end sample, and the first match wins. A sample that no range covers
        // counts as amount 0.
        for (const auto& r : buffer.getNormalisationMap())
            if (sample >= r.startSample && sample < r.endSample)
                return right ? r.rightAmount : r.leftAmount;

        return 0;
    }

    // Decodes numSamples from startSample the way the codec readers do: seek to the
    // block of the start sample, then decode.
    inline void decodeFrom (pemra::Decoder& decoder, juce::MemoryInputStream& input, const EncodedStream& stream,
                            pemra::PemraSampleBuffer& destination, bool stereo, juce::int64 startSample, int numSamples)
    {
        if (startSample != decoder.getBlockStart())
        {
            // Blocks span 4096 samples, so the shift by 12 gives the index: sample 5000 is in
            // block 1. A start past the table seeks with offset 0 instead of indexing outside the
            // vector.
            const auto block = (size_t) (startSample >> 12);
            decoder.seekToBlock (input, startSample, block < stream.offsets.size() ? stream.offsets[block] : 0);
        }

        decoder.decode (destination, stereo, input, startSample, numSamples);
    }
}
