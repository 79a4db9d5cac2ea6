#pragma once

#include "scripting/objects/fixobj/CompareFunction.h"
#include "language/interpreter/ScriptingObject.h"

namespace orvo
{
namespace fixobj
{

/** The script's "FixObjectArray": a fixed number of fixed objects of one layout whose records lie
    back to back in one memory block, made by a factory's createArray (n).

    Scripts index it (arr[i] gives element i; arr[i] = obj copies obj's record into it), search
    and sort it with the factory's comparison, and export or import the whole block as a
    base-64 text. Everything but copy(), toBase64(), fromBase64() and a script compare function
    works on the preallocated records in place, so it may run on the audio thread.
*/
class Array  : public LayoutBase,
               public AssignableObject,
               public juce::ObjectWithJSONConverter,
               public ConstScriptingObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Array>;

    Array (ScriptEngineOwner* owner, int numElements);
    ~Array() override;

    /** Takes the factory's layout and allocator and makes the block and the element objects.
        A length below 1, or one whose block would not fit in 2^31 bytes, makes no elements.
    */
    void initFromFactory (const LayoutBase& factory);

    /** Replaces the comparison; the factory calls it for every array it made. */
    void setCompareFunction (const CompareFunction& newCompare) noexcept    { compare = newCompare; }

    juce::Identifier getObjectName() const override;
    bool objectExists() const override                  { return true; }

    //==============================================================================
    // Audio-thread safe (with a member comparison): none of these allocates or locks.

    /** The array's length; a stack's number of elements in use. */
    virtual int size() const noexcept                   { return numElements; }

    /** Every element back to its default values (a stack also becomes empty). */
    virtual void clear() noexcept;

    /** The first element in use that compares equal to the fixed object, or -1. */
    int indexOf (const juce::var& value) const;
    bool contains (const juce::var& value) const        { return indexOf (value) != -1; }

    /** Every element takes the object's record; any other value resets every element. */
    void fill (const juce::var& value) noexcept;

    /** Orders the elements in use by the comparison; the records keep their place in the block.
        A sort started while this array is being sorted (from a compare function) does nothing.
    */
    void sort();

    //==============================================================================
    /** Copies one member of every element into a buffer or an array; false for any other
        target. A buffer shorter than the array throws its index error after the ones that fit.
    */
    bool copy (const juce::String& propertyName, const juce::var& target);

    /** The whole block in JUCE's memory-block base-64 form ("size.text"). */
    juce::String toBase64() const;

    /** Copies a decoded block of exactly the array's size over the block; false otherwise. */
    bool fromBase64 (const juce::String& text);

    //==============================================================================
    juce::var getAssignedValue (int index) const override;
    void assign (int index, const juce::var& newValue) override;
    int getCachedIndex (const juce::var& key) const override      { return (int) key; }

    /** A for...in loop visits the length of an array, the elements in use of a stack. */
    int getNumForInElements() const override                       { return size(); }

    void writeAsJSON (juce::OutputStream& output, int indentLevel, bool allOnOneLine, int maximumDecimalPlaces) override;

    /** Arrays have no binary form of their own: written as a void value. */
    void writeToStream (juce::OutputStream& output) override;

    /** One entry per element slot, "%PARENT%[i]", whatever a stack's position. */
    int getNumChildElements() const override                       { return items.size(); }
    juce::ReferenceCountedObjectPtr<DebugInformationBase> getChildElement (int index) override;

    int getNumElements() const noexcept                            { return numElements; }
    ObjectReference* getItem (int index) const noexcept            { return items.getObjectPointer (index); }
    const std::uint8_t* getBlock() const noexcept                  { return data; }

    /** The last text copy() noted without stopping the script; empty for none. */
    const juce::String& getLastReport() const noexcept              { return lastReport; }

protected:
    /** Registers the methods both arrays and stacks have. */
    void registerArrayMethods();

    int numElements = 0;
    juce::int64 elementSize = 0;
    juce::int64 totalBytes = 0;
    std::uint8_t* data = nullptr;
    juce::ReferenceCountedArray<ObjectReference> items;
    CompareFunction compare;
    juce::String lastReport;
    bool isSorting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Array)
};

} // namespace fixobj
} // namespace orvo
