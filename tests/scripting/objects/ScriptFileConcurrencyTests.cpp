#include "tests/scripting/objects/ScriptFileFixture.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <juce_cryptography/juce_cryptography.h>

namespace orvo
{
namespace script_file_concurrency_tests
{

using testing::FileScript;
using ScriptingObjects::ScriptFile;

/** A file of that many pseudo-random bytes. */
void writeBytes (const juce::File& f, int numBytes)
{
    juce::MemoryBlock mb ((size_t) numBytes);
    juce::Random r (7);
    r.fillBitsRandomly (mb.getData(), mb.getSize());
    f.replaceWithData (mb.getData(), mb.getSize());
}

void writeArchive (const juce::File& target, int numEntries)
{
    juce::ZipFile::Builder builder;

    for (int i = 0; i < numEntries; ++i)
    {
        const auto text = juce::String::repeatedString ("entry " + juce::String (i), 200);
        builder.addEntry (new juce::MemoryInputStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), true), 6,
                          "e" + juce::String (i) + ".txt", juce::Time());
    }

    juce::FileOutputStream out (target);
    builder.writeToStream (out, nullptr);
}

/** That many zero bytes, made as they are read, so that a test archive can hold a large
    entry without a block of its size in memory.
*/
class ZeroStream  : public juce::InputStream
{
public:
    explicit ZeroStream (juce::int64 size) : length (size) {}

    juce::int64 getTotalLength() override           { return length; }
    juce::int64 getPosition() override              { return position; }
    bool isExhausted() override                     { return position >= length; }
    bool setPosition (juce::int64 p) override       { position = juce::jlimit ((juce::int64) 0, length, p); return true; }

    int read (void* dest, int maxBytes) override
    {
        const auto n = (int) juce::jmin ((juce::int64) maxBytes, length - position);
        std::memset (dest, 0, (size_t) n);
        position += n;
        return n;
    }

private:
    const juce::int64 length;
    juce::int64 position = 0;
};

/** Two small entries, a large third one that takes a while to write and a small fourth. */
void writeArchiveWithALargeThirdEntry (const juce::File& target)
{
    juce::ZipFile::Builder builder;
    builder.addEntry (new juce::MemoryInputStream ("one", 3, true), 6, "1.txt", juce::Time());
    builder.addEntry (new juce::MemoryInputStream ("two", 3, true), 6, "2.txt", juce::Time());
    builder.addEntry (new ZeroStream ((juce::int64) 256 * 1048576), 1, "3.bin", juce::Time());
    builder.addEntry (new juce::MemoryInputStream ("four", 4, true), 6, "4.txt", juce::Time());

    juce::FileOutputStream out (target);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (builder.writeToStream (out, nullptr));
}

/** Waits until the file is there and has some bytes. */
bool waitForBytes (const juce::File& f)
{
    const auto end = juce::Time::getMillisecondCounter() + 30000;

    while (juce::Time::getMillisecondCounter() < end)
    {
        if (f.getSize() > 0)
            return true;

        juce::Thread::yield();
    }

    return false;
}

TEST (ScriptFileConcurrency, HashProgressIsPolledWhileTheThreadHashes)
{
    FileScript s;
    const auto big = s.folder.getChildFile ("big.bin");
    writeBytes (big, 24 * 1024 * 1024);

    ASSERT_EQ (s.run ("var h = dir.getChildFile('big.bin'); Console.print(h.startHash());"), "1");
    auto* h = s.fileObject ("h");
    ASSERT_NE (h, nullptr);

    // A second start while the first runs is refused (or the first has just finished).
    const auto second = s.run ("Console.print(h.startHash());");
    EXPECT_TRUE (second == "0" || h->isHashFinished());

    double last = 0.0;
    const auto end = juce::Time::getMillisecondCounter() + 60000;

    while (! h->isHashFinished() && juce::Time::getMillisecondCounter() < end)
    {
        const auto p = h->getHashProgress();
        EXPECT_GE (p, last);
        EXPECT_LE (p, 1.0);
        last = p;

        // The text is given only once the flag is set: never a half-written one.
        const auto result = h->getHashResult();
        EXPECT_TRUE (result.isEmpty() || result.length() == 64) << result;
    }

    ASSERT_TRUE (h->isHashFinished());
    EXPECT_EQ (h->getHashProgress(), 1.0);
    EXPECT_EQ (h->getHashResult(), h->getHash());
    EXPECT_EQ (h->getHashError(), "");
}

TEST (ScriptFileConcurrency, AStoppedHashEndsWithTheCancelledErrorAndNoHash)
{
    FileScript s;
    const auto big = s.folder.getChildFile ("big.bin");
    writeBytes (big, 16 * 1024 * 1024);

    ScriptFile::HashThread thread (big);
    thread.startThread();
    thread.signalThreadShouldExit();
    ASSERT_TRUE (thread.waitForThreadToExit (20000));

    EXPECT_TRUE (thread.isFinished());

    // Asked to stop before the end: the error and no hash (a machine fast enough to finish
    // first gives the hash and no error).
    if (thread.getError().isNotEmpty())
    {
        EXPECT_EQ (thread.getError(), "Hash operation cancelled");
        EXPECT_EQ (thread.getHash(), "");
    }
    else
    {
        EXPECT_EQ (thread.getHash().length(), 64);
    }

    // Cancelling through the script waits for the thread and forgets it.
    ASSERT_EQ (s.run ("var h = dir.getChildFile('big.bin'); h.startHash(); h.cancelHash();"
                      "Console.print(h.isHashFinished() + ' ' + h.getHashProgress());"), "0 0.0");
}

TEST (ScriptFileConcurrency, ExtractionProgressIsPolledWhileEntriesAreWritten)
{
    FileScript s;
    writeArchive (s.folder.getChildFile ("many.zip"), 300);

    ASSERT_EQ (s.run ("var z = dir.getChildFile('many.zip'); Console.print(z.startZipExtraction(dir.getChildFile('out'), true));"), "1");
    auto* z = s.fileObject ("z");
    ASSERT_NE (z, nullptr);

    EXPECT_EQ (s.run ("Console.print(! z.startZipExtraction(dir.getChildFile('out2'), true) || z.isZipExtractionFinished());"), "1");

    double last = 0.0;
    const auto end = juce::Time::getMillisecondCounter() + 60000;

    while (! z->isZipExtractionFinished() && juce::Time::getMillisecondCounter() < end)
    {
        const auto p = z->getZipExtractionProgress();
        EXPECT_GE (p, last);
        EXPECT_LE (p, 1.0);
        last = p;
        EXPECT_EQ (z->getZipExtractionError(), "");
    }

    ASSERT_TRUE (z->isZipExtractionFinished());
    EXPECT_EQ (z->getZipExtractionProgress(), 1.0);
    EXPECT_EQ (z->getZipExtractionError(), "");
    EXPECT_EQ (s.folder.getChildFile ("out").getNumberOfChildFiles (juce::File::findFiles), 300);
}

TEST (ScriptFileConcurrency, AFileObjectThatGoesStopsItsRunningJobs)
{
    FileScript s;
    writeBytes (s.folder.getChildFile ("big.bin"), 16 * 1024 * 1024);
    writeArchive (s.folder.getChildFile ("many.zip"), 300);

    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ (s.run ("var h = dir.getChildFile('big.bin'); h.startHash();"
                          "var z = dir.getChildFile('many.zip'); z.startZipExtraction(dir.getChildFile('out'), true);"
                          "z.cancelZipExtraction(); z.startZipExtraction(dir.getChildFile('out'), true);"), "");

        // The last references go: the objects stop their threads as they are deleted.
        ASSERT_EQ (s.run ("h = 0; z = 0;"), "");
    }
}

// Objects whose last reference goes on the audio thread are handed to another thread while
// their jobs run, and that thread destroys them while the script goes on making new ones.
TEST (ScriptFileConcurrency, FileObjectsDroppedOnTheAudioThreadAreDestroyedLaterWithTheirJobs)
{
    FileScript s;
    writeBytes (s.folder.getChildFile ("big.bin"), 16 * 1024 * 1024);
    writeArchive (s.folder.getChildFile ("many.zip"), 300);

    // One round at a time: two archives opened at once race inside the C library's time
    // zone code, which the sanitizer cannot see locked.
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ (s.run ("var h = dir.getChildFile('big.bin'); h.startHash();"
                          "var z = dir.getChildFile('many.zip'); z.startZipExtraction(dir.getChildFile('out" + juce::String (i) + "'), true);"), "");

        s.owner.onAudioThread = true;
        ASSERT_EQ (s.run ("h = 0; z = 0;"), "");
        s.owner.onAudioThread = false;

        // The script goes on making objects meanwhile.
        ASSERT_EQ (s.run ("var other = dir.getChildFile('big.bin'); other = 0;"), "");

        const auto deadline = juce::Time::getMillisecondCounter() + 30000;

        while (ScriptFile::hasObjectsWaitingForDestruction() && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (10);

        EXPECT_FALSE (ScriptFile::hasObjectsWaitingForDestruction());
    }
}

TEST (ScriptFileConcurrency, TheScriptCancelsAnExtractionTaskThroughTheCopyItWasSent)
{
    FileScript files;
    const auto archive = files.folder.getChildFile ("many.zip");
    const auto target = files.folder.getChildFile ("out");
    writeArchive (archive, 300);

    // The script sets "Cancel" on every copy it gets while the task runs on the loading thread.
    testing::ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (testing::ScriptProcessorInstrument::makeScript (
        "const var z = FileSystem.fromAbsolutePath('" + archive.getFullPathName() + "');\n"
        "reg last = '';\n"
        "z.extractZipFile(FileSystem.fromAbsolutePath('" + target.getFullPathName() + "'), true, function(st) {"
        "  st.Cancel = true; last = st.Status + ':' + st.Error; });")).r.wasOk());

    ASSERT_TRUE (testing::runMessageLoopUntil ([&s] { return s.evaluateLocked ("last").toString().startsWith ("2:"); }, 30000))
        << s.evaluateLocked ("last").toString();

    // The cancel reaches the task unless every entry was written before a callback ran.
    const auto last = s.evaluateLocked ("last").toString();
    const auto written = target.getNumberOfChildFiles (juce::File::findFiles);
    EXPECT_TRUE (last == "2:User abort" || (last == "2:" && written == 300)) << last << " " << written;
}

TEST (ScriptFileConcurrency, AnInstrumentThatGoesWhileItsExtractionTaskRunsEndsCleanly)
{
    FileScript files;
    const auto archive = files.folder.getChildFile ("many.zip");
    writeArchive (archive, 300);

    for (int i = 0; i < 3; ++i)
    {
        const auto target = files.folder.getChildFile ("out" + juce::String (i));

        {
            testing::ScriptProcessorInstrument s;
            ASSERT_TRUE (s.compile (testing::ScriptProcessorInstrument::makeScript (
                "const var z = FileSystem.fromAbsolutePath('" + archive.getFullPathName() + "');\n"
                "reg n = 0;\n"
                "z.extractZipFile(FileSystem.fromAbsolutePath('" + target.getFullPathName() + "'), true, function(st) { n++; });")).r.wasOk());

            // Gone at once, or after a few entries were written.
            if (i > 0)
                testing::runMessageLoopUntil ([&target, i] { return target.getNumberOfChildFiles (juce::File::findFiles) > 10 * i; }, 10000);
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
}

// A stop asked for while the third entry is written ends the run there: the first two stay,
// the half-written third goes and the fourth never comes.
TEST (ScriptFileConcurrency, ACancelDuringTheThirdEntryKeepsTheFirstTwoAndTheCancelledError)
{
    FileScript s;
    const auto archive = s.folder.getChildFile ("large.zip");
    writeArchiveWithALargeThirdEntry (archive);
    const auto target = s.folder.getChildFile ("out");
    target.createDirectory();

    ScriptFile::ZipExtractionThread thread (archive, target, true, false);
    thread.startThread();
    ASSERT_TRUE (waitForBytes (target.getChildFile ("3.bin")));
    EXPECT_EQ (thread.getError(), "");

    thread.signalThreadShouldExit();
    ASSERT_TRUE (thread.waitForThreadToExit (30000));

    EXPECT_TRUE (thread.isFinished());
    EXPECT_EQ (thread.getNumEntries(), 4);
    EXPECT_EQ (thread.getProgress(), 2);
    EXPECT_EQ (thread.getError(), "ZIP extraction cancelled");
    EXPECT_EQ (target.getChildFile ("1.txt").loadFileAsString(), "one");
    EXPECT_EQ (target.getChildFile ("2.txt").loadFileAsString(), "two");
    EXPECT_FALSE (target.getChildFile ("3.bin").exists());
    EXPECT_FALSE (target.getChildFile ("4.txt").exists());
}

// The file object going (its last reference dropped) and the script's cancel both stop the
// thread inside the large entry and wait for it: once they return, nothing more is written.
TEST (ScriptFileConcurrency, AFileObjectThatGoesOrCancelsMidExtractionStopsAndJoinsItsThread)
{
    FileScript s;
    writeArchiveWithALargeThirdEntry (s.folder.getChildFile ("large.zip"));

    for (const auto* stop : { "z = 0;", "z.cancelZipExtraction();" })
    {
        const auto target = s.folder.getChildFile ("out");
        target.deleteRecursively();

        ASSERT_EQ (s.run ("var z = dir.getChildFile('large.zip'); Console.print(z.startZipExtraction(dir.getChildFile('out'), true));"), "1") << stop;
        ASSERT_TRUE (waitForBytes (target.getChildFile ("3.bin"))) << stop;

        ASSERT_EQ (s.run (stop), "") << stop;

        // The half-written entry was removed by the thread before it ended.
        EXPECT_FALSE (target.getChildFile ("3.bin").exists()) << stop;
        juce::Thread::sleep (100);
        EXPECT_FALSE (target.getChildFile ("3.bin").exists()) << stop;
        EXPECT_FALSE (target.getChildFile ("4.txt").exists()) << stop;
        EXPECT_EQ (target.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2) << stop;
    }

    // A cancelled job is gone: nothing is reported, and a new one may start.
    EXPECT_EQ (s.run ("Console.print(z.isZipExtractionFinished() + ' ' + z.getZipExtractionProgress() + '|' + z.getZipExtractionError());"), "0 0.0|");
}

} // namespace script_file_concurrency_tests
} // namespace orvo
