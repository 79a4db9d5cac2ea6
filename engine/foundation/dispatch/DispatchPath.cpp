/*
 * Parses dotted text into four levels and keeps them valid across copies. The parsed tokens are
 * pointers into the path's own text, so the text has to be in place before parse() or
 * copyLevelsFrom() sets the levels.
 */
#include "engine/foundation/dispatch/DispatchPath.h"

namespace orvo::dispatch
{

DispatchPath::DispatchPath() noexcept
{
    levels.fill (HashedCharPtr::wildcard());
}

DispatchPath::DispatchPath (const juce::String& pathText)
    : DispatchPath()
{
    text.appendString (pathText);
    parse();
}

DispatchPath::DispatchPath (const DispatchPath& other)
    : text (other.text)
{
    copyLevelsFrom (other);
}

DispatchPath& DispatchPath::operator= (const DispatchPath& other)
{
    if (this != &other)
    {
        text = other.text;
        // The levels still refer to the previous text until this has run.
        copyLevelsFrom (other);
    }

    return *this;
}

void DispatchPath::copyLevelsFrom (const DispatchPath& other)
{
    const auto* otherStart = other.text.get();
    const auto* otherEnd = otherStart + other.text.length();

    for (size_t i = 0; i < levels.size(); ++i)
    {
        const auto& level = other.levels[i];

        // Tokens point into the other path's text: point them at our copy of it.
        if (level.getType() == CharPtr::Type::SubString && level.get() >= otherStart && level.get() <= otherEnd)
        {
            // The offset carries over: in "modules.a" the second level starts at offset 8 in both
            // texts. Wildcards point at a string literal instead and are copied as they are.
            const auto* start = text.get() + (level.get() - otherStart);
            levels[i] = HashedCharPtr (CharPtr (start, start + level.length()));
        }
        else
        {
            levels[i] = level;
        }
    }
}

void DispatchPath::parse()
{
    const auto* p = text.get();
    const auto* end = p + text.length();

    if (p != end && *p == '.')
        throw juce::Result::fail ("expected token");

    size_t levelIndex = 0;
    const auto* tokenStart = p;

    // In "a.b.c.d.e" the dot after "d" fills the fourth level and ends the loop, so the fifth
    // token is ignored.
    while (p != end && levelIndex < levels.size())
    {
        if (*p == '*')
        {
            levels[levelIndex++] = HashedCharPtr::wildcard();

            ++p;

            if (p != end && *p != '.')
                throw juce::Result::fail ("expected '.'");

            // For "modules.*" the last two levels keep the wildcards set by the default
            // constructor.
            if (p == end)
                return;

            tokenStart = ++p;
            continue;
        }

        if (*p == '.')
        {
            // Two dots in a row give an empty SubString level here, not a wildcard.
            levels[levelIndex++] = HashedCharPtr (CharPtr (tokenStart, p));
            tokenStart = ++p;
            continue;
        }

        ++p;
    }

    // The text after the last dot is the last level.
    if (levelIndex < levels.size())
        levels[levelIndex] = HashedCharPtr (CharPtr (tokenStart, end));
}

} // namespace orvo::dispatch
