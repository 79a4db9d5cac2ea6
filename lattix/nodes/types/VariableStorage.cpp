/*
 * Stores a number or a sample block in one tagged record, reads it back by its tag, and writes
 * values as C++ literal text. The constructors set the tag together with the matching payload
 * member, and the readers check the tag before they touch the payload. Both getCppValueString
 * overloads share numberLiteral and differ in how strictly they treat whole numbers.
 */
#include "lattix/nodes/types/VariableStorage.h"

#include <cmath>
#include <cstring>

namespace kurn
{

namespace
{
    /** Steps 1-3 of the literal text; Float records get the "f" from the caller. */
    juce::String numberLiteral (double x, bool wholeWhenNearlyWhole)
    {
        const auto fraction = std::fmod (x, 1.0);
        // The tolerant mode drops a tiny remainder: 12.0004 becomes "12.", while the strict mode
        // keeps "12.0004". An exact 100 passes through "100.0" and loses its zeros to give "100.".
        const bool whole = fraction == 0.0 || (wholeWhenNearlyWhole && std::abs (x) > 10.0 && fraction < 0.001);

        juce::String text;

        // Whole numbers past the 32-bit range keep their digits instead of an undefined cast.
        if (whole && std::abs (x) < 2147483648.0)
            text = juce::String ((int) x) + ".0";
        else if (whole)
            text = juce::String (x).containsAnyOf (".eE") ? juce::String (x) : juce::String (x) + ".0";
        else
            text = juce::String (x);

        // Zeros are dropped from the fraction only: in exponent form they belong to the exponent.
        if (text.containsChar ('.') && ! text.containsAnyOf ("eE"))
            while (text.endsWithChar ('0'))
                text = text.dropLastCharacters (1);

        return text;
    }
}

VariableStorage::VariableStorage (float f) noexcept
    : type ((uint32_t) Types::ID::Float)
{
    payload.f = f;
}

VariableStorage::VariableStorage (double d) noexcept
    : type ((uint32_t) Types::ID::Double)
{
    payload.d = d;
}

VariableStorage::VariableStorage (int64_t i) noexcept
    : type ((uint32_t) Types::ID::Integer)
{
    payload.i = i;
}

VariableStorage::VariableStorage (const block& b) noexcept
{
    // Overwrites the whole record, tag included, which works only while both types keep the same
    // 16-byte layout. The samples are not copied, so they must outlive the record.
    std::memcpy (this, &b, sizeof (block));
}

float VariableStorage::toFloat() const noexcept
{
    switch (getType())
    {
        case Types::ID::Float:      return payload.f;
        case Types::ID::Double:     return (float) payload.d;
        case Types::ID::Integer:    return (float) payload.i;
        default:                    return 0.0f;
    }
}

block VariableStorage::getDataPointer() const noexcept
{
    // Starts as an empty block, which is what callers get for any other tag.
    block b;

    if (getType() == Types::ID::Block)
        std::memcpy (&b, this, sizeof (block));

    return b;
}

juce::String VariableStorage::getCppValueString (const VariableStorage& v)
{
    const auto t = v.getType();

    if (t == Types::ID::Float)
        return numberLiteral ((double) v.payload.f, false) + "f";

    if (t == Types::ID::Double)
        return numberLiteral (v.payload.d, false);

    return {};
}

juce::String VariableStorage::getCppValueString (const juce::var& v, Types::ID type)
{
    if (type == Types::ID::Float)
        return numberLiteral ((double) v, true) + "f";

    if (type == Types::ID::Double)
        return numberLiteral ((double) v, true);

    return juce::String ((int) v);
}

} // namespace kurn
