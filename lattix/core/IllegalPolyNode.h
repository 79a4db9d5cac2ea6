#pragma once

#include "engine/foundation/complex_data/ComplexDataUIBase.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "lattix/core/Error.h"
#include "lattix/core/NodeCatalogue.h"
#include "lattix/core/PrepareSpecs.h"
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

    void prepare (PrepareSpecs)                         { Error::throwError (Error::IllegalPolyphony); }
    void reset() noexcept                               {}
    void process (BlockData&) noexcept                  {}
    void processMonoFrame (float&) noexcept             {}
    void processStereoFrame (float&, float&) noexcept   {}
    void handleOrvoEvent (orvo::OrvoEvent&) noexcept    {}
    bool handleModulation (double&) noexcept            { return false; }

    void createParameters (parameter::data::List& l)    { object.createParameters (l); }

    // The data slots stay T's, so the node's data remains editable and shared.
    static constexpr int numTables = [] { if constexpr (requires { T::numTables; }) return (int) T::numTables; else return 0; }();
    static constexpr int numSliderPacks = [] { if constexpr (requires { T::numSliderPacks; }) return (int) T::numSliderPacks; else return 0; }();
    static constexpr int numAudioFiles = [] { if constexpr (requires { T::numAudioFiles; }) return (int) T::numAudioFiles; else return 0; }();
    static constexpr int numFilters = [] { if constexpr (requires { T::numFilters; }) return (int) T::numFilters; else return 0; }();
    static constexpr int numDisplayBuffers = [] { if constexpr (requires { T::numDisplayBuffers; }) return (int) T::numDisplayBuffers; else return 0; }();

    void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* d, int index)
    {
        if constexpr (requires (T& x) { x.setExternalData (t, d, index); })
            object.setExternalData (t, d, index);
    }

    T object;
};

} // namespace lattix::wrap
