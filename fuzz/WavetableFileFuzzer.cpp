// Feeds arbitrary bytes to the wavetable file readers. The first byte picks the form: the
// tree of a ".vwt" file, a "wavetables.vwm" map (with a plain or an enciphered header) whose
// first bank is read, or a resynthesis cache file. Every set of a tree is built and its
// tables are read through; a cached result is built into mip-map sets.
#include "engine/modules/synths/wavetable/WavetableSynth.h"
#include "fuzz/FuzzCorpus.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace
{
    // The target takes the first byte modulo numForms, so numForms must stay last and the values
    // must run on from 0 without gaps: a first byte of 6 gives 6 % 4 = 2, an enciphered map.
    // Reordering the values changes what stored inputs mean.
    enum Form : std::uint8_t
    {
        wavetableFile = 0,
        plainMap,
        encipheredMap,
        resynthesisCache,
        numForms
    };

    // Seeds are written and inputs are read with this same pair, so a seed map's header fits what
    // the reader is given.
    constexpr const char* fuzzProduct = "Fuzz Product";
    constexpr const char* fuzzKey = "fuzz expansion key";

    // Lays the tables end to end as raw floats, one sine cycle each. Table t is scaled by 1 / (t +
    // 1), so the tables differ: the fourth peaks at 0.25. Four tables of 128 samples take 2048
    // bytes.
    juce::MemoryBlock makeChannel (int amount, int tableSize)
    {
        juce::MemoryOutputStream out;

        for (int t = 0; t < amount; ++t)
            for (int i = 0; i < tableSize; ++i)
                out.writeFloat ((float) std::sin (juce::MathConstants<double>::twoPi * i / tableSize) / (float) (t + 1));

        return out.getMemoryBlock();
    }

    juce::MemoryBlock makeCompressedChannel (int amount, int tableSize)
    {
        juce::AudioBuffer<float> b (1, amount * tableSize);

        // The phase runs on across table borders, yet each table still holds exactly one cycle
        // because the sine repeats every tableSize samples.
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (0, i, (float) std::sin (juce::MathConstants<double>::twoPi * i / tableSize));

        juce::MemoryBlock result;
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (new juce::MemoryOutputStream (result, false),
                                                                               48000.0, 1, 24, {}, 5));
        writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
        // Deleting the writer finishes the FLAC stream and deletes the memory stream it owns,
        // which trims the block to the bytes written. Returning the block before this would give
        // an incomplete file.
        writer = nullptr;
        return result;
    }

    /** Two mip-map sets, a raw stereo one and a compressed mono one. */
    juce::ValueTree makeWavetable()
    {
        juce::ValueTree w ("wavetableData");

        juce::ValueTree low ("wavetable");
        low.setProperty ("data", makeChannel (4, 128), nullptr);
        low.setProperty ("data1", makeChannel (4, 128), nullptr);
        low.setProperty ("amount", 4, nullptr);
        low.setProperty ("Root", 30, nullptr);
        // The key ranges of the two sets, 0 to 59 and 60 to 127, meet without overlapping and
        // cover every MIDI note.
        low.setProperty ("LoKey", 0, nullptr);
        low.setProperty ("HiKey", 59, nullptr);
        w.appendChild (low, nullptr);

        juce::ValueTree high ("wavetable");
        high.setProperty ("data", makeCompressedChannel (2, 128), nullptr);
        high.setProperty ("useCompression", true, nullptr);
        high.setProperty ("amount", 2, nullptr);
        high.setProperty ("Root", 90, nullptr);
        high.setProperty ("LoKey", 60, nullptr);
        high.setProperty ("HiKey", 127, nullptr);
        high.setProperty ("reversed", 1, nullptr);
        w.appendChild (high, nullptr);

        return w;
    }

    juce::MemoryBlock makeMap (const juce::String& key, const juce::ValueTree& wavetable)
    {
        juce::MemoryOutputStream header, entries;
        orvo::WavetableSynth::writeMapHeader (header, fuzzProduct, key);

        const auto tree = orvo::fuzzing::FuzzCorpus::fromTree (wavetable);
        const juce::String name ("Basic");
        // The text is written without a terminator, so this byte alone tells where the name ends.
        // It counts characters, which equals the bytes only while the name is plain ASCII.
        entries.writeByte ((char) name.length());
        entries << name;
        entries.writeInt64 (0);
        entries.writeInt64 ((juce::int64) tree.getSize());

        juce::MemoryOutputStream out;
        // The leading number counts its own 8 bytes as well as the header and the entries. The one
        // entry takes 1 + 5 + 8 + 8 = 22 bytes, so a header of 100 bytes gives 130, the position
        // just after the entries.
        out.writeInt64 ((juce::int64) (8 + header.getDataSize() + entries.getDataSize()));
        out << header.getMemoryBlock() << entries.getMemoryBlock();
        out.writeInt64 (0);
        out << tree;
        return out.getMemoryBlock();
    }

    juce::MemoryBlock makeCache()
    {
        // Four periods of 128 samples, so that cutting the file every 128 samples yields whole
        // cycles.
        juce::AudioBuffer<float> file (1, 128 * 4);

        for (int i = 0; i < file.getNumSamples(); ++i)
            file.setSample (0, i, (float) std::sin (juce::MathConstants<double>::twoPi * i / 128));

        orvo::ResynthesisResult r;
        r.sampleRate = 44100.0;
        orvo::WavetableResynthesis::splitIntoCycles (file, 128, r);
        return r.toMemoryBlock();
    }

    /** A compressed set whose FLAC stream is a header alone that claims eight channels of the
        longest table data a set may hold: a hundred bytes that must not cost eight channels of
        memory.
    */
    juce::ValueTree makeSetWithAClaimingFlacHeader()
    {
        juce::MemoryOutputStream flac;
        flac.write ("fLaC", 4);
        flac.writeByte ((char) 0x80);   // the last metadata block: the stream info of 34 bytes
        flac.writeByte (0);
        flac.writeByte (0);
        flac.writeByte (34);
        flac.writeShortBigEndian (4096);
        flac.writeShortBigEndian (4096);

        // The smallest and largest frame size, three bytes each; FLAC reads zero as unknown.
        for (int i = 0; i < 6; ++i)
            flac.writeByte (0);

        const auto sampleRate = (juce::uint64) 44100, numChannels = (juce::uint64) 8, bitsPerSample = (juce::uint64) 16;
        const auto numSamples = (juce::uint64) orvo::WavetableSound::maxSamplesPerChannel;
        // Packs 20 bits of sample rate, 3 of channels less one, 5 of sample width less one and 36
        // of length into 64. Eight channels are stored as 7 and 16 bits as 15; a length of 2^36 or
        // more would spill into the width.
        flac.writeInt64BigEndian ((juce::int64) ((sampleRate << 44) | ((numChannels - 1) << 41) | ((bitsPerSample - 1) << 36) | numSamples));

        // The MD5 sum of the audio, where zeros mean that none was computed. It completes the 34
        // bytes: 4 + 6 + 8 + 16.
        for (int i = 0; i < 16; ++i)
            flac.writeByte (0);

        juce::ValueTree w ("wavetableData");
        juce::ValueTree set ("wavetable");
        set.setProperty ("data", flac.getMemoryBlock(), nullptr);
        set.setProperty ("useCompression", true, nullptr);
        set.setProperty ("amount", 1, nullptr);
        w.appendChild (set, nullptr);
        return w;
    }

    /** Builds every set and reads all of its tables, as the voices would. */
    void playSets (const juce::ValueTree& wavetable)
    {
        float sum = 0.0f;

        // An invalid or childless tree runs this loop zero times, so input that a reader refuses
        // ends quietly here.
        for (const auto& child : wavetable)
        {
            orvo::WavetableSound s (child, nullptr);

            // One set that is refused doesn't stop the ones after it from being read.
            if (! s.isValid())
                continue;

            s.calculatePitchRatio (44100.0);
            s.getMarkdownDescription();

            // The mask can't lift the index above the table size less one, and for a power of two
            // such as 128 it leaves i unchanged. The sum is dropped; the reads themselves are the
            // point, as a memory checker sees any that leave a table.
            for (int c = 0; c < (s.isStereo() ? 2 : 1); ++c)
                for (int t = 0; t < s.getTableAmount(); ++t)
                    for (int i = 0; i < s.getTableSize(); ++i)
                        sum += s.getTableData (c, t)[i & (s.getTableSize() - 1)];
        }

        juce::ignoreUnused (sum);
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    const auto wavetable = makeWavetable();

    // Each form gets at least one complete input, so mutations start from data with the right
    // structure.
    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::withChoice (wavetableFile, FuzzCorpus::fromTree (wavetable)),
        FuzzCorpus::withChoice (plainMap, makeMap ({}, wavetable)),
        FuzzCorpus::withChoice (encipheredMap, makeMap (fuzzKey, wavetable)),
        FuzzCorpus::withChoice (resynthesisCache, makeCache()),
        FuzzCorpus::withChoice (wavetableFile, FuzzCorpus::fromTree (makeSetWithAClaimingFlacHeader())),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // The form byte must exist before it is read; a size of 1 is allowed and hands the readers an
    // empty payload.
    if (size == 0)
        return 0;

    const auto form = data[0] % numForms;

    if (form == resynthesisCache)
    {
        orvo::ResynthesisResult r;

        // Only a result that was read whole goes on to the mip-map builder, and only a successful
        // build is played.
        if (r.fromMemoryBlock (juce::MemoryBlock (data + 1, size - 1)).wasOk())
        {
            orvo::ResynthesisOptions options;
            options.mipMapSize = 48;

            if (orvo::WavetableResynthesis::buildMipMaps (r, options).wasOk())
                playSets (r.wavetableData);
        }

        return 0;
    }

    if (form == wavetableFile)
    {
        playSets (orvo::WavetableSynth::readWavetableData (data + 1, size - 1));
        return 0;
    }

    // The stream refers to the input bytes without copying them, which holds because they outlive
    // this call.
    juce::MemoryInputStream input (data + 1, size - 1, false);
    juce::String error;
    // A plain map is read with an empty key, just as its seed was written.
    const auto key = form == encipheredMap ? juce::String (fuzzKey) : juce::String();
    // The error text is not looked at: refusing a map is a normal outcome, not a failed run.
    playSets (orvo::WavetableSynth::readMapWavetable (input, 1, fuzzProduct, key, &error));
    return 0;
}
