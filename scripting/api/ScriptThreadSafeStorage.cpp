#include "scripting/api/ScriptThreadSafeStorage.h"

#include "language/interpreter/ValueNesting.h"

#include <typeinfo>
#include <utility>
#include <vector>

namespace orvo
{
namespace ScriptingObjects
{

namespace
{
    using V = juce::var;

    ScriptThreadSafeStorage& storageOf (ApiClass* a)     { return *static_cast<ScriptThreadSafeStorage*> (a); }

    /** A deep copy turns an object that cannot copy itself into undefined (a MidiList, a stack,
        a message holder) or into a plain object (an inline function). Walks the copy beside the
        original, which is known to be a tree, and throws the script error for the first object
        that did not come through as one of its own kind.
    */
    void throwUnlessCopiedWhole (const juce::var& original, const juce::var& copy)
    {
        std::vector<std::pair<juce::var, juce::var>> toCompare { { original, copy } };

        while (! toCompare.empty())
        {
            const auto [o, c] = toCompare.back();
            toCompare.pop_back();

            if (auto* a = o.getArray())
            {
                if (auto* ca = c.getArray(); ca != nullptr && ca->size() == a->size())
                    for (int i = 0; i < a->size(); ++i)
                        toCompare.emplace_back (a->getReference (i), ca->getReference (i));

                continue;
            }

            auto* object = o.getObject();

            if (object == nullptr)
                continue;

            auto* copiedObject = c.getObject();

            if (copiedObject == nullptr || typeid (*copiedObject) != typeid (*object))
            {
                if (auto* apiObject = dynamic_cast<ApiClass*> (object))
                    throw "Can't copy an object of class " + apiObject->getObjectName().toString();

                throw juce::String ("Can't copy this object");
            }

            if (auto* d = o.getDynamicObject())
            {
                const auto& properties = d->getProperties();
                const auto& copiedProperties = c.getDynamicObject()->getProperties();

                if (copiedProperties.size() == properties.size())
                    for (int i = 0; i < properties.size(); ++i)
                        toCompare.emplace_back (properties.getValueAt (i), copiedProperties.getValueAt (i));
            }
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

    auto copy = valueToCopy.clone();
    throwUnlessCopiedWhole (valueToCopy, copy);
    store (std::move (copy));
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
