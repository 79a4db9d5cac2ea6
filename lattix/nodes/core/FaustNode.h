#pragma once

#include "lattix/core/Error.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/parameter/ParameterData.h"

namespace lattix::core
{

/** The stand-in of the Faust node in a build without the Faust compiler: a stored "core.faust"
    still loads with its tree, but preparing it raises the "Faust is disabled" error, so its
    network reports the node and never runs it.
*/
struct faust
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;
    static constexpr bool hasTail = false;

    static juce::Identifier getStaticId()       { return "faust"; }
    static juce::String getDescription()        { return {}; }

    /** Always throws: nothing can run without the compiler. */
    void prepare (PrepareSpecs)                         { Error::throwError (Error::FaustDisabled, 0, 0); }

    void reset() noexcept                               {}
    void handleOrvoEvent (orvo::OrvoEvent&) noexcept    {}
    bool handleModulation (double&) noexcept            { return false; }
    void createParameters (parameter::data::List&)      {}
    void processMonoFrame (float&) noexcept             {}
    void processStereoFrame (float&, float&) noexcept   {}
    void process (BlockData&) noexcept                  {}
};

} // namespace lattix::core
