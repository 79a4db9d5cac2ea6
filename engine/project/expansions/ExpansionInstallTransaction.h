#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace orvo
{

/** Installs a sample bank so that a failure at any stage leaves the previous bank in place.

    The archive is extracted into two staging folders, one beside the expansion folder and one
    inside the sample folder (so that committing only renames on the same volume). Committing
    moves every file that the new bank replaces into a backup first and only then moves the new
    one into place; nothing of the previous bank is deleted until the caller has loaded the new
    bank and calls finish(). A rollback moves the new files out and the backups back. Nothing
    of the user's is ever replaced: the installed expansion folder records which sample files
    the installation wrote, and only those count as the previous bank's.

    Each step is written to a journal "transaction.txt" beside the staging folder, with the
    sample files of the new bank, so that an installation interrupted by the end of the program
    is undone at the next start (recoverInterruptedInstall(), also called by begin()). Deleting
    a transaction that still needs a rollback rolls it back first; when that rollback fails, the
    backups and the journal stay on disk.

    The install job of the expansion handler uses it on the sample-loading thread; it has no
    lock of its own and is used by one thread at a time.
*/
class ExpansionInstallTransaction
{
public:
    /** The file operations a transaction performs. The default ones work on the disk; tests
        derive from it to make a chosen operation fail.
    */
    struct FileOperations
    {
        virtual ~FileOperations() = default;

        /** Creates a folder and its missing parents; true when it exists afterwards. */
        virtual bool createDirectory (const juce::File& folder);

        /** Renames a file or a folder to a target that does not exist yet; never replaces,
            never copies (a move onto another disk fails).
        */
        virtual bool move (const juce::File& source, const juce::File& target);

        /** Deletes a file or a folder with its content; true when it is gone. */
        virtual bool deleteRecursively (const juce::File& fileOrFolder);

        /** Replaces a file's content with the text, only once the new content is complete. */
        virtual bool writeText (const juce::File& file, const juce::String& text);

        /** Copies a file to a target that does not exist yet; true only when the copy is complete.
            A symbolic link is copied as a link to the same place.
        */
        virtual bool copy (const juce::File& source, const juce::File& target);
    };

    //==============================================================================
    static constexpr const char* journalFileName = "transaction.txt";

    /** The work folder of an installation is the expansion folder's hidden sibling
        "." + its name + this.
    */
    static constexpr const char* workFolderSuffix = ".install";
    static constexpr const char* stagingFolderName = "staged";
    static constexpr const char* backupFolderName = "backup";
    static constexpr const char* samplesFolderName = "Samples";
    static constexpr const char* linkFileName = "LinkWindows";

    /** Beside the link in the installed expansion folder: the sample files the installations
        of the bank wrote into the sample folder (those of earlier ones while they are still
        there) and that folder. The next installation of the bank replaces those and no others.
    */
    static constexpr const char* bankRecordFileName = "BankFiles.txt";

    static constexpr const char* unsafeNameText = "The expansion folder name is not a safe file name.";
    static constexpr const char* missingSampleFolderText = "The sample folder does not exist.";
    static constexpr const char* nestedFoldersText = "The sample folder and the expansion folder must not lie inside each other.";
    static constexpr const char* interruptedInstallText = "An earlier installation of this expansion was interrupted; the previous bank is kept in ";
    static constexpr const char* installRunningText = "Another installation of this expansion is running.";
    static constexpr const char* stagingFailedText = "The installation folders could not be created.";
    static constexpr const char* journalFailedText = "The installation journal could not be written.";
    static constexpr const char* notBegunText = "The installation has not been prepared.";
    static constexpr const char* backupExpansionFailedText = "The previous instrument metadata could not be moved aside.";
    static constexpr const char* installExpansionFailedText = "The instrument metadata could not be moved into place.";
    static constexpr const char* backupSamplesFailedText = "The previous samples could not be moved aside.";
    static constexpr const char* installSamplesFailedText = "The samples could not be moved into place.";
    static constexpr const char* restoreExpansionFailedText = "The previous instrument metadata could not be restored during rollback.";
    static constexpr const char* restoreSamplesFailedText = "The previous samples could not be restored during rollback.";
    static constexpr const char* removeNewFilesFailedText = "The new files could not be removed during rollback.";
    static constexpr const char* folderInTheWayText = "A folder has the name of a sample file of the new bank: ";
    static constexpr const char* fileInTheWayText = "A file that no earlier installation of this bank wrote has the name of a sample file of the new bank: ";
    static constexpr const char* usersFileInTheWayText = "A file added to the expansion folder has the name of a file of the new bank: ";
    static constexpr const char* keepUsersFilesFailedText = "The files added to the expansion folder could not be kept.";
    static constexpr const char* bankRecordFailedText = "The list of the bank's files could not be written.";
    static constexpr const char* leftOverFilesText = "The backup of the previous bank could not be deleted.";

    //==============================================================================
    /** A transaction that installs into the expansion folder (inside the expansions folder)
        and the sample folder. The operations default to the disk.
    */
    ExpansionInstallTransaction (const juce::File& expansionFolder, const juce::File& sampleFolder,
                                 std::unique_ptr<FileOperations> operations = {});

    /** Rolls back when a rollback is still needed; then deletes the left-over files unless
        that rollback failed.
    */
    ~ExpansionInstallTransaction();

    //==============================================================================
    /** Creates the staging folders and the journal. Refuses an unsafe expansion folder name,
        a missing sample folder, folders inside each other, and an earlier installation of the
        same expansion whose backup is still on disk or that is still running.
    */
    juce::Result begin();

    /** Where the archive's expansion metadata is extracted to before the commit. */
    juce::File getStagedExpansionFolder() const;

    /** Where the archive's samples are extracted to before the commit. */
    juce::File getStagedSampleFolder() const;

    /** Moves the previous expansion folder and every sample file the new bank replaces into
        the backup, then the staged bank into place. A failure rolls everything back and
        answers the failure text (followed by the rollback's own text when that failed too).

        Only files that the previous installation of the bank wrote into the same sample folder
        are replaced: any other file or folder at a path of the new bank fails the commit before
        anything moves. Files added to the previous expansion folder since (user presets) are
        copied into the new one; one with the name of a file of the new bank fails the commit.
    */
    juce::Result commit();

    /** Undoes the installation: the new files leave, the backed-up ones come back. The flags
        say whether a previous expansion and previous samples must come back; a backup that
        is there is restored in any case.
    */
    juce::Result rollback (bool hadExpansion, bool hadSamples);

    /** Rolls back with the facts found by the commit. */
    juce::Result rollback();

    /** After a commit whose bank could not be loaded: brings the previous bank back. */
    juce::Result restorePreviousBank();

    /** Rolls back and answers the message, followed by " " and the rollback's own text when
        the rollback failed.
    */
    juce::Result failWith (const juce::String& message);

    /** The new bank is in use: marks the transaction as needing no rollback and deletes the
        backup, the staging folders and the journal.
    */
    juce::Result finish();

    /** Undoes an installation of the expansion folder that was interrupted (the program ended
        during it), as its journal records it: a bank that was moving comes back as it was
        before, left-over staging files go. Nothing to do answers ok; when the previous bank
        can't be brought back whole, its backup stays and the failure names it.
    */
    static juce::Result recoverInterruptedInstall (const juce::File& expansionFolder,
                                                   std::unique_ptr<FileOperations> operations = {});

    //==============================================================================
    /** True from begin() until a rollback succeeded or the transaction was finished. */
    bool isRollbackNeeded() const noexcept                      { return rollbackNeeded; }
    void setRollbackNeeded (bool shouldRollBack) noexcept       { rollbackNeeded = shouldRollBack; }

    /** Whether the commit found (and moved aside) a previous expansion folder. */
    bool hadPreviousExpansion() const noexcept                  { return previousExpansionExisted; }

    /** Whether the commit found (and moved aside) sample files that the new bank replaces. */
    bool hadPreviousSamples() const noexcept                    { return previousSamplesExisted; }

    /** Where the previous expansion folder is kept between the commit and finish(). */
    juce::File getBackupFolder() const;

    /** Where the replaced sample files are kept between the commit and finish(). */
    juce::File getSampleBackupFolder() const;

    /** The journal of this transaction. */
    juce::File getJournalFile() const;

    /** Deletes the backups, the staging folders and the journal; only allowed while no
        rollback is needed. Answers whether everything is gone.
    */
    bool removeLeftOverFiles();

    const juce::File& getExpansionFolder() const noexcept       { return expansionFolder; }
    const juce::File& getSampleFolder() const noexcept          { return sampleFolder; }

private:
    enum class State
    {
        Created,
        Staged,
        Committing,     // only written to the journal, before the first move
        Committed,
        RolledBack,
        Finished
    };

    /** A sample file of the new bank: whether it replaced (and backed up) a file of the
        previous bank, and whether it is in the sample folder now.
    */
    struct InstalledSample
    {
        juce::String relativePath;
        bool replacedExisting = false;
        bool installed = false;
    };

    juce::File getWorkFolder() const;
    juce::File getSampleWorkFolder() const;
    juce::File getDiscardFolder() const;

    static juce::String getStateName (State s);
    bool writeJournal (State newState);

    static juce::Result recoverWith (const juce::File& expansionFolder, FileOperations& operations);
    static juce::Result recoverJournal (const juce::File& expansionFolder, FileOperations& operations);
    juce::Result beginStaging();
    bool undoInterruptedCommit();

    /** What the previous installation of the bank wrote into the sample folder, read from its record. */
    struct BankRecord
    {
        juce::StringArray sampleFiles;
    };

    static juce::File getBankRecordFile (const juce::File& expansionRoot);
    BankRecord readPreviousBankRecord() const;
    juce::Result checkNothingOfTheUsersIsReplaced (const BankRecord& previous) const;
    static bool isWrittenByTheInstaller (const juce::String& relativePathInExpansion);
    juce::Result keepFilesAddedToTheExpansion();
    bool writeBankRecord (const BankRecord& previous);

    juce::Result commitSamples();
    juce::Result commitExpansion();

    bool createSampleFolder (const juce::File& folder);
    bool removeCreatedSampleFolders();

    bool removeInstalledSamples();
    bool restoreSampleBackups();

    static bool hasContent (const juce::File& folder);

    const juce::File expansionFolder;
    const juce::File sampleFolder;
    std::unique_ptr<FileOperations> files;

    State state = State::Created;
    bool rollbackNeeded = false;
    bool previousExpansionExisted = false;
    bool previousSamplesExisted = false;
    bool expansionInstalled = false;
    bool registeredAsRunning = false;
    juce::StringArray bankFiles, newFolders;
    std::vector<InstalledSample> installedSamples;
    std::vector<juce::File> createdSampleFolders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExpansionInstallTransaction)
};

} // namespace orvo
