/*
 * Turns parameter changes into a smoothed control signal. Incoming values are cleaned and become
 * the target of the contained smoother. Each process call then makes one control step, and a step
 * that brings a value other than the one kept in modValue marks it as pending. handleModulation
 * hands the pending value out and clears the mark, so it belongs after the process call.
 */
#pragma once

#include "lattix/core/NodeBase.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/control/ControlNodeBases.h"
#include "lattix/nodes/control/Smoothers.h"

namespace lattix::control
{

/** What an editor of a smoothed parameter binds to. */
struct smoothed_parameter_base
{
    virtual ~smoothed_parameter_base() = default;
    virtual smoothers::dynamic_base* getSmootherObject() noexcept = 0;
};

/** Turns its "Value" into a smoothed modulation signal: one control step per block (or per
    frame) and a report through the modulation output whenever the smoothed value changes.
    The audio passes untouched. Scaled sends a normalised output; unscaled passes "Value" and
    the output on as they are.
*/
template <int NV, typename SmootherType, bool scaled>
struct smoothed_parameter_pimpl  : public pimpl::templated_mode,
                                   public polyphonic_base,
                                   public smoothed_parameter_base,
                                   public mothernode
{
    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = scaled;
    static constexpr bool hasTail = false;

    static juce::Identifier getStaticId()       { return scaled ? "smoothed_parameter" : "smoothed_parameter_unscaled"; }
    static juce::String getDescription()        { return "Smoothes an incoming modulation signal"; }

    smoothed_parameter_pimpl()
        : pimpl::templated_mode (getStaticId(), "smoothers"),
          polyphonic_base (getStaticId())
    {
        NodeTraitRegistry::addNodeToTrait (getStaticId(), "TemplateArgumentIsPolyphonic");

        if constexpr (! scaled)
        {
            const pimpl::no_mod_normalisation registration (getStaticId(), { "Value" });
        }
    }

    void initialise (NodeBase* node)                { value.initialise (node); }
    void prepare (PrepareSpecs specs) noexcept      { value.prepare (specs); }

    void reset() noexcept
    {
        value.reset();

        // the smoother now sits on its target: send that, not the value of the last step
        modValue = value.getSelected().get();
        // Set without comparing values, so a reset is followed by a report even when the target
        // equals the value sent before.
        modChanged = true;
    }

    void handleOrvoEvent (orvo::OrvoEvent&) noexcept    {}

    // Leaves v untouched and returns false when nothing is pending. Several changes between two
    // calls are handed out as one, with the latest value.
    bool handleModulation (double& v) noexcept
    {
        if (! modChanged)
            return false;

        modChanged = false;
        v = (double) modValue;
        return true;
    }

    void process (BlockData&) noexcept                  { controlStep(); }
    void processMonoFrame (float&) noexcept             { controlStep(); }
    void processStereoFrame (float&, float&) noexcept   { controlStep(); }

    void setValue (double v) noexcept                   { value.set (sanitise (v)); }

    void setSmoothingTime (double v) noexcept
    {
        v = sanitise (v);

        // The time is cleaned before this check because a NaN differs from every number, itself
        // included, and would get through on each call.
        if (v != smoothingTime)
        {
            smoothingTime = v;
            value.setSmoothingTime (v);
        }
    }

    void setEnabled (double v) noexcept
    {
        value.enabled = v > 0.5;

        // Targets still arrive while smoothing is off, so switching on starts at the newest one:
        // after a move from 0.2 to 0.9 in the meantime, the next step gives 0.9 without a ramp.
        if (value.enabled)
            value.getSelected().reset();
    }

    void createParameters (parameter::data::List& list)
    {
        parameter::data v ("Value", { 0.0, 1.0 }, 0.0);
        v.callback = parameter::ParameterCallback::forMember<smoothed_parameter_pimpl, &smoothed_parameter_pimpl::setValue> (this);
        list.add (std::move (v));

        parameter::data t ("SmoothingTime", { 0.1, 1000.0, 0.1 }, 100.0);
        t.callback = parameter::ParameterCallback::forMember<smoothed_parameter_pimpl, &smoothed_parameter_pimpl::setSmoothingTime> (this);
        t.converter = "Time";
        list.add (std::move (t));

        parameter::data e ("Enabled", { 0.0, 1.0, 1.0 }, 1.0);
        e.valueNames = { "Off", "On" };
        e.callback = parameter::ParameterCallback::forMember<smoothed_parameter_pimpl, &smoothed_parameter_pimpl::setEnabled> (this);
        list.add (std::move (e));
    }

    smoothers::dynamic_base* getSmootherObject() noexcept override  { return &value; }
    SmootherType& getSmoother() noexcept                { return value; }

private:
    // Returns 0.0 for a value that is NaN, infinite or subnormal once cast to float, and otherwise
    // the double as it came. 0.5 stays 0.5, while 1e-40 lies below the smallest normal float
    // (about 1.18e-38) and becomes 0.0.
    static double sanitise (double v) noexcept
    {
        const auto f = (float) v;
        return std::isfinite (f) && (f == 0.0f || std::abs (f) >= std::numeric_limits<float>::min()) ? v : 0.0;
    }

    // With 480-sample blocks at 48000 Hz the control rate is 100 Hz, so a 40 ms linear ramp has 4
    // steps. From 0 to 1 the control steps give 0, 0.25, 0.5, 0.75 and 1; the first equals
    // modValue and marks nothing.
    void controlStep() noexcept
    {
        if (value.enabled)
            value.advance();

        if (value.getLastValue() != modValue)
        {
            modValue = value.getLastValue();
            modChanged = true;
        }
    }

    SmootherType value;
    // Starts at the same 0.0 as the smoother's own time, so the two agree before the first call.
    double smoothingTime = 0.0;
    float modValue = 0.0f;
    bool modChanged = false;
};

} // namespace lattix::control
