#pragma once

#include <juce_core/juce_core.h>

namespace lattix
{

namespace data::pimpl
{
class dynamic_base;

/** What hands a node object's editor the node's data slot: the data wrapper that holds the
    object and its slot, or the holder of the slots of an object that declares them; a
    mothernode reaches the slot through this.
*/
class provider_base
{
public:
    virtual ~provider_base() = default;

    /** The node's first data slot; null when the node has none. */
    virtual dynamic_base* getDataSlot() = 0;
};
} // namespace data::pimpl

/** The part of a node object that its editor receives: a weak-reference master (editors hold
    weak references to it and see the node as gone once it is destroyed) and the provider of
    the node's data slot, which the node's creator sets (null for an object outside a node).
*/
struct mothernode
{
    virtual ~mothernode() { masterReference.clear(); }

    data::pimpl::provider_base* dataProvider = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (mothernode)
};

} // namespace lattix
