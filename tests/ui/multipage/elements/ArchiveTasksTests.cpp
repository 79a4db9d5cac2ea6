/*
 * Tests the tasks that unpack or copy files: UnzipTask, PemraDecoder and CopySiblingFile, each
 * working in a temporary folder. Most tests build an archive in memory, let a task run as a
 * background job, wait for it, and compare the files left on disk with an expected list. The tests
 * for hostile archives call UnzipTask::extract directly, without a fixture or job. A common rule
 * runs through them: an extraction that fails leaves none of its output behind, and cleanup
 * removes the source only after success.
 */
#include "ui/multipage/elements/ArchiveTasks.h"

#include "engine/foundation/helpers/PathDepth.h"
#include "ui/multipage/PropertyIds.h"
#include "TaskFixture.h"
#include "tests/engine/sampler/archive/support/ArchiveTestWriter.h"

namespace orvo::multipage::factory
{

using testing::TaskFixture;
using testing::TemporaryFolder;
using testing::makeZip;

namespace
{
    // Lists files at all depths as relative paths with forward slashes, sorted so that the order
    // of the file system does not matter. Empty folders do not appear, so a test that cares about
    // those has to count directories itself.
    juce::StringArray listFiles (const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
            names.add (f.getRelativePathFrom (folder).replace ("\\", "/"));

        names.sort (false);
        return names;
    }
}

// A FLAC file of 42 bytes whose header claims ten million samples: the conversion wrote as many
// frames as the claim said (a 218-byte archive wrote 100 MB, the largest claim is terabytes).
TEST (UnzipTaskFlac, AFlacFileClaimingMoreThanItCanHoldIsNotConverted)
{
    TemporaryFolder folder;
    const auto flacFile = folder.folder.getChildFile ("claim.flac");
    const auto flac = orvo::testing::ArchiveTestWriter::makeFlacClaiming (10000000);
    ASSERT_TRUE (flacFile.replaceWithData (flac.getData(), flac.getSize()));

    EXPECT_FALSE (UnzipTask::decodeFlac (flacFile));
    EXPECT_FALSE (flacFile.withFileExtension (".wav").exists());
    // A refused conversion must keep the FLAC file, as no WAV file has taken its place.
    EXPECT_TRUE (flacFile.existsAsFile());
}

TEST (UnzipTask, CutsTheFirstFolderLevelWhenAsked)
{
    struct Case { const char* name; bool skip; const char* path; };
    // Backslashes count as separators and come out as forward slashes. With the first level cut,
    // "a.txt" has nothing left, and the empty path marks an entry that is not extracted.
    const Case cases[] = { { "pack\\sub\\a.txt", true, "sub/a.txt" }, { "a.txt", true, "" },
                           { "pack/a.txt", false, "pack/a.txt" }, { "x\\y", false, "x/y" } };

    for (const auto& c : cases)
        EXPECT_EQ (UnzipTask::getEntryPath (c.name, c.skip), juce::String (c.path)) << c.name;
}

TEST (UnzipTask, ExtractsAnArchiveFileIntoTheTarget)
{
    TemporaryFolder folder;
    const auto archive = folder.folder.getChildFile ("pack.zip");
    archive.replaceWithData (makeZip ({ { "pack/sub/a.txt", "alpha" }, { "pack/b.txt", "beta" }, { "top.txt", "dropped" } }).getData(),
                             makeZip ({ { "pack/sub/a.txt", "alpha" }, { "pack/b.txt", "beta" }, { "top.txt", "dropped" } }).getSize());

    TaskFixture f (R"({"folder": ")" + folder.path() + "\"}");
    // Taken before the task is made, because without a trigger the task starts at once.
    const auto start = juce::Time::getMillisecondCounter();
    auto& task = f.make<UnzipTask> (R"({"Type": "UnzipTask", "ID": "unzip", "Source": "$folder/pack.zip", "Target": "$folder/out",
                                        "SkipFirstFolder": true, "Cleanup": true})");
    ASSERT_TRUE (f.waitForJobs());

    EXPECT_FALSE (task.getJob().failed);
    EXPECT_GE (juce::Time::getMillisecondCounter() - start, 300u);   // short archives stay visible
    // "pack" is cut from both names; "top.txt" lies in no folder and is dropped.
    EXPECT_EQ (listFiles (folder.folder.getChildFile ("out")), juce::StringArray ({ "b.txt", "sub/a.txt" }));
    EXPECT_EQ (folder.folder.getChildFile ("out/sub/a.txt").loadFileAsString(), "alpha");
    EXPECT_FALSE (archive.exists());
    // The file log notes a written file as "+" followed by its full path.
    EXPECT_TRUE (f.state->getFileLog().contains ("+" + folder.folder.getChildFile ("out/b.txt").getFullPathName()));
    // The message counts the entries of the archive, so it says 3 although two files were written.
    EXPECT_TRUE (f.logContains ("Unzip operation complete (3 files)"));
}

TEST (UnzipTask, RefusesEntriesOutsideTheTargetAndTakesBackWhatItWrote)
{
    // The forms that can leave the target: a parent step, a parent step hidden behind a valid
    // folder, an absolute path, a home folder and a drive letter. "ok/../../escape.txt" goes one
    // level down and two up, so it ends beside the target.
    const char* badNames[] = { "../escape.txt", "ok/../../escape.txt", "/tmp/escape.txt", "~/escape.txt", "C:/escape.txt" };

    for (const auto* bad : badNames)
    {
        TemporaryFolder folder;
        // The bad entry stands between two good ones, so the check below covers both what was
        // written before it and what would follow it.
        const auto zip = makeZip ({ { "first/a.txt", "a" }, { bad, "evil" }, { "last.txt", "z" } });
        folder.folder.getChildFile ("pack.zip").replaceWithData (zip.getData(), zip.getSize());

        TaskFixture f (R"({"folder": ")" + folder.path() + "\"}");
        // The target lies two levels down, so a file that climbs one level lands in "out", still
        // inside the temporary folder where listFiles finds it.
        auto& task = f.make<UnzipTask> (R"({"Type": "UnzipTask", "ID": "unzip", "Source": "$folder/pack.zip", "Target": "$folder/out/in"})");
        ASSERT_TRUE (f.waitForJobs());

        EXPECT_TRUE (task.getJob().failed) << bad;
        EXPECT_TRUE (f.logContains ("is outside the target directory")) << bad;
        EXPECT_EQ (listFiles (folder.folder), juce::StringArray ({ "pack.zip" })) << bad;
        EXPECT_FALSE (juce::File ("/tmp/escape.txt").exists());
    }
}

TEST (UnzipTask, RefusesNamesThatAreBrokenUtf8OrLongerThanAnyPath)
{
    // The byte 0xE5 followed by an ASCII letter is no UTF-8; path operations on such a name
    // never ended.
    auto broken = makeZip ({ { "pack/sQb/b.txt", "x" } });

    // A zip archive stores each name twice, in the local header and in the central directory, so
    // every occurrence is patched. The checksum covers the content and not the name, so the
    // archive stays readable.
    for (size_t i = 0; i + 3 <= broken.getSize(); ++i)
        if (memcmp (static_cast<const char*> (broken.getData()) + i, "sQb", 3) == 0)
            broken[i + 1] = (char) 0xe5;

    // Two characters per repetition make the name more than twice as long as the limit.
    const auto longName = juce::String::repeatedString ("d/", UnzipTask::maxEntryNameLength) + "x.txt";
    auto tooLong = makeZip ({ { longName.toRawUTF8(), "x" } });

    for (const auto* archive : { &broken, &tooLong })
    {
        TemporaryFolder folder;
        const auto target = folder.folder.getChildFile ("out");
        target.createDirectory();

        // The stream reads the block without copying it, so the block has to outlive the zip file;
        // the zip file owns and deletes the stream.
        juce::ZipFile zip (new juce::MemoryInputStream (*archive, false), true);
        const auto result = UnzipTask::extract (zip, target, {}, nullptr);

        EXPECT_TRUE (result.failed());
        EXPECT_EQ (listFiles (folder.folder), juce::StringArray());
    }
}

TEST (UnzipTask, RefusesEntriesTooDeepToWalkAndSaysSo)
{
    // Within the length bound, but each folder was one more frame of a recursive check, once
    // per parent of the entry.
    const auto deepName = juce::String::repeatedString ("d/", PathDepth::maxFolders + 1) + "x.txt";
    // The bound is inclusive: maxFolders folders are still extracted, one more is refused.
    const auto atBound = juce::String::repeatedString ("d/", PathDepth::maxFolders) + "x.txt";

    TemporaryFolder folder;
    const auto target = folder.folder.getChildFile ("out");
    target.createDirectory();

    {
        const auto archive = makeZip ({ { deepName.toRawUTF8(), "x" } });
        juce::ZipFile zip (new juce::MemoryInputStream (archive, false), true);
        const auto result = UnzipTask::extract (zip, target, {}, nullptr);

        // The text is checked too, so that a refusal for some other reason does not pass as the
        // depth check.
        EXPECT_TRUE (result.getErrorMessage().contains ("folders deep")) << result.getErrorMessage();
        EXPECT_EQ (listFiles (folder.folder), juce::StringArray());
    }

    {
        const auto archive = makeZip ({ { atBound.toRawUTF8(), "x" } });
        juce::ZipFile zip (new juce::MemoryInputStream (archive, false), true);
        EXPECT_TRUE (UnzipTask::extract (zip, target, {}, nullptr).wasOk());
        EXPECT_TRUE (target.getChildFile (atBound).existsAsFile());
    }
}

namespace
{
    /** Rewrites the uncompressed size every local and central header of the archive declares. */
    void setDeclaredSizes (juce::MemoryBlock& zip, juce::uint32 size)
    {
        // In the zip format the uncompressed size lies 22 bytes into a local header and 24 bytes
        // into a central one, which has a further two-byte version field near its start. Stopping
        // 46 bytes before the end, the fixed length of a central header, keeps each read and write
        // inside the block and misses no header, because the central directory and its end record
        // follow the local ones.
        auto* d = static_cast<char*> (zip.getData());

        for (size_t i = 0; i + 46 <= zip.getSize(); ++i)
        {
            const auto signature = juce::ByteOrder::littleEndianInt (d + i);

            if (signature == 0x04034b50)
                memcpy (d + i + 22, &size, 4);
            else if (signature == 0x02014b50)
                memcpy (d + i + 24, &size, 4);
        }
    }
}

TEST (UnzipTask, RefusesEntriesLargerThanTheArchiveDeclaresOrThanTheDiskHolds)
{
    // An entry that inflates past its declared size (a zip bomb), and archives whose declared
    // sizes add up to more than any disk holds: neither leaves a file behind.
    const juce::String big = juce::String::repeatedString ("a", 1 << 20);
    auto bomb = makeZip ({ { "bomb.txt", big.toRawUTF8() } });
    // The entry now claims 10 bytes but inflates to 1048576, so the excess only shows while it is
    // being unpacked.
    setDeclaredSizes (bomb, 10);

    // The failing entry's folders are new too: they go with it.
    auto bombInFolder = makeZip ({ { "pack/sub/bomb.txt", big.toRawUTF8() } });
    setDeclaredSizes (bombInFolder, 10);

    std::vector<std::pair<juce::String, const char*>> names;

    for (int i = 0; i < 2000; ++i)
        names.push_back ({ "f" + juce::String (i) + ".txt", "x" });

    juce::ZipFile::Builder builder;

    // The builder takes ownership of each stream, and the stream keeps its own copy of the single
    // byte.
    for (const auto& [name, content] : names)
        builder.addEntry (new juce::MemoryInputStream (content, 1, true), 9, name, juce::Time());

    juce::MemoryOutputStream huge;
    builder.writeToStream (huge, nullptr);
    auto hugeBlock = huge.getMemoryBlock();
    // 2000 entries of 4294967295 bytes each declare about 8.6 TB, while the real content is 2000
    // bytes. The test needs a disk with less free space than that.
    setDeclaredSizes (hugeBlock, 0xffffffffu);

    for (const auto* archive : { &bomb, &bombInFolder, &hugeBlock })
    {
        TemporaryFolder folder;
        const auto target = folder.folder.getChildFile ("out");
        target.createDirectory();

        juce::ZipFile zip (new juce::MemoryInputStream (*archive, false), true);
        const auto result = UnzipTask::extract (zip, target, {}, nullptr);

        EXPECT_TRUE (result.failed());
        // Counts directories as well, so an empty "pack/sub" left by the second archive would be
        // noticed. The target itself existed before and stays.
        EXPECT_EQ (target.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
}

TEST (UnzipTask, WritesNothingThroughALinkInTheTarget)
{
    TemporaryFolder folder, outside;
    const auto target = folder.folder.getChildFile ("out");
    target.createDirectory();
    // The entry name "link/planted.txt" looks harmless as text; only the link on disk leads out of
    // the target. The refusal therefore has to look at the file system and not just at the name.
    juce::File::createSymbolicLink (target.getChildFile ("link"), outside.folder.getFullPathName(), true);

    const auto zip = makeZip ({ { "link/planted.txt", "evil" } });
    folder.folder.getChildFile ("pack.zip").replaceWithData (zip.getData(), zip.getSize());

    TaskFixture f (R"({"folder": ")" + folder.path() + "\"}");
    auto& task = f.make<UnzipTask> (R"({"Type": "UnzipTask", "ID": "unzip", "Source": "$folder/pack.zip", "Target": "$folder/out"})");
    ASSERT_TRUE (f.waitForJobs());

    EXPECT_TRUE (task.getJob().failed);
    EXPECT_FALSE (outside.folder.getChildFile ("planted.txt").exists());
}

TEST (UnzipTask, AMissingSourceIsSkippedOnlyWhenAsked)
{
    struct Case { bool skip; bool fails; };
    // The same missing archive either ends the job quietly or fails it, each with its own log
    // line. In both cases the target folder is not created.
    const Case cases[] = { { true, false }, { false, true } };

    for (const auto& c : cases)
    {
        TemporaryFolder folder;
        TaskFixture f (R"({"folder": ")" + folder.path() + "\"}");
        auto& task = f.make<UnzipTask> (juce::String (R"({"Type": "UnzipTask", "ID": "u", "Source": "$folder/none.zip", "Target": "$folder/out", "SkipIfNoSource": )")
                                        + (c.skip ? "true" : "false") + "}");
        ASSERT_TRUE (f.waitForJobs());

        EXPECT_EQ ((bool) task.getJob().failed, c.fails);
        EXPECT_EQ (f.logContains ("Skip extracting of nonexistent source"), c.skip);
        EXPECT_EQ (f.logContains ("ERROR: No source archive specified"), c.fails);
        EXPECT_FALSE (folder.folder.getChildFile ("out").exists());
    }
}

TEST (PemraDecoder, ExtractsASampleArchiveAndRemovesAllItsParts)
{
    using Marker = pemra::PemraArchiver::Marker;

    struct Case { bool broken; };
    const Case cases[] = { { false }, { true } };

    for (const auto& c : cases)
    {
        TemporaryFolder folder;
        const auto archive = folder.folder.getChildFile ("Strings.vr1");

        // The good archive is complete in its first part, up to the EndOfArchive marker, with one
        // small file inside.
        if (c.broken)
            archive.replaceWithText ("not an archive");
        else
            orvo::testing::ArchiveTestWriter().metadata ("{}")
                .extraFile ("info.txt", orvo::testing::ArchiveTestWriter::bytesOf ("first"))
                .marker (Marker::EndOfArchive)
                .writeTo (archive);

        // The second part holds plain text and serves only to show what cleanup removes: it shares
        // the base name "Strings" and goes with the first part, while "Other.vr1" must survive.
        folder.folder.getChildFile ("Strings.vr2").replaceWithText ("second part");
        folder.folder.getChildFile ("Other.vr1").replaceWithText ("another archive");

        TaskFixture f (R"({"dir": ")" + folder.path() + "\"}");
        auto& task = f.make<PemraDecoder> (R"({"Type": "PemraDecoder", "ID": "d", "Source": "$dir/Strings.vr1", "Target": "$dir/Samples", "Cleanup": true})");
        ASSERT_TRUE (f.waitForJobs());

        EXPECT_EQ ((bool) task.getJob().failed, c.broken);

        if (c.broken)
        {
            EXPECT_TRUE (f.logContains ("ERROR: PEMRA extraction failed"));
            // After a failure the cleanup does not run, so every part is still there for another
            // attempt.
            EXPECT_EQ (listFiles (folder.folder), juce::StringArray ({ "Other.vr1", "Strings.vr1", "Strings.vr2" }));
        }
        else
        {
            EXPECT_EQ (listFiles (folder.folder), juce::StringArray ({ "Other.vr1", "Samples/info.txt" }));
        }
    }
}

TEST (UnzipTask, ExtractsAnEmbeddedArchiveAsset)
{
    Asset::Ptr pack (new Asset());
    pack->type = Asset::Type::Archive;
    pack->id = "pack";
    pack->data = makeZip ({ { "readme.txt", "hello" } });

    Asset::Ptr text (new Asset());
    text->type = Asset::Type::Text;
    text->id = "notes";
    text->data.append ("text", 4);

    // Both assets are passed to the fixture as the text of a JSON array, so their data goes
    // through serialisation before a task reads it.
    const auto assets = "[" + juce::JSON::toString (pack->toJSON (true, {}), true) + ", "
                        + juce::JSON::toString (text->toJSON (true, {}), true) + "]";

    TemporaryFolder folder;
    TaskFixture f (R"({"dir": ")" + folder.path() + "\"}", "{}", assets);
    // "${pack}" names an asset by its ID instead of a file path. The second task names an asset
    // that exists but holds text, so it fails because of the type and not because of a missing
    // source.
    auto& unzip = f.make<UnzipTask> (R"({"Type": "UnzipTask", "ID": "u", "Source": "${pack}", "Target": "$dir/out"})");
    auto& wrongType = f.make<UnzipTask> (R"({"Type": "UnzipTask", "ID": "w", "Source": "${notes}", "Target": "$dir/other"})");
    ASSERT_TRUE (f.waitForJobs());

    EXPECT_FALSE (unzip.getJob().failed);
    EXPECT_TRUE (wrongType.getJob().failed);
    EXPECT_TRUE (f.logContains ("ERROR: Asset type is not an archive"));
    // The failed task leaves no file in "other".
    EXPECT_EQ (listFiles (folder.folder), juce::StringArray ({ "out/readme.txt" }));
    EXPECT_EQ (folder.folder.getChildFile ("out/readme.txt").loadFileAsString(), "hello");
}

TEST (CopySiblingFile, CopiesAFolderWithItsTree)
{
    TemporaryFolder folder;
    // Creates the parent folders as well and leaves the file empty, so the copy has to handle
    // nested folders and files of zero length.
    folder.folder.getChildFile ("Presets/bank/one.preset").create();
    folder.folder.getChildFile ("Presets/two.preset").replaceWithText ("2");
    folder.folder.getChildFile ("T").createDirectory();

    TaskFixture f (R"({"folder": ")" + folder.path() + "\"}");
    auto& task = f.make<CopySiblingFile> (R"({"Type": "CopySiblingFile", "ID": "c", "Source": "$folder/Presets", "Target": "$folder/T"})");
    ASSERT_TRUE (f.waitForJobs());

    EXPECT_FALSE (task.getJob().failed);
    // The folder itself is copied and not just its content, so "Presets" appears as a level below
    // the target.
    EXPECT_EQ (listFiles (folder.folder.getChildFile ("T")), juce::StringArray ({ "Presets/bank/one.preset", "Presets/two.preset" }));
}

} // namespace orvo::multipage::factory
