#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** Guards the path walks of file names that come from outside: a sample map's file names, an
    expansion's preset names, a preset bank's paths.

    juce::File::isAChildOf() calls itself once per folder of the name, and
    juce::File::createDirectory() once per folder that does not exist yet: a name 25,000 folders
    deep overflows the stack. Names deeper than maxFolders are refused before any such walk, and
    isInside() answers the question isAChildOf() asks without recursion.
*/
struct PathDepth
{
    /** The most folder levels a name from outside may have; a path the system can open has at
        most half its 4096 bytes of them.
    */
    static constexpr int maxFolders = 256;

    /** The number of separators ("/" or "\") in the name. */
    static int countFolders (const juce::String& name) noexcept;

    static bool isTooDeep (const juce::String& name) noexcept       { return countFolders (name) > maxFolders; }

    /** The error for a name that isTooDeep(): it names its start and the bound. */
    static juce::String getTooDeepError (const juce::String& name);

    /** Whether the file lies below the folder, comparing the normalised paths as text. */
    static bool isInside (const juce::File& file, const juce::File& folder);
};

} // namespace orvo
