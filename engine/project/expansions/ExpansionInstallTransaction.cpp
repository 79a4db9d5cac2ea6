#include "engine/project/expansions/ExpansionInstallTransaction.h"

#include "engine/foundation/helpers/AtomicFileWriter.h"
#include "engine/project/expansions/SafeFileName.h"

#include <algorithm>

namespace orvo
{

//==============================================================================
bool ExpansionInstallTransaction::FileOperations::createDirectory (const juce::File& folder)
{
    return folder.createDirectory().wasOk() && folder.isDirectory();
}

bool ExpansionInstallTransaction::FileOperations::move (const juce::File& source, const juce::File& target)
{
    // juce::File::moveFileTo deletes an existing target first: refuse that here, so that a
    // move can never destroy a file that is not backed up.
    if (! source.exists() || target.exists())
        return false;

    return source.moveFileTo (target) && target.exists() && ! source.exists();
}

bool ExpansionInstallTransaction::FileOperations::deleteRecursively (const juce::File& fileOrFolder)
{
    return ! fileOrFolder.exists() || fileOrFolder.deleteRecursively();
}

bool ExpansionInstallTransaction::FileOperations::writeText (const juce::File& file, const juce::String& text)
{
    return AtomicFileWriter::writeText (file, text).wasOk();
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
    if (rollbackNeeded && rollback().failed())
        return; // the backups and the journal stay for the user to recover the previous bank

    if (state != State::Created)
        removeLeftOverFiles();
}

//==============================================================================
juce::File ExpansionInstallTransaction::getWorkFolder() const
{
    return expansionFolder.getSiblingFile ("." + expansionFolder.getFileName() + ".install");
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

    return files->writeText (getJournalFile(), text);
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

    if (sampleFolder == expansionFolder || sampleFolder.isAChildOf (expansionFolder))
        return juce::Result::fail (nestedFoldersText);

    // A backup left by an interrupted installation may be the only copy of the previous
    // bank: never clear it here.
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
juce::Result ExpansionInstallTransaction::commitSamples()
{
    const auto staged = getStagedSampleFolder();
    auto stagedFiles = staged.findChildFiles (juce::File::findFiles, true);
    stagedFiles.sort();

    for (const auto& f : stagedFiles)
    {
        const auto relativePath = f.getRelativePathFrom (staged);
        const auto target = sampleFolder.getChildFile (relativePath);

        if (! target.isAChildOf (sampleFolder))
            return juce::Result::fail (installSamplesFailedText);

        InstalledSample entry { relativePath, false, false };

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

    for (auto f = folder; f != sampleFolder && f.isAChildOf (sampleFolder) && ! f.exists(); f = f.getParentDirectory())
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
    for (const auto& f : { getBackupFolder(), getSampleBackupFolder(), getStagedExpansionFolder(),
                           getStagedSampleFolder(), getDiscardFolder(), getSampleWorkFolder() })
        ok = files->deleteRecursively (f) && ok;

    for (const auto& f : getWorkFolder().findChildFiles (juce::File::findFilesAndDirectories, false))
        if (f != getJournalFile())
            ok = files->deleteRecursively (f) && ok;

    if (ok)
        ok = files->deleteRecursively (getWorkFolder());

    return ok;
}

} // namespace orvo
