/*
 * Keeps a script's numbers or events in two fixed arrays, one for each mode, and searches them
 * slot by slot. Script calls arrive through the functions registered in the constructor, which
 * forward to the methods of the same name. Number changes end in updateUsedBuffer(), so that a
 * buffer already handed to a script follows the count. Event lookups for remove(), contains() and
 * removeIfEqual() all go through getIndexForEvent(), which uses the comparison chosen earlier by
 * setIsEventStack(). Refused calls leave their text through report() and carry on.
 */
#include "scripting/api/ScriptUnorderedStack.h"

#include "language/interpreter/debug/LambdaValueInformation.h"

#include <cstring>

namespace orvo
{
namespace ScriptingObjects
{

namespace
{
    using V = juce::var;

    // The cast is unchecked: the functions registered below have to be called with the stack that
    // registered them.
    ScriptUnorderedStack& unorderedStackOf (ApiClass* a)     { return *static_cast<ScriptUnorderedStack*> (a); }

    bool eventsBitwiseEqual (const OrvoEvent& a, const OrvoEvent& b)           { return a == b; }
    // Only the ids count, so two events that differ in everything else still match.
    bool eventsShareEventId (const OrvoEvent& a, const OrvoEvent& b)            { return a.getEventId() == b.getEventId(); }
    // Both have to be note-ons: a note-off for note 60 does not match the stored note-on 60,
    // whatever its velocity.
    bool eventsShareNoteAndVelocity (const OrvoEvent& a, const OrvoEvent& b)
    {
        return a.isNoteOn() && b.isNoteOn() && a.getNoteNumber() == b.getNoteNumber() && a.getVelocity() == b.getVelocity();
    }
    // The note numbers have to be nonzero but are not compared with each other: note 60 and note
    // 64 on channel 1 match, while an event with note number 0 matches nothing.
    bool eventsShareChannelOfNotes (const OrvoEvent& a, const OrvoEvent& b)
    {
        return a.getNoteNumber() != 0 && b.getNoteNumber() != 0 && a.getChannel() == b.getChannel();
    }
    // What two events' data would have in common is not defined, so nothing matches.
    bool eventsHaveEqualData (const OrvoEvent&, const OrvoEvent&)                  { return false; }
}

// A new stack is in number mode and has no event comparison yet. Both buffers refer to the number
// array itself instead of holding copies, the used one with length 0 until something is inserted.
ScriptUnorderedStack::ScriptUnorderedStack (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine)
    : ConstScriptingObject (owner, 5),
      scriptEngine (engine),
      compareCallback (owner, nullptr, juce::var(), 2),
      wholeBuffer (new juce::VariantBuffer (numbers.data(), numSlots)),
      usedBuffer (new juce::VariantBuffer (numbers.data(), 0))
{
    addFunction0 ("isEmpty", [] (ApiClass* a) -> V { return unorderedStackOf (a).isEmpty(); });
    addFunction0 ("size",    [] (ApiClass* a) -> V { return unorderedStackOf (a).size(); });
    addFunction1 ("asBuffer", [] (ApiClass* a, V all) -> V { return unorderedStackOf (a).asBuffer ((bool) all); });
    addFunction1 ("insert",   [] (ApiClass* a, V v) -> V { return unorderedStackOf (a).insert (v); });
    addFunction1 ("remove",   [] (ApiClass* a, V v) -> V { return unorderedStackOf (a).remove (v); });
    addFunction1 ("removeElement", [] (ApiClass* a, V i) -> V { return unorderedStackOf (a).removeElement ((int) i); });
    addFunction1 ("contains", [] (ApiClass* a, V v) -> V { return unorderedStackOf (a).contains (v); });
    addFunction0 ("clear",    [] (ApiClass* a) -> V { return unorderedStackOf (a).clear(); });
    addFunction2 ("setIsEventStack", [] (ApiClass* a, V shouldBe, V compare) -> V
    {
        unorderedStackOf (a).setIsEventStack ((bool) shouldBe, compare);
        return V::undefined();
    });
    addFunction2 ("storeEvent", [] (ApiClass* a, V i, V holder) -> V { return unorderedStackOf (a).storeEvent ((int) i, holder); });
    addFunction1 ("removeIfEqual", [] (ApiClass* a, V holder) -> V { return unorderedStackOf (a).removeIfEqual (holder); });
    addFunction1 ("copyTo", [] (ApiClass* a, V target) -> V { return unorderedStackOf (a).copyTo (target); });

    // These are the numbers a script passes as the second argument of setIsEventStack().
    // scriptCompare is not among them, because passing a function selects it.
    addConstant ("BitwiseEqual", (int) BitwiseEqual);
    addConstant ("EventId", (int) EventId);
    addConstant ("NoteNumberAndVelocity", (int) NoteNumberAndVelocity);
    addConstant ("NoteNumberAndChannel", (int) NoteNumberAndChannel);
    addConstant ("EqualData", (int) EqualData);
}

ScriptUnorderedStack::~ScriptUnorderedStack()
{
    // Weak references (debug entries) read empty before anything else goes.
    masterReference.clear();

    numbers.fill (0.0f);
    numberCount = 0;
    events.fill (OrvoEvent());
    eventCount = 0;

    // A script may still hold a buffer from asBuffer(): it must not keep pointing into this
    // object's storage, so it is left empty instead.
    wholeBuffer->referToData (nullptr, 0);
    usedBuffer->referToData (nullptr, 0);

    compareCallback.clear();
    compareHolder = nullptr;
    givenHolder = nullptr;
}

juce::Identifier ScriptUnorderedStack::getObjectName() const
{
    static const juce::Identifier id ("UnorderedStack");
    return id;
}

//==============================================================================
ScriptUnorderedStack::CompareFunction ScriptUnorderedStack::getBuiltInCompare (int kind) noexcept
{
    switch (kind)
    {
        case BitwiseEqual:          return eventsBitwiseEqual;
        case EventId:               return eventsShareEventId;
        case NoteNumberAndVelocity: return eventsShareNoteAndVelocity;
        case NoteNumberAndChannel:  return eventsShareChannelOfNotes;
        case EqualData:             return eventsHaveEqualData;
        // Any other number, that of scriptCompare included, has no built-in function;
        // setIsEventStack() reports this case.
        default:                    return nullptr;
    }
}

// Gives nullptr for a plain value as well as for an object of another class, so callers need a
// single test to refuse a wrong argument.
ScriptingMessageHolder* ScriptUnorderedStack::asHolder (const juce::var& v) noexcept
{
    return dynamic_cast<ScriptingMessageHolder*> (v.getObject());
}

// Has to follow each change of numberCount, since the buffer carries a length of its own. The
// buffer object stays the same, so a script that kept the result of asBuffer (false) sees the new
// length.
void ScriptUnorderedStack::updateUsedBuffer() noexcept
{
    // Re-pointing at external memory uses the sample buffer's own channel slots: no allocation.
    usedBuffer->referToData (numbers.data(), numberCount);
}

// With 126 numbers stored, the value goes to slot 126, the count becomes 127 and the result is
// true. With 127 stored, it goes to the spare slot 127, the count stays and the result is false:
// searches do not see that value, though the whole buffer shows it.
bool ScriptUnorderedStack::appendNumber (float value) noexcept
{
    const auto wasFull = numberCount == maxCount;
    numbers[(size_t) numberCount] = value;
    numberCount = juce::jmin (numberCount + 1, maxCount);
    return ! wasFull;
}

bool ScriptUnorderedStack::appendEvent (const OrvoEvent& e) noexcept
{
    const auto wasFull = eventCount == maxCount;
    events[(size_t) eventCount] = e;
    eventCount = juce::jmin (eventCount + 1, maxCount);
    return ! wasFull;
}

// The comparison is exact, but callers convert to float first, so 0.1 finds the 0.1 inserted
// before although both lost precision. A NaN equals nothing, itself included, and so is not found.
int ScriptUnorderedStack::indexOfNumber (float value) const noexcept
{
    for (int i = 0; i < numberCount; ++i)
        if (numbers[(size_t) i] == value)
            return i;

    return -1;
}

//==============================================================================
bool ScriptUnorderedStack::insert (const juce::var& value)
{
    if (isEventStack)
    {
        auto* h = asHolder (value);

        if (h == nullptr)
            return false;

        const auto& e = h->getMessageCopy();

        // Duplicates are judged by operator== whatever compare kind is set. Two events with the
        // same id can therefore both be stored, even under EventId, if operator== tells them
        // apart.
        for (int i = 0; i < eventCount; ++i)
            if (events[(size_t) i] == e)
                return false;

        return appendEvent (e);
    }

    const auto f = (float) value;
    auto added = false;

    if (indexOfNumber (f) == -1)
        added = appendNumber (f);

    updateUsedBuffer();
    return added;
}

bool ScriptUnorderedStack::remove (const juce::var& value)
{
    if (isEventStack)
    {
        const auto index = getIndexForEvent (value);
        return index != -1 && removeElement (index);
    }

    const auto f = (float) value;
    auto removed = false;

    // The element moved into a gap is tested again, so that every equal element goes.
    for (int i = 0; i < numberCount;)
    {
        // Removing 3 from 3, 5, 3: slot 0 matches and takes the last 3, leaving 3, 5; slot 0
        // matches again and takes the 5; the 5 stays and the loop ends with one element. insert()
        // refuses equal numbers, but a write through a buffer from asBuffer() can produce them.
        if (numbers[(size_t) i] == f)
        {
            --numberCount;
            numbers[(size_t) i] = numbers[(size_t) numberCount];
            numbers[(size_t) numberCount] = 0.0f;
            removed = true;
        }
        else
        {
            ++i;
        }
    }

    updateUsedBuffer();
    return removed;
}

bool ScriptUnorderedStack::removeElement (int index) noexcept
{
    if (isEventStack)
    {
        // As unsigned, a negative index becomes a huge number, so this one comparison refuses both
        // -1 and an index at or past the count.
        if ((unsigned int) index >= (unsigned int) eventCount)
            return false;

        // Counting down first makes eventCount the index of the last element. When that is the one
        // to remove, it is copied onto itself and then emptied, so it needs no case of its own.
        --eventCount;
        events[(size_t) index] = events[(size_t) eventCount];
        events[(size_t) eventCount] = OrvoEvent();
        return true;
    }

    auto removed = false;

    if ((unsigned int) index < (unsigned int) numberCount)
    {
        --numberCount;
        numbers[(size_t) index] = numbers[(size_t) numberCount];
        numbers[(size_t) numberCount] = 0.0f;
        removed = true;
    }

    updateUsedBuffer();
    return removed;
}

bool ScriptUnorderedStack::contains (const juce::var& value)
{
    // The answer follows the compare kind, not the equality insert() uses, so an event that is
    // contained by this test may still be accepted by insert().
    if (isEventStack)
        return getIndexForEvent (value) != -1;

    return indexOfNumber ((float) value) != -1;
}

bool ScriptUnorderedStack::clear() noexcept
{
    if (isEventStack)
    {
        const auto hadElements = eventCount > 0;
        std::fill (events.begin(), events.begin() + eventCount, OrvoEvent());
        eventCount = 0;
        return hadElements;
    }

    const auto hadElements = numberCount > 0;
    std::fill (numbers.begin(), numbers.begin() + numberCount, 0.0f);
    numberCount = 0;
    updateUsedBuffer();
    return hadElements;
}

juce::var ScriptUnorderedStack::asBuffer (bool getAllElements)
{
    // report() only records the text and does not leave the method: in event mode the caller still
    // gets a buffer over the number storage.
    if (isEventStack)
        report ("Can't use asBuffer on a stack for events");

    return getAllElements ? juce::var (wholeBuffer.get()) : juce::var (usedBuffer.get());
}

void ScriptUnorderedStack::setIsEventStack (bool shouldBeEventStack, const juce::var& eventCompareFunction)
{
    // The mode changes before the comparison is looked at, so it stays switched even when the
    // constant is then refused.
    isEventStack = shouldBeEventStack;

    if (eventCompareFunction.isObject())
    {
        auto* owner = getScriptProcessor();
        compareCallback = WeakCallbackHolder (owner, this, scriptEngine.get(), eventCompareFunction, 2);
        compareKind = scriptCompare;

        // The two holders are made here so that a search can refill them instead of making its
        // own. Until a first callable function has been set, compareHolder is null and a search by
        // script function finds nothing.
        if (compareCallback.isCallable() && scriptEngine.get() != nullptr)
        {
            compareCallback.refreshFunction();
            compareHolder = new ScriptingMessageHolder (owner);
            givenHolder = new ScriptingMessageHolder (owner);
        }

        return;
    }

    // A void or undefined argument converts to 0, which is BitwiseEqual.
    compareKind = (int) eventCompareFunction;

    // An unknown constant such as 9 leaves compareFunction as it was: a stack that already had a
    // built-in comparison goes on using it.
    if (auto f = getBuiltInCompare (compareKind))
        compareFunction = f;
    else
        report ("eventCompareFunction is not a valid compare constant");
}

bool ScriptUnorderedStack::storeEvent (int index, const juce::var& holder)
{
    if (! isEventStack)
    {
        report ("storeEvent does not work with float number stack");
        return false;
    }

    auto* h = asHolder (holder);

    if (h == nullptr)
    {
        report ("holder must be a MessageHolder");
        return false;
    }

    // An index outside the count is an ordinary false without a report, unlike the wrong mode or
    // argument above, and the holder keeps its event.
    if ((unsigned int) index >= (unsigned int) eventCount)
        return false;

    h->setMessage (events[(size_t) index]);
    return true;
}

bool ScriptUnorderedStack::removeIfEqual (const juce::var& holder)
{
    if (! isEventStack)
    {
        report ("removeIfEqual does not work with float number stack");
        return false;
    }

    const auto index = getIndexForEvent (holder);

    if (index == -1)
        return false;

    // Copied first, because removeElement() overwrites the slot with the last event. The holder is
    // written last, as its old event was what the search compared with. An index other than -1
    // also proves that the argument is a message holder, so the cast below cannot give null.
    const auto found = events[(size_t) index];
    removeElement (index);
    asHolder (holder)->setMessage (found);
    return true;
}

int ScriptUnorderedStack::getIndexForEvent (const juce::var& holder)
{
    auto* h = asHolder (holder);

    if (h == nullptr)
        return -1;

    if (compareKind == scriptCompare)
    {
        // A compare function that searches this stack again would overwrite the compare
        // holder under the outer call, and an inline one would recurse without end.
        if (compareHolder == nullptr || isSearchingWithScript)
            return -1;

        // Resets the flag on each way out of the search, including the early returns below.
        const juce::ScopedValueSetter<bool> searching (isSearchingWithScript, true);

        // Both holders are kept for the whole search: the function may set another compare.
        const auto storedHolder = compareHolder;
        auto given = holder;

        // A script can come to hold the compare holder by keeping the first argument of an earlier
        // compare call.
        if (h == storedHolder.get() && givenHolder != nullptr)
        {
            givenHolder->setMessage (h->getMessageCopy());
            given = juce::var (givenHolder.get());
        }

        // eventCount is read again for each pass, since the function may have removed events in
        // the meantime.
        for (int i = 0; i < eventCount; ++i)
        {
            // A copy, not a reference: the function may move or remove what is in this slot, and
            // the event is needed afterwards to find it again.
            const auto stored = events[(size_t) i];
            storedHolder->setMessage (stored);

            // The function gets the stored event first and the event searched for second.
            const juce::var args[] = { juce::var (storedHolder.get()), given };
            juce::var result;

            // A call that fails counts as no match, and the search goes on with the next event.
            const auto matched = compareCallback.callSync (args, 2, &result).wasOk() && (bool) result;

            // The function may have cleared, shrunk or switched this stack.
            if (! isEventStack)
                return -1;

            if (matched)
                return indexOfEventStillStored (i, stored);

            // The engine went away: the holder has cleared itself and nothing can match.
            if (compareCallback.getEngine() == nullptr)
                return -1;
        }

        return -1;
    }

    // A new stack set to an unknown constant has no comparison: nothing matches.
    if (compareFunction == nullptr)
        return -1;

    const auto& e = h->getMessageCopy();

    for (int i = 0; i < eventCount; ++i)
        if (compareFunction (e, events[(size_t) i]))
            return i;

    return -1;
}

int ScriptUnorderedStack::indexOfEventStillStored (int index, const OrvoEvent& matched) const noexcept
{
    // If the match was in slot 3 of 4 and the function removed slot 0, the matched event now sits
    // in slot 0 and the count is 3. Index 3 fails this test and the loop below returns 0.
    if (index < eventCount && events[(size_t) index] == matched)
        return index;

    // A removal inside the compare function may have moved it into another slot.
    for (int i = 0; i < eventCount; ++i)
        if (events[(size_t) i] == matched)
            return i;

    return -1;
}

bool ScriptUnorderedStack::copyTo (const juce::var& target)
{
    if (auto* array = target.getArray())
    {
        const auto count = size();
        array->clearQuick();
        array->ensureStorageAllocated (count);

        for (int i = 0; i < count; ++i)
        {
            if (isEventStack)
            {
                // Each event needs a holder of its own: with a shared one, all array elements
                // would show the event copied last.
                auto* h = new ScriptingMessageHolder (getScriptProcessor());
                h->setMessage (events[(size_t) i]);
                array->add (juce::var (h));
            }
            else
            {
                array->add ((double) numbers[(size_t) i]);
            }
        }

        return true;
    }

    if (auto* b = juce::VariantBuffer::getBuffer (target))
    {
        if (isEventStack)
        {
            report ("Can't copy event stack to buffer");
            return false;
        }

        // The buffer has to be longer than the count: 3 numbers need at least 4 slots. A buffer of
        // equal length, such as this stack's own used buffer, is refused without a report and left
        // unchanged.
        if (numberCount >= b->size)
            return false;

        // The target may be this stack's own whole buffer (or refer into it): the numbers are
        // moved before the rest is cleared, so that clearing first cannot wipe them.
        auto* dest = b->buffer.getWritePointer (0);

        if (numberCount > 0 && dest != numbers.data())
            std::memmove (dest, numbers.data(), sizeof (float) * (size_t) numberCount);

        // Zeroes what lies behind the numbers: after copying 3 into a buffer of 8, the last 5
        // slots.
        juce::FloatVectorOperations::clear (dest + numberCount, b->size - numberCount);
        return true;
    }

    if (auto* other = dynamic_cast<ScriptUnorderedStack*> (target.getObject()))
    {
        // A stack in the other mode falls through to the report at the end, like a target of an
        // unsupported type.
        if (other->isEventStack == isEventStack)
        {
            // Read before the target is emptied, so a stack copied onto itself keeps its elements.
            if (isEventStack)
            {
                const auto count = eventCount;
                const auto oldCount = other->eventCount;
                other->eventCount = 0;

                // At most 127 events are copied into an emptied stack, so appendEvent() cannot
                // find it full here. If the target is this stack, each slot is written with its
                // own content.
                for (int i = 0; i < count; ++i)
                    other->appendEvent (events[(size_t) i]);

                // Slots past the new count read as empty, as after a removal.
                for (int i = other->eventCount; i < oldCount; ++i)
                    other->events[(size_t) i] = OrvoEvent();
            }
            else
            {
                const auto count = numberCount;
                const auto oldCount = other->numberCount;
                other->numberCount = 0;

                for (int i = 0; i < count; ++i)
                    other->appendNumber (numbers[(size_t) i]);

                // If the target held 5 numbers and receives 2, slots 2 to 4 are zeroed here.
                for (int i = other->numberCount; i < oldCount; ++i)
                    other->numbers[(size_t) i] = 0.0f;

                // It is the target's count that changed, so its buffer has to be adjusted, not
                // this stack's.
                other->updateUsedBuffer();
            }

            return true;
        }
    }

    report ("No valid container");
    return false;
}

//==============================================================================
juce::var ScriptUnorderedStack::getAssignedValue (int index) const
{
    return (double) numbers[(size_t) juce::jlimit (0, numSlots - 1, index)];
}

void ScriptUnorderedStack::assign (int, const juce::var&)
{
    report ("Can't assign via index");
}

juce::String ScriptUnorderedStack::getDebugValue() const
{
    return "Used: " + juce::String (size());
}

juce::ReferenceCountedObjectPtr<DebugInformationBase> ScriptUnorderedStack::getChildElement (int index)
{
    if (! juce::isPositiveAndBelow (index, numberCount))
        return nullptr;

    // The debug entry may outlive the stack. The weak reference then reads null and the entry
    // shows undefined; while the stack lives, the number is read afresh on each call.
    juce::WeakReference<ScriptUnorderedStack> safeThis (this);

    auto f = [safeThis, index]() -> juce::var
    {
        if (auto* s = safeThis.get())
            return s->getAssignedValue (index);

        return juce::var::undefined();
    };

    const juce::Identifier id ("%PARENT%[" + juce::String (index) + "]");
    return new LambdaValueInformation (f, id, {}, DebugInformation::Variables, {});
}

} // namespace ScriptingObjects
} // namespace orvo
