#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>
#include <type_traits>

namespace orvo
{

/** A fixed set of numbered bits packed into unsigned elements, with an optional "empty" flag.

    Bit n lives in bit n % (bits per element) of element n / (bits per element). The dispatch
    library keeps the pending slots of a slot sender and the slot filters of its listeners in a
    VoiceBitMap<32, uint8, true>: four bytes of bits and a flag byte that says no bit is set.
    Every operation is real-time safe; only an index out of range throws.
*/
template <int NumBits, typename ElementType = juce::uint8, bool KeepEmptyFlag = true>
class VoiceBitMap
{
public:
    static_assert (std::is_unsigned_v<ElementType>, "the elements must be unsigned integers");
    static_assert (NumBits > 0, "a bit map needs at least one bit");

    static constexpr int bitsPerElement = (int) sizeof (ElementType) * 8;
    static constexpr int numElements = (NumBits + bitsPerElement - 1) / bitsPerElement;

    static constexpr int getNumBits() noexcept     { return NumBits; }

    /** Sets or clears one bit; throws std::out_of_range for an index outside the map. */
    void setBit (int index, bool value = true)
    {
        checkIndex (index);

        const auto mask = (ElementType) (ElementType (1) << (index % bitsPerElement));
        auto& element = data[index / bitsPerElement];

        if (value)
        {
            element = (ElementType) (element | mask);
            empty = false;
        }
        else
        {
            element = (ElementType) (element & ~mask);
            empty = allBitsClear();
        }
    }

    /** Throws std::out_of_range for an index outside the map. */
    bool isBitSet (int index) const
    {
        checkIndex (index);
        return (data[index / bitsPerElement] >> (index % bitsPerElement)) & 1;
    }

    void clear() noexcept
    {
        for (auto& e : data)
            e = 0;

        empty = true;
    }

    /** True when no bit is set. */
    bool isEmpty() const noexcept
    {
        if constexpr (KeepEmptyFlag)
            return empty;
        else
            return allBitsClear();
    }

    /** True when at least one bit is set in both maps. */
    bool hasCommonBits (const VoiceBitMap& other) const noexcept
    {
        for (int i = 0; i < numElements; ++i)
            if ((data[i] & other.data[i]) != 0)
                return true;

        return false;
    }

    const ElementType* getData() const noexcept    { return data; }

    bool operator== (const VoiceBitMap& other) const noexcept
    {
        for (int i = 0; i < numElements; ++i)
            if (data[i] != other.data[i])
                return false;

        return true;
    }

    bool operator!= (const VoiceBitMap& other) const noexcept    { return ! (*this == other); }

private:
    static void checkIndex (int index)
    {
        if (index < 0 || index >= NumBits)
            throw std::out_of_range ("out of bounds");
    }

    bool allBitsClear() const noexcept
    {
        for (auto e : data)
            if (e != 0)
                return false;

        return true;
    }

    ElementType data[numElements] {};
    bool empty = true;
};

} // namespace orvo
