// Feeds arbitrary bytes to the line diff. With the first byte even, the rest is read as a
// patch text (hunk lines and a "#" line of compressed base hashes from outside): it is read,
// turned into hunks, written again and merged into a small text; a conflict or an unknown
// base text are reported by their own exceptions only. With it odd, the rest is split into
// two texts at the first zero byte; their patch must read back to the same hash sequences.
#include "fuzz/FuzzCorpus.h"
#include "script_editor/LineDiff.h"

#include <cstddef>
#include <cstdint>

namespace
{
    using orvo::LineDiff;

    juce::StringArray lines (const juce::String& text)
    {
        return juce::StringArray::fromLines (text);
    }

    /** A text from bytes at any offset: JUCE reads UTF-16 in place and needs it aligned. */
    juce::String textFrom (const std::uint8_t* bytes, std::size_t numBytes)
    {
        const juce::MemoryBlock aligned (bytes, numBytes);
        return juce::String::createStringFromData (aligned.getData(), (int) aligned.getSize());
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    const auto base = lines ("a\nb\nc\nd\ne\nf\ng\nh");
    const auto changed = lines ("a\nb\nX\nd\ne\nf\ng\nh\ni");
    const auto patch = LineDiff::HashedDiff (base, changed).createPatch().joinIntoString ("\n");

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::withChoice (0, FuzzCorpus::fromText (patch)),
        FuzzCorpus::withChoice (0, FuzzCorpus::fromText (patch.replace ("\n", "\r\n"))),
        FuzzCorpus::withChoice (0, FuzzCorpus::fromText ("@@ -99999,1 +-5,1 @@\n-a\n+b\n #x\n")),
        // Counters that start at the largest int and count on past it.
        FuzzCorpus::withChoice (0, FuzzCorpus::fromText ("@@ -2147483647,1 +2147483647,1 @@\n a\n b\n+c\n")),
        FuzzCorpus::withChoice (1, FuzzCorpus::fromText (base.joinIntoString ("\n") + juce::String::charToString (0) + changed.joinIntoString ("\n"))),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    const auto* rest = data + 1;
    const auto restSize = size - 1;

    if ((data[0] & 1) == 0)
    {
        LineDiff::HashedDiff read (textFrom (rest, restSize));

        for (auto& h : read.getHunks())
        {
            LineDiff::HashedDiff::hunkToLines (h);
            LineDiff::HashedDiff::invertHunk (h);
        }

        read.createPatch();

        try                                         { read.getText (false); }
        catch (const std::out_of_range&)            {}

        auto target = lines ("a\nb\nc");

        try                                         { read.merge (target); }
        catch (const LineDiff::MergeError&)         {}

        return 0;
    }

    std::size_t split = 0;

    while (split < restSize && rest[split] != 0)
        ++split;

    const auto first = textFrom (rest, split);
    const auto second = split < restSize ? textFrom (rest + split + 1, restSize - split - 1)
                                         : juce::String();

    LineDiff::HashedDiff diff (lines (first), lines (second));
    LineDiff::HashedDiff read (diff.createPatch().joinIntoString ("\n"));

    if (read.getHashes (true) != diff.getHashes (true) || read.getHashes (false) != diff.getHashes (false))
        __builtin_trap();

    // The patch merged into its own base gives the changed text (compared by hashes: two
    // lines whose hashes collide count as equal, and the first text of a hash stands for both).
    auto base = lines (first);
    diff.merge (base);

    if (LineDiff::HashedDiff (base, lines (second)).getHunks().size() != 0)
        __builtin_trap();

    return 0;
}
