/*
 * Stores the constants and method wrappers of a script class and finds or calls them by index. The
 * table a wrapper lies in stands for its argument count, and callFunction() relies on this to turn
 * the untyped pointer back into the right function type. Constants and methods both take the first
 * free entry, so the order of registration decides their indices. Lookups by name scan the
 * entries, while a call goes straight to its slot.
 */
#include "language/interpreter/ApiClass.h"
#include "language/interpreter/debug/SettableDebugInfo.h"

namespace orvo
{

ApiClass::ApiClass (int numConstants_)
    : numConstants (juce::jmax (0, numConstants_))
{
    // The other methods read through the constants pointer and needn't know which storage is in
    // use. With 9 constants all nine lie on the heap. The vector must not be resized after this,
    // as the pointer would be left behind.
    if (numConstants <= numInlineConstants)
    {
        constants = inlineConstants.data();
    }
    else
    {
        heapConstants.resize ((size_t) numConstants);
        constants = heapConstants.data();
    }
}

ApiClass::~ApiClass()
{
    for (auto& table : functions)
        table.fill (nullptr);

    for (auto& c : inlineConstants)
        c = {};

    heapConstants.clear();
}

//==============================================================================
void ApiClass::addConstant (const juce::String& name, const juce::var& value)
{
    for (int i = 0; i < numConstants; ++i)
    {
        // The name marks an entry as taken, not the value: a constant with an undefined value
        // still keeps its place.
        if (constants[i].name.isNull())
        {
            constants[i].name = juce::Identifier (name);
            constants[i].value = value;
            return;
        }
    }
}

namespace
{
    // At file scope, not in the function: a function's static is made on its first call,
    // and registering its destructor then allocates on whatever thread that call runs.
    const juce::var noConstant;
}

// It returns a reference, so an index out of range needs an object that outlives the call, which
// is the shared empty value above.
const juce::var& ApiClass::getConstantValue (int index) const noexcept
{
    if (index < 0 || index >= numConstants)
        return noConstant;

    return constants[index].value;
}

int ApiClass::getConstantIndex (const juce::Identifier& id) const noexcept
{
    for (int i = 0; i < numConstants; ++i)
        if (constants[i].name == id)
            return i;

    return -1;
}

juce::Identifier ApiClass::getConstantName (int index) const noexcept
{
    if (index < 0 || index >= numConstants)
        return {};

    return constants[index].name;
}

void ApiClass::getAllConstants (juce::Array<juce::Identifier>& ids) const
{
    for (int i = 0; i < numConstants; ++i)
        if (constants[i].name.isValid())
            ids.add (constants[i].name);
}

//==============================================================================
void ApiClass::addFunction (int numArguments, const juce::Identifier& name, void* wrapper)
{
    // The count isn't checked here: the six methods below pass fixed numbers from 0 to 5.
    auto& table = functions[(size_t) numArguments];

    for (int i = 0; i < numSlots; ++i)
    {
        if (table[(size_t) i] == nullptr)
        {
            table[(size_t) i] = wrapper;
            functionNames[(size_t) numArguments][(size_t) i] = name;
            return;
        }
    }

    // The error is a juce::String, so a handler for std::exception doesn't catch it.
    throw juce::String ("The method table of " + getObjectName().toString() + " for "
                        + juce::String (numArguments) + " arguments is full: can't add "
                        + name.toString());
}

// The digit in the name, the wrapper type and the table number must agree in each of these lines,
// since the type is lost in the cast and callFunction() restores it from the table number.
void ApiClass::addFunction0 (const juce::Identifier& n, Wrapper0 f) { addFunction (0, n, reinterpret_cast<void*> (f)); }
void ApiClass::addFunction1 (const juce::Identifier& n, Wrapper1 f) { addFunction (1, n, reinterpret_cast<void*> (f)); }
void ApiClass::addFunction2 (const juce::Identifier& n, Wrapper2 f) { addFunction (2, n, reinterpret_cast<void*> (f)); }
void ApiClass::addFunction3 (const juce::Identifier& n, Wrapper3 f) { addFunction (3, n, reinterpret_cast<void*> (f)); }
void ApiClass::addFunction4 (const juce::Identifier& n, Wrapper4 f) { addFunction (4, n, reinterpret_cast<void*> (f)); }
void ApiClass::addFunction5 (const juce::Identifier& n, Wrapper5 f) { addFunction (5, n, reinterpret_cast<void*> (f)); }

bool ApiClass::findFunction (const juce::Identifier& name, int& slotIndex, int& numArguments) const noexcept
{
    for (int slot = 0; slot < numSlots; ++slot)
    {
        for (int n = 0; n < numArgumentCounts; ++n)
        {
            // Empty slots have null names, so without the pointer test a null identifier would
            // match one of them. With a name in slot 3 for one argument and in slot 5 for none,
            // the result is slot 3 with one argument.
            if (functions[(size_t) n][(size_t) slot] != nullptr && functionNames[(size_t) n][(size_t) slot] == name)
            {
                slotIndex = slot;
                numArguments = n;
                return true;
            }
        }
    }

    slotIndex = -1;
    numArguments = -1;
    return false;
}

juce::Identifier ApiClass::getFunctionName (int numArguments, int slotIndex) const noexcept
{
    if (! juce::isPositiveAndBelow (numArguments, numArgumentCounts) || ! juce::isPositiveAndBelow (slotIndex, numSlots))
        return {};

    return functionNames[(size_t) numArguments][(size_t) slotIndex];
}

juce::var ApiClass::callFunction (int slotIndex, const juce::var* a, int numArguments)
{
    // This also stops the -1 pair that findFunction() leaves after a failed search.
    if (! juce::isPositiveAndBelow (numArguments, numArgumentCounts) || ! juce::isPositiveAndBelow (slotIndex, numSlots))
        return {};

    auto* f = functions[(size_t) numArguments][(size_t) slotIndex];

    if (f == nullptr)
        return {};

    // The array must hold at least numArguments values; with a count of 0 it isn't read and may be
    // null.
    switch (numArguments)
    {
        case 0:  return reinterpret_cast<Wrapper0> (f) (this);
        case 1:  return reinterpret_cast<Wrapper1> (f) (this, a[0]);
        case 2:  return reinterpret_cast<Wrapper2> (f) (this, a[0], a[1]);
        case 3:  return reinterpret_cast<Wrapper3> (f) (this, a[0], a[1], a[2]);
        case 4:  return reinterpret_cast<Wrapper4> (f) (this, a[0], a[1], a[2], a[3]);
        case 5:  return reinterpret_cast<Wrapper5> (f) (this, a[0], a[1], a[2], a[3], a[4]);
        default: return {};
    }
}

void ApiClass::getAllFunctionNames (juce::Array<juce::Identifier>& ids) const
{
    // Reserves for full tables, 576 names on top of those already in the list, so that the loop
    // below doesn't reallocate.
    ids.ensureStorageAllocated (ids.size() + numSlots * numArgumentCounts);

    // A name registered for two argument counts is added twice.
    for (int slot = 0; slot < numSlots; ++slot)
        for (int n = 0; n < numArgumentCounts; ++n)
            if (functions[(size_t) n][(size_t) slot] != nullptr)
                ids.add (functionNames[(size_t) n][(size_t) slot]);

    std::stable_sort (ids.begin(), ids.end(), [] (const juce::Identifier& a, const juce::Identifier& b)
    {
        return a.toString() < b.toString();
    });
}

//==============================================================================
juce::ReferenceCountedObjectPtr<DebugInformationBase> ApiClass::getChildElement (int index)
{
    if (! juce::isPositiveAndBelow (index, numConstants))
        return nullptr;

    auto* info = new SettableDebugInfo();
    info->name = "%PARENT%." + getConstantName (index).toString();
    info->codeToInsert = info->name;
    // The value is stored as text, so the entry shows the constant as it was at this call.
    info->value = getConstantValue (index).toString();
    return info;
}

void ApiClass::addDebugReference (const juce::var& value)
{
    auto* obj = dynamic_cast<DebugableObjectBase*> (value.getObject());

    if (obj == nullptr)
        return;

    // References to deleted objects read null and never match here; they stay in the list.
    for (auto& r : debugReferences)
        if (r.get() == obj)
            return;

    debugReferences.add (obj);
}

} // namespace orvo
