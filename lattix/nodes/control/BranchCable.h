#pragma once

#include "lattix/core/NodeBase.h"
#include "lattix/core/PropertyIds.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/core/parameter/dynamic_list.h"
#include "lattix/nodes/control/ControlNodeBases.h"
#include "lattix/nodes/properties/NodeProperty.h"
#include "lattix/nodes/voices/VoiceData.h"

#include <cmath>

namespace lattix::control
{

/** The part of the branch nodes that owns the outputs: a list whose size is the node property
    "NumParameters". Processes no audio.
*/
template <typename ParameterType>
struct branch_base  : public mothernode,
                      public pimpl::no_processing
{
    explicit branch_base (const juce::Identifier& id) : pimpl::no_processing (id) {}

    void initialise (void* owningNode) override    { initialiseOutputs (static_cast<NodeBase*> (owningNode)); }

    void initialiseOutputs (NodeBase* node)
    {
        outputs.initialise (node);
        numParameters.initialise (node);

        // a new node gets two outputs; a restored one keeps its stored outputs
        if (node->getValueTree().getChildWithName (PropertyIds::SwitchTargets).getNumChildren() == 0)
            numParameters.getPropertyTree().setProperty (PropertyIds::Value, 2, numParameters.getUndoManager());
    }

    ParameterType& getOutputs() noexcept        { return outputs; }

protected:
    ParameterType outputs;
    NodePropertyT<int> numParameters { "NumParameters", 0 };
};

//==============================================================================
/** Sends its "Value" to the one output that "Index" selects; an index past the outputs sends
    nothing and the value waits for a valid index. The 256-voice form keeps value and index
    per voice. Sends on the thread of the change without allocating or locking beyond the
    output list's try-lock.
*/
template <int NV, typename ParameterType>
struct branch_cable  : public branch_base<ParameterType>,
                       public polyphonic_base
{
    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = true;
    static constexpr bool hasTail = false;

    static juce::Identifier getStaticId()       { return "branch_cable"; }
    static juce::String getDescription()        { return "Send the incoming value to a single output"; }

    struct Data
    {
        double value = 0.0;
        int index = 0;
    };

    branch_cable()
        : branch_base<ParameterType> (getStaticId()),
          polyphonic_base (getStaticId())
    {
    }

    void prepare (PrepareSpecs specs) override     { state.prepare (specs.voiceIndex); }

    void setValue (double v) noexcept
    {
        for (auto& s : state)
        {
            s.value = v;
            send (s);
        }
    }

    /** The nearest output; a value that is not a number is ignored. */
    void setIndex (double v) noexcept
    {
        if (std::isnan (v))
            return;

        const auto index = (int) std::round (juce::jlimit (-1.0, (double) ParameterType::maxNumOutputs, v));

        for (auto& s : state)
        {
            s.index = index;
            send (s);
        }
    }

    void createParameters (parameter::data::List& list)
    {
        // stored networks refer to them by index: the index comes first
        parameter::data index ("Index", { 0.0, 7.0, 1.0 }, 0.0);
        index.callback = parameter::ParameterCallback::forMember<branch_cable, &branch_cable::setIndex> (this);
        list.add (std::move (index));

        parameter::data value ("Value", { 0.0, 1.0 }, 0.0);
        value.callback = parameter::ParameterCallback::forMember<branch_cable, &branch_cable::setValue> (this);
        list.add (std::move (value));
    }

    VoiceData<Data, NV> state;

private:
    void send (const Data& s) noexcept
    {
        if (juce::isPositiveAndBelow (s.index, this->outputs.getNumOutputs()))
            this->outputs.call (s.index, s.value);
    }
};

} // namespace lattix::control
