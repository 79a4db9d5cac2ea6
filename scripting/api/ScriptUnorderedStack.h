#pragma once

#include "engine/foundation/events/OrvoEvent.h"
#include "engine/foundation/variant/VariantBuffer.h"
#include "scripting/api/ScriptingMessageHolder.h"
#include "language/interpreter/AssignableObject.h"
#include "language/interpreter/WeakCallbackHolder.h"

#include <array>

namespace orvo
{
namespace ScriptingObjects
{

/** The script's "UnorderedStack": a set of up to 127 numbers or events in preallocated
    storage, for scripts that track held notes or pending note-ons in their MIDI callbacks.

    Elements have no order: a removal moves the last element into the gap. Number mode and
    event mode keep separate storage, and switching the mode keeps both. Everything except
    copying into an array and setting a script compare function works in place, so the
    methods may run on the audio thread. A stack belongs to the script that made it and is
    not synchronised between threads.
*/
class ScriptUnorderedStack  : public ConstScriptingObject,
                              public AssignableObject
{
public:
    /** Both storages have this many slots; the count stays one below, so that an insert into
        a full stack writes the spare slot without growing.
    */
    static constexpr int numSlots = 128;
    static constexpr int maxCount = numSlots - 1;

    /** The built-in event comparisons; a script compare function is kind scriptCompare. */
    enum CompareKind
    {
        BitwiseEqual = 0,
        EventId,
        NoteNumberAndVelocity,
        NoteNumberAndChannel,
        EqualData,
        scriptCompare
    };

    /** The engine is what a script compare function is checked against; it may be none. */
    ScriptUnorderedStack (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine = nullptr);
    ~ScriptUnorderedStack() override;

    juce::Identifier getObjectName() const override;
    bool objectExists() const override                  { return true; }

    //==============================================================================
    // Audio-thread safe unless said otherwise: none of these allocates or locks.

    /** Appends the value (a number, or in event mode a message holder's event) unless an equal
        element is stored; false for a duplicate, a wrong argument or a full stack.
    */
    bool insert (const juce::var& value);

    /** Number mode: removes every element equal to the number. Event mode: removes the first
        event that matches the holder under the compare kind.
    */
    bool remove (const juce::var& value);

    /** Moves the last element into the slot; false for an index outside the count. */
    bool removeElement (int index) noexcept;

    bool contains (const juce::var& value);

    /** Zeroes the counted slots of the active mode; true when there were any. */
    bool clear() noexcept;

    int size() const noexcept                           { return isEventStack ? eventCount : numberCount; }
    bool isEmpty() const noexcept                       { return size() == 0; }

    /** The buffer over all 128 number slots, or over the counted ones. */
    juce::var asBuffer (bool getAllElements);

    /** Switches the mode, then sets the compare from a function (allocates) or a constant. */
    void setIsEventStack (bool shouldBeEventStack, const juce::var& eventCompareFunction);

    /** Event mode: copies the event at index into the holder. */
    bool storeEvent (int index, const juce::var& holder);

    /** Event mode: moves the first matching event out of the stack into the holder. */
    bool removeIfEqual (const juce::var& holder);

    /** Copies into an array (allocates), a buffer or another stack of the same mode. */
    bool copyTo (const juce::var& target);

    /** The slot of the first event matching the holder's event, or -1. A script compare
        function runs synchronously on the calling thread; it may change this stack, and its
        match counts only while the event it was shown is still stored. A search of this
        stack from inside its own compare function finds nothing.
    */
    int getIndexForEvent (const juce::var& holder);

    //==============================================================================
    /** The number slot at index as a double, the index clamped to 0..127, in either mode. */
    juce::var getAssignedValue (int index) const override;

    /** Elements are read-only by subscript: the assignment is refused and reported. */
    void assign (int index, const juce::var& newValue) override;

    //==============================================================================
    juce::String getDebugValue() const override;

    /** One child per counted number, even in event mode. */
    int getNumChildElements() const override            { return numberCount; }
    juce::ReferenceCountedObjectPtr<DebugInformationBase> getChildElement (int index) override;

    //==============================================================================
    bool isEventMode() const noexcept                   { return isEventStack; }
    int getCompareKind() const noexcept                 { return compareKind; }
    const OrvoEvent& getEvent (int index) const noexcept { return events[(size_t) juce::jlimit (0, maxCount, index)]; }

    /** The text of the last refused call, empty when none was refused. Refusals never
        interrupt the script.
    */
    juce::String getLastErrorReport() const             { return lastErrorReport != nullptr ? juce::String (lastErrorReport) : juce::String(); }

private:
    using CompareFunction = bool (*) (const OrvoEvent&, const OrvoEvent&);

    static CompareFunction getBuiltInCompare (int kind) noexcept;
    static ScriptingMessageHolder* asHolder (const juce::var& v) noexcept;

    void report (const char* text) const noexcept       { lastErrorReport = text; }
    void updateUsedBuffer() noexcept;
    bool appendNumber (float value) noexcept;
    bool appendEvent (const OrvoEvent& e) noexcept;
    int indexOfNumber (float value) const noexcept;
    int indexOfEventStillStored (int index, const OrvoEvent& matched) const noexcept;

    juce::WeakReference<OrvoJavascriptEngine> scriptEngine;
    WeakCallbackHolder compareCallback;
    juce::ReferenceCountedObjectPtr<ScriptingMessageHolder> compareHolder;

    // Takes the given event when a script hands the compare holder itself to a search, so
    // that writing the stored events into it cannot change what they are compared with.
    juce::ReferenceCountedObjectPtr<ScriptingMessageHolder> givenHolder;
    bool isSearchingWithScript = false;
    int compareKind = -1;
    CompareFunction compareFunction = nullptr;

    juce::VariantBuffer::Ptr wholeBuffer;
    juce::VariantBuffer::Ptr usedBuffer;

    std::array<float, numSlots> numbers {};
    int numberCount = 0;

    std::array<OrvoEvent, numSlots> events {};
    int eventCount = 0;

    bool isEventStack = false;
    mutable const char* lastErrorReport = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptUnorderedStack)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptUnorderedStack)
};

} // namespace ScriptingObjects
} // namespace orvo
