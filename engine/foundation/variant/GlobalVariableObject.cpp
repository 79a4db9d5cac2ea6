#include "engine/foundation/variant/GlobalVariableObject.h"

namespace orvo
{

bool GlobalVariableObject::readProperty (const juce::Identifier& name, juce::var& result) const noexcept
{
    const SpinReadWriteLock::ScopedReadLock sl (lock);

    if (auto* v = const_cast<GlobalVariableObject*> (this)->getProperties().getVarPointer (name))
    {
        result = *v;
        return true;
    }

    return false;
}

juce::var GlobalVariableObject::exchangeProperty (const juce::Identifier& name, const juce::var& newValue)
{
    // The copy is made before the lock: copying a string or array value may allocate.
    juce::var incoming (newValue);

    const SpinReadWriteLock::ScopedWriteLock sl (lock);
    auto& properties = getProperties();

    if (auto* stored = properties.getVarPointer (name))
    {
        std::swap (*stored, incoming);
        return incoming;
    }

    properties.set (name, std::move (incoming));
    return {};
}

void GlobalVariableObject::addPropertyIfMissing (const juce::Identifier& name, const juce::var& initialValue)
{
    const SpinReadWriteLock::ScopedWriteLock sl (lock);

    if (! getProperties().contains (name))
        getProperties().set (name, initialValue);
}

juce::NamedValueSet GlobalVariableObject::getPropertiesCopy() const
{
    const SpinReadWriteLock::ScopedReadLock sl (lock);
    return const_cast<GlobalVariableObject*> (this)->getProperties();
}

void GlobalVariableObject::clearValues()
{
    juce::Array<juce::var> old;

    {
        const SpinReadWriteLock::ScopedReadLock sl (lock);
        old.ensureStorageAllocated (getProperties().size());
    }

    {
        const SpinReadWriteLock::ScopedWriteLock sl (lock);

        auto& properties = getProperties();

        for (int i = 0; i < properties.size(); ++i)
        {
            juce::var cleared;
            std::swap (cleared, *properties.getVarPointerAt (i));

            if (! cleared.isVoid())
                old.add (std::move (cleared));
        }
    }
}

//==============================================================================
bool GlobalVariableObject::hasProperty (const juce::Identifier& name) const
{
    const SpinReadWriteLock::ScopedReadLock sl (lock);
    return const_cast<GlobalVariableObject*> (this)->getProperties().contains (name);
}

const juce::var& GlobalVariableObject::getProperty (const juce::Identifier& name) const
{
    // The stored value may go as soon as the lock is left, so the caller gets a copy that
    // lives on its own thread. The script engine reads with readProperty() instead.
    static thread_local juce::var copy;
    copy = juce::var();

    if (! readProperty (name, copy))
        copy = juce::var();

    return copy;
}

void GlobalVariableObject::setProperty (const juce::Identifier& name, const juce::var& newValue)
{
    auto old = exchangeProperty (name, newValue);
}

void GlobalVariableObject::removeProperty (const juce::Identifier& name)
{
    juce::var old;

    {
        const SpinReadWriteLock::ScopedWriteLock sl (lock);

        if (auto* stored = getProperties().getVarPointer (name))
        {
            std::swap (old, *stored);
            getProperties().remove (name);
        }
    }
}

void GlobalVariableObject::clearAll()
{
    juce::NamedValueSet old;

    {
        const SpinReadWriteLock::ScopedWriteLock sl (lock);
        std::swap (old, getProperties());
    }
}

} // namespace orvo
