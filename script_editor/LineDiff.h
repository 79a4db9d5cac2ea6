#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvo
{

/** Compares two versions of a text line by line, writes the difference as a compact patch,
    reads it back, turns it into hunks for display, inverts hunks and merges a patch into a
    text that moved on meanwhile. Lines are compared by their 64-bit hashes; the patch carries
    the base text as compressed hashes only, never as text.
*/
struct LineDiff
{
    /** One line of a hunk; a line number is 1-based, -1 where the line does not exist. */
    struct Line
    {
        enum Type { Unchanged = 0, Added = 1, Removed = 2 };

        int type = Unchanged;
        juce::String text;
        int oldLine = -1;
        int newLine = -1;
    };

    /** The unchanged lines before a change, the changed lines and the unchanged lines after it. */
    using Hunk = std::vector<Line>;

    /** Thrown by merge() when the patch and the text changed the same place differently. */
    struct MergeError
    {
        Line first, second;
    };

    /** The two line sequences as hashes, with the texts the hashes stand for. */
    struct HashedDiff  : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<HashedDiff>;

        HashedDiff (const juce::StringArray& oldLines, const juce::StringArray& newLines);

        /** Reads a patch: the base comes from its "#" line, the changed text is the base with
            the hunks applied; only the added lines' texts are known.
        */
        explicit HashedDiff (const juce::String& patchText);

        /** The old lines with the hunks applied. */
        HashedDiff (const juce::StringArray& oldLines, const std::vector<Hunk>& hunks);

        /** The patch lines: the unified hunks (three lines of context), an empty line and
            "#" with the base's hashes, compressed and base-64 encoded.
        */
        juce::StringArray createPatch() const;

        std::vector<Hunk> getHunks() const;

        /** Applies the patch to lines that may have changed since the base, in place; throws
            MergeError (leaving the lines alone) on a conflict.
        */
        void merge (juce::StringArray& lines);

        /** The old or new lines joined with "\n"; throws std::out_of_range for a hash whose
            text is unknown (the base of a read patch).
        */
        juce::String getText (bool old) const;

        std::vector<juce::uint64> getHashes (bool old) const     { return old ? oldHashes : newHashes; }

        /** The header and the prefixed lines of a hunk; empty for an empty hunk. */
        static juce::StringArray hunkToLines (const Hunk& hunk);

        /** The hunk that undoes it: added and removed swap, removed lines first, renumbered. */
        static Hunk invertHunk (const Hunk& hunk);

        static juce::uint64 hashLine (const juce::String& line) noexcept   { return (juce::uint64) line.hashCode64(); }

        std::map<juce::uint64, juce::String> lookup;
        std::vector<juce::uint64> oldHashes;
        std::vector<juce::uint64> newHashes;

    private:
        void hashLines (const juce::StringArray& lines, std::vector<juce::uint64>& target);
        void readPatch (const juce::String& patchText, bool readBaseFromPatch);

        JUCE_LEAK_DETECTOR (HashedDiff)
    };

    //==============================================================================
    /** ".h", ".cpp", ".dsp", ".js" or ".xml" (exact case) and smaller than 512000 bytes. */
    static bool isDiffableFile (const juce::File& file);

    /** A diffable file whose text hash differs from the last one. */
    static bool hasChanged (const juce::File& file, juce::int64 lastHash);

    /** The file beside it with the extension ".patch". */
    static juce::File getPatchFile (const juce::File& file);

    /** Standard base-64 (RFC 4648) with "=" padding. */
    static std::string base64Encode (const char* data, size_t length);

    static constexpr juce::int64 maxDiffableFileSize = 512000;
    static constexpr int compressionMode = 2;
    static constexpr int compressionLevel = 19;
};

} // namespace orvo
