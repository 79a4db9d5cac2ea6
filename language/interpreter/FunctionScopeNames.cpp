/*
 * Keeps one sorted, process-wide list of names under a spin lock, which parsing extends and name
 * lookup queries by binary search. An addition that really changes the list or sets the any-name
 * flag also raises the version, so a remembered answer can be checked by comparing two integers.
 * Adders wait for the lock, lookups only try it.
 */
#include "language/interpreter/FunctionScopeNames.h"

#include <algorithm>

namespace orvo
{

namespace
{
    struct Registry
    {
        juce::SpinLock lock;
        std::vector<const void*> names;    // the pooled texts of the names, sorted
        bool anyName = false;
        std::atomic<int> version { 1 };
    };

    Registry& getRegistry()
    {
        static Registry registry;
        return registry;
    }

    // Made when the library loads: the first lookup may run on the audio thread.
    const bool registryMade = (getRegistry(), true);

    const void* keyOf (const juce::Identifier& name) noexcept
    {
        // Equal identifiers share one pooled text, so its address stands for the name and no
        // characters are compared.
        return name.getCharPointer().getAddress();
    }
}

void FunctionScopeNames::add (const juce::Identifier& name)
{
    if (name.isNull())
        return;

    auto& r = getRegistry();
    const juce::SpinLock::ScopedLockType sl (r.lock);
    const auto key = keyOf (name);
    const auto place = std::lower_bound (r.names.begin(), r.names.end(), key);

    // A duplicate leaves the version alone, so answers found earlier need no recheck.
    if (place != r.names.end() && *place == key)
        return;

    r.names.insert (place, key);
    r.version.fetch_add (1, std::memory_order_release);
}

void FunctionScopeNames::addAnyName()
{
    auto& r = getRegistry();
    const juce::SpinLock::ScopedLockType sl (r.lock);

    if (! r.anyName)
    {
        r.anyName = true;
        r.version.fetch_add (1, std::memory_order_release);
    }
}

int FunctionScopeNames::getVersion() noexcept
{
    return getRegistry().version.load (std::memory_order_acquire);
}

FunctionScopeNames::Answer FunctionScopeNames::find (const juce::Identifier& name) noexcept
{
    auto& r = getRegistry();
    const juce::SpinLock::ScopedTryLockType sl (r.lock);

    if (! sl.isLocked())
        return Answer::busy;

    if (r.anyName || std::binary_search (r.names.begin(), r.names.end(), keyOf (name)))
        return Answer::inFunctionScopes;

    return Answer::rootOnly;
}

} // namespace orvo
