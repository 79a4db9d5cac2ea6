/*
 * Forwards one of two stored values to the output, with a separate choice and pair of values for
 * each voice. The three setters are bound as parameter callbacks in createParameters and share the
 * per-voice states, which prepare ties to the voice index. Changing the choice sends the value
 * stored for the new side; changing a value sends it only where that side is chosen. The
 * non-template base gives the editor one type to hold, whatever the voice count and output type.
 */
#pragma once

#include "lattix/core/NodeBase.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/core/parameter/dynamic_base_holder.h"
#include "lattix/nodes/control/ControlNodeBases.h"
#include "lattix/nodes/voices/VoiceData.h"

namespace lattix::control
{

/** What the input toggle's editor binds to. */
struct input_toggle_base  : public mothernode
{
    // Clearing here turns the weak references held by editors to null before the rest of the
    // object goes away.
    ~input_toggle_base() override   { masterReference.clear(); }

    /** True while the first input is the one sent (the first voice's choice); the editor
        lights its first bar then. Read on the message thread without a lock.
    */
    virtual bool isFirstInputActive() const noexcept = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (input_toggle_base)
};

/** Sends one of two values, chosen by "Input"; each voice keeps its own choice and values.
    A compiled network gives it a fixed output type instead of the holder.
*/
template <int NV, typename ParameterType = parameter::dynamic_base_holder>
struct input_toggle  : public input_toggle_base,
                       public pimpl::parameter_node_base<ParameterType>,
                       public pimpl::no_mod_normalisation,
                       public polyphonic_base,
                       public pimpl::no_processing
{
    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = false;
    // Value1 and Value2 are passed to the output as they arrive, with no scaling in between.
    static constexpr bool isNormalisedModulation = false;
    static constexpr bool hasTail = false;

    static juce::Identifier getStaticId()       { return "input_toggle"; }
    static juce::String getDescription()        { return "Switch between two input values as modulation signal"; }

    input_toggle()
        : pimpl::parameter_node_base<ParameterType> (getStaticId()),
          pimpl::no_mod_normalisation (getStaticId(), { "Value1", "Value2" }),
          polyphonic_base (getStaticId()),
          pimpl::no_processing (getStaticId())
    {
    }

    static ParameterType* getOutput (void* o) noexcept
    {
        // The pointer must have come from an input_toggle* of this very instantiation: with
        // several base classes, a base pointer passed as void* could point elsewhere in the
        // object.
        return static_cast<input_toggle*> (o)->output.get();
    }

    void prepare (PrepareSpecs specs) override         { states.prepare (specs.voiceIndex); }

    bool isFirstInputActive() const noexcept override   { return states.getFirst().useFirst; }

    void setInput (double v) noexcept
    {
        for (auto& s : states)
        {
            // Exactly 0.5 already selects the second input.
            s.useFirst = v < 0.5;
            // Sent inside the loop because the voices may hold different values, and sent on each
            // call, even if the choice stays the same.
            this->getParameter().call (s.useFirst ? s.value1 : s.value2);
        }
    }

    void setValue1 (double v) noexcept
    {
        for (auto& s : states)
        {
            // Stored even while the other input is chosen, so that a later switch has the current
            // value to send.
            s.value1 = v;

            if (s.useFirst)
                this->getParameter().call (v);
        }
    }

    void setValue2 (double v) noexcept
    {
        for (auto& s : states)
        {
            s.value2 = v;

            // With the first input chosen, setting Value2 to 0.7 sends nothing; the 0.7 goes out
            // once Input reaches 0.5.
            if (! s.useFirst)
                this->getParameter().call (v);
        }
    }

    void createParameters (parameter::data::List& list)
    {
        // The step of 1 leaves the positions 0 and 1, one for each of the two names, on either
        // side of the 0.5 threshold in setInput.
        parameter::data input ("Input", { 0.0, 1.0, 1.0 }, 0.0);
        input.valueNames = { "Input 1", "Input 2" };
        // The callbacks hold this object's address, so it must neither move nor be destroyed while
        // the parameters can still be called.
        input.callback = parameter::ParameterCallback::forMember<input_toggle, &input_toggle::setInput> (this);
        list.add (std::move (input));

        // The constructor passes the same name to no_mod_normalisation, so both places must change
        // together; this also holds for Value2.
        parameter::data v1 ("Value1", { 0.0, 1.0 }, 0.0);
        v1.callback = parameter::ParameterCallback::forMember<input_toggle, &input_toggle::setValue1> (this);
        list.add (std::move (v1));

        parameter::data v2 ("Value2", { 0.0, 1.0 }, 0.0);
        v2.callback = parameter::ParameterCallback::forMember<input_toggle, &input_toggle::setValue2> (this);
        list.add (std::move (v2));
    }

private:
    struct State
    {
        bool useFirst = false;
        double value1 = 0.0, value2 = 0.0;
    };

    VoiceData<State, NV> states;
};

} // namespace lattix::control
