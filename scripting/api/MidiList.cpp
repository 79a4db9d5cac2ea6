/*
 * Stores one integer per MIDI number and keeps a running count of the slots that are not -1. The
 * script functions registered in the constructor convert their arguments to int and forward to the
 * methods. setValue() adjusts the count slot by slot, fill() sets it outright, and restoring from
 * text writes raw bytes and counts afresh. The searches trust a count of 0 and skip the array, so
 * any new code that writes to the slots must keep the count right.
 */
#include "scripting/api/MidiList.h"

#include "language/interpreter/debug/LambdaValueInformation.h"

namespace orvo
{
namespace ScriptingObjects
{

namespace
{
    using V = juce::var;

    MidiList& midiListOf (ApiClass* a)     { return *static_cast<MidiList*> (a); }
}

MidiList::MidiList (ScriptEngineOwner* owner)
    : ConstScriptingObject (owner, 0)
{
    // The array has no initialiser of its own, and the starting count of 0 is true only once every
    // slot holds -1.
    data.fill (emptyValue);

    addFunction0 ("clear", [] (ApiClass* a) -> V { midiListOf (a).clear(); return V::undefined(); });
    addFunction1 ("fill",  [] (ApiClass* a, V v) -> V { midiListOf (a).fill ((int) v); return V::undefined(); });
    addFunction0 ("getBase64String", [] (ApiClass* a) -> V { return midiListOf (a).getBase64String(); });
    addFunction1 ("getIndex", [] (ApiClass* a, V v) -> V { return midiListOf (a).getIndex ((int) v); });
    addFunction0 ("getNumSetValues", [] (ApiClass* a) -> V { return midiListOf (a).getNumSetValues(); });
    addFunction1 ("getValue", [] (ApiClass* a, V i) -> V { return midiListOf (a).getValue ((int) i); });
    addFunction1 ("getValueAmount", [] (ApiClass* a, V v) -> V { return midiListOf (a).getValueAmount ((int) v); });
    addFunction0 ("isEmpty", [] (ApiClass* a) -> V { return midiListOf (a).isEmpty(); });
    addFunction1 ("restoreFromBase64String", [] (ApiClass* a, V text) -> V
    {
        midiListOf (a).restoreFromBase64String (text.toString());
        return V::undefined();
    });
    addFunction3 ("setRange", [] (ApiClass* a, V start, V num, V v) -> V
    {
        midiListOf (a).setRange ((int) start, (int) num, (int) v);
        return V::undefined();
    });
    addFunction2 ("setValue", [] (ApiClass* a, V i, V v) -> V { midiListOf (a).setValue ((int) i, (int) v); return V::undefined(); });
}

MidiList::~MidiList()
{
    // Makes the weak references held by the debugger's child elements return null from here on,
    // before the members are destroyed.
    masterReference.clear();
}

juce::Identifier MidiList::getObjectName() const
{
    static const juce::Identifier id ("MidiList");
    return id;
}

//==============================================================================
void MidiList::fill (int valueToFill) noexcept
{
    data.fill (valueToFill);
    numValues = valueToFill == emptyValue ? 0 : numSlots;
}

int MidiList::getValue (int index) const noexcept
{
    // An empty slot and an index out of range both answer -1, so the caller cannot tell them
    // apart.
    return juce::isPositiveAndBelow (index, numSlots) ? data[(size_t) index] : emptyValue;
}

void MidiList::setValue (int index, int value) noexcept
{
    if (! juce::isPositiveAndBelow (index, numSlots))
        return;

    auto& slot = data[(size_t) index];

    // Compares the old value before it is overwritten: -1 to 5 counts up, 5 to 7 changes nothing,
    // 7 to -1 counts down.
    if (slot == emptyValue && value != emptyValue)
        ++numValues;
    else if (slot != emptyValue && value == emptyValue)
        --numValues;

    slot = value;
}

void MidiList::setRange (int startIndex, int numToFill, int value) noexcept
{
    const auto start = juce::jlimit (0, numSlots, startIndex);
    // The length is clamped before the addition, so a huge one cannot overflow: start 120 with 20
    // slots ends at 128, and a negative length fills nothing. A negative start moves to 0 without
    // shortening the length, so -5 with 10 slots fills 0 to 9.
    const auto end = start + juce::jlimit (0, numSlots - start, numToFill);

    for (int i = start; i < end; ++i)
        setValue (i, value);
}

int MidiList::getValueAmount (int valueToCheck) const noexcept
{
    // With nothing set, all 128 slots hold -1, so the answer is known without a search.
    if (numValues == 0)
        return valueToCheck == emptyValue ? numSlots : 0;

    int n = 0;

    for (auto v : data)
        if (v == valueToCheck)
            ++n;

    return n;
}

int MidiList::getIndex (int value) const noexcept
{
    // An empty list answers -1 even when asked for -1. Once something is set, that same question
    // finds the first empty slot: with only slot 0 set, the answer is 1.
    if (numValues == 0)
        return -1;

    for (int i = 0; i < numSlots; ++i)
        if (data[(size_t) i] == value)
            return i;

    return -1;
}

void MidiList::recount() noexcept
{
    numValues = 0;

    for (auto v : data)
        if (v != emptyValue)
            ++numValues;
}

//==============================================================================
juce::String MidiList::getBase64String() const
{
    juce::uint8 bytes[numBytes];

    // Shifting the unsigned value fixes the byte order whatever the machine's own: 60 becomes 3C
    // 00 00 00 and -1 becomes FF FF FF FF.
    for (int i = 0; i < numSlots; ++i)
        for (int b = 0; b < 4; ++b)
            bytes[i * 4 + b] = (juce::uint8) (((juce::uint32) data[(size_t) i]) >> (b * 8));

    return juce::Base64::toBase64 (bytes, (size_t) numBytes);
}

void MidiList::restoreFromBase64String (const juce::String& base64encodedValues)
{
    juce::MemoryOutputStream decoded;

    // Decoding goes to a separate stream, so a failure halfway through has not touched any slot.
    if (! juce::Base64::convertFromBase64 (decoded, base64encodedValues))
        return;

    const auto numToCopy = juce::jmin ((int) decoded.getDataSize(), numBytes);
    auto* src = static_cast<const juce::uint8*> (decoded.getData());

    for (int byte = 0; byte < numToCopy; ++byte)
    {
        // Bytes land in place, least significant first, so a short text changes only the
        // bytes it holds.
        const auto slot = (size_t) (byte / 4);
        // Byte 5 belongs to slot 1 with shift 8; writing 02 there turns an empty slot, FFFFFFFF,
        // into FFFF02FF.
        const auto shift = (byte % 4) * 8;
        auto v = (juce::uint32) data[slot];
        v = (v & ~(0xffu << shift)) | ((juce::uint32) src[byte] << shift);
        data[slot] = (int) v;
    }

    // The loop bypasses setValue(), and a slot can pass through several values while its bytes
    // arrive, so the count is taken once at the end.
    recount();
}

//==============================================================================
juce::ReferenceCountedObjectPtr<DebugInformationBase> MidiList::getChildElement (int index)
{
    if (! juce::isPositiveAndBelow (index, numSlots))
        return nullptr;

    // The element may outlive the list, so it holds a weak reference. It reads the slot each time
    // it is asked, showing the present value, and answers undefined once the list is gone.
    juce::WeakReference<MidiList> safeThis (this);

    auto f = [safeThis, index]() -> juce::var
    {
        if (auto* l = safeThis.get())
            return l->getValue (index);

        return juce::var::undefined();
    };

    const juce::Identifier id ("%PARENT%[" + juce::String (index) + "]");
    return new LambdaValueInformation (f, id, {}, DebugInformation::Variables, {});
}

} // namespace ScriptingObjects
} // namespace orvo
