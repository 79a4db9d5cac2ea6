/*
 * Turns a prototype object into a packed record layout and converts values between script
 * variables and the raw bytes of a record. createLayout derives a type, a count and an offset for
 * each property; writeValue and readValue then use these to reach the bytes. Layout items are
 * shared by pointer when copyLayoutFrom hands a layout on, so users of one layout hold the very
 * same items.
 */
#include "scripting/objects/fixobj/LayoutBase.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace orvo
{
namespace fixobj
{

namespace
{
    /** The integer conversion of a value: doubles truncated toward zero, and saturated, so that
        a huge or NaN number never reaches an undefined cast.
    */
    std::int32_t toInt32 (const juce::var& value) noexcept
    {
        if (value.isDouble())
        {
            const auto d = (double) value;

            if (std::isnan (d))
                return 0;

            // The limits are tested before the cast, so 3.0e9 gives 2147483647, while 3.9 gives 3
            // and -3.9 gives -3.
            if (d >= (double) std::numeric_limits<std::int32_t>::max())
                return std::numeric_limits<std::int32_t>::max();

            if (d <= (double) std::numeric_limits<std::int32_t>::min())
                return std::numeric_limits<std::int32_t>::min();

            return (std::int32_t) d;
        }

        if (value.isInt64())
            return (std::int32_t) juce::jlimit ((juce::int64) std::numeric_limits<std::int32_t>::min(),
                                                (juce::int64) std::numeric_limits<std::int32_t>::max(),
                                                (juce::int64) value);

        return (std::int32_t) (int) value;
    }
}

//==============================================================================
LayoutBase::MemoryLayoutItem::MemoryLayoutItem (Allocator::Ptr allocatorToUse, const juce::Identifier& memberId, int memberType,
                                                int memberOffset, int count, const juce::var& value)
    : allocator (std::move (allocatorToUse)), id (memberId), type (memberType),
      offset (memberOffset), numElements (count), defaultValue (value)
{
}

int LayoutBase::MemoryLayoutItem::getByteSize() const noexcept
{
    return type == illegalType ? 0 : bytesPerElement * numElements;
}

void LayoutBase::MemoryLayoutItem::writeDefaultValue (std::uint8_t* recordStart) const noexcept
{
    writeValue (*this, recordStart, defaultValue);
}

//==============================================================================
LayoutBase::LayoutBase() = default;

LayoutBase::~LayoutBase()
{
    masterReference.clear();
}

// The result is written only on failure, so pass it in as ok; a later good member does not clear
// an earlier error. A prototype that is not an object leaves the layout empty and fails as well.
LayoutBase::Layout LayoutBase::createLayout (const juce::var& prototype, Allocator::Ptr allocatorToUse, juce::Result& result)
{
    Layout newLayout;
    int offset = 0;

    if (auto* o = prototype.getDynamicObject())
    {
        for (const auto& nv : o->getProperties())
        {
            const auto type = getTypeForValue (nv.value, result);
            // This call comes second, so its error replaces the one from the type check: a string
            // property ends with "illegal type".
            const auto count = getNumElementsForValue (nv.value, result);

            auto* item = new MemoryLayoutItem (allocatorToUse, nv.name, type, offset, count, nv.value);
            newLayout.add (item);
            // For { a: 1, b: [1.0, 2.0, 3.0], c: true } the offsets are 0, 4 and 16, and the
            // record takes 20 bytes. An illegal member adds 0 bytes, so the next one gets the same
            // offset.
            offset += item->getByteSize();
        }
    }

    if (newLayout.isEmpty())
        result = juce::Result::fail ("No data");

    return newLayout;
}

int LayoutBase::getTypeForValue (const juce::var& value, juce::Result& result)
{
    auto v = value;

    // A list met again down the first elements (one that is its own first element, or a
    // ring of them) has no element type: it counts as undefined instead of looping for ever.
    // A second walker at half the speed meets the first one only inside such a ring.
    auto firstList = [] (const juce::Array<juce::var>* a) -> const juce::Array<juce::var>*
    {
        return a == nullptr || a->isEmpty() ? nullptr : a->getFirst().getArray();
    };

    const auto* slow = value.getArray();

    for (int steps = 1; v.isArray(); ++steps)
    {
        const auto* a = v.getArray();
        // An empty list has no first element and ends as undefined, hence as the illegal type.
        v = a->isEmpty() ? juce::var() : juce::var (a->getFirst());

        if (steps % 2 == 0)
            slow = firstList (slow);

        // In a ring of two lists A and B, starting at A, v goes B, A, B while slow goes A, B, B,
        // so they meet at the third step.
        if (v.getArray() != nullptr && v.getArray() == slow)
        {
            v = juce::var();
            break;
        }
    }

    if (v.isInt() || v.isInt64())
        return intType;

    if (v.isBool())
        return boolType;

    if (v.isDouble())
        return floatType;

    result = juce::Result::fail ("illegal data type: \"" + v.toString() + "\"");
    return illegalType;
}

int LayoutBase::getNumElementsForValue (const juce::var& value, juce::Result& result)
{
    if (auto* a = value.getArray())
        return a->size();

    if (value.isString() || value.isObject())
        result = juce::Result::fail ("illegal type");

    return 1;
}

void LayoutBase::writeElement (int type, std::uint8_t* address, const juce::var& value) noexcept
{
    switch (type)
    {
        case intType:
        {
            const auto i = toInt32 (value);
            std::memcpy (address, &i, sizeof (i));
            break;
        }
        case boolType:
        {
            // A boolean fills a whole 32-bit word with 0 or 1, so equal booleans have equal words
            // when records are compared word by word.
            const std::int32_t b = (bool) value ? 1 : 0;
            std::memcpy (address, &b, sizeof (b));
            break;
        }
        case floatType:
        {
            // Narrowing to float loses precision: a stored 0.1 reads back as roughly 0.100000001.
            const auto f = (float) (double) value;
            std::memcpy (address, &f, sizeof (f));
            break;
        }
        default:
            break;
    }
}

void LayoutBase::writeValue (const MemoryLayoutItem& item, std::uint8_t* recordStart, const juce::var& value) noexcept
{
    if (item.type == illegalType || recordStart == nullptr)
        return;

    auto* start = recordStart + item.offset;

    if (item.numElements == 1)
    {
        if (! value.isArray())
            writeElement (item.type, start, value);

        return;
    }

    // The shorter side sets the limit: a member of three elements given [7, 8] keeps its old third
    // element, and extra values are ignored. A value that is not a list writes nothing.
    if (auto* a = value.getArray())
        for (int i = 0; i < item.numElements && i < a->size(); ++i)
            writeElement (item.type, start + bytesPerElement * i, a->getReference (i));
}

std::int32_t LayoutBase::readWord (const std::uint8_t* address) noexcept
{
    std::int32_t i;
    std::memcpy (&i, address, sizeof (i));
    return i;
}

float LayoutBase::readFloat (const std::uint8_t* address) noexcept
{
    float f;
    std::memcpy (&f, address, sizeof (f));
    return f;
}

juce::var LayoutBase::readValue (int type, const std::uint8_t* address) noexcept
{
    switch (type)
    {
        case intType:   return (int) readWord (address);
        case boolType:  return readWord (address) != 0;
        case floatType: return (double) readFloat (address);
        default:        return juce::var::undefined();
    }
}

// The members x: 1 and y: 2.0 give the text "x0y2". Element counts are not part of it, which is
// why a record copy also compares the record size.
int LayoutBase::computeLayoutHash (const Layout& l)
{
    juce::String text;

    for (auto* item : l)
        text << item->id.toString() << juce::String (item->type);

    return text.hashCode();
}

int LayoutBase::getRecordSize (const Layout& l) noexcept
{
    int size = 0;

    for (auto* item : l)
        size += item->getByteSize();

    return size;
}

// Searches in layout order and gives null for an unknown id.
LayoutBase::MemoryLayoutItem* LayoutBase::findItem (const juce::Identifier& id) const noexcept
{
    for (auto* item : layout)
        if (item->id == id)
            return item;

    return nullptr;
}

void LayoutBase::copyLayoutFrom (const LayoutBase& other)
{
    allocator = other.allocator;
    // This copies pointers to the same items, not the items themselves. ObjectReference relies on
    // that when it compares the first items to see whether two objects share a factory.
    layout = other.layout;
    layoutHash = computeLayoutHash (layout);
}

} // namespace fixobj
} // namespace orvo
