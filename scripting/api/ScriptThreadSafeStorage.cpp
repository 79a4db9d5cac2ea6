#include "scripting/api/ScriptThreadSafeStorage.h"

#include "scripting/engine/ValueNesting.h"

#include <set>
#include <vector>

namespace orvo
{
namespace ScriptingObjects
{

namespace
{
    using V = juce::var;

    ScriptThreadSafeStorage& storageOf (ApiClass* a)     { return *static_cast<ScriptThreadSafeStorage*> (a); }

    /** Only plain objects, functions and buffers know how to copy themselves: a deep copy
        turns any other object (a MidiList, a stack, a message holder) into undefined. Throws
        the script error for the first such object in a value that is known to be a tree.
    */
    void throwUnlessEveryObjectCopies (const juce::var& v)
    {
        std::vector<juce::var> toVisit { v };
        std::set<const void*> visited;

        while (! toVisit.empty())
        {
            const auto next = toVisit.back();
            toVisit.pop_back();

            if (auto* a = next.getArray())
            {
                if (visited.insert (a).second)
                    toVisit.insert (toVisit.end(), a->begin(), a->end());

                continue;
            }

            auto* o = next.getObject();

            if (o == nullptr)
                continue;

            if (auto* d = dynamic_cast<juce::DynamicObject*> (o))
            {
                if (visited.insert (d).second)
                    for (const auto& p : d->getProperties())
                        toVisit.push_back (p.value);

                continue;
            }

            if (auto* c = dynamic_cast<ApiClass*> (o))
                throw "Can't copy an object of class " + c->getObjectName().toString();

            throw juce::String ("Can't copy this object");
        }
    }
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
    // until the stack runs out. Such a value is refused as a script error and nothing changes,
    // as is one holding an object that a copy would silently lose.
    ValueNesting::throwUnlessTree (valueToCopy);
    throwUnlessEveryObjectCopies (valueToCopy);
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
