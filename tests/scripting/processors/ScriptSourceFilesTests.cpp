/*
 * Checks how include statements in a script are expanded into marked blocks and folded back, how
 * scripts are compressed and restored, and how unreferenced namespaces are dropped. The include
 * tests run on an in-memory folder: a map holds the texts, and a callback passed to the resolver
 * looks them up and logs the path asked for. Expansion comes first and collapsing takes its
 * result, or a hand-written block, using the same folder roots. Tests that need a real processor
 * build an instrument instead and touch none of the in-memory files.
 */
#include "scripting/processors/ScriptSourceFiles.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"

#include <gtest/gtest.h>

#include <map>

namespace orvo
{
namespace
{

/** Script files that live in memory under the two folders. */
struct ScriptFolder
{
    // The keys of the map must be full path names below these roots, since the reader looks files
    // up by the path the resolver built from them.
    ScriptFolder()
    {
        folders.scriptRoot = juce::File ("/project/Scripts");
        folders.globalScriptRoot = juce::File ("/global/scripts");
    }

    juce::String resolve (const juce::String& code)
    {
        // The list of included files is new for each call, so a second call on the same object
        // expands a file again, while the log of reads goes on growing.
        juce::Array<juce::File> included;
        return ScriptSourceFiles::resolveIncludeStatements (code, included, folders, [this] (const juce::File& f)
        {
            // The path is logged before the lookup, so a request for a file that is not in the map
            // shows up as well.
            reads.add (f.getFullPathName());
            // An unknown path gives an empty string, which is how a missing file looks to the
            // resolver here.
            return files[f.getFullPathName()];
        });
    }

    void add (const juce::String& path, const juce::String& text)   { files[path] = text; }

    ScriptSourceFiles::Folders folders;
    std::map<juce::String, juce::String> files;
    // One entry per call of the reader, repeats included, so its size tells whether a file was
    // fetched twice.
    juce::StringArray reads;
};

} // namespace

TEST (ScriptSourceFiles, AFileIncludedInsideAnotherIsNotIncludedAgain)
{
    ScriptFolder f;
    f.add ("/project/Scripts/A.js", "var a;\ninclude(\"B.js\");");
    f.add ("/project/Scripts/B.js", "var b;");

    const auto resolved = f.resolve ("include(\"A.js\");\ninclude(\"B.js\");\nvar own;");

    // Equal first and last positions mean a single block. They would also match at -1, but the
    // next check rules that out: B's position must be greater than A's, which is at least -1.
    EXPECT_EQ (resolved.indexOf ("//{BEGIN}B.js"), resolved.lastIndexOf ("//{BEGIN}B.js"));
    EXPECT_LT (resolved.indexOf ("//{BEGIN}A.js"), resolved.indexOf ("//{BEGIN}B.js"));
    EXPECT_LT (resolved.indexOf ("//{END}B.js"), resolved.indexOf ("//{END}A.js"));
    // The second statement for B is gone too, although it was not expanded again.
    EXPECT_FALSE (resolved.contains ("include("));
    EXPECT_TRUE (resolved.contains ("var own;"));
}

TEST (ScriptSourceFiles, TwoIdenticalStatementsBothBecomeTheBlockAndMutualIncludesEnd)
{
    ScriptFolder f;
    f.add ("/project/Scripts/A.js", "include(\"B.js\");\nvar a;");
    f.add ("/project/Scripts/B.js", "include(\"A.js\");\nvar b;");

    const auto resolved = f.resolve ("include(\"A.js\");\nvar x;\ninclude(\"A.js\");");

    EXPECT_EQ (resolved.indexOf ("var a;") >= 0, true);
    // Two different positions show that A's text stands in the result twice, once for each of the
    // identical statements.
    EXPECT_NE (resolved.indexOf ("var a;"), resolved.lastIndexOf ("var a;"));
    // Two reads, one for A and one for B: neither the repeated statement nor B's include of A
    // fetches A again.
    EXPECT_EQ (f.reads.size(), 2);
}

TEST (ScriptSourceFiles, ResolvingAndCollapsingGivesBackTheIncludeLinesAndTheFilesNestedFirst)
{
    ScriptFolder f;
    f.add ("/project/Scripts/A.js", "var a;\ninclude(\"sub/B.js\");");
    f.add ("/project/Scripts/sub/B.js", "var b;");
    f.add ("/global/scripts/G.js", "var g;");

    auto code = f.resolve ("include(\"A.js\");\ninclude(\"{GLOBAL_SCRIPT_FOLDER}G.js\");\nvar own;");
    // The marker keeps the path as it was written, prefix included, so that collapsing can restore
    // the same include line.
    EXPECT_TRUE (code.contains ("//{BEGIN}{GLOBAL_SCRIPT_FOLDER}G.js"));

    // Collapsing rewrites the code in place and returns a pair of file and text for each block.
    const auto entries = ScriptSourceFiles::collapseIncludeBlocks (code, f.folders);

    ASSERT_EQ (entries.size(), 3);
    EXPECT_EQ (entries[0].first.getFullPathName(), "/project/Scripts/sub/B.js");
    EXPECT_EQ (entries[1].first.getFullPathName(), "/project/Scripts/A.js");
    EXPECT_EQ (entries[2].first.getFullPathName(), "/global/scripts/G.js");
    // A's text holds the include line for B and not B's contents, which is why the nested block
    // has to be folded first.
    EXPECT_TRUE (entries[1].second.contains ("include(\"sub/B.js\");"));
    EXPECT_TRUE (code.contains ("include(\"A.js\");"));
    EXPECT_TRUE (code.contains ("include(\"{GLOBAL_SCRIPT_FOLDER}G.js\");"));
    EXPECT_FALSE (code.contains ("//{BEGIN}"));
}

TEST (ScriptSourceFiles, AMissingFileGivesEmptyMarkers)
{
    ScriptFolder f;
    // The exact text shows the layout of a block: a line break before the opening marker, then the
    // file's text, here empty, between two line breaks.
    EXPECT_EQ (f.resolve ("include(\"none.js\");"), "\n//{BEGIN}none.js\n\n//{END}none.js\n");
}

// Scripts come with presets from outside: an include may not read a file outside the two
// script folders.
TEST (ScriptSourceFiles, AnAbsoluteIncludeOutsideTheScriptFoldersReadsNothing)
{
    ScriptFolder f;
    f.add ("/etc/secret.js", "leaked");
    f.add ("/project/Scripts/in.js", "var fine;");

    const auto resolved = f.resolve ("include(\"/etc/secret.js\");\ninclude(\"/project/Scripts/in.js\");");

    EXPECT_FALSE (resolved.contains ("leaked"));
    EXPECT_TRUE (resolved.contains ("var fine;"));
    EXPECT_FALSE (f.reads.contains ("/etc/secret.js"));

    // Here the path climbs out by relative steps. The block still yields an entry, but with a
    // default juce::File, so its text is tied to no path.
    juce::String marked ("//{BEGIN}../../etc/x.js\nvar x;\n//{END}../../etc/x.js\n");
    const auto entries = ScriptSourceFiles::collapseIncludeBlocks (marked, f.folders);
    ASSERT_EQ (entries.size(), 1);
    EXPECT_EQ (entries[0].first, juce::File());

    // Home-folder paths, of a user that exists or not, name no script file.
    for (const auto* home : { "~/a.js", "~ nosuchuser.js", "~nosuchuser_orvo/a.js" })
    {
        EXPECT_FALSE (f.resolve ("include(\"" + juce::String (home) + "\");").contains ("leaked")) << home;

        juce::String block ("\n//{BEGIN}" + juce::String (home) + "\nvar h;\n//{END}" + juce::String (home) + "\n");
        const auto homeEntries = ScriptSourceFiles::collapseIncludeBlocks (block, f.folders);
        ASSERT_EQ (homeEntries.size(), 1) << home;
        EXPECT_EQ (homeEntries[0].first, juce::File()) << home;
    }
}

TEST (ScriptSourceFiles, ACompressedScriptRoundTripsAndGarbageGivesAnEmptyScript)
{
    // Tabs, line breaks and a character of two UTF-8 bytes all have to survive the round trip.
    const auto script = juce::String::fromUTF8 ("function onNoteOn()\n{\n\tMessage.setNoteNumber(61); // \xc3\xa4\n}\n");
    const auto compressed = ScriptSourceFiles::compressScript (script);

    EXPECT_EQ (ScriptSourceFiles::decompressScript (compressed), script);
    EXPECT_EQ (ScriptSourceFiles::decompressScript ("not base64 at all!"), juce::String());
    EXPECT_EQ (ScriptSourceFiles::decompressScript ({}), juce::String());

    // Bytes of a stored state that are no valid UTF-8 (a sequence cut at the end).
    const char invalid[] = { 'Q', 'U', 'J', (char) 0xe2, (char) 0x82 };
    // The array has no terminating zero, so the string is built from a start and an end pointer.
    // Its last two bytes begin a three-byte sequence whose third byte is absent.
    EXPECT_EQ (ScriptSourceFiles::decompressScript (juce::String (juce::CharPointer_UTF8 (invalid), juce::CharPointer_UTF8 (invalid + sizeof (invalid)))),
               juce::String());
}

TEST (ScriptSourceFiles, AProcessorRestoresItsSnippetsFromItsCompressedScript)
{
    testing::ScriptProcessorInstrument s;
    ASSERT_TRUE (s.script->parseSnippetsFromString (testing::ScriptProcessorInstrument::makeScript ("var c = 1; // note", "c = 2;")));

    const auto compressed = s.script->getBase64CompressedScript (false);
    testing::ScriptProcessorInstrument other;
    ASSERT_TRUE (other.script->restoreBase64CompressedScript (compressed));
    EXPECT_TRUE (other.script->getSnippet (0)->getSnippetText().startsWith ("var c = 1; // note"));

    // A failed restore returns false and leaves the snippets of the earlier one in place.
    EXPECT_FALSE (other.script->restoreBase64CompressedScript ("garbage"));
    EXPECT_TRUE (other.script->getSnippet (0)->getSnippetText().startsWith ("var c = 1; // note"));
}

// Nothing here compiles an include, so index 3 lies past the end of the list and each getter must
// answer with its default.
TEST (ScriptSourceFiles, AWatchedFileIndexBeyondTheListGivesTheEmptyDocument)
{
    testing::ScriptProcessorInstrument s;
    EXPECT_EQ (s.script->getWatchedFileDocument (3).getAllContent(), juce::String());
    EXPECT_EQ (s.script->getWatchedFile (3), juce::File());
    EXPECT_FALSE (s.script->isWatchedFileFromDisk (3));
}

} // namespace orvo

namespace orvo
{

// The global prefix does not open a way out either: an absolute path behind it (which a
// child-file lookup would take as it is) reads nothing, in an include and in a marker.
TEST (ScriptSourceFiles, AnAbsolutePathBehindTheGlobalPrefixReadsNothing)
{
    ScriptFolder f;
    f.add ("/etc/secret.js", "leaked");
    f.add ("/global/scripts/lib/in.js", "var fine;");

    // Without its prefix the first path is absolute again, while the second stays relative and
    // resolves to a subfolder of the global root.
    const auto resolved = f.resolve ("include(\"{GLOBAL_SCRIPT_FOLDER}/etc/secret.js\");\n"
                                     "include(\"{GLOBAL_SCRIPT_FOLDER}lib/in.js\");");

    EXPECT_FALSE (resolved.contains ("leaked"));
    EXPECT_TRUE (resolved.contains ("var fine;"));
    EXPECT_FALSE (f.reads.contains ("/etc/secret.js"));

    juce::String marked ("//{BEGIN}{GLOBAL_SCRIPT_FOLDER}/etc/secret.js\nvar x;\n//{END}{GLOBAL_SCRIPT_FOLDER}/etc/secret.js\n");
    const auto entries = ScriptSourceFiles::collapseIncludeBlocks (marked, f.folders);
    ASSERT_EQ (entries.size(), 1);
    EXPECT_EQ (entries[0].first, juce::File());
}

} // namespace orvo

namespace orvo
{

// The count is added to what the caller passes in, so one counter can run over several texts.
TEST (ScriptSourceFiles, ProcessingNamespacesDropsTheOnesNothingElseNamesAndCountsThem)
{
    // The kept and dropped entries are pieces of text that the result must or must not contain.
    struct Case { const char* code; int removed; juce::StringArray kept, dropped; };

    // A name used inside its own namespace does not count as a use, as the second row shows, and a
    // semicolon after the closing brace goes with the namespace. In the last two rows A is unused,
    // yet it stays and the count is 0, because the text cannot be tokenised to its end.
    const Case cases[] = {
        { "namespace A { const var a = 1; }\nvar x = A.a;", 0, { "namespace A" }, {} },
        { "namespace A { const var a = A.b; }\nvar x = 1;", 1, { "var x = 1;" }, { "namespace A" } },
        { "namespace A { const var a = 1; };\nnamespace B { const var b = 2; }\nvar x = B.b;", 1, { "namespace B" }, { "namespace A", "};" } },
        { "namespace A { }\nnamespace B { }\nvar x = 1;", 2, { "var x = 1;" }, { "namespace A", "namespace B" } },
        { "var x = 1;", 0, { "var x = 1;" }, {} },
        // Texts that stop tokenising are answered, not thrown at the caller.
        { "namespace A { }\nnamespace B { var s = 1; /* open", 0, { "namespace A", "namespace B" }, {} },
        { "namespace A { }\nvar s = 'open", 0, { "namespace A", "'open" }, {} },
    };

    for (const auto& c : cases)
    {
        // Starting at 5 tells adding from overwriting: the row with two unused namespaces must end
        // at 7, not 2.
        int position = 5;
        // Declared outside the assertion, because the macro runs its statement in a block of its
        // own.
        juce::String result;
        ASSERT_NO_THROW (result = ScriptSourceFiles::processNamespaces (c.code, position)) << c.code;

        EXPECT_EQ (position, 5 + c.removed) << c.code;

        for (const auto& k : c.kept)
            EXPECT_TRUE (result.contains (k)) << c.code << " -> " << result;

        for (const auto& d : c.dropped)
            EXPECT_FALSE (result.contains (d)) << c.code << " -> " << result;
    }
}

TEST (ScriptSourceFiles, AScriptWithItsUnusedNamespacesDroppedStillRuns)
{
    testing::ScriptProcessorInstrument s;
    int removed = 0;
    const auto code = ScriptSourceFiles::processNamespaces (testing::ScriptProcessorInstrument::makeScript (
        "namespace Unused { const var u = 3; }\nnamespace Used { const var v = 4; }\nvar result = Used.v * 2;"), removed);

    EXPECT_EQ (removed, 1);
    // Compiling the shortened text shows that the cut left valid code around it, and the result of
    // 4 * 2 that the used namespace kept its constant.
    ASSERT_TRUE (s.compile (code).r.wasOk()) << code;
    EXPECT_EQ ((int) s.evaluate ("result"), 8);
}

} // namespace orvo
