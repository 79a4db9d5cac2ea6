/*
 * Gives out aligned blocks and keeps them in an owned list, which is searched to tell whether an
 * address belongs to one of them.
 */
#include "scripting/objects/fixobj/FixedObjectAllocator.h"

namespace orvo
{
namespace fixobj
{

Allocator::Block::Block (std::uint64_t size)
    : numBytes (size)
{
    const auto total = (size_t) size + (size_t) alignment;

    // The offset runs from 1 to 16, which the 16 extra bytes cover: a heap address ending in hex 8
    // gets 8, and one already aligned gets 16.
    if (data.allocate (total, true); data != nullptr)
        offset = alignment - (int) (reinterpret_cast<std::uintptr_t> (data.get()) & (std::uintptr_t) (alignment - 1));
}

Allocator::Block::~Block() = default;

void* Allocator::Block::getStart() const noexcept
{
    return data != nullptr ? static_cast<void*> (data.get() + offset) : nullptr;
}

bool Allocator::Block::isInside (const void* address) const noexcept
{
    if (data == nullptr)
        return false;

    const auto start = reinterpret_cast<std::uintptr_t> (getStart());
    auto end = start + (std::uintptr_t) numBytes;

    if (end < start)
        end = start;

    const auto a = reinterpret_cast<std::uintptr_t> (address);
    return a >= start && a < end;
}

//==============================================================================
Allocator::Allocator() = default;
Allocator::~Allocator() = default;

void* Allocator::allocate (int numBytes)
{
    // A negative count widened to 64 bits would record a block of nearly 2^64 bytes, whose
    // range then claims most of the address space.
    if (numBytes < 0)
        return nullptr;

    auto block = std::make_unique<Block> ((std::uint64_t) numBytes);

    // The unique pointer frees a block without memory here, so the list holds only blocks with a
    // usable start.
    if (block->getStart() == nullptr)
        return nullptr;

    return blocks.add (block.release())->getStart();
}

bool Allocator::isInside (const void* address) const noexcept
{
    bool inside = false;

    // The cost grows with the number of blocks, since each one is tested even after a match.
    for (auto* b : blocks)
        inside = b->isInside (address) || inside;

    return inside;
}

} // namespace fixobj
} // namespace orvo
