// The counting hooks of this test executable: replacements of the global operator new and
// delete, malloc and its relatives, pthread_mutex_lock and sched_yield. They count on a thread
// only while a RealtimeWatch is open on it; everywhere else they pass straight through.

#include "tests/realtime/support/RealtimeWatch.h"

#include "engine/foundation/threading/LockWaitCounter.h"

// GCC names the sanitizers with macros, Clang through __has_feature.
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define ORVO_REALTIME_HOOKS 0
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
  // Sanitizer builds define the macro as 0, so the #ifndef below leaves it alone and the hooks are
  // compiled out.
  #define ORVO_REALTIME_HOOKS 0
 #endif
#endif

#ifndef ORVO_REALTIME_HOOKS
 #define ORVO_REALTIME_HOOKS 1
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <vector>

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace orvo::testing
{

// Adds field by field, so the results of several watches opened one after another can be summed
// into one total.
RealtimeCounts& RealtimeCounts::operator+= (const RealtimeCounts& other) noexcept
{
    allocations += other.allocations;
    deallocations += other.deallocations;
    lockWaits += other.lockWaits;
    blockingLocks += other.blockingLocks;
    return *this;
}

// Writes a heading such as "allocation (3 times):" and then the stack, innermost frame first. A
// frame is appended before it is compared, so the matching frame is the last line shown. If no
// frame contains the text, the whole stack is printed.
juce::String RealtimeCallSite::describe (const juce::String& lastFrame) const
{
    juce::String text;
    text << kind << " (" << count << " times):\n";

    for (const auto& frame : stack)
    {
        text << "    " << frame << "\n";

        if (frame.contains (lastFrame))
            break;
    }

    return text;
}

juce::String RealtimeCounts::toString() const
{
    return "allocations " + juce::String (allocations)
         + ", deallocations " + juce::String (deallocations)
         + ", lock waits " + juce::String (lockWaits)
         + ", blocking locks " + juce::String (blockingLocks);
}

namespace
{
    enum class EventKind { allocation, deallocation, lockWait, blockingLock };

    // These words end up in RealtimeCallSite::kind, and
    // describeCallSitesBesidesMessageThreadChecks() compares against "blocking lock". Change that
    // text in both places together.
    const char* getKindName (EventKind kind) noexcept
    {
        switch (kind)
        {
            case EventKind::allocation:     return "allocation";
            case EventKind::deallocation:   return "deallocation";
            case EventKind::lockWait:       return "lock wait";
            case EventKind::blockingLock:   return "blocking lock";
        }

        return "";
    }

    /** Plain thread-local data: reading it never allocates. */
    struct ThreadCounts
    {
        bool watching;
        // Set while count() does its own bookkeeping, so that allocations and locks made by the
        // stack walk or the observer neither count nor call back into count() without end.
        bool insideHook;
        RealtimeCounts counts;
        RealtimeWatch::AllocationObserver onAllocation;
    };

    // All fields start at zero or null, which makes this constant initialisation. The hooks can
    // therefore read it on a brand-new thread, or before main(), without a constructor having to
    // run inside malloc.
    thread_local ThreadCounts thisThread {};

    /** The places where watched threads did something counted, each kept once with the
        number of times it happened. Only watched threads write them, one at a time.
    */
    constexpr int maxFrames = 32;

    struct KeptSite
    {
        EventKind kind;
        int count;
        int numFrames;
        // Raw return addresses only. Turning them into text allocates and starts a process, so
        // that waits for getCallSites().
        void* frames[maxFrames];
    };

    // A fixed table, so that recording a place takes no heap memory on the watched thread.
    constexpr int maxKeptSites = 64;
    KeptSite keptSites[maxKeptSites];
    std::atomic<int> numKeptSites { 0 };

    // Finds the current call stack in the table and raises its count, or appends it as a new
    // place. Two calls in one function are separate places, because their return addresses differ.
    void keepSite (EventKind kind) noexcept
    {
        void* frames[maxFrames];
        const auto numFrames = backtrace (frames, maxFrames);
        const auto n = numKeptSites.load();

        for (int i = 0; i < n; ++i)
        {
            auto& site = keptSites[i];

            // The frame counts are compared first, so std::equal covers both stacks in full and
            // never reads stale entries behind a shorter one.
            if (site.kind == kind && site.numFrames == numFrames && std::equal (frames, frames + numFrames, site.frames))
            {
                ++site.count;
                return;
            }
        }

        // With 64 places kept, a further new one is dropped. The totals in ThreadCounts have been
        // raised already, so they can exceed the sum of the listed places.
        if (n == maxKeptSites)
            return;

        auto& site = keptSites[n];
        site.kind = kind;
        site.count = 1;
        site.numFrames = numFrames;
        std::copy (frames, frames + numFrames, site.frames);
        // The new length is stored only after the slot is filled, so a reader that loads n finds n
        // complete entries.
        numKeptSites.store (n + 1);
    }

    // Only the hooks call it, and sanitizer builds leave them out.
    [[maybe_unused]] void count (EventKind kind) noexcept
    {
        auto& t = thisThread;

        // Every hook on every thread comes through here, so the unwatched case has to leave at
        // once and touch nothing shared.
        if (! t.watching || t.insideHook)
            return;

        switch (kind)
        {
            case EventKind::allocation:     ++t.counts.allocations; break;
            case EventKind::deallocation:   ++t.counts.deallocations; break;
            case EventKind::lockWait:       ++t.counts.lockWaits; break;
            case EventKind::blockingLock:   ++t.counts.blockingLocks; break;
        }

        // From here to the reset below, whatever this thread allocates or locks goes uncounted.
        // The total was raised above, so the event itself is in.
        t.insideHook = true;
        keepSite (kind);

        if (kind == EventKind::allocation && t.onAllocation != nullptr)
            t.onAllocation();

        t.insideHook = false;
    }

    // The first call of backtrace() loads the unwinder: that happens here, not in a watched block.
    [[maybe_unused]] const int unwinderLoaded = []
    {
        void* frame[1];
        return backtrace (frame, 1);
    }();

    /** Source locations of code addresses of this executable, each looked up once. */
    std::map<void*, juce::String> resolvedAddresses;

    // Fills resolvedAddresses for the given addresses. Those inside this executable are collected
    // and passed to a single addr2line call, since starting a process for each one would be slow;
    // the others are settled straight away through dladdr().
    void resolveAddresses (const std::vector<void*>& addresses)
    {
        Dl_info self {};
        // Looking up this very function yields the load address of the module it lives in, which
        // tells the executable's own code from that of shared libraries.
        dladdr (reinterpret_cast<void*> (&resolveAddresses), &self);

        std::vector<void*> pending;
        juce::StringArray offsets;

        for (auto* a : addresses)
        {
            // Skips addresses known from earlier calls and repeats within this batch. Stacks of
            // one test share most of their outer frames, so repeats are common.
            if (resolvedAddresses.count (a) != 0 || std::find (pending.begin(), pending.end(), a) != pending.end())
                continue;

            Dl_info info {};

            if (dladdr (a, &info) == 0 || info.dli_fname == nullptr)
            {
                resolvedAddresses[a] = "?";
            }
            else if (info.dli_fbase != self.dli_fbase)
            {
                // An offset into a shared library means nothing to addr2line on the executable, so
                // the nearest symbol and the library's path have to do.
                resolvedAddresses[a] = juce::String (info.dli_sname != nullptr ? info.dli_sname : "?") + " in " + info.dli_fname;
            }
            else
            {
                // A return address points behind its call; one byte back lies inside it.
                const auto offset = (juce::pointer_sized_uint) a - (juce::pointer_sized_uint) info.dli_fbase - 1;
                // addr2line gets offsets from the load base rather than run-time addresses, as the
                // executable can be loaded at a different place in each run. A return address
                // 0x1000 above the base is passed as 0xfff.
                offsets.add ("0x" + juce::String::toHexString ((juce::int64) offset));
                pending.push_back (a);
            }
        }

        if (pending.empty())
            return;

        const auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
        // With -p, function and location share one line, and without -i inlined callers add none.
        // One output line per address is what lets the loop at the end pair lines with pending by
        // index.
        const auto command = "addr2line -f -C -p -e '" + executable + "' " + offsets.joinIntoString (" ") + " 2>/dev/null";
        juce::StringArray lines;

        if (auto* pipe = popen (command.toRawUTF8(), "r"))
        {
            char line[2048];

            while (fgets (line, (int) sizeof (line), pipe) != nullptr)
                lines.add (juce::String (line).trimEnd());

            pclose (pipe);
        }

        // If addr2line is missing or prints too few lines, the remaining addresses become "?" and
        // are not looked up again.
        for (size_t i = 0; i < pending.size(); ++i)
            resolvedAddresses[pending[i]] = (int) i < lines.size() ? lines[(int) i] : juce::String ("?");
    }
}

//==============================================================================
RealtimeWatch::RealtimeWatch() noexcept
{
    // Counts and the starting value are set before watching is switched on. A second watch on the
    // same thread would clear the first one's counts here, and its end would stop both.
    thisThread.counts = {};
    startLockWaits = LockWaitCounter::getNumWaits();
    thisThread.watching = true;
}

RealtimeWatch::~RealtimeWatch() noexcept
{
    thisThread.watching = false;
}

RealtimeCounts RealtimeWatch::getCounts() const noexcept
{
    // Works on a copy, so asking twice doesn't add the spin lock waits twice. If the counter stood
    // at 7 at the start and stands at 9 now, 2 are added to the waits the hooks saw.
    auto counts = thisThread.counts;
    counts.lockWaits += LockWaitCounter::getNumWaits() - startLockWaits;
    return counts;
}

juce::String RealtimeWatch::describeCallSitesBesidesMessageThreadChecks()
{
    juce::String places;

    // Only blocking locks are filtered by their stack. An allocation or an actual lock wait below
    // isThisTheMessageThread is still listed.
    for (const auto& site : getCallSites())
        if (site.kind != "blocking lock" || ! site.stack.joinIntoString ("\n").contains ("isThisTheMessageThread"))
            places << site.describe();

    return places;
}

std::vector<RealtimeCallSite> RealtimeWatch::getCallSites()
{
    const auto n = numKeptSites.load();
    std::vector<void*> addresses;

    // Starts at frame 1, because frame 0 lies in keepSite() itself, which called backtrace().
    for (int i = 0; i < n; ++i)
        addresses.insert (addresses.end(), keptSites[i].frames + 1, keptSites[i].frames + keptSites[i].numFrames);

    resolveAddresses (addresses);

    std::vector<RealtimeCallSite> sites;

    for (int i = 0; i < n; ++i)
    {
        const auto& kept = keptSites[i];
        RealtimeCallSite site { getKindName (kept.kind), kept.count, {} };

        for (int f = 1; f < kept.numFrames; ++f)
        {
            const auto& location = resolvedAddresses[kept.frames[f]];

            // The hooks themselves are no part of the story.
            if (site.stack.isEmpty() && location.contains ("tests/realtime/support/RealtimeWatch.cpp"))
                continue;

            site.stack.add (location);
        }

        sites.push_back (std::move (site));
    }

    return sites;
}

void RealtimeWatch::forgetCallSites() noexcept
{
    // The old entries stay in the array, and keepSite() overwrites them from slot 0 on.
    numKeptSites.store (0);
}

void RealtimeWatch::setAllocationObserver (AllocationObserver observer) noexcept
{
    // The observer belongs to the calling thread, so set it on the thread that will be watched. It
    // outlasts the watch until it is replaced or set to null.
    thisThread.onAllocation = observer;
}

bool RealtimeWatch::isAvailable() noexcept
{
    // Without the hooks the counts stay at zero, apart from waits reported through
    // LockWaitCounter, so a check for zero proves little unless this is true.
    return ORVO_REALTIME_HOOKS != 0;
}

//==============================================================================
#if ORVO_REALTIME_HOOKS
namespace hooks
{
    void countAllocation() noexcept     { count (EventKind::allocation); }
    void countDeallocation() noexcept   { count (EventKind::deallocation); }
    void countLockWait() noexcept       { count (EventKind::lockWait); }
    void countBlockingLock() noexcept   { count (EventKind::blockingLock); }

    bool isWatching() noexcept          { return thisThread.watching && ! thisThread.insideHook; }

    // Finds the C library's function behind the replacement of the same name; calling it by name
    // would only enter the hook again. Threads that race here look up the same address, so storing
    // it twice does no harm.
    template <typename Function>
    Function findNext (std::atomic<Function>& cache, const char* name) noexcept
    {
        auto f = cache.load (std::memory_order_acquire);

        if (f == nullptr)
        {
            f = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
            cache.store (f, std::memory_order_release);
        }

        return f;
    }
}
#endif

} // namespace orvo::testing

//==============================================================================
#if ORVO_REALTIME_HOOKS

extern "C"
{
    // The allocator's entry points in glibc. Calling them instead of malloc and free keeps one
    // operator new from counting twice, and needs no dlsym(), which may itself allocate.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

// Exports the replacements even when the build hides symbols by default, so that shared libraries
// bind to them too.
#define ORVO_EXPORTED_HOOK __attribute__ ((visibility ("default")))

namespace
{
    namespace hooks = orvo::testing::hooks;

    void* allocate (size_t size)
    {
        hooks::countAllocation();

        // operator new must return a non-null pointer even for 0 bytes, which malloc (0) doesn't
        // promise, so 1 byte is requested.
        if (auto* p = __libc_malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    void* allocateAligned (size_t size, std::align_val_t alignment)
    {
        hooks::countAllocation();

        if (auto* p = __libc_memalign ((size_t) alignment, size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    // Serves the aligned forms of delete as well, since __libc_free also takes memory from
    // __libc_memalign. Deleting null is legal and frees nothing, so it isn't counted.
    void release (void* p) noexcept
    {
        if (p == nullptr)
            return;

        hooks::countDeallocation();
        __libc_free (p);
    }
}

//==============================================================================
ORVO_EXPORTED_HOOK void* operator new (size_t size)                        { return allocate (size); }
ORVO_EXPORTED_HOOK void* operator new[] (size_t size)                      { return allocate (size); }
ORVO_EXPORTED_HOOK void* operator new (size_t size, std::align_val_t a)    { return allocateAligned (size, a); }
ORVO_EXPORTED_HOOK void* operator new[] (size_t size, std::align_val_t a)  { return allocateAligned (size, a); }

ORVO_EXPORTED_HOOK void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms report failure as null, so bad_alloc must not leave this noexcept
    // function. The attempt has been counted by then.
    try { return allocate (size); } catch (...) { return nullptr; }
}

ORVO_EXPORTED_HOOK void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}

ORVO_EXPORTED_HOOK void* operator new (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, a); } catch (...) { return nullptr; }
}

ORVO_EXPORTED_HOOK void* operator new[] (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, a); } catch (...) { return nullptr; }
}

ORVO_EXPORTED_HOOK void operator delete (void* p) noexcept                                              { release (p); }
ORVO_EXPORTED_HOOK void operator delete[] (void* p) noexcept                                            { release (p); }
ORVO_EXPORTED_HOOK void operator delete (void* p, size_t) noexcept                                      { release (p); }
ORVO_EXPORTED_HOOK void operator delete[] (void* p, size_t) noexcept                                    { release (p); }
ORVO_EXPORTED_HOOK void operator delete (void* p, std::align_val_t) noexcept                            { release (p); }
ORVO_EXPORTED_HOOK void operator delete[] (void* p, std::align_val_t) noexcept                          { release (p); }
ORVO_EXPORTED_HOOK void operator delete (void* p, size_t, std::align_val_t) noexcept                    { release (p); }
ORVO_EXPORTED_HOOK void operator delete[] (void* p, size_t, std::align_val_t) noexcept                  { release (p); }
ORVO_EXPORTED_HOOK void operator delete (void* p, const std::nothrow_t&) noexcept                       { release (p); }
ORVO_EXPORTED_HOOK void operator delete[] (void* p, const std::nothrow_t&) noexcept                     { release (p); }
ORVO_EXPORTED_HOOK void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept     { release (p); }
ORVO_EXPORTED_HOOK void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept   { release (p); }

//==============================================================================
// JUCE's heap blocks and many C libraries take memory with malloc directly.
extern "C"
{

ORVO_EXPORTED_HOOK void* malloc (size_t size) noexcept
{
    hooks::countAllocation();
    return __libc_malloc (size);
}

ORVO_EXPORTED_HOOK void* calloc (size_t n, size_t size) noexcept
{
    hooks::countAllocation();
    return __libc_calloc (n, size);
}

ORVO_EXPORTED_HOOK void* realloc (void* p, size_t size) noexcept
{
    // realloc (nullptr, 64) counts as one allocation, realloc (p, 128) as an allocation and a
    // deallocation even if the block grows in place, and realloc (p, 0) as a deallocation only.
    if (p == nullptr || size != 0)
        hooks::countAllocation();

    if (p != nullptr)
        hooks::countDeallocation();

    return __libc_realloc (p, size);
}

ORVO_EXPORTED_HOOK void free (void* p) noexcept
{
    if (p != nullptr)
        hooks::countDeallocation();

    __libc_free (p);
}

ORVO_EXPORTED_HOOK void* memalign (size_t alignment, size_t size) noexcept
{
    hooks::countAllocation();
    return __libc_memalign (alignment, size);
}

ORVO_EXPORTED_HOOK void* aligned_alloc (size_t alignment, size_t size) noexcept
{
    hooks::countAllocation();
    return __libc_memalign (alignment, size);
}

ORVO_EXPORTED_HOOK int posix_memalign (void** result, size_t alignment, size_t size) noexcept
{
    // The alignment must be a multiple of the pointer size and a power of two. With 8-byte
    // pointers, 4 fails the first test and 24 the second (24 & 23 is 16), while 64 passes. A
    // refused call takes no memory and isn't counted.
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    hooks::countAllocation();

    if (auto* p = __libc_memalign (alignment, size))
    {
        *result = p;
        return 0;
    }

    return ENOMEM;
}

//==============================================================================
// juce::CriticalSection, std::mutex and JUCE's waitable events lock through here.
ORVO_EXPORTED_HOOK int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
{
    using Lock = int (*) (pthread_mutex_t*);
    // Constant-initialised, so this static needs no guard, which could itself take a lock inside
    // the lock hook.
    static std::atomic<Lock> next { nullptr };

    // A recursive lock that this thread holds already can't make it wait.
    if (hooks::isWatching() && mutex->__data.__owner != gettid())
    {
        hooks::countBlockingLock();

        const auto result = pthread_mutex_trylock (mutex);

        // Anything but EBUSY is final: either the mutex is now held, or the error goes to the
        // caller.
        if (result != EBUSY)
            return result;

        // The mutex was taken, so this one call shows up as a blocking lock and a lock wait, and
        // then really waits below.
        hooks::countLockWait();
    }

    return hooks::findNext (next, "pthread_mutex_lock") (mutex);
}

// JUCE's spin lock yields while it waits.
ORVO_EXPORTED_HOOK int sched_yield() noexcept
{
    using Yield = int (*)();
    static std::atomic<Yield> next { nullptr };

    // Each yield counts, so a spin that yields five times adds five lock waits, all at one kept
    // place if the stack is the same.
    hooks::countLockWait();
    return hooks::findNext (next, "sched_yield")();
}

} // extern "C"

#endif
