#include "engine/foundation/helpers/LargePageArena.h"

#include <cstring>
#include <new>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <sys/mman.h>
 #define ORVO_LARGE_PAGE_REGIONS 1
#endif

// AddressSanitizer sees past the ends of heap blocks, not of blocks carved from a region:
// under it everything stays on the heap.
#if defined (__SANITIZE_ADDRESS__)
 #undef ORVO_LARGE_PAGE_REGIONS
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer)
  #undef ORVO_LARGE_PAGE_REGIONS
 #endif
#endif

namespace orvo
{

LargePageArena::LargePageArena() = default;

LargePageArena::~LargePageArena()
{
   #if defined (ORVO_LARGE_PAGE_REGIONS)
    for (auto& r : regions)
        munmap (r.start, regionSize);
   #endif
}

LargePageArena& LargePageArena::getInstance()
{
    // Never destroyed: objects of static lifetime may give their blocks back during exit. It
    // lives in static storage rather than on the heap, so that a plug-in's arena, unloaded
    // with the plug-in, is not taken for a leak.
    alignas (LargePageArena) static unsigned char storage[sizeof (LargePageArena)];
    static auto* instance = new (storage) LargePageArena();
    return *instance;
}

size_t LargePageArena::getBlockBytes (size_t numBytes) noexcept
{
    return (numBytes + alignment - 1) & ~(alignment - 1);
}

bool LargePageArena::addRegion()
{
   #if defined (ORVO_LARGE_PAGE_REGIONS)
    auto* start = mmap (nullptr, regionSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

    if (start == MAP_FAILED)
        return false;

   #if defined (MADV_HUGEPAGE)
    // Only a request: without huge pages the region works as any other memory.
    madvise (start, regionSize, MADV_HUGEPAGE);
   #endif

    try
    {
        regions.push_back ({ static_cast<char*> (start), 0 });
    }
    catch (...)
    {
        munmap (start, regionSize);
        return false;
    }

    return true;
   #else
    return false;
   #endif
}

void* LargePageArena::allocate (size_t numBytes)
{
    // Checked before the rounding, which wraps round for sizes near the largest.
    if (numBytes == 0 || numBytes > regionSize)
        return nullptr;

    const auto bytes = getBlockBytes (numBytes);

    const std::lock_guard<std::mutex> sl (lock);

    void* block = nullptr;

    if (auto it = freeBlocks.find (bytes); it != freeBlocks.end() && ! it->second.empty())
    {
        block = it->second.back();
        it->second.pop_back();
    }
    else
    {
        if (regions.empty() || regions.back().used + bytes > regionSize)
            if (! addRegion())
                return nullptr;

        auto& r = regions.back();
        block = r.start + r.used;
        r.used += bytes;
    }

    std::memset (block, 0, bytes);
    return block;
}

void LargePageArena::release (void* block, size_t numBytes) noexcept
{
    if (block == nullptr)
        return;

    const std::lock_guard<std::mutex> sl (lock);

    // Keeping it can only fail for want of memory: the block is then lost, never handed out twice.
    try
    {
        freeBlocks[getBlockBytes (numBytes)].push_back (block);
    }
    catch (...) {}
}

bool LargePageArena::owns (const void* address) const noexcept
{
    const std::lock_guard<std::mutex> sl (lock);
    const auto* a = static_cast<const char*> (address);

    for (auto& r : regions)
        if (a >= r.start && a < r.start + regionSize)
            return true;

    return false;
}

//==============================================================================
namespace
{
    /** Gives an object's block back to the arena when it lies there; to the heap else. */
    template <typename HeapDelete>
    void releaseObject (void* object, size_t numBytes, HeapDelete&& deleteFromHeap) noexcept
    {
        if (object == nullptr)
            return;

        auto& arena = LargePageArena::getInstance();

        if (arena.owns (object))
            arena.release (object, numBytes);
        else
            deleteFromHeap();
    }
}

void* LargePageArena::Allocated::operator new (size_t numBytes)
{
    if (auto* block = getInstance().allocate (numBytes))
        return block;

    return ::operator new (numBytes);
}

void LargePageArena::Allocated::operator delete (void* object, size_t numBytes) noexcept
{
    releaseObject (object, numBytes, [object] { ::operator delete (object); });
}

void* LargePageArena::Allocated::operator new (size_t numBytes, std::align_val_t alignment)
{
    if ((size_t) alignment <= LargePageArena::alignment)
        if (auto* block = getInstance().allocate (numBytes))
            return block;

    return ::operator new (numBytes, alignment);
}

void LargePageArena::Allocated::operator delete (void* object, size_t numBytes, std::align_val_t alignment) noexcept
{
    releaseObject (object, numBytes, [object, alignment] { ::operator delete (object, alignment); });
}

//==============================================================================
void* LargePageArena::Block::allocate (size_t numBytes)
{
    reset();
    data = getInstance().allocate (numBytes);
    size = data != nullptr ? numBytes : 0;
    return data;
}

void LargePageArena::Block::reset() noexcept
{
    getInstance().release (std::exchange (data, nullptr), std::exchange (size, (size_t) 0));
}

} // namespace orvo
