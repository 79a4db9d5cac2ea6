/*
 * Checks line diffs through three ways of building one: from two line arrays, from the text of a
 * written patch, and from a base with hunks applied to it. Results are compared as hunk
 * descriptions, patch lines, hash maps or joined text, and several tests go full circle by writing
 * and reading a patch or by inverting hunks and applying them. The last tests cover which files
 * are diffable, change detection by hash, and the Base64 encoder. Each test builds its own data,
 * so their order does not matter.
 */
#include "script_editor/LineDiff.h"

#include <gtest/gtest.h>

namespace orvo
{

namespace
{
    using HashedDiff = LineDiff::HashedDiff;
    using Line = LineDiff::Line;

    juce::StringArray numbered (int count)
    {
        juce::StringArray lines;

        for (int i = 1; i <= count; ++i)
            lines.add ("line " + juce::String (i));

        return lines;
    }

    // Takes the array by value, so the caller's lines stay as they were and calls can be nested to
    // change several lines.
    juce::StringArray with (juce::StringArray lines, int index, const juce::String& text)
    {
        lines.set (index, text);
        return lines;
    }

    // "+text@old/new" per line, for comparing hunks as one text.
    juce::String describe (const LineDiff::Hunk& h)
    {
        juce::StringArray parts;

        for (auto& l : h)
            parts.add (juce::String (l.type == Line::Added ? "+" : l.type == Line::Removed ? "-" : " ")
                       + l.text + "@" + juce::String (l.oldLine) + "/" + juce::String (l.newLine));

        return parts.joinIntoString ("|");
    }
} // namespace

// Each step multiplies the hash so far by 101 and adds the next character code, starting from 0.
// For "ab" that is 97 * 101 + 98 = 9895.
TEST (LineDiff, HashesLinesWithTheHundredAndOneRule)
{
    EXPECT_EQ (HashedDiff::hashLine (""), 0u);
    EXPECT_EQ (HashedDiff::hashLine ("a"), 97u);
    EXPECT_EQ (HashedDiff::hashLine ("ab"), 97u * 101u + 98u);
}

TEST (LineDiff, IdenticalTextsGiveNoHunksAndOnlyTheHashLine)
{
    HashedDiff d (numbered (4), numbered (4));

    EXPECT_TRUE (d.getHunks().empty());

    const auto patch = d.createPatch();
    // The blank line that separates hunks from the hash line is written even when there are no
    // hunks.
    ASSERT_EQ (patch.size(), 2);
    EXPECT_EQ (patch[0], "");
    EXPECT_TRUE (patch[1].startsWithChar ('#'));
}

TEST (LineDiff, AChangedMiddleLineGivesOneHunkWithContext)
{
    const auto oldLines = numbered (10);
    const auto newLines = with (oldLines, 4, "changed 5");
    HashedDiff d (oldLines, newLines);

    const auto hunks = d.getHunks();
    ASSERT_EQ (hunks.size(), 1u);
    // Three unchanged lines surround the change on each side, and the removed line comes before
    // the added one.
    EXPECT_EQ (describe (hunks[0]), " line 2@2/2| line 3@3/3| line 4@4/4|-line 5@5/-1|+changed 5@-1/5| line 6@6/6| line 7@7/7| line 8@8/8");

    const auto patch = d.createPatch();
    // One header, eight hunk lines, the blank separator and the hash line make eleven.
    ASSERT_EQ (patch.size(), 11);
    EXPECT_EQ (patch[0], "@@ -2,7 +2,7 @@");
    EXPECT_EQ (patch[1], " line 2");
    EXPECT_EQ (patch[4], "-line 5");
    EXPECT_EQ (patch[5], "+changed 5");
    EXPECT_EQ (patch[7], " line 7");
    EXPECT_EQ (patch[8], " line 8");
    EXPECT_EQ (patch[9], "");
    EXPECT_TRUE (patch[10].startsWithChar ('#'));
}

TEST (LineDiff, AWrittenPatchReadsBackToTheSameHashes)
{
    struct Case
    {
        const char* name;
        juce::StringArray oldLines, newLines;
    };

    const Case cases[] =
    {
        { "middle change",          numbered (10), with (numbered (10), 4, "x") },
        { "two far changes",        numbered (20), with (with (numbered (20), 1, "a"), 17, "b") },
        { "empty base",             {},            { "first", "second" } },
        { "emptied text",           numbered (3),  {} },
        { "insert at the top",      numbered (5),  juce::StringArray ({ "new" }) },
        { "a trailing line added",  juce::StringArray::fromLines ("a\nb"), juce::StringArray::fromLines ("a\nb\n") },
        { "lines removed at the end", numbered (8), numbered (5) },
    };

    for (auto& c : cases)
    {
        HashedDiff d (c.oldLines, c.newLines);
        const auto text = d.createPatch().joinIntoString ("\n");

        // Built from the patch text alone, so the hashes of lines outside the hunks can come only
        // from the hash line. True selects the base side, false the changed side.
        HashedDiff read (text);
        EXPECT_EQ (read.getHashes (true), d.getHashes (true)) << c.name;
        EXPECT_EQ (read.getHashes (false), d.getHashes (false)) << c.name;

        // Line ends written as CRLF read the same.
        HashedDiff crlf (text.replace ("\n", "\r\n"));
        // A carriage return left at the end of a line would change that line's hash.
        EXPECT_EQ (crlf.getHashes (false), d.getHashes (false)) << c.name;
    }
}

TEST (LineDiff, TheTextOfAReadPatchsBaseIsUnknown)
{
    HashedDiff d (numbered (10), with (numbered (10), 4, "x"));
    HashedDiff read (d.createPatch().joinIntoString ("\n"));

    EXPECT_THROW (read.getText (true), std::out_of_range);

    // EXPECT_THROW checks only the exception type; catching it by hand lets the test compare the
    // message too.
    try
    {
        read.getText (false);
        FAIL();
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ (e.what(), "invalid map<K, T> key");
    }

    // Merged into the base it came from, the patch gives the whole new text.
    auto base = numbered (10);
    // Merging changes the given array in place and takes the text the patch lacks from it.
    read.merge (base);
    EXPECT_EQ (base, with (numbered (10), 4, "x"));
}

TEST (LineDiff, AMissingOrDamagedHashLineGivesAnEmptyBase)
{
    // The size before the dot is what JUCE's reader allocates: a wrong one must not be trusted.
    for (auto* text : { "@@ -1,1 +1,1 @@\n-a\n+b\n", "@@ -1,1 +1,1 @@\n-a\n+b\n\n#garbage", "#", "",
                        "\n#-1.AAAA", "\n#3999999999999999999999999998.AAAA", "\n#2000000000.AAAA" })
    {
        // Braces are needed here: with parentheses the line would declare a function instead of a
        // variable. Construction must also finish without throwing, and the base stays empty even
        // where the hunk itself is well formed.
        HashedDiff d { juce::String (text) };
        EXPECT_TRUE (d.getHashes (true).empty()) << text;
    }
}

TEST (LineDiff, MergesAPatchIntoTheBaseAChangedTextOrReportsAConflict)
{
    const auto base = numbered (12);
    const auto patched = with (base, 1, "patched 2");
    HashedDiff d (base, patched);

    auto same = base;
    d.merge (same);
    EXPECT_EQ (same, patched);

    auto elsewhere = with (base, 9, "mine 10");
    d.merge (elsewhere);
    EXPECT_EQ (elsewhere, with (patched, 9, "mine 10"));

    auto clash = with (base, 1, "mine 2");
    const auto before = clash;

    try
    {
        d.merge (clash);
        FAIL() << "no conflict reported";
    }
    catch (const LineDiff::MergeError& e)
    {
        // The two versions of the second line, one per side.
        EXPECT_EQ (e.first.text, "patched 2");
        EXPECT_EQ (e.second.text, "mine 2");
        EXPECT_EQ (e.first.type, Line::Added);
        EXPECT_EQ (e.second.type, Line::Added);
        EXPECT_EQ (e.first.newLine, 2);
    }

    // A conflict must leave the caller's lines untouched, with no part of the patch applied.
    EXPECT_EQ (clash, before);

    // A patch that changes nothing keeps the given lines.
    HashedDiff none (base, base);
    auto mine = with (base, 3, "mine 4");
    none.merge (mine);
    EXPECT_EQ (mine, with (base, 3, "mine 4"));
}

TEST (LineDiff, InvertingAHunkUndoesItWithTheRemovedLinesFirst)
{
    const auto oldLines = numbered (10);
    const auto newLines = with (oldLines, 4, "new 5");
    HashedDiff d (oldLines, newLines);

    // at() throws if no hunk was found, which fails the test instead of reading past the end. The
    // result is copied, so it does not depend on the returned list.
    const auto hunk = d.getHunks().at (0);
    const auto inverted = HashedDiff::invertHunk (hunk);

    // Inverting swaps added with removed and old numbers with new ones, then puts the removed line
    // first again, as hunks elsewhere have it.
    EXPECT_EQ (describe (inverted), " line 2@2/2| line 3@3/3| line 4@4/4|-new 5@5/-1|+line 5@-1/5| line 6@6/6| line 7@7/7| line 8@8/8");

    // An insertion inverted is a removal, numbered on the changed text's side.
    HashedDiff insert (numbered (6), juce::StringArray ({ "line 1", "line 2", "line 3", "in", "line 4", "line 5", "line 6" }));
    const auto removal = HashedDiff::invertHunk (insert.getHunks().at (0));
    EXPECT_EQ (describe (removal), " line 1@1/1| line 2@2/2| line 3@3/3|-in@4/-1| line 4@5/4| line 5@6/5| line 6@7/6");

    // A hunk at the top without leading context starts from its first numbers on each side.
    const LineDiff::Hunk top { { Line::Removed, "a", 1, -1 }, { Line::Added, "b", -1, 1 }, { Line::Unchanged, "c", 2, 2 } };
    EXPECT_EQ (describe (HashedDiff::invertHunk (top)), "-b@1/-1|+a@-1/1| c@2/2");

    // Applying the inverted hunks to the new text gives the old one.
    std::vector<LineDiff::Hunk> undo;

    for (auto& h : d.getHunks())
        undo.push_back (HashedDiff::invertHunk (h));

    // Applies the hunks to newLines as the base, so the old numbers of the inverted hunks must
    // refer to the changed text.
    HashedDiff back (newLines, undo);
    EXPECT_EQ (back.getText (false), oldLines.joinIntoString ("\n"));
}

TEST (LineDiff, HunksWriteAsHeaderAndPrefixedLines)
{
    const LineDiff::Hunk hunk { { Line::Unchanged, "a", 3, 3 }, { Line::Removed, "b", 4, -1 }, { Line::Added, "c", -1, 4 },
                                { Line::Unchanged, "d", 5, 5 } };

    EXPECT_EQ (HashedDiff::hunkToLines (hunk), juce::StringArray ({ "@@ -3,2 +3,2 @@", " a", "-b", "+c", " d" }));
    // An empty hunk gives no lines at all, not even a header.
    EXPECT_TRUE (HashedDiff::hunkToLines ({}).isEmpty());

    HashedDiff applied (juce::StringArray ({ "1", "2", "a", "b", "d", "6" }), std::vector<LineDiff::Hunk> { hunk });
    EXPECT_EQ (applied.getText (false), "1\n2\na\nc\nd\n6");
}

TEST (LineDiff, DiffsOnlySmallSourceFilesWithTheirExactExtensions)
{
    // Used only for a unique path, at which a folder is created instead of a file.
    juce::TemporaryFile dir;
    const auto folder = dir.getFile();
    ASSERT_TRUE (folder.createDirectory());

    struct Case
    {
        const char* name;
        size_t size;
        bool diffable;
    };

    // The size limit is exclusive: 511999 bytes is accepted and 512000 is not. Extensions match by
    // exact case, so "JS" is refused.
    const Case cases[] =
    {
        { "Script.js",   10,      true },
        { "Script.JS",   10,      false },
        { "Node.cpp",    10,      true },
        { "Faust.dsp",   10,      true },
        { "Data.xml",    10,      true },
        { "Header.h",    10,      true },
        { "Notes.txt",   10,      false },
        { "Big.js",      511999,  true },
        { "Huge.js",     512000,  false },
    };

    for (auto& c : cases)
    {
        auto f = folder.getChildFile (c.name);
        // One-byte characters without line breaks make the size on disk equal to the requested
        // size.
        ASSERT_TRUE (f.replaceWithText (std::string (c.size, 'x')));
        EXPECT_EQ (LineDiff::isDiffableFile (f), c.diffable) << c.name;
    }

    const auto script = folder.getChildFile ("Script.js");
    const auto hash = script.loadFileAsString().hashCode64();
    EXPECT_FALSE (LineDiff::hasChanged (script, hash));
    EXPECT_TRUE (LineDiff::hasChanged (script, hash + 1));
    // A file whose extension is not diffable is reported as unchanged, whatever hash is passed.
    EXPECT_FALSE (LineDiff::hasChanged (folder.getChildFile ("Notes.txt"), 0));
    EXPECT_EQ (LineDiff::getPatchFile (script), folder.getChildFile ("Script.patch"));

    // The folder still contains files, and the plain delete done when the TemporaryFile goes out
    // of scope does not remove a folder that is not empty.
    folder.deleteRecursively();
}

TEST (LineDiff, EncodesBase64WithPadding)
{
    struct Case
    {
        const char* input;
        const char* expected;
    };

    // Three input bytes become four characters. One byte left over gives two characters and "==",
    // two give three characters and "=".
    const Case cases[] =
    {
        { "",       "" },
        { "f",      "Zg==" },
        { "fo",     "Zm8=" },
        { "foo",    "Zm9v" },
        { "foob",   "Zm9vYg==" },
        { "foobar", "Zm9vYmFy" },
    };

    for (auto& c : cases)
        EXPECT_EQ (LineDiff::base64Encode (c.input, strlen (c.input)), std::string (c.expected)) << c.input;

    // Bytes above 0x7f are negative where char is signed, so they must be handled as unsigned
    // values. The bits of ff fe split into 63, 63 and 56 (the last group filled with two zero
    // bits), which gives "//4" and one padding sign.
    const char bytes[] = { (char) 0xff, (char) 0xfe };
    EXPECT_EQ (LineDiff::base64Encode (bytes, 2), "//4=");
}

} // namespace orvo
