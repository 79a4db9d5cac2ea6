#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace orvo
{

/** The 32 fixed slots of a namespace's `reg` variables.

    Compiled code keeps the address of a slot's value, so slots never move and a name never
    changes its slot once given; used slots form a prefix. Reading and writing a slot through
    that address allocates nothing, which keeps register access audio-safe.
*/
class RegisterTable
{
public:
    static constexpr int numSlots = 32;

    RegisterTable() = default;

    /** Copies the names and values; the locks are new. */
    RegisterTable (const RegisterTable& other)
    {
        names = other.names;
        values = other.values;
    }

    /** The slot of that name receives the value; failing that the first unnamed slot takes the
        name and the value. With all 32 slots named otherwise nothing happens.
    */
    void addRegister (const juce::Identifier& id, const juce::var& newValue)
    {
        for (int i = 0; i < numSlots; ++i)
        {
            if (names[(size_t) i] == id)
            {
                values[(size_t) i] = newValue;
                return;
            }

            if (names[(size_t) i].isNull())
            {
                names[(size_t) i] = id;
                values[(size_t) i] = newValue;
                return;
            }
        }
    }

    /** Stores the value for an index from 0 to 31; ignores any other index. */
    void setRegister (int index, const juce::var& newValue)
    {
        if (juce::isPositiveAndBelow (index, numSlots))
            values[(size_t) index] = newValue;
    }

    /** The slot's value address; the spare empty value for an index outside the table. */
    juce::var* getVarPointer (int index) noexcept
    {
        return juce::isPositiveAndBelow (index, numSlots) ? &values[(size_t) index] : &spare;
    }

    /** The same, or null for an index outside the table. */
    juce::var* getVarPointerChecked (int index) noexcept
    {
        return juce::isPositiveAndBelow (index, numSlots) ? &values[(size_t) index] : nullptr;
    }

    const juce::var& getValue (int index) const noexcept
    {
        return juce::isPositiveAndBelow (index, numSlots) ? values[(size_t) index] : spare;
    }

    /** The slot holding the name, or -1. */
    int getRegisterIndex (const juce::Identifier& id) const noexcept
    {
        for (int i = 0; i < numSlots; ++i)
            if (names[(size_t) i] == id)
                return i;

        return -1;
    }

    /** The index of the first unnamed slot, 32 when every slot is named. */
    int getNumUsedRegisters() const noexcept
    {
        for (int i = 0; i < numSlots; ++i)
            if (names[(size_t) i].isNull())
                return i;

        return numSlots;
    }

    juce::Identifier getRegisterId (int index) const noexcept
    {
        return juce::isPositiveAndBelow (index, numSlots) ? names[(size_t) index] : juce::Identifier();
    }

    /** The slot's reader-writer lock; pass only indices from 0 to 31. */
    juce::ReadWriteLock& getLock (int index) noexcept    { return locks[(size_t) index]; }

private:
    std::array<juce::var, numSlots> values;
    std::array<juce::Identifier, numSlots> names;
    std::array<juce::ReadWriteLock, numSlots> locks;
    juce::var spare;

    JUCE_LEAK_DETECTOR (RegisterTable)
};

} // namespace orvo
