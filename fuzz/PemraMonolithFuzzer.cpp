// Feeds arbitrary bytes to the monolith readers as a channel file that a sample map points
// into: the first bytes say where the map's samples lie (offsets may be negative, lengths may
// run past the file) and which part each sample claims, the rest is the file. The file is
// mapped, and every sample is read through its own reader as 16-bit values (the streaming
// path) and as levels, through its preview reader as floats, and through a mapped reader of
// the whole file that decodes floats (the path of memory-mapped plain codec files).
#include "engine/sampler/monolith/PemraMonolithInfo.h"
#include "fuzz/FuzzCorpus.h"

#include <cstddef>
#include <cstdint>

namespace
{
    constexpr int maxSamples = 4;
    constexpr int bytesPerSample = 4;

    /** The temporary channel file of this process; mapped files must live on disk. */
    juce::File getChannelFile()
    {
        static const juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                           .getChildFile ("Fuzzed_Map_" + juce::String (juce::Time::currentTimeMillis()) + ".ch1");
        return file;
    }

    juce::MemoryBlock createSeed (int numChannels, bool normalise, bool claimMoreBlocks = false)
    {
        juce::AudioBuffer<float> audio (numChannels, 6000);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (c, i, 0.3f * (float) std::sin (0.01 * i * (c + 1)));

        juce::MemoryBlock file;
        pemra::OrvoLosslessAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (file, false), 44100.0,
                                                                                 (unsigned int) numChannels, 16, {}, 0));

        if (auto* w = dynamic_cast<pemra::OrvoLosslessAudioFormatWriter*> (writer.get()))
            w->setNormalisationEnabled (normalise);

        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        writer.reset();

        // A block table widened to 4096 offsets into the same few bytes of data: it claims
        // far more frames than the data can hold.
        if (claimMoreBlocks)
        {
            constexpr int tableStart = 7, numBlocks = 2, claimedBlocks = 4096;
            juce::MemoryOutputStream widened;
            widened.write (file.getData(), tableStart);
            widened.writeInt (claimedBlocks);

            for (int i = 0; i < claimedBlocks; ++i)
                widened.writeInt (0);

            const auto dataStart = tableStart + 4 + 4 * numBlocks;
            widened.write (static_cast<const char*> (file.getData()) + dataStart, file.getSize() - (size_t) dataStart);
            file = widened.getMemoryBlock();
        }

        // Three samples: offsets 0, 1000 and 5000 with lengths 1000, 4000 and 3000 (past the end).
        const std::uint8_t layout[] = { 2, 0, 0, 0xe8, 0x03, 0xe8, 0x03, 0xa0, 0x0f, 0x88, 0x13, 0xb8, 0x0b };
        juce::MemoryBlock seed (layout, sizeof (layout));
        seed.append (file.getData(), file.getSize());
        return seed;
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    std::vector<std::int16_t> legacy;

    for (int i = 0; i < 3000; ++i)
        legacy.push_back ((std::int16_t) (i * 37));

    const std::uint8_t legacyLayout[] = { 0, 0x10, 0, 0x00, 0x04 };
    juce::MemoryBlock legacySeed (legacyLayout, sizeof (legacyLayout));
    const std::uint8_t mono = 1;
    legacySeed.append (&mono, 1);
    legacySeed.append (legacy.data(), legacy.size() * sizeof (std::int16_t));

    FuzzCorpus::writeSeeds (*argc, *argv, { createSeed (1, false), createSeed (2, true), legacySeed, createSeed (2, false, true) });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;

    const auto numSamples = 1 + data[0] % maxSamples;
    const auto layoutSize = 1 + (std::size_t) numSamples * bytesPerSample;

    if (size < layoutSize)
        return 0;

    // Offsets and lengths of 16 bits keep every read bounded. The top bits of the first byte
    // split the monolith into one or two parts (the sample's part then comes from its offset's
    // top bit) and make offsets signed.
    juce::ValueTree sampleMap ("samplemap");
    const auto splitParts = (data[0] >> 6) & 1;
    const bool signedOffsets = (data[0] & 0x80) != 0;

    if (splitParts > 0)
        sampleMap.setProperty (orvo::PemraMonolithInfo::monolithSplitAmount, splitParts, nullptr);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto* entry = data + 1 + i * bytesPerSample;
        const auto rawOffset = entry[0] | (entry[1] << 8);
        juce::ValueTree sample ("sample");
        sample.setProperty (orvo::PemraMonolithInfo::monolithOffset, signedOffsets ? (int) (juce::int16) rawOffset : rawOffset, nullptr);
        sample.setProperty (orvo::PemraMonolithInfo::monolithLength, (int) (entry[2] | (entry[3] << 8)), nullptr);

        if (splitParts > 0)
            sample.setProperty (orvo::PemraMonolithInfo::monolithSplitIndex, entry[1] >> 7, nullptr);

        sampleMap.appendChild (sample, nullptr);
    }

    const auto file = getChannelFile();
    file.replaceWithData (data + layoutSize, size - layoutSize);

    {
        orvo::PemraMonolithInfo::Ptr info (new orvo::PemraMonolithInfo ({ file }));

        try
        {
            info->loadSampleMap (sampleMap);
        }
        catch (const orvo::SampleLoadingError&)
        {
            return 0;
        }

        for (int i = 0; i < info->getNumEntries(); ++i)
        {
            std::unique_ptr<pemra::PemraSubSectionReader> reader (info->createSampleReader (i, 0));

            if (reader == nullptr)
                continue;

            const auto length = (int) reader->lengthInSamples;

            if (length < 0)
                __builtin_trap();

            for (int numBufferChannels : { 1, 2 })
            {
                pemra::PemraSampleBuffer buffer (false, numBufferChannels, length + 64);
                reader->readIntoSampleBuffer (buffer, 32, length, 0);
                reader->readIntoSampleBuffer (buffer, 0, length / 2 + 64, length / 3);
                reader->readIntoSampleBuffer (buffer, 0, 64, -32);
            }

            // The mapped readers decode 16-bit values for the streaming buffers.
            juce::HeapBlock<juce::int16> left ((size_t) length + 16, true), right ((size_t) length + 16, true);
            juce::int16* channels[] = { left.get(), right.get() };
            reader->readSamples (reinterpret_cast<int* const*> (channels), 2, 0, -8, length + 16);

            if (reader->numChannels > 0)
            {
                juce::Range<float> levels[2];
                reader->readMaxLevels (0, length, levels, juce::jmin (2, (int) reader->numChannels));
            }
        }

        for (int i = 0; i < info->getNumEntries(); ++i)
        {
            std::unique_ptr<juce::AudioFormatReader> preview (info->createPreviewReader (i, 0, 1 << 16));

            if (preview == nullptr || preview->numChannels == 0 || preview->lengthInSamples <= 0)
                continue;

            const auto length = (int) preview->lengthInSamples;
            juce::AudioBuffer<float> buffer (2, length);
            preview->read (&buffer, 0, length, 0, true, true);
        }
    }

    {
        pemra::OrvoLosslessAudioFormat format;
        std::unique_ptr<juce::MemoryMappedAudioFormatReader> floatReader (format.createMemoryMappedReader (file));

        if (floatReader != nullptr && floatReader->mapEntireFile() && floatReader->numChannels > 0)
        {
            const auto length = (int) juce::jmin ((juce::int64) 1 << 16, floatReader->lengthInSamples);
            juce::AudioBuffer<float> buffer (2, length + 32);
            floatReader->read (&buffer, 0, length + 32, -16, true, true);
        }
    }

    file.deleteFile();
    return 0;
}
