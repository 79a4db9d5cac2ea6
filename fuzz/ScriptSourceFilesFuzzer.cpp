// Feeds arbitrary bytes to the readers of script source files: as a compressed ".cjs" script
// (base64 of a zlib stream), and as a script with include statements and "//{BEGIN}" /
// "//{END}" blocks, which are resolved against folders that hold nothing and collapsed again,
// and as a script whose unreferenced namespaces are dropped.
// Whatever the text, they must answer: no crash, no hang, no endless inclusion, no file read
// outside the script folders. The compressed form takes any bytes, the include readers any
// valid UTF-8 text.
#include "scripting/processors/ScriptSourceFiles.h"
#include "fuzz/FuzzCorpus.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;
    using orvo::ScriptSourceFiles;

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::fromText (ScriptSourceFiles::compressScript ("function onNoteOn()\n{\n\tMessage.ignoreEvent(true);\n}\n")),
        FuzzCorpus::fromText ("include(\"a/b.js\");\ninclude(\"{GLOBAL_SCRIPT_FOLDER}lib.js\");\nvar x = 1;\n"),
        FuzzCorpus::fromText ("\n//{BEGIN}a.js\nvar a = 1;\n//{BEGIN}b.js\nvar b;\n//{END}b.js\n//{END}a.js\nvar rest;\n"),
        FuzzCorpus::fromText ("include(\"/etc/passwd.js\");\n//{BEGIN}{GLOBAL_SCRIPT_FOLDER}x.js\n"),
        FuzzCorpus::fromText ("\n//{BEGIN}~ INHj.jx\ninclude(\"~nosuchuser/a.js\");\n"),
        FuzzCorpus::fromText ("namespace A { const var a = 1; };\nnamespace B { namespace C {\nvar x = A.a;"),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using orvo::ScriptSourceFiles;

    const auto* start = reinterpret_cast<const char*> (data);
    const juce::String text (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (start + size));

    // Stored states may hold any bytes: the compressed form is read from raw text.
    const auto decompressed = ScriptSourceFiles::decompressScript (text);
    juce::ignoreUnused (decompressed);

    // Script texts reach the include readers as text the engine holds: valid UTF-8 (JUCE's
    // text functions read past the end of invalid sequences).
    if (! juce::CharPointer_UTF8::isValidString (start, (int) size))
        return 0;

    // Folders that do not exist: nothing is read, but every path is resolved against them.
    ScriptSourceFiles::Folders folders;
    folders.scriptRoot = juce::File ("/nonexistent/orvo_fuzz/Scripts");
    folders.globalScriptRoot = juce::File ("/nonexistent/orvo_fuzz/global");

    juce::Array<juce::File> included;
    auto resolved = ScriptSourceFiles::resolveIncludeStatements (text, included, folders, [&folders] (const juce::File& f)
    {
        // Only files inside the folders may ever be asked for.
        if (! f.isAChildOf (folders.scriptRoot) && ! f.isAChildOf (folders.globalScriptRoot))
            __builtin_trap();

        return juce::String ("include(\"again.js\");\nvar y;\n");
    });

    ScriptSourceFiles::collapseIncludeBlocks (resolved, folders);

    int numRemoved = 0;
    const auto withoutUnused = ScriptSourceFiles::processNamespaces (text, numRemoved);

    if (numRemoved < 0 || withoutUnused.length() > text.length())
        __builtin_trap();

    auto collapsedAgain = text;
    ScriptSourceFiles::collapseIncludeBlocks (collapsedAgain, folders);
    return 0;
}
