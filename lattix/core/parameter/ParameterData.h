#pragma once

#include "lattix/core/PropertyIds.h"
#include "lattix/core/parameter/dynamic_base.h"

namespace lattix::parameter
{

/** The description of one parameter that a wrapped DSP object supplies: its id, range,
    default, setter and value names. It can make the "Parameter" tree a new node stores.
*/
struct data
{
    using List = juce::Array<data>;

    data() = default;
    data (const juce::String& parameterId, ParameterRange r = {}, double defaultValue_ = 0.0)
        : id (parameterId), range (r), defaultValue (defaultValue_) {}

    /** A "Parameter" tree with the id, the range and the default as value and default value. */
    juce::ValueTree createValueTree() const
    {
        juce::ValueTree pt (PropertyIds::Parameter);
        pt.setProperty (PropertyIds::ID, id, nullptr);
        range.storeToTree (pt, nullptr);
        pt.setProperty (PropertyIds::Value, defaultValue, nullptr);
        pt.setProperty (PropertyIds::DefaultValue, defaultValue, nullptr);
        return pt;
    }

    juce::String id;
    ParameterRange range;
    double defaultValue = 0.0;
    ParameterCallback callback;
    juce::StringArray valueNames;
};

} // namespace lattix::parameter
