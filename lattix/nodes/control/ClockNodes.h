/*
 * Control nodes that turn the host's tempo and transport, or a count of samples, into modulation
 * values. The tempo, transport and position nodes register with the tempo syncer at the first
 * prepare that finds one; syncer callbacks and parameter setters then update a stored value, and
 * handleModulation reports it when it differs from what the voice last sent. The timer counts
 * samples in its process calls instead, takes a value from its logic object at each tick and
 * raises a flag that handleModulation clears.
 */
#pragma once

#include "engine/foundation/runtime_target/NodeTraitRegistry.h"
#include "engine/foundation/tempo/TempoSyncer.h"
#include "engine/main_controller/tempo/TempoListener.h"
#include "engine/modules/stretch/DllBoundaryTempoSyncer.h"
#include "lattix/core/DspNetwork.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/control/ControlNodeBases.h"
#include "lattix/nodes/control/OptionalKurnSource.h"
#include "lattix/nodes/properties/NodeProperty.h"
#include "lattix/nodes/voices/VoiceData.h"

#include <atomic>
#include <cmath>
#include <cstdint>

namespace lattix::control
{

/** The note-value parameter of the tempo nodes: the 19 names of the tempo table. */
inline parameter::data makeTempoParameter (double defaultIndex)
{
    // The indices run from 0 to numTempos - 1, so the last of the 19 names has index 18, and the
    // step of 1 keeps the parameter on whole table entries.
    parameter::data d ("Tempo", ParameterRange (0.0, (double) orvo::TempoSyncer::numTempos - 1.0, 1.0), defaultIndex);
    d.valueNames = orvo::TempoSyncer::getTempoNames();
    return d;
}

//==============================================================================
/** A node that listens to the network's tempo syncer: registered once, at its first prepare
    (and told the syncer's tempo and transport at once), and removed when it goes.
*/
struct clock_base  : public mothernode,
                     public orvo::TempoListener
{
    explicit clock_base (const juce::Identifier& id)
    {
        NodeTraitRegistry::addNodeToTrait (id, "OutsideSignalPath");
    }

    ~clock_base() override
    {
        // The syncer was given a pointer to this listener, so it is taken back before the object
        // goes. The syncer is called here and must therefore outlive the nodes registered with it.
        if (syncer != nullptr)
            syncer->deregisterItem (this);
    }

    // Runs at each prepare, but a syncer that is already set ends the call, so the node is not
    // registered twice. Without a voice index or a syncer nothing is stored, and the next prepare
    // tries again.
    void registerWithSyncer (const PrepareSpecs& specs)
    {
        if (syncer != nullptr || specs.voiceIndex == nullptr || specs.voiceIndex->getTempoSyncer() == nullptr)
            return;

        syncer = specs.voiceIndex->getTempoSyncer();
        syncer->registerItem (this);
        // These two calls deliver the state that already holds, so a node prepared while the host
        // is playing need not wait for the next change to learn of it.
        onTempoChange (syncer->getTempo());
        onTransportChange (syncer->isPlaying(), syncer->getPosition());
    }

    // Not owned. Null until a prepare finds a syncer, and not replaced after that.
    kurn::Types::DllBoundaryTempoSyncer* syncer = nullptr;
};

/** Sends its current value once per change and voice. */
template <typename T, int NV>
struct transport_base  : public clock_base
{
    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;
    static constexpr bool hasTail = false;

    using clock_base::clock_base;

    void prepare (PrepareSpecs specs)
    {
        registerWithSyncer (specs);
        lastValue.prepare (specs.voiceIndex);
    }

    // Audio and events play no part here: derived nodes write currentValue from the syncer's
    // callbacks, and handleModulation passes it on. As reset does nothing, it doesn't make a voice
    // send its value again.
    void reset() noexcept                               {}
    void process (BlockData&) noexcept                  {}
    void processMonoFrame (float&) noexcept             {}
    void processStereoFrame (float&, float&) noexcept   {}
    void handleOrvoEvent (orvo::OrvoEvent&) noexcept    {}

    // Compares the shared value with the one this voice sent last. If the transport starts while
    // two voices are sounding, each of them gets true once and then false until the next change.
    // When it returns false, v is left as it was.
    bool handleModulation (double& v) noexcept
    {
        auto& last = lastValue.get();
        const T now = currentValue;

        if (now == last)
            return false;

        last = now;
        v = (double) now;
        return true;
    }

    // Kept per voice, while currentValue is shared, so that one voice picking up a change doesn't
    // hide it from the others.
    VoiceData<T, NV> lastValue;
    T currentValue {};
};

/** 1 while the host's transport plays, 0 while it is stopped. */
template <int NV>
struct transport  : public transport_base<bool, NV>,
                    public polyphonic_base
{
    static juce::Identifier getStaticId()       { return "transport"; }
    static juce::String getDescription()        { return "Sends a modulation signal when the transport state changes"; }

    transport() : transport_base<bool, NV> (getStaticId()), polyphonic_base (getStaticId()) {}

    void onTransportChange (bool isPlaying, double) override    { this->currentValue = isPlaying; }

    void createParameters (parameter::data::List&) {}
};

/** The play position inside a tempo-synced period (0 to 1), sent when the transport starts or
    the host resynchronises; it does not follow the running position.
*/
template <int NV>
struct ppq  : public transport_base<double, NV>,
              public polyphonic_base
{
    static juce::Identifier getStaticId()       { return "ppq"; }
    static juce::String getDescription()        { return "Sends a modulation signal with the playback position in quarters when the clock starts."; }

    ppq() : transport_base<double, NV> (getStaticId()), polyphonic_base (getStaticId()) {}

    void onTransportChange (bool isPlaying, double position) override
    {
        // Stopping keeps the last position and value, so it sends nothing by itself.
        if (! isPlaying)
            return;

        ppqPosition = position;
        updateValue();
    }

    void onResync (double position) override
    {
        ppqPosition = position;
        updateValue();
    }

    void setTempo (double v) noexcept
    {
        // The limits are applied before the cast because converting a double outside the range of
        // int is undefined. NaN and infinity select the quarter.
        tempoIndex = std::isfinite (v) ? (int) juce::jlimit (-1.0, 1000.0, v) : orvo::TempoSyncer::quarterIndex;
        updatePeriod();
        updateValue();
    }

    void setMultiplier (double v) noexcept
    {
        // The finite check comes first since jlimit lets NaN through: its comparisons with NaN are
        // all false. The setter accepts up to 64, more than the 16 the parameter's range offers.
        multiplier = std::isfinite (v) ? juce::jlimit (1.0, 64.0, v) : 1.0;
        // The period has to be updated before the value, which is computed from it.
        updatePeriod();
        updateValue();
    }

    void createParameters (parameter::data::List& list)
    {
        auto t = makeTempoParameter ((double) orvo::TempoSyncer::quarterIndex);
        t.callback = parameter::ParameterCallback::forMember<ppq, &ppq::setTempo> (this);
        list.add (t);

        parameter::data m ("Multiplier", ParameterRange (1.0, 16.0, 1.0), 1.0);
        m.callback = parameter::ParameterCallback::forMember<ppq, &ppq::setMultiplier> (this);
        list.add (m);
    }

    double getPeriod() const noexcept           { return period; }

private:
    void updatePeriod() noexcept
    {
        period = (double) orvo::TempoSyncer::getTempoFactor (tempoIndex) * multiplier;

        // A period of 0 would make updateValue produce NaN. NaN never equals itself, so
        // handleModulation would then report a change at each call.
        if (period == 0.0)
            period = 1.0;
    }

    void updateValue() noexcept
    {
        // The remainder within the period, as a fraction of it: position 5.5 in a period of 4
        // leaves 1.5 and gives 0.375.
        this->currentValue = std::fmod (ppqPosition, period) / period;
    }

    // The position at the last start or resync. The setters reuse it, so moving "Tempo" or
    // "Multiplier" maps the same position into the new period and can send a value without any
    // transport event.
    double ppqPosition = 0.0;
    int tempoIndex = orvo::TempoSyncer::quarterIndex;
    double multiplier = 1.0;
    double period = 1.0;
};

//==============================================================================
/** The duration of a note value at the host's tempo, in milliseconds. */
struct tempo_sync_base
{
    struct Record
    {
        double currentTempoMs = 500.0;
        // What handleModulation sent last. It starts at 0, so a duration of 0 counts as already
        // sent until another one has gone out.
        double lastTempoMs = 0.0;
        bool enabled = false;
        double unsyncedTime = 0.0;
        double multiplier = 1.0;
        int tempoIndex = 8;
        double bpm = 120.0;

        void recompute() noexcept
        {
            // A quarter at 120 BPM lasts 500 ms, so a multiplier of 3 gives 1500. With sync off,
            // the unsynced time is used as it is and the multiplier has no effect.
            currentTempoMs = enabled ? (double) orvo::TempoSyncer::getTempoInMilliseconds (bpm, tempoIndex) * multiplier
                                     : unsyncedTime;
        }
    };

    // Clearing the master reference turns weak references to this object into null, so that a
    // display holding one can tell that the node has gone.
    virtual ~tempo_sync_base() { masterReference.clear(); }

    /** A copy of the first voice's record, for the display. */
    virtual Record getUIData() = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (tempo_sync_base)
};

// Keeps all its settings in one record per voice, so voices can differ in tempo, multiplier and
// sync. It handles its own registration with the syncer instead of using clock_base, and follows
// only the tempo, not the transport.
template <int NV>
struct tempo_sync  : public tempo_sync_base,
                     public orvo::TempoListener,
                     public polyphonic_base,
                     public pimpl::no_mod_normalisation
{
    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;
    static constexpr bool hasTail = false;

    static juce::Identifier getStaticId()       { return "tempo_sync"; }
    static juce::String getDescription()        { return "Sends the tempo duration as modulation signal"; }

    tempo_sync()
        : polyphonic_base (getStaticId()),
          pimpl::no_mod_normalisation (getStaticId(), {})
    {
        NodeTraitRegistry::addNodeToTrait (getStaticId(), "IsProcessingOrvoEvent");
        NodeTraitRegistry::addNodeToTrait (getStaticId(), "OutsideSignalPath");
    }

    ~tempo_sync() override
    {
        if (syncer != nullptr)
            syncer->deregisterItem (this);
    }

    void prepare (PrepareSpecs specs)
    {
        // Registers once, however often prepare runs, and takes over the current tempo at once,
        // because the syncer's callback would only report the next change.
        if (syncer == nullptr && specs.voiceIndex != nullptr && specs.voiceIndex->getTempoSyncer() != nullptr)
        {
            syncer = specs.voiceIndex->getTempoSyncer();
            syncer->registerItem (this);
            onTempoChange (syncer->getTempo());
        }

        records.prepare (specs.voiceIndex);
    }

    void reset() noexcept                               {}
    void process (BlockData&) noexcept                  {}
    void processMonoFrame (float&) noexcept             {}
    void processStereoFrame (float&, float&) noexcept   {}
    void handleOrvoEvent (orvo::OrvoEvent&) noexcept    {}

    void onTempoChange (double bpm) override
    {
        for (auto& r : records)
        {
            r.bpm = bpm;
            r.recompute();
        }
    }

    bool handleModulation (double& v) noexcept
    {
        // With a negative voice index the method leaves before it touches lastTempoMs, so a
        // pending change is still reported when a voice asks for it.
        if constexpr (NV > 1)
            if (records.computeVoiceIndex() < 0)
                return false;

        auto& r = records.get();

        // An exact comparison is enough: recomputing from unchanged inputs gives the same number,
        // so a setter called again with the same value sends nothing.
        if (r.currentTempoMs == r.lastTempoMs)
            return false;

        r.lastTempoMs = r.currentTempoMs;
        v = r.currentTempoMs;
        return true;
    }

    // The common path of the four setters. Field is a pointer to a member, such as
    // &Record::multiplier, and recompute follows each write directly so that currentTempoMs
    // matches its inputs.
    template <auto Field, typename V>
    void setField (V value) noexcept
    {
        for (auto& r : records)
        {
            r.*Field = value;
            r.recompute();
        }
    }

    // Limits to the 19 table entries and drops the fraction, so 7.9 selects index 7. NaN and
    // infinity give index 5.
    void setTempo (double v) noexcept           { setField<&Record::tempoIndex> (std::isfinite (v) ? (int) juce::jlimit (0.0, 18.0, v) : 5); }
    // Infinity gives 1 like NaN, not the upper limit: the finite check comes before jmin. A finite
    // 40 becomes 32.
    void setMultiplier (double v) noexcept      { setField<&Record::multiplier> (! std::isfinite (v) || v < 1.0 ? 1.0 : juce::jmin (32.0, v)); }
    void setEnabled (double v) noexcept         { setField<&Record::enabled> (v > 0.5); }
    void setUnsyncedTime (double v) noexcept    { setField<&Record::unsyncedTime> (std::isfinite (v) ? v : 0.0); }

    void createParameters (parameter::data::List& list)
    {
        using Self = tempo_sync;

        // unlike the other clock nodes, a fresh node starts at "1/1" with sync off
        auto t = makeTempoParameter (0.0);
        t.callback = parameter::ParameterCallback::forMember<Self, &Self::setTempo> (this);
        list.add (t);

        parameter::data m ("Multiplier", ParameterRange (1.0, 16.0, 1.0), 1.0);
        m.callback = parameter::ParameterCallback::forMember<Self, &Self::setMultiplier> (this);
        list.add (m);

        parameter::data e ("Enabled", ParameterRange (0.0, 1.0, 1.0), 0.0);
        e.callback = parameter::ParameterCallback::forMember<Self, &Self::setEnabled> (this);
        e.valueNames = { "Off", "On" };
        list.add (e);

        parameter::data u ("UnsyncedTime", ParameterRange (0.0, 1000.0, 0.1), 200.0);
        u.callback = parameter::ParameterCallback::forMember<Self, &Self::setUnsyncedTime> (this);
        u.converter = "Time";
        list.add (u);
    }

    Record getUIData() override                 { return records.getFirst(); }

    VoiceData<Record, NV>& getRecords() noexcept    { return records; }

    kurn::Types::DllBoundaryTempoSyncer* syncer = nullptr;

private:
    VoiceData<Record, NV> records;
};

//==============================================================================
/** The value a timer sends at each tick, chosen by the node property "Mode": "Ping" sends 1,
    "Toggle" alternates 1 and 0, "Random" a uniform value in [0, 1), "Custom" 0 (there is no
    per-tick code to run).
*/
struct kurn_timer  : public OptionalKurnSource
{
    // The order must match getModeNames, because the mode is the index of the property's text in
    // that list. A text not in the list gives -1, which getTimerValue handles like Custom by
    // sending 0.
    enum Mode { Ping = 0, Toggle, Random, Custom };

    static juce::StringArray getModeNames()     { return { "Ping", "Toggle", "Random", "Custom" }; }

    juce::Identifier getId() const override     { return "timer"; }

    void initialise (NodeBase* node) override
    {
        owner = node;
        modeProperty.initialise (node);
        modeProperty.setAdditionalCallback ([this] (const juce::Identifier&, const juce::var& v)
        {
            // The property changes on the editing thread while the audio thread toggles the
            // states: their restart waits for the next tick there. The mode and the count of
            // changes share one word, so a tick sees a change whole or not at all.
            const auto newMode = getModeNames().indexOf (v.toString());
            // Only a first guess, so relaxed order will do: if another thread changes the word in
            // between, the exchange below fails and reloads it.
            auto current = modeAndChanges.load (std::memory_order_relaxed);

            // Each retry packs the count anew from the reloaded word, so no change is lost. The
            // release here pairs with the acquire in getTimerValue.
            while (! modeAndChanges.compare_exchange_weak (current, pack (newMode, changesOf (current) + 1),
                                                           std::memory_order_release, std::memory_order_relaxed))
            {}

            // The owner is held weakly and may have been deleted by the time the callback runs.
            if (auto* n = owner.get())
                if (auto* network = n->getRootNetwork())
                    network->getErrorHandler().removeError (n);
        }, true);
    }

    void prepare (VoiceIndexHandler* h) noexcept    { toggleStates.prepare (h); }

    // Toggle states go back to 0 so that the next tick gives 1. The timer's own reset relies on
    // this: it fetches a value straight afterwards and so sends 1 in this mode.
    void reset() noexcept
    {
        if (getMode() == Toggle)
            for (auto& s : toggleStates)
                s = 0.0;
    }

    double getTimerValue() noexcept
    {
        double v = 0.0;
        // Loaded once, so that the restart check and the switch below work with the same mode even
        // if the property changes in between.
        const auto current = modeAndChanges.load (std::memory_order_acquire);

        // Counting changes catches what comparing modes would miss: going from Toggle to Ping and
        // back between two ticks leaves the mode equal but the count two higher, and the states
        // still restart.
        if (changesOf (current) != changesSeen)
        {
            changesSeen = changesOf (current);

            for (auto& s : toggleStates.getAll())
                s = 0.0;
        }

        switch (modeOf (current))
        {
            case Ping:      v = 1.0; break;
            case Toggle:
                // Starting from 0, successive ticks give 1, 0, 1 and so on.
                for (auto& s : toggleStates)
                {
                    s = 1.0 - s;
                    v = s;
                }
                break;
            case Random:    v = (double) generator.nextFloat(); break;
            default:        v = 0.0; break;
        }

        lastValue = v;
        changed = true;
        return v;
    }

    int getMode() const noexcept                { return modeOf (modeAndChanges.load (std::memory_order_acquire)); }

    /** The generator of the "Random" mode; not shared with any other user. */
    juce::Random& getGenerator() noexcept       { return generator; }

    NodePropertyT<juce::String> modeProperty { "Mode", juce::String ("Ping") };

private:
    // the mode in the low half, the number of changes in the high half
    static uint64_t pack (int m, uint32_t changes) noexcept     { return ((uint64_t) changes << 32) | (uint32_t) m; }
    // Narrowing to 32 bits drops the count, and the signed cast brings back negative modes: -1 is
    // packed as 0xFFFFFFFF and read as -1. The unsigned cast in pack likewise keeps the sign bits
    // out of the count.
    static int modeOf (uint64_t w) noexcept                     { return (int) (int32_t) (uint32_t) w; }
    static uint32_t changesOf (uint64_t w) noexcept             { return (uint32_t) (w >> 32); }

    juce::WeakReference<NodeBase> owner;
    std::atomic<uint64_t> modeAndChanges { pack (Ping, 0) };
    // A plain integer, used only by getTimerValue, whose calls therefore must not overlap.
    uint32_t changesSeen = 0;
    // Sized for 256 voices whatever the timer's NV is, because this type is not a template and
    // serves both forms.
    VoiceData<double, 256> toggleStates;
    double lastValue = 0.0;
    bool changed = false;

    // its own: the shared generator is used by other threads at the same time
    juce::Random generator;
};

/** The state every timer form shares: the logic that picks the value it sends and the
    sample rate its interval is counted in.
*/
template <typename Logic>
struct timer_base  : public mothernode
{
protected:
    Logic logic;
    // Stands in until prepare brings a rate above 0.
    double sampleRate = 44100.0;
};

/** Sends a value every "Interval" milliseconds per voice while "Active"; switching it on or
    off and a reset send one value at once and restart the count.
*/
template <int NV, typename Logic = kurn_timer>
struct timer  : public timer_base<Logic>,
                public polyphonic_base,
                public pimpl::templated_mode
{
    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = true;
    static constexpr bool hasTail = false;

    static juce::Identifier getStaticId()       { return "timer"; }
    static juce::String getDescription()        { return "Create a periodic modulation signal if active"; }

    struct Record
    {
        bool active = false;
        int samplesBetweenCallbacks = 22050;
        // Counts down only while the timer is active. After a tick it can be 0 or negative, and
        // then the next process call ticks again.
        int samplesLeft = 22050;
        // 1 while a value waits to be fetched by handleModulation. A second tick before that
        // overwrites the value, so only the latest is sent.
        int changed = 0;
        float value = 0.0f;
    };

    timer()
        : polyphonic_base (getStaticId()),
          pimpl::templated_mode (getStaticId(), "timer_logic")
    {
        NodeTraitRegistry::addNodeToTrait (getStaticId(), "TemplateArgumentIsPolyphonic");
        NodeTraitRegistry::addNodeToTrait (getStaticId(), "IsOptionalKurnNode");
    }

    void initialise (NodeBase* node)            { logic.initialise (node); }

    void prepare (PrepareSpecs specs) noexcept
    {
        // A rate of 0 or less is ignored and the previous one stays in use.
        if (specs.sampleRate > 0.0)
            sampleRate = specs.sampleRate;

        logic.prepare (specs.voiceIndex);
        records.prepare (specs.voiceIndex);

        // an interval set before the rate was known counts in samples of the new rate
        const auto samples = intervalToSamples();

        // Only the length of the interval changes. A count already running keeps its samplesLeft
        // until the next tick or reset.
        for (auto& r : records.getAll())
            r.samplesBetweenCallbacks = samples;
    }

    void reset() noexcept
    {
        logic.reset();
        // Fetched once, before the loop, so that the records share one value and a toggle advances
        // by a single step. Inactive records are marked as well and send it too.
        const auto v = (float) logic.getTimerValue();

        for (auto& r : records)
        {
            r.samplesLeft = r.samplesBetweenCallbacks;
            r.value = v;
            r.changed = 1;
        }
    }

    void process (BlockData& d) noexcept        { countDown (d.numSamples); }
    void processMonoFrame (float&) noexcept     { countDown (1); }
    void processStereoFrame (float&, float&) noexcept   { countDown (1); }
    void handleOrvoEvent (orvo::OrvoEvent&) noexcept    {}

    bool handleModulation (double& v) noexcept
    {
        // A flag decides here, not a comparison of values as in the tempo nodes: "Ping" sends 1 at
        // each tick, and equal values in a row must still go out.
        auto& r = records.get();

        if (r.changed == 0)
            return false;

        r.changed = 0;
        v = (double) r.value;
        return true;
    }

    void setActive (double v) noexcept
    {
        const auto on = v > 0.5;
        const auto value = (float) logic.getTimerValue();

        for (auto& r : records)
        {
            // Setting the state a record already has neither restarts its count nor sends
            // anything.
            if (r.active == on)
                continue;

            r.value = value;
            r.active = on;
            r.samplesLeft = r.samplesBetweenCallbacks;
            r.changed = 1;
        }
    }

    void setInterval (double ms) noexcept
    {
        // Negative, infinite and NaN intervals become 0, which ticks once per countDown call.
        intervalMs = std::isfinite (ms) ? juce::jmax (0.0, ms) : 0.0;
        const auto samples = intervalToSamples();

        // The new length applies from the next tick on: with 300 samples left, those still run out
        // before it is added to the count.
        for (auto& r : records)
            r.samplesBetweenCallbacks = samples;
    }

    void createParameters (parameter::data::List& list)
    {
        parameter::data a ("Active", ParameterRange (0.0, 1.0, 1.0), 1.0);
        a.callback = parameter::ParameterCallback::forMember<timer, &timer::setActive> (this);
        a.valueNames = { "Off", "On" };
        list.add (a);

        parameter::data i ("Interval", ParameterRange (0.0, 2000.0, 0.1), 500.0);
        i.callback = parameter::ParameterCallback::forMember<timer, &timer::setInterval> (this);
        i.converter = "Time";
        list.add (i);
    }

    VoiceData<Record, NV>& getRecords() noexcept    { return records; }
    Logic& getLogic() noexcept                      { return logic; }

private:
    // Ticks at most once per call, however many intervals the block spans, so with block
    // processing the block length limits the rate. A single frame counts as one sample.
    void countDown (int numSamples) noexcept
    {
        auto& r = records.get();

        if (! r.active)
            return;

        // With an interval of 1000 and blocks of 512 the count goes 1000, 488, -24. That ticks,
        // and the next count starts at 976, so the average distance stays at 1000.
        r.samplesLeft -= numSamples;

        if (r.samplesLeft <= 0)
        {
            r.value = (float) logic.getTimerValue();
            r.changed = 1;

            // the overshoot carries over, but never more than one interval: an interval far
            // below the block size would otherwise run the count down without end
            r.samplesLeft = juce::jmax (r.samplesLeft + r.samplesBetweenCallbacks, -r.samplesBetweenCallbacks);
        }
    }

    int intervalToSamples() const noexcept
    {
        // 500 ms at 44100 Hz gives 22050 samples, the default in Record. The upper limit keeps the
        // result within int and leaves countDown room to add and subtract without overflow.
        return (int) std::nearbyint (juce::jlimit (0.0, 1.0e9, intervalMs * 0.001 * sampleRate));
    }

    using timer_base<Logic>::logic;
    using timer_base<Logic>::sampleRate;

    // Kept in milliseconds so that prepare can work out the sample count again when the rate
    // changes.
    double intervalMs = 500.0;
    VoiceData<Record, NV> records;
};

} // namespace lattix::control
