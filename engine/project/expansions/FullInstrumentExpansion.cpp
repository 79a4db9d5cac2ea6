#include "engine/project/expansions/FullInstrumentExpansion.h"

#include "engine/project/expansions/ExpansionDataArchive.h"

namespace orvo
{

juce::Result FullInstrumentExpansion::initialise (const juce::String& encryptionKey)
{
    presets.clear();

    const auto r = Expansion::initialise (encryptionKey);

    if (r.failed())
        return r;

    // Copies: the scripts are written into the presets, never into the expansion's data.
    for (const auto& p : getData().getChildWithName (ExpansionDataArchive::presetsId))
    {
        auto preset = p.createCopy();
        ExpansionDataArchive::restoreEncryptedScripts (preset, getScriptTable(), getBlowFish());
        presets.add (preset);
    }

    return r;
}

} // namespace orvo
