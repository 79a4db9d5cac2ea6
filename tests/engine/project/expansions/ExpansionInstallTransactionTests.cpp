/*
 * Checks that installing a sample bank over an earlier one either completes or leaves the disk as
 * it was. Each fixture test builds real folders under a temporary root, takes a transaction
 * through begin, staging and commit, and ends it by finish, by an explicit undo or by destroying
 * the object. Disk failures and program crashes are simulated by subclassing the transaction's
 * file operations, so the code under test runs unchanged up to the chosen call. The usual verdict
 * is a comparison of two snapshots of the whole tree, and the second one has to be taken after the
 * transaction object is gone, because its destructor still works on the disk.
 */
#include "engine/project/expansions/ExpansionArchiveHeader.h"
#include "engine/project/expansions/ExpansionInstallTransaction.h"

#include "tests/support/FullDisk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <map>

namespace orvo
{
namespace
{
using Transaction = ExpansionInstallTransaction;

/** Every file below a folder with its content, for byte-for-byte comparisons. */
std::map<juce::String, juce::String> snapshot (const juce::File& root)
{
    std::map<juce::String, juce::String> result;

    // Folders are listed as well as files, so an empty folder that was left behind or lost makes
    // two snapshots differ.
    for (const auto& f : root.findChildFiles (juce::File::findFilesAndDirectories, true))
    {
        juce::MemoryBlock mb;

        if (f.existsAsFile())
            f.loadFileAsData (mb);

        // Keys are relative to the root and contents are encoded as text, so a failed comparison
        // prints readable paths. JUCE's encoding starts with the byte count, so an empty file
        // can't be confused with the folder marker.
        result[f.getRelativePathFrom (root)] = f.isDirectory() ? juce::String ("<dir>") : mb.toBase64Encoding();
    }

    return result;
}

// The ASSERT macros return from the enclosing function, which therefore has to return void. A
// failure here ends this helper, not the test that called it: the test is marked as failed but
// runs on.
void write (const juce::File& f, const juce::String& text)
{
    ASSERT_TRUE (f.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (f.replaceWithText (text));
}

/** Disk operations of which one fails on request: the first call that satisfies the
    predicate fails, as a full disk or a locked file would; later calls work again unless
    the failure is told to last.
*/
struct FailingOperations  : public Transaction::FileOperations
{
    // Operations on a single path pass that path as both source and target, so a predicate can
    // test either one.
    enum Kind { CreateDirectory, Move, Delete, WriteText, Copy };

    using Predicate = std::function<bool (Kind, const juce::File& source, const juce::File& target)>;

    explicit FailingOperations (Predicate p) : predicate (std::move (p)) {}

    // The order of the two checks matters for predicates that count their calls: once the single
    // failure has happened, the predicate is not asked again. With onlyOnce set to false it is
    // asked for every operation, and its answer alone decides.
    bool shouldFail (Kind k, const juce::File& source, const juce::File& target)
    {
        if ((failed && onlyOnce) || ! predicate (k, source, target))
            return false;

        failed = true;
        return true;
    }

    bool createDirectory (const juce::File& f) override
    {
        // The && skips the real operation when a failure is due, so a failed call leaves the disk
        // untouched. The other overrides work the same way.
        return ! shouldFail (CreateDirectory, f, f) && FileOperations::createDirectory (f);
    }

    bool move (const juce::File& s, const juce::File& t) override
    {
        return ! shouldFail (Move, s, t) && FileOperations::move (s, t);
    }

    bool deleteRecursively (const juce::File& f) override
    {
        return ! shouldFail (Delete, f, f) && FileOperations::deleteRecursively (f);
    }

    bool writeText (const juce::File& f, const juce::String& text) override
    {
        return ! shouldFail (WriteText, f, f) && FileOperations::writeText (f, text);
    }

    bool copy (const juce::File& s, const juce::File& t) override
    {
        return ! shouldFail (Copy, s, t) && FileOperations::copy (s, t);
    }

    Predicate predicate;
    // Tests that simulate a lasting fault set this to false before handing the object over, as the
    // transaction owns it from then on. With true, the undo that follows the failure finds a
    // working disk.
    bool onlyOnce = true;
    bool failed = false;
};

/** A machine with an installed bank "Strings": its expansion folder with metadata and a user
    preset, and a sample folder with its samples and a file of the user's own.
*/
struct ExpansionInstallTransactionTest  : public ::testing::Test
{
    // The temporary file object only picks an unused path, so the root has to be created as a
    // folder here.
    ExpansionInstallTransactionTest()
    {
        root.getFile().createDirectory();
        expansions.createDirectory();
        samples.createDirectory();
    }

    /** The previous bank as an earlier installation left it, and what the user added since:
        a preset in the expansion folder and a file of their own beside the samples.
    */
    void installPreviousBank (juce::File sampleFolderOfPreviousBank = {})
    {
        // An empty File stands for "the usual sample folder". A default argument can't refer to
        // the member samples directly.
        if (sampleFolderOfPreviousBank == juce::File())
            sampleFolderOfPreviousBank = samples;

        ASSERT_TRUE (sampleFolderOfPreviousBank.createDirectory().wasOk());

        {
            // The old bank goes through a real transaction instead of being written by hand,
            // because a later commit replaces just those sample files that an installation of the
            // bank is recorded to have written. The inner scope ends the transaction before the
            // user's files are added.
            Transaction t (expansionFolder, sampleFolderOfPreviousBank);
            ASSERT_TRUE (t.begin().wasOk());
            write (t.getStagedExpansionFolder().getChildFile ("info.vxi"), "old metadata");
            write (t.getStagedSampleFolder().getChildFile ("Strings.ch1"), "old samples 1");
            write (t.getStagedSampleFolder().getChildFile ("Strings.ch2"), "old samples 2");
            ASSERT_TRUE (t.commit().wasOk());
            ASSERT_TRUE (t.finish().wasOk());
        }

        // These two are written after finish, so no installation has them on record. The note goes
        // into the usual sample folder even if the bank's samples were sent elsewhere.
        write (expansionFolder.getChildFile ("UserPresets/Soft.preset"), "old preset");
        write (samples.getChildFile ("notes.txt"), "the user's own file");
    }

    /** What an extraction leaves in the staging folders. */
    void stageNewBank (Transaction& t)
    {
        // The names are chosen to cover each relation to the old bank: Strings.ch1 replaces an old
        // file, Strings.ch3 is new, and Strings.ch2 is left out and so has to stay.
        // Maps/Strings.ch1 repeats a file name one folder down, which goes wrong if files are
        // matched by name instead of by relative path.
        write (t.getStagedExpansionFolder().getChildFile ("info.vxi"), "new metadata");
        write (t.getStagedSampleFolder().getChildFile ("Strings.ch1"), "new samples 1");
        write (t.getStagedSampleFolder().getChildFile ("Strings.ch3"), "new samples 3");
        write (t.getStagedSampleFolder().getChildFile ("Maps/Strings.ch1"), "new nested samples");
    }

    std::unique_ptr<Transaction> makeTransaction (FailingOperations::Predicate failure = {})
    {
        // Stays null when no predicate is given, and the transaction then works on the disk
        // without injected failures.
        std::unique_ptr<Transaction::FileOperations> ops;

        if (failure)
            ops = std::make_unique<FailingOperations> (std::move (failure));

        return std::make_unique<Transaction> (expansionFolder, samples, std::move (ops));
    }

    // Members are initialised in the order of declaration and the paths below are derived from
    // root, so root has to stay first. The bank's name, "Strings", comes from the last part of
    // expansionFolder.
    juce::TemporaryFile root;
    juce::File expansions = root.getFile().getChildFile ("Expansions");
    juce::File expansionFolder = expansions.getChildFile ("Strings");
    juce::File samples = root.getFile().getChildFile ("Library");
};
}

//==============================================================================
TEST_F (ExpansionInstallTransactionTest, CommitInstallsTheNewBankAndFinishRemovesEverythingElse)
{
    installPreviousBank();

    auto t = makeTransaction();
    ASSERT_TRUE (t->begin().wasOk());
    stageNewBank (*t);
    ASSERT_TRUE (t->commit().wasOk());

    // Both flags are read before finish, while the previous bank still lies in the backup folders
    // that are checked below.
    EXPECT_TRUE (t->hadPreviousExpansion());
    EXPECT_TRUE (t->hadPreviousSamples());
    EXPECT_EQ (expansionFolder.getChildFile ("info.vxi").loadFileAsString(), "new metadata");
    EXPECT_EQ (samples.getChildFile ("Strings.ch1").loadFileAsString(), "new samples 1");
    EXPECT_EQ (samples.getChildFile ("Strings.ch3").loadFileAsString(), "new samples 3");
    EXPECT_EQ (samples.getChildFile ("Maps/Strings.ch1").loadFileAsString(), "new nested samples");

    // Until the new bank is known to load, the previous one is kept aside.
    EXPECT_EQ (t->getBackupFolder().getChildFile ("info.vxi").loadFileAsString(), "old metadata");
    // Only replaced samples have to be moved aside; Strings.ch2 is not in the new bank and is
    // checked in place at the end.
    EXPECT_EQ (t->getSampleBackupFolder().getChildFile ("Strings.ch1").loadFileAsString(), "old samples 1");

    // The installed expansion finds its samples in the chosen folder.
    const auto link = expansionFolder.getChildFile ("Samples").getChildFile (Transaction::linkFileName);
    EXPECT_EQ (link.loadFileAsString(), samples.getFullPathName());

    // After finish there is nothing left to undo, so destroying the transaction in the next step
    // must not bring the old bank back.
    ASSERT_TRUE (t->finish().wasOk());
    EXPECT_FALSE (t->isRollbackNeeded());
    t.reset();

    auto expected = std::map<juce::String, juce::String>();
    const auto after = snapshot (root.getFile());

    // The working folders and files of a transaction carry one of these two parts in their paths.
    // Looking for the parts anywhere in the tree covers both the expansions folder and the sample
    // folder.
    for (const auto& [path, content] : after)
        EXPECT_FALSE (path.contains (".install") || path.contains (".samples")) << path;

    // Neither file belongs to the new bank: one is left over from the old version, the other is
    // the user's. An installation replaces single files and must not empty the sample folder.
    EXPECT_EQ (samples.getChildFile ("Strings.ch2").loadFileAsString(), "old samples 2");
    EXPECT_EQ (samples.getChildFile ("notes.txt").loadFileAsString(), "the user's own file");
}

TEST_F (ExpansionInstallTransactionTest, EveryFailedInstallLeavesThePreviousBankByteForByte)
{
    // One row per way an installation can end without success. An empty failure means that the
    // disk works and run itself abandons or undoes the installation; a null run marks the row that
    // is completed in the loop below.
    struct Case
    {
        const char* stage;
        bool withPreviousBank;
        FailingOperations::Predicate failure;
        std::function<void (ExpansionInstallTransactionTest&, Transaction&)> run;
    };

    const auto isTarget = [] (juce::File folder)
    {
        // The folder is captured by value, since the returned predicate outlives this call.
        return [folder] (FailingOperations::Kind k, const juce::File&, const juce::File& target)
        {
            return k == FailingOperations::Move && target == folder;
        };
    };

    // Expects the commit to fail but doesn't undo anything itself, so whatever the commit leaves
    // behind has to be gone once the transaction is destroyed.
    const auto stageAndCommit = [] (ExpansionInstallTransactionTest& f, Transaction& t)
    {
        f.stageNewBank (t);
        EXPECT_TRUE (t.commit().failed());
    };

    // The conditions pick one exact step. For Strings.ch3, paths with ".samples" are excluded so
    // that the move into the sample folder fails and not one between working folders. The first
    // journal row counts writes of transaction.txt: the first belongs to begin, so ++n == 2 hits
    // the first write of the commit. The && keeps other writes out of the count. The second
    // journal row waits until the "staged" folder beside the journal is gone, which is when the
    // new expansion has already been moved into place.
    const Case cases[] = {
        { "extraction cancelled half-way", true, {}, [] (ExpansionInstallTransactionTest& f, Transaction& t)
          {
              // Nothing is committed, so the destructor alone has to remove the half-filled
              // staging folders.
              write (t.getStagedSampleFolder().getChildFile ("Strings.ch1"), "partial");
              juce::ignoreUnused (f);
          } },
        { "header does not match", true, {}, [] (ExpansionInstallTransactionTest& f, Transaction& t)
          {
              f.stageNewBank (t);
              // stageNewBank writes no header.dat, so the check reports missing metadata. failWith
              // returns that text unchanged because the undo succeeds; if it failed, the reason
              // would be appended.
              const auto header = ExpansionArchiveHeader::check (t.getStagedSampleFolder().getChildFile ("header.dat"), f.expansionFolder);
              EXPECT_EQ (t.failWith (header.getErrorMessage()).getErrorMessage(), juce::String (ExpansionArchiveHeader::missingMetadataText));
          } },
        { "second sample cannot be moved in", true,
          [] (FailingOperations::Kind k, const juce::File&, const juce::File& target)
          { return k == FailingOperations::Move && target.getFileName() == "Strings.ch3" && ! target.getFullPathName().contains (".samples"); },
          stageAndCommit },
        { "previous sample cannot be moved aside", true,
          [] (FailingOperations::Kind k, const juce::File& source, const juce::File&)
          { return k == FailingOperations::Move && source.getFullPathName().endsWith ("Library/Strings.ch1"); },
          stageAndCommit },
        { "previous expansion cannot be moved aside", true,
          [] (FailingOperations::Kind k, const juce::File& source, const juce::File& target)
          { return k == FailingOperations::Move && source.getFileName() == "Strings" && target.getFileName() == "backup"; },
          stageAndCommit },
        { "new expansion cannot be moved in", true, nullptr, nullptr },
        { "a preset added to the expansion cannot be copied into the new one", true,
          [] (FailingOperations::Kind k, const juce::File&, const juce::File&) { return k == FailingOperations::Copy; },
          stageAndCommit },
        { "journal cannot record the start of the commit", true,
          [n = 0] (FailingOperations::Kind k, const juce::File& f, const juce::File&) mutable
          { return k == FailingOperations::WriteText && f.getFileName() == "transaction.txt" && ++n == 2; },
          stageAndCommit },
        { "journal cannot be written at commit", true,
          [] (FailingOperations::Kind k, const juce::File& f, const juce::File&)
          { return k == FailingOperations::WriteText && f.getFileName() == "transaction.txt" && f.getSiblingFile ("staged").exists() == false; },
          stageAndCommit },
        { "installed bank does not load", true, {}, [] (ExpansionInstallTransactionTest& f, Transaction& t)
          {
              f.stageNewBank (t);
              ASSERT_TRUE (t.commit().wasOk());
              // A commit that succeeded can still be undone as long as finish has not been called.
              EXPECT_TRUE (t.restorePreviousBank().wasOk());
          } },
        { "job ends after commit without finishing", true, {}, [] (ExpansionInstallTransactionTest& f, Transaction& t)
          {
              // Leaves a committed transaction without finish or restore. Its destructor has to
              // treat that as a failure and bring the old bank back, so a caller that returns
              // early can't leave an unconfirmed bank installed.
              f.stageNewBank (t);
              ASSERT_TRUE (t.commit().wasOk());
          } },
        { "first install does not load", false, {}, [] (ExpansionInstallTransactionTest& f, Transaction& t)
          {
              f.stageNewBank (t);
              ASSERT_TRUE (t.commit().wasOk());
              // Without a previous bank there is nothing to put back, and the undo has to remove
              // the new files, including the expansion folder itself.
              EXPECT_FALSE (t.hadPreviousExpansion());
              EXPECT_TRUE (t.restorePreviousBank().wasOk());
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stage);

        // All rows share one fixture, so both folders are emptied first. Otherwise files from one
        // row would turn up in the next one's snapshot.
        expansions.deleteRecursively();
        samples.deleteRecursively();
        expansions.createDirectory();
        samples.createDirectory();

        if (c.withPreviousBank)
            installPreviousBank();

        const auto before = snapshot (root.getFile());

        // Copies, because the row is const and one of them still has to be completed. Copying also
        // gives a counting predicate a fresh counter.
        auto failure = c.failure;
        auto run = c.run;

        if (run == nullptr) // the staged expansion cannot replace the previous one
        {
            // Putting the old expansion back is a move to this same folder. The default of failing
            // just once matters here: the move of the new expansion fails, and the later move of
            // the old one works.
            failure = isTarget (expansionFolder);
            run = [] (ExpansionInstallTransactionTest& f, Transaction& t)
            {
                f.stageNewBank (t);
                const auto r = t.commit();
                // The message has to match exactly. Any text about a failed undo after it would
                // break the comparison.
                EXPECT_EQ (r.getErrorMessage(), juce::String (Transaction::installExpansionFailedText));
            };
        }

        {
            // The scope destroys the transaction before the snapshot below, so the cleanup of its
            // destructor is part of what is compared.
            auto t = makeTransaction (failure);
            ASSERT_TRUE (t->begin().wasOk());
            run (*this, *t);
        }

        EXPECT_EQ (snapshot (root.getFile()), before);
    }
}

TEST_F (ExpansionInstallTransactionTest, FailedRollbackKeepsTheBackupAndTheJournal)
{
    struct Case
    {
        const char* what;
        // A plain function pointer holds only lambdas without captures, which is why the expansion
        // folder is passed in as an argument.
        bool (*fails) (const juce::File& source, const juce::File& target, const juce::File& expansionFolder);
        juce::String expectedRollbackText;
    };

    // In the first row the new expansion leaves but the old one can't take its place, which gives
    // one message. In the second the new one can't be moved out, so its place stays taken and the
    // old one can't return either: both messages appear, joined by a space.
    const Case cases[] = {
        { "previous expansion cannot come back",
          [] (const juce::File&, const juce::File& target, const juce::File& e) { return target == e; },
          Transaction::restoreExpansionFailedText },
        { "new expansion cannot leave",
          [] (const juce::File& source, const juce::File&, const juce::File& e) { return source == e; },
          juce::String (Transaction::removeNewFilesFailedText) + " " + Transaction::restoreExpansionFailedText },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        root.getFile().deleteRecursively();
        samples.createDirectory();
        expansions.createDirectory();
        installPreviousBank();

        // Commit moves folders to and from the same paths as the undo. The switch stays off until
        // the commit is done, so that the fault hits the undo alone. The predicate captures it by
        // reference and sees the later change.
        auto rollbackFails = false;
        auto ops = std::make_unique<FailingOperations> ([&] (FailingOperations::Kind k, const juce::File& s, const juce::File& t)
        {
            return rollbackFails && k == FailingOperations::Move && c.fails (s, t, expansionFolder);
        });

        ops->onlyOnce = false; // the disk stays broken, also for the rollback of the destructor
        auto t = std::make_unique<Transaction> (expansionFolder, samples, std::move (ops));

        ASSERT_TRUE (t->begin().wasOk());
        stageNewBank (*t);
        ASSERT_TRUE (t->commit().wasOk());

        rollbackFails = true;
        // The caller's message comes first and the undo's failures are appended, so the original
        // cause is not lost.
        const auto r = t->failWith ("The installed instrument could not be loaded.");

        EXPECT_EQ (r.getErrorMessage(), "The installed instrument could not be loaded. " + c.expectedRollbackText);
        // Still true after the failed attempt, which makes the destructor try once more instead of
        // deleting the backup.
        EXPECT_TRUE (t->isRollbackNeeded());

        // Both paths are copied out now, as the object that knows them is destroyed before the
        // files are checked.
        const auto backup = t->getBackupFolder();
        const auto journal = t->getJournalFile();
        t.reset();

        // Nothing of the previous bank is lost: its metadata waits in the backup, named in the journal.
        EXPECT_EQ (backup.getChildFile ("info.vxi").loadFileAsString(), "old metadata");
        EXPECT_EQ (backup.getChildFile ("UserPresets/Soft.preset").loadFileAsString(), "old preset");
        EXPECT_TRUE (journal.loadFileAsString().contains (backup.getFullPathName()));
        // The samples are back although the expansion is not: one failed step must not stop the
        // undo from restoring the rest.
        EXPECT_EQ (samples.getChildFile ("Strings.ch1").loadFileAsString(), "old samples 1");

        // A new installation of the same bank does not clear that backup while the disk
        // still can't bring it back...
        auto broken = std::make_unique<FailingOperations> ([&] (FailingOperations::Kind k, const juce::File& s, const juce::File& target)
        {
            return k == FailingOperations::Move && c.fails (s, target, expansionFolder);
        });

        // This fault needs no switch. It has to be present from the start, because begin itself
        // now tries to undo the earlier installation.
        broken->onlyOnce = false;
        auto next = std::make_unique<Transaction> (expansionFolder, samples, std::move (broken));
        EXPECT_TRUE (next->begin().getErrorMessage().startsWith (Transaction::interruptedInstallText));
        // Destroyed before the check, so that the backup is shown to survive the refused
        // transaction's destructor too. It also has to be gone before another transaction for the
        // same bank begins.
        next.reset();
        EXPECT_TRUE (backup.getChildFile ("info.vxi").existsAsFile());

        // ...and once it can, the previous bank comes back first and installing works again.
        next = makeTransaction();
        // A successful begin implies that the leftover was undone first; the two checks below find
        // the old bank in place before anything new is staged.
        EXPECT_TRUE (next->begin().wasOk());
        EXPECT_EQ (expansionFolder.getChildFile ("info.vxi").loadFileAsString(), "old metadata");
        EXPECT_EQ (expansionFolder.getChildFile ("UserPresets/Soft.preset").loadFileAsString(), "old preset");
    }
}

TEST_F (ExpansionInstallTransactionTest, JournalRecordsTheStateAndWhereThePreviousBankIs)
{
    installPreviousBank();
    auto t = makeTransaction();

    ASSERT_TRUE (t->begin().wasOk());
    // The string is a copy of the file at this moment, so it is read again after the commit has
    // rewritten the journal.
    auto journal = t->getJournalFile().loadFileAsString();
    EXPECT_TRUE (journal.contains ("state: staged"));
    // Both folders are on record before anything has moved, so an undo after a crash knows where
    // the bank belongs without asking the caller.
    EXPECT_TRUE (journal.contains (expansionFolder.getFullPathName()));
    EXPECT_TRUE (journal.contains (samples.getFullPathName()));

    stageNewBank (*t);
    ASSERT_TRUE (t->commit().wasOk());
    journal = t->getJournalFile().loadFileAsString();
    EXPECT_TRUE (journal.contains ("state: committed"));
    EXPECT_TRUE (journal.contains ("hadExpansion: 1"));
    EXPECT_TRUE (journal.contains ("hadSamples: 1"));
}

TEST_F (ExpansionInstallTransactionTest, BeginRefusesFoldersItCannotInstallIntoSafely)
{
    // The bank has to be there so that its UserPresets folder exists. Otherwise that row could be
    // refused for a missing folder instead of for nesting.
    installPreviousBank();

    struct Case
    {
        juce::File expansionFolder;
        juce::File sampleFolder;
        const char* expectedError;
    };

    // A leading or trailing dot in the bank's name is refused, as is a sample folder that doesn't
    // exist. The last three rows cover nesting: the same folder twice, the samples inside the
    // expansion and the expansion inside the samples.
    const Case cases[] = {
        { expansions.getChildFile (".Strings"), samples, Transaction::unsafeNameText },
        { expansions.getChildFile ("Strings."), samples, Transaction::unsafeNameText },
        { expansionFolder, samples.getChildFile ("missing"), Transaction::missingSampleFolderText },
        { expansionFolder, expansionFolder, Transaction::nestedFoldersText },
        { expansionFolder, expansionFolder.getChildFile ("UserPresets"), Transaction::nestedFoldersText },
        { samples.getChildFile ("Strings"), samples, Transaction::nestedFoldersText },
    };

    const auto before = snapshot (root.getFile());

    for (const auto& c : cases)
    {
        Transaction t (c.expansionFolder, c.sampleFolder);
        EXPECT_EQ (t.begin().getErrorMessage(), juce::String (c.expectedError)) << c.expansionFolder.getFullPathName();
        // A refused begin has changed nothing, so it must not leave an undo pending that would run
        // against folders the transaction rejected.
        EXPECT_FALSE (t.isRollbackNeeded());
    }

    EXPECT_EQ (snapshot (root.getFile()), before);
}

TEST_F (ExpansionInstallTransactionTest, AFolderOfTheUsersWhereTheBankHasAFileFailsTheCommitAndStays)
{
    installPreviousBank();
    // Creating the file makes Strings.ch3 a folder, at the path where the new bank has a sample
    // file. Moving it aside would take the user's mine.txt along.
    write (samples.getChildFile ("Strings.ch3/mine.txt"), "the user's folder");
    const auto before = snapshot (root.getFile());

    auto t = makeTransaction();
    ASSERT_TRUE (t->begin().wasOk());
    stageNewBank (*t);

    const auto r = t->commit();
    // The text ends with the path relative to the sample folder, so the user can find what is in
    // the way.
    EXPECT_EQ (r.getErrorMessage(), juce::String (Transaction::folderInTheWayText) + "Strings.ch3");
    // After a failed commit finish has nothing to confirm and still reports success, so callers
    // may call it on either path.
    EXPECT_TRUE (t->finish().wasOk());
    t.reset();

    EXPECT_EQ (snapshot (root.getFile()), before);
}

TEST_F (ExpansionInstallTransactionTest, AFileNoInstallationOfTheBankWroteFailsTheCommitAndStays)
{
    struct Case
    {
        const char* what;
        std::function<void (ExpansionInstallTransactionTest&)> arrange;
        const char* pathInTheWay;
    };

    const Case cases[] = {
        { "a file of the user's where the new bank has a new file",
          [] (ExpansionInstallTransactionTest& f)
          {
              // The old bank wrote Strings.ch1 and Strings.ch2, so a Strings.ch3 found here can't
              // be its own.
              f.installPreviousBank();
              write (f.samples.getChildFile ("Strings.ch3"), "the user's file");
          },
          "Strings.ch3" },
        { "a file of the user's named like a bank file that was installed into another folder",
          [] (ExpansionInstallTransactionTest& f)
          {
              // The record of the old bank counts for the folder it was installed into.
              // Strings.ch1 is on record below Elsewhere, and the file with the same relative path
              // in the usual folder is still the user's.
              f.installPreviousBank (f.root.getFile().getChildFile ("Elsewhere"));
              write (f.samples.getChildFile ("Strings.ch1"), "the user's file");
          },
          "Strings.ch1" },
        { "a previous bank that came without a record of its files",
          [] (ExpansionInstallTransactionTest& f)
          {
              // Both files are written directly, without a transaction, so there is no record. The
              // bank's own sample then counts as a foreign file, as nothing tells the two apart.
              write (f.expansionFolder.getChildFile ("info.vxi"), "old metadata");
              write (f.samples.getChildFile ("Strings.ch1"), "copied by hand");
          },
          "Strings.ch1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The whole root is cleared and not just the two folders, because one row also creates
        // Elsewhere beside them. createDirectory creates missing parents, so the root comes back
        // with its first child.
        root.getFile().deleteRecursively();
        expansions.createDirectory();
        samples.createDirectory();
        c.arrange (*this);
        const auto before = snapshot (root.getFile());

        auto t = makeTransaction();
        ASSERT_TRUE (t->begin().wasOk());
        stageNewBank (*t);

        EXPECT_EQ (t->commit().getErrorMessage(), juce::String (Transaction::fileInTheWayText) + c.pathInTheWay);
        EXPECT_TRUE (t->finish().wasOk());
        t.reset();

        EXPECT_EQ (snapshot (root.getFile()), before);
    }
}

TEST_F (ExpansionInstallTransactionTest, AFileThatAnOlderInstallationOfTheBankWroteCanBeReplacedLater)
{
    // The previous bank wrote Strings.ch1 and Strings.ch2; the next version leaves out
    // Strings.ch2 (which stays), and the one after brings it back.
    installPreviousBank();

    // Uses EXPECT and not ASSERT, since the lambda returns a Result and the plain return inside
    // the ASSERT macros would not compile here.
    const auto install = [this] (const juce::StringArray& names, const juce::String& content)
    {
        auto t = makeTransaction();
        EXPECT_TRUE (t->begin().wasOk());
        write (t->getStagedExpansionFolder().getChildFile ("info.vxi"), content);

        for (const auto& n : names)
            write (t->getStagedSampleFolder().getChildFile (n), content);

        const auto r = t->commit();
        EXPECT_TRUE (t->finish().wasOk());
        return r;
    };

    ASSERT_TRUE (install ({ "Strings.ch1" }, "version 2").wasOk());
    EXPECT_EQ (samples.getChildFile ("Strings.ch2").loadFileAsString(), "old samples 2");

    // Version 2 did not write Strings.ch2, yet the file has to stay on record as the bank's. If
    // each installation recorded just its own files, this commit would take Strings.ch2 for the
    // user's and fail.
    const auto r = install ({ "Strings.ch1", "Strings.ch2" }, "version 3");
    EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
    EXPECT_EQ (samples.getChildFile ("Strings.ch2").loadFileAsString(), "version 3");
    EXPECT_EQ (samples.getChildFile ("notes.txt").loadFileAsString(), "the user's own file");
}

TEST_F (ExpansionInstallTransactionTest, FilesAddedToTheExpansionFolderAreKeptByTheNewBank)
{
    installPreviousBank();

    {
        auto t = makeTransaction();
        ASSERT_TRUE (t->begin().wasOk());
        stageNewBank (*t);
        ASSERT_TRUE (t->commit().wasOk());
        ASSERT_TRUE (t->finish().wasOk());
    }

    EXPECT_EQ (expansionFolder.getChildFile ("info.vxi").loadFileAsString(), "new metadata");
    // The preset was in the old expansion folder, which was replaced as a whole. It survives
    // because the commit copies files that the bank did not bring into the new folder.
    EXPECT_EQ (expansionFolder.getChildFile ("UserPresets/Soft.preset").loadFileAsString(), "old preset");

    // A bank that brings a file of the same name can't be installed over it.
    const auto before = snapshot (root.getFile());

    auto t = makeTransaction();
    ASSERT_TRUE (t->begin().wasOk());
    stageNewBank (*t);
    // The staged bank now has a file at the path of the user's preset. Keeping one would lose the
    // other, so the commit has to refuse.
    write (t->getStagedExpansionFolder().getChildFile ("UserPresets/Soft.preset"), "the bank's preset");

    EXPECT_EQ (t->commit().getErrorMessage(), juce::String (Transaction::usersFileInTheWayText) + "UserPresets/Soft.preset");
    // There is no call to finish on this path; the destructor removes the staging folders.
    t.reset();
    EXPECT_EQ (snapshot (root.getFile()), before);
}

TEST_F (ExpansionInstallTransactionTest, LinksAndFoldersAddedToTheExpansionFolderAreKeptAsTheyWere)
{
    installPreviousBank();

    // The user keeps presets elsewhere and links them in; one link points nowhere any more.
    const auto elsewhere = root.getFile().getChildFile ("Elsewhere");
    write (elsewhere.getChildFile ("Presets/Warm.preset"), "linked preset");
    write (elsewhere.getChildFile ("Favourite.preset"), "linked file");

    // The target is kept as text and not as a File, because one of them is relative and has to be
    // compared exactly as it was written.
    struct Link { const char* path; juce::String target; };

    // Covers a link to a folder, one to a file, one with a relative target and one whose target
    // doesn't exist. A check with exists() follows the link and would overlook the last one.
    const Link links[] = {
        { "Linked Presets", elsewhere.getChildFile ("Presets").getFullPathName() },
        { "UserPresets/Favourite.preset", elsewhere.getChildFile ("Favourite.preset").getFullPathName() },
        { "UserPresets/Relative.preset", "Soft.preset" },
        { "Gone.preset", elsewhere.getChildFile ("Gone.preset").getFullPathName() },
    };

    for (const auto& l : links)
        ASSERT_TRUE (juce::File::createSymbolicLink (expansionFolder.getChildFile (l.path), l.target, false));

    // An empty folder is lost by a copy that goes through files alone.
    ASSERT_TRUE (expansionFolder.getChildFile ("UserPresets/Empty Category").createDirectory().wasOk());
    // Taken so that the link targets can be checked as well: removing the old expansion must
    // delete the links and not what they point to.
    const auto elsewhereBefore = snapshot (elsewhere);

    {
        auto t = makeTransaction();
        ASSERT_TRUE (t->begin().wasOk());
        stageNewBank (*t);
        ASSERT_TRUE (t->commit().wasOk());
        ASSERT_TRUE (t->finish().wasOk());
    }

    EXPECT_EQ (expansionFolder.getChildFile ("info.vxi").loadFileAsString(), "new metadata");

    for (const auto& l : links)
    {
        SCOPED_TRACE (l.path);
        const auto f = expansionFolder.getChildFile (l.path);
        EXPECT_TRUE (f.isSymbolicLink());
        // Compares the raw text of the link. "Soft.preset" has to stay relative, since an absolute
        // path could end up pointing into a backup folder that is later deleted.
        EXPECT_EQ (f.getNativeLinkedTarget(), l.target);
    }

    EXPECT_TRUE (expansionFolder.getChildFile ("UserPresets/Empty Category").isDirectory());
    EXPECT_EQ (expansionFolder.getChildFile ("UserPresets/Soft.preset").loadFileAsString(), "old preset");
    EXPECT_EQ (snapshot (elsewhere), elsewhereBefore);
}

TEST_F (ExpansionInstallTransactionTest, ASampleFolderThatLinksToAnotherDiskIsNeverCopiedInPieces)
{
    // A sub-folder of the sample folder that the user linked to another disk: moving into
    // or out of it is no rename, and a copy can be cut short by a full disk.
    const juce::File otherDisk ("/dev/shm");

    if (! otherDisk.isDirectory())
        GTEST_SKIP() << "no second file system";

    // The temporary name is created beside the given file, so this folder is on the second file
    // system while root is not.
    const juce::TemporaryFile otherRoot (otherDisk.getChildFile ("orvo_other_disk"));
    const auto maps = otherRoot.getFile().getChildFile ("Maps");

    // Both versions have the same size, so a mix-up shows in the bytes and not in the length. A
    // block of 20000 bytes can also be cut short part-way, which a few words of text would hardly
    // show.
    const auto oldSamples = orvo::testing::makeDistinctBytes (20000, 1);
    const auto newSamples = orvo::testing::makeDistinctBytes (20000, 2);

    const auto stage = [] (Transaction& t, const juce::String& metadata, const juce::MemoryBlock& data)
    {
        write (t.getStagedExpansionFolder().getChildFile ("info.vxi"), metadata);
        ASSERT_TRUE (t.getStagedSampleFolder().getChildFile ("Maps").createDirectory().wasOk());
        ASSERT_TRUE (t.getStagedSampleFolder().getChildFile ("Maps/Strings.ch1").replaceWithData (data.getData(), data.getSize()));
    };

    {
        // The first installation writes Maps as an ordinary folder, so that Maps/Strings.ch1 is on
        // record as the bank's when it is replaced through the link later.
        Transaction t (expansionFolder, samples);
        ASSERT_TRUE (t.begin().wasOk());
        stage (t, "old metadata", oldSamples);
        ASSERT_TRUE (t.commit().wasOk());
        ASSERT_TRUE (t.finish().wasOk());
    }

    // The user moves the bank's sub-folder to the other disk and links it in.
    ASSERT_TRUE (samples.getChildFile ("Maps").copyDirectoryTo (maps));
    // The folder has to go before the link can take its name, as the link is created without
    // permission to overwrite.
    ASSERT_TRUE (samples.getChildFile ("Maps").deleteRecursively());
    ASSERT_TRUE (juce::File::createSymbolicLink (samples.getChildFile ("Maps"), maps.getFullPathName(), false));

    const auto before = snapshot (root.getFile());
    // The other disk gets its own snapshot, so its content is compared on its own path and not
    // just through the link.
    const auto otherBefore = snapshot (maps);

    {
        Transaction t (expansionFolder, samples);
        ASSERT_TRUE (t.begin().wasOk());
        stage (t, "new metadata", newSamples);

        // Declared outside the inner scope so that the result outlives the full disk; a Result has
        // no public default constructor and needs a start value.
        juce::Result r = juce::Result::ok();

        {
            // Covers the commit alone. The rollback below and the undo by the destructor run after
            // this scope, with room on the disk again.
            const orvo::testing::ScopedFullDisk fullDisk (4096);
            r = t.commit();
        }

        // Either outcome is allowed: the commit may refuse or may succeed. What is ruled out is
        // success with a sample that was cut short.
        if (r.wasOk())
        {
            // Installed: then every byte of the new samples must be there.
            juce::MemoryBlock installed;
            maps.getChildFile ("Strings.ch1").loadFileAsData (installed);
            EXPECT_EQ (installed, newSamples);
            // Undone explicitly, so that the checks after this block hold for both outcomes.
            ASSERT_TRUE (t.rollback().wasOk());
        }
    }

    // Whether installed and undone or refused: the previous samples are there whole.
    juce::MemoryBlock previous;
    maps.getChildFile ("Strings.ch1").loadFileAsData (previous);
    EXPECT_EQ (previous, oldSamples);
    EXPECT_EQ (snapshot (maps), otherBefore);
    EXPECT_EQ (snapshot (root.getFile()), before);
}

TEST_F (ExpansionInstallTransactionTest, AnInterruptedInstallIsKeptUntilItsSampleFolderIsThereAgain)
{
    installPreviousBank();
    const auto before = snapshot (root.getFile());

    // The program ends right after the first previous sample was moved aside.
    {
        // Declared before the operations and the transaction, because the predicate refers to it
        // and is still called from the transaction's destructor.
        auto ended = false;
        auto ops = std::make_unique<FailingOperations> ([&ended] (FailingOperations::Kind k, const juce::File&, const juce::File& target)
        {
            if (ended)
                return true;

            // The move into the backup folder is itself let through, as the predicate returns
            // false for it. Every operation after that fails, which leaves the disk as a killed
            // program would.
            ended = k == FailingOperations::Move && target.getParentDirectory().getFileName() == Transaction::backupFolderName;
            return false;
        });

        // With the default, one failure would be followed by a working disk, and the transaction
        // would undo itself instead of leaving an interrupted state.
        ops->onlyOnce = false;
        Transaction t (expansionFolder, samples, std::move (ops));
        ASSERT_TRUE (t.begin().wasOk());
        stageNewBank (t);
        EXPECT_TRUE (t.commit().failed());
        // Shows that the chosen move really took place. Without this check the test could pass on
        // a commit that failed earlier for another reason.
        ASSERT_TRUE (ended);
    }

    ASSERT_FALSE (samples.getChildFile ("Strings.ch1").exists());

    // The drive with the sample folder is away; an installation into another folder waits.
    const auto unplugged = root.getFile().getSiblingFile (root.getFile().getFileName() + "-unplugged");
    // Renamed to a path beside the root, so the sample folder is missing just as it would be with
    // its drive unplugged, and can be put back later.
    ASSERT_TRUE (samples.moveFileTo (unplugged));

    juce::TemporaryFile otherLibrary;
    ASSERT_TRUE (otherLibrary.getFile().createDirectory().wasOk());

    {
        Transaction other (expansionFolder, otherLibrary.getFile());
        // The interrupted installation belongs to the expansion folder, so another sample folder
        // doesn't get around it. Going on would risk the backup that is still needed to restore
        // the first one.
        EXPECT_TRUE (other.begin().getErrorMessage().startsWith (Transaction::interruptedInstallText));
    }

    // Once it is back, the previous bank is whole again and installing works.
    ASSERT_TRUE (unplugged.moveFileTo (samples));

    {
        Transaction next (expansionFolder, samples);
        // begin puts the moved sample back before it stages anything. The destructor then removes
        // the new staging folders, so the tree equals the first snapshot.
        EXPECT_TRUE (next.begin().wasOk());
    }

    EXPECT_EQ (snapshot (root.getFile()), before);
}

TEST_F (ExpansionInstallTransactionTest, AJournalNamingFilesTooDeepToWalkIsUndoneWithoutOverflowingTheStack)
{
    installPreviousBank();
    const auto before = snapshot (root.getFile());
    juce::File journal;

    // The program ends right after the first previous sample was moved aside.
    {
        auto ended = false;
        auto ops = std::make_unique<FailingOperations> ([&ended] (FailingOperations::Kind k, const juce::File&, const juce::File& target)
        {
            if (ended)
                return true;

            ended = k == FailingOperations::Move && target.getParentDirectory().getFileName() == Transaction::backupFolderName;
            return false;
        });

        ops->onlyOnce = false;
        Transaction t (expansionFolder, samples, std::move (ops));
        ASSERT_TRUE (t.begin().wasOk());
        stageNewBank (t);
        EXPECT_TRUE (t.commit().failed());
        ASSERT_TRUE (ended);
        // The journal's path is copied out while the transaction exists; the file itself stays on
        // the disk, as the destructor can delete nothing any more.
        journal = t.getJournalFile();
    }

    // The journal is a file on the disk: a name 25,000 folders deep in it took one stack frame
    // per folder in each folder check of the undo.
    juce::String deep;

    // Adds two characters per folder, so the path grows to 50,000 characters.
    for (int i = 0; i < 25000; ++i)
        deep << "a/";

    // The lines are appended to a genuine journal, so its real entries still have to be undone
    // while the two deep paths, which exist nowhere, are passed over.
    ASSERT_TRUE (journal.appendText ("\nfile: " + deep + "x.ch1\nfolder: " + deep + "\n"));

    // On a worker's stack of 512 KiB, as an installation runs: a walk of one frame per folder
    // does not fit in it.
    struct Recovery : juce::Thread
    {
        // 512 * 1024 bytes shared by 25,000 nested calls leaves about 20 bytes for each, less than
        // a stack frame with any locals needs. On the larger stack of a main thread such a
        // recursion might go unnoticed.
        Recovery (const juce::File& e, const juce::File& s) : juce::Thread ("recovery", 512 * 1024), expansion (e), sampleFolder (s) {}

        void run() override
        {
            Transaction next (expansion, sampleFolder);
            ok = next.begin().wasOk();
        }

        juce::File expansion, sampleFolder;
        // Written by the worker and read by the test's thread. It starts as false, so a run that
        // doesn't get to the end of begin counts as failed.
        std::atomic<bool> ok { false };
    };

    Recovery recovery (expansionFolder, samples);
    ASSERT_TRUE (recovery.startThread());
    // The limit of 60,000 milliseconds turns a walk that doesn't end into a failed test instead of
    // a hanging one.
    ASSERT_TRUE (recovery.waitForThreadToExit (60000));
    EXPECT_TRUE (recovery.ok);

    EXPECT_EQ (snapshot (root.getFile()), before);
}

TEST_F (ExpansionInstallTransactionTest, AnInstallInterruptedBeforeItsCommitDoesNotWaitForItsSampleFolder)
{
    installPreviousBank();
    const auto before = snapshot (root.getFile());

    // The program ends while the archive is extracted into a new sample folder, which the
    // user then deletes: nothing of the previous bank had moved.
    const auto fresh = root.getFile().getChildFile ("Fresh");
    ASSERT_TRUE (fresh.createDirectory().wasOk());

    {
        auto ended = false;
        // The predicate just returns the switch, so begin works normally and everything after the
        // switch is set fails.
        auto ops = std::make_unique<FailingOperations> ([&ended] (FailingOperations::Kind, const juce::File&, const juce::File&) { return ended; });
        ops->onlyOnce = false;

        Transaction t (expansionFolder, fresh, std::move (ops));
        ASSERT_TRUE (t.begin().wasOk());
        stageNewBank (t);
        // Set after staging and before the scope ends. The destructor then can't clean up, and the
        // staged files and the journal stay behind as after a crash.
        ended = true;
    }

    ASSERT_TRUE (fresh.deleteRecursively());

    {
        Transaction next (expansionFolder, samples);
        // The interrupted transaction had got no further than staging, so the missing folder holds
        // nothing that the old bank needs. Waiting for it would block the bank for good, as the
        // user deleted it on purpose.
        EXPECT_TRUE (next.begin().wasOk());
    }

    EXPECT_EQ (snapshot (root.getFile()), before);
}

TEST_F (ExpansionInstallTransactionTest, ASecondInstallOfTheBankIsRefusedWhileOneIsRunning)
{
    installPreviousBank();

    auto first = makeTransaction();
    ASSERT_TRUE (first->begin().wasOk());
    stageNewBank (*first);
    // Includes the working folders of the running installation, which the refused one must not
    // touch.
    const auto staged = snapshot (root.getFile());

    {
        // The scope runs the second transaction's destructor before the comparison. It must not
        // clear staging folders that belong to the first, although both use the same paths.
        auto second = makeTransaction();
        EXPECT_TRUE (second->begin().failed());
    }

    // The running one's staged bank is untouched and installs whole.
    EXPECT_EQ (snapshot (root.getFile()), staged);
    ASSERT_TRUE (first->commit().wasOk());
    ASSERT_TRUE (first->finish().wasOk());
    first.reset();

    EXPECT_EQ (expansionFolder.getChildFile ("info.vxi").loadFileAsString(), "new metadata");
    EXPECT_EQ (samples.getChildFile ("Maps/Strings.ch1").loadFileAsString(), "new nested samples");

    auto third = makeTransaction();
    // The refusal ends with the first transaction; a lock left behind would block the bank from
    // then on.
    EXPECT_TRUE (third->begin().wasOk());
}

TEST_F (ExpansionInstallTransactionTest, AnInstallInterruptedAtAnyStepIsUndoneAtTheNextStart)
{
    /** The program ends before the n-th disk operation: from then on nothing changes on disk. */
    struct CrashingOperations  : public Transaction::FileOperations
    {
        // The counter belongs to the caller, because the transaction owns this object and destroys
        // it along with itself.
        explicit CrashingOperations (int n, int& counter) : crashAt (n), count (counter) {}

        // Counts the call and then compares, so with crashAt = 3 the first and second operation
        // run, and the third and all later ones fail. With crashAt = 1 nothing reaches the disk.
        bool alive()                                                        { return ++count < crashAt; }
        bool createDirectory (const juce::File& f) override                 { return alive() && FileOperations::createDirectory (f); }
        bool move (const juce::File& s, const juce::File& t) override       { return alive() && FileOperations::move (s, t); }
        bool deleteRecursively (const juce::File& f) override               { return alive() && FileOperations::deleteRecursively (f); }
        bool writeText (const juce::File& f, const juce::String& text) override { return alive() && FileOperations::writeText (f, text); }
        bool copy (const juce::File& s, const juce::File& t) override       { return alive() && FileOperations::copy (s, t); }

        int crashAt;
        int& count;
    };

    const auto install = [this] (int crashAt)
    {
        // Has to be declared before the transaction, whose destructor still counts its operations
        // here. The returned value is copied before that destructor runs, so cleanup work is not
        // included.
        int count = 0;
        Transaction t (expansionFolder, samples, std::make_unique<CrashingOperations> (crashAt, count));

        if (t.begin().wasOk())
        {
            stageNewBank (t);

            if (t.commit().wasOk())
                t.finish();
        }

        return count;
    };

    struct Case
    {
        const char* what;
        bool usersFileInTheWay;
    };

    const Case cases[] = {
        { "nothing of the user's in the way", false },
        { "a file of the user's where the new bank has a file", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Rebuilds the same starting point for each crash, as the snapshots are compared with a
        // single one taken before the loop.
        const auto reset = [this, &c]
        {
            expansions.deleteRecursively();
            samples.deleteRecursively();
            expansions.createDirectory();
            samples.createDirectory();
            installPreviousBank();

            if (c.usersFileInTheWay)
                write (samples.getChildFile ("Strings.ch3"), "the user's file with a bank's name");
        };

        reset();
        const auto before = snapshot (root.getFile());
        // With this limit no operation is cut off, so the run both counts the operations and shows
        // the end state of an undisturbed installation.
        const auto numOperations = install (std::numeric_limits<int>::max());
        const auto installed = snapshot (root.getFile());

        // A file of the user's in the way refuses the whole bank.
        ASSERT_EQ (installed == before, c.usersFileInTheWay);
        // Guards the loop below: if the operations were no longer routed through the counting
        // class, the count would drop and the loop would pass without testing much.
        ASSERT_GT (numOperations, c.usersFileInTheWay ? 3 : 10);

        auto numRestored = 0;

        // Goes from a crash before the first operation to one before the last, so each operation
        // of the counted run is the first to fail once.
        for (int crashAt = 1; crashAt <= numOperations; ++crashAt)
        {
            SCOPED_TRACE (crashAt);
            reset();
            install (crashAt);

            // The next start: a new installation of the bank undoes the interrupted one first.
            {
                // Destroyed before the snapshot, so its own staging folders don't appear in it.
                Transaction next (expansionFolder, samples);
                EXPECT_TRUE (next.begin().wasOk());
            }

            const auto after = snapshot (root.getFile());
            // Just the two complete states are allowed; a mixture of old and new files equals
            // neither. If the user's file is in the way, both states are the same.
            EXPECT_TRUE (after == before || after == installed);
            numRestored += after == before ? 1 : 0;
        }

        // Only a crash after the new bank was confirmed keeps it.
        EXPECT_GT (numRestored, numOperations / 2);
    }
}

TEST_F (ExpansionInstallTransactionTest, FailedBeginLeavesNothingBehind)
{
    installPreviousBank();
    const auto before = snapshot (root.getFile());

    // Each row fails the first operation of its kind, so begin stops at its earliest folder or
    // text file.
    struct Case
    {
        FailingOperations::Kind kind;
        const char* expectedError;
    };

    const Case cases[] = {
        { FailingOperations::CreateDirectory, Transaction::stagingFailedText },
        { FailingOperations::WriteText, Transaction::stagingFailedText },
    };

    for (const auto& c : cases)
    {
        auto t = makeTransaction ([&] (FailingOperations::Kind k, const juce::File&, const juce::File&) { return k == c.kind; });
        EXPECT_EQ (t->begin().getErrorMessage(), juce::String (c.expectedError));
        t.reset();
        EXPECT_EQ (snapshot (root.getFile()), before);
    }

    // Picks out the journal by its name, as begin writes another text file before it, and that one
    // fails with the staging message. Both failures have to clean up what was created so far.
    auto t = makeTransaction ([] (FailingOperations::Kind k, const juce::File& f, const juce::File&)
                              { return k == FailingOperations::WriteText && f.getFileName() == Transaction::journalFileName; });
    EXPECT_EQ (t->begin().getErrorMessage(), juce::String (Transaction::journalFailedText));
    t.reset();
    EXPECT_EQ (snapshot (root.getFile()), before);
}

// Tests the real disk operations without a transaction, so it needs neither the fixture nor a
// bank.
TEST (ExpansionInstallTransactionFileOperations, MoveNeverReplacesAndFailedWritesAreReported)
{
    juce::TemporaryFile root;
    ASSERT_TRUE (root.getFile().createDirectory());
    const auto a = root.getFile().getChildFile ("a.txt");
    const auto b = root.getFile().getChildFile ("b.txt");
    write (a, "a");
    write (b, "b");

    Transaction::FileOperations ops;
    // The refusal to move onto an existing file is what keeps a commit or an undo from silently
    // destroying it. Both files have to be unchanged afterwards, not just the target.
    EXPECT_FALSE (ops.move (a, b));
    EXPECT_EQ (b.loadFileAsString(), "b");
    EXPECT_EQ (a.loadFileAsString(), "a");

    // The parent folder doesn't exist and isn't created, so the write has to report failure. A
    // journal that was lost this way without notice would make an interrupted installation
    // impossible to undo.
    EXPECT_FALSE (ops.writeText (root.getFile().getChildFile ("missing/c.txt"), "c"));
    // Unlike a move, writing text does replace an existing file, which the journal needs as its
    // state changes from staged to committed.
    EXPECT_TRUE (ops.writeText (b, "replaced"));
    EXPECT_EQ (b.loadFileAsString(), "replaced");
}

} // namespace orvo
