#pragma once

#include "lattix/core/VoiceIndexHandler.h"
#include "lattix/core/hosts/FactoryBase.h"
#include "engine/modules/routing/GlobalRoutingManager.h"
#include "engine/modules/stretch/DllBoundaryTempoSyncer.h"

#include <array>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace nettest
{

/** The threads on which hosted test networks were destroyed, for checks that no network dies
    on the audio thread.
*/
struct NetworkLifetimes
{
    static std::atomic<int>& numAlive()                     { static std::atomic<int> n { 0 }; return n; }
    /** The runtime sources the hosted networks hold, summed over all of them. */
    static std::atomic<int>& numRuntimeSources()            { static std::atomic<int> n { 0 }; return n; }

    /** The records the hosted networks hold, in the order they were offered (message thread). */
    static std::vector<orvo::runtime_target::connection>& heldRuntimeConnections()
    {
        static std::vector<orvo::runtime_target::connection> held;
        return held;
    }

    static std::atomic<juce::Thread::ThreadID>& lastDestroyingThread()
    {
        static std::atomic<juce::Thread::ThreadID> t { nullptr };
        return t;
    }

    /** Called on the creating thread whenever a host builds a network, when set: lets a test
        hold a network change in the middle of its run.
    */
    static std::atomic<void (*)()>& creationHook()
    {
        static std::atomic<void (*)()> hook { nullptr };
        return hook;
    }
};

/** A compiled-network stand-in: multiplies its channels by its first parameter, counts its
    events and, when polyphonic, keeps one gain per voice.
*/
template <int NumChannels, bool Poly>
struct HostedGain
{
    static constexpr bool isPolyphonic = Poly;
    static constexpr int numChannels = NumChannels;
    static constexpr bool hasTail = false;
    static constexpr bool canBeSuspended = true;
    static constexpr bool isProcessingOrvoEvent = true;
    static constexpr bool isNormalisedModulation = true;
    static juce::String getDescription()                    { return "a hosted gain"; }

    HostedGain()                                            { ++NetworkLifetimes::numAlive(); }
    ~HostedGain()
    {
        --NetworkLifetimes::numAlive();
        NetworkLifetimes::lastDestroyingThread().store (juce::Thread::getCurrentThreadId());
    }

    void prepare (lattix::PrepareSpecs s)                   { specs = s; ++numPrepares; }
    void reset()                                            { ++numResets; }

    void process (lattix::BlockData& d)
    {
        for (int c = 0; c < d.numChannels; ++c)
            juce::FloatVectorOperations::multiply (d.channels[c], gain, d.numSamples);

        numEvents += d.numEvents;
    }

    void processMonoFrame (float& s)                        { s = gain; }
    void processStereoFrame (float& l, float& r)            { l *= gain; r *= gain; }
    void handleOrvoEvent (orvo::OrvoEvent&)                 { ++numEvents; }
    bool handleModulation (double&)                         { return false; }

    void connectToRuntimeTarget (bool add, const orvo::runtime_target::connection& c)
    {
        NetworkLifetimes::numRuntimeSources() += add ? 1 : -1;
        auto& held = NetworkLifetimes::heldRuntimeConnections();

        if (add)
            held.push_back (c);
        else
            for (auto it = held.begin(); it != held.end(); ++it)
                if (it->source == c.source)
                {
                    held.erase (it);
                    break;
                }
    }

    void createParameters (lattix::parameter::data::List& l)
    {
        lattix::parameter::data p (parameterName, lattix::ParameterRange (0.0, 1.0), 0.5);
        p.callback = lattix::parameter::ParameterCallback::forMember<HostedGain, &HostedGain::setGain> (this);
        l.add (p);

        lattix::parameter::data q ("Freq-Hz", lattix::ParameterRange (20.0, 20000.0), 1000.0);
        l.add (q);
    }

    void setGain (double g) noexcept                        { gain = (float) g; }

    inline static juce::String parameterName { "Gain" };

    float gain = 1.0f;
    lattix::PrepareSpecs specs;
    int numPrepares = 0, numResets = 0, numEvents = 0;
};

/** A gain whose second parameter bends both halves of its range around the middle. */
struct SymmetricRangeGain  : public HostedGain<2, false>
{
    void createParameters (lattix::parameter::data::List& l)
    {
        HostedGain::createParameters (l);
        l.getReference (1).range.skew = 0.3;
        l.getReference (1).range.symmetricSkew = true;
        l.getReference (1).range.checkIfIdentity();
    }
};

/** A gain that counts the blocks it was asked to process while a preparation of it was still
    running: a preparation takes a while, as a real network's allocation does.
*/
struct PrepareWatchGain  : public HostedGain<2, false>
{
    void prepare (lattix::PrepareSpecs s)
    {
        preparing = true;
        std::this_thread::sleep_for (std::chrono::microseconds (200));

        if (auto& hook = whilePreparing())
            hook();

        HostedGain::prepare (s);
        preparing = false;
    }

    void process (lattix::BlockData& d)
    {
        if (preparing.load())
            ++processedWhilePreparing();

        HostedGain::process (d);
    }

    static std::atomic<int>& processedWhilePreparing()      { static std::atomic<int> n { 0 }; return n; }

    /** Called inside every preparation when set: a test holds a preparation open with it. */
    static std::function<void()>& whilePreparing()          { static std::function<void()> f; return f; }

    std::atomic<bool> preparing { false };
};

/** A gain whose first parameter takes a name the hosts reserve. */
struct ReservedNameGain  : public HostedGain<2, false>
{
    void createParameters (lattix::parameter::data::List& l)
    {
        HostedGain::createParameters (l);
        l.getReference (0).id = reservedName;
    }

    inline static juce::String reservedName { "Bypassed" };
};

/** A one-channel gain that writes its gain into every value instead of multiplying: a
    modulation network with a constant output. Polyphonic: each voice keeps its own value,
    which the voice's note number sets (note / 128) when it starts.
*/
struct HostedValue  : public HostedGain<1, true>
{
    void prepare (lattix::PrepareSpecs s)                   { HostedGain::prepare (s); handler = s.voiceIndex; }

    void process (lattix::BlockData& d)
    {
        for (int c = 0; c < d.numChannels; ++c)
            juce::FloatVectorOperations::fill (d.channels[c], currentValue(), d.numSamples);
    }

    void processMonoFrame (float& s)                        { s = currentValue(); }

    void handleOrvoEvent (orvo::OrvoEvent& e)
    {
        HostedGain::handleOrvoEvent (e);

        if (e.isNoteOn() && handler != nullptr && juce::isPositiveAndBelow (handler->getVoiceIndex(), 256))
            voiceValues[(size_t) handler->getVoiceIndex()] = (float) e.getNoteNumber() / 128.0f;
    }

    /** Its one parameter is "Value": "Gain" is a reserved id of the generator host. */
    void createParameters (lattix::parameter::data::List& l)
    {
        lattix::parameter::data p ("Value", lattix::ParameterRange (0.0, 1.0), 0.5);
        p.callback = lattix::parameter::ParameterCallback::forMember<HostedValue, &HostedValue::setValue> (this);
        l.add (p);
    }

    void setValue (double v) noexcept                       { gain = (float) v; }

    float currentValue() const noexcept
    {
        const auto v = handler != nullptr ? handler->getVoiceIndex() : -1;
        return juce::isPositiveAndBelow (v, 256) ? voiceValues[(size_t) v] : gain;
    }

    lattix::VoiceIndexHandler* handler = nullptr;
    std::array<float, 256> voiceValues {};
};

/** A stereo gain that declares two tables and one audio file and records what reaches it. */
struct HostedData  : public HostedGain<2, false>
{
    static constexpr int numTables = 2;
    static constexpr int numAudioFiles = 1;

    void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* o, int index)
    {
        received.push_back ({ t, o, index });
    }

    struct Received
    {
        kurn::ExternalData::DataType type;
        orvo::ComplexDataUIBase* object;
        int index;
    };

    std::vector<Received> received;
};

/** A stereo source that writes its level into every sample. The level (0 to 4) is the first
    modulation slot, which a host's chains drive in sub-blocks of 32 samples; it records the
    sub-block lengths and levels it was called with.
*/
struct ModulatedLevel  : public HostedGain<2, true>
{
    void loadParameterProperties (lattix::modulation::ParameterProperties& p)
    {
        p.initFromList ({ { 0, lattix::modulation::ParameterProperties::Combined, 0, 0 } });
        p.setModulationBlockSize (32);
    }

    void process (lattix::BlockData& d)
    {
        for (int c = 0; c < d.numChannels; ++c)
            juce::FloatVectorOperations::fill (d.channels[c], gain, d.numSamples);

        largestBlock = juce::jmax (largestBlock, d.numSamples);
        numEvents += d.numEvents;
    }

    void createParameters (lattix::parameter::data::List& l)
    {
        lattix::parameter::data p ("Level", lattix::ParameterRange (0.0, 4.0), 1.0);
        p.converter = "Decibel";
        p.callback = lattix::parameter::ParameterCallback::forMember<ModulatedLevel, &ModulatedLevel::setLevel> (this);
        l.add (p);
    }

    void setLevel (double l) noexcept                       { gain = (float) l; }

    int largestBlock = 0;
};

/** A stereo gain that, like the public modulation and event-data nodes, takes the record and
    the routing manager its host publishes through the tempo syncer: each new gain goes into
    the record, and each note-on writes the gain into the event's first event-data slot.
*/
struct PublicValue  : public HostedGain<2, false>
{
    void prepare (lattix::PrepareSpecs s)
    {
        HostedGain::prepare (s);

        if (auto* syncer = s.voiceIndex != nullptr ? s.voiceIndex->getTempoSyncer() : nullptr)
        {
            record = syncer->getModValue();
            manager = syncer->getRoutingManager();
        }
    }

    void handleOrvoEvent (orvo::OrvoEvent& e)
    {
        HostedGain::handleOrvoEvent (e);

        if (e.isNoteOn() && manager != nullptr)
            manager->setEventData (e.getEventId(), 0, (double) gain);
    }

    void createParameters (lattix::parameter::data::List& l)
    {
        lattix::parameter::data p ("Value", lattix::ParameterRange (0.0, 1.0), 0.0);
        p.callback = lattix::parameter::ParameterCallback::forMember<PublicValue, &PublicValue::setValue> (this);
        l.add (p);
    }

    void setValue (double v) noexcept
    {
        gain = (float) v;

        if (record != nullptr)
        {
            record->value = gain;
            record->changed = 1;
        }
    }

    kurn::Types::DllBoundaryTempoSyncer::ModValue* record = nullptr;
    lattix::routing::GlobalRoutingManager* manager = nullptr;
};

/** A stereo gain that follows the host's tempo through the relay its specs carry. */
struct TempoGain  : public HostedGain<2, false>,
                    public orvo::TempoListener
{
    ~TempoGain() override
    {
        if (syncer != nullptr)
            syncer->deregisterItem (this);
    }

    void prepare (lattix::PrepareSpecs s)
    {
        HostedGain::prepare (s);

        // a swap between hosts prepares the node again with the other host's relay
        auto* newSyncer = s.voiceIndex != nullptr ? s.voiceIndex->getTempoSyncer() : nullptr;

        if (newSyncer != syncer)
        {
            if (syncer != nullptr)
                syncer->deregisterItem (this);

            if ((syncer = newSyncer) != nullptr)
            {
                syncer->registerItem (this);
                tempo = syncer->getTempo();
            }
        }
    }

    void onTempoChange (double bpm) override                { tempo = bpm; }

    kurn::Types::DllBoundaryTempoSyncer* syncer = nullptr;
    double tempo = 0.0;
};

/** A polyphonic stereo gain with one gain per voice, as the node library's per-voice data
    keeps it: a gain set while a voice renders reaches that voice only, one set in the
    all-voices scope (or outside a voice) reaches them all.
*/
struct VoiceGains  : public HostedGain<2, true>
{
    static constexpr int numVoices = 256;

    VoiceGains()
    {
        for (auto& g : gains)
            g.store (1.0f);
    }

    void prepare (lattix::PrepareSpecs s)                   { HostedGain::prepare (s); handler = s.voiceIndex; }

    void process (lattix::BlockData& d)
    {
        const auto v = lattix::VoiceIndexHandler::computeVoiceIndex<numVoices> (handler);
        const auto g = v >= 0 ? gains[(size_t) v].load() : 1.0f;

        for (int c = 0; c < d.numChannels; ++c)
            juce::FloatVectorOperations::multiply (d.channels[c], g, d.numSamples);
    }

    void createParameters (lattix::parameter::data::List& l)
    {
        lattix::parameter::data p ("Gain", lattix::ParameterRange (0.0, 1.0), 1.0);
        p.callback = lattix::parameter::ParameterCallback::forMember<VoiceGains, &VoiceGains::setVoiceGain> (this);
        l.add (p);
    }

    void setVoiceGain (double g) noexcept
    {
        const auto v = lattix::VoiceIndexHandler::computeVoiceIndex<numVoices> (handler);

        for (int i = 0; i < numVoices; ++i)
            if (v < 0 || v == i)
                gains[(size_t) i].store ((float) g);
    }

    lattix::VoiceIndexHandler* handler = nullptr;
    std::array<std::atomic<float>, numVoices> gains;
};

/** The test build of the compiled networks: "stereo_gain", "mono_gain", "reserved",
    "mono_value", "stereo_value" (the same value network on two channels), "with_data",
    "modulated_level", "tempo_gain", "public_value", "voice_gains", "symmetric_range" and "prepare_watch".
*/
class TestNetworkFactory  : public lattix::dll::FactoryBase
{
public:
    static juce::StringArray getIds()                       { return { "stereo_gain", "mono_gain", "reserved", "mono_value", "stereo_value", "with_data", "modulated_level", "tempo_gain", "public_value", "voice_gains", "symmetric_range", "prepare_watch" }; }

    int getNumNodes() const override                        { return getIds().size(); }
    juce::String getId (int index) const override           { return getIds()[index]; }

    bool initOpaqueNode (lattix::OpaqueNode* n, int index, bool polyphonic) override
    {
        if (auto* hook = NetworkLifetimes::creationHook().load())
            hook();

        switch (index)
        {
            case 0: if (polyphonic) n->create<HostedGain<2, true>>(); else n->create<HostedGain<2, false>>(); break;
            case 1: n->create<HostedGain<1, false>>(); break;
            case 2: n->create<ReservedNameGain>(); break;
            case 3: n->create<HostedValue>(); break;
            case 4: n->create<HostedValue>(); n->numChannels = 2; break;
            case 5: n->create<HostedData>(); break;
            case 6: n->create<ModulatedLevel>(); break;
            case 7: n->create<TempoGain>(); break;
            case 8: n->create<PublicValue>(); break;
            case 9: n->create<VoiceGains>(); break;
            case 10: n->create<SymmetricRangeGain>(); break;
            case 11: n->create<PrepareWatchGain>(); break;
            default: return false;
        }

        n->hasTail = index == 0;
        return true;
    }

    int getNumDataObjects (int index, int dataType) const override
    {
        return index == 5 ? (dataType == 0 ? HostedData::numTables : (dataType == 2 ? HostedData::numAudioFiles : 0)) : 0;
    }

    int getWrapperType (int) const override                 { return 0; }
    int getHash (int) const override                        { return -1; }
    lattix::Error getError() const override                 { return {}; }
    void clearError() override                              {}
    bool isThirdPartyNode (int) const override              { return false; }
    void deInitOpaqueNode (lattix::OpaqueNode*) override    {}

    static std::unique_ptr<lattix::dll::FactoryBase> create()  { return std::make_unique<TestNetworkFactory>(); }

    /** Makes every host created from now on use this factory. */
    static void install()                                   { lattix::dll::FactoryBase::registerCompiledNetworkFactory (&create); }
};

} // namespace nettest
