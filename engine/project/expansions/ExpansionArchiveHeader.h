#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace orvo
{

/** Reads the expansion description that an archive carries as "header.dat" (and that an
    installed intermediate expansion keeps as "info.vxi"), and checks it against the folder
    the archive is installed into.

    The description is either XML (its first byte is '<') or a binary value tree; in both
    forms the expansion's data is the "ExpansionInfo" child with its "Name". The description
    comes from outside the program and is read through the guarded readers: one that nests too
    deeply or claims more than it holds reads as none.
*/
struct ExpansionArchiveHeader
{
    static constexpr const char* headerFileName = "header.dat";

    static constexpr const char* missingMetadataText = "The instrument archive is missing expansion metadata.";
    static constexpr const char* unreadableMetadataText = "The instrument archive contains unreadable expansion metadata.";
    static constexpr const char* nameMismatchText = "The instrument archive name and expansion ID do not match.";

    /** The "ExpansionInfo" tree of a description, or an invalid tree when the data holds none. */
    static juce::ValueTree readExpansionInfo (const juce::MemoryBlock& data);

    /** The largest description file read: a description is a few properties. */
    static constexpr juce::int64 maxFileSize = (juce::int64) 16 * 1024 * 1024;

    /** The "ExpansionInfo" tree of a description file, or an invalid tree (also for a file
        larger than maxFileSize, which is not read).
    */
    static juce::ValueTree readExpansionInfo (const juce::File& file);

    /** Checks an extracted header file: it must exist, hold a readable description with a
        "Name", and that name must be the name of the expansion folder.
    */
    static juce::Result check (const juce::File& headerFile, const juce::File& expansionFolder);
};

} // namespace orvo
