#pragma once

#include "engine/processors/matrix/RangeData.h"

#include <juce_core/juce_core.h>

namespace lattix
{

/** The settings of the routing manager's OSC link, built from a script's JSON object: where
    messages are received, where cable values are sent and the value range of single
    addresses. Immutable after construction and shared by reference count.
*/
class OSCConnectionData  : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<OSCConnectionData>;

    /** One address with its own value range (an OSC sub-address such as a cable id). */
    struct ParameterRangeEntry
    {
        juce::String id;
        orvo::MatrixIds::Helpers::RangeData::InvertibleRange range;
    };

    /** Every key is optional; see the defaults below. */
    explicit OSCConnectionData (const juce::var& json);
    ~OSCConnectionData() override = default;

    /** Equal when every field and every range entry match (missing entries compare as an
        empty id with the range 0...1).
    */
    bool operator== (const OSCConnectionData& other) const;
    bool operator!= (const OSCConnectionData& other) const     { return ! (*this == other); }

    /** The range listed for the id, or nullptr. */
    const orvo::MatrixIds::Helpers::RangeData::InvertibleRange* getRangeFor (const juce::String& id) const;

    juce::String domain { "/orvo_osc_receiver" };
    juce::String sourceURL { "127.0.0.1" };
    int sourcePort = 9000;
    juce::String targetURL { "127.0.0.1" };
    int targetPort = -1;
    bool receiveOnly = true;
    juce::Array<ParameterRangeEntry> parameterRanges;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OSCConnectionData)
};

} // namespace lattix
