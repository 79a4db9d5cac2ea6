#pragma once

#include "lattix/nodes/control/ControlNodeBases.h"
#include "lattix/nodes/control/MultiLogic.h"
#include "lattix/nodes/voices/VoiceData.h"

#include <utility>

namespace lattix::control
{

/** A control node that combines its parameter inputs into one output through a logic; one
    logic state per voice in the 256-voice form.

    A change that makes an output pending sends it at once in the one-voice form. In the
    256-voice form a change from the all-voices scope marks every voice and sends nothing; each
    voice sends when it is next processed (or at once when the change comes while it renders).
    The audio callbacks leave the signal alone and send what is pending. Setters and callbacks
    neither allocate nor lock beyond the output's own read lock.
*/
template <int NV, typename ParameterType, typename LogicType>
struct multi_parameter  : public mothernode,
                          public polyphonic_base,
                          public pimpl::combined_parameter_base<LogicType>,
                          public pimpl::parameter_node_base<ParameterType>,
                          public pimpl::no_processing
{
    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = LogicType::isNormalisedModulation;
    static constexpr bool hasTail = false;

    static juce::Identifier getStaticId()       { return LogicType::getId(); }
    static juce::String getDescription()        { return LogicType::getDescription(); }

    multi_parameter()
        : polyphonic_base (getStaticId()),
          pimpl::parameter_node_base<ParameterType> (getStaticId()),
          pimpl::no_processing (getStaticId())
    {
        const auto unnormalised = LogicType::getUnnormalisedParameters();

        // the logics that pass their output unscaled (minmax although it lists no parameter)
        if (! unnormalised.isEmpty() || getStaticId() == juce::Identifier ("minmax"))
        {
            const pimpl::no_mod_normalisation registration (getStaticId(), unnormalised);
        }
    }

    /** The output holder, for the cable node that shows it as its modulation output. */
    static parameter::dynamic_base_holder* getOutput (void* o) noexcept
    {
        return static_cast<multi_parameter*> (o)->output.get();
    }

    void prepare (PrepareSpecs specs) override
    {
        handler = specs.voiceIndex;
        states.prepare (specs.voiceIndex);
    }

    void reset() noexcept
    {
        if constexpr (std::is_same_v<LogicType, multilogic::logic_op>)
            for (auto& s : states)
                s.clear();

        if constexpr (std::is_same_v<LogicType, multilogic::change>)
            sendPending();
    }

    void process (BlockData& d) noexcept                { audioStep (d.numSamples); }
    void processMonoFrame (float&) noexcept             { audioStep (1); }
    void processStereoFrame (float&, float&) noexcept   { audioStep (1); }

    LogicType getUIData() override                      { return states.getFirst(); }

    /** Sets parameter P of every voice in scope, then sends what is pending. */
    template <int P>
    void setParameter (double v) noexcept
    {
        for (auto& s : states)
            s.setParameter (P, v);

        sendPending();
    }

    void createParameters (parameter::data::List& list)
    {
        createParametersFor (list, std::make_integer_sequence<int, numLogicParameters()>());
    }

    /** Sends the addressed voice's output when it is pending. */
    void sendPending() noexcept
    {
        // a fixed output that is not connected yet keeps the change pending
        if constexpr (requires { this->output->isConnected(); })
            if (! this->output->isConnected())
                return;

        if constexpr (NV == 1)
        {
            auto& s = states.getFirst();

            if (s.dirty)
                this->output->call (s.getValue());
        }
        else
        {
            if (handler == nullptr || states.computeVoiceIndex() == -1)
                return;

            auto& s = states.get();

            if (s.dirty)
                this->output->call (s.getValue());
        }
    }

    VoiceData<LogicType, NV>& getStates() noexcept      { return states; }

private:
    static constexpr int numLogicParameters()
    {
        if constexpr (std::is_same_v<LogicType, multilogic::minmax>)        return 6;
        else if constexpr (std::is_same_v<LogicType, multilogic::change>)   return 1;
        else if constexpr (std::is_same_v<LogicType, multilogic::bang>
                           || std::is_same_v<LogicType, multilogic::delay_cable>
                           || std::is_same_v<LogicType, multilogic::intensity>)  return 2;
        else                                                                return 3;
    }

    template <int... P>
    void createParametersFor (parameter::data::List& list, std::integer_sequence<int, P...>)
    {
        const auto specs = LogicType::getParameters();
        jassert (specs.size() == sizeof... (P));

        (list.add ([&]
        {
            const auto& spec = specs[(size_t) P];
            parameter::data d (spec.name, spec.range, spec.defaultValue);
            d.callback = parameter::ParameterCallback::forMember<multi_parameter, &multi_parameter::template setParameter<P>> (this);
            d.valueNames = spec.valueNames;

            if (spec.centre.has_value())
                d.setSkewForCentre (*spec.centre);

            return d;
        }()), ...);
    }

    void audioStep (int numSamples) noexcept
    {
        if constexpr (std::is_same_v<LogicType, multilogic::delay_cable>)
            if (NV == 1 || (handler != nullptr && states.computeVoiceIndex() != -1))
                states.get().advance (numSamples);

        juce::ignoreUnused (numSamples);
        sendPending();
    }

    VoiceIndexHandler* handler = nullptr;
    VoiceData<LogicType, NV> states;
};

} // namespace lattix::control
