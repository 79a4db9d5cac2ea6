/*
 * Defines small control nodes that turn an incoming value into something to send. Each passes its
 * own type to the shared single-output base, takes values in onValue and hands its result to the
 * base's send. The pass-through, random and reset nodes send from within onValue, whereas the
 * voice node only stores there and sends later, at a note-on.
 */
#pragma once

#include "lattix/core/Error.h"
#include "lattix/nodes/control/SingleOutputNode.h"

#include <atomic>

namespace lattix::control
{

/** Sends its "Value" on unchanged; the four variants differ in how the output is scaled and
    how the editor shows them.
*/
template <int variant, typename ParameterType = parameter::dynamic_base_holder>
struct pass_through  : public single_output_node<pass_through<variant, ParameterType>, ParameterType>
{
    // The order is fixed by use: these numbers index the name and description arrays and are
    // repeated in the aliases below, so variant has to stay within 0 to 3.
    enum { Normaliser = 0, Unscaler, LockedMod, LockedModUnscaled };

    // True for variants 0 and 2. The other two, 1 and 3, register their "Value" in the constructor
    // as exempt from normalisation.
    static constexpr bool isNormalisedModulation = variant == Normaliser || variant == LockedMod;

    static juce::Identifier getStaticId()
    {
        static const char* const ids[] = { "normaliser", "unscaler", "locked_mod", "locked_mod_unscaled" };
        return ids[variant];
    }

    static juce::String getDescription()
    {
        static const char* const texts[] = { "normalises the input value", "forwards the raw parameter value",
                                             "Adds a scaled modulation dragger to its immediate locked node container parent",
                                             "Adds a unscaled modulation dragger to its immediate locked node container parent" };
        return texts[variant];
    }

    pass_through() : single_output_node<pass_through<variant, ParameterType>, ParameterType> (getStaticId())
    {
        if constexpr (! isNormalisedModulation)
        {
            const pimpl::no_mod_normalisation registration (getStaticId(), { "Value" });
        }
    }

    // The base depends on the template parameters, so send is found only through this->.
    void onValue (double v) noexcept            { this->send (v); }
};

template <typename ParameterType = parameter::dynamic_base_holder> using normaliser = pass_through<0, ParameterType>;
template <typename ParameterType = parameter::dynamic_base_holder> using unscaler = pass_through<1, ParameterType>;
template <typename ParameterType = parameter::dynamic_base_holder> using locked_mod = pass_through<2, ParameterType>;
template <typename ParameterType = parameter::dynamic_base_holder> using locked_mod_unscaled = pass_through<3, ParameterType>;

/** Sends a new uniform random number in [0, 1) on every change, whatever the value. */
template <typename ParameterType = parameter::dynamic_base_holder>
struct random  : public single_output_node<random<ParameterType>, ParameterType>
{
    static constexpr bool isNormalisedModulation = true;

    static juce::Identifier getStaticId()       { return "random"; }
    static juce::String getDescription()        { return "creates a random value"; }

    random() : single_output_node<random<ParameterType>, ParameterType> (getStaticId()) {}

    // The incoming number is dropped, so sending the same value twice still gives two draws. The
    // generator keeps its state between calls and has no locking of its own, so calls on one node
    // must not overlap.
    void onValue (double) noexcept              { this->send ((double) generator.nextFloat()); }

private:
    juce::Random generator;
};

/** Sends 0 and then 1 on every change, so that gate-like targets restart. */
template <typename ParameterType = parameter::dynamic_base_holder>
struct resetter  : public single_output_node<resetter<ParameterType>, ParameterType>
{
    static constexpr bool isNormalisedModulation = true;

    static juce::Identifier getStaticId()       { return "resetter"; }
    static juce::String getDescription()        { return "Sends an inverted impulse (0,1) to reset gate-like parameters"; }

    resetter() : single_output_node<resetter<ParameterType>, ParameterType> (getStaticId()) {}

    void onValue (double) noexcept
    {
        // A running count lets a reader spot a trigger by comparing with the number it saw last.
        // Nothing has to be cleared, and several triggers between two looks still show as a
        // difference.
        triggerCount.fetch_add (1, std::memory_order_relaxed);
        // The order matters: a target resting at 1 first falls to 0 and then rises again. Sent the
        // other way round, it would be left at 0.
        this->send (0.0);
        this->send (1.0);
    }

    /** What the editor watches to flash. */
    int getTriggerCount() const noexcept        { return triggerCount.load (std::memory_order_relaxed); }

private:
    std::atomic<int> triggerCount { 0 };
};

/** Keeps its "Value" and sends it when a voice starts. Needs a polyphonic network. */
template <typename ParameterType = parameter::dynamic_base_holder>
struct voice_bang  : public single_output_node<voice_bang<ParameterType>, ParameterType>
{
    static constexpr bool isNormalisedModulation = true;

    static juce::Identifier getStaticId()       { return "voice_bang"; }
    static juce::String getDescription()        { return "sends out the current value when a voice is started (note-on is received)"; }

    voice_bang() : single_output_node<voice_bang<ParameterType>, ParameterType> (getStaticId()) {}

    // Rejects a missing voice handler as well as a disabled one; the null test comes first because
    // the second test dereferences the pointer. Unlike the event and value methods it is not
    // noexcept, which leaves room for the error to travel to the caller.
    void prepare (PrepareSpecs specs) override
    {
        if (specs.voiceIndex == nullptr || ! specs.voiceIndex->isEnabled())
            Error::throwError (Error::IllegalMonophony);
    }

    // Events other than note-ons are ignored. If the value goes to 0.3 and then 0.8 between two
    // notes, the second note sends 0.8 only, and a note before the first value sends 0.0.
    void handleOrvoEvent (orvo::OrvoEvent& e) noexcept
    {
        if (e.isNoteOn())
            this->send (value.load (std::memory_order_relaxed));
    }

    void onValue (double v) noexcept            { value.store (v, std::memory_order_relaxed); }

private:
    // Atomic so that a value may be stored on one thread while a note-on reads it on another.
    // Relaxed order is enough, as no other data depends on it.
    std::atomic<double> value { 0.0 };
};

} // namespace lattix::control
