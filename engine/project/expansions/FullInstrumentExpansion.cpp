#include "engine/project/expansions/FullInstrumentExpansion.h"

#include "engine/project/expansions/ExpansionDataArchive.h"

namespace orvo
{

juce::Result FullInstrumentExpansion::initialise (const juce::String& encryptionKey)
{
    presets.clear();

    const auto r = ScriptEncryptedExpansion::initialise (encryptionKey);

    if (r.failed())
        return r;

    // Copies: the scripts are written into the presets, never into the expansion's data. All
    // presets are restored in one walk, so the bound of the restored text is the expansion's.
    auto copies = getData().getChildWithName (ExpansionDataArchive::presetsId).createCopy();

    if (! copies.isValid())
        return r;

    ExpansionDataArchive::restoreEncryptedScripts (copies, getScriptTable(), getBlowFish());

    while (copies.getNumChildren() > 0)
    {
        presets.add (copies.getChild (0));
        copies.removeChild (0, nullptr);
    }

    return r;
}

} // namespace orvo
