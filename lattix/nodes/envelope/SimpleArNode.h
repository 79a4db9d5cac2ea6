/*
 * Shapes a signal with one attack-release state per voice and reports the envelope's level and
 * activity to two outputs. Note events and the gate parameter both end in applyGate, which sets
 * the target of the states; the process methods then tick the current state and pass its activity
 * before and after to outputStep. Parameter setters write each value twice, to the core for the
 * display and to the states for the sound. prepare must run before processing, since it gives the
 * states their sample rate.
 */
#pragma once

#include "engine/foundation/dsp/FloatSanitizers.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "lattix/core/MotherNode.h"
#include "lattix/core/NodeBase.h"
#include "lattix/core/PropertyIds.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/core/parameter/dynamic_list.h"
#include "lattix/nodes/envelope/ApplyEnvelope.h"
#include "lattix/nodes/envelope/EnvelopeBase.h"
#include "lattix/nodes/envelope/SimpleArBase.h"
#include "lattix/nodes/voices/VoiceData.h"

namespace lattix::envelope
{

/** A gate-driven attack-release envelope: multiplies its signal by the envelope, sends it to
    its "CV" output and its activity to its "Gate" output. The one-voice form opens with the
    first held key and closes with the last; the 256-voice form opens and closes each voice
    with its own notes. Two or more channels are processed as frames of the first two.
    Audio-thread code neither allocates nor locks.
*/
template <int NV, typename ParameterType = parameter::dynamic_list>
struct simple_ar  : public pimpl::envelope_base<ParameterType>
{
    using envelope_base = pimpl::envelope_base<ParameterType>;
    using envelope_base::keys;
    using envelope_base::outputs;
    using envelope_base::handleKeyEvent;

    using Core = pimpl::simple_ar_base;
    using State = Core::State;

    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = true;
    static constexpr bool isNormalisedModulation = false;
    static constexpr bool hasTail = true;
    static constexpr int numDisplayBuffers = 1;

    // The order matches the list built in createParameters. It differs from the core's
    // DisplayIndex, where the curve is 2 and the gate 3, so the two enums must not be
    // interchanged.
    enum Parameters { Attack = 0, Release, Gate, AttackCurve };

    static juce::Identifier getStaticId()       { return "simple_ar"; }
    static juce::String getDescription()        { return "A simple attack / release envelope"; }

    simple_ar()
    {
        // Gives the voices the same values as the parameter defaults, a curve of 0 and 10 ms each
        // way; State itself starts with a curve of 0.5. The core's display values stay 0 until the
        // setters run.
        for (auto& s : states.getAll())
        {
            s.curve = 0.0f;
            s.setAttackTime (10.0f);
            s.setReleaseTime (10.0f);
        }
    }

    /** Binds the two outputs ("CV", "Gate") to the owning node. */
    void initialise (NodeBase* node)
    {
        envelope_base::initialise (node);
    }

    void prepare (PrepareSpecs specs) noexcept
    {
        states.prepare (specs.voiceIndex);

        for (auto& s : states)
            s.setSampleRate (specs.sampleRate);

        // Comes after the rate change so that the states start from rest with ramp steps that
        // already fit the new rate.
        reset();
    }

    void reset() noexcept
    {
        keys.reset();

        // The fields are written directly because setGate (0.0) would start a release instead of
        // silencing at once. Times, curve and sample rate are kept.
        for (auto& s : states)
        {
            s.smoother.value = 0.0;
            s.targetValue = 0.0f;
            s.lastValue = 0.0f;
            s.linearRamp = 0.0;
            s.active = false;
            s.running = false;
        }

        outputs.call (1, 0.0);
        outputs.call (0, 0.0);
    }

    void handleOrvoEvent (orvo::OrvoEvent& e) noexcept
    {
        if constexpr (NV > 1)
        {
            if (e.isNoteOn())
                applyGate (1.0);
            else if (e.isNoteOff())
                applyGate (0.0);
        }
        else
        {
            bool gate = false;

            // The gate value is read only when the call returns true; other events leave the
            // envelope as it is.
            if (handleKeyEvent (e, gate))
                applyGate (gate ? 1.0 : 0.0);
        }
    }

    bool handleModulation (double&) noexcept    { return false; }

    void process (BlockData& d) noexcept
    {
        if (d.numChannels < 1)
            return;

        auto& s = states.get();
        // Must be read before the ticks: a release can settle within this block, and outputStep
        // needs both the earlier and the later activity to see that change.
        const auto wasActive = isActive (s);

        applyEnvelope (d, s);

        outputStep (s, wasActive);
    }

    void processMonoFrame (float& x) noexcept
    {
        auto& s = states.get();
        const auto wasActive = isActive (s);
        x *= s.tick();
        outputStep (s, wasActive);
    }

    void processStereoFrame (float& l, float& r) noexcept
    {
        auto& s = states.get();
        const auto wasActive = isActive (s);
        // One tick per frame, shared by both channels; a tick for each channel would run the
        // envelope at twice its speed.
        const auto v = s.tick();
        l *= v;
        r *= v;
        outputStep (s, wasActive);
    }

    void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* data, int)
    {
        if (t == kurn::ExternalData::DataType::DisplayBuffer)
            core.setDisplayBuffer (data);
    }

    void setAttack (double v) noexcept
    {
        const auto ms = sanitise (v);
        core.setDisplayValue (Core::AttackTimeDisplay, ms);

        for (auto& s : states)
            s.setAttackTime (ms);
    }

    void setRelease (double v) noexcept
    {
        const auto ms = sanitise (v);
        core.setDisplayValue (Core::ReleaseTimeDisplay, ms);

        for (auto& s : states)
            s.setReleaseTime (ms);
    }

    // Works beside the notes without touching the held keys. Both write the same target, so the
    // latest change wins: a gate switched off here closes the envelope even while a key is held.
    void setGate (double v) noexcept
    {
        core.setDisplayValue (Core::GateDisplay, v);
        applyGate (v);
    }

    void setAttackCurve (double v) noexcept
    {
        // The limit keeps the blend weights in State::tick between 0 and 1. Despite the name, the
        // curve shapes the release as well, since tick applies it in both directions.
        const auto c = juce::jlimit (0.0f, 1.0f, sanitise (v));
        core.setDisplayValue (Core::CurveDisplay, c);

        for (auto& s : states)
            s.curve = c;
    }

    void createParameters (parameter::data::List& list)
    {
        // 100 ms in the middle of the knob
        const auto skew = std::log (0.5) / std::log (100.0 / 1000.0);

        // The skew is about 0.301: 100 ms is a tenth of the range, and 0.1 to the power 0.301
        // gives 0.5.
        parameter::data a ("Attack", { 0.0, 1000.0, 0.1, skew }, 10.0);
        a.converter = "Time";
        a.callback = parameter::ParameterCallback::forMember<simple_ar, &simple_ar::setAttack> (this);
        list.add (std::move (a));

        parameter::data r ("Release", { 0.0, 1000.0, 0.1, skew }, 10.0);
        r.converter = "Time";
        r.callback = parameter::ParameterCallback::forMember<simple_ar, &simple_ar::setRelease> (this);
        list.add (std::move (r));

        parameter::data g ("Gate", { 0.0, 1.0, 1.0 }, 0.0);
        g.valueNames = { "Off", "On" };
        g.callback = parameter::ParameterCallback::forMember<simple_ar, &simple_ar::setGate> (this);
        list.add (std::move (g));

        parameter::data c ("AttackCurve", { 0.0, 1.0 }, 0.0);
        c.callback = parameter::ParameterCallback::forMember<simple_ar, &simple_ar::setAttackCurve> (this);
        c.converter = "NormalizedPercentage";
        list.add (std::move (c));
    }

    Core& getCore() noexcept                                { return core; }
    VoiceData<State, NV>& getStates() noexcept              { return states; }

private:
    static float sanitise (double v) noexcept
    {
        auto f = (float) v;
        orvo::FloatSanitizers::sanitizeFloatNumber (f);
        return f;
    }

    // An open gate counts even after the attack has settled, when active is already false. The
    // running flag would not do here, because only tick updates it and it lags behind a gate
    // change.
    static bool isActive (const State& s) noexcept          { return s.targetValue == 1.0f || s.active; }

    void applyGate (double g) noexcept
    {
        // The polyphonic form relies on this range covering just the rendered voice during a note
        // event; otherwise one note would open or close the others.
        for (auto& s : states)
            s.setGate (g);
    }

    void outputStep (State& s, bool wasActive) noexcept
    {
        // Sends the last computed output, so after a whole block the value is that of its end, not
        // an average or a peak.
        sendEnvelopeOutputs (outputs, s.lastValue, wasActive, isActive (s));
    }

    // Serves the display only and holds one set of values for the whole node; the sounding
    // envelopes live in states.
    Core core;
    VoiceData<State, NV> states;
};

} // namespace lattix::envelope
