/*
 * Ties the expansion to its archive: reading combines the expansion's own folder, type and cipher,
 * while extracting works on a tree the caller has already read, so readDataArchive() comes first.
 */
#include "engine/project/expansions/ScriptEncryptedExpansion.h"

#include "engine/project/expansions/ExpansionDataArchive.h"

namespace orvo
{

bool ScriptEncryptedExpansion::holdsDataArchive (int expansionType) noexcept
{
    return expansionType == Intermediate || expansionType == Encrypted;
}

juce::Result ScriptEncryptedExpansion::readDataArchive (juce::ValueTree& archive) const
{
    return ExpansionDataArchive::read (getRootFolder(), getExpansionType(), getBlowFish(), archive);
}

juce::Result ScriptEncryptedExpansion::extractUserPresets (const juce::ValueTree& archive, bool forceExtraction) const
{
    return writeUserPresets (archive, forceExtraction);
}

} // namespace orvo
