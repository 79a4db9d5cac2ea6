/*
 * Writes small WAV files with known ramps, packs them into one channel file through
 * MonolithWriter::write and reads them back through PemraMonolithInfo, so writer and reader are
 * checked against each other. SourceFolder owns the files on disk, and expectedValue is the shared
 * formula: writeWav stores it and the read-back compares with it. The second test feeds maps that
 * have to fail and looks for leftovers. The last one runs the command line tool as a child process
 * and checks that it ends in time with an error.
 */
#include "tools/monolith/MonolithWriter.h"

#include "engine/foundation/helpers/SanitizerBuild.h"
#include "engine/sampler/codec/PemraSampleBuffer.h"
#include "engine/sampler/monolith/PemraMonolithInfo.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

/** A folder of 16-bit WAV files with ramps that differ per file, removed afterwards. */
struct SourceFolder
{
    // createTempFile picks a free path without creating anything there, so the directory has to be
    // made before writeWav can open files in it.
    SourceFolder() { folder.createDirectory(); }
    ~SourceFolder() { folder.deleteRecursively(); }

    /** Sample i of channel c is (i * (seed + c)) % 20000 - 10000, in 16-bit steps. */
    static int expectedValue (int seed, int channel, int i) { return (i * (seed + channel)) % 20000 - 10000; }

    // The values lie between -10000 and 9999, so after the division by 32768 they stay below 0.31
    // in size and fit 16 bits. With seed 7, frame 2500 of channel 1 gives 2500 * 8 = 20000, which
    // wraps to 0 and is stored as -10000.
    void writeWav (const juce::String& name, int numChannels, int length, int seed, double rate = 44100.0)
    {
        juce::AudioBuffer<float> signal (numChannels, length);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < length; ++i)
                signal.setSample (c, i, (float) expectedValue (seed, c, i) / 32768.0f);

        juce::WavAudioFormat wav;
        auto* stream = new juce::FileOutputStream (folder.getChildFile (name));
        // On success the writer takes over the stream and deletes it. Going out of scope at the
        // end of this function completes the header and closes the file, so the WAV is whole when
        // the caller goes on.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, rate, (unsigned int) numChannels, 16, {}, 0));
        // A fatal assertion leaves this helper, not the test that called it.
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (signal, 0, length);
    }

    // Sample i gets the single key 60 + i as its root and as its key range, so the second name in
    // the list can be recognised by root 61. The names go in as given, wildcards and bad paths
    // included.
    static juce::ValueTree makeMap (const juce::String& id, const juce::StringArray& fileNames)
    {
        juce::ValueTree map ("samplemap", { { "ID", id } });

        for (int i = 0; i < fileNames.size(); ++i)
            map.appendChild (juce::ValueTree ("sample", { { "Root", 60 + i }, { "LoKey", 60 + i }, { "HiKey", 60 + i },
                                                         { "FileName", fileNames[i] } }), nullptr);

        return map;
    }

    juce::File folder { juce::File::createTempFile ("monolith-sources") };
    // Declared after folder because its initialiser reads it. Nothing here creates this directory,
    // so write() is given a target that does not exist yet.
    juce::File target { folder.getChildFile ("out") };
};

TEST (MonolithWriter, EverySampleReadsBackFromItsRangeOfTheChannelFile)
{
    SourceFolder sources;
    // A one-frame file between two longer ones makes an offset that is off by one show. Channel c
    // steps by seed + c, which gives 3 and 4, 5 and 6, 7 and 8: no two channels share a ramp, so
    // swapped files or channels differ after frame 0, where each ramp starts at -10000.
    const struct { const char* name; int length; int seed; } files[] { { "a.wav", 3000, 3 }, { "b.wav", 1 , 5 }, { "c.wav", 7001, 7 } };

    for (const auto& f : files)
        sources.writeWav (f.name, 2, f.length, f.seed);

    juce::ValueTree monolithMap;
    // The slash in the ID must not become a subfolder: the channel file is expected as
    // Bank_Pluck.ch1. The second name carries a project folder wildcard, which has to resolve to
    // the same source folder as the plain names.
    const auto map = SourceFolder::makeMap ("Bank/Pluck", { "a.wav", "{PROJECT_FOLDER}b.wav", "c.wav" });
    const auto result = MonolithWriter::write (map, sources.folder, sources.target, monolithMap);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    const auto channelFile = sources.target.getChildFile ("Bank_Pluck.ch1");
    ASSERT_EQ (MonolithWriter::getChannelFile (sources.target, "Bank/Pluck"), channelFile);
    ASSERT_TRUE (channelFile.existsAsFile());
    EXPECT_EQ ((int) monolithMap["SaveMode"], MonolithWriter::monolithSaveMode);
    EXPECT_EQ ((int) monolithMap.getChild (1)["Root"], 61) << "the mapping is kept";

    // Both stereo channels lie in the one .ch1 file, so the reader gets a single file. The entries
    // come from the map that write() filled, not from the source map.
    PemraMonolithInfo::Ptr info (new PemraMonolithInfo (juce::Array<juce::File> { channelFile }));
    info->loadSampleMap (monolithMap);
    ASSERT_EQ (info->getNumEntries(), 3);

    // The samples are expected back to back in map order, at offsets 0, 3000 and 3001.
    juce::int64 offset = 0;

    for (int s = 0; s < 3; ++s)
    {
        EXPECT_EQ (info->getEntryOffset (s), offset);
        EXPECT_EQ (info->getEntryLength (s), files[s].length);
        EXPECT_EQ (info->getEntrySampleRate (s), 44100.0);
        offset += files[s].length;

        std::unique_ptr<pemra::PemraSubSectionReader> reader (info->createSampleReader (s, 0));
        ASSERT_NE (reader, nullptr);
        pemra::PemraSampleBuffer buffer (true, 2, files[s].length);
        ASSERT_TRUE (reader->readIntoSampleBuffer (buffer, 0, files[s].length, 0));

        // Every 97th frame is compared, starting with frame 0, so the single frame of b.wav is
        // checked too and c.wav gets 73 checks per channel. Multiplying by 32768 undoes the
        // scaling of writeWav, and rounding absorbs the float error.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < files[s].length; i += 97)
                ASSERT_EQ (juce::roundToInt (buffer.getFloatBuffer().getSample (c, i) * 32768.0f), SourceFolder::expectedValue (files[s].seed, c, i))
                    << "sample " << s << ", channel " << c << ", frame " << i;
    }
}

TEST (MonolithWriter, AMapThatCannotBeWrittenWholeLeavesNoChannelFile)
{
    // Several cases put a good file before the bad one, so the refusal has to cover the whole map
    // even when its first sample is fine. For example, mono.wav at 44100 Hz followed by mono48.wav
    // at 48000 Hz must leave nothing of mono.wav behind.
    const struct { const char* what; juce::StringArray files; const char* id; } cases[] {
        { "no id", { "mono.wav" }, "" },
        { "no samples", {}, "Map" },
        { "a missing file", { "mono.wav", "missing.wav" }, "Map" },
        { "a file outside the folder", { "../mono.wav" }, "Map" },
        { "an absolute path", { "/etc/passwd" }, "Map" },
        { "mixed channel counts", { "mono.wav", "stereo.wav" }, "Map" },
        { "mixed rates", { "mono.wav", "mono48.wav" }, "Map" },
        { "no audio file", { "text.wav" }, "Map" },
        { "three channels", { "three.wav" }, "Map" },
        { "three channels after a stereo file", { "stereo.wav", "three.wav" }, "Map" },
    };

    for (const auto& c : cases)
    {
        // A new folder per case keeps a channel file left by one case from being blamed on the
        // next, as the ID Map is used again and again.
        SourceFolder sources;
        sources.writeWav ("mono.wav", 1, 100, 1);
        sources.writeWav ("stereo.wav", 2, 100, 1);
        sources.writeWav ("mono48.wav", 1, 100, 1, 48000.0);
        sources.writeWav ("three.wav", 3, 100, 1);
        sources.folder.getChildFile ("text.wav").replaceWithText ("no audio");

        // Starts as an invalid tree and has to stay one: a failed write may not hand out a
        // half-filled map.
        juce::ValueTree monolithMap;
        const auto result = MonolithWriter::write (SourceFolder::makeMap (c.id, c.files), sources.folder, sources.target, monolithMap);

        EXPECT_TRUE (result.failed()) << c.what;
        EXPECT_FALSE (monolithMap.isValid()) << c.what;
        EXPECT_FALSE (MonolithWriter::getChannelFile (sources.target, c.id).exists()) << c.what;
    }
}

// The tool reads a sample map from anywhere: JUCE's parser never returns from a processing
// instruction followed by text inside an element.
TEST (MonolithTool, ASampleMapThatIsNoSafeXmlIsRefusedAtOnce)
{
    SourceFolder sources;
    const auto map = sources.folder.getChildFile ("map.xml");
    ASSERT_TRUE (map.replaceWithText ("<samplemap><?x?>t<sample FileName=\"mono.wav\"/></samplemap>"));

    juce::ChildProcess tool;
    // The arguments are the map, the source folder, the target folder and the map to write. The
    // WAV named in the XML is not created here, so the message checked below shows that the XML
    // itself was refused.
    ASSERT_TRUE (tool.start (juce::StringArray { ORVO_MONOLITH_EXECUTABLE, map.getFullPathName(), sources.folder.getFullPathName(),
                                                 sources.target.getFullPathName(), sources.folder.getChildFile ("out.xml").getFullPathName() }));

    // The output is read after the wait: reading waits for the tool's end.
    const auto ended = tool.waitForProcessToFinish (isSanitizerBuild ? 6000 : 2000);

    // Comes before the assertion, which leaves the test on failure and would let a hanging tool
    // run on.
    if (! ended)
        tool.kill();

    ASSERT_TRUE (ended) << "the tool did not end within 2 s";
    const auto output = tool.readAllProcessOutput();
    EXPECT_EQ (tool.getExitCode(), 1u);
    EXPECT_TRUE (output.contains ("is no XML file")) << output;
}

} // namespace
} // namespace orvo
