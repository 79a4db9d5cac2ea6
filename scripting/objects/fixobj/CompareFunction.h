#pragma once

#include "scripting/objects/fixobj/ObjectReference.h"

#include <array>

namespace orvo
{
namespace fixobj
{

class Factory;

/** The comparison that a factory hands to its arrays and stacks: a member comparator (one
    member, or two to four in order), or the factory's own comparison, which calls the
    script's compare function or falls back to the built-in order.

    A plain value: copying it allocates nothing, so the arrays take a copy whenever the factory's
    comparison changes. A member comparison carries everything it needs; the factory's own one
    refers to the factory weakly and, once the factory is gone, gives the built-in order.
*/
struct CompareFunction
{
    enum Kind
    {
        withFactory,
        singleMember,
        multipleMembers
    };

    /** Negative when a goes before b, 0 when they count as equal, positive when a goes after. */
    int operator() (const ObjectReference& a, const ObjectReference& b) const;

    /** 0 for the same record or equal records of one layout, else the order of the addresses. */
    static int compareBuiltIn (const ObjectReference& a, const ObjectReference& b) noexcept;

    Kind kind = withFactory;
    std::array<std::uint32_t, 4> descriptors {};
    int numDescriptors = 0;

    // A single member is kept unpacked: its offset and count need not fit a descriptor.
    int memberType = 0;
    int memberOffset = 0;
    int memberCount = 1;
    juce::WeakReference<LayoutBase> factory;
};

} // namespace fixobj
} // namespace orvo
