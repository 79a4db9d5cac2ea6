/*
 * Builds small archives marker by marker, runs PemraArchiver over them and checks the target
 * folder, the listener's lines and the progress values. The fixture owns a temporary folder that
 * holds the parts, named Strings.vr1 and up, with the target folder beside them. A test writes the
 * parts, sets the overwrite mode and then extracts. Existing targets get short known texts, so
 * that a kept file and a replaced one can be told apart. Many of the failure tests rest on one
 * rule: an extraction that fails leaves the target as it found it.
 */
#include "engine/sampler/archive/PemraArchiver.h"
#include "engine/sampler/codec/OrvoLosslessAudioFormat.h"

#include "tests/engine/sampler/archive/support/ArchiveTestWriter.h"
#include "tests/support/FullDisk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using pemra::PemraArchiver;
using orvo::testing::ArchiveTestWriter;
using Marker = PemraArchiver::Marker;

namespace
{

// Keeps the three callbacks apart, so that a test can demand an error and not just any line. The
// lists grow from run to run; loops that compare them exactly clear them before each case.
struct RecordingListener  : public PemraArchiver::Listener
{
    void showStatus (const juce::String& m) override   { statusLines.add (m); }
    void writeLog (const juce::String& m) override     { logLines.add (m); }
    void reportError (const juce::String& m) override  { errors.add (m); }

    juce::StringArray statusLines, logLines, errors;
};

/** A thread that is never started; signalling it asks the extraction to stop. */
struct IdleThread  : public juce::Thread
{
    IdleThread() : juce::Thread ("idle") {}
    void run() override {}
};

class PemraArchiverTest  : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The random name keeps runs apart that share the temp directory. All that a test writes
        // lies below this folder, including files that would escape from the target, so TearDown
        // removes those too.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("orvo_archive_" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        ASSERT_TRUE (folder.createDirectory().wasOk());
        archiveFile = folder.getChildFile ("Strings.vr1");
        // Just a path so far. Tests that need existing targets create the folder, and the others
        // leave that to the extraction.
        target = folder.getChildFile ("target");

        archiver.setListener (&listener);
        options.archiveFile = archiveFile;
        options.targetDirectory = target;
        options.fileProgress = &fileProgress;
        options.partProgress = &partProgress;
        options.totalProgress = &totalProgress;
    }

    void TearDown() override
    {
        folder.deleteRecursively();
    }

    // part (1) is the same file as archiveFile. An extraction that starts there goes on to
    // "Strings.vr2" when a monolith is split, so further parts have to be numbered without a gap.
    juce::File part (int n) const
    {
        return folder.getChildFile ("Strings.vr" + juce::String (n));
    }

    // Entries are mostly dated one hour back. A target set to hoursAgo (2) is then older than its
    // entry, and one set to hoursAgo (0) is newer.
    static juce::Time hoursAgo (int hours)
    {
        return juce::Time::getCurrentTime() - juce::RelativeTime::hours (hours);
    }

    juce::File folder, archiveFile, target;
    // Declared before the archiver, which is given a pointer to it, and so destroyed after it.
    RecordingListener listener;
    PemraArchiver archiver;
    // The options hold pointers to these three, so a test reads the progress here once the
    // extraction has returned.
    double fileProgress = 0.0, partProgress = 0.0, totalProgress = 0.0;
    PemraArchiver::ExtractionOptions options;
};

} // namespace

//==============================================================================
TEST (PemraArchiverMarkers, NamesFollowTheTableAndUnknownMarkersAreUndefined)
{
    struct Case { int marker; const char* name; };

    // Covers both ends of the table: 12 is the last marker with a name, 13 the first number past
    // it, and -1 is what readMarker() gives at the end of a stream.
    const Case cases[] =
    {
        { 0, "BeginMetadata" }, { 6, "BeginMonolithLength" }, { 10, "SplitMonolith" },
        { 12, "EndOfArchive" }, { 13, "Undefined" }, { 16, "Undefined" }, { -1, "Undefined" }, { 99, "Undefined" }
    };

    for (const auto& c : cases)
        EXPECT_EQ (PemraArchiver::getMarkerName (c.marker), juce::String (c.name)) << c.marker;
}

TEST (PemraArchiverMarkers, WriteMarkerLogsAndFailsWithoutAStream)
{
    RecordingListener l;
    PemraArchiver archiver;
    archiver.setListener (&l);

    // Receives one marker, since the second write has no stream. The first read below thus finds
    // EndOfArchive, and the second finds no bytes left.
    juce::MemoryOutputStream out;
    EXPECT_TRUE (archiver.writeMarker (&out, Marker::EndOfArchive));
    EXPECT_FALSE (archiver.writeMarker (nullptr, Marker::BeginName));

    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    EXPECT_EQ (archiver.readMarker (in), (int) Marker::EndOfArchive);
    EXPECT_EQ (archiver.readMarker (in), -1) << "an exhausted stream must not read as marker 0";

    // The failed write is logged as well: a "W" line tells that a marker was due, not that it
    // reached a stream.
    EXPECT_EQ (l.logLines, juce::StringArray ({ "    W EndOfArchive", "    W BeginName", "    R EndOfArchive", "    R Undefined" }));
}

//==============================================================================
TEST_F (PemraArchiverTest, MetadataIsReadAsJsonAndAsText)
{
    ArchiveTestWriter().metadata ("{\"Name\": \"Strings\"}").marker (Marker::EndOfArchive).writeTo (archiveFile);

    EXPECT_EQ (archiver.readMetadata (archiveFile)["Name"].toString(), "Strings");
    EXPECT_EQ (archiver.readMetadataText (archiveFile), "{\"Name\": \"Strings\"}");
    EXPECT_TRUE (PemraArchiver::readLeadingText (archiveFile).isEmpty()) << "the file begins with the bytes of marker 0";
}

TEST_F (PemraArchiverTest, TextsLongerThanTheLimitReadAsEmpty)
{
    // A text as long as the limit reads; one byte more does not, however the file goes on.
    const auto textOfSize = [] (int size)
    {
        // The two quotes count towards the size, so textOfSize (10) is eight letters between
        // quotes.
        return "\"" + juce::String::repeatedString ("a", size - 2) + "\"";
    };

    // The brackets add two characters: 1 + (maxTextSize - 2) + 1 is exactly the limit. The second
    // archive below has one letter more and so goes over it by one.
    ArchiveTestWriter().metadata ("[" + textOfSize (PemraArchiver::maxTextSize - 2) + "]").marker (Marker::EndOfArchive).writeTo (archiveFile);
    EXPECT_EQ (archiver.readMetadataText (archiveFile).length(), PemraArchiver::maxTextSize);

    ArchiveTestWriter().metadata ("[" + textOfSize (PemraArchiver::maxTextSize - 1) + "]").marker (Marker::EndOfArchive).writeTo (archiveFile);
    EXPECT_TRUE (archiver.readMetadataText (archiveFile).isEmpty());
}

TEST_F (PemraArchiverTest, MetadataWithoutItsEndMarkerIsVoid)
{
    // The text is sound JSON and is followed by a valid marker, just not by EndMetadata. The void
    // result thus comes from the marker check and not from the parser.
    ArchiveTestWriter().marker (Marker::BeginMetadata).text ("{\"Name\": 1}").marker (Marker::BeginName).writeTo (archiveFile);
    EXPECT_TRUE (archiver.readMetadata (archiveFile).isVoid());

    // Here the opening marker is the wrong one, so neither the parsed nor the plain form may give
    // anything.
    ArchiveTestWriter().marker (Marker::EndMetadata).writeTo (archiveFile);
    EXPECT_TRUE (archiver.readMetadata (archiveFile).isVoid());
    EXPECT_TRUE (archiver.readMetadataText (archiveFile).isEmpty());
}

TEST_F (PemraArchiverTest, MetadataNestedTooDeeplyIsVoidInsteadOfOverflowingTheStack)
{
    // Brackets that open 100000 levels and never close. Parsing has to give up in good order,
    // while the plain text, which needs no parsing, still comes back with all its 100000
    // characters.
    ArchiveTestWriter().metadata (juce::String::repeatedString ("[", 100000)).marker (Marker::EndOfArchive).writeTo (archiveFile);

    EXPECT_TRUE (archiver.readMetadata (archiveFile).isVoid());
    EXPECT_EQ (archiver.readMetadataText (archiveFile).length(), 100000);
}

TEST_F (PemraArchiverTest, ArchiveWithOnlyMetadataSucceedsAndWritesNothing)
{
    // The smallest archive that counts as whole: metadata and the end marker. It must succeed and
    // create the target folder, even though there is nothing to put there.
    ArchiveTestWriter().metadata ("{}").marker (Marker::EndOfArchive).writeTo (archiveFile);

    EXPECT_TRUE (archiver.extractSampleData (options));
    EXPECT_TRUE (target.isDirectory());
    EXPECT_EQ (target.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_TRUE (listener.errors.isEmpty());
}

TEST_F (PemraArchiverTest, BrokenStructuresFailWithReadError)
{
    struct Case
    {
        const char* what;
        // Each case writes into a fresh ArchiveTestWriter, so one broken structure can't run into
        // the next.
        std::function<void (ArchiveTestWriter&)> build;
    };

    const Case cases[] =
    {
        { "first marker is EndMetadata", [] (ArchiveTestWriter& w) { w.marker (Marker::EndMetadata).text ("{}"); } },
        { "metadata not closed", [] (ArchiveTestWriter& w) { w.marker (Marker::BeginMetadata).text ("{}").marker (Marker::EndName); } },
        { "entry name not closed", [] (ArchiveTestWriter& w) { w.metadata ("{}").marker (Marker::BeginName).text ("A.ch1").marker (Marker::BeginTime); } },
        { "negative data length", [] (ArchiveTestWriter& w)
            {
                // The entry is complete up to its length, so the run gets as far as the -1, which
                // must not be used as a byte count.
                w.metadata ("{}").entry ("A.ch1", juce::Time::getCurrentTime())
                 .marker (Marker::BeginMonolithLength).length (-1).marker (Marker::EndMonolithLength).marker (Marker::BeginMonolith);
            } },
        { "data shorter than its length", [] (ArchiveTestWriter& w)
            {
                // Claims 1000 bytes where 5 follow, and the file ends there.
                w.metadata ("{}").entry ("A.ch1", juce::Time::getCurrentTime())
                 .marker (Marker::BeginMonolithLength).length (1000).marker (Marker::EndMonolithLength)
                 .marker (Marker::BeginMonolith).data (ArchiveTestWriter::bytesOf ("short"));
            } },
        { "missing second part", [] (ArchiveTestWriter& w)
            {
                // SplitMonolith says that the data goes on in the next part, but there is no
                // Strings.vr2.
                w.metadata ("{}").entry ("A.ch1", juce::Time::getCurrentTime())
                 .monolithData (ArchiveTestWriter::makeFlacData (1, 100), true, Marker::SplitMonolith);
            } }
    };

    for (const auto& c : cases)
    {
        // The comparison below is exact: each case must report "Read error" once and nothing else.
        listener.errors.clear();
        target.deleteRecursively();

        ArchiveTestWriter w;
        c.build (w);
        w.writeTo (archiveFile);

        EXPECT_FALSE (archiver.extractSampleData (options)) << c.what;
        EXPECT_EQ (listener.errors, juce::StringArray ("Read error")) << c.what;
    }
}

// FLAC data of 42 bytes whose header claims ten million samples: the decoding ran on through
// silence for as long as the claim said (terabytes for the largest claim).
TEST_F (PemraArchiverTest, FlacDataClaimingMoreThanItCanHoldEndsTheExtraction)
{
    const auto flac = ArchiveTestWriter::makeFlacClaiming (10000000);
    // 42 bytes are the 4 of the FLAC signature, 4 of a block header and 34 of the stream info. No
    // room is left for an audio frame, so every claimed sample is missing.
    ASSERT_EQ (flac.getSize(), 42u);

    ArchiveTestWriter().metadata ("{}").entry ("claim.ch1", juce::Time::getCurrentTime())
        .monolithData (flac, true, Marker::EndMonolith).marker (Marker::EndOfArchive).writeTo (archiveFile);

    EXPECT_FALSE (archiver.extractSampleData (options));
    EXPECT_FALSE (target.getChildFile ("claim.ch1").exists());
}

TEST_F (PemraArchiverTest, MissingArchiveFailsWithReadError)
{
    // No archive was written at all. The caller sees the same error as for a damaged one.
    EXPECT_FALSE (archiver.extractSampleData (options));
    EXPECT_EQ (listener.errors, juce::StringArray ("Read error"));
}

//==============================================================================
TEST_F (PemraArchiverTest, HeaderAndExtraFilesAreCopiedIntoTheTarget)
{
    ArchiveTestWriter().metadata ("{}")
        .headerFile (ArchiveTestWriter::bytesOf ("HEADER"))
        .extraFile ("info.txt", ArchiveTestWriter::bytesOf ("first"))
        .extraFile ("Sub/more.txt", ArchiveTestWriter::bytesOf ("second"))
        .marker (Marker::EndOfArchive)
        .writeTo (archiveFile);

    target.createDirectory();
    // An older header is in place to show that it is replaced, not kept or appended to: afterwards
    // the file holds "HEADER" alone.
    target.getChildFile ("header.dat").replaceWithText ("old header");

    ASSERT_TRUE (archiver.extractSampleData (options)) << listener.errors.joinIntoString ("\n");
    EXPECT_EQ (target.getChildFile ("header.dat").loadFileAsString(), "HEADER");
    EXPECT_EQ (target.getChildFile ("info.txt").loadFileAsString(), "first");
    // The name contains a folder that isn't in the target yet, so the extraction has to create it.
    EXPECT_EQ (target.getChildFile ("Sub/more.txt").loadFileAsString(), "second");
    EXPECT_TRUE (listener.logLines.contains ("    Read Header file"));
    // The number is the length of "HEADER"; header data is logged with its size.
    EXPECT_TRUE (listener.logLines.contains ("6 bytes"));
}

TEST_F (PemraArchiverTest, PlainFileLengthsThatDoNotFitThePartCannotBeReplaced)
{
    struct Case
    {
        const char* what;
        const char* fileName;
        std::function<void (ArchiveTestWriter&)> build;
    };

    // A length of 50 is followed by far fewer bytes, and -1 is no length at all. For an extra file
    // the length stands before the name, so the name is known by the time the file is refused and
    // can appear in the error.
    const Case cases[] =
    {
        { "header longer than the part", "header.dat",
          [] (ArchiveTestWriter& w) { w.marker (Marker::BeginHeaderData).length (50).text ("x"); } },
        { "extra file longer than the part", "info.txt",
          [] (ArchiveTestWriter& w) { w.marker (Marker::BeginExtraFile).length (50).text ("info.txt").text ("x"); } },
        { "extra file of negative length", "info.txt",
          [] (ArchiveTestWriter& w) { w.marker (Marker::BeginExtraFile).length (-1).text ("info.txt").text ("x"); } }
    };

    for (const auto& c : cases)
    {
        listener.errors.clear();
        target.deleteRecursively();
        target.createDirectory();
        // The old text shows that a bad length is noticed before the existing file is emptied or
        // overwritten.
        target.getChildFile (c.fileName).replaceWithText ("old");

        ArchiveTestWriter w;
        w.metadata ("{}");
        c.build (w);
        w.writeTo (archiveFile);

        EXPECT_FALSE (archiver.extractSampleData (options)) << c.what;
        // The message carries the full path of the target, so each case expects its own text.
        EXPECT_EQ (listener.errors, juce::StringArray ("Can't replace " + target.getChildFile (c.fileName).getFullPathName())) << c.what;
        EXPECT_EQ (target.getChildFile (c.fileName).loadFileAsString(), "old") << c.what;
    }
}

TEST_F (PemraArchiverTest, NamesThatLeaveTheTargetFolderAreRefused)
{
    // Both names lead to escaped.txt beside the target: the first goes up one level, the second
    // goes down into Sub and then up two. A check for a leading ".." would miss the second.
    for (auto name : { "../escaped.txt", "Sub/../../escaped.txt" })
    {
        listener.errors.clear();

        ArchiveTestWriter().metadata ("{}").extraFile (name, ArchiveTestWriter::bytesOf ("x"))
            .marker (Marker::EndOfArchive).writeTo (archiveFile);

        EXPECT_FALSE (archiver.extractSampleData (options)) << name;
        EXPECT_FALSE (folder.getChildFile ("escaped.txt").exists()) << name;
        EXPECT_EQ (listener.errors, juce::StringArray (PemraArchiver::invalidNameMessage + juce::String (name)));
    }

    // The same rule for a monolith, whose name comes from an entry and not from an extra file. The
    // data is sound, so the name is the one reason to refuse it.
    listener.errors.clear();
    ArchiveTestWriter().metadata ("{}").entry ("../escaped.ch1", juce::Time::getCurrentTime())
        .monolithData (ArchiveTestWriter::makeFlacData (1, 100), true, Marker::EndMonolith)
        .marker (Marker::EndOfArchive).writeTo (archiveFile);

    EXPECT_FALSE (archiver.extractSampleData (options));
    EXPECT_FALSE (folder.getChildFile ("escaped.ch1").exists());
    EXPECT_EQ (listener.errors.size(), 1);
}

//==============================================================================
TEST_F (PemraArchiverTest, ANameOfInvalidTextEndsTheExtractionWithoutCrashing)
{
    // An extra file whose name is not valid UTF-8 (found by fuzzing): JUCE's strings walked
    // past its bytes, and resolving it recursed without end. Such a text reads as empty.
    const unsigned char bytes[] =
    {
        0x00, 0x00, 0x00, 0x00, 0x37, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0f, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x31, 0x64, 0x00, 0x51, 0x51, 0x51, 0x51, 0x51, 0x51, 0x51, 0x51, 0x51,
        0x51, 0x51, 0x51, 0x51, 0x51, 0x51, 0x51, 0x51, 0x51, 0x51, 0x51, 0x51, 0xe4, 0xe4, 0xdf, 0x40,
        0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xf7, 0xff, 0xff, 0x51, 0x51, 0x51, 0x51, 0x51, 0x51,
        0xaf, 0x51, 0x51, 0x51, 0x51, 0x51, 0x51, 0x51, 0x51, 0xe4, 0x51, 0x51, 0x51, 0x51, 0x51, 0x51,
        0x51, 0x51, 0x51, 0x51, 0x51, 0x51, 0x00
    };

    // Written as raw bytes, because the archive has to contain text that a juce::String could not
    // carry unchanged.
    archiveFile.replaceWithData (bytes, sizeof (bytes));

    EXPECT_FALSE (archiver.extractSampleData (options));
    // Nothing follows the colon, as the message quotes the name as it was read.
    EXPECT_TRUE (listener.errors.contains ("Invalid file name in archive: ")) << listener.errors.joinIntoString ("\n");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2) << "only the archive and the target";
}

TEST_F (PemraArchiverTest, LeaveExistingFilesStepsOverDataAcrossParts)
{
    const auto flac = ArchiveTestWriter::makeFlacData (1, 3000);
    // Cuts the data after 1000 bytes. It has to be longer than that, since the size is unsigned
    // and size - 1000 would wrap round to a huge number.
    juce::MemoryBlock firstHalf (flac.getData(), 1000), rest (static_cast<const char*> (flac.getData()) + 1000, flac.getSize() - 1000);

    ArchiveTestWriter().metadata ("{}").entry ("A.ch1", hoursAgo (1))
        .monolithData (firstHalf, true, Marker::SplitMonolith).writeTo (part (1));
    // The second argument of monolithData() is true for the first piece of a monolith and false
    // for a piece that carries on in a later part.
    ArchiveTestWriter().monolithData (rest, false, Marker::EndMonolith)
        .entry ("B.ch1", hoursAgo (1)).monolithData (flac, true, Marker::EndMonolith)
        .marker (Marker::EndOfArchive).writeTo (part (2));

    target.createDirectory();
    target.getChildFile ("A.ch1").replaceWithText ("keep A");
    target.getChildFile ("B.ch1").replaceWithText ("keep B");

    options.overwriteMode = PemraArchiver::LeaveExistingFiles;

    ASSERT_TRUE (archiver.extractSampleData (options)) << listener.errors.joinIntoString ("\n");
    EXPECT_EQ (target.getChildFile ("A.ch1").loadFileAsString(), "keep A");
    EXPECT_EQ (target.getChildFile ("B.ch1").loadFileAsString(), "keep B");
    // A is kept, yet its data must still be stepped over, and that data ends in the second part.
    // This line proves that the archiver moved on to that part, where B begins.
    EXPECT_TRUE (listener.logLines.contains ("New Part Strings.vr2"));
    // The walk has to end on the real end marker; stopping after the last kept file would leave
    // another one here.
    EXPECT_EQ (archiver.getCurrentMarker(), (int) Marker::EndOfArchive);
}

TEST_F (PemraArchiverTest, TotalProgressCountsTheMatchingFilesOfTheFolder)
{
    const auto flac = ArchiveTestWriter::makeFlacData (1, 100);

    ArchiveTestWriter().metadata ("{}").entry ("A.ch1", hoursAgo (1)).monolithData (flac, true, Marker::SplitMonolith).writeTo (part (1));
    // The middle part holds nothing but a piece of A, so A runs through all three parts and B lies
    // in the last.
    ArchiveTestWriter().monolithData (flac, false, Marker::SplitMonolith).writeTo (part (2));
    ArchiveTestWriter().monolithData (flac, false, Marker::EndMonolith)
        .entry ("B.ch1", hoursAgo (1)).monolithData (flac, true, Marker::EndMonolith)
        .marker (Marker::EndOfArchive).writeTo (part (3));

    // Two more files that share the archive's name count as parts.
    folder.getChildFile ("Strings.txt").replaceWithText ("readme");
    folder.getChildFile ("Strings.md5").replaceWithText ("sum");

    target.createDirectory();
    target.getChildFile ("A.ch1").replaceWithText ("keep");
    target.getChildFile ("B.ch1").replaceWithText ("keep");
    options.overwriteMode = PemraArchiver::LeaveExistingFiles;

    ASSERT_TRUE (archiver.extractSampleData (options)) << listener.errors.joinIntoString ("\n");
    EXPECT_EQ (PemraArchiver::getNumParts (archiveFile), 5);
    EXPECT_GT (partProgress, 0.0);
    // Two of five counted files are done, which gives 2 / 5 = 0.4, and the current part adds a
    // fifth of its own progress. With partProgress at 0.5 the total would be 0.5. The two extra
    // files are never read, so the total stays well below 1 here.
    EXPECT_NEAR (totalProgress, 0.4 + partProgress / 5.0, 1.0e-12);
}

TEST_F (PemraArchiverTest, CancelledThreadStopsBeforeTheFirstEntry)
{
    IdleThread thread;
    // The thread never starts, so nothing resets the signal, and the archiver finds it set at its
    // first check.
    thread.signalThreadShouldExit();
    PemraArchiver cancelled (&thread);

    ArchiveTestWriter().metadata ("{}").entry ("A.ch1", juce::Time::getCurrentTime())
        .monolithData (ArchiveTestWriter::makeFlacData (1, 100), true, Marker::EndMonolith)
        .marker (Marker::EndOfArchive).writeTo (archiveFile);

    // A cancelled run returns false like a failed one. The archive itself is whole, so the signal
    // is the only reason to stop.
    EXPECT_FALSE (cancelled.extractSampleData (options));
    EXPECT_FALSE (target.getChildFile ("A.ch1").exists());
}

TEST_F (PemraArchiverTest, FlacDataThatCannotBeOpenedFailsWithoutMessage)
{
    // Markers and length are correct and only the content isn't FLAC. The structure checks pass,
    // and the failure comes when the data is opened.
    ArchiveTestWriter().metadata ("{}").entry ("A.ch1", juce::Time::getCurrentTime())
        .monolithData (ArchiveTestWriter::bytesOf ("this is no FLAC stream"), true, Marker::EndMonolith)
        .marker (Marker::EndOfArchive).writeTo (archiveFile);

    EXPECT_FALSE (archiver.extractSampleData (options));
    // No error is reported in this case, so a caller has to look at the return value and can't
    // rely on reportError() alone.
    EXPECT_TRUE (listener.errors.isEmpty());
    EXPECT_FALSE (target.getChildFile ("A.ch1").exists());
}

TEST_F (PemraArchiverTest, TemporaryFlacFileHoldsTheReadersAudio)
{
    const auto audio = ArchiveTestWriter::makeSine (2, 5000, 48000.0);
    juce::WavAudioFormat wav;
    juce::MemoryBlock wavData;

    {
        // The writer completes the WAV header when it is destroyed, so this scope must end before
        // the data is read below.
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::MemoryOutputStream (wavData, false), 48000.0, 2, 16, {}, 0));
        w->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    // The stream reads wavData in place (false means no copy), so the block has to live as long as
    // this reader.
    std::unique_ptr<juce::AudioFormatReader> wavReader (wav.createReaderFor (new juce::MemoryInputStream (wavData, false), true));
    const auto flacFile = folder.getChildFile ("out.flac");
    ASSERT_TRUE (archiver.createTemporaryFlacFile (*wavReader, flacFile));

    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (new juce::FileInputStream (flacFile), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 5000);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 48000.0);

    juce::AudioBuffer<float> readBack (2, 5000);
    reader->read (&readBack, 0, 5000, 0, true, true);

    // Compares every 97th sample, from 0 to 4947, which makes 52 per channel. There is no
    // tolerance, so the sine must consist of values that 16 bits hold exactly.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 5000; i += 97)
            ASSERT_EQ (readBack.getSample (c, i), audio.getSample (c, i));
}

//==============================================================================
namespace
{

/** Reads a codec file back as float audio. */
juce::AudioBuffer<float> readCodecFile (const juce::File& f)
{
    pemra::OrvoLosslessAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::FileInputStream (f), true));

    // An unreadable file gives a buffer without channels. holdsAudio() then returns false for it
    // through its channel check, with no case of its own.
    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> b ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&b, 0, b.getNumSamples(), 0, true, true);
    return b;
}

/** True when the codec file starts with exactly this audio (the codec pads to whole blocks). */
bool holdsAudio (const juce::File& f, const juce::AudioBuffer<float>& expected)
{
    const auto actual = readCodecFile (f);

    // A longer file is accepted because of the padding. A shorter one is refused here, which also
    // keeps the loop below inside the buffer.
    if (actual.getNumChannels() != expected.getNumChannels() || actual.getNumSamples() < expected.getNumSamples())
        return false;

    // Samples may differ by one 16-bit step, 1 / 32768, to allow for rounding on the way through
    // the codec.
    for (int c = 0; c < expected.getNumChannels(); ++c)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            if (std::abs (actual.getSample (c, i) - expected.getSample (c, i)) > 1.0f / 32768.0f)
                return false;

    return true;
}

} // namespace

TEST_F (PemraArchiverTest, MonolithSplitOverThreePartsBecomesOneCodecFile)
{
    const auto audio = ArchiveTestWriter::makeSine (2, 300000, 48000.0);
    const auto flac = ArchiveTestWriter::encodeFlac (audio, 48000.0);
    // Rounds down, so the third piece takes what is left: 100 bytes would be split into 33, 33 and
    // 34.
    const auto third = flac.getSize() / 3;
    const auto* bytes = static_cast<const char*> (flac.getData());

    ArchiveTestWriter().metadata ("{}").entry ("Strings.ch1", hoursAgo (1))
        .monolithData (juce::MemoryBlock (bytes, third), true, Marker::SplitMonolith).writeTo (part (1));
    ArchiveTestWriter().monolithData (juce::MemoryBlock (bytes + third, third), false, Marker::SplitMonolith).writeTo (part (2));
    // This piece ends with EndMonolith, which tells the archiver that the data is complete and can
    // be decoded. The first two end with SplitMonolith and send it to the next part.
    ArchiveTestWriter().monolithData (juce::MemoryBlock (bytes + 2 * third, flac.getSize() - 2 * third), false, Marker::EndMonolith)
        .marker (Marker::EndOfArchive).writeTo (part (3));

    ASSERT_TRUE (archiver.extractSampleData (options)) << listener.errors.joinIntoString ("\n");

    EXPECT_TRUE (listener.logLines.contains ("New Part Strings.vr2"));
    EXPECT_TRUE (listener.logLines.contains ("New Part Strings.vr3"));
    EXPECT_TRUE (listener.logLines.contains ("    Samplerate: 48000.0"));
    EXPECT_TRUE (listener.logLines.contains ("    Channels: 2"));
    EXPECT_TRUE (listener.logLines.contains ("    Length: 300000"));
    EXPECT_TRUE (listener.statusLines.contains ("Decompressing Strings.ch1"));

    const auto written = target.findChildFiles (juce::File::findFiles, false);
    ASSERT_EQ (written.size(), 1) << "the temporary FLAC file is gone";
    EXPECT_TRUE (holdsAudio (target.getChildFile ("Strings.ch1"), audio));
    // The value stays at the last step reported, about 0.874, and doesn't reach 1.0. The end of a
    // file therefore can't be recognised by its progress.
    EXPECT_DOUBLE_EQ (fileProgress, 262144.0 / 300000.0);
}

TEST_F (PemraArchiverTest, ASharedProgressValueFollowsTheTotalProgressDuringTheExtraction)
{
    /** Reads the shared value whenever an entry starts, on the extraction thread. */
    struct ProgressReadingListener  : public PemraArchiver::Listener
    {
        void showStatus (const juce::String& m) override
        {
            // Other status lines, such as "Decompressing", are passed over, so seen gets one value
            // per entry.
            if (m.startsWith ("Extracting "))
                seen.add (shared.load());
        }

        // Starts outside the range of a real progress, so a value that was not written yet can be
        // told from a progress of 0.
        std::atomic<double> shared { -1.0 };
        juce::Array<double> seen;
    };

    ArchiveTestWriter().metadata ("{}")
        .entry ("A.ch1", hoursAgo (1)).monolithData (ArchiveTestWriter::makeFlacData (1, 1000), true, Marker::EndMonolith)
        .entry ("B.ch1", hoursAgo (1)).monolithData (ArchiveTestWriter::makeFlacData (1, 1000), true, Marker::EndMonolith)
        .marker (Marker::EndOfArchive)
        .writeTo (archiveFile);

    ProgressReadingListener progressListener;
    archiver.setListener (&progressListener);
    options.sharedTotalProgress = &progressListener.shared;

    ASSERT_TRUE (archiver.extractSampleData (options));

    // When B starts, the value holds what A's start wrote.
    ASSERT_EQ (progressListener.seen.size(), 2);
    // The status line for A comes before the first write to the shared value, so the start value
    // is still there.
    EXPECT_EQ (progressListener.seen[0], -1.0);
    EXPECT_GT (progressListener.seen[1], 0.0);
    EXPECT_LT (progressListener.seen[1], 1.0);
    // The value rose again after B began, and at the end it equals the plain total, which is
    // written to the fixture's own field.
    EXPECT_GT (progressListener.shared.load(), progressListener.seen[1]);
    EXPECT_EQ (progressListener.shared.load(), totalProgress);
}

TEST_F (PemraArchiverTest, MonolithWithMoreChannelsThanACodecFileHoldsFails)
{
    // FLAC can hold three channels, so reading the monolith works, and the failure comes when the
    // codec file is written. That is why a write error is expected and not a read error.
    const auto audio = ArchiveTestWriter::makeSine (3, 5000, 48000.0);

    ArchiveTestWriter().metadata ("{}").entry ("Strings.ch1", hoursAgo (1))
        .monolithData (ArchiveTestWriter::encodeFlac (audio, 48000.0), true, Marker::EndMonolith)
        .marker (Marker::EndOfArchive).writeTo (part (1));

    EXPECT_FALSE (archiver.extractSampleData (options));
    EXPECT_TRUE (listener.errors.contains ("File write error for Strings.ch1"));
}

TEST_F (PemraArchiverTest, OverwriteModesDecideWhichExistingTargetsAreReplaced)
{
    struct Case
    {
        const char* what;
        int mode;
        bool targetExists;
        int targetAgeHours;     // the entry is one hour old
        bool replaced;
    };

    // The entry is one hour old. With OverwriteIfNewer a target of two hours is older and gets
    // replaced, while one of zero hours is newer and stays. The last case has the same newer
    // target, but ForceOverwrite ignores the dates.
    const Case cases[] =
    {
        { "if newer, older target", PemraArchiver::OverwriteIfNewer, true, 2, true },
        { "if newer, newer target", PemraArchiver::OverwriteIfNewer, true, 0, false },
        { "leave existing", PemraArchiver::LeaveExistingFiles, true, 2, false },
        { "leave existing, missing target", PemraArchiver::LeaveExistingFiles, false, 0, true },
        { "force, newer target", PemraArchiver::ForceOverwrite, true, 0, true }
    };

    const auto audio = ArchiveTestWriter::makeSine (1, 5000, 44100.0);

    ArchiveTestWriter().metadata ("{}").entry ("Legato.ch1", hoursAgo (1))
        .monolithData (ArchiveTestWriter::encodeFlac (audio, 44100.0), true, Marker::EndMonolith)
        .marker (Marker::EndOfArchive).writeTo (archiveFile);

    for (const auto& c : cases)
    {
        target.deleteRecursively();
        target.createDirectory();
        const auto file = target.getChildFile ("Legato.ch1");

        if (c.targetExists)
        {
            file.replaceWithText ("existing");
            // Has to follow the write above, which sets the time to now and would make every
            // target look newer than the entry.
            file.setLastModificationTime (hoursAgo (c.targetAgeHours));
        }

        options.overwriteMode = c.mode;
        // Keeping a file is no failure: the extraction succeeds in all five cases, and only the
        // content of the target differs.
        ASSERT_TRUE (archiver.extractSampleData (options)) << c.what;

        if (c.replaced)
            EXPECT_TRUE (holdsAudio (file, audio)) << c.what;
        else
            EXPECT_EQ (file.loadFileAsString(), "existing") << c.what;
    }
}

TEST_F (PemraArchiverTest, ACancelledOrFailedExtractionLeavesTheExistingSamplesAsTheyWere)
{
    /** Asks the extraction to stop once the new monolith is being written. */
    struct CancellingListener  : public RecordingListener
    {
        void showStatus (const juce::String& m) override
        {
            RecordingListener::showStatus (m);

            // This status comes once the data has been read and its decoding begins, so the stop
            // falls in the middle of writing and not before the entry.
            if (thread != nullptr && m.startsWith ("Decompressing"))
                thread->signalThreadShouldExit();
        }

        juce::Thread* thread = nullptr;
    };

    // Three ways to fail after the decision to replace the file: the user stops, the data can't be
    // decoded, or the next part is missing.
    enum Interruption { cancelWhileWriting, unreadableFlacData, missingNextPart };

    struct Case
    {
        const char* what;
        int mode;
        Interruption interruption;
    };

    const Case cases[] =
    {
        { "if newer, cancelled", PemraArchiver::OverwriteIfNewer, cancelWhileWriting },
        { "force, cancelled", PemraArchiver::ForceOverwrite, cancelWhileWriting },
        { "if newer, unreadable data", PemraArchiver::OverwriteIfNewer, unreadableFlacData },
        { "force, unreadable data", PemraArchiver::ForceOverwrite, unreadableFlacData },
        { "if newer, part missing", PemraArchiver::OverwriteIfNewer, missingNextPart },
        { "force, part missing", PemraArchiver::ForceOverwrite, missingNextPart },
    };

    const auto flac = ArchiveTestWriter::encodeFlac (ArchiveTestWriter::makeSine (1, 20000, 44100.0), 44100.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        const auto data = c.interruption == unreadableFlacData ? ArchiveTestWriter::bytesOf ("not flac data") : flac;
        // SplitMonolith sends the archiver to a second part that was never written. The data up to
        // there is sound.
        const auto endMarker = c.interruption == missingNextPart ? Marker::SplitMonolith : Marker::EndMonolith;

        ArchiveTestWriter().metadata ("{}").entry ("Legato.ch1", hoursAgo (1))
            .monolithData (data, true, endMarker).marker (Marker::EndOfArchive).writeTo (archiveFile);

        target.deleteRecursively();
        target.createDirectory();
        const auto file = target.getChildFile ("Legato.ch1");
        file.replaceWithText ("existing");
        // Older than the entry, so OverwriteIfNewer would replace it. With a newer target the file
        // would be kept because of the mode, and the case would prove nothing about the failure.
        file.setLastModificationTime (hoursAgo (2));

        // Needed anew for each case: the exit signal stays set on a thread that never runs, so a
        // shared one would cancel the cases after it.
        IdleThread thread;
        CancellingListener l;
        // With a null thread the listener just records, and the damaged archive alone has to end
        // the extraction.
        l.thread = c.interruption == cancelWhileWriting ? &thread : nullptr;

        PemraArchiver a (&thread);
        a.setListener (&l);
        options.overwriteMode = c.mode;

        EXPECT_FALSE (a.extractSampleData (options));
        EXPECT_EQ (file.loadFileAsString(), "existing");

        // No cut-short monolith, no temporary file.
        EXPECT_EQ (target.findChildFiles (juce::File::findFilesAndDirectories, true).size(), 1);
    }
}

TEST_F (PemraArchiverTest, VerifyOnlyOpensTheDataWithoutWritingTargets)
{
    ArchiveTestWriter().metadata ("{}").entry ("Legato.ch1", hoursAgo (1))
        .monolithData (ArchiveTestWriter::makeFlacData (1, 5000), true, Marker::EndMonolith)
        .marker (Marker::EndOfArchive).writeTo (archiveFile);

    target.createDirectory();
    target.getChildFile ("Legato.ch1").replaceWithText ("existing");
    // In this mode an existing target would normally have its data stepped over. The logged length
    // of 5000 shows that verifying opens the data all the same.
    options.overwriteMode = PemraArchiver::LeaveExistingFiles;
    options.verifyOnly = true;

    ASSERT_TRUE (archiver.extractSampleData (options));
    EXPECT_EQ (target.getChildFile ("Legato.ch1").loadFileAsString(), "existing");
    EXPECT_TRUE (listener.logLines.contains ("    Length: 5000"));
    EXPECT_EQ (target.getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (PemraArchiverTest, AnImportReplacesTheWholeSampleSetOrNothing)
{
    /** Asks the extraction to stop when it reaches the third monolith: two new ones are written. */
    struct CancellingListener  : public RecordingListener
    {
        void showStatus (const juce::String& m) override
        {
            RecordingListener::showStatus (m);

            // Entries come in the order A, B, C, so at this point the first two have been written.
            // If they were already in place, the old files would be lost and the checks below
            // would fail.
            if (thread != nullptr && m == "Extracting C.ch1")
                thread->signalThreadShouldExit();
        }

        juce::Thread* thread = nullptr;
    };

    // Each value after none stops the import at C, at a different stage: before it starts, while
    // its FLAC data is stored, while the codec file is written, and when the finished file is
    // moved into place.
    enum Interruption { none, cancelAfterTheSecond, diskFullInTheThird, diskFullInTheThirdsCodecFile, folderInTheWayOfTheThird };

    struct Case
    {
        const char* what;
        Interruption interruption;
    };

    const Case cases[] =
    {
        { "completed", none },
        { "cancelled after the second monolith was written", cancelAfterTheSecond },
        { "disk full while the third is written", diskFullInTheThird },
        { "disk full once the third's data is read, while it is encoded", diskFullInTheThirdsCodecFile },
        { "the third can't be moved into place", folderInTheWayOfTheThird },
    };

    const auto small = ArchiveTestWriter::makeSine (1, 1000, 44100.0);
    juce::AudioBuffer<float> noise (1, 200000);
    // The fixed seed gives the same noise in every run, and so the same file sizes, on which the
    // disk limits below depend.
    juce::Random random (7);

    // Noise hardly compresses, which makes C large. The values stay within about 0.4 and are
    // rounded to whole 16-bit steps, so that encoding and decoding return them within the
    // tolerance of holdsAudio().
    for (int i = 0; i < noise.getNumSamples(); ++i)
        noise.setSample (0, i, (float) (std::round ((random.nextFloat() * 0.8f - 0.4f) * 32767.0f) / 32768.0f));

    const auto smallFlac = ArchiveTestWriter::encodeFlac (small, 44100.0);
    const auto largeFlac = ArchiveTestWriter::encodeFlac (noise, 44100.0);
    constexpr rlim_t diskSpace = 65536;
    // If the noise took less space than the limit, C would fit and the third case would not fail
    // where it is meant to.
    ASSERT_GT (largeFlac.getSize(), (size_t) diskSpace);

    ArchiveTestWriter().metadata ("{}")
        .entry ("A.ch1", hoursAgo (1)).monolithData (smallFlac, true, Marker::EndMonolith)
        .entry ("B.ch1", hoursAgo (1)).monolithData (smallFlac, true, Marker::EndMonolith)
        .entry ("C.ch1", hoursAgo (1)).monolithData (largeFlac, true, Marker::EndMonolith)
        .marker (Marker::EndOfArchive).writeTo (archiveFile);

    const juce::StringArray names { "A.ch1", "B.ch1", "C.ch1" };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        target.deleteRecursively();
        target.createDirectory();

        for (int i = 0; i < names.size(); ++i)
        {
            const auto f = target.getChildFile (names[i]);

            // A folder takes the place of the old C.ch1, and the file in it keeps it from being
            // empty. The new monolith can be written but not moved to its name, which happens
            // after A and B are ready.
            if (c.interruption == folderInTheWayOfTheThird && i == 2)
            {
                f.getChildFile ("mine.txt").create();
                continue;
            }

            // The index goes into the bytes, so A, B and C have different old contents, and an old
            // file put back under the wrong name would be noticed.
            f.replaceWithData (orvo::testing::makeDistinctBytes (5000, (juce::uint8) i).getData(), 5000);
            f.setLastModificationTime (hoursAgo (2));
        }

        IdleThread thread;
        CancellingListener l;
        l.thread = c.interruption == cancelAfterTheSecond ? &thread : nullptr;

        PemraArchiver a (&thread);
        a.setListener (&l);
        options.overwriteMode = PemraArchiver::OverwriteIfNewer;

        bool ok = false;

        {
            // The pointer lets a case do without a limit. It is destroyed with this scope, so the
            // checks and the files of the next case are not affected by the limit.
            std::unique_ptr<orvo::testing::ScopedFullDisk> fullDisk;

            if (c.interruption == diskFullInTheThird)
                fullDisk = std::make_unique<orvo::testing::ScopedFullDisk> (diskSpace);

            // Room for the FLAC data, not for the codec file (which stores noise uncompressed).
            if (c.interruption == diskFullInTheThirdsCodecFile)
                fullDisk = std::make_unique<orvo::testing::ScopedFullDisk> ((rlim_t) largeFlac.getSize() + 1024);

            ok = a.extractSampleData (options);
        }

        // Only the set itself is left: no temporary file of any kind.
        EXPECT_EQ (orvo::testing::listFileNames (target), names);

        if (c.interruption == none)
        {
            EXPECT_TRUE (ok);
            // Backs up the fourth case, whose limit is the same sum: the codec file must be larger
            // than that, or it would fit. The completed case comes first, so this is checked
            // before the limit is used.
            ASSERT_GT (target.getChildFile ("C.ch1").getSize(), (juce::int64) largeFlac.getSize() + 1024);
            EXPECT_TRUE (holdsAudio (target.getChildFile ("A.ch1"), small));
            EXPECT_TRUE (holdsAudio (target.getChildFile ("B.ch1"), small));
            EXPECT_TRUE (holdsAudio (target.getChildFile ("C.ch1"), noise));
            continue;
        }

        // From here on the import was interrupted, and each old file must be back byte for byte,
        // including A and B, whose replacements were ready.
        EXPECT_FALSE (ok);

        for (int i = 0; i < names.size(); ++i)
        {
            const auto f = target.getChildFile (names[i]);

            // The folder in the way belongs to the user and must survive with its content. It has
            // no old bytes to compare.
            if (f.isDirectory())
            {
                EXPECT_TRUE (f.getChildFile ("mine.txt").existsAsFile());
                continue;
            }

            juce::MemoryBlock content;
            f.loadFileAsData (content);
            EXPECT_EQ (content, orvo::testing::makeDistinctBytes (5000, (juce::uint8) i)) << names[i];
        }
    }
}

TEST_F (PemraArchiverTest, AnArchiveThatStopsWithoutItsEndIsAReadErrorAndReplacesNothing)
{
    struct Case
    {
        const char* what;
        std::function<void (ArchiveTestWriter&)> build;
    };

    const auto flac = ArchiveTestWriter::makeFlacData (1, 1000);

    // Each archive is sound up to the point where it stops. In the last two a complete replacement
    // for Legato.ch1 has been read, and it still must not take the place of the old file before
    // EndOfArchive is seen.
    const Case cases[] =
    {
        { "after the metadata", [] (ArchiveTestWriter& w) { w.metadata ("{}"); } },
        { "after an extra file", [] (ArchiveTestWriter& w) { w.metadata ("{}").extraFile ("Legato.ch1", ArchiveTestWriter::bytesOf ("new")); } },
        { "after a whole entry", [flac] (ArchiveTestWriter& w)
            {
                w.metadata ("{}").entry ("Legato.ch1", juce::Time::getCurrentTime()).monolithData (flac, true, Marker::EndMonolith);
            } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        listener.errors.clear();
        target.deleteRecursively();
        target.createDirectory();
        target.getChildFile ("Legato.ch1").replaceWithText ("existing");

        ArchiveTestWriter w;
        c.build (w);
        w.writeTo (archiveFile);

        // Rules out the mode as the reason why the old file stays: with ForceOverwrite only the
        // missing end can protect it.
        options.overwriteMode = PemraArchiver::ForceOverwrite;
        EXPECT_FALSE (archiver.extractSampleData (options));
        EXPECT_EQ (listener.errors, juce::StringArray ("Read error"));
        EXPECT_EQ (target.getChildFile ("Legato.ch1").loadFileAsString(), "existing");
        EXPECT_EQ (orvo::testing::listFileNames (target), juce::StringArray ("Legato.ch1"));
    }
}

namespace
{

/** The FLAC data with a padding block of the given size after its metadata: the audio frames
    then lie at the end of a file much larger than the codec file they become.
*/
juce::MemoryBlock withLeadingPadding (const juce::MemoryBlock& flac, int paddingSize)
{
    const auto* bytes = static_cast<const juce::uint8*> (flac.getData());
    size_t pos = 4; // "fLaC"

    for (;;)
    {
        // A metadata block starts with four bytes: the top bit of the first marks the last block,
        // the other seven give the type, and the next three hold the length, high byte first.
        const auto isLast = (bytes[pos] & 0x80) != 0;
        const auto blockLength = ((size_t) bytes[pos + 1] << 16) | ((size_t) bytes[pos + 2] << 8) | (size_t) bytes[pos + 3];

        if (isLast)
            break;

        // Steps over header and content. A stream info block at 4 has 34 bytes, so the next header
        // is at 4 + 4 + 34 = 42.
        pos += 4 + blockLength;
    }

    const auto lastHeader = pos;
    // Now points behind the last metadata block, where the audio frames begin. lastHeader keeps
    // the place of the flag that has to change.
    pos += 4 + (((size_t) bytes[pos + 1] << 16) | ((size_t) bytes[pos + 2] << 8) | (size_t) bytes[pos + 3]);

    juce::MemoryOutputStream out;
    out.write (bytes, lastHeader);
    // Clears the flag and keeps the type, since the padding comes last now: 0x84 becomes 0x04.
    // With the flag left set, a decoder would look for audio frames in the padding.
    out.writeByte ((char) (bytes[lastHeader] & 0x7f));
    out.write (bytes + lastHeader + 1, pos - lastHeader - 1);

    // Type 1 is padding, and the top bit makes it the new last block. The length follows with the
    // high byte first: 30000 is 0x7530 and is written as 00 75 30.
    out.writeByte ((char) (0x80 | 1));
    out.writeByte ((char) ((paddingSize >> 16) & 0xff));
    out.writeByte ((char) ((paddingSize >> 8) & 0xff));
    out.writeByte ((char) (paddingSize & 0xff));
    out.writeRepeatedByte (0, (size_t) paddingSize);
    // The audio frames follow unchanged, so the decoded audio is the same as before.
    out.write (bytes + pos, flac.getSize() - pos);
    return out.getMemoryBlock();
}

} // namespace

TEST_F (PemraArchiverTest, AFlacCopyThatTheDiskCutsShortFailsAndReplacesNothing)
{
    const auto audio = ArchiveTestWriter::makeSine (1, 20000, 44100.0);
    const auto flac = withLeadingPadding (ArchiveTestWriter::encodeFlac (audio, 44100.0), 30000);

    ArchiveTestWriter().metadata ("{}")
        .entry ("Legato.ch1", juce::Time::getCurrentTime()).monolithData (flac, true, Marker::EndMonolith)
        .marker (Marker::EndOfArchive).writeTo (archiveFile);

    target.createDirectory();
    target.getChildFile ("Legato.ch1").replaceWithText ("existing");

    // The padding fits, the audio frames after it don't: the last write of the copy is cut short.
    const auto diskSpace = (rlim_t) flac.getSize() - 100;
    options.overwriteMode = PemraArchiver::ForceOverwrite;

    {
        // Without the limit the same archive extracts (the FLAC data is sound).
        PemraArchiver a;
        // A copy with a target of its own, so that this trial run doesn't replace the "existing"
        // file that the checks at the end look for.
        auto o = options;
        o.targetDirectory = folder.getChildFile ("unlimited");
        ASSERT_TRUE (a.extractSampleData (o));
        ASSERT_TRUE (holdsAudio (o.targetDirectory.getChildFile ("Legato.ch1"), audio));
        // The finished codec file is smaller than the limit. The failure below must therefore come
        // from the copy of the FLAC data and not from writing the result.
        ASSERT_LT (o.targetDirectory.getChildFile ("Legato.ch1").getSize(), (juce::int64) diskSpace);
    }

    // Starts as true, so the check below passes only if the extraction itself returned false.
    bool ok = true;

    {
        const orvo::testing::ScopedFullDisk fullDisk (diskSpace);
        ok = archiver.extractSampleData (options);
    }

    EXPECT_FALSE (ok);
    // Unlike data that can't be opened as FLAC, a copy cut short by the disk has to be reported to
    // the user.
    EXPECT_FALSE (listener.errors.isEmpty());
    EXPECT_EQ (target.getChildFile ("Legato.ch1").loadFileAsString(), "existing");
    EXPECT_EQ (orvo::testing::listFileNames (target), juce::StringArray ("Legato.ch1"));
}

TEST_F (PemraArchiverTest, APreviousFileLeftAsideByAStoppedImportTakesItsPlaceAgain)
{
    // The program was stopped after Legato.ch1 was moved aside and before its replacement
    // came in: the hidden copy is the only one of the user's samples.
    const auto flac = ArchiveTestWriter::makeFlacData (1, 1000);

    ArchiveTestWriter().metadata ("{}")
        .extraFile ("notes.txt", ArchiveTestWriter::bytesOf ("new notes"))
        .entry ("Legato.ch1", hoursAgo (1)).monolithData (flac, true, Marker::EndMonolith)
        .marker (Marker::EndOfArchive).writeTo (archiveFile);

    target.createDirectory();
    // An earlier file waits under its own name with a dot in front and ".previous" behind.
    // Legato.ch1 itself is missing, as it would be after such a stop.
    target.getChildFile (".Legato.ch1.previous").replaceWithText ("the user's samples");
    target.getChildFile (".notes.txt.previous").replaceWithText ("the user's notes");

    // Once the old Legato.ch1 is back it counts as existing, so this mode keeps it. Without that
    // step the name would look free, and the archive's monolith would take it.
    options.overwriteMode = PemraArchiver::LeaveExistingFiles;
    ASSERT_TRUE (archiver.extractSampleData (options));

    EXPECT_EQ (target.getChildFile ("Legato.ch1").loadFileAsString(), "the user's samples");
    // The overwrite mode protects monoliths, not extra files: the new notes win although an
    // earlier version was waiting.
    EXPECT_EQ (target.getChildFile ("notes.txt").loadFileAsString(), "new notes");
    // Neither hidden copy may remain, whether its content was put back for good or replaced by the
    // archive's.
    EXPECT_EQ (orvo::testing::listFileNames (target), juce::StringArray ("Legato.ch1", "notes.txt"));
}
