#pragma once

#include "lattix/core/Error.h"
#include "lattix/core/NodeCatalogue.h"
#include "lattix/core/NodeSpecs.h"
#include "lattix/core/parameter/ParameterData.h"

namespace lattix::wrap
{

//==============================================================================
/** The poly-list form of a node type without per-voice state: it carries T's parameters and
    data, so the node stays editable in a polyphonic network, but refuses to be prepared, so it
    never processes audio there ("Can't use this node in a polyphonic network").
*/
template <typename T>
struct illegal_poly
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;

    static juce::Identifier getStaticId()               { return T::getStaticId(); }
    static juce::String getDescription()                { return NodeCatalogue::notAvailableDescription; }

    void prepare (NodeSpecs)                            { Error::throwError (Error::IllegalPolyphony); }
    void reset() noexcept                               {}
    void process (BlockData&) noexcept                  {}
    void processMonoFrame (float&) noexcept             {}
    void processStereoFrame (float&, float&) noexcept   {}
    void handleOrvoEvent (orvo::OrvoEvent&) noexcept    {}
    bool handleModulation (double&) noexcept            { return false; }

    void createParameters (parameter::data::List& l)    { object.createParameters (l); }

    T object;
};

} // namespace lattix::wrap
