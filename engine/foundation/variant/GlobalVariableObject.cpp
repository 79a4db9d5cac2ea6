#include "engine/foundation/variant/GlobalVariableObject.h"
#include "engine/foundation/threading/SpinPause.h"

namespace orvo
{

GlobalVariableObject::ReadScope::ReadScope (const GlobalVariableObject& o) noexcept
    : owner (o)
{
    if (owner.lock.tryEnterRead())
    {
        held = true;
        return;
    }

    owner.numReadersTurnedAway.fetch_add (1);
    held = owner.lock.enterRead();
    owner.numReadersTurnedAway.fetch_sub (1);
}

GlobalVariableObject::ReadScope::~ReadScope() noexcept
{
    if (held)
        owner.lock.exitRead();
}

static SpinReadWriteLock& waitForTurnedAwayReaders (SpinReadWriteLock& lock, const std::atomic<int>& numTurnedAway) noexcept
{
    // Not while this thread writes already: its own reads never wait.
    if (! lock.isWriteLockedByCurrentThread())
        while (numTurnedAway.load() > 0)
            SpinPause::once();

    return lock;
}

GlobalVariableObject::WriteScope::WriteScope (GlobalVariableObject& o) noexcept
    : lock (waitForTurnedAwayReaders (o.lock, o.numReadersTurnedAway))
{
}

bool GlobalVariableObject::readProperty (const juce::Identifier& name, juce::var& result) const noexcept
{
    const ReadScope sl (*this);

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

    const WriteScope sl (*this);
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
    const WriteScope sl (*this);

    if (! getProperties().contains (name))
        getProperties().set (name, initialValue);
}

juce::NamedValueSet GlobalVariableObject::getPropertiesCopy() const
{
    const ReadScope sl (*this);
    return const_cast<GlobalVariableObject*> (this)->getProperties();
}

void GlobalVariableObject::clearValues()
{
    juce::Array<juce::var> old;

    {
        const ReadScope sl (*this);
        old.ensureStorageAllocated (getProperties().size());
    }

    {
        const WriteScope sl (*this);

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
int GlobalVariableObject::getNumProperties() const noexcept
{
    const ReadScope sl (*this);
    return const_cast<GlobalVariableObject*> (this)->getProperties().size();
}

bool GlobalVariableObject::readNameAt (int index, juce::Identifier& result) const noexcept
{
    const ReadScope sl (*this);
    auto& properties = const_cast<GlobalVariableObject*> (this)->getProperties();

    if (! juce::isPositiveAndBelow (index, properties.size()))
        return false;

    result = properties.getName (index);
    return true;
}

bool GlobalVariableObject::exchangeValueAt (int index, juce::var& value) noexcept
{
    const WriteScope sl (*this);
    auto& properties = getProperties();

    if (! juce::isPositiveAndBelow (index, properties.size()))
        return false;

    std::swap (*properties.getVarPointerAt (index), value);
    return true;
}

//==============================================================================
bool GlobalVariableObject::hasProperty (const juce::Identifier& name) const
{
    const ReadScope sl (*this);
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
        const WriteScope sl (*this);

        if (auto* stored = getProperties().getVarPointer (name))
        {
            std::swap (old, *stored);
            getProperties().remove (name);
        }
    }
}

bool GlobalVariableObject::hasMethod (const juce::Identifier& name) const
{
    juce::var value;
    return readProperty (name, value) && value.isMethod();
}

juce::var GlobalVariableObject::invokeMethod (juce::Identifier name, const juce::var::NativeFunctionArgs& args)
{
    juce::var value;

    if (readProperty (name, value))
        if (auto function = value.getNativeFunction())
            return function (args);

    return {};
}

juce::DynamicObject::Ptr GlobalVariableObject::clone()
{
    auto copy = new juce::DynamicObject();
    copy->getProperties() = getPropertiesCopy();
    copy->cloneAllProperties();
    return copy;
}

void GlobalVariableObject::writeAsJSON (juce::OutputStream& output, int indentLevel, bool allOnOneLine, int maximumDecimalPlaces)
{
    // Written from a copy: the text is built (and may call back into script objects) outside the lock.
    juce::DynamicObject copy;
    copy.getProperties() = getPropertiesCopy();
    copy.writeAsJSON (output, indentLevel, allOnOneLine, maximumDecimalPlaces);
}

void GlobalVariableObject::clearAll()
{
    juce::NamedValueSet old;

    {
        const WriteScope sl (*this);
        std::swap (old, getProperties());
    }
}

} // namespace orvo
