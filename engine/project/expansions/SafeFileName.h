#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** The longest name that isSafeFileName() accepts. */
static constexpr int maxSafeFileNameLength = 120;

/** True when the text can be used as the name of one file or folder without leaving the
    folder it is created in: not empty, at most 120 characters, not "." or "..", not starting
    with a dot, not ending with a dot or a blank, and free of path separators, drive colons
    and control characters.

    The expansion handler tests every name read from an archive with it before the name
    becomes a folder name.
*/
bool isSafeFileName (const juce::String& name);

} // namespace orvo
