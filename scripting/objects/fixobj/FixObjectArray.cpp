#include "scripting/objects/fixobj/FixObjectArray.h"

#include "engine/foundation/variant/VariantBuffer.h"
#include "language/interpreter/debug/DebugInformation.h"
#include "language/interpreter/debug/LambdaValueInformation.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace orvo
{
namespace fixobj
{

namespace
{
    using V = juce::var;

    Array& arrayOf (ApiClass* a) noexcept
    {
        return *static_cast<Array*> (a);
    }
}

//==============================================================================
Array::Array (ScriptEngineOwner* owner, int length)
    : ConstScriptingObject (owner, 1), numElements (juce::jmax (0, length))
{
    addConstant ("length", numElements);
    registerArrayMethods();
}

Array::~Array()
{
    // Element objects that scripts still hold must find their owner gone before any member of
    // this array is.
    clearLayoutReferences();
    compare = {};
}

void Array::registerArrayMethods()
{
    addFunction1 ("indexOf",  [] (ApiClass* a, V v) -> V { return arrayOf (a).indexOf (v); });
    addFunction1 ("contains", [] (ApiClass* a, V v) -> V { return arrayOf (a).contains (v); });
    addFunction1 ("fill",     [] (ApiClass* a, V v) -> V { arrayOf (a).fill (v); return V::undefined(); });
    addFunction0 ("clear",    [] (ApiClass* a) -> V { arrayOf (a).clear(); return V::undefined(); });
    addFunction2 ("copy",     [] (ApiClass* a, V name, V target) -> V { return arrayOf (a).copy (name.toString(), target); });
    addFunction0 ("size",     [] (ApiClass* a) -> V { return arrayOf (a).size(); });
    addFunction0 ("sort",     [] (ApiClass* a) -> V { arrayOf (a).sort(); return V::undefined(); });
    addFunction0 ("toBase64", [] (ApiClass* a) -> V { return arrayOf (a).toBase64(); });
    addFunction1 ("fromBase64", [] (ApiClass* a, V text) -> V { return arrayOf (a).fromBase64 (text.toString()); });
}

void Array::initFromFactory (const LayoutBase& factory)
{
    copyLayoutFrom (factory);
    elementSize = getRecordSize (layout);
    totalBytes = elementSize * numElements;

    if (totalBytes <= 0 || totalBytes > (juce::int64) std::numeric_limits<int>::max() || allocator == nullptr)
    {
        numElements = 0;
        totalBytes = 0;
        return;
    }

    data = static_cast<std::uint8_t*> (allocator->allocate ((int) totalBytes));

    if (data == nullptr)
    {
        numElements = 0;
        totalBytes = 0;
        return;
    }

    items.ensureStorageAllocated (numElements);

    for (int i = 0; i < numElements; ++i)
    {
        auto* o = new ObjectReference();
        o->init (this, data + elementSize * i, true);
        items.add (o);
    }
}

juce::Identifier Array::getObjectName() const
{
    static const juce::Identifier id ("FixObjectArray");
    return id;
}

//==============================================================================
void Array::clear() noexcept
{
    fill (juce::var::undefined());
}

int Array::indexOf (const juce::var& value) const
{
    auto* other = ObjectReference::fromVar (value);

    if (other == nullptr)
        return -1;

    // A script compare function may set another comparison while this search runs.
    const auto cmp = compare;
    const auto n = juce::jmin (size(), items.size());

    for (int i = 0; i < n; ++i)
        if (cmp (*items.getObjectPointerUnchecked (i), *other) == 0)
            return i;

    return -1;
}

void Array::fill (const juce::var& value) noexcept
{
    if (auto* source = ObjectReference::fromVar (value))
    {
        for (auto* item : items)
            *item = *source;

        return;
    }

    for (auto* item : items)
        item->resetToDefault();
}

void Array::sort()
{
    const auto cmp = compare;
    const auto n = juce::jmin (size(), items.size());

    // A script compare function may sort this array again while the heap steps hold elements
    // aside: the inner sort would leave some element twice in the list and drop another (its
    // count then falls to zero while the list still points at it). It does nothing instead.
    if (n < 2 || isSorting)
        return;

    const juce::ScopedValueSetter<bool> sortingNow (isSorting, true);

    // A heap sort: unstable and in place like the introsort scripts expect, but it stays inside
    // the range for comparisons that are not a strict order (NaN members, script functions that
    // answer at random), where an introsort's unguarded insertion step would run past the end.
    auto* first = items.begin();
    auto* last = first + n;
    auto before = [&cmp] (ObjectReference* x, ObjectReference* y) { return cmp (*x, *y) < 0; };

    std::make_heap (first, last, before);
    std::sort_heap (first, last, before);
}

//==============================================================================
bool Array::copy (const juce::String& propertyName, const juce::var& target)
{
    auto* item = propertyName.isNotEmpty() ? findItem (juce::Identifier (propertyName)) : nullptr;

    if (item == nullptr || item->type == illegalType)
    {
        lastReport = "Can't find property " + propertyName;
        item = nullptr;
    }

    auto valueAt = [this, item] (int i) -> juce::var
    {
        auto* o = items.getObjectPointer (i);

        if (item == nullptr || o == nullptr || o->getData() == nullptr)
            return juce::var::undefined();

        return readValue (item->type, o->getData() + item->offset);
    };

    if (auto* b = juce::VariantBuffer::getBuffer (target))
    {
        if (b->size != numElements)
            lastReport = "buffer size mismatch";

        for (int i = 0; i < numElements; ++i)
            b->setSample (i, (float) (double) valueAt (i));

        return true;
    }

    if (auto* a = target.getArray())
    {
        a->ensureStorageAllocated (numElements);

        for (int i = 0; i < numElements; ++i)
        {
            if (i < a->size())
                a->getReference (i) = valueAt (i);
            else
                a->add (valueAt (i));
        }

        return true;
    }

    return false;
}

juce::String Array::toBase64() const
{
    juce::MemoryBlock mb;

    if (totalBytes > 0)
        mb.append (data, (size_t) totalBytes);

    return mb.toBase64Encoding();
}

bool Array::fromBase64 (const juce::String& text)
{
    // The text's own size prefix is checked before decoding: a decoder sizes its block from
    // it, so a claimed size of gigabytes (or a negative one) would be taken before the length
    // test could refuse it.
    const auto dot = text.indexOfChar ('.');

    if (dot < 0 || text.substring (0, dot).trim().getLargeIntValue() != totalBytes)
        return false;

    juce::MemoryBlock mb;

    if (! mb.fromBase64Encoding (text) || (juce::int64) mb.getSize() != totalBytes)
        return false;

    if (totalBytes > 0)
        std::memcpy (data, mb.getData(), (size_t) totalBytes);

    return true;
}

//==============================================================================
juce::var Array::getAssignedValue (int index) const
{
    if (auto* o = items.getObjectPointer (index))
        return juce::var (o);

    return juce::var::undefined();
}

void Array::assign (int index, const juce::var& newValue)
{
    auto* target = items.getObjectPointer (index);
    auto* source = ObjectReference::fromVar (newValue);

    if (target != nullptr && source != nullptr)
        *target = *source;
}

void Array::writeAsJSON (juce::OutputStream& output, int indentLevel, bool allOnOneLine, int maximumDecimalPlaces)
{
    const juce::String nl = allOnOneLine ? juce::String (" ") : juce::String (juce::newLine.getDefault());
    const auto indent = allOnOneLine ? juce::String() : juce::String::repeatedString (" ", indentLevel);

    output << indent << "[" << nl;

    const auto n = juce::jmin (size(), items.size());

    for (int i = 0; i < n; ++i)
    {
        items.getObjectPointerUnchecked (i)->writeAsJSON (output, indentLevel + 1, allOnOneLine, maximumDecimalPlaces);

        if (i < n - 1)
            output << ",";
    }

    output << indent << "]" << nl;
}

void Array::writeToStream (juce::OutputStream& output)
{
    juce::var().writeToStream (output);
}

juce::ReferenceCountedObjectPtr<DebugInformationBase> Array::getChildElement (int index)
{
    if (! juce::isPositiveAndBelow (index, items.size()))
        return nullptr;

    juce::WeakReference<LayoutBase> safeThis (this);

    auto f = [safeThis, index]() -> juce::var
    {
        if (auto* a = dynamic_cast<Array*> (safeThis.get()))
            return a->getAssignedValue (index);

        return juce::var::undefined();
    };

    const juce::Identifier id ("%PARENT%[" + juce::String (index) + "]");
    return new LambdaValueInformation (f, id, {}, DebugInformation::Variables, {});
}

} // namespace fixobj
} // namespace orvo
