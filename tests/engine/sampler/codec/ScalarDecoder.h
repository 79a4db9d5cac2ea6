/*
 * Decodes a stream of compressed 16-bit blocks into a PemraSampleBuffer with plain scalar
 * routines. The decode call loops over the blocks, alternating left and right in stereo;
 * decodeBlock reads a block's leading words and then its cycles, and decodeCycle or decodeDiff
 * turns a cycle into samples that writeToOutput skips, trims and stores. Cycles have to be decoded
 * in stream order, because templateBuffer keeps the last waveform and delta cycles are added to
 * it. The setup call has to come before the first decode, and blockStart lets later calls carry on
 * through the same stream.
 */
#pragma once

#include "engine/sampler/codec/BitCompressors.h"
#include "engine/sampler/codec/CodecHelpers.h"
#include "engine/sampler/codec/CycleHeader.h"
#include "engine/sampler/codec/Diff.h"
#include "engine/sampler/codec/Int16Channel.h"
#include "engine/sampler/codec/Int16Ops.h"
#include "engine/sampler/codec/PemraSampleBuffer.h"

#include "tests/engine/sampler/codec/ScalarDecodeRoutines.h"

#include <cstring>

// The block decoder as it was before its fast routines: it copies every run and unpacks and
// reconstructs with the plain routines, so that whole streams, sound or damaged, can be
// decoded both ways and compared.
namespace pemra_test
{
    class ScalarDecoder
    {
    public:
        // Allocates the buffers and rewinds all positions, so it also has to be called before
        // another stream is started. The stream version is left as it was set.
        void setup();
        // A negative numSamples means the full length of the destination. The input has to stand
        // at the start of a left or mono block, where the previous call left off.
        void decode (pemra::PemraSampleBuffer& destination, bool stereo, juce::InputStream& input,
                     juce::int64 startSample, int numSamples = -1);
        // Refers to the last decode that had its buffers, since decode clears the flag on entry. A
        // stream that ends between two cycles does not count as corrupt.
        bool hasFoundCorruptData() const noexcept   { return corrupt; }
        void setStreamVersion (int newVersion) noexcept { streamVersion = newVersion; }

    private:
        bool decodeBlock (pemra::PemraSampleBuffer& destination, bool stereo, juce::InputStream& input, int channel);
        bool decodeCycle (const pemra::CycleHeader& header, pemra::PemraSampleBuffer& destination, juce::InputStream& input, int channel);
        bool decodeDiff (const pemra::CycleHeader& header, pemra::PemraSampleBuffer& destination, juce::InputStream& input, int channel);
        // With hasData false the output is cleared and no source is read. Otherwise fromWorkBuffer
        // chooses between workBuffer and templateBuffer.
        void writeToOutput (bool hasData, bool fromWorkBuffer, pemra::PemraSampleBuffer& destination, int channel, int numSamples);
        bool readRun (juce::InputStream& input, int numBytes);
        int getChannelCapacity (const pemra::PemraSampleBuffer& destination, int channel) const noexcept;

        // Two bytes for every sample of a full block, which is what uncompressed 16-bit samples
        // would take. A longer run is rejected by readRun.
        static constexpr int readBufferBytes = pemra::blockSize * 2;
        static constexpr int minDiffCycleLength = 4;
        // From this version on a block starts with a word of four normalisation amounts. Older
        // streams lack that word, so a wrong streamVersion shifts every read that follows.
        static constexpr int firstNormalisedVersion = 3;

        pemra::BitCompressors::WidthTable widthTable;
        // Holds the waveform that delta cycles build on. It is written by template cycles and by
        // diff cycles, and it outlives the cycle, the block and the decode call.
        pemra::Int16Channel templateBuffer;
        // Scratch space within one cycle: deltas in decodeCycle, first anchors and then errors in
        // decodeDiff.
        pemra::Int16Channel workBuffer;
        juce::HeapBlock<juce::uint8> readBuffer;
        int readBufferSize = 0;
        juce::uint16 samplesDecodedInBlock = 0;
        // Samples stored so far in the current decode call, per channel, which is also the next
        // write position in the destination.
        int samplesWritten[2] = { 0, 0 };
        // Decoded samples still to be dropped per channel before the first one is stored. Both
        // channels need their own count because their blocks arrive in turn.
        juce::int64 samplesToSkip[2] = { 0, 0 };
        // Stream position, in samples, at which the current decode call began reading. It grows by
        // blockPosition when the call ends.
        juce::int64 blockStart = 0;
        juce::int64 blockPosition = 0;
        int streamVersion = 3;
        bool corrupt = false;
    };


    inline void ScalarDecoder::setup()
    {
        templateBuffer = pemra::Int16Channel (pemra::blockSize);
        workBuffer = pemra::Int16Channel (pemra::blockSize);
        readBuffer.calloc ((size_t) readBufferBytes);
        readBufferSize = readBufferBytes;

        samplesDecodedInBlock = 0;
        samplesWritten[0] = samplesWritten[1] = 0;
        samplesToSkip[0] = samplesToSkip[1] = 0;
        blockStart = 0;
        blockPosition = 0;
        corrupt = false;
    }

    //==============================================================================
    inline int ScalarDecoder::getChannelCapacity (const pemra::PemraSampleBuffer& destination, int channel) const noexcept
    {
        if (destination.isFloatingPoint())
            return destination.getFloatBuffer().getNumSamples();

        return destination.getChannel (channel == 1).getNumSamples();
    }

    inline void ScalarDecoder::decode (pemra::PemraSampleBuffer& destination, bool stereo, juce::InputStream& input,
                          juce::int64 startSample, int numSamples)
    {
        // Without buffers (setup not called, or after clear) nothing can be decoded.
        if (templateBuffer.getNumSamples() < pemra::blockSize || readBufferSize < readBufferBytes)
            return;

        corrupt = false;

        // This length sets where decoding stops, not how much may be written: writeToOutput limits
        // itself to the capacity of the destination.
        if (numSamples < 0)
            numSamples = destination.isFloatingPoint() ? destination.getFloatBuffer().getNumSamples()
                                                       : destination.getChannel (false).getNumSamples();

        if (streamVersion >= firstNormalisedVersion)
        {
            // Both calls have to come before the loop, in which decodeBlock sets the new amounts
            // block by block.
            destination.prepareNormalisers (startSample);
            destination.clearNormalisation ({ 0, numSamples });
        }

        const auto end = startSample + numSamples;

        blockPosition = 0;
        // The stream can only be read forwards from a block's start, so samples ahead of
        // startSample are decoded and thrown away. With blockStart at 4096 and startSample at
        // 5000, 904 samples are dropped per channel. The decoding itself can't be left out, as
        // later cycles may need the template.
        samplesToSkip[0] = samplesToSkip[1] = juce::jmax ((juce::int64) 0, startSample - blockStart);
        samplesWritten[0] = samplesWritten[1] = 0;

        int channel = 0;

        // In stereo blockPosition moves only after a right block, so this condition can't end the
        // loop between the two blocks of a pair.
        while (! input.isExhausted() && blockPosition + blockStart < end)
        {
            if (! decodeBlock (destination, stereo, input, channel))
                break;

            if (stereo)
                channel = 1 - channel;
        }

        // Whole blocks were consumed, even if the request ended inside one, so the next call's
        // skip is counted from where the input really stands.
        blockStart += blockPosition;

        if (streamVersion >= firstNormalisedVersion)
            destination.rebuildNormalisationMap ({ 0, numSamples });
    }

    inline bool ScalarDecoder::decodeBlock (pemra::PemraSampleBuffer& destination, bool stereo, juce::InputStream& input, int channel)
    {
        if (streamVersion >= firstNormalisedVersion)
        {
            const auto amounts = (juce::uint32) input.readInt();
            auto& normaliser = destination.getNormaliser (channel == 1);

            // The decoder trusts the stream only as far as the amounts' range.
            juce::uint32 checked = 0;

            // Takes the word apart into bytes, lowest first, limits each to maxAmount and puts it
            // back in its place, so one excessive amount leaves the other three unchanged.
            for (int i = 0; i < 4; ++i)
                checked |= (juce::uint32) juce::jmin ((int) pemra::BlockNormaliser::maxAmount, (int) ((amounts >> (8 * i)) & 0xff)) << (8 * i);

            normaliser.setAmounts ((int) blockPosition, checked);
        }

        input.readInt(); // the block's check word carries nothing

        samplesDecodedInBlock = 0;
        // Measured before the block is decoded, so a block that fills the destination still counts
        // as a success, and only one that starts with no space left ends the loop in decode.
        const int room = juce::jmin (pemra::blockSize, getChannelCapacity (destination, channel) - samplesWritten[channel]);

        // The block ends when its samples add up to blockSize or the input runs out. Both cycle
        // decoders refuse a cycle that would pass blockSize, so the sum can't overshoot.
        while (! input.isExhausted())
        {
            pemra::CycleHeader header;

            if (! header.read (input))
            {
                corrupt = true;
                break;
            }

            const bool ok = header.isDiff() ? decodeDiff (header, destination, input, channel)
                                            : decodeCycle (header, destination, input, channel);

            if (! ok)
            {
                corrupt = true;
                break;
            }

            if (samplesDecodedInBlock >= pemra::blockSize)
                break;
        }

        // Left and right blocks cover the same stretch of time, so a stereo pair advances the
        // position once, after the right one.
        if (! stereo || channel == 1)
            blockPosition += samplesDecodedInBlock;

        return room > 0 && ! corrupt;
    }

    inline bool ScalarDecoder::readRun (juce::InputStream& input, int numBytes)
    {
        // A run of width zero takes no bytes. It succeeds without touching the stream or the
        // buffer.
        if (numBytes <= 0)
            return true;

        if (numBytes > readBufferSize)
            return false;

        // A short read means the stream was cut off inside a run, which the callers report as
        // damage.
        return input.read (readBuffer.get(), numBytes) == numBytes;
    }

    inline bool ScalarDecoder::decodeCycle (const pemra::CycleHeader& header, pemra::PemraSampleBuffer& destination, juce::InputStream& input, int channel)
    {
        const int n = header.getNumSamples();
        const auto* packer = widthTable.getPacker (header.getWidth (true));

        // These checks come before any read or write, because n comes from the stream and the
        // sample buffers hold just blockSize samples.
        if (packer == nullptr || n <= 0 || samplesDecodedInBlock + n > pemra::blockSize)
            return false;

        if (! readRun (input, packer->getByteAmount (n)))
            return false;

        const bool hasData = packer->getBitWidth() > 0;

        if (header.isTemplate())
        {
            if (hasData)
            {
                scalar::decompress (header.getWidth (true), templateBuffer.getWritePointer(), readBuffer.get(), n);
                writeToOutput (true, false, destination, channel, n);
            }
            else
            {
                // Width zero in a template cycle means silence. The output is cleared and
                // templateBuffer keeps its contents.
                writeToOutput (false, false, destination, channel, n);
            }
        }
        else
        {
            if (hasData)
            {
                auto* work = workBuffer.getWritePointer();
                scalar::decompress (header.getWidth (true), work, readBuffer.get(), n);
                // The unpacked values are differences from the template. The sum is made in
                // workBuffer so that the template stays intact for the next delta cycle.
                pemra::Int16Ops::add (work, templateBuffer.getReadPointer(), n);
                writeToOutput (true, true, destination, channel, n);
            }
            else
            {
                // Width zero in a delta cycle means no difference, so the template is repeated as
                // it is.
                writeToOutput (true, false, destination, channel, n);
            }
        }

        samplesDecodedInBlock = (juce::uint16) (samplesDecodedInBlock + n);
        return true;
    }

    inline bool ScalarDecoder::decodeDiff (const pemra::CycleHeader& header, pemra::PemraSampleBuffer& destination, juce::InputStream& input, int channel)
    {
        const int n = header.getNumSamples();

        if (n < minDiffCycleLength || samplesDecodedInBlock + n > pemra::blockSize)
            return false;

        const int numAnchors = Diff::getNumAnchors (n);
        const int numErrors = Diff::getNumErrors (n);
        const auto* anchorPacker = widthTable.getPacker (header.getWidth (true));
        const auto errorWidth = header.getWidth (false);

        if (anchorPacker == nullptr || ! readRun (input, anchorPacker->getByteAmount (numAnchors)))
            return false;

        auto* work = workBuffer.getWritePointer();
        auto* templateData = templateBuffer.getWritePointer();

        // The anchors have to be unpacked and upsampled before the errors are read, since the
        // second run reuses both readBuffer and workBuffer.
        scalar::decompress (header.getWidth (true), work, readBuffer.get(), numAnchors);
        scalar::upsampleAnchors (templateData, work, n);

        if (errorWidth > 0)
        {
            const auto* errorPacker = widthTable.getPacker (errorWidth);

            if (errorPacker == nullptr || ! readRun (input, errorPacker->getByteAmount (numErrors)))
                return false;

            scalar::decompress (errorWidth, work, readBuffer.get(), numErrors);
            // The correction is applied in place, so the finished waveform stays in templateBuffer
            // as the base for later delta cycles.
            scalar::applyErrorSignal (templateData, work, n);
        }

        writeToOutput (true, false, destination, channel, n);
        samplesDecodedInBlock = (juce::uint16) (samplesDecodedInBlock + n);
        return true;
    }

    //==============================================================================
    inline void ScalarDecoder::writeToOutput (bool hasData, bool fromWorkBuffer, pemra::PemraSampleBuffer& destination, int channel, int numSamples)
    {
        const auto* source = (fromWorkBuffer ? workBuffer : templateBuffer).getReadPointer();
        auto& skip = samplesToSkip[channel];

        // The whole cycle lies before the requested start. Only the count shrinks, and
        // samplesWritten stays put.
        if (skip >= numSamples)
        {
            skip -= numSamples;
            return;
        }

        const int numSkipped = (int) skip;
        skip = 0;
        source += numSkipped;

        const int position = samplesWritten[channel];
        // With 904 samples to skip and a cycle of 1000, the source moves on by 904 and 96 samples
        // remain, fewer if the destination has less space left.
        const int num = juce::jmin (numSamples - numSkipped, getChannelCapacity (destination, channel) - position);

        if (num <= 0)
            return;

        if (destination.isFloatingPoint())
        {
            auto& floats = destination.getFloatBuffer();

            // A stereo stream into a one-channel float buffer drops the right channel.
            if (channel < floats.getNumChannels())
            {
                auto* d = floats.getWritePointer (channel, position);

                if (! hasData)
                    juce::FloatVectorOperations::clear (d, num);
                else if (streamVersion >= firstNormalisedVersion)
                    destination.getNormaliser (channel == 1).convertToFloat (d, source, position, num);
                else
                    pemra::Int16Ops::toFloat (d, source, num);
            }
        }
        else
        {
            auto* d = destination.getChannel (channel == 1).getWritePointer (position);

            if (hasData)
                std::memcpy (d, source, sizeof (juce::int16) * (size_t) num);
            else
                pemra::Int16Ops::clear (d, num);
        }

        // Also advances for a dropped right channel, so the space check in decodeBlock treats both
        // channels alike.
        samplesWritten[channel] += num;
    }

}
