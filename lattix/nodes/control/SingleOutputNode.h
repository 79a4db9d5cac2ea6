#pragma once

#include "lattix/core/NodeBase.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/core/parameter/dynamic_base_holder.h"
#include "lattix/nodes/control/ControlNodeBases.h"

namespace lattix::control
{

/** The frame of a control node with one output holder and one "Value" parameter: the traits,
    the output accessor and the parameter. Derived types give `onValue (double)`; ParameterType
    is the holder the output is sent through.
*/
template <typename Derived, typename ParameterType = parameter::dynamic_base_holder>
struct single_output_node  : public mothernode,
                             public pimpl::parameter_node_base<ParameterType>,
                             public pimpl::no_processing
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool hasTail = false;

    explicit single_output_node (const juce::Identifier& id)
        : pimpl::parameter_node_base<ParameterType> (id),
          pimpl::no_processing (id)
    {
    }

    /** The output holder, for the cable node that shows it as its modulation output. */
    static ParameterType* getOutput (void* o) noexcept
    {
        return static_cast<Derived*> (o)->output.get();
    }

    void send (double v) noexcept               { this->getParameter().call (v); }

    void setValue (double v) noexcept           { static_cast<Derived*> (this)->onValue (v); }

    void createParameters (parameter::data::List& list)
    {
        parameter::data d ("Value", { 0.0, 1.0 }, 0.0);
        d.callback = parameter::ParameterCallback::forMember<single_output_node, &single_output_node::setValue> (this);
        list.add (std::move (d));
    }
};

} // namespace lattix::control
