#pragma once

#include "engine/project/pools/PooledFileReference.h"

#include <atomic>

namespace orvo
{

/** One loaded resource of a pool: its reference, its content and its additional data (an
    object of metadata properties where the content has any).

    Entries are reference counted: the pool's list of strong entries and every strong handle
    keep one alive; weak handles see it disappear. A pool may find an entry through a weak
    reference while its last holder lets go on another thread: revive() takes the new
    reference only while another holder keeps the entry, in one step with that check, and
    the last release makes the weak references empty in that same step.
*/
template <typename ContentType>
class PoolEntry
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PoolEntry>;

    explicit PoolEntry (const PooledFileReference& r)  : reference (r) {}
    ~PoolEntry() = default; // the last release has already emptied the weak references

    const PooledFileReference& getReference() const noexcept    { return reference; }

    //==============================================================================
    /** A strong reference to the entry behind the weak one, or null when the entry is gone
        or being released by its last holder.
    */
    static Ptr revive (const juce::WeakReference<PoolEntry>& weak)
    {
        const juce::SpinLock::ScopedLockType sl (getLifetimeLock());
        auto* e = weak.get();

        // The count can't drop to zero while the lock is held, so this reference is safe.
        return e != nullptr && e->refCount.load() > 0 ? Ptr (e) : Ptr();
    }

    /** Whether the weak reference points to the entry; read under the lock in which the last
        release of another entry empties its weak references.
    */
    static bool refersTo (const juce::WeakReference<PoolEntry>& weak, const PoolEntry* entry)
    {
        const juce::SpinLock::ScopedLockType sl (getLifetimeLock());
        return weak.get() == entry;
    }

    // The reference counting that juce::ReferenceCountedObjectPtr needs.
    void incReferenceCount() noexcept               { ++refCount; }

    bool decReferenceCountWithoutDeleting() noexcept
    {
        for (auto n = refCount.load(); n > 1;)
            if (refCount.compare_exchange_weak (n, n - 1))
                return false;

        // Possibly the last reference: decided under the lock that revive() takes.
        const juce::SpinLock::ScopedLockType sl (getLifetimeLock());

        if (--refCount > 0)
            return false;

        masterReference.clear();
        return true;
    }

    int getReferenceCount() const noexcept          { return refCount.load(); }

    /** Set once the entry has been in the cache that all pools of its type share: clients of
        other pools may read it from then on, also after it left the cache.
    */
    void markShared() noexcept                      { shared.store (true); }
    bool isShared() const noexcept                  { return shared.load(); }

    //==============================================================================
    const PooledFileReference reference;
    ContentType data;
    juce::var additionalData;

private:
    static juce::SpinLock& getLifetimeLock() noexcept
    {
        static juce::SpinLock lock;
        return lock;
    }

    std::atomic<int> refCount { 0 };
    std::atomic<bool> shared { false };

    // Not JUCE_DECLARE_WEAK_REFERENCEABLE: its destructor would empty the weak references
    // again, outside the lock that revive() reads them under.
    typename juce::WeakReference<PoolEntry>::Master masterReference;
    friend class juce::WeakReference<PoolEntry>;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PoolEntry)
};

} // namespace orvo
