// A polyphonic Faust node holds the DSP objects of the voices its host plays, not of all the
// voices it could address: the bytes it owns, the voices against their monophonic twins, and a
// voice index past the made voices.
#include "lattix/core/OpaqueNode.h"
#include "lattix/core/VoiceIndexHandler.h"
#include "lattix/core/hosts/FactoryBase.h"
#include "lattix/core/hosts/HardcodedPolyphonicFX.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "lattix/nodes/faust/FaustEffects.h"
#include "lattix/nodes/faust/FaustStaticWrapper.h"
#include "tests/support/faust/_tinyGain.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace faust_voice_allocation_tests
{
struct TinyMeta { static juce::Identifier getStaticId() { return "tinyGain"; } };

template <int NV> using TinyGain = lattix::faust::faust_static_wrapper<NV, lattix::parameter::empty_list, project::_tinyGain, TinyMeta, 1>;

lattix::PrepareSpecs makeSpecs (double rate, int blockSize, int channels, lattix::VoiceIndexHandler* h)
{
    lattix::PrepareSpecs s;
    s.sampleRate = rate;
    s.blockSize = blockSize;
    s.numChannels = channels;
    s.voiceIndex = h;
    return s;
}

void setParameter (lattix::OpaqueNode& node, const juce::String& name, double value)
{
    for (auto& p : node.createParameters())
        if (p.id == name)
            p.callback.call (value);
}

void render (lattix::OpaqueNode& node, std::vector<float>& samples)
{
    float* ptr = samples.data();
    lattix::BlockData d;
    d.channels = &ptr;
    d.numChannels = 1;
    d.numSamples = (int) samples.size();
    node.process (d);
}

/** The bytes a prepared node of the effect owns: the node object and the DSP objects it made. */
template <typename W>
size_t preparedNodeBytes (int hostVoices)
{
    lattix::VoiceIndexHandler handler (true);
    handler.setNumVoices (hostVoices);
    lattix::OpaqueNode node;
    node.create<W>();
    node.prepare (makeSpecs (44100.0, 512, 2, &handler));
    return sizeof (W) + static_cast<W*> (node.getObjectPtr())->getDspMemoryBytes();
}

TEST (FaustVoiceAllocation, AnEightVoiceHostHoldsEightVoicesOfAHeavyEffect)
{
    struct Case { const char* name; std::function<size_t (int)> bytes; size_t dspSize; };

    const std::vector<Case> cases {
        { "granulator",       preparedNodeBytes<lattix::faust::granulator<256>>,       sizeof (project::_granulator) },
        { "CrossStereoDelay", preparedNodeBytes<lattix::faust::CrossStereoDelay<256>>, sizeof (project::_CrossStereoDelay) },
        { "mp3Reverb",        preparedNodeBytes<lattix::faust::mp3Reverb<256>>,        sizeof (project::_mp3Reverb) },
        { "zitaRev",          preparedNodeBytes<lattix::faust::zitaRev<256>>,          sizeof (project::_zitaRev) },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto eight = c.bytes (8);

        // eight DSP objects and the binding's tables, nowhere near 256 objects
        EXPECT_GE (eight, 8 * c.dspSize);
        EXPECT_LT (eight, 8 * c.dspSize + 64 * 1024);
    }
}

TEST (FaustVoiceAllocation, TheHostsVoiceCountDecidesHowManyVoicesAreMade)
{
    struct Case { int hostVoices; int expected; };

    for (auto c : { Case { 8, 8 }, Case { 1, 1 }, Case { 64, 64 }, Case { 0, 256 }, Case { 1000, 256 } })
    {
        SCOPED_TRACE (c.hostVoices);
        lattix::VoiceIndexHandler handler (true);
        handler.setNumVoices (c.hostVoices);
        lattix::OpaqueNode node;
        node.create<TinyGain<256>>();
        auto& w = *static_cast<TinyGain<256>*> (node.getObjectPtr());
        EXPECT_EQ (w.getNumAllocatedVoices(), 1);     // only the first voice before preparing

        node.prepare (makeSpecs (44100.0, 16, 1, &handler));
        EXPECT_EQ (w.getNumAllocatedVoices(), c.expected);

        for (auto& p : w.ui.parameters)
            for (int v = 0; v < 256; ++v)
                ASSERT_EQ (p->zones[(size_t) v] != nullptr, v < c.expected) << p->label << " " << v;

        // preparing again makes none twice
        node.prepare (makeSpecs (48000.0, 16, 1, &handler));
        EXPECT_EQ (w.getNumAllocatedVoices(), c.expected);
    }
}

// A value set before preparing reaches the voices made later, and one handed over from another
// thread afterwards reaches every made voice; each voice then renders as the monophonic node.
TEST (FaustVoiceAllocation, ConcurrencyEveryMadeVoiceRendersLikeItsMonoTwin)
{
    constexpr int length = 300;
    juce::Random r (7);
    std::vector<float> input ((size_t) length);

    for (auto& x : input)
        x = r.nextFloat() * 2.0f - 1.0f;

    lattix::OpaqueNode mono;
    mono.create<TinyGain<1>>();
    setParameter (mono, "amount", 1.3);
    setParameter (mono, "pole", 0.7);
    mono.prepare (makeSpecs (44100.0, length, 1, nullptr));
    auto expected = input;
    render (mono, expected);

    lattix::VoiceIndexHandler handler (true);
    handler.setNumVoices (8);
    lattix::OpaqueNode poly;
    poly.create<TinyGain<256>>();
    setParameter (poly, "amount", 1.3);
    poly.prepare (makeSpecs (44100.0, length, 1, &handler));

    // from another thread once prepared: it waits for the next render
    std::thread other ([&] { setParameter (poly, "pole", 0.7); });
    other.join();
    auto& w = *static_cast<TinyGain<256>*> (poly.getObjectPtr());

    for (int v = 0; v < 8; ++v)
    {
        SCOPED_TRACE (v);
        handler.setVoiceIndex (v);
        auto out = input;
        render (poly, out);

        for (int i = 0; i < length; ++i)
            ASSERT_NEAR (out[(size_t) i], expected[(size_t) i], 1e-5f) << i;
    }

    handler.setVoiceIndex (-1);
    EXPECT_EQ (w.getNumAllocatedVoices(), 8);
}

TEST (FaustVoiceAllocation, AVoicePastTheMadeOnesTouchesNothing)
{
    lattix::VoiceIndexHandler handler (true);
    handler.setNumVoices (8);
    lattix::OpaqueNode node;
    node.create<TinyGain<256>>();
    node.prepare (makeSpecs (44100.0, 4, 1, &handler));
    setParameter (node, "amount", 1.0);
    setParameter (node, "pole", 0.0);
    auto& w = *static_cast<TinyGain<256>*> (node.getObjectPtr());

    for (int v : { 8, 9, 255, 300 })
    {
        SCOPED_TRACE (v);
        handler.setVoiceIndex (v);

        std::vector<float> block { 0.5f, -0.5f, 0.25f, 1.0f };
        const auto original = block;
        render (node, block);
        EXPECT_EQ (block, original);

        orvo::OrvoEvent on (orvo::OrvoEvent::Type::NoteOn, 64, 100, 1);
        node.handleOrvoEvent (on);
        setParameter (node, "amount", 0.25);
        node.reset();
    }

    // the made voices kept their controls and no gate opened
    handler.setVoiceIndex (-1);

    for (auto& p : w.ui.parameters)
        for (int v = 0; v < 8; ++v)
            ASSERT_FLOAT_EQ (*p->zones[(size_t) v], p->label == "amount" ? 1.0f : (p->label == "pole" ? 0.0f : p->initialValue)) << p->label << " " << v;
}

//==============================================================================
/** The bytes of the heavy effects' DSP objects alive at once, and the most there ever were. */
struct LiveDspBytes
{
    static std::atomic<size_t>& now()           { static std::atomic<size_t> n { 0 }; return n; }
    static std::atomic<size_t>& peak()          { static std::atomic<size_t> n { 0 }; return n; }

    static void add (size_t bytes)
    {
        const auto n = now() += bytes;
        auto p = peak().load();

        while (n > p && ! peak().compare_exchange_weak (p, n)) {}
    }
};

/** A generated class (they are final) run through a counting shell. */
template <typename Dsp>
struct Counted  : public ::faust::dsp
{
    Counted()               { LiveDspBytes::add (sizeof (Dsp)); }
    ~Counted() override     { LiveDspBytes::now() -= sizeof (Dsp); }

    int getNumInputs() override                         { return d->getNumInputs(); }
    int getNumOutputs() override                        { return d->getNumOutputs(); }
    void buildUserInterface (::faust::UI* ui) override  { d->buildUserInterface (ui); }
    int getSampleRate() override                        { return d->getSampleRate(); }
    void init (int rate) override                       { d->init (rate); }
    void instanceInit (int rate) override               { d->instanceInit (rate); }
    void instanceConstants (int rate) override          { d->instanceConstants (rate); }
    void instanceResetUserInterface() override          { d->instanceResetUserInterface(); }
    void instanceClear() override                       { d->instanceClear(); }
    ::faust::dsp* clone() override                      { return d->clone(); }
    void metadata (::faust::Meta* m) override           { d->metadata (m); }
    void compute (int count, float** ins, float** outs) override { d->compute (count, ins, outs); }

    std::unique_ptr<Dsp> d { new Dsp() };
};

/** The two heavy delays as a host's networks, their DSP objects counted. */
struct HeavyFactory  : public lattix::dll::FactoryBase
{
    int getNumNodes() const override                        { return 2; }
    juce::String getId (int index) const override           { return index == 0 ? "granulator" : "CrossStereoDelay"; }

    bool initOpaqueNode (lattix::OpaqueNode* n, int index, bool polyphonic) override
    {
        using namespace lattix::faust;
        using lattix::parameter::empty_list;

        if (! polyphonic)
            return false;

        if (index == 0)
            n->create<faust_static_wrapper<256, empty_list, Counted<project::_granulator>, project::granulatorMetaData, 2>>();
        else
            n->create<faust_static_wrapper<256, empty_list, Counted<project::_CrossStereoDelay>, project::CrossStereoDelayMetaData, 2>>();

        return true;
    }

    int getNumDataObjects (int, int) const override         { return 0; }
    int getWrapperType (int) const override                 { return 0; }
    int getHash (int) const override                        { return -1; }
    lattix::Error getError() const override                 { return {}; }
    void clearError() override                              {}
    bool isThirdPartyNode (int) const override              { return false; }
    void deInitOpaqueNode (lattix::OpaqueNode*) override    {}

    static std::unique_ptr<lattix::dll::FactoryBase> create()  { return std::make_unique<HeavyFactory>(); }
};

TEST (FaustVoiceAllocation, ASwitchOfClassInAnEightVoiceHostNeverHoldsBothClassesVoices)
{
    lattix::dll::FactoryBase::registerCompiledNetworkFactory (&HeavyFactory::create);

    {
        orvo::testing::TestMainController mc;
        orvo::HardcodedPolyphonicFX fx (&mc, "Poly Network", 8);
        fx.prepareToPlay (44100.0, 512);

        ASSERT_TRUE (fx.setEffect ("granulator", false));
        const auto granulatorVoices = 8 * sizeof (project::_granulator);
        const auto delayVoices = 8 * sizeof (project::_CrossStereoDelay);
        EXPECT_EQ (LiveDspBytes::now().load(), granulatorVoices);

        LiveDspBytes::peak() = LiveDspBytes::now().load();
        ASSERT_TRUE (fx.setEffect ("CrossStereoDelay", false));
        EXPECT_EQ (LiveDspBytes::now().load(), delayVoices);

        // the larger of the two, not both: before, the new node was prepared beside the old
        EXPECT_EQ (LiveDspBytes::peak().load(), std::max (granulatorVoices, delayVoices))
            << "peak " << LiveDspBytes::peak().load() << " bytes, both classes " << granulatorVoices + delayVoices;

        // the new network renders a voice
        juce::AudioSampleBuffer voice (2, 512);
        voice.clear();
        fx.processVoice (0, voice, 0, 512);
        EXPECT_TRUE (fx.hasNode());
    }

    EXPECT_EQ (LiveDspBytes::now().load(), 0u);
    lattix::dll::FactoryBase::registerCompiledNetworkFactory (nullptr);
}

// The audio side renders voices while the host switches classes: it meets the old node, no
// node or the new one, never one half made or freed (the sanitizer trees check the rest).
TEST (FaustVoiceAllocation, ConcurrencyVoicesRenderWhileAnEightVoiceHostSwitchesClass)
{
    lattix::dll::FactoryBase::registerCompiledNetworkFactory (&HeavyFactory::create);

    {
        orvo::testing::TestMainController mc;
        orvo::HardcodedPolyphonicFX fx (&mc, "Poly Network", 8);
        fx.prepareToPlay (44100.0, 64);
        ASSERT_TRUE (fx.setEffect ("granulator", false));

        std::atomic<bool> stop { false };
        std::atomic<int> blocks { 0 };

        std::thread audio ([&]
        {
            juce::AudioSampleBuffer voice (2, 64);

            while (! stop.load())
            {
                for (int v = 0; v < 8; ++v)
                {
                    voice.clear();
                    voice.setSample (0, 0, 1.0f);
                    fx.processVoice (v, voice, 0, 64);
                }

                ++blocks;
            }
        });

        for (int i = 0; i < 6; ++i)
        {
            // each switch waits for a block rendered since the last, so the two overlap
            const auto before = blocks.load();
            ASSERT_TRUE (fx.setEffect (i % 2 == 0 ? "CrossStereoDelay" : "granulator", false));
            ASSERT_TRUE (fx.hasNode());

            while (blocks.load() <= before + 1)
                std::this_thread::yield();
        }

        stop = true;
        audio.join();
        EXPECT_EQ (LiveDspBytes::now().load(), 8 * sizeof (project::_granulator));
    }

    EXPECT_EQ (LiveDspBytes::now().load(), 0u);
    lattix::dll::FactoryBase::registerCompiledNetworkFactory (nullptr);
}

// Rapid switches, to the class already there and to an id the factory lacks, while the audio
// side starts, renders and ends voices and asks for the tail: it meets the old node, no node or
// the new one, and the answers it reads never race the change (the sanitizer trees check that).
TEST (FaustVoiceAllocation, ConcurrencyVoicesStartRenderAndEndWhileTheHostSwitchesToTheSameAnUnknownAndAnotherClass)
{
    lattix::dll::FactoryBase::registerCompiledNetworkFactory (&HeavyFactory::create);

    {
        orvo::testing::TestMainController mc;
        orvo::HardcodedPolyphonicFX fx (&mc, "Poly Network", 8);
        fx.prepareToPlay (44100.0, 64);
        ASSERT_TRUE (fx.setEffect ("granulator", false));

        std::atomic<bool> stop { false };
        std::atomic<int> blocks { 0 };
        std::atomic<int> tailAnswers { 0 };

        std::thread audio ([&]
        {
            juce::AudioSampleBuffer voice (2, 64);

            while (! stop.load())
            {
                for (int v = 0; v < 8; ++v)
                {
                    orvo::OrvoEvent on (orvo::OrvoEvent::Type::NoteOn, 60 + v, 100, 1);
                    fx.startVoiceInChains (v, on);
                    voice.clear();
                    voice.setSample (0, 0, 1.0f);
                    fx.processVoice (v, voice, 0, 64);

                    orvo::OrvoEvent off (orvo::OrvoEvent::Type::NoteOff, 60 + v, 0, 1);
                    fx.handleEvent (off);
                    tailAnswers += (fx.hasTail() ? 1 : 0) + (fx.canSuspendOnSilence() ? 1 : 0);
                    fx.resetChainsForVoice (v);
                }

                ++blocks;
            }
        });

        const char* ids[] = { "CrossStereoDelay", "CrossStereoDelay", "nowhere", "granulator", "nowhere",
                              "nowhere", "CrossStereoDelay", "granulator", "granulator", "CrossStereoDelay" };

        for (auto* id : ids)
        {
            const auto before = blocks.load();
            const auto known = juce::String (id) != "nowhere";
            EXPECT_EQ (fx.setEffect (id, false), known) << id;
            EXPECT_EQ (fx.hasNode(), known) << id;

            while (blocks.load() <= before + 1)
                std::this_thread::yield();
        }

        stop = true;
        audio.join();
        EXPECT_EQ (LiveDspBytes::now().load(), 8 * sizeof (project::_CrossStereoDelay));
    }

    EXPECT_EQ (LiveDspBytes::now().load(), 0u);
    lattix::dll::FactoryBase::registerCompiledNetworkFactory (nullptr);
}

//==============================================================================
// A network a script builds at run time takes its module's voice count, as a stored network's
// host gives it; before a module tells one, all the voices a node can address.
TEST (FaustVoiceAllocation, ANetworkBuiltAtRunTimeMakesTheVoicesOfItsModule)
{
    lattix::NodeLibrary::registerFactories();

    const auto allocatedVoices = [] (lattix::DspNetwork& network, const juce::String& id)
    {
        auto* node = dynamic_cast<lattix::InterpretedNode*> (network.findNodeById (id));
        using Poly = lattix::faust::granulator<256>;
        return node != nullptr ? static_cast<Poly*> (node->getObjectPtr())->getNumAllocatedVoices() : -1;
    };

    struct Case { int moduleVoices; bool toldFirst; int expected; };

    for (auto c : { Case { 8, true, 8 }, Case { 8, false, 8 }, Case { 0, true, 256 } })
    {
        SCOPED_TRACE (juce::String (c.moduleVoices) + (c.toldFirst ? " told before" : " told after"));
        nettest::TestNetworkHolder holder (true);

        if (c.toldFirst)
            holder.setNetworkVoiceCount (c.moduleVoices);

        auto* network = holder.getOrCreate ("net");
        ASSERT_TRUE (network->isPolyphonic());
        network->createAndAdd ("project.granulator", "g", juce::var (network));

        if (! c.toldFirst)
            holder.setNetworkVoiceCount (c.moduleVoices);

        network->setChannelCount (2);
        network->prepareToPlay (44100.0, 512);
        EXPECT_EQ (allocatedVoices (*network, "g"), c.expected);
    }
}

} // namespace faust_voice_allocation_tests
