#include "engine/project/expansions/ExpansionInstallTransaction.h"

#include "engine/foundation/helpers/AtomicFileWriter.h"
#include "engine/foundation/helpers/PathDepth.h"
#include "engine/project/expansions/Expansion.h"
#include "engine/project/expansions/SafeFileName.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace orvo
{

namespace
{
/** The work folders of the installations running in this process: a start-up elsewhere in
    the process must not take one of them for an interrupted one.
*/
struct RunningInstalls
{
    static RunningInstalls& get()
    {
        static RunningInstalls instance;
        return instance;
    }

    /** False when an installation of that folder is running already. */
    bool tryAdd (const juce::File& f)           { const juce::ScopedLock sl (lock); return folders.addIfNotAlreadyThere (f); }
    void remove (const juce::File& f)           { const juce::ScopedLock sl (lock); folders.removeFirstMatchingValue (f); }
    bool contains (const juce::File& f) const   { const juce::ScopedLock sl (lock); return folders.contains (f); }

    juce::CriticalSection lock;
    juce::Array<juce::File> folders;
};

/** Lends a transaction's disk operations to another one. */
struct BorrowedOperations  : public ExpansionInstallTransaction::FileOperations
{
    explicit BorrowedOperations (FileOperations& o) : owner (o) {}

    bool createDirectory (const juce::File& f) override                     { return owner.createDirectory (f); }
    bool move (const juce::File& s, const juce::File& t) override           { return owner.move (s, t); }
    bool deleteRecursively (const juce::File& f) override                   { return owner.deleteRecursively (f); }
    bool writeText (const juce::File& f, const juce::String& text) override { return owner.writeText (f, text); }
    bool copy (const juce::File& s, const juce::File& t) override           { return owner.copy (s, t); }

    FileOperations& owner;
};
}

//==============================================================================
bool ExpansionInstallTransaction::FileOperations::createDirectory (const juce::File& folder)
{
    return folder.createDirectory().wasOk() && folder.isDirectory();
}

bool ExpansionInstallTransaction::FileOperations::move (const juce::File& source, const juce::File& target)
{
    // Never replaces a target, so that a move can never destroy a file that is not backed up.
    if (! (source.exists() || source.isSymbolicLink()) || target.exists() || target.isSymbolicLink())
        return false;

    // A rename or nothing: juce::File::moveFileTo() copies when the rename fails (onto another
    // disk), and that copy counts the bytes it read, not the ones a full disk took, before it
    // deletes the source.
    std::error_code error;
    std::filesystem::rename (std::filesystem::path (reinterpret_cast<const char8_t*> (source.getFullPathName().toRawUTF8())),
                             std::filesystem::path (reinterpret_cast<const char8_t*> (target.getFullPathName().toRawUTF8())),
                             error);

    return ! error && (target.exists() || target.isSymbolicLink());
}

bool ExpansionInstallTransaction::FileOperations::deleteRecursively (const juce::File& fileOrFolder)
{
    return ! fileOrFolder.exists() || fileOrFolder.deleteRecursively();
}

bool ExpansionInstallTransaction::FileOperations::writeText (const juce::File& file, const juce::String& text)
{
    return AtomicFileWriter::writeText (file, text).wasOk();
}

bool ExpansionInstallTransaction::FileOperations::copy (const juce::File& source, const juce::File& target)
{
    if (target.exists() || target.isSymbolicLink())
        return false;

    // A link stays a link to the same place, also when that place is gone or a folder.
    if (source.isSymbolicLink())
        return juce::File::createSymbolicLink (target, source.getNativeLinkedTarget(), false) && target.isSymbolicLink();

    if (! source.existsAsFile())
        return false;

    const auto size = source.getSize();

    return AtomicFileWriter::write (target, [&source, size] (juce::OutputStream& out)
    {
        juce::FileInputStream in (source);
        return in.openedOk() && out.writeFromInputStream (in, -1) == size;
    }).wasOk();
}

//==============================================================================
ExpansionInstallTransaction::ExpansionInstallTransaction (const juce::File& expansionFolderToUse,
                                                          const juce::File& sampleFolderToUse,
                                                          std::unique_ptr<FileOperations> operations)
    : expansionFolder (expansionFolderToUse),
      sampleFolder (sampleFolderToUse),
      files (operations != nullptr ? std::move (operations) : std::make_unique<FileOperations>())
{
}

ExpansionInstallTransaction::~ExpansionInstallTransaction()
{
    if (registeredAsRunning)
        RunningInstalls::get().remove (getWorkFolder());

    if (rollbackNeeded && rollback().failed())
        return; // the backups and the journal stay for the next start to recover the previous bank

    if (state != State::Created)
        removeLeftOverFiles();
}

//==============================================================================
juce::File ExpansionInstallTransaction::getWorkFolder() const
{
    return expansionFolder.getSiblingFile ("." + expansionFolder.getFileName() + workFolderSuffix);
}

juce::File ExpansionInstallTransaction::getSampleWorkFolder() const
{
    return sampleFolder.getChildFile ("." + expansionFolder.getFileName() + ".samples");
}

juce::File ExpansionInstallTransaction::getDiscardFolder() const
{
    return getWorkFolder().getChildFile ("discarded");
}

juce::File ExpansionInstallTransaction::getStagedExpansionFolder() const
{
    return getWorkFolder().getChildFile (stagingFolderName);
}

juce::File ExpansionInstallTransaction::getStagedSampleFolder() const
{
    return getSampleWorkFolder().getChildFile (stagingFolderName);
}

juce::File ExpansionInstallTransaction::getBackupFolder() const
{
    return getWorkFolder().getChildFile (backupFolderName);
}

juce::File ExpansionInstallTransaction::getSampleBackupFolder() const
{
    return getSampleWorkFolder().getChildFile (backupFolderName);
}

juce::File ExpansionInstallTransaction::getJournalFile() const
{
    return getWorkFolder().getChildFile (journalFileName);
}

bool ExpansionInstallTransaction::hasContent (const juce::File& folder)
{
    return folder.existsAsFile()
        || (folder.isDirectory() && folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) > 0);
}

//==============================================================================
juce::String ExpansionInstallTransaction::getStateName (State s)
{
    switch (s)
    {
        case State::Created:    return "created";
        case State::Staged:     return "staged";
        case State::Committing: return "committing";
        case State::Committed:  return "committed";
        case State::RolledBack: return "rolledBack";
        case State::Finished:   return "finished";
    }

    return {};
}

bool ExpansionInstallTransaction::writeJournal (State newState)
{
    juce::String text;
    text << "state: " << getStateName (newState) << "\n"
         << "expansion: " << expansionFolder.getFullPathName() << "\n"
         << "samples: " << sampleFolder.getFullPathName() << "\n"
         << "expansionBackup: " << getBackupFolder().getFullPathName() << "\n"
         << "sampleBackup: " << getSampleBackupFolder().getFullPathName() << "\n"
         << "hadExpansion: " << (previousExpansionExisted ? 1 : 0) << "\n"
         << "hadSamples: " << (previousSamplesExisted ? 1 : 0) << "\n";

    // Every sample file of the new bank: after a crash, these tell the new files from the user's.
    for (const auto& f : bankFiles)
        text << "file: " << f << "\n";

    for (const auto& f : newFolders)
        text << "folder: " << f << "\n";

    return files->writeText (getJournalFile(), text);
}

juce::Result ExpansionInstallTransaction::recoverInterruptedInstall (const juce::File& expansionFolder,
                                                                     std::unique_ptr<FileOperations> operations)
{
    if (operations == nullptr)
        operations = std::make_unique<FileOperations>();

    return recoverWith (expansionFolder, *operations);
}

juce::Result ExpansionInstallTransaction::recoverWith (const juce::File& expansionFolderToUse, FileOperations& operations)
{
    // Only the paths derived from the expansion folder are used; the journal's own copies of
    // them are a record for the user.
    const ExpansionInstallTransaction probe (expansionFolderToUse, {}, std::make_unique<BorrowedOperations> (operations));

    if (RunningInstalls::get().contains (probe.getWorkFolder()))
        return juce::Result::ok();

    return recoverJournal (expansionFolderToUse, operations);
}

juce::Result ExpansionInstallTransaction::recoverJournal (const juce::File& expansionFolderToUse, FileOperations& operations)
{
    const ExpansionInstallTransaction probe (expansionFolderToUse, {}, std::make_unique<BorrowedOperations> (operations));
    const auto journal = probe.getJournalFile();

    if (! journal.existsAsFile())
        return juce::Result::ok();

    juce::StringArray lines;
    lines.addLines (journal.loadFileAsString());

    juce::String stateName;
    juce::File samples;
    juce::StringArray bankFileList, folderList;

    for (const auto& line : lines)
    {
        const auto key = line.upToFirstOccurrenceOf (": ", false, false);
        const auto value = line.fromFirstOccurrenceOf (": ", false, false);

        if (key == "state")
            stateName = value;
        else if (key == "samples" && juce::File::isAbsolutePath (value))
            samples = juce::File (value);
        else if (key == "file")
            bankFileList.add (value);
        else if (key == "folder")
            folderList.add (value);
    }

    const auto failure = juce::Result::fail (juce::String (interruptedInstallText) + probe.getBackupFolder().getFullPathName());

    const auto wasMoving = stateName == getStateName (State::Committing) || stateName == getStateName (State::Committed);

    if (! wasMoving && stateName != getStateName (State::Created) && stateName != getStateName (State::Staged)
        && stateName != getStateName (State::RolledBack) && stateName != getStateName (State::Finished))
        return failure;

    const auto samplesThere = samples != juce::File() && samples.isDirectory();

    // Only a bank that was moving may have files aside in its sample folder. Otherwise a
    // missing sample folder took the installation's staged files with it, and only the
    // expansion side is left to clear.
    if (wasMoving && ! samplesThere)
        return failure;

    ExpansionInstallTransaction t (expansionFolderToUse, samplesThere ? samples : juce::File(),
                                   std::make_unique<BorrowedOperations> (operations));
    t.bankFiles = bankFileList;
    t.newFolders = folderList;

    if (wasMoving)
    {
        if (! t.undoInterruptedCommit())
            return failure;

        if (! t.writeJournal (State::RolledBack))
            return failure;
    }

    // Nothing of the previous bank is aside any more: the rest is staging and discarded files.
    t.state = State::Finished;
    t.removeLeftOverFiles();
    return juce::Result::ok();
}

bool ExpansionInstallTransaction::undoInterruptedCommit()
{
    // Everything here follows from what is on the disk, so that a crash during this undo is
    // undone by the next one: a new file goes back to the staging folder (as the rollback
    // moves it), so a sample whose staged copy is there again is the previous one or none.
    auto ok = true;

    for (int i = bankFiles.size(); --i >= 0;)
    {
        const auto& relativePath = bankFiles[i];
        const auto target = sampleFolder.getChildFile (relativePath);
        const auto staged = getStagedSampleFolder().getChildFile (relativePath);
        const auto backup = getSampleBackupFolder().getChildFile (relativePath);

        if (! PathDepth::isInside (target, sampleFolder) || ! PathDepth::isInside (staged, getStagedSampleFolder())
            || ! PathDepth::isInside (backup, getSampleBackupFolder()))
        {
            ok = false;
            continue;
        }

        if (! staged.exists() && target.existsAsFile())
            if (! files->createDirectory (staged.getParentDirectory()) || ! files->move (target, staged))
                ok = false;

        if (backup.exists() && (target.exists() || ! files->move (backup, target)))
            ok = false;
    }

    // Only tidying, deepest first: a left-over empty folder harms nothing.
    auto folders = newFolders;
    folders.sort (false);

    for (int i = folders.size(); --i >= 0;)
    {
        const auto f = sampleFolder.getChildFile (folders[i]);

        if (PathDepth::isInside (f, sampleFolder) && f.isDirectory() && f.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
            files->deleteRecursively (f);
    }

    // The new expansion is in place once its staged folder is gone; a discarded folder without
    // a backup means a rollback already took it out and the one in place is the previous one.
    const auto discard = getDiscardFolder();
    const auto newExpansionInPlace = ! getStagedExpansionFolder().exists() && expansionFolder.exists()
                                       && (getBackupFolder().exists() || ! discard.exists());

    if (newExpansionInPlace && ! files->move (expansionFolder, discard.exists() ? discard.getNonexistentSibling() : discard))
        ok = false;

    if (getBackupFolder().exists() && (expansionFolder.exists() || ! files->move (getBackupFolder(), expansionFolder)))
        ok = false;

    return ok;
}

//==============================================================================
juce::Result ExpansionInstallTransaction::begin()
{
    if (state != State::Created)
        return juce::Result::fail (stagingFailedText);

    if (! isSafeFileName (expansionFolder.getFileName()))
        return juce::Result::fail (unsafeNameText);

    if (! sampleFolder.isDirectory())
        return juce::Result::fail (missingSampleFolderText);

    if (sampleFolder == expansionFolder || PathDepth::isInside (sampleFolder, expansionFolder)
        || PathDepth::isInside (expansionFolder, sampleFolder))
        return juce::Result::fail (nestedFoldersText);

    // The work folders of a running installation must not be taken for an interrupted one's.
    if (! RunningInstalls::get().tryAdd (getWorkFolder()))
        return juce::Result::fail (installRunningText);

    registeredAsRunning = true;
    const auto r = beginStaging();

    if (r.failed())
    {
        RunningInstalls::get().remove (getWorkFolder());
        registeredAsRunning = false;
    }

    return r;
}

juce::Result ExpansionInstallTransaction::beginStaging()
{
    // An installation that ended half-way is undone first; when that can't be done, its
    // backup may be the only copy of the previous bank, so it is never cleared here. That
    // backup may lie in another sample folder (one that is not there now): only the journal
    // knows where, so it stays too.
    if (auto r = recoverJournal (expansionFolder, *files); r.failed())
        return r;

    for (auto backup : { getBackupFolder(), getSampleBackupFolder() })
        if (hasContent (backup))
            return juce::Result::fail (juce::String (interruptedInstallText) + backup.getFullPathName());

    const auto removeWorkFolders = [this]
    {
        const auto a = files->deleteRecursively (getWorkFolder());
        const auto b = files->deleteRecursively (getSampleWorkFolder());
        return a && b;
    };

    if (! removeWorkFolders())
        return juce::Result::fail (stagingFailedText);

    const auto stagedSamplesLink = getStagedExpansionFolder().getChildFile (samplesFolderName).getChildFile (linkFileName);

    if (! files->createDirectory (getStagedExpansionFolder())
        || ! files->createDirectory (getStagedSampleFolder())
        || ! files->createDirectory (stagedSamplesLink.getParentDirectory()))
    {
        removeWorkFolders();
        return juce::Result::fail (stagingFailedText);
    }

    // The samples live outside the expansion folder: its sample folder redirects there.
    if (! files->writeText (stagedSamplesLink, sampleFolder.getFullPathName()))
    {
        removeWorkFolders();
        return juce::Result::fail (stagingFailedText);
    }

    if (! writeJournal (State::Staged))
    {
        removeWorkFolders();
        return juce::Result::fail (journalFailedText);
    }

    state = State::Staged;
    rollbackNeeded = true;
    return juce::Result::ok();
}

//==============================================================================
juce::File ExpansionInstallTransaction::getBankRecordFile (const juce::File& expansionRoot)
{
    return expansionRoot.getChildFile (samplesFolderName).getChildFile (bankRecordFileName);
}

ExpansionInstallTransaction::BankRecord ExpansionInstallTransaction::readPreviousBankRecord() const
{
    BankRecord record;
    const auto file = getBankRecordFile (expansionFolder);

    if (! file.existsAsFile())
        return record; // a bank this installer did not write: every file in the way is the user's

    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());

    juce::File recordedSamples;

    for (const auto& line : lines)
    {
        const auto key = line.upToFirstOccurrenceOf (": ", false, false);
        const auto value = line.fromFirstOccurrenceOf (": ", false, false);

        if (key == "samples" && juce::File::isAbsolutePath (value))
            recordedSamples = juce::File (value);
        else if (key == "file")
            record.sampleFiles.add (value);
    }

    // Files of the bank in another sample folder say nothing about the ones in this folder.
    if (recordedSamples != sampleFolder)
        record.sampleFiles.clear();

    return record;
}

juce::Result ExpansionInstallTransaction::checkNothingOfTheUsersIsReplaced (const BankRecord& previous) const
{
    for (const auto& relativePath : bankFiles)
    {
        const auto target = sampleFolder.getChildFile (relativePath);

        if (target.isDirectory())
            return juce::Result::fail (folderInTheWayText + relativePath);

        if ((target.exists() || target.isSymbolicLink()) && ! previous.sampleFiles.contains (relativePath))
            return juce::Result::fail (fileInTheWayText + relativePath);
    }

    return juce::Result::ok();
}

bool ExpansionInstallTransaction::isWrittenByTheInstaller (const juce::String& relativePath)
{
    // An installation puts only the description, the sample-folder link and this record there.
    const auto samples = juce::String (samplesFolderName) + juce::File::getSeparatorString();

    return relativePath == Expansion::intermediateInfoFileName
        || relativePath == Expansion::encryptedInfoFileName
        || relativePath == Expansion::fileBasedInfoFileName
        || relativePath == samples + linkFileName
        || relativePath == samples + bankRecordFileName;
}

juce::Result ExpansionInstallTransaction::keepFilesAddedToTheExpansion()
{
    if (! expansionFolder.isDirectory())
        return juce::Result::ok();

    const auto staged = getStagedExpansionFolder();

    // Copied, not moved: the previous folder stays whole in the backup until finish(). Links
    // are copied as links (their targets are not the expansion's), and folders are created
    // also when they are empty.
    for (const auto& f : expansionFolder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
    {
        const auto relativePath = f.getRelativePathFrom (expansionFolder);

        if (isWrittenByTheInstaller (relativePath))
            continue;

        const auto target = staged.getChildFile (relativePath);

        if (! PathDepth::isInside (target, staged))
            return juce::Result::fail (keepUsersFilesFailedText);

        const auto isFolder = f.isDirectory() && ! f.isSymbolicLink();

        if (isFolder ? (target.existsAsFile() || target.isSymbolicLink()) : (target.exists() || target.isSymbolicLink()))
            return juce::Result::fail (usersFileInTheWayText + relativePath);

        const auto kept = isFolder ? files->createDirectory (target)
                                   : files->createDirectory (target.getParentDirectory()) && files->copy (f, target);

        if (! kept)
            return juce::Result::fail (keepUsersFilesFailedText);
    }

    return juce::Result::ok();
}

bool ExpansionInstallTransaction::writeBankRecord (const BankRecord& previous)
{
    const auto file = getBankRecordFile (getStagedExpansionFolder());

    // Files of the earlier installations that this bank leaves out stay in the folder: they
    // are still the bank's, for a later version that brings them again.
    auto written = bankFiles;

    for (const auto& f : previous.sampleFiles)
        if (sampleFolder.getChildFile (f).existsAsFile())
            written.addIfNotAlreadyThere (f);

    written.sort (false);

    juce::String text;
    text << "samples: " << sampleFolder.getFullPathName() << "\n";

    for (const auto& f : written)
        text << "file: " << f << "\n";

    return files->createDirectory (file.getParentDirectory()) && files->writeText (file, text);
}

//==============================================================================
juce::Result ExpansionInstallTransaction::commitSamples()
{
    const auto staged = getStagedSampleFolder();

    for (const auto& relativePath : bankFiles)
    {
        const auto f = staged.getChildFile (relativePath);
        const auto target = sampleFolder.getChildFile (relativePath);

        if (! PathDepth::isInside (target, sampleFolder))
            return juce::Result::fail (installSamplesFailedText);

        InstalledSample entry { relativePath, false, false };

        // Only files are replaced: a folder of the user's in the way is never moved aside.
        if (target.isDirectory())
            return juce::Result::fail (folderInTheWayText + relativePath);

        if (target.exists())
        {
            const auto backup = getSampleBackupFolder().getChildFile (relativePath);

            if (! files->createDirectory (backup.getParentDirectory()) || ! files->move (target, backup))
                return juce::Result::fail (backupSamplesFailedText);

            entry.replacedExisting = true;
            previousSamplesExisted = true;
        }

        installedSamples.push_back (entry);

        if (! createSampleFolder (target.getParentDirectory()) || ! files->move (f, target))
            return juce::Result::fail (installSamplesFailedText);

        installedSamples.back().installed = true;
    }

    return juce::Result::ok();
}

bool ExpansionInstallTransaction::createSampleFolder (const juce::File& folder)
{
    // Remember every folder this creates, so that a rollback leaves no empty folders behind.
    juce::Array<juce::File> missing;

    for (auto f = folder; f != sampleFolder && PathDepth::isInside (f, sampleFolder) && ! f.exists(); f = f.getParentDirectory())
        missing.insert (0, f);

    if (! files->createDirectory (folder))
        return false;

    for (const auto& f : missing)
        createdSampleFolders.push_back (f);

    return true;
}

bool ExpansionInstallTransaction::removeCreatedSampleFolders()
{
    auto ok = true;

    while (! createdSampleFolders.empty())
    {
        const auto f = createdSampleFolders.back();

        if (f.isDirectory() && f.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
            ok = files->deleteRecursively (f) && ok;

        createdSampleFolders.pop_back();
    }

    return ok;
}

juce::Result ExpansionInstallTransaction::commitExpansion()
{
    if (expansionFolder.exists())
    {
        if (! files->move (expansionFolder, getBackupFolder()))
            return juce::Result::fail (backupExpansionFailedText);

        previousExpansionExisted = true;
    }

    if (! files->move (getStagedExpansionFolder(), expansionFolder))
        return juce::Result::fail (installExpansionFailedText);

    expansionInstalled = true;
    return juce::Result::ok();
}

juce::Result ExpansionInstallTransaction::commit()
{
    if (state != State::Staged)
        return juce::Result::fail (notBegunText);

    const auto staged = getStagedSampleFolder();

    for (const auto& f : staged.findChildFiles (juce::File::findFiles, true))
        bankFiles.add (f.getRelativePathFrom (staged));

    bankFiles.sort (false);

    // The folders the bank will create: after a crash, they go again when they are empty.
    for (const auto& relativePath : bankFiles)
        for (auto f = sampleFolder.getChildFile (relativePath).getParentDirectory();
             f != sampleFolder && PathDepth::isInside (f, sampleFolder) && ! f.exists(); f = f.getParentDirectory())
            newFolders.addIfNotAlreadyThere (f.getRelativePathFrom (sampleFolder));

    // Decided before anything moves, so that a refusal leaves every file where it was.
    const auto previous = readPreviousBankRecord();

    if (auto r = checkNothingOfTheUsersIsReplaced (previous); r.failed())
        return failWith (r.getErrorMessage());

    if (auto r = keepFilesAddedToTheExpansion(); r.failed())
        return failWith (r.getErrorMessage());

    if (! writeBankRecord (previous))
        return failWith (bankRecordFailedText);

    // Recorded first: a crash from here on leaves a journal that says the bank was moving.
    if (! writeJournal (State::Committing))
        return failWith (journalFailedText);

    // From here on the previous bank is moved, never deleted: a rollback finds it again.
    state = State::Committed;

    auto r = commitSamples();

    if (r.wasOk())
        r = commitExpansion();

    if (r.wasOk() && ! writeJournal (State::Committed))
        r = juce::Result::fail (journalFailedText);

    if (r.failed())
        return failWith (r.getErrorMessage());

    return juce::Result::ok();
}

//==============================================================================
bool ExpansionInstallTransaction::removeInstalledSamples()
{
    auto ok = true;

    for (auto it = installedSamples.rbegin(); it != installedSamples.rend(); ++it)
    {
        if (! it->installed)
            continue;

        const auto target = sampleFolder.getChildFile (it->relativePath);
        auto back = getStagedSampleFolder().getChildFile (it->relativePath);

        if (back.exists())
            back = back.getNonexistentSibling();

        if (files->createDirectory (back.getParentDirectory()) && files->move (target, back))
            it->installed = false;
        else
            ok = false;
    }

    return ok;
}

bool ExpansionInstallTransaction::restoreSampleBackups()
{
    auto ok = true;

    for (auto it = installedSamples.rbegin(); it != installedSamples.rend(); ++it)
    {
        if (! it->replacedExisting)
            continue;

        // A new file still in the way cannot be replaced: its backup stays where it is.
        if (it->installed)
        {
            ok = false;
            continue;
        }

        const auto backup = getSampleBackupFolder().getChildFile (it->relativePath);
        const auto target = sampleFolder.getChildFile (it->relativePath);

        if (files->move (backup, target))
            it->replacedExisting = false;
        else
            ok = false;
    }

    return ok;
}

juce::Result ExpansionInstallTransaction::rollback (bool hadExpansion, bool hadSamples)
{
    juce::StringArray errors;

    if (state == State::Committed)
    {
        if (! removeInstalledSamples())
            errors.add (removeNewFilesFailedText);

        if (! restoreSampleBackups())
            errors.add (restoreSamplesFailedText);
        else
            removeCreatedSampleFolders(); // only tidying: a left-over empty folder harms nothing

        if (expansionInstalled)
        {
            const auto discard = getDiscardFolder().exists() ? getDiscardFolder().getNonexistentSibling()
                                                             : getDiscardFolder();

            if (files->move (expansionFolder, discard))
                expansionInstalled = false;
            else
                errors.addIfNotAlreadyThere (removeNewFilesFailedText);
        }

        if (! expansionInstalled && previousExpansionExisted && getBackupFolder().exists())
            if (! files->move (getBackupFolder(), expansionFolder))
                errors.add (restoreExpansionFailedText);
    }

    const auto sampleStillAside = std::any_of (installedSamples.begin(), installedSamples.end(),
                                               [] (const InstalledSample& s) { return s.replacedExisting; });

    if (hadSamples && sampleStillAside)
        errors.addIfNotAlreadyThere (restoreSamplesFailedText);

    // The previous expansion is back only when the new one left its place and the old one took it.
    if (hadExpansion && (expansionInstalled || ! expansionFolder.isDirectory()))
        errors.addIfNotAlreadyThere (restoreExpansionFailedText);

    if (! errors.isEmpty())
        return juce::Result::fail (errors.joinIntoString (" "));

    if (state == State::Staged || state == State::Committed)
    {
        state = State::RolledBack;
        writeJournal (state); // only a record: the folders are already in their previous state
    }

    rollbackNeeded = false;
    return juce::Result::ok();
}

juce::Result ExpansionInstallTransaction::rollback()
{
    return rollback (previousExpansionExisted, previousSamplesExisted);
}

juce::Result ExpansionInstallTransaction::restorePreviousBank()
{
    if (state != State::Committed)
        return juce::Result::fail (notBegunText);

    return rollback();
}

juce::Result ExpansionInstallTransaction::failWith (const juce::String& message)
{
    const auto r = rollback();

    if (r.failed())
        return juce::Result::fail (message + " " + r.getErrorMessage());

    return juce::Result::fail (message);
}

juce::Result ExpansionInstallTransaction::finish()
{
    // Recorded before anything is deleted: after a crash from here on, the new bank stays.
    if (state == State::Committed && ! writeJournal (State::Finished))
        return juce::Result::fail (journalFailedText);

    rollbackNeeded = false;

    if (state != State::Created)
        state = State::Finished;

    if (! removeLeftOverFiles())
        return juce::Result::fail (leftOverFilesText);

    return juce::Result::ok();
}

bool ExpansionInstallTransaction::removeLeftOverFiles()
{
    if (rollbackNeeded)
    {
        jassertfalse; // the backups are still needed
        return false;
    }

    auto ok = true;

    // The journal goes last: while anything else is left, it says what it was.
    for (const auto& f : { getBackupFolder(), getStagedExpansionFolder(), getDiscardFolder() })
        ok = files->deleteRecursively (f) && ok;

    // Without a sample folder (it went away after an interrupted installation) there is no
    // sample side to clear.
    if (sampleFolder != juce::File())
        for (const auto& f : { getSampleBackupFolder(), getStagedSampleFolder(), getSampleWorkFolder() })
            ok = files->deleteRecursively (f) && ok;

    for (const auto& f : getWorkFolder().findChildFiles (juce::File::findFilesAndDirectories, false))
        if (f != getJournalFile())
            ok = files->deleteRecursively (f) && ok;

    if (ok)
        ok = files->deleteRecursively (getWorkFolder());

    return ok;
}

} // namespace orvo
