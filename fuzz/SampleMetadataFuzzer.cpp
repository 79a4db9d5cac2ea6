// Feeds arbitrary bytes to the sample metadata import. The first byte picks the form: a WAV or an
// AIFF file as the import opens it (its chunk check, then the audio reader), whose metadata
// becomes sample properties, or the metadata itself as "key=value" lines, so that any key and
// any text reach the import.
#include "engine/sampler/sampler/SampleMetadataImport.h"
#include "fuzz/FuzzCorpus.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{
    // The first byte modulo numForms picks the form, so a byte of 5 gives 2, metadataText.
    // numForms must stay last to remain the count.
    enum Form : std::uint8_t
    {
        wavFile = 0,
        aiffFile,
        metadataText,
        numForms
    };

    // Keys are compared without regard to case, and a repeated key replaces the earlier value.
    juce::StringPairArray makeMetadata (std::initializer_list<std::pair<const char*, const char*>> entries)
    {
        juce::StringPairArray m;

        for (const auto& [key, value] : entries)
            m.set (key, value);

        return m;
    }

    // Writes 64 samples of mono 16-bit silence with the given metadata and returns the whole file,
    // or an empty block if the format can't make a writer.
    juce::MemoryBlock writeFile (juce::AudioFormat& format, const juce::StringPairArray& metadata)
    {
        juce::MemoryBlock block;
        auto* stream = new juce::MemoryOutputStream (block, false);
        // The writer takes over the stream only if it is created; on failure the stream still
        // belongs to this function, hence the delete below.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream, 44100.0, 1, 16, metadata, 0));

        if (writer == nullptr)
        {
            delete stream;
            return {};
        }

        juce::AudioBuffer<float> silence (1, 64);
        // A new AudioBuffer's samples are not initialised, so without this the seeds would differ
        // from run to run.
        silence.clear();
        writer->writeFromAudioSampleBuffer (silence, 0, silence.getNumSamples());
        // Must come before the return: destroying the writer completes the file's header and
        // deletes the stream, which trims the block to the bytes written.
        writer.reset();
        return block;
    }

    // Splits each line at its first equals sign, so "a=b=c" gives key "a" with the text "b=c". A
    // line without one becomes a key with an empty text, and of two equal keys the later wins.
    juce::StringPairArray parseLines (const std::uint8_t* data, std::size_t size)
    {
        juce::StringPairArray metadata;
        // Keys and texts of real metadata are ASCII; the bytes are taken as such, since JUCE's
        // UTF-8 conversion expects valid sequences.
        std::string text (size, ' ');

        // Clears the top bit instead of dropping the byte, so the length stays the same: 0xC1
        // becomes "A" and 0x8A a line end.
        for (std::size_t i = 0; i < size; ++i)
            text[i] = (char) (data[i] & 0x7f);

        juce::StringArray lines;
        lines.addLines (juce::String (text));

        for (const auto& line : lines)
            metadata.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));

        return metadata;
    }

    // The import's result must have the type Metadata and hold nothing but ints; a tree without
    // properties passes.
    void check (const juce::ValueTree& tree)
    {
        if (tree.getType().toString() != "Metadata")
            __builtin_trap();

        // isInt is strict: a 64-bit integer, a double or a number left as text traps.
        for (int i = 0; i < tree.getNumProperties(); ++i)
            if (! tree[tree.getPropertyName (i)].isInt())
                __builtin_trap();
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;

    // The loop's end, 48, lies inside the 64 samples that writeFile writes.
    const auto wavLoop = makeMetadata ({ { "NumSampleLoops", "1" }, { "Loop0Start", "0" }, { "Loop0End", "48" },
                                         { "Loop0Type", "0" }, { "MidiUnityNote", "60" } });
    // Here the loop names cues instead of positions: start identifier 1 is the cue at offset 8 and
    // end identifier 2 the one at 56, so the import has to look both up. Changing an identifier in
    // one place only breaks that link.
    const auto aiffInstrument = makeMetadata ({ { "LowNote", "36" }, { "HighNote", "47" }, { "LowVelocity", "1" },
                                                { "HighVelocity", "90" }, { "MidiUnityNote", "40" }, { "Loop0Type", "1" },
                                                { "Loop0StartIdentifier", "1" }, { "Loop0EndIdentifier", "2" },
                                                { "NumCuePoints", "2" }, { "NumCueLabels", "2" },
                                                { "Cue0Identifier", "1" }, { "Cue0Offset", "8" },
                                                { "CueLabel0Identifier", "1" }, { "CueLabel0Text", "start" },
                                                { "Cue1Identifier", "2" }, { "Cue1Offset", "56" },
                                                { "CueLabel1Identifier", "2" }, { "CueLabel1Text", "end" } });

    // The text seeds give MetaDataSource themselves, since no audio reader runs for that form.
    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::withChoice (wavFile, writeFile (wav, wavLoop)),
        FuzzCorpus::withChoice (aiffFile, writeFile (aiff, aiffInstrument)),
        FuzzCorpus::withChoice (metadataText, FuzzCorpus::fromText ("MetaDataSource=AIFF\nLoop0StartIdentifier=1\n"
                                                                    "Loop0EndIdentifier=2\nNumCuePoints=2\nCueLabel0Identifier=1\n"
                                                                    "Cue0Offset=8\nCueLabel1Identifier=2\nCue1Offset=56\n")),
        FuzzCorpus::withChoice (metadataText, FuzzCorpus::fromText ("MetaDataSource=WAV\nLoop0Start=0\nLoop0End=48\n")),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    const auto form = data[0] % numForms;
    // Steps past the form byte so that a file's header starts at offset 0, where the reader
    // expects it.
    ++data;
    --size;

    if (form == metadataText)
    {
        check (orvo::SampleMetadataImport::metadataToValueTree (parseLines (data, size)));
        return 0;
    }

    // The file's own format alone, so that every input reaches the reader it is meant for.
    juce::AudioFormatManager formats;

    if (form == wavFile)
        formats.registerFormat (new juce::WavAudioFormat(), true);
    else
        formats.registerFormat (new juce::AiffAudioFormat(), true);

    // The stream reads the fuzzer's bytes in place, without a copy, so the reader must not outlive
    // this call.
    const auto reader = orvo::SampleMetadataImport::createReader (std::make_unique<juce::MemoryInputStream> (data, size, false), formats);

    // A null reader means the bytes were refused, which is an ordinary result.
    if (reader != nullptr)
        check (orvo::SampleMetadataImport::metadataToValueTree (reader->metadataValues));

    return 0;
}
