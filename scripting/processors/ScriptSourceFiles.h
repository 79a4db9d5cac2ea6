#pragma once

#include <juce_core/juce_core.h>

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
};

} // namespace orvo
