#include "scripting/processors/modules/JavascriptSynthesiser.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/scripting/processors/modules/ScriptModuleInstrument.h"

#include <atomic>
#include <thread>

namespace orvo
{

namespace
{
using testing::ScriptModuleInstrument;
using Place = ScriptModuleInstrument::Place;

struct JavascriptSynthesiserNetwork  : public ::testing::Test,
                                       public ScriptModuleInstrument
{
};

/** Runs the call while another thread holds the write side of the holder's connection lock. */
void callWhileAnotherThreadEdits (lattix::NetworkHolder& holder, const std::function<void()>& call)
{
    std::atomic<bool> editing { false }, done { false };

    std::thread editor ([&]
    {
        SpinReadWriteLock::ScopedWriteLock edit (holder.getConnectionLock());
        editing = true;

        while (! done.load())
            std::this_thread::yield();
    });

    while (! editing.load())
        std::this_thread::yield();

    call();
    done = true;
    editor.join();
}
}

// A voice the synthesiser starts is started in its network at the voice's first block and
// is rendered there until the network resets it, which ends the voice.
TEST_F (JavascriptSynthesiserNetwork, ItsVoicesAreRenderedByTheNetworkUntilTheNetworkResetsThem)
{
    auto* synth = add<JavascriptSynthesiser> (Place::synthChain, "ScriptSynth");
    ASSERT_NE (synth, nullptr);
    setCallback (*synth, JavascriptSynthesiser::onInit, R"(
        const var n = Engine.createDspNetwork("dsp");
        n.createAndAdd("core.gain", "g", n);
    )");
    ASSERT_TRUE (compile (*synth).wasOk()) << synth->getLastErrorMessage().getErrorMessage();

    auto* network = synth->getActiveNetwork();
    ASSERT_NE (network, nullptr);
    EXPECT_TRUE (network->isPolyphonic());

    // an envelope of the gain chain keeps the held voice playing
    auto* gainChain = dynamic_cast<ModulatorChain*> (synth->getChildProcessor (ModulatorSynth::GainModulation));
    ASSERT_NE (gainChain, nullptr);
    gainChain->getHandler()->add (gainChain->getFactoryType()->createFromType ("AHDSR", "Env").release(), nullptr);

    render (testing::heldNote (60), 2048);
    EXPECT_EQ (synth->getVoiceResetter(), synth);
    EXPECT_EQ (network->getCurrentSpecs().numChannels, synth->getMatrix().getNumSourceChannels());
    EXPECT_EQ (synth->getNumActiveVoices(), 1);

    synth->onVoiceReset (true, -1);
    EXPECT_EQ (synth->getNumActiveVoices(), 0);
}

// A note released before its voice's first block reached the network (released in the same
// raster step, or the first block skipped during another thread's edit) is still started and
// then released there: the network's envelope ends it, as the synthesiser's own gain envelope
// holds a ten-second release.
TEST_F (JavascriptSynthesiserNetwork, ANoteReleasedBeforeItsVoicesFirstBlockIsReleasedInTheNetwork)
{
    struct Case
    {
        int blockSize;
        bool firstBlockDuringEdit;
    };

    const Case cases[] = { { 1, false }, { 13, false }, { 64, false }, { 512, false },
                           { 1, true },  { 13, true },  { 64, true },  { 512, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.blockSize) + (c.firstBlockDuringEdit ? ", first block during an edit" : ""));

        ScriptModuleInstrument i;
        i.sine->setBypassed (true, dispatch::DispatchType::ignore);
        auto* synth = i.add<JavascriptSynthesiser> (Place::synthChain, "ScriptSynth");
        ASSERT_NE (synth, nullptr);

        auto* gainChain = dynamic_cast<ModulatorChain*> (synth->getChildProcessor (ModulatorSynth::GainModulation));
        auto* ahdsr = gainChain->getFactoryType()->createFromType ("AHDSR", "Env").release();
        gainChain->getHandler()->add (ahdsr, nullptr);
        ahdsr->setAttribute (ahdsr->getParameterIndex ("Release"), 10000.0f, dispatch::DispatchType::ignore);

        setCallback (*synth, JavascriptSynthesiser::onInit, R"(
            const var n = Engine.createDspNetwork("dsp");
            n.createAndAdd("envelope.ahdsr", "env", n);
            n.createAndAdd("envelope.voice_manager", "vm", n);
        )");
        ASSERT_TRUE (compile (*synth).wasOk()) << synth->getLastErrorMessage().getErrorMessage();

        auto* network = synth->getActiveNetwork();
        auto* env = network->findNodeById ("env");
        env->addModulationConnection (1, network->findNodeById ("vm")->getParameterFromName ("Kill Voice"));

        for (auto* id : { "Attack", "Hold", "Decay", "Release" })
            env->getParameterFromName (id)->setValueSync (1.0);

        // the synthesiser's own envelope may end a voice released this early by itself: the
        // network must still have heard the start and then the release
        auto* recorder = nettest::addRecorder (*network, *dynamic_cast<lattix::NodeContainer*> (network->getRootNode()), "rec");

        i.instrument.prepareToPlay (sampleRate, c.blockSize);

        juce::MidiBuffer noteOn, noteOff, both, nothing;
        noteOn.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
        noteOff.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
        both.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
        both.addEvent (juce::MidiMessage::noteOff (1, 60), 0);

        if (c.firstBlockDuringEdit)
        {
            callWhileAnotherThreadEdits (*synth, [&] { i.instrument.renderInBlocks (noteOn, c.blockSize, c.blockSize); });
            i.instrument.renderInBlocks (noteOff, c.blockSize, c.blockSize);
        }
        else
        {
            i.instrument.renderInBlocks (both, 64, c.blockSize);
        }

        i.instrument.renderInBlocks (nothing, 10240, c.blockSize);

        EXPECT_EQ (synth->ModulatorSynth::getNumActiveVoices(), 0) << "the released voice ended";
        EXPECT_EQ (synth->getNumActiveVoices(), 0) << "the network let the voice go";
        EXPECT_EQ (recorder->eventPositions.size(), (size_t) 2) << "the start and the note-off reached the network";
    }
}

// A network made active after a resetter was registered ends its voices through the registered
// one (here a resetter that counts and passes the reset on).
TEST_F (JavascriptSynthesiserNetwork, ANetworkMadeActiveAfterARegistrationEndsItsVoicesThroughTheRegisteredResetter)
{
    struct ForwardingResetter  : public kurn::Types::VoiceResetter
    {
        void onVoiceReset (bool allVoices, int voiceIndex) override    { ++numResets; synth->onVoiceReset (allVoices, voiceIndex); }
        int getNumActiveVoices() const override                        { return synth->getNumActiveVoices(); }
        bool shouldResetVoices() const override                        { return true; }

        JavascriptSynthesiser* synth = nullptr;
        int numResets = 0;
    };

    ForwardingResetter registered;
    ScriptModuleInstrument i;
    i.sine->setBypassed (true, dispatch::DispatchType::ignore);
    auto* synth = i.add<JavascriptSynthesiser> (Place::synthChain, "ScriptSynth");
    ASSERT_NE (synth, nullptr);
    registered.synth = synth;

    // the synthesiser's own envelope holds the voice longer than the network's
    auto* gainChain = dynamic_cast<ModulatorChain*> (synth->getChildProcessor (ModulatorSynth::GainModulation));
    auto* ahdsr = gainChain->getFactoryType()->createFromType ("AHDSR", "Env").release();
    gainChain->getHandler()->add (ahdsr, nullptr);
    ahdsr->setAttribute (ahdsr->getParameterIndex ("Release"), 10000.0f, dispatch::DispatchType::ignore);

    setCallback (*synth, JavascriptSynthesiser::onInit, R"(
        const var b = Engine.createDspNetwork("b");
        b.createAndAdd("envelope.ahdsr", "env", b);
        b.createAndAdd("envelope.voice_manager", "vm", b);
        const var a = Engine.createDspNetwork("a");
    )");
    ASSERT_TRUE (compile (*synth).wasOk()) << synth->getLastErrorMessage().getErrorMessage();

    auto* b = synth->getOrCreate (juce::String ("b"));
    auto* env = b->findNodeById ("env");
    env->addModulationConnection (1, b->findNodeById ("vm")->getParameterFromName ("Kill Voice"));

    for (auto* id : { "Attack", "Hold", "Decay", "Release" })
        env->getParameterFromName (id)->setValueSync (1.0);

    // b prepared (with the synthesiser's own resetter), then the resetter registered
    // while another network is active
    i.instrument.prepareToPlay (sampleRate, 512);

    synth->getOrCreate (juce::String ("a"));
    synth->setVoiceResetter (&registered);
    synth->getOrCreate (juce::String ("b"));

    ASSERT_EQ (synth->getActiveNetwork(), b);

    juce::MidiBuffer both, nothing;
    both.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    both.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    i.instrument.renderInBlocks (both, 512, 512);
    i.instrument.renderInBlocks (nothing, 10240, 512);

    EXPECT_EQ (b->getVoiceIndexHandler().getVoiceResetter(), &registered);
    EXPECT_GT (registered.numResets, 0) << "the network's envelope ended the voice through the registered resetter";
    EXPECT_EQ (synth->getNumActiveVoices(), 0);

    synth->forgetVoiceResetter (&registered);
}

struct JavascriptSynthesiserNetworkConcurrency  : public JavascriptSynthesiserNetwork
{
};

// The network's editors (the voice manager's count, the specs node) read the handler's
// resetter on the message thread while the audio plays: a voice start must not rewrite it
// meanwhile (ThreadSanitizer showed the audio thread's write racing the editor's read).
TEST_F (JavascriptSynthesiserNetworkConcurrency, AVoiceStartLeavesTheResetterTheEditorsReadAlone)
{
    struct OtherResetter  : public kurn::Types::VoiceResetter
    {
        void onVoiceReset (bool, int) override          {}
        int getNumActiveVoices() const override         { return 0; }
        bool shouldResetVoices() const override         { return true; }
    };

    OtherResetter other;
    ScriptModuleInstrument i;
    i.sine->setBypassed (true, dispatch::DispatchType::ignore);
    auto* synth = i.add<JavascriptSynthesiser> (Place::synthChain, "ScriptSynth");
    ASSERT_NE (synth, nullptr);

    auto* gainChain = dynamic_cast<ModulatorChain*> (synth->getChildProcessor (ModulatorSynth::GainModulation));
    gainChain->getHandler()->add (gainChain->getFactoryType()->createFromType ("AHDSR", "Env").release(), nullptr);

    setCallback (*synth, JavascriptSynthesiser::onInit, R"(
        const var b = Engine.createDspNetwork("b");
        b.createAndAdd("envelope.voice_manager", "vm", b);
    )");
    ASSERT_TRUE (compile (*synth).wasOk()) << synth->getLastErrorMessage().getErrorMessage();

    auto* b = synth->getOrCreate (juce::String ("b"));
    i.instrument.prepareToPlay (sampleRate, 512);
    b->getVoiceIndexHandler().setVoiceResetter (&other);

    std::atomic<bool> done { false };
    std::atomic<int> numRead { 0 };

    std::thread editor ([&]
    {
        while (! done.load())
            if (b->getVoiceIndexHandler().getVoiceResetter() != nullptr)
                ++numRead;
    });

    juce::MidiBuffer on;
    on.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);

    while (numRead.load() == 0)
        std::this_thread::yield();

    i.instrument.renderInBlocks (on, 512, 512);

    for (auto target = numRead.load() + 100; numRead.load() < target;)
        std::this_thread::yield();

    done = true;
    editor.join();
    b->getVoiceIndexHandler().setVoiceResetter (nullptr);
}

// The first extra chain drives the root parameter that the network's table connects to it:
// before each chunk of the modulation block size, the chain's value (here the note's
// velocity) reaches the parameter mapped into its range, at every block size.
TEST_F (JavascriptSynthesiserNetwork, ItsExtraChainDrivesTheConnectedRootParameterInEveryChunk)
{
    auto* synth = add<JavascriptSynthesiser> (Place::synthChain, "ScriptSynth");
    ASSERT_NE (synth, nullptr);
    setCallback (*synth, JavascriptSynthesiser::onInit, R"(
        const var n = Engine.createDspNetwork("dsp");
        if (n.get("g") == undefined)
            n.createAndAdd("core.gain", "g", n);
    )");
    ASSERT_TRUE (compile (*synth).wasOk()) << synth->getLastErrorMessage().getErrorMessage();

    auto* network = synth->getActiveNetwork();
    ASSERT_NE (network, nullptr);

    // a root "Volume" in dB, driven by the first extra chain, forwarded to the gain
    juce::ValueTree volume ("Parameter");
    volume.setProperty ("ID", "Volume", nullptr);
    volume.setProperty ("MinValue", -100.0, nullptr);
    volume.setProperty ("MaxValue", 0.0, nullptr);
    volume.setProperty ("Value", -100.0, nullptr);
    volume.setProperty ("ExternalModulation", "Combined", nullptr);
    juce::ValueTree connections ("Connections"), c ("Connection");
    c.setProperty ("NodeId", "g", nullptr);
    c.setProperty ("ParameterId", "Gain", nullptr);
    connections.addChild (c, -1, nullptr);
    volume.addChild (connections, -1, nullptr);
    auto rootTree = network->getRootNode()->getValueTree();
    rootTree.getOrCreateChildWithName ("Parameters", nullptr).addChild (volume, -1, nullptr);
    network->getValueTree().setProperty ("ModulationBlockSize", 32, nullptr);
    ASSERT_EQ (network->getExternalModulation().getNumSlots(), 1);

    // an envelope of the gain chain keeps the voice playing
    auto* gainChain = dynamic_cast<ModulatorChain*> (synth->getChildProcessor (ModulatorSynth::GainModulation));
    ASSERT_NE (gainChain, nullptr);
    gainChain->getHandler()->add (gainChain->getFactoryType()->createFromType ("AHDSR", "Env").release(), nullptr);

    auto* extra = dynamic_cast<ModulatorChain*> (synth->getChildProcessor (4));
    ASSERT_NE (extra, nullptr);
    extra->getHandler()->add (extra->getFactoryType()->createFromType ("Velocity", "Vel").release(), nullptr);

    auto* target = network->getRootNode()->getParameterFromIndex (0)->getDynamicParameter();
    auto* gain = network->findNodeById ("g")->getParameterFromName ("Gain")->getDynamicParameter();
    ASSERT_NE (target, nullptr);
    ASSERT_NE (gain, nullptr);
    const auto velocity = 64.0 / 127.0;

    for (int blockSize : { 16, 100, 512 })
    {
        SCOPED_TRACE (blockSize);
        target->call (-100.0);
        gain->call (-100.0);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 64), 0);
        render (midi, 1024, blockSize);

        EXPECT_NEAR (target->getDisplayValue(), -100.0 + 100.0 * velocity, 1.0e-3);
        EXPECT_NEAR (gain->getDisplayValue(), gain->getRange().convertFrom0to1 (velocity), 1.0e-3) << "forwarded to the gain";
        synth->onVoiceReset (true, -1);
    }
}

} // namespace orvo
