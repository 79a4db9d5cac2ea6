#include "engine/processors/base/DataCountProvider.h"

namespace kurn
{

int ValueTreeDataCountProvider::getNumDataObjects (ExternalData::DataType t) const
{
    const auto name = ExternalData::getDataTypeName (t, true);

    if (name.isEmpty())
        return 0;

    return juce::jmax (0, (int) tree.getProperty (juce::Identifier (name), 0));
}

int ForwardingDataCountProvider::getNumDataObjects (ExternalData::DataType t) const
{
    // A weak reference read on the caller's thread: the target must not die meanwhile.
    auto* target = other.get();
    return target != nullptr && target != this ? target->getNumDataObjects (t) : 0;
}

} // namespace kurn
