/*
 * Computes a cyclic ramp per voice from a count of quarter notes that advances sample by sample.
 * The tempo hooks, the parameter setters and prepare write into the voice states; step, which the
 * process methods call for each sample, first applies a pending tempo and then moves the position.
 * The last value stays in the state, where handleModulation and the display read it. With more
 * than one voice, a note-on also ties its voice to the musical position of the note.
 */
#pragma once

#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/foundation/runtime_target/NodeTraitRegistry.h"
#include "engine/foundation/tempo/TempoSyncer.h"
#include "engine/main_controller/tempo/TempoListener.h"
#include "engine/modules/stretch/DllBoundaryTempoSyncer.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/VoiceIndexHandler.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/control/ControlNodeBases.h"
#include "lattix/nodes/core/ModulationPlot.h"
#include "lattix/nodes/voices/VoiceData.h"

#include <atomic>
#include <cmath>

namespace lattix::core
{

/** A ramp from 0 to 1 that follows the host's musical position: one cycle per note value of
    its "Tempo" times its "Multiplier". It runs while the transport plays and holds (or shows
    0 or 1) while it stops; it reports its value as modulation and may add it to the first
    channel. The tempo hooks only leave a pending tempo, which the audio thread turns into a
    step before its next sample. Audio-thread code neither allocates nor locks.
*/
template <int NV, int unused = 1>
struct clock_ramp  : public polyphonic_base,
                     public orvo::TempoListener
{
    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = true;
    static constexpr bool isNormalisedModulation = true;
    static constexpr bool hasTail = false;
    static constexpr int numDisplayBuffers = 1;

    static juce::Identifier getStaticId()       { return "clock_ramp"; }
    static juce::String getDescription()        { return "Creates a ramp signal that is synced to the ORVO clock"; }

    clock_ramp() : polyphonic_base (getStaticId())
    {
        NodeTraitRegistry::addNodeToTrait (getStaticId(), "IsProcessingOrvoEvent");
        NodeTraitRegistry::addNodeToTrait (getStaticId(), "UseRingBuffer");
    }

    ~clock_ramp() override
    {
        // syncer is set only together with the registration. It has to outlive this node, and
        // without this call it would keep a pointer to a destroyed listener.
        if (syncer != nullptr)
            syncer->deregisterItem (this);
    }

    void prepare (PrepareSpecs specs) noexcept
    {
        sampleRate = specs.sampleRate;
        handler = specs.voiceIndex;
        states.prepare (specs.voiceIndex);

        // registration happens once; later prepares only change the rate
        if (syncer == nullptr && handler != nullptr && handler->getTempoSyncer() != nullptr)
        {
            // The sample rate and the states have to be set up before this, since both hooks write
            // to the states and onTempoChange copies the rate. Calling the hooks by hand picks up
            // the tempo and transport that already hold, instead of waiting for the next change.
            syncer = handler->getTempoSyncer();
            syncer->registerItem (this);
            onTempoChange (syncer->getTempo());
            onTransportChange (syncer->isPlaying(), syncer->getPosition());
        }

        // The increment depends on the sample rate, so step has to recompute it even if the tempo
        // is the same.
        for (auto& s : states.getAll())
        {
            s.pendingTempo = bpm;
            s.pendingSampleRate = sampleRate;
        }
    }

    // Clears only the reported value. The position and offset stay, so a playing ramp returns to
    // its musical place with the next sample.
    void reset() noexcept
    {
        for (auto& s : states)
            s.values[0] = 0.0f;
    }

    void handleOrvoEvent (orvo::OrvoEvent& e) noexcept
    {
        if constexpr (NV > 1)
        {
            if (! e.isNoteOn() || handler == nullptr)
                return;

            const auto voice = states.computeVoiceIndex();

            if (voice < 0)
                return;

            displayedVoice = voice;
            auto& s = states.get();
            // The voice counts from zero on top of the note's position, so its ramp joins the
            // cycle where the host is. With one cycle per quarter, a note at 5.25 quarters starts
            // near 0.25, not at 0.
            s.resyncOffset = getPositionAt (e.getTimeStamp());
            s.position = 0.0;
        }
        else
        {
            juce::ignoreUnused (e);
        }
    }

    bool handleModulation (double& v) noexcept
    {
        // Gives the value after the last processed sample and returns true on each call, whether
        // or not the value changed.
        v = (double) states.get().getOutput();
        return true;
    }

    void process (BlockData& d) noexcept
    {
        auto& s = states.get();

        if (d.numChannels > 0)
        {
            auto* ch = d.channels[0];

            // step runs even when gain is 0, because it also advances the ramp that is sent as
            // modulation.
            for (int i = 0; i < d.numSamples; ++i)
                ch[i] += step (s) * gain;
        }
        else
        {
            // Without channels the ramp still has to advance by the length of the block.
            for (int i = 0; i < d.numSamples; ++i)
                step (s);
        }

        showOnDisplay (s, d.numSamples);
    }

    void processMonoFrame (float& x) noexcept
    {
        auto& s = states.get();
        x += step (s) * gain;
        showOnDisplay (s, 1);
    }

    void processStereoFrame (float& l, float&) noexcept     { processMonoFrame (l); }

    void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* data, int)
    {
        if (t != kurn::ExternalData::DataType::DisplayBuffer)
            return;

        auto* rb = dynamic_cast<orvo::SimpleRingBuffer*> (data);

        // The buffer is configured before it is published; the release store pairs with the
        // acquire load in showOnDisplay. Null or data of another type stores null, which stops the
        // display writes.
        if (rb != nullptr)
            showAsModulationPlot (*rb);

        display.store (rb, std::memory_order_release);
    }

    //==============================================================================
    void onTempoChange (double newTempo) override
    {
        bpm = newTempo;

        for (auto& s : states.getAll())
        {
            // The increments are left alone here: a non-zero pendingSampleRate is the request that
            // step looks for.
            s.pendingTempo = newTempo;
            s.pendingSampleRate = sampleRate;
        }
    }

    void onTransportChange (bool isPlaying, double ppqPosition) override
    {
        // A stop changes only this flag, which freezes the position. A start resyncs, so the
        // frozen position is replaced by the host's.
        for (auto& s : states.getAll())
            s.playing = isPlaying;

        if (isPlaying)
            onResync (ppqPosition);
    }

    void onResync (double ppqPosition) override
    {
        for (auto& s : states.getAll())
        {
            s.resyncOffset = ppqPosition;
            s.position = 0.0;
        }
    }

    //==============================================================================
    void setTempo (double v) noexcept
    {
        // A fractional index is cut, not rounded. The check for finite values comes first because
        // a NaN has no valid conversion to int.
        const auto index = std::isfinite (v) ? (int) juce::jlimit (0.0, (double) (orvo::TempoSyncer::numTempos - 1), v)
                                             : orvo::TempoSyncer::quarterIndex;

        for (auto& s : states)
        {
            s.tempoIndex = index;
            // cyclesPerQuarter is worked out only when step finds a request, so without these two
            // writes the new index would have no effect.
            s.pendingTempo = bpm;
            s.pendingSampleRate = sampleRate;
        }
    }

    void setMultiplier (double v) noexcept
    {
        // The lower limit of 1 keeps a zero multiplier out of the division in step. Fractions such
        // as 2.5 are kept.
        const auto m = std::isfinite (v) ? juce::jlimit (1.0, 16.0, v) : 1.0;

        for (auto& s : states)
        {
            s.multiplier = m;
            s.pendingTempo = bpm;
            s.pendingSampleRate = sampleRate;
        }
    }

    void setAddToSignal (double v) noexcept     { gain = v > 0.5 ? 1.0f : 0.0f; }

    void setUpdateMode (double v) noexcept
    {
        for (auto& s : states)
            s.continuous = v < 0.5;
    }

    void setInactive (double v) noexcept
    {
        const auto mode = std::isfinite (v) ? (int) juce::jlimit (0.0, 2.0, v) : 0;

        for (auto& s : states)
            s.inactiveMode = mode;
    }

    void createParameters (parameter::data::List& list)
    {
        parameter::data tempo ("Tempo", { 0.0, (double) (orvo::TempoSyncer::numTempos - 1), 1.0 }, (double) orvo::TempoSyncer::quarterIndex);
        tempo.valueNames = orvo::TempoSyncer::getTempoNames();
        tempo.callback = parameter::ParameterCallback::forMember<clock_ramp, &clock_ramp::setTempo> (this);
        list.add (std::move (tempo));

        parameter::data multiplier ("Multiplier", { 1.0, 16.0, 1.0 }, 1.0);
        multiplier.callback = parameter::ParameterCallback::forMember<clock_ramp, &clock_ramp::setMultiplier> (this);
        list.add (std::move (multiplier));

        parameter::data add ("AddToSignal", { 0.0, 1.0, 1.0 }, 0.0);
        add.valueNames = { "No", "Yes" };
        add.callback = parameter::ParameterCallback::forMember<clock_ramp, &clock_ramp::setAddToSignal> (this);
        list.add (std::move (add));

        // The default of 1 agrees with continuous = false in a fresh State.
        parameter::data mode ("UpdateMode", { 0.0, 1.0, 1.0 }, 1.0);
        mode.valueNames = { "Continuous", "Synced" };
        mode.callback = parameter::ParameterCallback::forMember<clock_ramp, &clock_ramp::setUpdateMode> (this);
        list.add (std::move (mode));

        parameter::data inactive ("Inactive", { 0.0, 2.0, 1.0 }, 0.0);
        // The order of the names has to match the order of State::values, which the chosen number
        // indexes.
        inactive.valueNames = { "Current", "Zero", "One" };
        inactive.callback = parameter::ParameterCallback::forMember<clock_ramp, &clock_ramp::setInactive> (this);
        list.add (std::move (inactive));
    }

private:
    struct State
    {
        // Index 0 holds the live ramp value; the other two are constants that inactiveMode can
        // pick while the transport is stopped.
        float values[3] = { 0.0f, 0.0f, 1.0f };
        bool playing = false, continuous = false;
        // resyncOffset is in quarters. position counts quarters since the last resync in synced
        // mode, but cycles in continuous mode.
        double quarterIncrement = 0.0, position = 0.0, resyncOffset = 0.0;
        int tempoIndex = orvo::TempoSyncer::quarterIndex;
        double multiplier = 1.0;
        int inactiveMode = 0;
        double cyclesPerQuarter = 1.0;
        double pendingTempo = 0.0, pendingSampleRate = 0.0;

        float getOutput() const noexcept     { return playing ? values[0] : values[juce::jlimit (0, 2, inactiveMode)]; }
    };

    /** The musical position at a timestamp of this block: the syncer's position source when
        one is bound, else its position.
    */
    double getPositionAt (int timestamp) const noexcept
    {
        if (syncer == nullptr)
            return 0.0;

        // Without a position source the timestamp is ignored, so a note's place within the block
        // has no effect on its offset.
        return syncer->hasQuarterFunction() ? syncer->getQuartersSince (timestamp) : syncer->getPosition();
    }

    static float step (State& s) noexcept
    {
        // Requests are taken even while stopped, so the rates are already right when playback
        // starts. Clearing pendingSampleRate limits the work to once per request.
        if (s.pendingSampleRate != 0.0)
        {
            const auto samplesPerQuarter = orvo::TempoSyncer::getTempoInSamples (s.pendingTempo, s.pendingSampleRate, orvo::TempoSyncer::quarterIndex);
            s.quarterIncrement = samplesPerQuarter > 0.0 ? 1.0 / samplesPerQuarter : 0.0;
            // A tempo factor of 0.5 with a multiplier of 4 gives 1 / (0.5 * 4) = 0.5 cycles per
            // quarter, so one ramp lasts two quarters. In the line above, a length of 0 or less
            // gives an increment of 0 and the ramp stands still.
            s.cyclesPerQuarter = 1.0 / ((double) orvo::TempoSyncer::getTempoFactor (s.tempoIndex) * s.multiplier);
            s.pendingTempo = 0.0;
            s.pendingSampleRate = 0.0;
        }

        if (! s.playing)
            return s.getOutput();

        float value;

        if (s.continuous)
        {
            // Cycles are summed at the rate of the moment, so a new tempo value or multiplier
            // changes the speed from here on but does not rescale the cycles already summed. Only
            // the offset is rescaled.
            s.position += s.quarterIncrement * s.cyclesPerQuarter;
            value = (float) (s.position + s.resyncOffset * s.cyclesPerQuarter);
        }
        else
        {
            // Quarters are summed and the whole position is rescaled, which ties the ramp to the
            // host's grid. An offset of 5 quarters, a position of 0.5 and 0.5 cycles per quarter
            // give 2.75, so the output is 0.75. After a change of note value the ramp can jump to
            // its new place.
            s.position += s.quarterIncrement;
            value = (float) (s.position + s.resyncOffset) * (float) s.cyclesPerQuarter;
        }

        // floor, unlike a cast to int, also wraps negative positions upwards: -0.25 becomes 0.75.
        s.values[0] = value - std::floor (value);
        return s.values[0];
    }

    void showOnDisplay (const State& s, int numSamples) noexcept
    {
        // All voices share one buffer, so only the voice started last writes to it; otherwise
        // their ramps would be mixed in the plot.
        if constexpr (NV > 1)
            if (states.computeVoiceIndex() != displayedVoice)
                return;

        // the buffer skips the write itself while its lock is taken
        if (auto* rb = display.load (std::memory_order_acquire))
            rb->write ((double) s.getOutput(), numSamples);
    }

    float gain = 0.0f;
    // Holds until a syncer reports its tempo. The setters pass it on with their requests, as step
    // clears the pending copy.
    double bpm = 120.0;
    double sampleRate = 44100.0;
    kurn::Types::DllBoundaryTempoSyncer* syncer = nullptr;
    VoiceIndexHandler* handler = nullptr;
    int displayedVoice = 0;
    VoiceData<State, NV> states;
    std::atomic<orvo::SimpleRingBuffer*> display { nullptr };
};

} // namespace lattix::core
