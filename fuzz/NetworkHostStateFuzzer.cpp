// Feeds arbitrary bytes to the restore of the compiled-network hosts' state, as a preset or a
// host's saved state brings it. The first byte picks the host type; the rest is read as a
// binary value tree (by the engine's guarded reader, as presets are) and restored into a new
// host of that type, which then processes a block, handles events and stores its state again.
// The stored "Network" may name a network the factory has or any other text; parameter keys
// and values are whatever the tree holds.
#include "fuzz/FuzzController.h"
#include "fuzz/SilentMessageWindows.h"
#include "fuzz/StateRestoreHarness.h"
#include "lattix/core/hosts/HardcodedEnvelopeModulator.h"
#include "lattix/core/hosts/HardcodedMasterFX.h"
#include "lattix/core/hosts/HardcodedPolyphonicFX.h"
#include "lattix/core/hosts/HardcodedSynthesiser.h"
#include "lattix/core/hosts/HardcodedTimeVariantModulator.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace
{
    using namespace orvo;
    using fuzzing::StateRestoreHarness;

    /** A network that multiplies its channels by its "Level" and writes it into a frame. */
    template <int NumChannels>
    struct LevelNetwork
    {
        static constexpr int numChannels = NumChannels;
        static constexpr bool isPolyphonic = false;
        static constexpr bool isProcessingOrvoEvent = true;
        static constexpr bool isNormalisedModulation = true;
        static juce::String getDescription()                { return "level"; }

        void prepare (lattix::PrepareSpecs) {}
        void reset() {}

        // Scales the block in place and takes the channel count from the block, not from
        // NumChannels, so both instantiations run the same loop. At a level of 0.5 a sample of 0.8
        // becomes 0.4.
        void process (lattix::BlockData& d)
        {
            for (int c = 0; c < d.numChannels; ++c)
                juce::FloatVectorOperations::multiply (d.channels[c], level, d.numSamples);
        }

        // The mono frame is overwritten, not scaled: whatever it held, it leaves as the level,
        // which gives a modulator built on this network a value even from silent input. The stereo
        // frame is multiplied, as a block is.
        void processMonoFrame (float& s)                    { s = level; }
        void processStereoFrame (float& l, float& r)        { l *= level; r *= level; }
        void handleOrvoEvent (OrvoEvent&) {}
        bool handleModulation (double&)                     { return false; }

        void createParameters (lattix::parameter::data::List& l)
        {
            // The callback is bound to this object, so a change of "Level" acts on this instance's
            // gain alone. "Freq-Hz" gets no callback here: its value belongs to the parameter list
            // and never touches the sound.
            lattix::parameter::data p ("Level", lattix::ParameterRange (0.0, 1.0), 0.5);
            p.callback = lattix::parameter::ParameterCallback::forMember<LevelNetwork, &LevelNetwork::setLevel> (this);
            l.add (p);
            l.add (lattix::parameter::data ("Freq-Hz", lattix::ParameterRange (20.0, 20000.0), 1000.0));
        }

        // Nothing is clamped here. A value outside 0 to 1 goes into the multiplication unless the
        // caller has limited it.
        void setLevel (double v) noexcept                   { level = (float) v; }

        // Starts at 1.0, not at the parameter's default of 0.5, so blocks pass unchanged until
        // setLevel() is first called.
        float level = 1.0f;
    };

    // Offers the hosts two networks: index 0 is "stereo" with two channels, index 1 is "mono" with
    // one. The count, the ids and initOpaqueNode() have to agree, so a further network needs a
    // change in all three.
    struct FuzzNetworks  : public lattix::dll::FactoryBase
    {
        int getNumNodes() const override                    { return 2; }
        juce::String getId (int index) const override       { return index == 0 ? "stereo" : (index == 1 ? "mono" : ""); }

        // An index outside 0 and 1 returns false and leaves the node as it was passed in.
        bool initOpaqueNode (lattix::OpaqueNode* n, int index, bool) override
        {
            if (index == 0)      n->create<LevelNetwork<2>>();
            else if (index == 1) n->create<LevelNetwork<1>>();
            else                 return false;

            return true;
        }

        int getNumDataObjects (int, int) const override     { return 0; }
        int getWrapperType (int) const override             { return 0; }
        int getHash (int) const override                    { return -1; }
        lattix::Error getError() const override             { return {}; }
        void clearError() override                          {}
        bool isThirdPartyNode (int) const override          { return false; }
        void deInitOpaqueNode (lattix::OpaqueNode*) override {}

        // Registered by its address in Session. Each call makes a new factory that the caller
        // owns.
        static std::unique_ptr<lattix::dll::FactoryBase> create()  { return std::make_unique<FuzzNetworks>(); }
    };

    // Has to match the switch in Session::create(). Raised to 6 without a new case, type 5 would
    // fall to the default and be a second synthesiser.
    constexpr int numTypes = 5;
    // Used both to prepare the hosts and to size the buffers in play(), so no host is asked for
    // more samples than it was prepared for.
    constexpr int blockSize = 64;

    struct Session
    {
        Session()
        {
            // Members are built before this body runs, so JUCE and the controller exist by now.
            // Hosts come only from create(), hence after the networks are registered.
            lattix::dll::FactoryBase::registerCompiledNetworkFactory (&FuzzNetworks::create);
        }

        // Returns a new, prepared host that the caller owns, so nothing restored into one host is
        // carried over in the next one's members. The default case takes type 4 and any other
        // number, which keeps p from being null at prepareToPlay().
        std::unique_ptr<Processor> create (int type)
        {
            std::unique_ptr<Processor> p;

            switch (type)
            {
                case 0:  p = std::make_unique<HardcodedMasterFX> (&controller, "Host"); break;
                case 1:  p = std::make_unique<HardcodedPolyphonicFX> (&controller, "Host", 8); break;
                case 2:  p = std::make_unique<HardcodedTimeVariantModulator> (&controller, "Host", 0); break;
                case 3:  p = std::make_unique<HardcodedEnvelopeModulator> (&controller, "Host", 8, 0); break;
                default: p = std::make_unique<HardcodedSynthesiser> (&controller, "Host", 8); break;
            }

            p->prepareToPlay (44100.0, blockSize);
            return p;
        }

        // Declared before the controller so that JUCE is initialised first; members are built in
        // the order of their declaration.
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        fuzzing::FuzzController controller;
    };

    Session& getSession()
    {
        // Made on the first call, shared by all inputs and never deleted, so no destructor of the
        // controller or of JUCE's initialiser runs among the statics at exit.
        static auto* session = new Session();
        return *session;
    }

    /** Runs the host's audio side once with whatever the restore left. */
    void play (Processor& p)
    {
        juce::AudioSampleBuffer buffer (2, blockSize);
        // A new AudioSampleBuffer holds undefined samples; clearing it makes runs of the same
        // input repeatable.
        buffer.clear();

        // The branches below read events[0] and events[1], so the harness has to supply at least
        // two events.
        const auto& events = StateRestoreHarness::getEvents();

        if (auto* fx = dynamic_cast<HardcodedMasterFX*> (&p))
        {
            fx->applyEffect (buffer, 0, blockSize);
        }
        else if (auto* poly = dynamic_cast<HardcodedPolyphonicFX*> (&p))
        {
            // Voice 0 is started with the first event before the loop, which then sends that same
            // event again along with the others.
            poly->startVoiceInChains (0, events[0]);

            for (auto e : events)
                poly->handleEvent (e);

            poly->processVoice (0, buffer, 0, blockSize);
        }
        else if (auto* tv = dynamic_cast<HardcodedTimeVariantModulator*> (&p))
        {
            // The modulator is handed a pointer to memory it does not own, so the vector has to
            // outlive calculateBlock(). It starts as 64 zeros.
            std::vector<float> values (blockSize);
            tv->setValueBufferToRefer (values.data(), blockSize);
            tv->handleEvent (events[1]);
            tv->calculateBlock (0, blockSize);
        }
        else if (auto* env = dynamic_cast<HardcodedEnvelopeModulator*> (&p))
        {
            std::vector<float> values (blockSize);
            env->setValueBufferToRefer (values.data(), blockSize);

            for (auto e : events)
                env->handleEvent (e);

            // Unlike the polyphonic effect above, the envelope sees all events first; voice 0 is
            // then started and made current before its block is calculated.
            env->startVoice (0);
            env->setCurrentVoice (0);
            env->calculateBlock (0, blockSize);
        }
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    auto& session = getSession();
    // Comes before the first host is made, since a window waiting for an answer would stall the
    // run.
    orvo::fuzzing::answerMessageWindowsSilently();

    StateRestoreHarness::writeSeeds (*argc, *argv, numTypes, [&] (int type) { return session.create (type); },
                                     [] (Processor& p, int type)
    {
        // Selects a network before the seed is written, so the stored state has one to name. The
        // two modulators, types 2 and 3, take the one-channel network and the rest the stereo one.
        // A host that is not a HardcodedSwappableEffect stays as created.
        if (auto* host = dynamic_cast<HardcodedSwappableEffect*> (&p))
            host->setEffect (type == 2 || type == 3 ? "mono" : "stereo", true);
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& session = getSession();
    return StateRestoreHarness::restoreAndPlay (data, size, numTypes, [&] (int type) { return session.create (type); }, play);
}
