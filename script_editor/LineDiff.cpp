/*
 * Turns lines into 64-bit hashes, lets dtl compare the hash sequences and uses a map from hash to
 * text to get readable lines back. Each HashedDiff constructor fills the old hashes, the new
 * hashes and that map, whether it starts from two texts, a written patch or old lines plus hunks;
 * the last two share one patch reader. Writing a patch, listing hunks and merging then work from
 * these three members. A hash has a text only if its line went through the map, so a diff read
 * from a patch may lack the text of its base.
 */
#include "script_editor/LineDiff.h"

#include "engine/foundation/compression/ZCompressor.h"
#include "engine/foundation/helpers/Base64Helpers.h"

#include <dtl/dtl.hpp>

#include <algorithm>
#include <ostream>

namespace orvo
{

namespace DiffHelpers
{
    using Hash = juce::uint64;
    using Sequence = std::vector<Hash>;
    using Diff = dtl::Diff<Hash, Sequence>;
    using SesElem = std::pair<Hash, dtl::elemInfo>;

    /** The stream dtl's hunk printer writes to: numbers as digits, a hash as the line text it
        stands for (nothing for one without text).
    */
    struct Printer
    {
        // Keeps a reference to the map, so the diff that owns the map must outlive the printer.
        explicit Printer (const std::map<Hash, juce::String>& l) : lookup (l) {}

        Printer& operator<< (const char* text)          { patch << text; return *this; }
        Printer& operator<< (long long number)          { patch << juce::String (number); return *this; }
        Printer& operator<< (std::ostream& (*) (std::ostream&))  { patch << "\n"; return *this; }

        // Hash is unsigned and the counter overload takes a signed number, which is what tells
        // them apart: a Hash prints as its line, a long long as digits. With a signed 64-bit Hash
        // the two overloads would clash.
        Printer& operator<< (Hash hash)
        {
            if (auto it = lookup.find (hash); it != lookup.end())
                patch << it->second;

            return *this;
        }

        juce::String patch;
        const std::map<Hash, juce::String>& lookup;
    };

    LineDiff::Line toLine (const SesElem& e, const std::map<Hash, juce::String>& lookup)
    {
        LineDiff::Line l;

        switch (e.second.type)
        {
            case dtl::SES_ADD:      l.type = LineDiff::Line::Added; break;
            case dtl::SES_DELETE:   l.type = LineDiff::Line::Removed; break;
            default:                l.type = LineDiff::Line::Unchanged; break;
        }

        if (auto it = lookup.find (e.first); it != lookup.end())
            l.text = it->second;

        // dtl counts lines from 1 and leaves 0 on the side that lacks the line: an added line with
        // beforeIdx 0 and afterIdx 7 gets oldLine -1 and newLine 7.
        l.oldLine = e.second.beforeIdx > 0 ? (int) e.second.beforeIdx : -1;
        l.newLine = e.second.afterIdx > 0 ? (int) e.second.afterIdx : -1;
        return l;
    }

    juce::String encodeHashes (const Sequence& hashes)
    {
        juce::MemoryOutputStream bytes;

        // Eight bytes a line and no count in front: three lines give 24 bytes, and decodeHashes
        // reads until the bytes run out.
        for (auto h : hashes)
            bytes.writeInt64 ((juce::int64) h);     // little-endian

        zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (LineDiff::compressionMode, LineDiff::compressionLevel);
        juce::MemoryBlock compressed;
        compressor.compress (bytes.getMemoryBlock(), compressed);
        // This is JUCE's own text form for a MemoryBlock, not the standard base-64 that
        // base64Encode writes, so the two cannot stand in for each other.
        return compressed.toBase64Encoding();
    }

    // Undoes encodeHashes step by step. A change to the byte order, the compression or the text
    // form has to be made in both, and patches written before it would no longer read back.
    Sequence decodeHashes (const juce::String& text)
    {
        // A damaged line gives what the expansion produced, usually nothing.
        juce::MemoryBlock compressed, expanded;

        if (! Base64Helpers::decodeMemoryBlock (text, compressed))
            return {};

        zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (LineDiff::compressionMode, LineDiff::compressionLevel);
        compressor.expand (compressed, expanded);

        Sequence hashes;
        juce::MemoryInputStream in (expanded, false);

        // A rest of fewer than eight bytes is dropped: 20 bytes give two hashes.
        while (in.getNumBytesRemaining() >= 8)
            hashes.push_back ((Hash) in.readInt64());

        return hashes;
    }

    /** One element of a read patch, with the running old counter where it stood. */
    struct PatchElement
    {
        Hash hash;
        int type;
        // For an unchanged or removed line its own old number; for an added line the number of the
        // old line it goes in front of.
        juce::int64 oldCounter;
    };

    /** The first place where the two edit scripts over the same base disagree, walked as dtl's
        three-way merge walks them; dtl reports only that a conflict occurred.
    */
    std::pair<SesElem, SesElem> findConflict (const Diff& baseToNew, const Diff& baseToGiven)
    {
        // Both iterators must stay at the same base line. Unchanged and removed elements use up a
        // base line, added ones do not, so an addition on one side moves only that side on.
        const auto a = baseToNew.getSes().getSequence();
        const auto b = baseToGiven.getSes().getSequence();
        auto ai = a.begin(), bi = b.begin();

        while (ai != a.end() && bi != b.end())
        {
            const auto ta = ai->second.type, tb = bi->second.type;

            // Example with the base A B: one side adds X before B, the other removes B. The two
            // A's move both sides on; then an addition meets a removal, no rule here fits, and
            // that pair is returned.
            if (ta == dtl::SES_COMMON && tb == dtl::SES_COMMON)                 { ++ai; ++bi; }
            else if (ta == dtl::SES_COMMON && tb == dtl::SES_DELETE)            { ++ai; ++bi; }
            else if (ta == dtl::SES_COMMON && tb == dtl::SES_ADD)               { ++bi; }
            else if (ta == dtl::SES_DELETE && tb == dtl::SES_COMMON)            { ++ai; ++bi; }
            else if (ta == dtl::SES_ADD && tb == dtl::SES_COMMON)               { ++ai; }
            else if (ta == tb && ai->first == bi->first)                        { ++ai; ++bi; }
            else                                                                return { *ai, *bi };
        }

        // The side that has run out gets a value-initialised element, whose line numbers of 0
        // become -1 in toLine.
        return { ai != a.end() ? *ai : SesElem(), bi != b.end() ? *bi : SesElem() };
    }
} // namespace DiffHelpers

using namespace DiffHelpers;

//==============================================================================
LineDiff::HashedDiff::HashedDiff (const juce::StringArray& oldLines, const juce::StringArray& newLines)
{
    hashLines (oldLines, oldHashes);
    hashLines (newLines, newHashes);
}

LineDiff::HashedDiff::HashedDiff (const juce::String& patchText)
{
    readPatch (patchText, true);
}

LineDiff::HashedDiff::HashedDiff (const juce::StringArray& oldLines, const std::vector<Hunk>& hunks)
{
    hashLines (oldLines, oldHashes);

    juce::StringArray text;

    for (auto& h : hunks)
        text.addArray (hunkToLines (h));

    // Writing the hunks out as patch text and reading them back keeps the applying of changes in
    // one place. The base is already hashed from oldLines, so readPatch is told not to take one
    // from the text.
    readPatch (text.joinIntoString ("\n"), false);
}

void LineDiff::HashedDiff::hashLines (const juce::StringArray& lines, std::vector<juce::uint64>& target)
{
    for (auto& line : lines)
    {
        const auto h = hashLine (line);
        // A hash already in the map keeps its first text, so repeated lines share one entry, while
        // target still gets one hash per line in the order of the text.
        lookup.emplace (h, line);
        target.push_back (h);
    }
}

void LineDiff::HashedDiff::readPatch (const juce::String& patchText, bool readBaseFromPatch)
{
    std::vector<PatchElement> elements;
    // Wide: a header may start the counters at the largest int, and every line counts on.
    juce::int64 oldCounter = 1, newCounter = 1;

    for (auto& line : juce::StringArray::fromLines (patchText))
    {
        // An empty line yields the null character and ends in the default branch, as the blank
        // line before "#" does.
        const auto mark = line[0];
        const auto text = line.substring (1);
        const auto h = hashLine (text);

        switch (mark)
        {
            case '@':
                // For "@@ -12,7 +12,8 @@" the text after the first "-" is "12,7 +12,8 @@", and
                // getIntValue stops at the comma, giving 12.
                oldCounter = text.fromFirstOccurrenceOf ("-", false, false).getIntValue();
                newCounter = text.fromFirstOccurrenceOf ("+", false, false).getIntValue();
                break;

            case ' ':
                elements.push_back ({ h, Line::Unchanged, oldCounter++ });
                ++newCounter;
                break;

            case '+':
                lookup.emplace (h, text);
                elements.push_back ({ h, Line::Added, oldCounter });
                ++newCounter;
                break;

            case '-':
                elements.push_back ({ h, Line::Removed, oldCounter++ });
                break;

            case '#':
                // createPatch writes this line last, so the base is still unknown while the hunks
                // are read. That is why the elements are collected first and applied after the
                // loop.
                if (readBaseFromPatch)
                    oldHashes = decodeHashes (text);
                break;

            default:
                break;
        }
    }

    // Applies the elements to the base: the lines between them are copied as they are.
    newHashes.clear();
    size_t next = 0;     // the next base line (0-based) not yet copied or skipped

    auto copyUpTo = [this, &next] (juce::int64 oldLine)
    {
        while (next < oldHashes.size() && (juce::int64) next < oldLine - 1)
            newHashes.push_back (oldHashes[next++]);
    };

    // Example with the base A B C and the elements "-B" (old 2) and "+X" (old 3): A is copied, B
    // is skipped, X is added, and the final copy brings C, giving A X C.
    for (auto& e : elements)
    {
        copyUpTo (e.oldCounter);

        if (e.type == Line::Added)
        {
            newHashes.push_back (e.hash);
        }
        else if (next < oldHashes.size() && (juce::int64) next == e.oldCounter - 1)
        {
            // The base's own hash is copied, not the patch's, so a context line never brings in
            // content. An unchanged or removed element whose old number is not the next base line
            // has no effect.
            if (e.type == Line::Unchanged)
                newHashes.push_back (oldHashes[next]);

            ++next;
        }
    }

    // The lines after the last hunk appear in no element; the largest number as the limit copies
    // them all.
    copyUpTo (std::numeric_limits<juce::int64>::max());
}

//==============================================================================
juce::StringArray LineDiff::HashedDiff::createPatch() const
{
    // The order matters: compose finds the edits and composeUnifiedHunks groups them, and the
    // printer writes those groups.
    Diff d (oldHashes, newHashes);
    d.compose();
    d.composeUnifiedHunks();

    Printer printer (lookup);
    d.printUnifiedFormat (printer);

    // All of the base's hashes are written, as the hunks name only the lines around the changes
    // and readPatch has to rebuild the rest.
    return juce::StringArray::fromLines (printer.patch + "\n#" + encodeHashes (oldHashes));
}

std::vector<LineDiff::Hunk> LineDiff::HashedDiff::getHunks() const
{
    Diff d (oldHashes, newHashes);
    d.compose();
    d.composeUnifiedHunks();

    std::vector<Hunk> hunks;

    for (auto& u : d.getUniHunks())
    {
        Hunk h;

        // Context, change, context is the order of the text; hunkToLines relies on it when it
        // takes the start numbers from the first line.
        for (auto* part : { &u.common[0], &u.change, &u.common[1] })
            for (auto& e : *part)
                h.push_back (toLine (e, lookup));

        hunks.push_back (std::move (h));
    }

    return hunks;
}

void LineDiff::HashedDiff::merge (juce::StringArray& lines)
{
    Sequence given;
    // Hashing the given lines also puts their texts into lookup. The loop at the end needs them,
    // because a read patch knows the base only as hashes.
    hashLines (lines, given);

    Diff baseToNew (oldHashes, newHashes);
    baseToNew.compose();

    Sequence result;

    // The patch changes nothing, so the lines stay as they were given.
    if (baseToNew.getEditDistance() == 0)
    {
        result = given != oldHashes ? given : oldHashes;
    }
    else
    {
        Diff baseToGiven (oldHashes, given);
        baseToGiven.compose();

        if (baseToGiven.getEditDistance() != 0)
        {
            // The base goes in the middle, between the two versions that grew from it. compose
            // must run before merge, which returns false on a conflict.
            dtl::Diff3<Hash, Sequence> three (newHashes, oldHashes, given);
            three.compose();

            if (! three.merge())
            {
                const auto conflict = findConflict (baseToNew, baseToGiven);
                throw MergeError { toLine (conflict.first, lookup), toLine (conflict.second, lookup) };
            }

            result = three.getMergedSequence();
        }
        else
        {
            // The given lines equal the base, so the patched version can be taken whole.
            result = newHashes;
        }
    }

    juce::StringArray merged;

    for (auto h : result)
    {
        auto it = lookup.find (h);
        merged.add (it != lookup.end() ? it->second : juce::String());
    }

    lines = merged;
}

juce::String LineDiff::HashedDiff::getText (bool old) const
{
    juce::StringArray texts;

    for (auto h : (old ? oldHashes : newHashes))
    {
        auto it = lookup.find (h);

        if (it == lookup.end())
            throw std::out_of_range ("invalid map<K, T> key");

        texts.add (it->second);
    }

    return texts.joinIntoString ("\n");
}

juce::StringArray LineDiff::HashedDiff::hunkToLines (const Hunk& hunk)
{
    if (hunk.empty())
        return {};

    const auto& first = hunk.front();
    const auto& last = hunk.back();

    juce::StringArray lines;
    // readPatch takes from this header only the numbers after the first "-" and the first "+", not
    // those behind the commas.
    lines.add ("@@ -" + juce::String (first.oldLine) + "," + juce::String (last.oldLine - first.oldLine)
               + " +" + juce::String (first.newLine) + "," + juce::String (last.newLine - first.newLine) + " @@");

    for (auto& l : hunk)
        lines.add ((l.type == Line::Added ? "+" : l.type == Line::Removed ? "-" : " ") + l.text);

    return lines;
}

LineDiff::Hunk LineDiff::HashedDiff::invertHunk (const Hunk& hunk)
{
    Hunk inverted (hunk);

    for (auto& l : inverted)
    {
        if (l.type == Line::Added)
            l.type = Line::Removed;
        else if (l.type == Line::Removed)
            l.type = Line::Added;
    }

    // Within a change the removed lines come first.
    for (size_t i = 0; i < inverted.size();)
    {
        if (inverted[i].type != Line::Added)
        {
            ++i;
            continue;
        }

        auto j = i;

        while (j < inverted.size() && inverted[j].type == Line::Added)
            ++j;

        auto k = j;

        while (k < inverted.size() && inverted[k].type == Line::Removed)
            ++k;

        // Moves the removed run [j, k) in front of the added run [i, j), each keeping its order.
        // "-a +b +c" is "+a -b -c" after the swap, with i 0, j 1 and k 3, and becomes "-b -c +a".
        // With no removed lines behind, j equals k and nothing moves.
        std::rotate (inverted.begin() + (std::ptrdiff_t) i, inverted.begin() + (std::ptrdiff_t) j, inverted.begin() + (std::ptrdiff_t) k);
        i = k;
    }

    // The running numbers start from the hunk's first numbers with the sides swapped. A hunk
    // that starts with a changed line lacks one side there: it starts at the first line that
    // has it, as no line before it advanced that side.
    auto firstOf = [&hunk] (bool oldSide)
    {
        for (auto& l : hunk)
            if ((oldSide ? l.oldLine : l.newLine) > 0)
                return oldSide ? l.oldLine : l.newLine;

        return 1;
    };

    // Example: context 4/4, an added line with new number 5, context 5/6. Inverted, these are 4/4,
    // a removed line with old number 5, and 6/5.
    int oldNumber = firstOf (false);
    int newNumber = firstOf (true);

    for (auto& l : inverted)
    {
        if (l.type == Line::Unchanged)
        {
            l.oldLine = oldNumber++;
            l.newLine = newNumber++;
        }
        else if (l.type == Line::Added)
        {
            l.oldLine = -1;
            l.newLine = newNumber++;
        }
        else
        {
            l.newLine = -1;
            l.oldLine = oldNumber++;
        }
    }

    return inverted;
}

//==============================================================================
bool LineDiff::isDiffableFile (const juce::File& file)
{
    static const juce::StringArray extensions { ".h", ".cpp", ".dsp", ".js", ".xml" };
    // The size is known without reading the file, so a large one is turned down before its text is
    // loaded.
    return extensions.contains (file.getFileExtension(), false) && file.getSize() < maxDiffableFileSize;
}

bool LineDiff::hasChanged (const juce::File& file, juce::int64 lastHash)
{
    // The text is loaded only for a diffable file. lastHash must be the hashCode64 of the whole
    // text, not a hash of single lines.
    return isDiffableFile (file) && file.loadFileAsString().hashCode64() != lastHash;
}

juce::File LineDiff::getPatchFile (const juce::File& file)
{
    return file.withFileExtension (".patch");
}

std::string LineDiff::base64Encode (const char* data, size_t length)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters for each started group of three bytes: 4 bytes give 6 / 3 * 4 = 8.
    out.reserve ((length + 2) / 3 * 4);

    for (size_t i = 0; i < length; i += 3)
    {
        // The step through uint8 keeps a negative char from filling the upper bits with ones and
        // spoiling the other bytes of the triple.
        const auto b0 = (juce::uint32) (juce::uint8) data[i];
        const auto b1 = i + 1 < length ? (juce::uint32) (juce::uint8) data[i + 1] : 0u;
        const auto b2 = i + 2 < length ? (juce::uint32) (juce::uint8) data[i + 2] : 0u;
        // Example: "Hi" is 0x48 0x69, so the triple is 0x486900 and its 6-bit groups are 18, 6, 36
        // and 0. The first three give "SGk", and the missing third byte turns the last into "=".
        const auto triple = (b0 << 16) | (b1 << 8) | b2;

        out += alphabet[(triple >> 18) & 63];
        out += alphabet[(triple >> 12) & 63];
        out += i + 1 < length ? alphabet[(triple >> 6) & 63] : '=';
        out += i + 2 < length ? alphabet[triple & 63] : '=';
    }

    return out;
}

} // namespace orvo
