#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace orvo
{
namespace fixobj
{

/** Hands out the zero-filled, 16-byte aligned memory blocks of the fixed-layout script objects
    (their arrays, stacks and single objects) and tells whether an address lies in one of them.

    Blocks are never freed or reused before the allocator itself goes; the objects that use it
    hold it by reference-counted pointer, so it lives as long as its last user. Not thread-safe:
    objects are created on the script thread.
*/
class Allocator  : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Allocator>;

    /** The alignment of every usable start. */
    static constexpr int alignment = 16;

    Allocator();
    ~Allocator() override;

    //==============================================================================
    /** One allocation: the heap block, the requested size and the offset to the aligned start. */
    struct Block
    {
        Block (std::uint64_t numBytes);
        ~Block();

        /** The aligned start of the usable range; null when the heap refused the block. */
        void* getStart() const noexcept;

        /** True when the address lies at or after the start and before start plus the size; a
            range whose end would wrap round is empty.
        */
        bool isInside (const void* address) const noexcept;

        juce::HeapBlock<std::uint8_t> data;
        std::uint64_t numBytes = 0;
        int offset = 0;

        JUCE_DECLARE_NON_COPYABLE (Block)
    };

    //==============================================================================
    /** A new zero-filled block of the size, 16-byte aligned; a new block each call. A count
        below 0 (or one the heap refuses) makes no block and gives null.
    */
    void* allocate (int numBytes);

    /** True when the address lies within the usable range of any block. */
    bool isInside (const void* address) const noexcept;

    int getNumBlocks() const noexcept                        { return blocks.size(); }
    const Block* getBlock (int index) const noexcept         { return blocks[index]; }

private:
    juce::OwnedArray<Block> blocks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Allocator)
};

} // namespace fixobj
} // namespace orvo
