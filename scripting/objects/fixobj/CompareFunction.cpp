#include "scripting/objects/fixobj/CompareFunction.h"

#include "scripting/objects/fixobj/Factory.h"

namespace orvo
{
namespace fixobj
{

int CompareFunction::compareBuiltIn (const ObjectReference& a, const ObjectReference& b) noexcept
{
    if (a.getData() == b.getData() || a.equals (b))
        return 0;

    // Unequal objects get a fixed but arbitrary order.
    return &b < &a ? 1 : -1;
}

int CompareFunction::operator() (const ObjectReference& a, const ObjectReference& b) const
{
    if (kind == withFactory)
    {
        if (auto* f = factory.get())
            return static_cast<Factory*> (f)->compareWithFunction (a, b);

        return compareBuiltIn (a, b);
    }

    // The member offsets belong to this layout: a record of another one (or none) is never
    // read at them, as it may be shorter.
    if (a.getData() == nullptr || b.getData() == nullptr
         || a.getLayoutHash() != b.getLayoutHash() || a.getElementSize() != b.getElementSize())
        return compareBuiltIn (a, b);

    if (kind == singleMember)
        return ObjectReference::compareMember (a.getData(), b.getData(), memberType, memberOffset, memberCount);

    switch (numDescriptors)
    {
        case 2:  return ObjectReference::MultiComparator<2>::compare (a.getData(), b.getData(), descriptors.data());
        case 3:  return ObjectReference::MultiComparator<3>::compare (a.getData(), b.getData(), descriptors.data());
        case 4:  return ObjectReference::MultiComparator<4>::compare (a.getData(), b.getData(), descriptors.data());
        default: return compareBuiltIn (a, b);
    }
}

} // namespace fixobj
} // namespace orvo
