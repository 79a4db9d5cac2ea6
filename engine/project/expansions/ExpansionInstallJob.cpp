/*
 * Installs an expansion archive under an exclusive lock and reports the outcome through the
 * handler. run() holds the lock around install(), which stages the bank in a transaction or writes
 * straight into place, then extracts, checks the header, commits and reloads the expansions.
 * Failures go through fail(), which rolls back a pending transaction before it notifies. The
 * transaction member stays null for an in-place install, which therefore has no rollback.
 */
#include "engine/project/expansions/ExpansionInstallJob.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/project/expansions/Expansion.h"
#include "engine/project/expansions/ExpansionArchiveHeader.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/expansions/ExpansionInstallLock.h"
#include "engine/sampler/archive/PemraArchiver.h"

namespace orvo
{

ExpansionInstallJob::ExpansionInstallJob (ExpansionHandler& h, const juce::File& archiveFile, const juce::File& sampleFolderToUse)
    : handler (h),
      archive (archiveFile),
      sampleFolder (sampleFolderToUse)
{
}

void ExpansionInstallJob::setFileOperations (std::function<std::unique_ptr<ExpansionInstallTransaction::FileOperations>()> factory)
{
    operationsFactory = std::move (factory);
}

Expansion* ExpansionInstallJob::run()
{
    const ExpansionInstallLock lock (handler.getExpansionFolder());

    if (! lock.isOwned())
        return fail (anotherInstanceText);

    auto* result = install();

    // Deleting a transaction that still needs a rollback rolls it back, so every early end
    // leaves the previous bank in place; the lock goes only after that.
    transaction = nullptr;
    return result;
}

Expansion* ExpansionInstallJob::fail (const juce::String& message)
{
    // The previous bank is back before anyone hears of the failure.
    auto text = message;

    // A successful rollback keeps the message as it is; a failed one appends its errors. The
    // rollback then remains needed, so deleting the transaction in run() tries once more before
    // leaving the backups and the journal for recovery.
    if (transaction != nullptr && transaction->isRollbackNeeded())
        text = transaction->failWith (message).getErrorMessage();

    handler.sendLogMessage (text, true);
    handler.sendExpansionInstalledMessage (nullptr);
    return nullptr;
}

Expansion* ExpansionInstallJob::install()
{
    pemra::PemraArchiver reader;
    const auto target = handler.getExpansionTargetFolder (reader.readMetadata (archive));

    if (target == juce::File())
        return fail (unreadableMetadataText);

    auto* mc = handler.getMainController();
    const auto expansionsFolder = handler.getExpansionFolder();
    const auto projectSamples = mc->getSampleManager().getFileHandler().getSubDirectory (FileHandlerBase::Samples);

    juce::File sampleDestination, metadataFolder;

    // begin() refuses an expansion folder that lies inside the sample folder, so a target below
    // the expansions folder can't be staged with that folder for its samples. Otherwise, for a
    // target Piano with samples in /Audio, the archive is unpacked below /Audio/.Piano.samples and
    // reaches /Audio itself only in commit().
    if (sampleFolder != expansionsFolder && sampleFolder != projectSamples)
    {
        transaction = std::make_unique<ExpansionInstallTransaction> (target, sampleFolder,
                                                                     operationsFactory != nullptr ? operationsFactory() : nullptr);
        const auto begun = transaction->begin();

        if (begun.failed())
            return fail (begun.getErrorMessage());

        sampleDestination = transaction->getStagedSampleFolder();
        metadataFolder = transaction->getStagedExpansionFolder();
    }
    else
    {
        const auto samples = target.getChildFile (ExpansionInstallTransaction::samplesFolderName);
        samples.createDirectory();
        // A link file from an earlier install would still redirect the samples to another folder.
        samples.getChildFile (ExpansionInstallTransaction::linkFileName).deleteFile();

        sampleDestination = sampleFolder;
        metadataFolder = target;
    }

    handler.sendInstallStartedMessage (target, archive, sampleFolder);

    const auto header = sampleDestination.getChildFile (ExpansionArchiveHeader::headerFileName);

    if (! extract (sampleDestination) || ! header.existsAsFile())
        return fail (incompleteText);

    const auto checked = ExpansionArchiveHeader::check (header, target);

    if (checked.failed())
        return fail (checked.getErrorMessage());

    const auto info = metadataFolder.getChildFile (Expansion::intermediateInfoFileName);
    info.deleteFile();

    // The header has to leave the staged sample folder before commit(), which takes every file
    // found there for a sample of the bank.
    if (! header.moveFileTo (info))
        return fail (metadataNotPreparedText);

    if (transaction != nullptr)
    {
        // commit() rolls back by itself when it fails, so fail() repeats the rollback only if that
        // attempt didn't succeed.
        const auto committed = transaction->commit();

        if (committed.failed())
            return fail (committed.getErrorMessage());
    }

    // The installed expansion is looked up and told about while a script may unload it.
    const ExpansionHandler::ScopedExpansionsKept kept (handler);

    handler.createAvailableExpansions();
    handler.reinitialiseExpansions();

    if (auto* installed = handler.getExpansionFromRootFile (target))
    {
        if (transaction != nullptr)
        {
            // finish() returns early, with the rollback still needed, when it can't write the
            // journal. Clearing the flag afterwards keeps the transaction's destructor from taking
            // out a bank that is already loaded.
            transaction->finish();
            transaction->setRollbackNeeded (false);
        }

        handler.sendExpansionInstalledMessage (installed);
        return installed;
    }

    if (transaction == nullptr)
        return fail (notLoadedNothingRestoredText);

    // A failed restore leaves the rollback needed, so fail() attempts it again and adds any errors
    // that remain.
    const auto restored = transaction->restorePreviousBank();

    if (restored.failed())
        return fail (rollbackNeedsAttentionText + restored.getErrorMessage());

    transaction->setRollbackNeeded (false);
    handler.reinitialiseExpansions();
    handler.createAvailableExpansions();
    return fail (restoredText);
}

bool ExpansionInstallJob::extract (const juce::File& sampleDestination)
{
    auto* thread = juce::Thread::getCurrentThread();
    pemra::PemraArchiver archiver (thread);

    auto& progress = handler.getMainController()->getSampleManager().getPreloadProgressValue();
    // The archiver gets pointers to these locals, so they have to live until extractSampleData()
    // returns.
    double fileProgress = 0.0, partProgress = 0.0, totalProgress = 0.0;

    pemra::PemraArchiver::ExtractionOptions options;
    options.archiveFile = archive;
    options.targetDirectory = sampleDestination;
    options.supportFullDynamics = handler.getInstallFullDynamics();
    options.fileProgress = &fileProgress;
    options.partProgress = &partProgress;
    options.totalProgress = &totalProgress;

    // The loading display follows the extraction as it goes.
    options.sharedTotalProgress = &progress;

    return archiver.extractSampleData (options);
}

} // namespace orvo
