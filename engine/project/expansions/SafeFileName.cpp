/*
 * Judges a name by its text alone, without touching the disk, and answers false at the first rule
 * it breaks.
 */
#include "engine/project/expansions/SafeFileName.h"

namespace orvo
{

bool isSafeFileName (const juce::String& name)
{
    if (name.isEmpty() || name.length() > maxSafeFileNameLength)
        return false;

    if (name == "." || name == "..")
        return false;

    if (name.startsWithChar ('.') || name.endsWithChar ('.') || name.endsWithChar (' '))
        return false;

    if (name.containsAnyOf ("/\\:"))
        return false;

    // Tab and line feed are refused here too.
    for (auto c : name)
        if (c < 32)
            return false;

    return true;
}

} // namespace orvo
