/*
 * Builds text spans: a juce::String is kept alive through owner, while C strings and ranges are
 * only pointed at and checked for the lone "*".
 */
#include "engine/foundation/dispatch/CharPtr.h"

#include <cstring>

namespace orvo::dispatch
{

CharPtr::CharPtr (const juce::String& s, Type t)
    : owner (s)
{
    jassert (t == Type::JuceString || t == Type::Identifier);

    // The pointer comes from owner and not from s, whose text may go away first.
    text = owner.toRawUTF8();
    numBytes = owner.getNumBytesAsUTF8();
    kind = t;
}

CharPtr::CharPtr (const char* s, size_t maxLength) noexcept
{
    // Returning early leaves the member defaults, which form the invalid span.
    if (s == nullptr)
        return;

    text = s;
    numBytes = strnlen (s, maxLength);
    kind = typeForRange (text, numBytes, Type::RawString);
}

CharPtr::CharPtr (const char* start, const char* end) noexcept
{
    if (start == nullptr || end < start)
        return;

    text = start;
    numBytes = (size_t) (end - start);
    kind = typeForRange (text, numBytes, Type::SubString);
}

CharPtr::Type CharPtr::typeForRange (const char* start, size_t length, Type plainType) noexcept
{
    // The length is tested first, so an empty range is never dereferenced. "*" gives Wildcard,
    // "**" keeps plainType.
    return (length == 1 && *start == '*') ? Type::Wildcard : plainType;
}

} // namespace orvo::dispatch
