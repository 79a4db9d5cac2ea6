/*
 * Builds ZIP archives, some with bytes altered afterwards, and checks what the file object's
 * extraction writes, reports and refuses. Most tests start a job from a script, poll it with
 * waitForExtraction and then compare the error text and the target folder. A start call that
 * prints 1 only says that a job has begun; a bad entry shows up later, as the job's error. Preset
 * banks follow stricter rules than plain archives: their layout is checked before the first write,
 * and their sizes again while copying. Some tests call the static extraction functions directly,
 * to control the stop function or to watch the counters.
 */
#include "tests/scripting/objects/ScriptFileFixture.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace orvo
{
namespace script_file_zip_tests
{

using testing::FileScript;
using ScriptingObjects::ScriptFile;
using Extraction = ScriptFile::ZipExtractionThread;

/** One entry of an archive made for a test. */
struct Entry
{
    // Goes into the archive as given, with slashes between folders, so tests can use names that no
    // file on disk could have.
    juce::String name;
    // May be empty; streamOf treats that case on its own.
    juce::MemoryBlock data;
};

// The size is counted in UTF-8 bytes and leaves out the terminating zero.
juce::MemoryBlock textData (const juce::String& s)   { return juce::MemoryBlock (s.toRawUTF8(), s.getNumBytesAsUTF8()); }

/** A PNG header (signature and IHDR chunk) of the given size; the rest of the image is not
    needed by the bank check.
*/
juce::MemoryBlock pngHeader (juce::uint32 width, juce::uint32 height)
{
    juce::MemoryOutputStream out;
    const juce::uint8 signature[] = { 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A };
    out.write (signature, sizeof (signature));
    // The length of the chunk's data: two 4-byte numbers and five single bytes make 13. Numbers in
    // a PNG are big-endian.
    out.writeIntBigEndian (13);
    out.write ("IHDR", 4);
    // With the 8-byte signature, the length and the chunk name in front, the width starts at byte
    // 16 and the height at byte 20, so both are known after 24 bytes.
    out.writeIntBigEndian ((int) width);
    out.writeIntBigEndian ((int) height);
    out.writeByte (8);
    out.writeByte (6);
    out.writeByte (0);
    out.writeByte (0);
    out.writeByte (0);
    // Stands where the chunk's checksum belongs and is not computed. The valid bank passes with
    // it, so the bank check does not depend on the checksum.
    out.writeIntBigEndian (0);
    return out.getMemoryBlock();
}

/** A stream over an entry's data; no copy is made of empty data (JUCE would copy it from null). */
juce::InputStream* streamOf (const Entry& e)
{
    // Returns a raw pointer because the ZIP builder takes ownership of the stream it is given. The
    // true makes the stream keep its own copy of the data.
    return e.data.isEmpty() ? new juce::MemoryInputStream (nullptr, 0, false) : new juce::MemoryInputStream (e.data, true);
}

// The ASSERTs inside end only this helper; the calling test goes on after a failure.
void writeArchive (const juce::File& target, const std::vector<Entry>& entries)
{
    juce::ZipFile::Builder builder;

    for (const auto& e : entries)
        builder.addEntry (streamOf (e), 6, e.name, juce::Time::getCurrentTime());

    // A juce::FileOutputStream appends to a file that exists, so an old archive of this name has
    // to go first.
    target.deleteFile();
    juce::FileOutputStream out (target);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (builder.writeToStream (out, nullptr));
}

// Gives the smallest set the bank tests build on: manifest, cover and two presets, four entries in
// this order. Other tests rely on the manifest being first, so that it is already written when a
// later preset is refused.
std::vector<Entry> validBank()
{
    return { { "manifest.json", textData ("{\"name\": \"Bank\"}") },
             { "cover.png", pngHeader (64, 64) },
             { "presets/One.preset", textData ("<Preset/>") },
             { "presets/Two.preset", textData ("<Preset/>") } };
}

/** Polls a file object's extraction until it has finished. */
bool waitForExtraction (FileScript& s, const juce::String& fileVariable)
{
    // Limits the wait to 20 seconds, so a job that never ends makes the function return false
    // instead of blocking the run.
    const auto end = juce::Time::getMillisecondCounter() + 20000;

    while (juce::Time::getMillisecondCounter() < end)
    {
        // Asks through the script, so the name passed in must be a variable that an earlier run
        // call of the same fixture declared.
        if ((bool) s.evaluate (fileVariable + ".isZipExtractionFinished()"))
            return true;

        juce::Thread::sleep (2);
    }

    return false;
}

TEST (ScriptFileZip, PlainExtractionWritesEveryEntryAndReportsItsProgress)
{
    FileScript s;
    writeArchive (s.folder.getChildFile ("a.zip"), { { "one.txt", textData ("1") }, { "sub/two.txt", textData ("22") } });

    // The number of items is known without a job. Progress and finished read 0.0 and 0 until one
    // has been started.
    EXPECT_EQ (s.run ("var z = dir.getChildFile('a.zip'); Console.print(z.getNumZippedItems() + ' ' + z.getZipExtractionProgress() + ' ' + z.isZipExtractionFinished());"),
               "2 0.0 0");
    EXPECT_EQ (s.run ("Console.print(z.startZipExtraction(dir.getChildFile('out'), true));"), "1");
    ASSERT_TRUE (waitForExtraction (s, "z"));

    // The bar separates progress and error; nothing behind it means that the extraction succeeded.
    EXPECT_EQ (s.run ("Console.print(z.getZipExtractionProgress() + '|' + z.getZipExtractionError());"), "1.0|");
    EXPECT_EQ (s.folder.getChildFile ("out/one.txt").loadFileAsString(), "1");
    EXPECT_EQ (s.folder.getChildFile ("out/sub/two.txt").loadFileAsString(), "22");

    // Without overwriting, a file that is there stays as it is.
    s.folder.getChildFile ("out/one.txt").replaceWithText ("kept");
    // The target is an absolute path in a string this time, which plain extraction accepts as well
    // as a file object. The existing file does not count as an error: the job still starts and
    // ends.
    EXPECT_EQ (s.run ("Console.print(z.startZipExtraction(dir.getChildFile('out').toString(0), false));"), "1");
    ASSERT_TRUE (waitForExtraction (s, "z"));
    EXPECT_EQ (s.folder.getChildFile ("out/one.txt").loadFileAsString(), "kept");

    // A target that is neither a file object nor an absolute path starts nothing.
    EXPECT_EQ (s.run ("Console.print(z.startZipExtraction('relative', true));"), "0");
}

TEST (ScriptFileZip, EntriesThatLeaveTheTargetAreRefused)
{
    FileScript s;
    // From the target folder out, this name leads to the fixture's folder itself, which is where
    // the last check looks for the file.
    writeArchive (s.folder.getChildFile ("evil.zip"), { { "../escaped.txt", textData ("x") } });

    EXPECT_EQ (s.run ("var z = dir.getChildFile('evil.zip'); Console.print(z.startZipExtraction(dir.getChildFile('out'), true));"), "1");
    // The name is judged by the job and not by the start call, so the test has to wait before it
    // reads the error.
    ASSERT_TRUE (waitForExtraction (s, "z"));

    EXPECT_TRUE (s.evaluate ("z.getZipExtractionError()").toString().contains ("outside the target directory"));
    EXPECT_FALSE (s.folder.getChildFile ("escaped.txt").exists());
}

TEST (ScriptFileZip, AnEntryIsNotWrittenThroughALinkAtItsPath)
{
    // The target already holds a link to outside whose file is missing: nothing counts the
    // name as taken, and the entry would be written where the link points.
    for (const bool overwrite : { true, false })
    {
        FileScript s;
        const auto victim = s.folder.getChildFile ("victim.txt");
        const auto target = s.folder.getChildFile ("out");
        target.createDirectory();
        // Points at victim.txt, which is never created. Through such a link an existence check
        // finds nothing, while opening the path for writing would create the file outside the
        // target.
        ASSERT_TRUE (juce::File::createSymbolicLink (target.getChildFile ("link"), victim.getFullPathName(), true));
        writeArchive (s.folder.getChildFile ("link.zip"), { { "link", textData ("written") } });

        EXPECT_EQ (s.run (juce::String ("var z = dir.getChildFile('link.zip'); Console.print(z.startZipExtraction(dir.getChildFile('out'), ")
                          + (overwrite ? "true" : "false") + "));"), "1");
        ASSERT_TRUE (waitForExtraction (s, "z"));
        EXPECT_FALSE (victim.exists()) << "overwrite " << (int) overwrite;
        // With overwriting, the link itself is replaced by a real file. Without it, the link stays
        // as it was.
        EXPECT_EQ (target.getChildFile ("link").isSymbolicLink(), ! overwrite) << "overwrite " << (int) overwrite;
        // Read through the remaining link, the missing victim gives an empty text; the replaced
        // one holds the entry's data.
        EXPECT_EQ (target.getChildFile ("link").loadFileAsString(), overwrite ? "written" : "") << "overwrite " << (int) overwrite;
    }
}

TEST (ScriptFileZip, AFileBehindALinkedFolderIsNeitherDeletedNorWritten)
{
    // The target already holds a folder link to outside: overwriting would delete the file
    // behind the link before the check of the folders on the way refuses the entry.
    for (const bool overwrite : { true, false })
    {
        FileScript s;
        const auto outside = s.folder.getChildFile ("outside");
        outside.createDirectory();
        // The content tells the ways to fail apart: a deleted file reads as empty and a written
        // one as "written".
        outside.getChildFile ("kept.txt").replaceWithText ("old");
        const auto target = s.folder.getChildFile ("out");
        target.createDirectory();
        ASSERT_TRUE (juce::File::createSymbolicLink (target.getChildFile ("dirlink"), outside.getFullPathName(), true));
        // The last part of the name is an ordinary file; the link is a folder on the way to it, so
        // checking the final path alone would not find it.
        writeArchive (s.folder.getChildFile ("link.zip"), { { "dirlink/kept.txt", textData ("written") } });

        EXPECT_EQ (s.run (juce::String ("var z = dir.getChildFile('link.zip'); Console.print(z.startZipExtraction(dir.getChildFile('out'), ")
                          + (overwrite ? "true" : "false") + "));"), "1");
        ASSERT_TRUE (waitForExtraction (s, "z"));
        // Holds in both modes, so the folders on the way have to be checked before the old file is
        // removed.
        EXPECT_EQ (outside.getChildFile ("kept.txt").loadFileAsString(), "old") << "overwrite " << (int) overwrite;
        EXPECT_TRUE (s.evaluate ("z.getZipExtractionError()").toString().contains ("leads through symlink")) << "overwrite " << (int) overwrite;
    }
}

TEST (ScriptFileZip, ALinkEntryThatClaimsAHugeSizeIsRefusedBeforeItIsRead)
{
    // JUCE reads a link's target in one piece sized after the entry's declared size: 4 GiB
    // for an archive of a few hundred bytes.
    FileScript s;
    const auto source = s.folder.getChildFile ("src");
    source.createDirectory();
    source.getChildFile ("real.txt").replaceWithText ("x");
    ASSERT_TRUE (juce::File::createSymbolicLink (source.getChildFile ("link"), source.getChildFile ("real.txt").getFullPathName(), true));

    juce::ZipFile::Builder builder;
    // The builder stores a symbolic link as a link entry whose data is the target path, not as a
    // copy of the file it points to.
    builder.addFile (source.getChildFile ("link"), 0, "link");
    juce::MemoryOutputStream out;
    ASSERT_TRUE (builder.writeToStream (out, nullptr));

    // The uncompressed size in the central directory entry.
    auto mb = out.getMemoryBlock();
    auto* data = static_cast<juce::uint8*> (mb.getData());
    bool patched = false;

    // The last byte changed below is at offset 27 from the record's start, so the bound of 28
    // keeps the write inside the block.
    for (size_t i = 0; i + 28 <= mb.getSize(); ++i)
    {
        // Matches the signature of a central directory record, which differs from that of a local
        // header, so only the directory's size is changed.
        if (data[i] == 0x50 && data[i + 1] == 0x4b && data[i + 2] == 0x01 && data[i + 3] == 0x02)
        {
            // Four bytes of 0xff declare 4294967295 bytes. All four are equal, so byte order plays
            // no part.
            std::memset (data + i + 24, 0xff, 4);
            patched = true;
        }
    }

    // Without the patch the archive would be an ordinary one with a short link, and the test would
    // not reach the size check.
    ASSERT_TRUE (patched);
    s.folder.getChildFile ("huge.zip").replaceWithData (mb.getData(), mb.getSize());

    EXPECT_EQ (s.run ("var z = dir.getChildFile('huge.zip'); Console.print(z.startZipExtraction(dir.getChildFile('out'), true));"), "1");
    ASSERT_TRUE (waitForExtraction (s, "z"));
    EXPECT_TRUE (s.evaluate ("z.getZipExtractionError()").toString().contains ("is a link too long to extract"))
        << s.evaluate ("z.getZipExtractionError()").toString();
    // isSymbolicLink looks at the link itself, so this also holds for a link whose target is
    // missing.
    EXPECT_FALSE (s.folder.getChildFile ("out/link").isSymbolicLink());
}

// A link's target is read from its entry's data: a header that declares no size lets that read
// go on for as long as the data inflates (far more than any archive holds), and one that
// declares less than the data must not hide a target too long.
TEST (ScriptFileZip, ALinkEntryIsReadOnlyAsFarAsTheLongestTarget)
{
    // dataSize is the real length of the link's target, declared the length the directory claims
    // for it. Level 0 stores the data, 9 deflates it.
    struct Case { const char* name; int compressionLevel; int dataSize; juce::uint32 declared; };

    const Case cases[] = {
        { "deflated, declares nothing", 9, 8 * 1048576, 0 },
        { "stored, declares nothing",   0, 8192,        0 },
        { "stored, declares less",      0, 8192,        16 },
    };

    for (const auto& c : cases)
    {
        FileScript s;
        // One repeated letter deflates very well, so 8 MiB of target fit in a small archive.
        juce::MemoryBlock target ((size_t) c.dataSize);
        target.fillWith ('a');

        juce::ZipFile::Builder builder;
        builder.addEntry (new juce::MemoryInputStream (target, true), c.compressionLevel, "link", juce::Time());
        juce::MemoryOutputStream out;
        ASSERT_TRUE (builder.writeToStream (out, nullptr));

        // The directory record, which the reader trusts: a link (type 0xA in the top four bits
        // of the attributes) of the declared size.
        auto mb = out.getMemoryBlock();
        auto* data = static_cast<juce::uint8*> (mb.getData());
        // The attributes' upper half is a Unix file mode: 0xA for a link, then 0x1FF, octal 777,
        // for all permissions. ZIP fields are little-endian, hence the swap on other machines.
        const auto attributes = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0xA1FF0000);
        const auto declared = juce::ByteOrder::swapIfBigEndian (c.declared);
        int patched = 0;

        // 46 bytes is the fixed part of a directory record. Both fields changed below, at offsets
        // 24 and 38, lie inside it.
        for (size_t i = 0; i + 46 <= mb.getSize(); ++i)
        {
            if (data[i] == 0x50 && data[i + 1] == 0x4b && data[i + 2] == 0x01 && data[i + 3] == 0x02)
            {
                std::memcpy (data + i + 24, &declared, 4);
                std::memcpy (data + i + 38, &attributes, 4);
                ++patched;
            }
        }

        // Exactly one record must match; a chance match of the signature inside the data would
        // have damaged it.
        ASSERT_EQ (patched, 1) << c.name;
        s.folder.getChildFile ("link.zip").replaceWithData (mb.getData(), mb.getSize());

        EXPECT_EQ (s.run ("var z = dir.getChildFile('link.zip'); Console.print(z.startZipExtraction(dir.getChildFile('out'), true));"), "1") << c.name;
        ASSERT_TRUE (waitForExtraction (s, "z")) << c.name;

        // Only the start of a wrong error: it may hold the whole target.
        const auto error = s.evaluate ("z.getZipExtractionError()").toString();
        EXPECT_EQ (error.substring (0, 100), "Entry link is a link too long to extract") << c.name;
        EXPECT_FALSE (s.folder.getChildFile ("out/link").isSymbolicLink()) << c.name;
    }
}

TEST (ScriptFileZip, LinkEntriesStayInsideTheTarget)
{
    // A link to outside lets later reads and writes of the extracted files leave the target
    // (a link to /dev/zero read as text never ends); links below their folder are kept.
    struct Case { const char* name; const char* linkTarget; const char* error; };

    // A null linkTarget stands for an absolute path that is known only once the fixture exists.
    // "upInside" would end inside the target, but a path that steps up at all is refused. An empty
    // error means that the link is kept.
    const Case cases[] = {
        { "inside", "sub/real.txt", "" },
        { "absolute", nullptr, "is a link that leads outside the target directory" },
        { "up", "../real.txt", "is a link that leads outside the target directory" },
        { "upInside", "sub/../sub/real.txt", "is a link that leads outside the target directory" },
        // A link to its own folder makes a loop: a copy of the folder would copy it again and
        // again (twice at every level with two such links).
        { "self", ".", "is a link to its own folder" },
        { "selfDotted", "./.", "is a link to its own folder" },
        { "subFolder", "sub", "" },
    };

    for (const auto& c : cases)
    {
        FileScript s;
        const auto source = s.folder.getChildFile ("src");
        source.getChildFile ("sub/real.txt").create();
        // Lies beside both src and out, so "../real.txt" leads to an existing file from either
        // folder. The refusal therefore cannot come from a missing target.
        s.folder.getChildFile ("real.txt").create();

        const juce::String linkTarget = c.linkTarget != nullptr ? juce::String (c.linkTarget)
                                                                : s.folder.getChildFile ("real.txt").getFullPathName();
        ASSERT_TRUE (juce::File::createSymbolicLink (source.getChildFile (c.name), linkTarget, true)) << c.name;

        juce::ZipFile::Builder builder;
        // The file goes in before the link.
        builder.addFile (source.getChildFile ("sub/real.txt"), 0, "sub/real.txt");
        builder.addFile (source.getChildFile (c.name), 0, c.name);
        {
            juce::FileOutputStream out (s.folder.getChildFile ("links.zip"));
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (builder.writeToStream (out, nullptr));
        }

        EXPECT_EQ (s.run ("var z = dir.getChildFile('links.zip'); Console.print(z.startZipExtraction(dir.getChildFile('out'), true));"), "1");
        ASSERT_TRUE (waitForExtraction (s, "z"));

        const auto error = s.evaluate ("z.getZipExtractionError()").toString();
        const auto link = s.folder.getChildFile ("out").getChildFile (c.name);

        if (juce::String (c.error).isEmpty())
        {
            EXPECT_EQ (error, "") << c.name;
            EXPECT_TRUE (link.isSymbolicLink()) << c.name;
            // The link's text must be kept exactly as stored, still relative, and not turned into
            // a full path.
            EXPECT_EQ (link.getNativeLinkedTarget(), linkTarget) << c.name;
        }
        else
        {
            // The error also names the entry, so only the part that gives the reason is compared.
            EXPECT_TRUE (error.contains (c.error)) << c.name << ": " << error;
            EXPECT_FALSE (link.isSymbolicLink()) << c.name;
        }
    }
}

TEST (ScriptFileZip, EntryNamesOfThousandsOfFoldersEndTheExtractionInsteadOfTheStack)
{
    FileScript s;
    // 32000 folders of two characters and "x.txt" make a name of 64005 bytes, which still fits in
    // the 16-bit name length of a ZIP entry.
    const auto deep = juce::String::repeatedString ("a/", 32000) + "x.txt";
    writeArchive (s.folder.getChildFile ("deep.zip"), { { deep, textData ("x") } });

    EXPECT_EQ (s.run ("var z = dir.getChildFile('deep.zip'); Console.print(z.startZipExtraction(dir.getChildFile('out'), true));"), "1");
    ASSERT_TRUE (waitForExtraction (s, "z"));
    EXPECT_TRUE (s.evaluate ("z.getZipExtractionError()").toString().contains ("has a name too long to extract"));
    // The length is checked before the folders are made one by one, so not even the first of them
    // exists.
    EXPECT_EQ (s.folder.getChildFile ("out").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

/** Replaces every occurrence of a placeholder name in an archive's bytes (its local header
    and its directory entry) with bytes of the same length.
*/
void patchName (const juce::File& archive, const char* placeholder, const juce::uint8* bytes)
{
    juce::MemoryBlock mb;
    archive.loadFileAsData (mb);
    // Counts no terminating zero. The replacement has to be just as long, because the name lengths
    // and offsets stored in the archive are not adjusted.
    const auto length = std::strlen (placeholder);
    auto* data = static_cast<juce::uint8*> (mb.getData());

    // Written as a sum so that an archive shorter than the name gives no pass at all; a
    // subtraction of unsigned sizes would wrap around.
    for (size_t i = 0; i + length <= mb.getSize(); ++i)
        if (std::memcmp (data + i, placeholder, length) == 0)
            std::memcpy (data + i, bytes, length);

    archive.replaceWithData (mb.getData(), mb.getSize());
}

TEST (ScriptFileZip, EntryNamesThatAreNoValidUtf8AreRefused)
{
    // A lead byte that claims the slash behind it: JUCE's path functions then loop for ever.
    const juce::uint8 broken[] = { 'a', 0xF0, '/', 'b', '/', 'c' };

    for (const bool bank : { false, true })
    {
        FileScript s;
        const auto archive = s.folder.getChildFile ("broken.zip");
        // The plain extraction uses the bank's entries too. The entry with the broken name comes
        // last in both cases.
        auto entries = validBank();
        // A bank allows only certain names, so the placeholder is put where a preset's name
        // belongs.
        entries.push_back ({ bank ? "presets/PLACEH.preset" : "PLACEH", textData ("x") });
        writeArchive (archive, entries);
        // PLACEH has six characters, as many as there are bytes in broken.
        patchName (archive, "PLACEH", broken);

        const auto call = bank ? juce::String ("z.startLumoBankExtraction(dir.getChildFile('out'))")
                               : juce::String ("z.startZipExtraction(dir.getChildFile('out'), true)");

        EXPECT_EQ (s.run ("var z = dir.getChildFile('broken.zip'); Console.print(" + call + ");"), "1");
        ASSERT_TRUE (waitForExtraction (s, "z"));
        // The plain job names the reason, while the bank job answers any name it does not accept
        // with its general layout error.
        EXPECT_EQ (s.evaluate ("z.getZipExtractionError()").toString(),
                   bank ? "Invalid or oversized preset bank" : "An entry has a name that is not valid UTF-8");
    }
}

TEST (ScriptFileZip, AnArchiveThatIsNoneEndsWithTheEmptyOrInvalidError)
{
    FileScript s;
    s.folder.getChildFile ("no.zip").replaceWithText ("this is no archive");

    // The start call does not look into the archive: it returns 1 although no items were counted,
    // and the job reports the error.
    EXPECT_EQ (s.run ("var z = dir.getChildFile('no.zip'); Console.print(z.getNumZippedItems() + ' ' + z.startZipExtraction(dir.getChildFile('o'), true));"), "0 1");
    ASSERT_TRUE (waitForExtraction (s, "z"));
    // Progress reads 1.0 here, as there are no entries left to do. An extraction refused half way
    // keeps the share it had reached instead.
    EXPECT_EQ (s.run ("Console.print(z.getZipExtractionError() + ' ' + z.getZipExtractionProgress());"), "The ZIP archive is empty or invalid 1.0");
}

TEST (ScriptFileZip, PresetBanksAreCheckedBeforeAnythingIsWritten)
{
    // Takes the entries by value, as the next helper does, so the bank passed in stays unchanged
    // and each case has its own list.
    auto withEntry = [] (std::vector<Entry> entries, const Entry& extra)
    {
        entries.push_back (extra);
        return entries;
    };

    auto without = [] (std::vector<Entry> entries, const juce::String& name)
    {
        // std::remove_if only moves the kept entries to the front; erase then cuts off the rest.
        // Names are compared exactly, including case.
        entries.erase (std::remove_if (entries.begin(), entries.end(), [&name] (const Entry& e) { return e.name == name; }),
                       entries.end());

        return entries;
    };

    auto withCover = [&without] (const juce::MemoryBlock& cover)
    {
        // The new cover goes to the end of the list, behind the manifest and the presets.
        auto entries = without (validBank(), "cover.png");
        entries.push_back ({ "cover.png", cover });
        return entries;
    };

    std::vector<Entry> tooMany = validBank();

    // Continues from the four entries of the valid bank until the list holds one more than the
    // limit. The numbers keep the names different, so the count is the only rule broken.
    for (auto i = (int) tooMany.size(); i < Extraction::maxBankEntries + 1; ++i)
        tooMany.push_back ({ "presets/P" + juce::String (i) + ".preset", textData ("<Preset/>") });

    std::vector<Entry> justEnough = tooMany;
    // One entry fewer gives exactly the limit, which is still accepted.
    justEnough.pop_back();

    // One byte above the limit for an entry. The zeros shrink to little in the archive, so it is
    // the uncompressed size that counts.
    juce::MemoryBlock big (Extraction::maxBankEntrySize + 1, true);

    // An empty error marks a bank that has to be accepted and written in full.
    struct Case { const char* name; std::vector<Entry> entries; const char* error; };

    // Two names that differ only in case count as the same, as "presets/ONE.preset" does beside
    // "presets/One.preset", while the folder itself must be spelled "presets". The cover may be up
    // to 1024 pixels wide and high: 1024 passes and 1025 does not. A width of 0 gives the same
    // error as one that is too large.
    const Case cases[] = {
        { "valid",              validBank(),                                                             "" },
        { "258 entries",        justEnough,                                                              "" },
        { "259 entries",        tooMany,                                                                 "Invalid or oversized preset bank" },
        { "no cover",           without (validBank(), "cover.png"),                                      "Missing bank manifest or cover" },
        { "no manifest",        without (validBank(), "manifest.json"),                                  "Missing bank manifest or cover" },
        { "dots",               withEntry (validBank(), { "presets/../x.preset", textData ("x") }),      "Invalid or oversized preset bank" },
        { "sub folder",         withEntry (validBank(), { "presets/a/b.preset", textData ("x") }),       "Invalid or oversized preset bank" },
        { "other name",         withEntry (validBank(), { "readme.txt", textData ("x") }),               "Invalid or oversized preset bank" },
        { "colon",              withEntry (validBank(), { "presets/c:d.preset", textData ("x") }),       "Invalid or oversized preset bank" },
        { "backslash",          withEntry (validBank(), { "presets\\e.preset", textData ("x") }),        "Invalid or oversized preset bank" },
        { "twice",              withEntry (validBank(), { "presets/ONE.preset", textData ("x") }),       "Invalid or oversized preset bank" },
        { "manifest twice",     withEntry (validBank(), { "MANIFEST.JSON", textData ("{}") }),           "Invalid or oversized preset bank" },
        { "upper-case folder",  withEntry (validBank(), { "Presets/Three.preset", textData ("x") }),     "Invalid or oversized preset bank" },
        { "absolute",           withEntry (validBank(), { "/presets/Three.preset", textData ("x") }),    "Invalid or oversized preset bank" },
        { "drive letter",       withEntry (validBank(), { "C:/presets/Three.preset", textData ("x") }),  "Invalid or oversized preset bank" },
        { "large entry",        withEntry (validBank(), { "presets/Big.preset", big }),                  "Invalid or oversized preset bank" },
        { "cover no png",       withCover (textData ("GIF89a and more bytes to pass twenty-four")),     "Invalid PNG cover" },
        { "cover short",        withCover (textData ("\x89PNG")),                                        "Invalid PNG cover" },
        { "cover wide",         withCover (pngHeader (1025, 10)),                                        "Cover exceeds 1024 pixels" },
        { "cover empty",        withCover (pngHeader (0, 10)),                                           "Cover exceeds 1024 pixels" },
        { "cover largest",      withCover (pngHeader (1024, 1024)),                                      "" },
        { "empty preset",       withEntry (validBank(), { "presets/Empty.preset", {} }),                 "" },
    };

    for (const auto& c : cases)
    {
        // Every case needs a new folder, because a bank extraction refuses a target that is there
        // already.
        FileScript s;
        writeArchive (s.folder.getChildFile ("bank.zip"), c.entries);

        // Prints 1 for refused banks too, since the layout is checked by the job and not by the
        // start call.
        ASSERT_EQ (s.run ("var z = dir.getChildFile('bank.zip'); Console.print(z.startLumoBankExtraction(dir.getChildFile('bank')));"), "1") << c.name;
        ASSERT_TRUE (waitForExtraction (s, "z")) << c.name;

        EXPECT_EQ (s.evaluate ("z.getZipExtractionError()").toString(), juce::String (c.error)) << c.name;

        const auto written = s.folder.getChildFile ("bank").findChildFiles (juce::File::findFiles, true).size();

        if (juce::String (c.error).isEmpty())
        {
            // The banks hold no folder entries, so each entry must have become one file.
            EXPECT_EQ ((size_t) written, c.entries.size()) << c.name;
            EXPECT_TRUE (s.folder.getChildFile ("bank/presets/One.preset").existsAsFile()) << c.name;
        }
        else if (juce::String (c.error) != "Invalid PNG cover" && juce::String (c.error) != "Cover exceeds 1024 pixels")
        {
            // The two cover errors are left out of this check, so files written before the cover
            // was looked at may remain there. All other errors must come before the first write.
            EXPECT_EQ (written, 0) << c.name;
        }
    }
}

/** The bytes of an archive; level 0 stores the entries as they are. */
juce::MemoryBlock archiveBytes (const std::vector<Entry>& entries, int compressionLevel)
{
    juce::ZipFile::Builder builder;

    // The entries get a fixed time instead of the current one, so the same input gives the same
    // bytes.
    for (const auto& e : entries)
        builder.addEntry (streamOf (e), compressionLevel, e.name, juce::Time());

    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

/** Makes the archive's headers claim another uncompressed size for one entry, leaving its data
    as it is: the central directory record (which the reader trusts) and the local header.
*/
void declareSize (juce::MemoryBlock& mb, const juce::String& name, juce::uint32 size)
{
    // The two headers are found by searching for their signatures and names, which saves following
    // the archive's offsets.
    auto* data = static_cast<juce::uint8*> (mb.getData());
    const auto nameLength = (size_t) name.getNumBytesAsUTF8();
    const auto littleEndianSize = juce::ByteOrder::swapIfBigEndian (size);
    int patched = 0;

    // Tells whether the header at headerStart belongs to the entry. The offsets are parameters
    // because the two headers differ: the name and its length are at 46 and 28 in a directory
    // record, at 30 and 26 in a local header. Comparing the length too keeps a longer name that
    // begins with the same text from matching. The size check comes first, so that nothing behind
    // the block is read.
    auto nameAt = [&] (size_t headerStart, size_t nameOffset, size_t lengthOffset)
    {
        return headerStart + nameOffset + nameLength <= mb.getSize()
                && juce::ByteOrder::littleEndianShort (data + headerStart + lengthOffset) == nameLength
                && std::memcmp (data + headerStart + nameOffset, name.toRawUTF8(), nameLength) == 0;
    };

    // A local header has only 30 fixed bytes, but the directory always follows it, so the bound of
    // 46 skips no header.
    for (size_t i = 0; i + 46 <= mb.getSize(); ++i)
    {
        // Both signatures start with these two bytes; the next two tell the headers apart.
        if (data[i] != 0x50 || data[i + 1] != 0x4b)
            continue;

        if (data[i + 2] == 0x01 && data[i + 3] == 0x02 && nameAt (i, 46, 28))
        {
            // In a directory record the uncompressed size is at offset 24; in a local header it is
            // at 22.
            std::memcpy (data + i + 24, &littleEndianSize, 4);
            ++patched;
        }
        else if (data[i + 2] == 0x03 && data[i + 3] == 0x04 && nameAt (i, 30, 26))
        {
            std::memcpy (data + i + 22, &littleEndianSize, 4);
            ++patched;
        }
    }

    // One directory record and one local header. Another count would mean that the name was not
    // found or that data was changed by chance.
    ASSERT_EQ (patched, 2) << name;
}

// The layout is checked against the sizes the headers declare; the bytes read must then match
// them, so a header that lies can neither write more than it declared nor take more memory.
TEST (ScriptFileZip, BankEntriesWhoseHeadersLieAboutTheirSizeAreRefused)
{
    auto bankWith = [] (std::initializer_list<Entry> extra)
    {
        // Starts from the valid bank, so the added entries follow the manifest, the cover and the
        // two presets.
        auto entries = validBank();
        entries.insert (entries.end(), extra.begin(), extra.end());
        return entries;
    };

    std::vector<Entry> manyPresets = validBank();

    // The real contents are tiny. Only the declared sizes, set further down, make these 17 presets
    // exceed the limit for the whole bank.
    for (int i = 0; i < 17; ++i)
        manyPresets.push_back ({ "presets/Big" + juce::String (i) + ".preset", textData ("<Preset/>") });

    std::vector<juce::String> allBig;

    for (int i = 0; i < 17; ++i)
        allBig.push_back ("presets/Big" + juce::String (i) + ".preset");

    // 4 MiB of zeros deflate to a small entry that is then declared as 1000 bytes, so the copy has
    // to stop long before the data ends.
    const juce::MemoryBlock zeros ((size_t) 4 * 1048576, true);

    struct Case
    {
        const char* name;
        std::vector<Entry> entries;
        int compressionLevel;
        // Each entry named here has its size replaced by declared; all others keep their true
        // size.
        std::vector<juce::String> lyingEntries;
        juce::uint32 declared;
        const char* error;
        // True where the declared sizes alone break the layout rules. False where the mismatch is
        // only found while copying, when earlier entries are already on disk.
        bool nothingWritten;
    };

    // "<Preset/>" has 9 bytes, so a declared 4 is too few and 100 too many. The last case declares
    // each of the 17 presets at exactly the limit for one entry, so only their sum can be refused.
    const Case cases[] = {
        { "stored, claims less",       validBank(), 0, { "presets/One.preset" }, 4,   "Bank entry exceeds declared size", false },
        { "stored, claims more",       validBank(), 0, { "presets/One.preset" }, 100, "Truncated bank entry", false },
        { "deflated, claims less",     validBank(), 6, { "presets/One.preset" }, 4,   "Bank entry exceeds declared size", false },
        { "deflated, claims nothing",  validBank(), 6, { "presets/One.preset" }, 0,   "Bank entry exceeds declared size", false },
        { "inflates far beyond",       bankWith ({ { "presets/Bomb.preset", zeros } }), 9, { "presets/Bomb.preset" }, 1000,
                                       "Bank entry exceeds declared size", false },
        { "claims above entry limit",  validBank(), 6, { "presets/One.preset" }, (juce::uint32) Extraction::maxBankEntrySize + 1,
                                       "Invalid or oversized preset bank", true },
        { "claims above bank limit",   manyPresets, 6, allBig, (juce::uint32) Extraction::maxBankEntrySize,
                                       "Invalid or oversized preset bank", true },
    };

    for (const auto& c : cases)
    {
        FileScript s;
        // A fresh copy of the archive for each case, since declareSize changes the bytes in place.
        auto bytes = archiveBytes (c.entries, c.compressionLevel);

        for (const auto& name : c.lyingEntries)
            declareSize (bytes, name, c.declared);

        s.folder.getChildFile ("bank.zip").replaceWithData (bytes.getData(), bytes.getSize());

        ASSERT_EQ (s.run ("var z = dir.getChildFile('bank.zip'); Console.print(z.startLumoBankExtraction(dir.getChildFile('bank')));"), "1") << c.name;
        ASSERT_TRUE (waitForExtraction (s, "z")) << c.name;
        EXPECT_EQ (s.evaluate ("z.getZipExtractionError()").toString(), juce::String (c.error)) << c.name;

        const auto bank = s.folder.getChildFile ("bank");

        // The entry that lied is never written; the ones before it stay.
        for (const auto& name : c.lyingEntries)
            EXPECT_FALSE (bank.getChildFile (name).exists()) << c.name << ": " << name;

        // The manifest is the first entry, so it is complete when a later preset is refused; after
        // a layout error the folder holds nothing at all.
        if (c.nothingWritten)
            EXPECT_EQ (bank.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << c.name;
        else
            EXPECT_EQ (bank.getChildFile ("manifest.json").loadFileAsString(), "{\"name\": \"Bank\"}") << c.name;

        // The honest entries are all small: 16 bytes of manifest, 33 of cover and 9 for each
        // preset. A larger file would be a remainder of an entry that went on past its declared
        // size.
        for (const auto& f : bank.findChildFiles (juce::File::findFiles, true))
            EXPECT_LE (f.getSize(), 100) << c.name << ": " << f.getFullPathName();
    }
}

// Names that would resolve outside the target (or inside only by stepping up and down, or
// outside only on another system) are refused before anything is made for them.
TEST (ScriptFileZip, EntryNamesThatCouldLeaveTheTargetEndThePlainExtraction)
{
    // The random part keeps the name from matching a file that is already in the user's home
    // folder, which this test also deletes from.
    const auto homeName = "orvo-zip-" + juce::Uuid().toString() + ".txt";

    // The names are made by functions because the absolute ones need the fixture's folder, and
    // that exists only inside the loop.
    for (const auto& make : std::vector<std::function<juce::String (const juce::File&)>> {
             [] (const juce::File&) { return juce::String ("../up.txt"); },
             [] (const juce::File&) { return juce::String ("sub/../../up.txt"); },
             [] (const juce::File&) { return juce::String ("sub/../inside.txt"); },
             [] (const juce::File&) { return juce::String ("..\\up.txt"); },
             [] (const juce::File&) { return juce::String ("../updir/"); },
             [] (const juce::File& folder) { return folder.getChildFile ("abs.txt").getFullPathName(); },
             [] (const juce::File& folder) { return folder.getChildFile ("abs.txt").getFullPathName().replaceCharacter ('/', '\\'); },
             [] (const juce::File&) { return juce::String ("C:/up.txt"); },
             [] (const juce::File&) { return juce::String ("C:\\up.txt"); },
             [] (const juce::File&) { return juce::String ("c:up.txt"); },
             [&homeName] (const juce::File&) { return "~/" + homeName; } })
    {
        FileScript s;
        const auto name = make (s.folder);
        // The name under test is placed between two good entries, so the checks can show that the
        // first is kept and the last never reached.
        writeArchive (s.folder.getChildFile ("a.zip"), { { "first.txt", textData ("1") }, { name, textData ("x") },
                                                         { "last.txt", textData ("2") } });

        EXPECT_EQ (s.run ("var z = dir.getChildFile('a.zip'); Console.print(z.startZipExtraction(dir.getChildFile('out'), true));"), "1") << name;
        ASSERT_TRUE (waitForExtraction (s, "z")) << name;

        // The error shows the name with forward slashes and cuts it to 64 characters, so a long
        // path in an entry cannot make the message grow.
        EXPECT_EQ (s.evaluate ("z.getZipExtractionError()").toString(),
                   "Entry " + name.replaceCharacter ('\\', '/').substring (0, 64) + " is outside the target directory") << name;
        // One of the three entries was done when the job stopped, and the progress stays at that
        // share.
        EXPECT_DOUBLE_EQ ((double) s.evaluate ("z.getZipExtractionProgress()"), 1.0 / 3.0) << name;

        // Only the archive and the target folder, which holds the first entry alone.
        juce::StringArray found;

        for (const auto& f : s.folder.findChildFiles (juce::File::findFilesAndDirectories, true))
            found.add (f.getRelativePathFrom (s.folder));

        // The order in which a folder lists its files is not fixed, so the paths are sorted before
        // they are compared as one text.
        found.sort (false);
        EXPECT_EQ (found.joinIntoString (" "), "a.zip out out/first.txt") << name;

        // juce::File can expand a leading tilde to the home folder, so that is where the last name
        // could have ended up.
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (homeName);
        EXPECT_FALSE (home.exists()) << name;
        // Clears up in case the check above failed, as this file would lie outside the fixture's
        // folder.
        home.deleteFile();
    }
}

TEST (ScriptFileZip, AnArchiveWithoutEntriesWritesNothing)
{
    struct Case { const char* name; juce::MemoryBlock bytes; };

    // The last text begins like a local header but has no directory, which is what a ZIP reader
    // looks for.
    const Case cases[] = {
        { "empty archive", archiveBytes ({}, 6) },
        { "no bytes",      {} },
        { "no archive",    textData ("PK\x03\x04 but nothing of an archive after it") },
    };

    for (const auto& c : cases)
    {
        for (const bool bank : { false, true })
        {
            FileScript s;
            const auto archive = s.folder.getChildFile ("a.zip");
            ASSERT_TRUE (archive.create());
            // Empty bytes are not passed on, because juce::File::replaceWithData deletes the file
            // when it is given nothing to write. The file made by create() then stays as the
            // archive of no bytes.
            ASSERT_TRUE (c.bytes.isEmpty() || archive.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

            const auto call = bank ? juce::String ("z.startLumoBankExtraction(dir.getChildFile('out'))")
                                   : juce::String ("z.startZipExtraction(dir.getChildFile('out'), true)");

            ASSERT_EQ (s.run ("var z = dir.getChildFile('a.zip'); Console.print(" + call + ");"), "1") << c.name;
            ASSERT_TRUE (waitForExtraction (s, "z")) << c.name;
            EXPECT_EQ (s.evaluate ("z.getZipExtractionError()").toString(), "The ZIP archive is empty or invalid") << c.name << " bank " << (int) bank;
            // Counts 0 both for an empty folder and for one that was never made, so either is
            // accepted.
            EXPECT_EQ (s.folder.getChildFile ("out").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << c.name;
        }
    }
}

TEST (ScriptFileZip, ABankThatCannotBeWrittenEndsWithTheWriteError)
{
    // A target that is a file: no entry's folder can be made (as any user, unlike a folder
    // without write permission).
    FileScript s;
    const auto archive = s.folder.getChildFile ("bank.zip");
    writeArchive (archive, validBank());
    const auto target = s.folder.getChildFile ("file");
    ASSERT_TRUE (target.replaceWithText ("not a folder"));

    // Calls the extraction directly, because the script's start call would refuse a target that
    // exists before the job could reach its first write.
    juce::ZipFile zip (archive);
    std::atomic<int> done { 0 };

    // The two flags are overwrite, here false, and bank, here true. The empty function in the next
    // place means that nothing asks for a stop.
    EXPECT_EQ (Extraction::extract (zip, target, false, true, {}, done), "Could not write bank entry");
    // Counts finished entries, and the very first one failed.
    EXPECT_EQ (done.load(), 0);
    EXPECT_EQ (target.loadFileAsString(), "not a folder");
}

TEST (ScriptFileZip, BankExtractionNeedsANewTargetFolderAndASmallArchive)
{
    FileScript s;
    writeArchive (s.folder.getChildFile ("bank.zip"), validBank());
    s.folder.getChildFile ("there").createDirectory();

    struct Case { const char* code; const char* printed; };

    // Unlike the plain extraction, a bank takes no path string as its target, and an existing
    // folder is refused even when it is empty. The last case depends on the one before it: a
    // missing archive must not leave its target folder behind.
    const Case cases[] = {
        { "z.startLumoBankExtraction(dir.getChildFile('there'))",                        "0" },
        { "z.startLumoBankExtraction(dir.getChildFile('new').toString(0))",              "0" },
        { "dir.getChildFile('missing.zip').startLumoBankExtraction(dir.getChildFile('m'))", "0" },
        { "dir.getChildFile('m').isDirectory()",                                         "0" },
    };

    s.run ("var z = dir.getChildFile('bank.zip');");

    for (const auto& c : cases)
        EXPECT_EQ (s.run (juce::String ("Console.print(") + c.code + ");"), c.printed) << c.code;

    // An archive above the limit is refused before anything is made.
    juce::FileOutputStream big (s.folder.getChildFile ("big.zip"));
    // Writing one byte at this position makes the file one byte longer than the limit, without
    // writing all the bytes in front of it.
    big.setPosition (ScriptFile::maxBankArchiveSize);
    big.writeByte (0);
    // The stream stays open during the script call, so the byte has to reach the disk for the size
    // to count.
    big.flush();

    EXPECT_EQ (s.run ("Console.print(dir.getChildFile('big.zip').startLumoBankExtraction(dir.getChildFile('b')));"), "0");
    EXPECT_FALSE (s.folder.getChildFile ("b").exists());
}

TEST (ScriptFileZip, CancellingWithoutAJobDoesNothing)
{
    FileScript s;
    // Afterwards the object must read as it does before a first job: no progress, not finished and
    // no error.
    EXPECT_EQ (s.run ("var z = dir.getChildFile('none.zip'); z.cancelZipExtraction(); z.cancelHash();"
                      "Console.print(z.getZipExtractionProgress() + ' ' + z.isZipExtractionFinished() + '|' + z.getZipExtractionError());"), "0.0 0|");
}

TEST (ScriptFileZip, ExtractionStopsBeforeTheFirstEntryWhenAskedTo)
{
    FileScript s;
    const auto archive = s.folder.getChildFile ("a.zip");
    writeArchive (archive, validBank());

    juce::ZipFile zip (archive);
    std::atomic<int> done { 0 };
    const auto target = s.folder.getChildFile ("stopped");

    // The stop function says yes when it is first asked. This has to happen before the target
    // folder is made, as the checks below show.
    EXPECT_EQ (Extraction::extract (zip, target, true, false, [] { return true; }, done), "ZIP extraction cancelled");
    EXPECT_EQ (done.load(), 0);
    EXPECT_FALSE (target.exists());

    // The same archive object and target then work without a stop, as a bank this time. All four
    // entries are counted, and done is set by this run.
    EXPECT_EQ (Extraction::extract (zip, target, true, true, {}, done), "");
    EXPECT_EQ (done.load(), 4);
}

// A cancel during one big entry is seen while that entry is copied, so that stopping the job
// never waits for the whole entry; the half-written file goes.
TEST (ScriptFileZip, ACancelInsideABigEntryStopsItAndLeavesNoHalfFile)
{
    FileScript s;
    const auto archive = s.folder.getChildFile ("big.zip");
    // 40 MiB take many chunks to copy, so there is time for a stop in the middle, while the zeros
    // keep the archive itself small.
    juce::MemoryBlock big ((size_t) 40 * 1048576, true);
    writeArchive (archive, { { "small.txt", textData ("first") }, { "big.bin", big } });

    juce::ZipFile zip (archive);
    std::atomic<int> done { 0 };
    const auto target = s.folder.getChildFile ("cancelled");
    // Watching this path works because a new file is written under its own name from the start.
    // The overwriting test below cannot do the same, as there the old file stays until the entry
    // is complete.
    const auto bigFile = target.getChildFile ("big.bin");

    // The stop is asked for once part of the big entry has been written.
    EXPECT_EQ (Extraction::extract (zip, target, true, false, [&bigFile] { return bigFile.getSize() > 0; }, done),
               "ZIP extraction cancelled");
    // Entries finished before the stop stay; only the one in progress is removed.
    EXPECT_EQ (target.getChildFile ("small.txt").loadFileAsString(), "first");
    EXPECT_FALSE (target.getChildFile ("big.bin").exists());

    // Uncancelled, the same entry arrives whole.
    EXPECT_EQ (Extraction::extract (zip, target, true, false, {}, done), "");
    // The cancelled run must leave nothing that keeps a second run from writing the whole entry.
    EXPECT_EQ (target.getChildFile ("big.bin").getSize(), (juce::int64) big.getSize());
}

// Overwriting replaces a file only once its entry is complete: a cancel inside the entry (or a
// write that fails) leaves the file that was there.
TEST (ScriptFileZip, ACancelledOverwriteKeepsTheFileItWouldHaveReplaced)
{
    FileScript s;
    const auto archive = s.folder.getChildFile ("big.zip");
    juce::MemoryBlock big ((size_t) 40 * 1048576, true);
    writeArchive (archive, { { "small.txt", textData ("first") }, { "big.bin", big } });

    const auto target = s.folder.getChildFile ("out");
    const auto bigFile = target.getChildFile ("big.bin");
    ASSERT_TRUE (target.createDirectory());
    // Three bytes that can be told apart from the zeros of the entry, so even a partial
    // replacement would be seen.
    ASSERT_TRUE (bigFile.replaceWithText ("old"));

    // The stop is asked for once a part of the big entry has arrived anywhere in the target.
    auto bytesInTarget = [&target]
    {
        juce::int64 total = 0;

        // Adds up all files in the target, whatever their names, so data collected under a
        // temporary name counts as well.
        for (const auto& f : target.findChildFiles (juce::File::findFiles, true))
            total += f.getSize();

        return total;
    };

    juce::ZipFile zip (archive);
    std::atomic<int> done { 0 };

    // The threshold of 1 MiB can only be passed by the big entry: "first" and "old" together have
    // 8 bytes.
    EXPECT_EQ (Extraction::extract (zip, target, true, false, [&] { return bytesInTarget() > 1048576; }, done),
               "ZIP extraction cancelled");
    EXPECT_EQ (bigFile.loadFileAsString(), "old");

    juce::StringArray names;

    for (const auto& f : target.findChildFiles (juce::File::findFiles, true))
        names.add (f.getFileName());

    names.sort (false);
    // Two names and no third: a temporary file used for the entry has to be removed on cancel.
    EXPECT_EQ (names.joinIntoString (" "), "big.bin small.txt");

    // Uncancelled, the entry replaces it whole.
    EXPECT_EQ (Extraction::extract (zip, target, true, false, {}, done), "");
    EXPECT_EQ (bigFile.getSize(), (juce::int64) big.getSize());
    // The successful run must not leave a temporary file either.
    EXPECT_EQ (target.findChildFiles (juce::File::findFiles, true).size(), 2);
}

TEST (ScriptFileZip, ExtractionTaskReportsCopiesOfItsStatusFromStartToEnd)
{
    // reports is a wildcard pattern over all reports joined with bars, so it fixes their number
    // and order too.
    struct Case { const char* name; std::vector<Entry> entries; const char* reports; };

    // Each report reads Status:Progress:CurrentFile:Error, and the last one, of status 2, adds the
    // total bytes. The plain case has two entries, so the reports before them show 0/2 and 1/2,
    // and the final one shows 1.0 and 3 bytes, "1" and "22" together.
    const Case cases[] = {
        { "plain",   { { "one.txt", textData ("1") }, { "sub/two.txt", textData ("22") } },
                     "0:0.0::|1:0.0:one.txt:|1:0.5:sub/two.txt:|2:1.0:::3" },
        { "escape",  { { "ok.txt", textData ("1") }, { "../out.txt", textData ("x") } },
                     "0:0.0::|1:0.0:ok.txt:|1:0.5:../out.txt:*|1:0.5:../out.txt:Entry ../out.txt is outside the target directory"
                     "|2:1.0::Entry ../out.txt is outside the target directory:2" },
    };

    for (const auto& c : cases)
    {
        // Supplies the folder alone; the script runs in the instrument below, where the callback
        // can be delivered through the message loop.
        FileScript files;
        const auto archive = files.folder.getChildFile ("a.zip");
        const auto target = files.folder.getChildFile ("out");
        writeArchive (archive, c.entries);

        testing::ScriptProcessorInstrument s;
        // The callback stores each report as text at once, so later changes to the status object
        // cannot alter it. It adds an extra item when the target path is wrong, which would break
        // the expected pattern.
        ASSERT_TRUE (s.compile (testing::ScriptProcessorInstrument::makeScript (
            "const var z = FileSystem.fromAbsolutePath('" + archive.getFullPathName() + "');\n"
            "reg reports = [];\n"
            "z.extractZipFile('" + target.getFullPathName() + "', true, function(st) {"
            "  reports.push(st.Status + ':' + Math.round(st.Progress * 100) / 100 + ':' + st.CurrentFile + ':' + st.Error"
            "               + (st.Status == 2 ? ':' + st.TotalBytesWritten : ''));"
            "  if (st.Target != '" + target.getFullPathName() + "') reports.push('wrong target'); });")).r.wasOk()) << c.name;

        auto joined = [&s]
        {
            // Reads the list with the locked evaluation, since callbacks may still be adding to
            // it.
            const auto list = s.evaluateLocked ("reports");
            juce::StringArray texts;

            if (auto* a = list.getArray())
                for (const auto& v : *a)
                    texts.add (v.toString());

            return texts.joinIntoString ("|");
        };

        // Reports arrive only while the message loop runs. "|2:" finds the start of the final
        // report, behind at least one other.
        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return joined().contains ("|2:"); }, 10000)) << c.name << ": " << joined();
        // Keeps the loop running a little longer, so that a report sent after the final one would
        // be seen and fail the comparison.
        testing::runMessageLoopFor (50);
        // The failing entry's copy gets its error after it was sent: the script may see either.
        const auto expected = juce::String (c.reports);
        // The star in the pattern stands for an error text that may or may not be there yet. The
        // false keeps the comparison case-sensitive.
        EXPECT_TRUE (joined().matchesWildcard (expected, false)) << c.name << ": " << joined();
        EXPECT_FALSE (files.folder.getChildFile ("out.txt").exists()) << c.name;
    }
}

//==============================================================================
// The progress inside a large entry: the share of the entry written so far, which the
// extraction's part-progress timer turns into the whole archive's progress.
TEST (ScriptFileZip, AnEntryReportsTheShareOfItWrittenSoFar)
{
    FileScript s;
    // Three full chunks and 17 bytes more, so the copy takes at least four steps and the last one
    // is not a full chunk.
    juce::MemoryBlock big (3 * (size_t) Extraction::copyChunkSize + 17);
    big.fillWith (7);

    const auto archive = s.folder.getChildFile ("big.zip");
    writeArchive (archive, { { "big.bin", big } });

    juce::ZipFile zip (archive);
    ASSERT_EQ (zip.getNumEntries(), 1);

    // Written by the copy and read by the stop function below, which records it and always answers
    // no.
    std::atomic<double> progress { 0.0 };
    std::vector<double> seen;
    const auto target = s.folder.getChildFile ("out");

    // The stop check runs before each chunk: it sees the fraction grow chunk by chunk.
    const auto r = Extraction::uncompressEntry (zip, 0, target, true, [&] { seen.push_back (progress.load()); return false; }, &progress);
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    // The share must end at exactly 1.0 although the last chunk is only partly filled.
    EXPECT_DOUBLE_EQ (progress.load(), 1.0);
    EXPECT_TRUE (std::is_sorted (seen.begin(), seen.end()));
    // One check for each of the four chunks is the least; more are allowed. The element at index 2
    // is read below, so the size has to be known first.
    ASSERT_GE (seen.size(), 4u);
    // Nothing has been written when the stop function is asked for the first time.
    EXPECT_DOUBLE_EQ (seen.front(), 0.0);
    // With one check per chunk, two of a little more than three chunks are done here, a share of
    // about 0.67. The test only asks for a value strictly between the ends.
    EXPECT_GT (seen[2], 0.0);
    EXPECT_LT (seen[2], 1.0);
    EXPECT_EQ (target.getChildFile ("big.bin").getSize(), (juce::int64) big.getSize());
}

TEST (ScriptFileZip, PartProgressCountsTheFinishedBytesAndTheEntrysDoneShare)
{
    // before is the size of the entries already finished and total that of the whole archive, both
    // in bytes, as is entrySize.
    struct Case { juce::int64 entrySize; double fraction; juce::int64 before, total; double expected; };

    // The result is the finished bytes plus the entry's share, divided by the total: (200 + 600 *
    // 0.5) / 1000 gives 0.5. A share of 2.0 counts as 1.0, so (400 + 600) / 1000 stays at 1.0. A
    // total of 0 gives 0.0 instead of a division by zero.
    const Case cases[] = {
        { 600, 0.5, 200, 1000, 0.5 },       // 300 of the entry after 200 finished
        { 600, 0.0, 200, 1000, 0.2 },
        { 600, 1.0, 400, 1000, 1.0 },
        { 600, 2.0, 400, 1000, 1.0 },       // the share is limited to the entry
        { 600, 0.5, 0, 0, 0.0 },            // an empty archive
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (ScriptFile::getPartProgress (c.entrySize, c.fraction, c.before, c.total), c.expected)
            << c.entrySize << " " << c.fraction << " " << c.before << " " << c.total;
}

TEST (ScriptFileZip, ThePartUpdaterRunsItsFunctionOnTheMessageThread)
{
    // Sets up the message manager that timers need. Being declared first, it is destroyed last,
    // after the updater.
    juce::ScopedJuceInitialiser_GUI gui;
    std::atomic<int> ticks { 0 };
    // Starts as true and can only go to false, so one tick on a wrong thread is remembered to the
    // end.
    std::atomic<bool> onMessageThread { true };

    // The function uses the two values above by reference, so they have to be declared before the
    // updater and outlive it.
    ScriptFile::PartUpdater updater ([&]
    {
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        ++ticks;
    });

    updater.startTimer (10);
    // Waits for two ticks, which shows that the timer repeats. The loop has to run here, as timer
    // callbacks are delivered through it.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return ticks.load() >= 2; }, 5000));
    // No tick may come after the flag has been read, so the timer is stopped first.
    updater.stopTimer();
    EXPECT_TRUE (onMessageThread.load());
}

} // namespace script_file_zip_tests
} // namespace orvo
