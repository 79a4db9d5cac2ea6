#pragma once

#include "lattix/core/parameter/ParameterData.h"

namespace lattix
{

/** The description of one fixed parameter of a container, as createFixedParameterList
    returns it: name, range, default and the container's setter.
*/
inline parameter::ParameterInfo fixedParameter (const juce::String& name, const ParameterRange& range, double defaultValue,
                                                parameter::ParameterCallback callback)
{
    parameter::ParameterInfo info (name, range);
    info.defaultValue = (float) defaultValue;
    info.callback = callback;
    return info;
}

/** A fixed parameter over value names: its range runs from 0 to the count - 1 in whole steps. */
inline parameter::ParameterInfo fixedParameterWithNames (const juce::String& name, const juce::StringArray& names, double defaultValue,
                                                         parameter::ParameterCallback callback)
{
    auto info = fixedParameter (name, ParameterRange (0.0, (double) juce::jmax (0, names.size() - 1), 1.0), defaultValue, callback);
    info.setParameterValueNames (names);
    return info;
}

} // namespace lattix
