#pragma once

#include "engine/foundation/dispatch/CharPtr.h"

namespace orvo::dispatch
{

/** A CharPtr with the hash of its bytes, computed once.

    Keys of the dispatch library (manager, source and sender ids, path levels) are compared by
    this hash and never by text: h = h * 31 + byte (as a signed char), wrapping at 32 bits.
    The wildcard's hash is therefore 42 ('*').
*/
class HashedCharPtr  : public CharPtr
{
public:
    /** The invalid key: it matches nothing. */
    HashedCharPtr() noexcept = default;

    explicit HashedCharPtr (const CharPtr& s) noexcept
        : CharPtr (s), hash (computeHash (s.get(), s.length()))
    {
    }

    /** A key over a zero-terminated string that must outlive it; a lone "*" is the wildcard. */
    HashedCharPtr (const char* s) noexcept
        : HashedCharPtr (CharPtr (s))
    {
    }

    /** A key over the string's UTF-8 bytes (kept alive by the key); never a wildcard. */
    explicit HashedCharPtr (const juce::String& s, Type t = Type::JuceString)
        : HashedCharPtr (CharPtr (s, t))
    {
    }

    static HashedCharPtr wildcard() noexcept    { return HashedCharPtr ("*"); }

    juce::int32 getHash() const noexcept        { return hash; }

    /** True when both keys are valid and either is the wildcard or their hashes are equal. */
    bool matches (const HashedCharPtr& other) const noexcept
    {
        if (! isValid() || ! other.isValid())
            return false;

        return isWildcard() || other.isWildcard() || hash == other.hash;
    }

    static juce::int32 computeHash (const char* bytes, size_t numBytes) noexcept
    {
        juce::uint32 h = 0;

        for (size_t i = 0; i < numBytes; ++i)
            h = h * 31u + (juce::uint32) (juce::int32) (signed char) bytes[i];

        return (juce::int32) h;
    }

private:
    juce::int32 hash = 0;
};

} // namespace orvo::dispatch
