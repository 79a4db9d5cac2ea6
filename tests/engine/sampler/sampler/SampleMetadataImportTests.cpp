/*
 * Checks how loop points, key and velocity ranges and root notes held in WAV and AIFF metadata
 * become sample map properties. One test hands made-up key and value pairs straight to
 * metadataToValueTree; the others write small files through JUCE's own writers and import them
 * from disk or from patched bytes in memory. Most results are flattened to one string by describe,
 * so the order of the properties is checked along with their values. The fixture gives each test
 * its own temporary folder and removes it afterwards.
 */
#include "engine/sampler/sampler/SampleMetadataImport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace orvo
{
namespace
{
/** The tree's properties as "name=value" in their order, so that a test sees order and values. */
std::string describe (const juce::ValueTree& tree)
{
    juce::StringArray entries;

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto id = tree.getPropertyName (i);
        entries.add (id.toString() + "=" + tree[id].toString());
    }

    // A tree without properties gives "", and so does an invalid tree; only a check of the type or
    // of isValid tells the two apart.
    return entries.joinIntoString (" ").toStdString();
}

juce::StringPairArray makeMetadata (std::initializer_list<std::pair<const char*, const char*>> entries)
{
    // Keys compare without regard to case by default, and a key set twice keeps its last value.
    juce::StringPairArray m;

    for (const auto& [key, value] : entries)
        m.set (key, value);

    return m;
}

TEST (SampleMetadataImport, MetadataBecomesSampleMapProperties)
{
    struct Case
    {
        const char* description;
        juce::StringPairArray metadata;
        const char* expected;
    };

    // The AIFF instrument case shows the cue lookup: Loop0StartIdentifier 7 matches
    // CueLabel1Identifier, so the start is Cue1Offset, 300; identifier 9 matches
    // CueLabel0Identifier and gives the end, 800. The order of the cues in the file therefore
    // doesn't matter. When both ends name the same cue, only LoopStart is set. A key missing from
    // the metadata gives no property, and a WAV's MidiUnityNote is not imported.
    const Case cases[] = {
        { "a WAV loop from sample 0",
          makeMetadata ({ { "MetaDataSource", "WAV" }, { "Loop0Start", "0" }, { "Loop0End", "1000" } }),
          "LoopEnabled=1 LoopStart=0 LoopEnd=1000" },
        { "a WAV loop inside",
          makeMetadata ({ { "MetaDataSource", "WAV" }, { "Loop0Start", "100" }, { "Loop0End", "200" }, { "MidiUnityNote", "61" } }),
          "LoopEnabled=1 LoopStart=100 LoopEnd=200" },
        { "a WAV without loop",
          makeMetadata ({ { "MetaDataSource", "WAV" }, { "MidiUnityNote", "61" } }),
          "" },
        { "an AIFF instrument with a loop between two cues",
          makeMetadata ({ { "MetaDataSource", "AIFF" }, { "LowVelocity", "10" }, { "HighVelocity", "100" }, { "LowNote", "36" },
                          { "HighNote", "48" }, { "MidiUnityNote", "40" }, { "Loop0Type", "1" }, { "Loop0StartIdentifier", "7" },
                          { "Loop0EndIdentifier", "9" }, { "NumCuePoints", "2" }, { "CueLabel0Identifier", "9" }, { "Cue0Offset", "800" },
                          { "CueLabel1Identifier", "7" }, { "Cue1Offset", "300" } }),
          "LoVel=10 HiVel=100 LoKey=36 HiKey=48 Root=40 LoopEnabled=1 LoopStart=300 LoopEnd=800" },
        { "an AIFF loop of type 0",
          makeMetadata ({ { "MetaDataSource", "AIFF" }, { "Loop0Type", "0" } }),
          "LoopEnabled=0" },
        { "an AIFF loop whose ends are the same cue",
          makeMetadata ({ { "MetaDataSource", "AIFF" }, { "Loop0StartIdentifier", "3" }, { "Loop0EndIdentifier", "3" },
                          { "NumCuePoints", "1" }, { "CueLabel0Identifier", "3" }, { "Cue0Offset", "64" } }),
          "LoopStart=64" },
        { "texts with and without leading digits",
          makeMetadata ({ { "MetaDataSource", "AIFF" }, { "LowNote", "12abc" }, { "HighNote", "abc" } }),
          "LoKey=12 HiKey=0" },
        { "an AIFF claiming far more cues than it holds",
          makeMetadata ({ { "MetaDataSource", "AIFF" }, { "NumCuePoints", "2000000000" } }),
          "" },
        { "a source spelled otherwise",
          makeMetadata ({ { "MetaDataSource", "Wav" }, { "Loop0Start", "0" }, { "Loop0End", "10" } }),
          "" },
        { "no source",
          makeMetadata ({ { "LowNote", "12" } }),
          "" },
    };

    for (const auto& c : cases)
    {
        const auto tree = SampleMetadataImport::metadataToValueTree (c.metadata);
        // The type is expected even where no property is, so metadata without a usable source
        // still answers a valid, empty tree.
        EXPECT_EQ (tree.getType().toString(), "Metadata") << c.description;
        EXPECT_EQ (describe (tree), c.expected) << c.description;
    }
}

//==============================================================================
class SampleMetadataFileFixture  : public ::testing::Test
{
protected:
    SampleMetadataFileFixture()
    {
        // A format manager starts out empty and could open no file without this.
        formats.registerBasicFormats();
        folder.createDirectory();
    }

    ~SampleMetadataFileFixture() override
    {
        folder.deleteRecursively();
    }

    juce::File write (juce::AudioFormat& format, const juce::String& name, const juce::StringPairArray& metadata)
    {
        const auto file = folder.getChildFile (name);
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
        // The writer takes over the stream only when it is created; on failure the stream still
        // belongs to the unique_ptr.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 44100.0, 1, 16, metadata, 0));
        EXPECT_NE (writer, nullptr);

        if (writer != nullptr)
        {
            // Given up only now that the writer owns the stream; otherwise both would delete it.
            stream.release();
            juce::AudioBuffer<float> silence (1, 2000);
            silence.clear();
            writer->writeFromAudioSampleBuffer (silence, 0, silence.getNumSamples());
        }

        // The writer is destroyed on return, which completes the header and closes the file, so
        // callers can read, patch or append to it at once.
        return file;
    }

    juce::AudioFormatManager formats;
    // The random name keeps test runs that share the temp directory apart.
    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("metadata-" + juce::Uuid().toString()) };
};

TEST_F (SampleMetadataFileFixture, AWavFileLoopedFromItsFirstSampleImportsAsLooped)
{
    juce::WavAudioFormat wav;
    const auto file = write (wav, "loop.wav", makeMetadata ({ { "NumSampleLoops", "1" }, { "Loop0Start", "0" },
                                                              { "Loop0End", "1500" }, { "Loop0Type", "0" } }));

    // The reference passed last comes back unchanged as FileName, after the metadata properties;
    // the real path in the temp folder doesn't show up.
    const auto tree = SampleMetadataImport::parseSampleFile (file, formats, "{PROJECT_FOLDER}loop.wav");
    EXPECT_EQ (describe (tree), "LoopEnabled=1 LoopStart=0 LoopEnd=1500 FileName={PROJECT_FOLDER}loop.wav");
}

TEST_F (SampleMetadataFileFixture, AnAiffInstrumentImportsItsRangesAndCueLoop)
{
    juce::AiffAudioFormat aiff;
    const auto file = write (aiff, "inst.aif", makeMetadata ({ { "LowNote", "36" }, { "HighNote", "47" }, { "LowVelocity", "1" },
                                                               { "HighVelocity", "90" }, { "MidiUnityNote", "40" }, { "Loop0Type", "1" },
                                                               { "Loop0StartIdentifier", "1" }, { "Loop0EndIdentifier", "2" },
                                                               { "NumCuePoints", "2" }, { "NumCueLabels", "2" },
                                                               { "Cue0Identifier", "1" }, { "Cue0Offset", "250" },
                                                               { "CueLabel0Identifier", "1" }, { "CueLabel0Text", "start" },
                                                               { "Cue1Identifier", "2" }, { "Cue1Offset", "1750" },
                                                               { "CueLabel1Identifier", "2" }, { "CueLabel1Text", "end" } }));

    const auto tree = SampleMetadataImport::parseSampleFile (file, formats, "{PROJECT_FOLDER}inst.aif");
    EXPECT_EQ (describe (tree), "LoVel=1 HiVel=90 LoKey=36 HiKey=47 Root=40 LoopEnabled=1 LoopStart=250 LoopEnd=1750 "
                                "FileName={PROJECT_FOLDER}inst.aif");
}

TEST_F (SampleMetadataFileFixture, AMetadataChunkClaimingMoreThanTheFileHoldsIsRefused)
{
    juce::WavAudioFormat wav;
    const auto file = write (wav, "loop.wav", makeMetadata ({ { "NumSampleLoops", "1" }, { "Loop0Start", "0" }, { "Loop0End", "1500" } }));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));

    // Answers the offset of the chunk's id, so its size field lies at +4 and its content at +8.
    // The search starts behind the 12 bytes of the outer header and moves byte by byte, without
    // trusting any size field. It looks at bytes by reference and so also serves the AIFF data
    // loaded later.
    const auto findChunk = [&bytes] (const char* id)
    {
        for (size_t i = 12; i + 8 <= bytes.getSize(); ++i)
            if (std::memcmp (static_cast<const char*> (bytes.getData()) + i, id, 4) == 0)
                return (int) i;

        return -1;
    };

    const auto read = [this] (const juce::MemoryBlock& b)
    {
        // The stream doesn't copy the block, which is fine here because the reader is gone before
        // b is.
        auto reader = SampleMetadataImport::createReader (std::make_unique<juce::MemoryInputStream> (b, false), formats);
        return reader != nullptr ? describe (SampleMetadataImport::metadataToValueTree (reader->metadataValues)) : std::string ("refused");
    };

    const auto smpl = findChunk ("smpl"), data = findChunk ("data");
    ASSERT_GT (smpl, 0);
    // With smpl ahead of the audio, cutting the end of the file leaves the loop's chunk whole.
    ASSERT_GT (data, smpl);
    EXPECT_EQ (read (bytes), "LoopEnabled=1 LoopStart=0 LoopEnd=1500");

    // Audio cut short still reads: only the metadata chunks are held to the file's length.
    juce::MemoryBlock truncated (bytes.getData(), bytes.getSize() - 1000);
    // The 2000 frames of 16-bit mono take 4000 bytes at the end of the file, so the 1000 missing
    // bytes are all audio.
    EXPECT_EQ (read (truncated), "LoopEnabled=1 LoopStart=0 LoopEnd=1500");

    auto claimsTooMuch = bytes;
    // RIFF sizes are little-endian: 00 ff ff ff reads as 0xffffff00, nearly 4 GB in a file of a
    // few kilobytes.
    claimsTooMuch[(size_t) smpl + 4] = (char) 0x00;
    claimsTooMuch[(size_t) smpl + 5] = (char) 0xff;
    claimsTooMuch[(size_t) smpl + 6] = (char) 0xff;
    claimsTooMuch[(size_t) smpl + 7] = (char) 0xff;
    EXPECT_EQ (read (claimsTooMuch), "refused");

    // An AIFF marker chunk counting more markers than its bytes can hold.
    juce::AiffAudioFormat aiff;
    const auto aiffFile = write (aiff, "marks.aif", makeMetadata ({ { "NumCuePoints", "1" }, { "Cue0Identifier", "1" },
                                                                    { "Cue0Offset", "5" } }));
    bytes.reset();      // loading appends
    ASSERT_TRUE (aiffFile.loadFileAsData (bytes));

    const auto mark = findChunk ("MARK");
    ASSERT_GT (mark, 0);
    // The unpatched file must open first, so that the refusal below can only come from the changed
    // count.
    EXPECT_NE (read (bytes), "refused");

    // The marker count is the first field of the chunk's content, 16 bits big-endian: ff ff claims
    // 65535 markers where one was written.
    bytes[(size_t) mark + 8] = (char) 0xff;
    bytes[(size_t) mark + 9] = (char) 0xff;
    EXPECT_EQ (read (bytes), "refused");
}

TEST_F (SampleMetadataFileFixture, BytesAfterTheOuterChunkAreNotTakenForMetadata)
{
    // Tag writers append an ID3v1 block after the RIFF or FORM chunk, outside what the audio
    // readers walk; read as a chunk header, its title claims about 1.7 GB.
    juce::MemoryBlock tag ("TAGSong title of the take", 25);
    // An ID3v1 block is always 128 bytes; the rest is filled with zeros.
    tag.setSize (128, true);

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;

    struct Case { juce::AudioFormat* format; const char* name; juce::StringPairArray metadata; const char* expected; };

    // The AIFF case sets three keys but expects six properties: the velocity range 1 to 127 and
    // LoopEnabled=0 come from the trip through the file, since absent keys alone would give
    // nothing.
    const Case cases[] = {
        { &wav, "tagged.wav", makeMetadata ({ { "NumSampleLoops", "1" }, { "Loop0Start", "0" }, { "Loop0End", "1500" } }),
          "LoopEnabled=1 LoopStart=0 LoopEnd=1500" },
        { &aiff, "tagged.aif", makeMetadata ({ { "LowNote", "36" }, { "HighNote", "47" }, { "MidiUnityNote", "40" } }),
          "LoVel=1 HiVel=127 LoKey=36 HiKey=47 Root=40 LoopEnabled=0" },
    };

    for (const auto& c : cases)
    {
        const auto file = write (*c.format, c.name, c.metadata);
        // Appending leaves the size in the outer header as it was, which is what puts the tag
        // outside the chunk.
        ASSERT_TRUE (file.appendData (tag.getData(), tag.getSize()));

        const auto tree = SampleMetadataImport::parseSampleFile (file, formats, c.name);
        EXPECT_EQ (describe (tree), std::string (c.expected) + " FileName=" + c.name) << c.name;
    }
}

TEST_F (SampleMetadataFileFixture, AFileNoFormatReadsAnswersAnInvalidTree)
{
    const auto file = folder.getChildFile ("notes.wav");
    // The extension promises a WAV, but the content has no RIFF header.
    file.replaceWithText ("not audio at all");

    EXPECT_FALSE (SampleMetadataImport::parseSampleFile (file, formats, "notes.wav").isValid());
    // Unlike metadata without a source, which gives an empty but valid tree, an unreadable or
    // missing file gives no tree at all, not even one with a FileName.
    EXPECT_FALSE (SampleMetadataImport::parseSampleFile (folder.getChildFile ("missing.wav"), formats, "missing.wav").isValid());
}

} // namespace
} // namespace orvo
