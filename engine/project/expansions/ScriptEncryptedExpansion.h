#pragma once

#include "engine/project/expansions/Expansion.h"

namespace orvo
{

/** An expansion that ships its content in a data archive (an intermediate "info.vxi" or an
    encrypted "info.vxp", see ExpansionDataArchive.h) rather than as files alone.

    Only this kind can read its archive again and write the user presets it carries over the
    ones in its folder (the script API's rebuild of an expansion's user presets). The
    expansion handler creates one for every folder of those types.
*/
class ScriptEncryptedExpansion  : public Expansion
{
public:
    using Expansion::Expansion;

    /** True for the types whose folders hold a data archive. */
    static bool holdsDataArchive (int expansionType) noexcept;

    /** Reads the expansion's data archive into a tree, deciphered with the expansion's cipher
        (see ExpansionDataArchive::read()): it fails with "Can't parse ValueTree", "Can't parse
        expansion data file" or, for a file-based folder, "Filebased expansions not supported
        here".
    */
    juce::Result readDataArchive (juce::ValueTree& archive) const;

    /** Writes the compressed "UserPresets" child of the archive into the expansion's
        "UserPresets/" folder; an existing folder only when forced. A folder that resolves
        outside the expansion is never written.
    */
    juce::Result extractUserPresets (const juce::ValueTree& archive, bool forceExtraction) const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptEncryptedExpansion)
};

} // namespace orvo
