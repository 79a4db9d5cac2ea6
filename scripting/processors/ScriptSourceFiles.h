#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <utility>

namespace orvo
{

/** The file side of script processors that needs no processor: the compressed script form
    of ".cjs" files and the include markers of resolved scripts.
*/
struct ScriptSourceFiles
{
    static inline const juce::String globalScriptFolderPrefix { "{GLOBAL_SCRIPT_FOLDER}" };
    static inline const juce::String beginMarker { "//{BEGIN}" };
    static inline const juce::String endMarker { "//{END}" };

    /** The text as UTF-8 with its terminating zero, zlib level 9, as base64 text. */
    static juce::String compressScript (const juce::String& script);

    /** Reverses compressScript; an empty text for anything that does not decode. */
    static juce::String decompressScript (const juce::String& compressed);

    /** The code without the namespaces that nothing outside them refers to; position is
        raised by the number of namespaces removed.
    */
    static juce::String processNamespaces (const juce::String& code, int& position);

    //==============================================================================
    /** The folders that relative include paths are read from: the project's script folder
        and the global script folder ("{GLOBAL_SCRIPT_FOLDER}").
    */
    struct Folders
    {
        juce::File scriptRoot;
        juce::File globalScriptRoot;
    };

    /** The include statement: "include(\"" + an optional global prefix + a path + ")";". */
    static const juce::String& getIncludePattern();

    /** The file an include path names: below the global folder with the prefix, else the
        absolute path, else below the script folder. Scripts come from outside: an absolute
        path outside both folders and a path with ".." are refused (an empty file).
    */
    static juce::File resolveIncludePath (const juce::String& path, bool global, const Folders& folders);

    /** Replaces every include statement by the included file's text between its
        "//{BEGIN}" and "//{END}" markers, nested includes resolved; a file included before
        (also from another file) gives an empty text. readFile gives a file's text.
    */
    static juce::String resolveIncludeStatements (const juce::String& code, juce::Array<juce::File>& includedFiles,
                                                  const Folders& folders,
                                                  const std::function<juce::String (const juce::File&)>& readFile);

    /** Turns every marked block back into its include line and answers the (file, text) of
        each block, nested files first. The code is left untouched when it holds no block.
    */
    static juce::Array<std::pair<juce::File, juce::String>> collapseIncludeBlocks (juce::String& code, const Folders& folders);
};

} // namespace orvo
