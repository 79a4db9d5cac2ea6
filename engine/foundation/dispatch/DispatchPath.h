#pragma once

#include "engine/foundation/dispatch/HashedCharPtr.h"
#include "engine/foundation/dispatch/StringBuilder.h"

#include <array>

namespace orvo::dispatch
{

/** The address of a part of the dispatch tree: manager, source, slot sender and slot.

    Each of the four levels is a key that may be the wildcard. Paths are parsed from dotted
    text ("modules.*.*.*") by the script engine's suspend statements and built by the engine
    to pause and resume whole areas of notifications. The path owns the text its levels point
    into, so copying a path copies the text.
*/
class DispatchPath
{
public:
    enum Level
    {
        managerLevel = 0,
        sourceLevel,
        senderLevel,
        slotLevel,
        numLevels
    };

    /** Four wildcards: the path that addresses everything. */
    DispatchPath() noexcept;

    /** Parses dotted text into up to four levels; levels the text doesn't reach stay wildcards.

        Throws a failed juce::Result with "expected token" when the text begins with a dot and
        with "expected '.'" when a "*" is followed by anything but a dot.
    */
    explicit DispatchPath (const juce::String& text);

    DispatchPath (const DispatchPath& other);
    DispatchPath& operator= (const DispatchPath& other);

    const HashedCharPtr& operator[] (int level) const noexcept    { return levels[(size_t) level]; }

    const StringBuilder& getText() const noexcept                  { return text; }

private:
    void parse();
    void copyLevelsFrom (const DispatchPath& other);

    std::array<HashedCharPtr, numLevels> levels;
    StringBuilder text;
};

} // namespace orvo::dispatch
