/*
 * Passes two parameters straight on to the first two entries of an output list, keeping no copy of
 * the values itself. initialise connects the list to the node and sets the stored output count to
 * two. createParameters binds setX and setY as callbacks, and each of them sends to its own output
 * without touching the other.
 */
#pragma once

#include "lattix/core/NodeBase.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/core/parameter/dynamic_list.h"
#include "lattix/nodes/control/ControlNodeBases.h"

namespace lattix::control
{

/** Sends two coordinates to its two outputs. Monophonic; processes no audio and sends at once
    on the thread of the change. ParameterType is the list of the two outputs.
*/
template <typename ParameterType = parameter::dynamic_list>
struct xy  : public mothernode,
             public pimpl::no_processing
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = true;
    static constexpr bool hasTail = false;

    static juce::Identifier getStaticId()       { return "xy"; }
    static juce::String getDescription()        { return "A XY-Controller for two parameters"; }

    xy() : pimpl::no_processing (getStaticId()) {}

    void initialise (void* owningNode) override     { initialise (static_cast<NodeBase*> (owningNode)); }

    void initialise (NodeBase* node)
    {
        outputs.initialise (node);

        // A node without this property gives an invalid tree and is left as it is; otherwise the
        // count becomes two on each initialise, whatever was stored.
        auto pt = node->getPropertyTree().getChildWithProperty (PropertyIds::ID, "NumParameters");

        if (pt.isValid())
            pt.setProperty (PropertyIds::Value, 2, node->getUndoManager());
    }

    void setX (double v) noexcept
    {
        // The list can hold fewer than two outputs; a value for a missing one is dropped.
        if (outputs.getNumOutputs() >= 1)
            outputs.call (0, v);
    }

    void setY (double v) noexcept
    {
        if (outputs.getNumOutputs() >= 2)
            outputs.call (1, v);
    }

    void createParameters (parameter::data::List& list)
    {
        // The order of adding matters: xy_editor writes X through parameter index 0 and Y through
        // index 1.
        parameter::data x ("X", { 0.0, 1.0 }, 0.0);
        x.callback = parameter::ParameterCallback::forMember<xy, &xy<ParameterType>::setX> (this);
        list.add (std::move (x));

        parameter::data y ("Y", { -1.0, 1.0 }, 0.0);
        y.callback = parameter::ParameterCallback::forMember<xy, &xy<ParameterType>::setY> (this);
        list.add (std::move (y));
    }

    ParameterType& getOutputs() noexcept                    { return outputs; }

private:
    ParameterType outputs;
};

} // namespace lattix::control
