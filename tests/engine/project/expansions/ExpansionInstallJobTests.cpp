/*
 * Runs real expansion installs in temporary folders and checks what is left on disk, what the
 * listener heard and which handler entries exist. A test writes a small archive, passes it to the
 * fixture's install(), and reads the outcome back through installedVersion() and the recording
 * listener. Most of the failure tests install version "1" first and then overwrite the same
 * archive path with "2", so the version found afterwards tells which bank survived. Faults are
 * injected through a file operations object that counts its calls. The tests of the lock between
 * processes start a helper program and steer it with two marker files.
 */
#include "engine/project/expansions/Expansion.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/expansions/ExpansionInstallJob.h"
#include "engine/project/expansions/ExpansionInstallLock.h"
#include "engine/main_controller/services/SampleManager.h"
#include "tests/engine/sampler/archive/support/ArchiveTestWriter.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>
#include <unistd.h>
#include <set>
#include <thread>
#include <vector>

namespace orvo
{
namespace
{
using Marker = pemra::PemraArchiver::Marker;
using testing::ArchiveTestWriter;

// Writes the tree in JUCE's binary form, the one installedVersion() reads back from the installed
// bank. The name is a parameter of its own so that a test can make the header disagree with the
// metadata.
juce::MemoryBlock binaryInfo (const juce::String& name, const juce::String& version)
{
    juce::ValueTree root ("Expansion");
    juce::ValueTree info ("ExpansionInfo");
    info.setProperty ("Name", name, nullptr);
    info.setProperty ("Version", version, nullptr);
    root.appendChild (info, nullptr);

    juce::MemoryOutputStream out;
    root.writeToStream (out);
    return out.getMemoryBlock();
}

/** A bank archive of the expansion "Brass": its header names headerName, its one sample file
    holds the version text.
*/
void writeArchive (const juce::File& file, const juce::String& version, const juce::String& metadata = "{\"VxiName\": \"Brass\"}",
                   const juce::String& headerName = "Brass")
{
    // The version goes into the header and into the sample file alike. A bank replaced only by
    // half therefore shows up in installedVersion() as a mixture such as "2|samples 1".
    ArchiveTestWriter().metadata (metadata)
        .headerFile (binaryInfo (headerName, version))
        .extraFile ("Brass.ch1", ArchiveTestWriter::bytesOf ("samples " + version))
        .marker (Marker::EndOfArchive)
        .writeTo (file);
}

struct RecordingListener  : public ExpansionHandler::Listener
{
    void expansionLoaded (Expansion*) override                          {}
    // A critical message gets a leading "!", so one string comparison checks both the text and its
    // severity.
    void logMessage (const juce::String& m, bool critical) override     { messages.add ((critical ? "!" : "") + m); }
    void expansionInstallStarted (const juce::File&, const juce::File&, const juce::File&) override { ++numStarted; }

    void expansionInstalled (Expansion* e) override
    {
        // The result is added before the flag is set: a thread that sees done as true can then
        // read results without a lock.
        results.add (e);
        done = true;
    }

    juce::StringArray messages;
    juce::Array<Expansion*> results;
    // Counts over the whole test. install() clears messages and results but leaves this and done
    // as they are.
    int numStarted = 0;
    std::atomic<bool> done { false };
};

/** Fails every disk operation of the transaction from the n-th on; with endsProgram the
    failures go on through the rollback too, as when the program ends in the middle.
*/
struct FailingOperations  : public ExpansionInstallTransaction::FileOperations
{
    // The counter belongs to the test and is held by reference, because the job owns this object
    // and the test reads the count after the job is gone.
    FailingOperations (int n, bool ends, int& counter) : failAt (n), endsProgram (ends), count (counter) {}

    bool fails()
    {
        // The index starts at 0 and goes up for failing calls too. With failAt 3 and endsProgram
        // false, operation 3 fails and 4, 5 and so on work again, so a rollback can do its job.
        // With endsProgram true, 3 and all later ones fail.
        const auto index = count++;
        return endsProgram ? index >= failAt : index == failAt;
    }

    // A failing operation returns false before the real one is called, so the disk stays
    // untouched. Each override asks fails() once, which makes one call count as one operation.
    bool createDirectory (const juce::File& f) override                     { return ! fails() && FileOperations::createDirectory (f); }
    bool move (const juce::File& s, const juce::File& t) override           { return ! fails() && FileOperations::move (s, t); }
    bool deleteRecursively (const juce::File& f) override                   { return ! fails() && FileOperations::deleteRecursively (f); }
    bool writeText (const juce::File& f, const juce::String& text) override { return ! fails() && FileOperations::writeText (f, text); }
    bool copy (const juce::File& s, const juce::File& t) override           { return ! fails() && FileOperations::copy (s, t); }

    const int failAt;
    const bool endsProgram;
    int& count;
};

struct ExpansionInstallJobTest  : public ::testing::Test
{
    ExpansionInstallJobTest()
    {
        expansions.createDirectory();
        library.createDirectory();
        handler.setExpansionFolder (expansions);
        handler.addListener (&listener);
        handler.createAvailableExpansions();
    }

    ~ExpansionInstallJobTest() override
    {
        // The listener is declared after the controller and so is destroyed before it. It has to
        // be taken off the handler here, while both still exist.
        handler.removeListener (&listener);

        // Every fixture has an expansions folder of its own, and with it a lock file in "/tmp".
        ExpansionInstallLock::getLockFile (expansions).deleteFile();
    }

    // Runs the whole job on the calling thread and returns its result, which is null when nothing
    // was installed. Messages and results are cleared first, so a test that installs repeatedly
    // sees those of the last run alone. The ops function creates the file operations given to the
    // job.
    Expansion* install (const juce::File& archiveToInstall, const juce::File& samples, std::function<std::unique_ptr<ExpansionInstallTransaction::FileOperations>()> ops = {})
    {
        listener.messages.clear();
        listener.results.clear();
        ExpansionInstallJob job (handler, archiveToInstall, samples);

        // The default argument is an empty function, which tests as false and leaves the job with
        // its own file operations.
        if (ops)
            job.setFileOperations (std::move (ops));

        return job.run();
    }

    /** The installed bank's version as its metadata and its sample file tell it. */
    juce::String installedVersion() const
    {
        // The two halves come from different folders: the info file from the bank's folder under
        // expansions, the sample from library. A missing file adds empty text instead of failing,
        // so with no bank at all the result is "|".
        const auto info = expansions.getChildFile ("Brass").getChildFile (Expansion::intermediateInfoFileName);
        juce::MemoryBlock data;
        info.loadFileAsData (data);
        const auto version = juce::ValueTree::readFromData (data.getData(), data.getSize()).getChildWithName ("ExpansionInfo")["Version"].toString();
        return version + "|" + library.getChildFile ("Brass.ch1").loadFileAsString();
    }

    // The declaration order matters: the three files are derived from root, and handler refers
    // into mc, so root and mc must be constructed before them.
    juce::TemporaryFile root;
    juce::File expansions = root.getFile().getChildFile ("Expansions");
    juce::File library = root.getFile().getChildFile ("Library");
    juce::File archive = root.getFile().getChildFile ("Brass.vr1");
    testing::TestMainController mc;
    ExpansionHandler& handler = mc.getExpansionHandler();
    RecordingListener listener;
};
} // namespace

//==============================================================================
TEST_F (ExpansionInstallJobTest, AnArchiveInstallsItsBankAndAReinstallReplacesIt)
{
    writeArchive (archive, "1");
    auto* first = install (archive, library);

    ASSERT_NE (first, nullptr) << listener.messages.joinIntoString ("\n");
    // The listener is told exactly once, and with the same pointer that the job returned.
    EXPECT_EQ (listener.results, juce::Array<Expansion*> ({ first }));
    EXPECT_EQ (first->getExpansionType(), Expansion::Intermediate);
    EXPECT_EQ (installedVersion(), "1|samples 1");
    // The bank itself lives under expansions, but its samples stay in the folder chosen for them,
    // and the loaded expansion has to point there.
    EXPECT_EQ (first->getSubDirectory (FileHandlerBase::Samples), library);

    writeArchive (archive, "2");
    ASSERT_NE (install (archive, library), nullptr) << listener.messages.joinIntoString ("\n");
    EXPECT_EQ (installedVersion(), "2|samples 2");

    // No staging, backup or journal is left behind.
    for (const auto& f : root.getFile().findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
        EXPECT_FALSE (f.getFileName().contains (ExpansionInstallTransaction::workFolderSuffix)) << f.getFullPathName();
}

TEST_F (ExpansionInstallJobTest, TheHandlersRequestRunsTheJobOnTheLoadingThreadAndRefusesMissingFiles)
{
    // Both refusals come back as false from the request itself, so there is no need to wait for a
    // listener call.
    EXPECT_FALSE (handler.installFromArchive (archive, library));                           // no archive
    writeArchive (archive, "1");
    EXPECT_FALSE (handler.installFromArchive (archive, library.getChildFile ("missing")));  // no sample folder

    ASSERT_TRUE (handler.installFromArchive (archive, library));

    // The request returns before the installation is over. The loop keeps messages dispatched
    // meanwhile and gives up after 500 turns of 10 ms, about 5 seconds, so a job that never
    // reports fails the test instead of hanging it.
    for (int i = 0; i < 500 && ! listener.done; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    // Checked before results is read, since the flag is what says the result has been added.
    ASSERT_TRUE (listener.done.load());
    ASSERT_EQ (listener.results.size(), 1);
    EXPECT_NE (listener.results[0], nullptr) << listener.messages.joinIntoString ("\n");
    EXPECT_EQ (installedVersion(), "1|samples 1");
}

TEST_F (ExpansionInstallJobTest, AFailureAtAnyDiskOperationKeepsThePreviousBankWhole)
{
    writeArchive (archive, "1");
    ASSERT_NE (install (archive, library), nullptr);
    writeArchive (archive, "2");

    // How many operations a whole installation takes.
    int total = 0;
    {
        // A failure index of 1 << 30 is never reached, so this run succeeds and merely counts.
        // Afterwards version 1 is installed again and the archive holds version 2, the state the
        // loop below starts from.
        int counter = 0;
        auto* counted = install (archive, library, [&counter] { return std::make_unique<FailingOperations> (1 << 30, false, counter); });
        ASSERT_NE (counted, nullptr);
        total = counter;
        writeArchive (archive, "1");
        ASSERT_NE (install (archive, library), nullptr);
        writeArchive (archive, "2");
    }

    // Keeps the loop below from passing without testing anything: with a total of 0 it would not
    // run once.
    ASSERT_GT (total, 5);

    // Fails each counted operation in turn: with a total of 10, n goes from 0 to 9, with one
    // failure per installation.
    for (int n = 0; n < total; ++n)
    {
        int counter = 0;
        auto* result = install (archive, library, [n, &counter] { return std::make_unique<FailingOperations> (n, false, counter); });

        if (result != nullptr)
        {
            // A failure only in the clean-up after the new bank is in use: it stays in use.
            EXPECT_EQ (installedVersion(), "2|samples 2") << "operation " << n;
            // Version 2 is now installed, so version 1 is put back. Otherwise the next n would
            // start from the new bank and could not tell a kept bank from a replaced one.
            writeArchive (archive, "1");
            ASSERT_NE (install (archive, library), nullptr);
            writeArchive (archive, "2");
            continue;
        }

        // No reset is needed on this path: version 1 is still installed and the archive still
        // holds version 2.
        EXPECT_EQ (installedVersion(), "1|samples 1") << "operation " << n << ": " << listener.messages.joinIntoString (" / ");
        // A failed installation is reported too, once and with a null pointer, so a listener
        // waiting for the end is not left waiting.
        EXPECT_EQ (listener.results, juce::Array<Expansion*> ({ nullptr })) << "operation " << n;
        EXPECT_TRUE (listener.messages.size() > 0 && listener.messages[0].startsWith ("!")) << "operation " << n;
        EXPECT_NE (handler.getExpansionFromName ("Brass"), nullptr) << "operation " << n;
    }
}

TEST_F (ExpansionInstallJobTest, AnInstallationInterruptedAtAnyPointLeavesThePreviousBankAtTheNextStart)
{
    writeArchive (archive, "1");
    ASSERT_NE (install (archive, library), nullptr);
    writeArchive (archive, "2");

    // 40 is an upper limit. The loop normally ends earlier, at the first n for which the
    // installation returns a bank.
    for (int n = 0; n < 40; ++n)
    {
        // The program "ends" at operation n: nothing of the rollback reaches the disk either.
        int counter = 0;
        auto* result = install (archive, library, [n, &counter] { return std::make_unique<FailingOperations> (n, true, counter); });

        if (result != nullptr)
            break;   // n passed the last operation: the installation completed

        // The next start of the program undoes what the journal shows.
        testing::TestMainController restarted;
        auto& nextHandler = restarted.getExpansionHandler();
        // A second controller plays the restarted program. Its handler knows nothing of the
        // interrupted run, so it can go only by what is on the disk. These are the same two calls
        // the fixture makes at its own start.
        nextHandler.setExpansionFolder (expansions);
        nextHandler.createAvailableExpansions();

        // This is also the precondition of the next round, which again interrupts an update from
        // version 1 to 2.
        EXPECT_EQ (installedVersion(), "1|samples 1") << "interrupted at operation " << n;
        EXPECT_NE (nextHandler.getExpansionFromName ("Brass"), nullptr) << "interrupted at operation " << n;
    }
}

TEST_F (ExpansionInstallJobTest, MetadataThatNamesNoExpansionInsideTheFolderInstallsNothing)
{
    // The four cases are a missing name, a name that leads out of the folder, an empty name and
    // text that is not JSON. All must end in the same message.
    for (auto metadata : { "{}", "{\"VxiName\": \"../Outside\"}", "{\"VxiName\": \"\"}", "not json" })
    {
        // The header still names "Brass" in each case, so the refusal can't come from a
        // mismatching header.
        writeArchive (archive, "1", metadata);

        EXPECT_EQ (install (archive, library), nullptr) << metadata;
        EXPECT_EQ (listener.messages, juce::StringArray (juce::String ("!") + ExpansionInstallJob::unreadableMetadataText)) << metadata;
        EXPECT_EQ (listener.results, juce::Array<Expansion*> ({ nullptr }));
        // Hidden entries are not counted, which leaves out work folders, as their names begin with
        // a dot.
        EXPECT_EQ (expansions.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 0);
        // Taken from the expansions folder, "../Outside" would end up here, directly under root.
        EXPECT_FALSE (root.getFile().getChildFile ("Outside").exists());
    }
}

TEST_F (ExpansionInstallJobTest, AHeaderOfAnotherExpansionIsRefusedAndThePreviousBankStays)
{
    writeArchive (archive, "1");
    ASSERT_NE (install (archive, library), nullptr);

    // The metadata says "Brass" while the header inside the archive says "Strings", so the archive
    // passes the metadata check and is refused for its header.
    writeArchive (archive, "2", "{\"VxiName\": \"Brass\"}", "Strings");
    EXPECT_EQ (install (archive, library), nullptr);
    EXPECT_EQ (listener.messages[0], "!The instrument archive name and expansion ID do not match.");
    EXPECT_EQ (installedVersion(), "1|samples 1");
}

TEST_F (ExpansionInstallJobTest, IntoTheExpansionsFolderItselfNoTransactionIsUsedAndAnOldLinkGoes)
{
    // Puts a link file into the bank's own sample folder before the installation, as if its
    // samples had once been kept elsewhere. Left in place, it would still name that other folder.
    const auto samples = expansions.getChildFile ("Brass").getChildFile (ExpansionInstallTransaction::samplesFolderName);
    samples.createDirectory();
    samples.getChildFile (ExpansionInstallTransaction::linkFileName).replaceWithText ("/somewhere/else");

    writeArchive (archive, "1");
    ASSERT_NE (install (archive, expansions), nullptr) << listener.messages.joinIntoString ("\n");

    EXPECT_FALSE (samples.getChildFile (ExpansionInstallTransaction::linkFileName).exists());
    // Checked before the second installation, because the count is not reset between the two.
    EXPECT_EQ (listener.numStarted, 1);

    // Without a transaction nothing can be restored when the new bank does not load, and the
    // log says so instead of claiming a restore.
    writeArchive (archive, "2");
    // An installed archive is of the Intermediate type, so allowing file based expansions alone
    // makes the new bank fail at loading, after its files have been written.
    handler.setAllowedExpansions ({ Expansion::FileBased });

    EXPECT_EQ (install (archive, expansions), nullptr);
    EXPECT_EQ (listener.messages, juce::StringArray (juce::String ("!") + ExpansionInstallJob::notLoadedNothingRestoredText));
    EXPECT_EQ (listener.results, juce::Array<Expansion*> ({ nullptr }));
}

TEST_F (ExpansionInstallJobTest, ABankThatDoesNotLoadAfterItsCommitIsReplacedByThePreviousOne)
{
    writeArchive (archive, "1");
    ASSERT_NE (install (archive, library), nullptr);

    writeArchive (archive, "2");
    // The same forced loading failure as above, but with the samples going to a folder of their
    // own. Here a transaction is in use and can bring back the previous files.
    handler.setAllowedExpansions ({ Expansion::FileBased });

    EXPECT_EQ (install (archive, library), nullptr);
    EXPECT_EQ (listener.messages, juce::StringArray (juce::String ("!") + ExpansionInstallJob::restoredText));
    EXPECT_EQ (listener.results, juce::Array<Expansion*> ({ nullptr }));
    // This reads the files directly, so it shows the restore on disk even though the handler still
    // admits no bank of this type.
    EXPECT_EQ (installedVersion(), "1|samples 1");
}

TEST_F (ExpansionInstallJobTest, TheLockRemovesItsFileWhenReleasedAndIsTakenAgainAfterwards)
{
    const auto lockFile = ExpansionInstallLock::getLockFile (expansions);

    // The second round shows that the lock can be taken again after its file has been removed.
    for (int round = 0; round < 2; ++round)
    {
        {
            const ExpansionInstallLock lock (expansions);
            ASSERT_TRUE (lock.isOwned()) << "round " << round;
            EXPECT_TRUE (lockFile.existsAsFile()) << "round " << round;

            // A second lock in the same process neither waits nor shares: it is constructed
            // without owning anything. It is destroyed before the first one, which is still the
            // owner at that moment.
            const ExpansionInstallLock second (expansions);
            EXPECT_FALSE (second.isOwned()) << "round " << round;
        }

        EXPECT_FALSE (lockFile.exists()) << "round " << round << ": the released lock leaves no file behind";
    }

    // An installation takes the lock and gives it back without leaving its file either.
    writeArchive (archive, "1");
    ASSERT_NE (install (archive, library), nullptr);
    EXPECT_FALSE (lockFile.exists());
}

TEST_F (ExpansionInstallJobTest, ASecondInstallerInThisProcessIsToldAnotherOneIsRunning)
{
    // Held until the test ends, so the installation below meets a lock that is already taken.
    const ExpansionInstallLock running (expansions);
    ASSERT_TRUE (running.isOwned());

    writeArchive (archive, "1");
    EXPECT_EQ (install (archive, library), nullptr);
    EXPECT_EQ (listener.messages, juce::StringArray (juce::String ("!") + ExpansionInstallJob::anotherInstanceText));
    EXPECT_EQ (listener.results, juce::Array<Expansion*> ({ nullptr }));
    // The refusal comes before anything of the bank is written.
    EXPECT_FALSE (expansions.getChildFile ("Brass").exists());
}

TEST_F (ExpansionInstallJobTest, TwoProcessesNeverInstallIntoOneFolderAtOnce)
{
    // The two files are the signals between the processes: the test waits for "ready" as the sign
    // that the other one has the lock, and deletes "hold" to let it finish.
    const auto ready = root.getFile().getChildFile ("ready");
    const auto hold = root.getFile().getChildFile ("hold");
    // Must exist before the process starts, or the process would have nothing to hold the lock for
    // and could end before the test looks.
    ASSERT_TRUE (hold.create());

    juce::ChildProcess other;
    ASSERT_TRUE (other.start (juce::StringArray { ORVO_INSTALL_LOCK_HOLDER, expansions.getFullPathName(),
                                                  ready.getFullPathName(), hold.getFullPathName() }, 0));

    // Waits at most 1000 times 10 ms, about 10 seconds, for the other process to start and take
    // the lock.
    for (int i = 0; i < 1000 && ! ready.exists(); ++i)
        juce::Thread::sleep (10);

    ASSERT_TRUE (ready.exists()) << "the other process did not take the lock";

    // While the other process installs, this one refuses at once.
    writeArchive (archive, "1");
    EXPECT_EQ (install (archive, library), nullptr);
    EXPECT_EQ (listener.messages, juce::StringArray (juce::String ("!") + ExpansionInstallJob::anotherInstanceText));

    // Lets the other process end. Its exit is awaited before the next installation, which needs
    // the lock to be free.
    ASSERT_TRUE (hold.deleteFile());
    ASSERT_TRUE (other.waitForProcessToFinish (10000));
    EXPECT_EQ (other.getExitCode(), 0u);

    // Once it has ended, the lock is free.
    EXPECT_NE (install (archive, library), nullptr) << listener.messages.joinIntoString ("\n");

    // And the other way round: while this process holds it, the other one can't take it.
    {
        const ExpansionInstallLock mine (expansions);
        ASSERT_TRUE (mine.isOwned());

        juce::ChildProcess refused;
        ASSERT_TRUE (refused.start (juce::StringArray { ORVO_INSTALL_LOCK_HOLDER, expansions.getFullPathName(),
                                                        ready.getFullPathName(), hold.getFullPathName() }, 0));
        ASSERT_TRUE (refused.waitForProcessToFinish (10000));
        // The helper reports a refused lock with exit code 1, where the first one, which got it,
        // ended with 0.
        EXPECT_EQ (refused.getExitCode(), 1u);
    }
}

} // namespace orvo

namespace orvo
{

TEST_F (ExpansionInstallJobTest, ProcessesWithDifferentTemporaryFoldersStillExcludeEachOther)
{
    // Hosts and sandboxes hand their processes temporary folders of their own; the lock of one
    // expansions folder must be the same for all of them.
    const auto ready = root.getFile().getChildFile ("ready");
    const auto hold = root.getFile().getChildFile ("hold");
    const auto otherTemp = root.getFile().getChildFile ("OtherTemp");
    ASSERT_TRUE (hold.create());
    ASSERT_TRUE (otherTemp.createDirectory());

    // A child process inherits the environment, so the variable is changed here just for the start
    // of the helper.
    const auto* previous = getenv ("TMPDIR");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv.
    const juce::String previousValue (previous != nullptr ? previous : "");
    setenv ("TMPDIR", otherTemp.getFullPathName().toRawUTF8(), 1);

    juce::ChildProcess other;
    const auto started = other.start (juce::StringArray { ORVO_INSTALL_LOCK_HOLDER, expansions.getFullPathName(),
                                                          ready.getFullPathName(), hold.getFullPathName() }, 0);

    // A variable that was not set is removed again rather than set to empty text, which would be a
    // different state for code that reads it.
    if (previous != nullptr)
        setenv ("TMPDIR", previousValue.toRawUTF8(), 1);
    else
        unsetenv ("TMPDIR");

    // Asserted only after the environment is restored: leaving the test earlier would hand the
    // changed folder to the tests that follow.
    ASSERT_TRUE (started);

    for (int i = 0; i < 1000 && ! ready.exists(); ++i)
        juce::Thread::sleep (10);

    ASSERT_TRUE (ready.exists()) << "the other process did not take the lock";

    {
        const ExpansionInstallLock mine (expansions);
        EXPECT_FALSE (mine.isOwned());
    }

    ASSERT_TRUE (hold.deleteFile());
    ASSERT_TRUE (other.waitForProcessToFinish (10000));
}

} // namespace orvo

namespace orvo
{

TEST_F (ExpansionInstallJobTest, InstallLockConcurrencyLetsOneThreadOwnItAtATime)
{
    // owners is the number of threads inside the lock at this moment, maxOwners the highest number
    // ever seen, and timesOwned the count of successful attempts.
    std::atomic<int> owners { 0 }, maxOwners { 0 }, timesOwned { 0 };
    std::atomic<bool> go { false };
    std::vector<std::thread> threads;

    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back ([&]
        {
            // Holds the threads back until all eight have been created, so that they compete from
            // the first attempt on.
            while (! go.load())
                std::this_thread::yield();

            for (int i = 0; i < 300; ++i)
            {
                // A new lock for each attempt, 8 times 300 or 2400 in all. A thread that is
                // refused simply goes on to its next attempt.
                const ExpansionInstallLock lock (expansions);

                if (lock.isOwned())
                {
                    // The increment returns this thread's own count: 1 when it is alone, 2 if
                    // another thread is inside as well.
                    const auto now = ++owners;
                    auto seen = maxOwners.load();

                    // Raises the maximum without losing a higher value from another thread. A
                    // failed exchange reloads seen, and the loop ends as soon as the stored
                    // maximum is at least now.
                    while (now > seen && ! maxOwners.compare_exchange_weak (seen, now)) {}

                    ++timesOwned;
                    // Gives the other threads a chance to try while this one owns the lock, so
                    // that an overlap would be noticed.
                    std::this_thread::yield();
                    // Must come before the lock is released at the end of the iteration. Otherwise
                    // the next owner could count itself as the second although the lock works.
                    --owners;
                }
            }
        });
    }

    go.store (true);

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (maxOwners.load(), 1);
    EXPECT_GT (timesOwned.load(), 0);

    // Given back at the end: the next one owns it at once.
    const ExpansionInstallLock after (expansions);
    EXPECT_TRUE (after.isOwned());
}

} // namespace orvo

namespace orvo
{

TEST_F (ExpansionInstallJobTest, AStartWhileAnotherProcessInstallsLeavesItsInstallationAlone)
{
    writeArchive (archive, "1");
    ASSERT_NE (install (archive, library), nullptr);
    writeArchive (archive, "2");

    // An installation caught in the middle of moving the bank, as the disk shows it while an
    // installer is at work.
    const auto journal = expansions.getChildFile (".Brass" + juce::String (ExpansionInstallTransaction::workFolderSuffix))
                                   .getChildFile (ExpansionInstallTransaction::journalFileName);
    auto moving = false;

    // Interrupts the update one operation later each time until the journal on disk says that the
    // commit has begun. At most 60 points are tried.
    for (int n = 0; n < 60 && ! moving; ++n)
    {
        int counter = 0;
        ASSERT_EQ (install (archive, library, [n, &counter] { return std::make_unique<FailingOperations> (n, true, counter); }), nullptr);
        moving = journal.loadFileAsString().contains ("state: commit");

        if (! moving)
        {
            // Stopped too early: a fresh start clears the remains, so the next attempt begins
            // again from a complete version 1.
            testing::TestMainController cleared;
            cleared.getExpansionHandler().setExpansionFolder (expansions);
            cleared.getExpansionHandler().createAvailableExpansions();
        }
    }

    ASSERT_TRUE (moving);
    // Whatever the interruption left of the sample file, even nothing, is the state that must not
    // change while the lock is held.
    const auto installedSample = library.getChildFile ("Brass.ch1").loadFileAsString();

    const auto ready = root.getFile().getChildFile ("ready");
    const auto hold = root.getFile().getChildFile ("hold");
    ASSERT_TRUE (hold.create());

    juce::ChildProcess installer;
    // The helper installs nothing and just holds the lock. Together with the half moved files this
    // looks to others like an installation at work.
    ASSERT_TRUE (installer.start (juce::StringArray { ORVO_INSTALL_LOCK_HOLDER, expansions.getFullPathName(),
                                                      ready.getFullPathName(), hold.getFullPathName() }, 0));

    for (int i = 0; i < 1000 && ! ready.exists(); ++i)
        juce::Thread::sleep (10);

    ASSERT_TRUE (ready.exists()) << "the other process did not take the lock";

    // Another instance starts meanwhile: what it sees is no interrupted installation.
    {
        testing::TestMainController started;
        started.getExpansionHandler().setExpansionFolder (expansions);
        started.getExpansionHandler().createAvailableExpansions();

        // An unchanged journal and sample show that this start did not roll anything back.
        EXPECT_TRUE (journal.loadFileAsString().contains ("state: commit"));
        EXPECT_EQ (library.getChildFile ("Brass.ch1").loadFileAsString(), installedSample);
    }

    ASSERT_TRUE (hold.deleteFile());
    ASSERT_TRUE (installer.waitForProcessToFinish (10000));

    // Once no one installs, the next start undoes the interrupted installation.
    testing::TestMainController restarted;
    restarted.getExpansionHandler().setExpansionFolder (expansions);
    restarted.getExpansionHandler().createAvailableExpansions();

    EXPECT_EQ (installedVersion(), "1|samples 1");
    EXPECT_FALSE (journal.exists());
}

} // namespace orvo

namespace orvo
{

TEST_F (ExpansionInstallJobTest, AnotherUsersLockFileStillLocksForEveryUser)
{
    // Users of one machine who share an expansions folder share its lock file, which the first
    // of them created with its own permissions.
    if (geteuid() != 0 || ! juce::File ("/usr/bin/setpriv").existsAsFile())
        GTEST_SKIP() << "needs root and setpriv to act as a second user";

    const auto shared = root.getFile().getChildFile ("Shared");
    ASSERT_TRUE (shared.createDirectory());
    // The second user must be able to pass through root and to create its "ready" file in the
    // shared folder, hence 0755 here and 0777 there.
    ASSERT_EQ (chmod (root.getFile().getFullPathName().toRawUTF8(), 0755), 0);
    ASSERT_EQ (chmod (shared.getFullPathName().toRawUTF8(), 0777), 0);

    const auto lockFile = ExpansionInstallLock::getLockFile (expansions);
    lockFile.deleteFile();
    ASSERT_TRUE (lockFile.create());
    // With 0644 the second user may read the lock file but not write to it, so a lock that needs
    // write access would fail here.
    ASSERT_EQ (chmod (lockFile.getFullPathName().toRawUTF8(), 0644), 0);

    const auto ready = shared.getChildFile ("ready");
    const auto hold = shared.getChildFile ("hold");
    ASSERT_TRUE (hold.create());

    juce::ChildProcess other;
    // Starts the helper under user and group id 65534 without further groups, so that it has no
    // rights left from root.
    ASSERT_TRUE (other.start (juce::StringArray { "/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                                  ORVO_INSTALL_LOCK_HOLDER, expansions.getFullPathName(),
                                                  ready.getFullPathName(), hold.getFullPathName() }, 0));

    // Also stops when the helper has already ended, since "ready" can't appear after that.
    for (int i = 0; i < 1000 && ! ready.exists() && other.isRunning(); ++i)
        juce::Thread::sleep (10);

    // An expectation, not an assertion, so that the test goes on to release the helper and delete
    // the lock file.
    EXPECT_TRUE (ready.exists()) << "the other user could not take the free lock";

    {
        const ExpansionInstallLock mine (expansions);
        EXPECT_FALSE (mine.isOwned()) << "the other user's lock does not hold";
    }

    hold.deleteFile();
    ASSERT_TRUE (other.waitForProcessToFinish (10000));
    lockFile.deleteFile();
}

} // namespace orvo

namespace orvo
{

TEST_F (ExpansionInstallJobTest, APipePutUnderTheLockNameByAnotherUserNeverKeepsTheInstallerWaiting)
{
    // A pipe the installer may not write: opening one to read waits for a writer, forever.
    const bool asRoot = geteuid() == 0;

    // Root is not held back by the file's permission bits, so the installer has to run as another
    // user for the pipe to be unwritable.
    if (asRoot && ! juce::File ("/usr/bin/setpriv").existsAsFile())
        GTEST_SKIP() << "needs setpriv to act as a second user";

    const auto lockFile = ExpansionInstallLock::getLockFile (expansions);
    lockFile.deleteFile();
    // Mode 0444 lets everyone open the pipe for reading and nobody but root for writing.
    ASSERT_EQ (mkfifo (lockFile.getFullPathName().toRawUTF8(), 0444), 0);

    // Nothing to hold: the installer ends as soon as it has decided about the lock.
    const auto nowhere = root.getFile().getChildFile ("Nowhere");
    juce::StringArray command { ORVO_INSTALL_LOCK_HOLDER, expansions.getFullPathName(),
                                nowhere.getChildFile ("ready").getFullPathName(),
                                nowhere.getChildFile ("hold").getFullPathName() };

    if (asRoot)
    {
        const juce::StringArray asAnotherUser { "/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups" };

        // Each part is inserted at the front, so going from last to first keeps their order:
        // setpriv comes first, its options follow, then the helper's command.
        for (int i = asAnotherUser.size(); --i >= 0;)
            command.insert (0, asAnotherUser[i]);
    }

    juce::ChildProcess installer;
    ASSERT_TRUE (installer.start (command, 0));

    // The limit of 20 seconds turns an endless wait into a failure. The exit code is not checked,
    // as this test is about ending, not about who gets the lock.
    const auto finished = installer.waitForProcessToFinish (20000);
    EXPECT_TRUE (finished) << "the installer waits on the pipe";

    // A helper still blocked on the pipe would otherwise outlive the test.
    if (! finished)
        installer.kill();

    lockFile.deleteFile();
}

TEST_F (ExpansionInstallJobTest, ALinkPutUnderTheLockNameNeverOpensUpTheFileItLeadsTo)
{
    // symlink and link take the same arguments, target first, so one loop can plant either kind.
    struct Case
    {
        const char* what;
        int (*plant) (const char* target, const char* linkPath);
    };

    const Case cases[] =
    {
        { "symbolic link", ::symlink },
        { "hard link",     ::link }
    };

    const auto lockFile = ExpansionInstallLock::getLockFile (expansions);

    for (const auto& c : cases)
    {
        // Beside the lock file, where a hard link can reach it.
        const auto privateFile = juce::File (ExpansionInstallLock::lockFolder).getChildFile ("OrvoPrivate-" + juce::Uuid().toString());
        ASSERT_TRUE (privateFile.replaceWithText ("private"));
        // Readable and writable for the owner alone, so widened permissions would show in the
        // check below.
        ASSERT_EQ (chmod (privateFile.getFullPathName().toRawUTF8(), 0600), 0);

        // Neither kind of link can be created under a name that already exists.
        lockFile.deleteFile();
        ASSERT_EQ (c.plant (privateFile.getFullPathName().toRawUTF8(), lockFile.getFullPathName().toRawUTF8()), 0) << c.what;

        {
            // Taken and released at once. Whether it is owned is left open: what counts is the
            // state of the file behind the link.
            const ExpansionInstallLock lock (expansions);
        }

        struct stat info {};
        EXPECT_EQ (stat (privateFile.getFullPathName().toRawUTF8(), &info), 0) << c.what;
        // The mask drops the file type bits that st_mode also carries and leaves the permissions
        // to compare.
        EXPECT_EQ (info.st_mode & 0777, (mode_t) 0600) << c.what;
        EXPECT_EQ (privateFile.loadFileAsString(), "private") << c.what;

        lockFile.deleteFile();
        privateFile.deleteFile();
    }
}

} // namespace orvo

namespace orvo
{

TEST_F (ExpansionInstallJobTest, TheLoadingProgressFollowsTheExtractionWhileItRuns)
{
    // Many sample files, so that the extraction lasts long enough to be watched.
    constexpr int numSampleFiles = 40;

    ArchiveTestWriter writer;
    writer.metadata ("{\"VxiName\": \"Brass\"}").headerFile (binaryInfo ("Brass", "1"));

    for (int i = 0; i < numSampleFiles; ++i)
        writer.entry ("Brass_" + juce::String (i) + ".ch1", juce::Time::getCurrentTime())
              .monolithData (ArchiveTestWriter::makeFlacData (2, 20000), true, Marker::EndMonolith);

    writer.marker (Marker::EndOfArchive).writeTo (archive);

    auto& progress = mc.getSampleManager().getPreloadProgressValue();
    // Starts from a known value, so that nothing from earlier loading can count as progress.
    progress.store (0.0);

    std::atomic<bool> installed { false };
    // Filled by the watcher alone and read only after join(), so it needs no lock.
    std::set<double> valuesSeen;

    std::thread watcher ([&]
    {
        while (! installed.load())
        {
            const auto value = progress.load();

            // 0 and 1 are left out because a progress that jumps from start to end would show them
            // too. Only values in between prove updates along the way.
            if (value > 0.0 && value < 1.0)
                valuesSeen.insert (value);
        }
    });

    auto* result = install (archive, library);
    // Set whether the installation worked or not, and before join(), or the watcher would never
    // leave its loop. The assertion waits until after the join, since destroying a joinable thread
    // ends the program.
    installed.store (true);
    watcher.join();

    ASSERT_NE (result, nullptr) << listener.messages.joinIntoString ("\n");
    // The set keeps distinct values, so at least two different stages were seen while the job was
    // running.
    EXPECT_GE (valuesSeen.size(), (size_t) 2) << "the progress was written only once the extraction had ended";
    EXPECT_GT (progress.load(), 0.9);
}

} // namespace orvo
