/*
 * Looks up a registered item by index and runs its creation function on the node; an index outside
 * the list yields an empty item, which creates nothing and has zero slots.
 */
#include "lattix/nodes/dll/StaticLibraryHostFactory.h"

namespace lattix::dll
{

StaticLibraryHostFactory::Item StaticLibraryHostFactory::getItem (int index) const
{
    if ((unsigned int) index < (unsigned int) items.size())
        return items.getReference (index);

    return {};
}

bool StaticLibraryHostFactory::initOpaqueNode (OpaqueNode* node, int index, bool polyphonic)
{
    const auto item = getItem (index);

    if (node == nullptr)
        return false;

    if (polyphonic && item.createPolyphonic)
        item.createPolyphonic (*node);
    else if (! item.create)
        return false;
    else
        item.create (*node);

    // Set for a monophonic node too: the flag says that a polyphonic variant exists, not that it
    // is in use.
    if (item.createPolyphonic)
        node->canBePolyphonic = true;

    for (int t = 0; t < kurn::ExternalData::numDataTypes; ++t)
        node->setNumDataObjects ((kurn::ExternalData::DataType) t, item.numDataObjects[(size_t) t]);

    return true;
}

int StaticLibraryHostFactory::getNumDataObjects (int index, int dataType) const
{
    const auto item = getItem (index);
    return juce::isPositiveAndBelow (dataType, kurn::ExternalData::numDataTypes) ? item.numDataObjects[(size_t) dataType] : 0;
}

} // namespace lattix::dll
