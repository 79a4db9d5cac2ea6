#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>
#include <typeinfo>
#include <vector>

#include "engine/foundation/threading/SpinReadWriteLock.h"

namespace orvo
{

class PooledUIUpdater;

/** The object that holds the script globals shared by every script processor of a controller.

    Scripts on different threads (the audio thread among them) read and change it at once: a new
    name may move the property storage and a replaced value may free the old one. Every access
    goes through a spin read-write lock; writers hold it only for the change of the set itself, and
    readers copy the value under the lock.

    A reader's copy of an object, list or string can become its last holder once a writer replaces
    the value, and the audio thread would then free it. So a replaced value is kept in a bounded
    retire list (what stays held elsewhere moves on to a store on the heap), and threads other
    than the audio thread (the next writer, the message-thread ticks of the updater given with
    setRetiredValueUpdater(), and a thread that keeps room for audio-thread writers) free the
    values nothing else holds.
*/
class GlobalVariableObject  : public juce::DynamicObject
{
public:
    GlobalVariableObject();
    ~GlobalVariableObject() override;

    //==============================================================================
    /** Copies the value of the name into result; false when the name isn't there.
        Audio-thread safe for numbers: no allocation and only a bounded wait for a writer.
    */
    bool readProperty (const juce::Identifier& name, juce::var& result) const noexcept;

    /** Stores the value under the name, always replacing the stored one (arrays compare by
        their elements, so an equal new array must still take the place of the old one).
        The replaced value is retired, so that no reader's copy frees it on the audio thread.

        The change always lands: a script's value is never lost. On the audio thread the
        replaced value waits in a place kept for that thread and is never let go there (see
        numPlacesKeptForTheAudioThread for what happens past the places). A new name grows the
        set outside the lock, so readers never wait for that allocation; adding one still
        allocates on the calling thread.
    */
    bool assignProperty (const juce::Identifier& name, const juce::var& newValue);

    /** Adds the name with the given value only if it is missing. */
    void addPropertyIfMissing (const juce::Identifier& name, const juce::var& initialValue);

    /** A copy of every name and value, for lists that walk the globals. */
    juce::NamedValueSet getPropertiesCopy() const;

    /** Sets every value to undefined, keeping the names (a script that reads a global before
        setting it finds it undefined). The old values are retired.
    */
    void clearValues();

    /** The value for a walk over its properties to use in its place: for the globals a plain
        object holding a copy of their names and values, made under their lock; any other value
        itself. Walks that meet the globals inside another value read them through this.
    */
    static juce::var getWalkableValue (const juce::var& v);

    /** The globals object the value holds, or nullptr for any other value (an exact type test,
        cheaper than a cast on the paths every object access takes).
    */
    static GlobalVariableObject* getFrom (const juce::var& v) noexcept
    {
        if (auto* o = v.getObject(); o != nullptr && typeid (*o) == typeid (GlobalVariableObject))
            return static_cast<GlobalVariableObject*> (o);

        return nullptr;
    }

    //==============================================================================
    /** The number of names, for a loop that walks them by index. */
    int getNumProperties() const noexcept;

    /** Copies the name at the index into result; false when the index is outside. */
    bool readNameAt (int index, juce::Identifier& result) const noexcept;

    /** Stores the value at the index and retires the old one (see assignProperty()); false
        when the index is outside.
    */
    bool assignValueAt (int index, const juce::var& value);

    //==============================================================================
    /** How many replaced values writers off the audio thread keep at most in the list while
        they wait for their other holders to let go. With the list full of values still held
        elsewhere, such a writer (or an updater tick) moves them to a store on the heap that
        only other threads touch: no value is let go while something else holds it, since that
        holder may be a reader on the audio thread.
    */
    static constexpr int maxRetiredValues = 256;

    /** The further places only audio-thread writers fill, so that what other threads keep
        never leaves them without room. Once audio-thread writers have taken half of them, a
        thread of this object's own (which runs whether or not the message thread does, as in
        an offline bounce) frees what only the list holds and moves the rest to the heap store,
        polling every 2 ms while audio-thread writers retire values and every 20 ms once they
        have stopped. The bound: an audio-thread writer that finds every place taken (more than
        half of them replaced between two of its passes, or all of them within 20 ms of a quiet
        spell) waits outside the globals' lock for its next pass; it never frees and never
        drops what another holds.
    */
    static constexpr int numPlacesKeptForTheAudioThread = 256;

    /** Frees the retired values that nothing but this object holds any more. Not for the
        audio thread.
    */
    void releaseRetiredValues();

    /** Lets go of every retired value, whatever else still holds it, so that a value which
        holds the globals in turn cannot keep them alive for good. For the owner's shutdown,
        once no script and no audio thread can read the globals any more.
    */
    void letGoOfRetiredValues();

    /** True while the updater's ticks look at the retired values; they stop once only values
        held elsewhere have stayed for a few ticks, and start again when a value is retired.
    */
    bool isRetiredValueTimerRunning() const noexcept;

    /** The number of values in the retire list. */
    int getNumRetiredValues() const noexcept;

    /** The number of values moved from the list to the heap store, still held elsewhere when
        they were moved.
    */
    int getNumValuesWaitingOffTheList() const noexcept;

    /** Lets the updater's message-thread ticks free the retired values while some wait. Set
        once, before any script uses the object; null leaves freeing to the writers.
    */
    void setRetiredValueUpdater (PooledUIUpdater* updater);

    /** How a value nothing else holds is taken apart when it is freed (the interpreter's way
        goes level by level through deep lists); null lets juce::var's destructors do it.
    */
    using ValueReleaser = void (*) (juce::var&);
    void setValueReleaser (ValueReleaser r) noexcept            { valueReleaser.store (r); }

    //==============================================================================
    /** The number of per-thread copies getProperty() takes turns with. */
    static constexpr int numPropertyCopies = 8;

    bool hasProperty (const juce::Identifier& name) const override;

    /** A copy of the value (void when the name is missing), which stays as it is for the next
        numPropertyCopies - 1 calls on the same thread.
    */
    const juce::var& getProperty (const juce::Identifier& name) const override;
    void setProperty (const juce::Identifier& name, const juce::var& newValue) override;
    void removeProperty (const juce::Identifier& name) override;
    bool hasMethod (const juce::Identifier& name) const override;
    juce::var invokeMethod (juce::Identifier name, const juce::var::NativeFunctionArgs& args) override;
    juce::DynamicObject::Ptr clone() override;
    void writeAsJSON (juce::OutputStream& output, int indentLevel, bool allOnOneLine, int maximumDecimalPlaces) override;

    /** Empties the set under the lock; its values are retired after it is released. */
    void clearAll();

private:
    /** A read count taken so that a reader a write turned away reads before the next write:
        a script writing in a loop would otherwise keep a reader spinning for the whole loop.
    */
    struct ReadScope
    {
        explicit ReadScope (const GlobalVariableObject& o) noexcept;
        ~ReadScope() noexcept;

        const GlobalVariableObject& owner;
        bool held = false;

        JUCE_DECLARE_NON_COPYABLE (ReadScope)
    };

    /** The write side, taken once the readers turned away by the previous write have read. */
    struct WriteScope
    {
        explicit WriteScope (GlobalVariableObject& o) noexcept;

        SpinReadWriteLock::ScopedWriteLock lock;

        JUCE_DECLARE_NON_COPYABLE (WriteScope)
    };

    /** Keeps a replaced value until nothing else holds it; lets it go here when it holds
        nothing shared or (off the audio thread) the list is full. Any thread: the audio thread
        neither allocates nor frees here; without a claimed place it waits for one.
    */
    void retire (juce::var&& old, bool placeClaimed = false);

    /** True when a value needs a place in the list once replaced (it shares something that
        the last holder frees).
    */
    static bool needsAPlace (const juce::var& v) noexcept;

    /** For an audio-thread writer, before its change: reserves a place for the value it will
        replace, and asks the place keeper for room once half are taken. False when none is free.
    */
    bool claimAPlaceForTheAudioThread() noexcept;

    /** True once nothing but the retire list holds what the value shares. */
    static bool isHeldOnlyByRetireList (const juce::var& v) noexcept;

    /** Not for the audio thread: moves every entry of the list to the heap store, once each. */
    void moveHeldValuesOffTheList();

    /** Frees what waits in the heap store and nothing else holds (or everything). */
    void releaseValuesWaitingOffTheList (bool whateverElseHoldsThem);

    static constexpr int retiredBatchSize = 32;
    using RetiredBatch = std::array<juce::var, retiredBatchSize>;

    /** Takes up to a batch of retired values out under the retire lock, only those nothing
        else holds unless whateverElseHoldsThem; the rest keep their order. Returns how many.
    */
    int takeRetiredValues (RetiredBatch& taken, bool whateverElseHoldsThem);

    /** Lets go of taken values through the value releaser, outside the retire lock: a value
        may hold script objects whose destructors do any amount of work.
    */
    void releaseTaken (RetiredBatch& taken, int numTaken);

    /** Adds the name, which was missing when the name count was namesSeen, with the value
        (which it takes, leaving void). False when the names changed meanwhile.
    */
    bool addName (const juce::Identifier& name, juce::var& value, int namesSeen);

    class Releaser;
    class PlaceKeeper;

    mutable SpinReadWriteLock lock;
    int numNameChanges = 0;     // under the lock: names added or removed, so that a set grown
                                // outside it is swapped in only over the names it was made from

    // The names with void values, as of namesOnlyChanges, so that adding one copies a list
    // instead of looking up every name again.
    juce::CriticalSection nameAddingLock;
    juce::NamedValueSet namesOnly;
    int namesOnlyChanges = 0;
    mutable std::atomic<int> numReadersTurnedAway { 0 };

    juce::SpinLock retireLock;
    std::array<juce::var, maxRetiredValues + numPlacesKeptForTheAudioThread> retired;
    std::atomic<int> numRetired { 0 };
    int numClaimed = 0;     // places audio-thread writers reserved, under retireLock

    // Never taken on the audio thread; taken before retireLock when both are.
    juce::CriticalSection offTheListLock;
    std::vector<juce::var> valuesWaitingOffTheList;
    std::atomic<int> numValuesWaitingOffTheList { 0 };

    std::atomic<ValueReleaser> valueReleaser { nullptr };
    std::unique_ptr<Releaser> retiredValueTimer;
    std::atomic<Releaser*> timerToWake { nullptr };

    std::atomic<bool> audioPlacesRunningLow { false };
    std::atomic<juce::uint32> numRetiredOnTheAudioThread { 0 };     // tells the keeper to poll often
    std::unique_ptr<PlaceKeeper> placeKeeper;     // last, as its thread reads the members above

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalVariableObject)
};

} // namespace orvo
