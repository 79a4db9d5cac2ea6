/*
 * Answers both questions on the text of names and paths alone, with loops and comparisons instead
 * of a step per parent folder.
 */
#include "engine/foundation/helpers/PathDepth.h"

namespace orvo
{

int PathDepth::countFolders (const juce::String& name) noexcept
{
    int count = 0;

    // Stepping the pointer keeps this linear. Each separator counts, also doubled or leading ones:
    // "/a//b" gives 3.
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p == '/' || *p == '\\')
            ++count;

    return count;
}

juce::String PathDepth::getTooDeepError (const juce::String& name)
{
    constexpr int shownCharacters = 64;
    const auto shown = name.length() > shownCharacters ? name.substring (0, shownCharacters) + "..." : name;
    return "The name " + shown + " is more than " + juce::String (maxFolders) + " folders deep";
}

bool PathDepth::isInside (const juce::File& file, const juce::File& folder)
{
    const auto folderPath = folder.getFullPathName();

    // An empty path would become a lone separator below, which any absolute Unix path starts with.
    if (folderPath.isEmpty())
        return false;

    const auto prefix = juce::File::addTrailingSeparator (folderPath);
    const auto path = file.getFullPathName();
    // The trailing separator keeps "/a/bc" out of "/a/b".
    return path.length() > prefix.length() && path.startsWith (prefix);
}

} // namespace orvo
