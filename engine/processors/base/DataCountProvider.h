#pragma once

#include "engine/processors/base/ExternalDataHolder.h"

namespace kurn
{

/** Reads the counts from a tree: the integer property named by the kind's plural name
    ("Tables", "SliderPacks", "AudioFiles", "Filters", "DisplayBuffers"). A missing property
    or a negative value counts as none.
*/
class ValueTreeDataCountProvider  : public DataCountProvider
{
public:
    explicit ValueTreeDataCountProvider (const juce::ValueTree& source) : tree (source) {}

    int getNumDataObjects (ExternalData::DataType t) const override;

private:
    juce::ValueTree tree;
};

//==============================================================================
/** Asks another provider for the same kind; none while it has no provider or the provider
    is gone.
*/
class ForwardingDataCountProvider  : public DataCountProvider
{
public:
    explicit ForwardingDataCountProvider (DataCountProvider* target = nullptr) : other (target) {}

    void setTarget (DataCountProvider* target)    { other = target; }

    int getNumDataObjects (ExternalData::DataType t) const override;

private:
    juce::WeakReference<DataCountProvider> other;
};

} // namespace kurn
