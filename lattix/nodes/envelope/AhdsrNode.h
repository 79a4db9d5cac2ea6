/*
 * Runs one envelope state per voice against a single core that holds the shared settings.
 * Parameter calls write the core and, where needed, refresh what the states derive from it; note
 * events and the Gate parameter both end in applyGate(), which moves the states to their next
 * stage. The process calls then advance the current state, scale the audio by it, hand its last
 * value and its activity to the outputs and pass a position to the display buffer from time to
 * time. prepare() comes before processing, as it passes on the voice index and the sample rate.
 */
#pragma once

#include "engine/foundation/dsp/FloatSanitizers.h"
#include "engine/modules/modulators/ahdsr_base.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "lattix/core/MotherNode.h"
#include "lattix/core/NodeBase.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/core/parameter/dynamic_list.h"
#include "lattix/nodes/envelope/ApplyEnvelope.h"
#include "lattix/nodes/envelope/EnvelopeBase.h"
#include "lattix/nodes/voices/VoiceData.h"

namespace lattix::envelope
{

/** The AHDSR envelope node on the engine's shared envelope core: multiplies its signal by the
    envelope, sends the envelope to its "CV" output and its activity to its "Gate" output, and
    shows its settings and position on a display buffer. The 256-voice form keeps one core state
    per voice and opens and closes each voice with its own notes; the one-voice form follows the
    held keys (and the sustain pedal), or restarts at every note with "Retrigger".

    Two or more channels are processed as frames of the first two (one envelope value per
    frame); further channels are left alone. Audio-thread code neither allocates nor locks.
*/
template <int NV, typename ParameterType = parameter::dynamic_list>
struct ahdsr  : public pimpl::envelope_base<ParameterType>
{
    using envelope_base = pimpl::envelope_base<ParameterType>;
    using envelope_base::keys;
    using envelope_base::outputs;
    using envelope_base::handleKeyEvent;

    using Core = pimpl::ahdsr_base;
    using State = Core::state_base;

    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = true;
    static constexpr bool isNormalisedModulation = false;
    static constexpr int numDisplayBuffers = 1;

    // These are parameter indexes, and setParameter() also uses them as indexes into the core's
    // display values, so their order matters there. Core::Attack, Core::Release and
    // Core::Retrigger are stages of the envelope and must keep their prefix.
    enum Parameters { Attack = 0, AttackLevel, Hold, Decay, Sustain, Release, AttackCurve, Retrigger, Gate, numParameters };

    static juce::Identifier getStaticId()       { return "ahdsr"; }
    static juce::String getDescription()        { return "The AHDSR envelope from ORVO"; }

    ahdsr()
    {
        // Every state points to the core inside this object, so the node has to stay at the
        // address where it was built. getAll() is used so that no voice is left without its core.
        for (auto& s : states.getAll())
            s.envelope = &core;
    }

    /** Binds the two outputs ("CV", "Gate") to the owning node. */
    void initialise (NodeBase* node)
    {
        envelope_base::initialise (node);
    }

    void prepare (PrepareSpecs specs) noexcept
    {
        states.prepare (specs.voiceIndex);
        core.setSampleRate (specs.sampleRate);
        sampleRate = specs.sampleRate;

        // Without a valid block size and rate the division is skipped and the earlier period
        // stays.
        if (specs.blockSize > 0 && specs.sampleRate > 0.0)
        {
            // At least 1, because displayStep() takes its counter modulo this period.
            updatePeriod = juce::jmax (1, juce::roundToInt (specs.sampleRate / (double) specs.blockSize / refreshRate));
            sampleCounter = 0;
        }

        // The coefficients are renewed only after the core has its new sample rate, so that they
        // are worked out for that rate.
        for (auto& s : states)
        {
            s.updateAttackCoefficients();
            s.updateDecayCoefficients();
            s.updateReleaseCoefficients();
        }
    }

    void reset() noexcept
    {
        keys.reset();

        for (auto& s : states)
        {
            s.currentState = Core::Idle;
            s.currentValue = 0.0f;
            s.active = false;
        }

        // Only the one-voice form reports the reset to its outputs, with the gate going to 0
        // before the envelope value. The polyphonic form leaves them as they are, since all its
        // voices share the same outputs.
        if constexpr (NV == 1)
        {
            outputs.call (1, 0.0);
            outputs.call (0, 0.0);
        }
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
            // Read before the key handling, which must run for every event to keep the held keys
            // up to date, even if this note restarts the envelope anyway.
            const bool retrig = e.isNoteOn() && core.retrigger;
            bool gate = false;
            const bool changed = handleKeyEvent (e, gate);

            // A note-on that leaves the key gate unchanged still restarts the envelope when
            // retriggering is on; without it, only a change of the key gate gets through.
            if (changed || retrig)
                applyGate (gate || retrig ? 1.0 : 0.0);
        }
    }

    // The envelope leaves through the outputs in outputStep(), so there is no modulation value to
    // report here.
    bool handleModulation (double&) noexcept    { return false; }

    void process (BlockData& d) noexcept
    {
        if (d.numChannels < 1)
            return;

        auto& s = states.get();
        // Taken before rendering, because the envelope may start or end within the block and
        // outputStep() needs the activity on both sides.
        const auto wasActive = s.currentState != Core::Idle;

        applyBlock (d, s);

        // Called once per block, so the outputs get the value after the last sample; the frame
        // methods below call it for every frame.
        outputStep (s, wasActive);
        displayStep (s, d.numSamples);
    }

    void processMonoFrame (float& x) noexcept
    {
        auto& s = states.get();
        const auto wasActive = s.currentState != Core::Idle;
        x *= s.tick();
        outputStep (s, wasActive);
        displayStep (s, 1);
    }

    void processStereoFrame (float& l, float& r) noexcept
    {
        auto& s = states.get();
        const auto wasActive = s.currentState != Core::Idle;
        // One tick serves both channels. A second one would advance the envelope twice per frame.
        const auto v = s.tick();
        l *= v;
        r *= v;
        outputStep (s, wasActive);
        displayStep (s, 1);
    }

    void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* data, int)
    {
        if (t == kurn::ExternalData::DataType::DisplayBuffer)
            core.setDisplayBuffer (data);
    }

    //==============================================================================
    template <int P>
    void setParameter (double value) noexcept
    {
        auto v = (float) value;
        // Done first, so that the display and the core work with the same cleaned value.
        orvo::FloatSanitizers::sanitizeFloatNumber (v);

        // Levels are shown in decibels, the other parameters as they are. Only the displayed copy
        // of a level is limited to 0..1 here. Relaxed order is enough for a single number that no
        // other data depends on.
        core.displayValues[P].store (P == AttackLevel || P == Sustain ? Core::levelToDisplayDecibels (juce::jlimit (0.0f, 1.0f, v)) : v,
                                     std::memory_order_relaxed);
        core.sendDisplayValueChange (P);

        if constexpr (P == Attack)
        {
            core.setAttackTime (v);
            // The states get the time as the core stored it, not the raw argument, so both agree
            // whatever the setter did to it. Decay and Release work the same way.
            for (auto& s : states) s.applyAttackTime (core.attack);
        }
        else if constexpr (P == AttackLevel)
        {
            core.attackLevel = v;
            for (auto& s : states) { s.attackLevel = v; s.updateAttackCoefficients(); }
        }
        else if constexpr (P == Hold)
        {
            core.setHoldTime (v);
        }
        else if constexpr (P == Decay)
        {
            core.setDecayTime (v);
            for (auto& s : states) s.applyDecayTime (core.decay);
        }
        else if constexpr (P == Sustain)
        {
            core.setSustainLevel (v);
            for (auto& s : states) { s.updateAttackCoefficients(); s.updateDecayCoefficients(); }
        }
        else if constexpr (P == Release)
        {
            core.setReleaseTime (v);
            for (auto& s : states) s.applyReleaseTime (core.release);
        }
        else if constexpr (P == AttackCurve)
        {
            core.setAttackCurve (v);
            for (auto& s : states) s.updateAttackCoefficients();
        }
        else if constexpr (P == Retrigger)
        {
            core.retrigger = v > 0.5f;
        }
        else
        {
            applyGate ((double) v);
        }
    }

    void createParameters (parameter::data::List& list)
    {
        // The last argument is the exponent that maps 300 of 10000 to one half: 0.03 to the power
        // of about 0.198 is 0.5.
        const auto timeRange = ParameterRange (0.0, 10000.0, 0.1, (double) (float) (std::log (0.5) / std::log (300.0 / 10000.0)));

        // Keep these calls in the order of the Parameters enum: add() passes the index to the
        // callback but not to the list entry, so an entry's place in the list follows from the
        // order of the calls alone.
        add<Attack> (list, "Attack", timeRange, 10.0, "Time");
        add<AttackLevel> (list, "AttackLevel", {}, 1.0, "NormalizedPercentage");
        add<Hold> (list, "Hold", timeRange, 20.0, "Time");
        add<Decay> (list, "Decay", timeRange, 300.0, "Time");
        add<Sustain> (list, "Sustain", {}, 0.5, "NormalizedPercentage");
        add<Release> (list, "Release", timeRange, 20.0, "Time");
        add<AttackCurve> (list, "AttackCurve", {}, 0.5, "NormalizedPercentage");
        add<Retrigger> (list, "Retrigger", ParameterRange (0.0, 1.0, 1.0), 0.0, "", { "Off", "On" });
        add<Gate> (list, "Gate", ParameterRange (0.0, 1.0, 1.0), 0.0, "", { "Off", "On" });
    }

    Core& getCore() noexcept                                { return core; }
    VoiceData<State, NV>& getStates() noexcept              { return states; }
    int getUpdatePeriod() const noexcept                    { return updatePeriod; }
    int getNumHeldKeys() const noexcept                     { return keys.numHeldKeys; }

private:
    template <int P>
    void add (parameter::data::List& list, const char* name, ParameterRange r, double defaultValue,
              const char* converter = "", juce::StringArray names = {})
    {
        parameter::data p (name, r, defaultValue);
        // The callback holds a plain pointer to this node and leads to setParameter() for P, so it
        // must not be called after the node is gone.
        p.callback = { this, &parameter::staticCallback<ahdsr, P> };
        p.converter = converter;
        p.valueNames = names;
        list.add (p);
    }

    /** Opens (above 0.5) or closes every voice in scope. */
    void applyGate (double g) noexcept
    {
        for (auto& s : states)
        {
            const auto idle = s.currentState == Core::Idle;

            if (g > 0.5)
            {
                s.startCounter = 0;

                // An idle voice starts its attack from zero. A sounding one goes through the
                // retrigger stage and keeps its current value at this point, which avoids a jump
                // in level here.
                if (idle)
                {
                    s.currentValue = 0.0f;
                    s.currentState = Core::Attack;
                }
                else
                {
                    s.currentState = Core::Retrigger;
                }
            }
            else if (! idle)
            {
                // Closing an idle voice does nothing; otherwise a note-off without a sounding
                // envelope would start a release.
                s.currentState = Core::Release;
            }
        }

        // A single display value serves all voices and shows the latest gate.
        core.displayValues[Core::GateDisplay].store (g > 0.5 ? 1.0f : 0.0f, std::memory_order_relaxed);
    }

    /** Like applyEnvelope(), but the long steady stages (sustain, decay) are rendered in runs
        without a call per sample, as the engine's envelope modulator renders them.
    */
    static void applyBlock (BlockData& d, State& s) noexcept
    {
        // The envelope is rendered into a small stack buffer, so blocks of any length need no
        // allocation: 150 samples are done as 64, 64 and 22.
        constexpr int chunkSize = 64;
        float values[chunkSize];
        auto* l = d.channels[0];
        auto* r = d.numChannels > 1 ? d.channels[1] : nullptr;

        for (int start = 0; start < d.numSamples; start += chunkSize)
        {
            const auto num = juce::jmin (chunkSize, d.numSamples - start);

            for (int i = 0; i < num;)
            {
                // Returns how many samples it rendered; at 0 a normal tick fills one sample and
                // may change the stage. Each pass thus moves on by at least one sample and the
                // loop ends.
                if (const auto n = s.tickSteadyStage (values + i, num - i); n > 0)
                    i += n;
                else
                    values[i++] = s.tick();
            }

            juce::FloatVectorOperations::multiply (l + start, values, num);

            // Uses the values already rendered for the first channel, so both get the same
            // envelope and the state advances only once.
            if (r != nullptr)
                juce::FloatVectorOperations::multiply (r + start, values, num);
        }
    }

    void outputStep (State& s, bool wasActive) noexcept
    {
        sendEnvelopeOutputs (outputs, s.currentValue, wasActive, s.currentState != Core::Idle);
    }

    void displayStep (State& s, int numSamples) noexcept
    {
        sampleCounter += numSamples;

        if (sampleCounter >= updatePeriod)
        {
            sampleCounter %= updatePeriod;

            if (auto* rb = core.getDisplayBuffer())
            {
                // The time within a stage restarts when a display update first sees the new stage,
                // so it counts from that update and not from the exact sample of the change.
                if (s.currentState != lastShownState)
                {
                    elapsedSamples = 0;
                    lastShownState = s.currentState;
                }

                // Elapsed samples become milliseconds: 4410 samples at 44100 Hz are 100.
                rb->setDisplayedValue (s.getDisplayPosition ((float) ((double) elapsedSamples * 1000.0 / sampleRate)));
            }
        }

        // Added after the update, so the position shown doesn't include the current block.
        elapsedSamples += numSamples;
    }

    // Declared before the states that point to it, so it is destroyed after them.
    Core core;
    double sampleRate = 44100.0;
    double refreshRate = 30.0;
    int updatePeriod = 1, sampleCounter = 0;
    int lastShownState = Core::Idle, elapsedSamples = 0;
    VoiceData<State, NV> states;
};

} // namespace lattix::envelope
