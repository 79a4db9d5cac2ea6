#pragma once

#include "engine/project/expansions/ExpansionInstallTransaction.h"

#include <juce_core/juce_core.h>

namespace orvo
{

class ExpansionHandler;
class Expansion;

/** Installs a sample bank from an expansion archive: takes the machine-wide install lock,
    extracts the archive through an install transaction (so that every failure leaves the
    previous bank in place), puts the archive's metadata in place, loads the new expansion and
    tells the handler's listeners how it went.

    The handler's installFromArchive() hands it to the kill-state handler, which runs it on the
    sample-loading thread while the audio is suspended. Every run ends in exactly one
    "installed" notification, with the new expansion or none.
*/
class ExpansionInstallJob
{
public:
    ExpansionInstallJob (ExpansionHandler& handler, const juce::File& archive, const juce::File& sampleFolder);

    /** Runs the installation; answers the new expansion, or null when it failed. */
    Expansion* run();

    /** The file operations the transaction uses; tests make one fail. Call before run(). */
    void setFileOperations (std::function<std::unique_ptr<ExpansionInstallTransaction::FileOperations>()> factory);

    static constexpr const char* anotherInstanceText = "Another Varno Audio Instrument instance is already installing a bank. Wait for it to finish and try again.";
    static constexpr const char* unreadableMetadataText = "The expansion archive metadata could not be read.";
    static constexpr const char* incompleteText = "The expansion archive could not be installed completely.";
    static constexpr const char* metadataNotPreparedText = "The verified expansion metadata could not be prepared.";
    static constexpr const char* restoredText = "The installed instrument metadata could not be loaded; the previous bank was restored.";
    static constexpr const char* notLoadedNothingRestoredText = "The installed instrument metadata could not be loaded. It was installed in place without a backup, so no previous bank could be restored.";
    static constexpr const char* rollbackNeedsAttentionText = "The installed instrument could not be loaded and rollback needs attention: ";

private:
    Expansion* install();
    Expansion* fail (const juce::String& message);
    bool extract (const juce::File& sampleDestination);

    ExpansionHandler& handler;
    const juce::File archive, sampleFolder;
    std::unique_ptr<ExpansionInstallTransaction> transaction;
    std::function<std::unique_ptr<ExpansionInstallTransaction::FileOperations>()> operationsFactory;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExpansionInstallJob)
};

} // namespace orvo
