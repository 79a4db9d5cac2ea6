#pragma once

#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "language/interpreter/ScriptingObject.h"

namespace orvo
{
namespace ScriptingObjects
{

/** The script's "ThreadSafeStorage": one value that a script hands between its threads, for
    example from the interface thread to its MIDI callbacks.

    The value sits behind a spinning read-write lock: a reader takes a read count for the
    moment of the copy, a writer swaps the new value in under the write side and releases the
    old value after the lock. tryLoad() never waits, so the audio thread can read without
    blocking; load() spins only while a store is swapping.
*/
class ScriptThreadSafeStorage  : public ConstScriptingObject
{
public:
    explicit ScriptThreadSafeStorage (ScriptEngineOwner* owner);
    ~ScriptThreadSafeStorage() override;

    juce::Identifier getObjectName() const override;
    bool objectExists() const override                  { return true; }

    //==============================================================================
    /** Swaps the value in under the write lock; the previous value is released afterwards. */
    void store (juce::var newValue);

    /** Stores a copy: a string as a new string of the same text, anything else deep-cloned.
        Allocates. A list or object that holds itself (or is nested too deep to copy), and a
        value that is or holds a script object that cannot be copied (a MidiList, a stack...),
        throw the script error text and leave the stored value as it was.
    */
    void storeWithCopy (const juce::var& valueToCopy);

    /** Stores a void value. */
    void clear()                                        { store (juce::var()); }

    /** A copy of the value, spinning while another thread writes; the writing thread reads
        its own value.
    */
    juce::var load();

    /** The value when the lock is free (or held by the calling thread), else the fallback,
        without waiting. Audio-thread safe when the value is a number or an object.
    */
    juce::var tryLoad (const juce::var& returnValueIfLocked);

    /** The lock, for tests that hold the write side from another thread. */
    SpinReadWriteLock& getLock() noexcept               { return lock; }

private:
    SpinReadWriteLock lock;
    juce::var value;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptThreadSafeStorage)
};

} // namespace ScriptingObjects
} // namespace orvo
