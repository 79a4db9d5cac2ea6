#include "scripting/api/ScriptThreadSafeStorage.h"

#include "scripting/engine/ValueNesting.h"

namespace orvo
{
namespace ScriptingObjects
{

namespace
{
    using V = juce::var;

    ScriptThreadSafeStorage& storageOf (ApiClass* a)     { return *static_cast<ScriptThreadSafeStorage*> (a); }
}

ScriptThreadSafeStorage::ScriptThreadSafeStorage (ScriptEngineOwner* owner)
    : ConstScriptingObject (owner, 0)
{
    addFunction0 ("clear",   [] (ApiClass* a) -> V { storageOf (a).clear(); return V::undefined(); });
    addFunction0 ("load",    [] (ApiClass* a) -> V { return storageOf (a).load(); });
    addFunction1 ("store",   [] (ApiClass* a, V v) -> V { storageOf (a).store (v); return V::undefined(); });
    addFunction1 ("storeWithCopy", [] (ApiClass* a, V v) -> V { storageOf (a).storeWithCopy (v); return V::undefined(); });
    addFunction1 ("tryLoad", [] (ApiClass* a, V fallback) -> V { return storageOf (a).tryLoad (fallback); });
}

ScriptThreadSafeStorage::~ScriptThreadSafeStorage() = default;

juce::Identifier ScriptThreadSafeStorage::getObjectName() const
{
    static const juce::Identifier id ("ThreadSafeStorage");
    return id;
}

void ScriptThreadSafeStorage::store (juce::var newValue)
{
    {
        SpinReadWriteLock::ScopedWriteLock sl (lock);
        std::swap (value, newValue);
    }

    // newValue now holds the old value and goes here, outside the lock: releasing the last
    // reference to an object may take a while.
}

void ScriptThreadSafeStorage::storeWithCopy (const juce::var& valueToCopy)
{
    if (valueToCopy.isString())
    {
        // A string of its own, so that no other holder of the text shares it.
        const auto& text = valueToCopy.toString();
        store (juce::var (juce::String (text.toRawUTF8(), text.getNumBytesAsUTF8())));
        return;
    }

    // A deep copy follows every list and object down: one that holds itself would recurse
    // until the stack runs out. Such a value is refused as a script error and nothing changes.
    ValueNesting::throwUnlessTree (valueToCopy);
    store (valueToCopy.clone());
}

juce::var ScriptThreadSafeStorage::load()
{
    SpinReadWriteLock::ScopedReadLock sl (lock);
    return value;
}

juce::var ScriptThreadSafeStorage::tryLoad (const juce::var& returnValueIfLocked)
{
    SpinReadWriteLock::ScopedTryReadLock sl (lock);

    if (sl.isHeld() || lock.isWriteLockedByCurrentThread())
        return value;

    return returnValueIfLocked;
}

} // namespace ScriptingObjects
} // namespace orvo
