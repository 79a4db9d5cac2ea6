#pragma once

#include "engine/foundation/complex_data/ComplexDataUIBase.h"
#include "engine/modules/dsp/ParameterProperties.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "engine/processors/base/filter_base.h"
#include "lattix/core/Error.h"
#include "lattix/core/NodeCatalogue.h"
#include "lattix/core/PolyphonicBase.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/parameter/ParameterData.h"

namespace lattix
{
class NodeBase;
}

namespace lattix::wrap
{

//==============================================================================
/** The poly-list form of a node type without per-voice state: it carries T's parameters and
    data, so the node stays editable in a polyphonic network, but refuses to be prepared, so it
    never processes audio there ("Can't use this node in a polyphonic network").
*/
template <typename T>
struct illegal_poly  : public ::lattix::data::base,
                       public polyphonic_base
{
    // Lists "illegal_poly", not the wrapped id, under "IsPolyphonic": the wrapped type has
    // no per-voice form.
    illegal_poly() : polyphonic_base (juce::Identifier ("illegal_poly")) {}

    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;

    // takes any channel count: it never processes, whatever the wrapped type was built for
    static constexpr int numChannels = -1;

    static juce::Identifier getStaticId()               { return T::getStaticId(); }
    static juce::String getDescription()                { return NodeCatalogue::notAvailableDescription; }

    void prepare (PrepareSpecs)                         { Error::throwError (Error::IllegalPolyphony); }
    void reset() noexcept                               {}
    void process (BlockData&) noexcept                  {}
    void processMonoFrame (float&) noexcept             {}
    void processStereoFrame (float&, float&) noexcept   {}
    void handleOrvoEvent (orvo::OrvoEvent&) noexcept    {}
    bool handleModulation (double&) noexcept            { return false; }

    /** The wrapped type's description function: a compiled network describes its parameters,
        every other type creates them.
    */
    void describeParameters (parameter::data::List& l) requires requires (T& t, parameter::data::List& x) { t.describeParameters (x); }
    {
        object.describeParameters (l);
    }

    void createParameters (parameter::data::List& l) requires (! requires (T& t, parameter::data::List& x) { t.describeParameters (x); })
    {
        object.createParameters (l);
    }

    /** A wrapped network keeps its modulation properties and its hosting node, so that it stays
        editable in the polyphonic network as it is in a monophonic one.
    */
    void loadParameterProperties (modulation::ParameterProperties& p) requires requires (T& t, modulation::ParameterProperties& x) { t.loadParameterProperties (x); }
    {
        object.loadParameterProperties (p);
    }

    void initialise (NodeBase* n) requires requires (T& t, NodeBase* x) { t.initialise (x); }
    {
        object.initialise (n);
    }

    // The data slots stay T's, so the node's data remains editable and shared.
    static constexpr int numTables = [] { if constexpr (requires { T::numTables; }) return (int) T::numTables; else return 0; }();
    static constexpr int numSliderPacks = [] { if constexpr (requires { T::numSliderPacks; }) return (int) T::numSliderPacks; else return 0; }();
    static constexpr int numAudioFiles = [] { if constexpr (requires { T::numAudioFiles; }) return (int) T::numAudioFiles; else return 0; }();
    static constexpr int numFilters = [] { if constexpr (requires { T::numFilters; }) return (int) T::numFilters; else return 0; }();
    static constexpr int numDisplayBuffers = [] { if constexpr (requires { T::numDisplayBuffers; }) return (int) T::numDisplayBuffers; else return 0; }();

    /** Reaches T through this part's data receiver; nothing when T takes no data. */
    void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* d, int index) override
    {
        if constexpr (requires (T& x) { x.setExternalData (t, d, index); })
            object.setExternalData (t, d, index);
    }

    T& getWrappedObject() noexcept                      { return object; }
    const T& getWrappedObject() const noexcept          { return object; }

    T object;
};

} // namespace lattix::wrap
