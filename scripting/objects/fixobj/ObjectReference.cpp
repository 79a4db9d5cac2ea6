/*
 * Gives scripts access to one record of a fixed layout, as an object whose members read and write
 * the record's bytes directly. init() binds the object to a record and makes a member handle for
 * each layout item; property access goes through these handles, while copying, comparing and JSON
 * output use the record itself. Assignment copies bytes into a bound object but makes an unbound
 * one view the source's record. Whenever the viewed record changes, the handles must be pointed at
 * it too, which retargetMembers() does.
 */
#include "scripting/objects/fixobj/ObjectReference.h"

#include "language/interpreter/debug/DebugInformation.h"
#include "language/interpreter/debug/DebugableObjectInformation.h"
#include "language/interpreter/debug/LambdaValueInformation.h"

#include <cmath>
#include <cstring>

namespace orvo
{
namespace fixobj
{

//==============================================================================
ObjectReference::MemberReference::MemberReference (MemoryLayoutItem::Ptr itemToUse, std::uint8_t* dataToUse, int elementIndex)
    : item (std::move (itemToUse)), data (dataToUse), index (elementIndex)
{
    // Index -1 stands for the whole member. A member with several elements gets one child per
    // element, and since a child has an index of 0 or more, the recursion stops there.
    if (index == -1 && item->numElements > 1)
        for (int i = 0; i < item->numElements; ++i)
            children.add (new MemberReference (item, data, i));
}

ObjectReference::MemberReference::~MemberReference() = default;

std::uint8_t* ObjectReference::MemberReference::getElementAddress() const noexcept
{
    // Element 2 of a member at offset 8 lies at 8 + 4 * 2 = 16 bytes into the record. Callers
    // check data for null first.
    return data + item->offset + (index == -1 ? 0 : bytesPerElement * index);
}

void ObjectReference::MemberReference::setRecord (std::uint8_t* newData) noexcept
{
    data = newData;

    // The children hold their own copy of the record pointer, so without this step list elements
    // would go on using the old record.
    for (auto* c : children)
        c->setRecord (newData);
}

juce::var ObjectReference::MemberReference::getValue() const noexcept
{
    if (data == nullptr)
        return juce::var::undefined();

    return readValue (item->type, getElementAddress());
}

juce::var ObjectReference::MemberReference::toVar()
{
    // A list member is passed on as this handle, so that the script can index it and reach the
    // elements through getAssignedValue() and the indexed assign(). A single member is passed on
    // as its plain value.
    if (! children.isEmpty())
        return juce::var (this);

    if (data != nullptr)
        return getValue();

    return juce::var::undefined();
}

void ObjectReference::MemberReference::assign (const juce::var& value) noexcept
{
    // A list member is written through its element handles only; a value given to the whole member
    // is ignored, as is a write without a record.
    if (data == nullptr || (item->numElements > 1 && index == -1))
        return;

    writeElement (item->type, getElementAddress(), value);
}

juce::var ObjectReference::MemberReference::getAssignedValue (int childIndex) const
{
    if (auto* c = children.getObjectPointer (childIndex))
        return c->toVar();

    return juce::var::undefined();
}

void ObjectReference::MemberReference::assign (int childIndex, const juce::var& newValue)
{
    // An index outside the children gives null here, so the write is dropped.
    if (auto* c = children.getObjectPointer (childIndex))
        c->assign (newValue);
}

juce::Identifier ObjectReference::MemberReference::getObjectName() const
{
    static const juce::Identifier id ("FixObjectMember");
    return id;
}

juce::String ObjectReference::MemberReference::getDebugValue() const
{
    if (! children.isEmpty() || data == nullptr)
        return {};

    return getValue().toString();
}

juce::String ObjectReference::MemberReference::getDebugName() const
{
    return "%PARENT%." + item->id.toString();
}

juce::String ObjectReference::MemberReference::getDebugTypeName() const
{
    // The order must match the type numbers 0 to 2, because the type is the index. A float member
    // with three elements gives "float[3]".
    static const char* const names[] = { "int", "bool", "float" };

    if (! juce::isPositiveAndBelow (item->type, (int) illegalType))
        return {};

    juce::String s (names[item->type]);

    if (item->numElements > 1)
        s << "[" << item->numElements << "]";

    return s;
}

juce::ReferenceCountedObjectPtr<DebugInformationBase> ObjectReference::MemberReference::getChildElement (int childIndex)
{
    if (! juce::isPositiveAndBelow (childIndex, children.size()))
        return nullptr;

    // The function may be called after this handle has gone, so it holds a weak reference and then
    // gives undefined. It also looks the child up anew at each call.
    juce::WeakReference<MemberReference> safeThis (this);

    auto f = [safeThis, childIndex]() -> juce::var
    {
        if (auto* m = safeThis.get())
            if (auto* c = m->children.getObjectPointer (childIndex))
                return c->getValue();

        return juce::var::undefined();
    };

    const juce::Identifier id ("%PARENT%[" + juce::String (childIndex) + "]");
    return new LambdaValueInformation (f, id, {}, DebugInformation::Variables, {});
}

//==============================================================================
int ObjectReference::compareDescriptor (const std::uint8_t* a, const std::uint8_t* b, std::uint32_t descriptor) noexcept
{
    // Unpacks what makeDescriptor() packed: the offset in bits 0 to 15, the type in bits 16 to 23
    // and the count in bits 24 to 31. The two must change together.
    return compareMember (a, b, (int) ((descriptor >> 16) & 0xffu), (int) (descriptor & 0xffffu), (int) ((descriptor >> 24) & 0xffu));
}

int ObjectReference::compareMember (const std::uint8_t* a, const std::uint8_t* b, int type, int offset, int count) noexcept
{
    // Counts of 0 and 1 both take the single-element comparison.
    const auto isArray = count >= 2;

    switch (type)
    {
        case intType:   return isArray ? NumberComparator<int, true>::compare (a, b, offset, count)
                                       : NumberComparator<int, false>::compare (a, b, offset, count);
        case boolType:  return isArray ? NumberComparator<bool, true>::compare (a, b, offset, count)
                                       : NumberComparator<bool, false>::compare (a, b, offset, count);
        case floatType: return isArray ? NumberComparator<float, true>::compare (a, b, offset, count)
                                       : NumberComparator<float, false>::compare (a, b, offset, count);
        // Members of an illegal type have no bytes to compare, so they count as equal.
        default:        return 0;
    }
}

bool ObjectReference::makeDescriptor (const MemoryLayoutItem& item, std::uint32_t& descriptor) noexcept
{
    // A descriptor has 16 bits for the offset and 8 for the count: members past those are
    // refused rather than compared at a wrapped offset.
    if (! juce::isPositiveAndBelow (item.offset, 65536) || ! juce::isPositiveAndBelow (item.numElements, 256))
        return false;

    // A single float at offset 12 gives 12 + (2 << 16) + (1 << 24), which is 0x0102000C.
    descriptor = (std::uint32_t) item.offset
               | ((std::uint32_t) item.type << 16)
               | ((std::uint32_t) item.numElements << 24);
    return true;
}

//==============================================================================
namespace
{
    /** One shared text for every unbound object: an element that a MIDI callback unbinds
        takes a counted copy of it instead of allocating its own. Made by the first object,
        which a factory, array or stack builds on the script thread.
    */
    const juce::Result& getUninitialisedResult()
    {
        static const juce::Result r = juce::Result::fail ("uninitialised");
        return r;
    }
}

ObjectReference::ObjectReference()
{
    initResult = getUninitialisedResult();
}

ObjectReference::~ObjectReference()
{
    // Weak references must read empty before this object's own members are destroyed; the base
    // destructor would clear them only afterwards.
    clearLayoutReferences();
}

// Can be called again to bind another record, as the old handles are dropped and new ones made.
// Without an owner the previous layout stays, and without an owner or a record there are no member
// handles, so property access throws.
void ObjectReference::init (LayoutBase* ownerToUse, std::uint8_t* dataToUse, bool useDefaultValues)
{
    // The layout has to be in place before the loop over its items and before the record size is
    // summed.
    if (ownerToUse != nullptr)
        copyLayoutFrom (*ownerToUse);

    data = dataToUse;
    owner = ownerToUse;
    initResult = juce::Result::ok();
    members.clear();

    if (ownerToUse != nullptr && data != nullptr)
    {
        for (auto* item : layout)
        {
            // Without this flag the bytes already in the record stay as they are, so an object can
            // be bound to a record in use.
            if (useDefaultValues)
                item->writeDefaultValue (data);

            // The handle shares the layout item and is counted by the var that holds it, so a
            // script can keep it after members is cleared.
            members.set (item->id, juce::var (new MemberReference (item, data, -1)));
        }
    }

    elementSize = getRecordSize (layout);
}

bool ObjectReference::isValid() const noexcept
{
    // Both parts are needed: an object given a record but no owner counts as unbound, and
    // resetToDefault() then leaves the record alone.
    return owner.get() != nullptr && data != nullptr;
}

// What happens depends on the target's state. If a and b are bound to different records, a = b
// copies the bytes and later changes to b do not show in a. If a is unbound, a = b shares b's
// record, so later writes through either show in both.
ObjectReference& ObjectReference::operator= (const ObjectReference& source) noexcept
{
    if (&source == this)
        return *this;

    if (isValid())
    {
        // A bound target with another layout hash or record size is left unchanged, without an
        // error.
        if (source.isValid())
        {
            // Only a record of the same layout is copied: nothing outside the source record is
            // read, and nothing of another layout lands in this one.
            if (source.layoutHash == layoutHash && source.elementSize == elementSize && source.data != data)
                std::memmove (data, source.data, (size_t) elementSize);
        }
        else
        {
            // Assigning an unbound source unbinds this object but does not clear the record's
            // bytes. The layout stays, so from here on only an object of the same factory can bind
            // it again.
            data = nullptr;
            owner = nullptr;
            elementSize = 0;
            initResult = getUninitialisedResult();
            retargetMembers();
        }

        return *this;
    }

    // An unbound object views the source's record from now on, so it must keep that record's
    // memory alive and be able to read it with its own member offsets: it takes only a record
    // of its own factory (whose allocator its layout holds), or any record when it has no
    // layout yet. A record of another factory may be freed while this object still points at it.
    const auto sameFactory = ! layout.isEmpty() && ! source.layout.isEmpty()
                              && layout.getFirst() == source.layout.getFirst();

    if (! layout.isEmpty() && ! sameFactory)
        return *this;

    allocator = source.allocator;
    data = source.data;
    elementSize = source.elementSize;
    owner = source.owner;
    initResult = source.initResult;
    // This must come after data is set, because the handles take their record pointer from it.
    retargetMembers();
    return *this;
}

void ObjectReference::retargetMembers() noexcept
{
    // The handles were made for the record init() bound; obj.member must read and write the
    // one this object views now, as its copies, comparisons and JSON text do.
    for (auto& member : members)
        if (auto* m = dynamic_cast<MemberReference*> (member.value.getObject()))
            m->setRecord (data);
}

// Two objects on the same record are equal, and so are two without a record. Otherwise both must
// share a factory, and then each 4-byte word must match. Floats are thus compared by their bits,
// so 0.0 and -0.0 differ.
bool ObjectReference::equals (const ObjectReference& other) const noexcept
{
    if (data == other.data)
        return true;

    if (data == nullptr || other.data == nullptr || layout.isEmpty() || other.layout.isEmpty())
        return false;

    if (layout.getFirst() != other.layout.getFirst() || elementSize != other.elementSize)
        return false;

    // The index is 64 bits wide, so adding the element size cannot overflow near the largest int.
    for (juce::int64 i = 0; i + bytesPerElement <= elementSize; i += bytesPerElement)
        if (readWord (data + i) != readWord (other.data + i))
            return false;

    return true;
}

void ObjectReference::resetToDefault() noexcept
{
    // An unbound object has no record of its own to reset, so the call does nothing.
    if (! isValid())
        return;

    for (auto* item : layout)
        item->writeDefaultValue (data);
}

ObjectReference::MemberReference* ObjectReference::getMember (const juce::Identifier& id) const noexcept
{
    // An unknown id gives null, which the two property methods below turn into an exception.
    if (auto* v = members.getVarPointer (id))
        return dynamic_cast<MemberReference*> (v->getObject());

    return nullptr;
}

ObjectReference* ObjectReference::fromVar (const juce::var& v) noexcept
{
    return dynamic_cast<ObjectReference*> (v.getObject());
}

juce::var ObjectReference::getDotProperty (const juce::Identifier& id) const
{
    if (auto* m = getMember (id))
        return m->toVar();

    // An unknown property throws a juce::String instead of reading as undefined, so callers have
    // to be ready to catch it.
    throw juce::String ("can't find property " + id.toString());
}

bool ObjectReference::assign (const juce::Identifier& id, const juce::var& newValue)
{
    if (auto* m = getMember (id))
    {
        m->assign (newValue);
        // True means that the member exists, not that a value was stored: the handle ignores
        // writes without a record.
        return true;
    }

    throw juce::String ("Can't find property " + id.toString());
}

//==============================================================================
juce::String ObjectReference::getLiteralText (const juce::var& value, bool asDouble)
{
    // Integers and booleans both go through a 64-bit integer, so true is written as 1.
    if (! asDouble)
        return juce::String ((juce::int64) value);

    const auto d = (double) value;

    // A whole number keeps a trailing point to mark it as a float: 3.0 gives "3.". The bound of
    // 1.0e15 keeps the integer cast in range.
    if (std::isfinite (d) && d == std::floor (d) && std::abs (d) < 1.0e15)
        return juce::String ((juce::int64) d) + ".";

    auto s = juce::String (d);

    // Zeros are trimmed only without an exponent; otherwise "1.0e-10" would turn into "1.0e-1".
    if (s.containsChar ('.') && ! s.containsAnyOf ("eE"))
        s = s.trimCharactersAtEnd ("0");

    return s;
}

void ObjectReference::writeAsJSON (juce::OutputStream& output, int indentLevel, bool allOnOneLine, int)
{
    const juce::String nl = allOnOneLine ? juce::String (" ") : juce::String (juce::newLine.getDefault());
    const auto indent = allOnOneLine ? juce::String() : juce::String::repeatedString (" ", indentLevel);

    output << "{" << nl;

    for (int i = 0; i < layout.size(); ++i)
    {
        auto* item = layout.getObjectPointerUnchecked (i);
        const auto value = (item->numElements == 1 && data != nullptr) ? readValue (item->type, data + item->offset)
                                                                         : juce::var::undefined();

        // Ids come from the script's prototype keys and may hold quotes or backslashes.
        output << indent << "\"" << juce::JSON::escapeString (item->id.toString()) << "\": "
               << getLiteralText (value, item->type == floatType);

        // The last member gets no comma.
        if (i < layout.size() - 1)
            output << ",";

        output << nl;
    }

    output << "}" << nl;
}

void ObjectReference::writeToStream (juce::OutputStream& output)
{
    // An empty var is written in place of the record, so the stream carries none of the member
    // values.
    juce::var().writeToStream (output);
}

juce::Identifier ObjectReference::getObjectName() const
{
    static const juce::Identifier id ("FixObject");
    return id;
}

juce::ReferenceCountedObjectPtr<DebugInformationBase> ObjectReference::getChildElement (int index)
{
    // Before init() has made any handles the set is empty, so every index gives null.
    if (! juce::isPositiveAndBelow (index, members.size()))
        return nullptr;

    auto* m = dynamic_cast<MemberReference*> (members.getValueAt (index).getObject());

    if (m == nullptr)
        return nullptr;

    return new DebugableObjectInformation (m, m->getItem().id, DebugInformation::Variables);
}

} // namespace fixobj
} // namespace orvo
