#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <new>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace orvo
{

/** Memory for what the audio thread touches every block, carved from a few large regions.

    A block of hundreds of voices touches each voice's object and a stretch of its streaming
    buffers. Spread over the heap, that is thousands of small pages a block, and the
    processor spends a good part of the block looking their addresses up; a few large
    regions, which the system is asked to back with huge pages where it has them, take a
    handful of entries instead.

    Blocks are handed out zeroed and 64-byte aligned and are kept for reuse when released;
    the regions last as long as the process. Allocation locks: never call it on the audio
    thread. Where no region can be had (or AddressSanitizer watches the heap, which it can't
    do inside a region) allocate() returns nullptr and the caller uses the heap.
*/
class LargePageArena
{
public:
    LargePageArena();
    ~LargePageArena();

    /** The process's one arena. */
    static LargePageArena& getInstance();

    /** A zeroed block of numBytes bytes, or nullptr. */
    void* allocate (size_t numBytes);

    /** Gives a block back for reuse (nothing for nullptr). Pass the size it was asked for. */
    void release (void* block, size_t numBytes) noexcept;

    /** True when the address lies inside one of the regions. */
    bool owns (const void* address) const noexcept;

    /** Memory for objects of a class: derive from it to place them in the arena. Objects
        fall back to the heap when the arena has nothing, and go back where they came from.
    */
    struct Allocated
    {
        static void* operator new (size_t numBytes);
        static void operator delete (void* object, size_t numBytes) noexcept;

        // For classes aligned to more than the heap's default: the arena's blocks are aligned
        // to 64 bytes; the heap is asked for the class's alignment.
        static void* operator new (size_t numBytes, std::align_val_t alignment);
        static void operator delete (void* object, size_t numBytes, std::align_val_t alignment) noexcept;
    };

    /** A block of the arena, given back when it goes or when it takes another. */
    class Block
    {
    public:
        Block() = default;
        ~Block()                                        { reset(); }

        /** Takes a new zeroed block of numBytes bytes (nullptr when none can be had). */
        void* allocate (size_t numBytes);
        void reset() noexcept;

        void* get() const noexcept                      { return data; }

        void swap (Block& other) noexcept
        {
            std::swap (data, other.data);
            std::swap (size, other.size);
        }

    private:
        void* data = nullptr;
        size_t size = 0;

        JUCE_DECLARE_NON_COPYABLE (Block)
    };

    static constexpr size_t regionSize = (size_t) 32 << 20;
    static constexpr size_t alignment = 64;

    /** The bytes a block of numBytes takes: rounded up to the alignment, so that the next
        block starts on a line of its own.
    */
    static size_t getBlockBytes (size_t numBytes) noexcept;

private:
    struct Region
    {
        char* start = nullptr;
        size_t used = 0;
    };

    bool addRegion();

    mutable std::mutex lock;
    std::vector<Region> regions;
    std::map<size_t, std::vector<void*>> freeBlocks;

    JUCE_DECLARE_NON_COPYABLE (LargePageArena)
};

} // namespace orvo
