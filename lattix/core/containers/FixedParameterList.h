#pragma once

#include "lattix/core/NodeBase.h"

namespace lattix
{

/** One parameter of a container whose parameters are its own fixed set rather than macros:
    name, range, default, value names and the container's setter.
*/
struct FixedParameterInfo
{
    juce::String name;
    ParameterRange range;
    double defaultValue = 0.0;
    juce::StringArray valueNames;
    parameter::ParameterCallback callback;

    /** A range over the value names (0 to count - 1, step 1). */
    static FixedParameterInfo withNames (const juce::String& name, const juce::StringArray& names, double defaultValue,
                                         parameter::ParameterCallback cb)
    {
        return { name, ParameterRange (0.0, (double) juce::jmax (0, names.size() - 1), 1.0), defaultValue, names, cb };
    }
};

/** Builds the fixed parameters of a container: an existing "Parameters" child with the
    description's name keeps its stored range and value, a missing one is created from the
    description. Each parameter's target calls the description's setter at once with the
    stored value.
*/
void createFixedParameters (NodeBase& node, const juce::Array<FixedParameterInfo>& list);

} // namespace lattix
