#pragma once

#include "scripting/objects/fixobj/FixedObjectAllocator.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace orvo
{
namespace fixobj
{

/** The memory layout shared by the fixed objects of one factory: the members of a script's
    prototype, packed one after another into a record of 4-byte elements, and the allocator
    whose blocks hold the records.

    The factory builds the layout once; its objects, arrays and stacks copy the list of
    (shared, counted) layout items, so that every user keeps the allocator and with it all
    record memory alive.
*/
class LayoutBase
{
public:
    /** The member types, as stored in a layout item. Types 0 to 2 take 4 bytes per element. */
    enum Type
    {
        intType = 0,
        boolType = 1,
        floatType = 2,
        illegalType = 3
    };

    /** The size of one element of the types 0 to 2. */
    static constexpr int bytesPerElement = 4;

    /** One member of a layout: its name, type, place in the record, element count and the
        prototype's value for it.
    */
    struct MemoryLayoutItem  : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<MemoryLayoutItem>;

        MemoryLayoutItem (Allocator::Ptr allocatorToUse, const juce::Identifier& id, int type,
                          int offset, int numElements, const juce::var& defaultValue);

        /** 4 × numElements for types 0 to 2, 0 for the illegal type. */
        int getByteSize() const noexcept;

        /** Writes this member's default value into the record (see writeValue()). */
        void writeDefaultValue (std::uint8_t* recordStart) const noexcept;

        Allocator::Ptr allocator;
        juce::Identifier id;
        int type = illegalType;
        int offset = 0;
        int numElements = 1;
        juce::var defaultValue;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MemoryLayoutItem)
    };

    using Layout = juce::ReferenceCountedArray<MemoryLayoutItem>;

    LayoutBase();
    virtual ~LayoutBase();

    //==============================================================================
    /** Builds the items of a prototype object, in its property order. Every property gets an
        item even when the result fails; the result keeps the last error ("No data" for a
        prototype without properties).
    */
    static Layout createLayout (const juce::var& prototype, Allocator::Ptr allocator, juce::Result& result);

    /** The member type of a default value: arrays by their first element; int, bool and
        double give 0, 1 and 2; anything else 3 and the error "illegal data type: " + the
        quoted text.
    */
    static int getTypeForValue (const juce::var& value, juce::Result& result);

    /** The element count of a default value: an array's size, 1 otherwise; a string or
        object sets "illegal type".
    */
    static int getNumElementsForValue (const juce::var& value, juce::Result& result);

    /** Stores the value, converted to the member's type, at its place in the record: each
        element of an array value for a multi-element member; nothing for a single member
        given an array, or for the illegal type. Audio-thread safe.
    */
    static void writeValue (const MemoryLayoutItem& item, std::uint8_t* recordStart, const juce::var& value) noexcept;

    /** One element as a value: an integer, a boolean, a double or undefined. Audio-thread safe. */
    static juce::var readValue (int type, const std::uint8_t* address) noexcept;

    /** Stores one value converted to the type at the address; nothing for the illegal type. */
    static void writeElement (int type, std::uint8_t* address, const juce::var& value) noexcept;

    /** The raw 32-bit word at an address (records are 16-byte aligned, elements 4-byte). */
    static std::int32_t readWord (const std::uint8_t* address) noexcept;
    static float readFloat (const std::uint8_t* address) noexcept;

    /** The hash of each member's id followed by its type number, in order. */
    static int computeLayoutHash (const Layout& layout);

    /** The sum of the member sizes. */
    static int getRecordSize (const Layout& layout) noexcept;

    //==============================================================================
    const Layout& getLayout() const noexcept                { return layout; }
    Allocator* getAllocator() const noexcept               { return allocator.get(); }
    int getLayoutHash() const noexcept                      { return layoutHash; }
    const juce::Result& getInitResult() const noexcept     { return initResult; }

    /** The member of that id, or none. */
    MemoryLayoutItem* findItem (const juce::Identifier& id) const noexcept;

protected:
    /** Takes the layout and allocator of another layout base and computes the hash. */
    void copyLayoutFrom (const LayoutBase& other);

    /** Makes the weak references to this layout base read empty. */
    void clearLayoutReferences()                            { masterReference.clear(); }

    Allocator::Ptr allocator;
    Layout layout;
    int layoutHash = 0;
    juce::Result initResult = juce::Result::ok();

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (LayoutBase)
    JUCE_DECLARE_NON_COPYABLE (LayoutBase)
};

} // namespace fixobj
} // namespace orvo
