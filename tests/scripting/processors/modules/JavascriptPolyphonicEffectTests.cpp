#include "scripting/processors/modules/JavascriptPolyphonicEffect.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/core/NodeBase.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/faust/FaustEffects.h"
#include "tests/scripting/processors/modules/ScriptModuleInstrument.h"

namespace orvo
{

namespace
{
using testing::ScriptModuleInstrument;
using Place = ScriptModuleInstrument::Place;

struct JavascriptPolyphonicEffectNetwork  : public ::testing::Test,
                                            public ScriptModuleInstrument
{
};
}

// The script's polyphonic network renders every voice (here a gain at -6 dB halves the
// sine), is prepared for the generator's channels with the effect as its voice resetter,
// and keeps the voice's tail until that voice is reset.
TEST_F (JavascriptPolyphonicEffectNetwork, TheScriptsNetworkRendersEveryVoiceUntilTheVoiceIsReset)
{
    const auto plain = ScriptModuleInstrument().render (testing::heldNote(), 4096);

    auto* fx = add<JavascriptPolyphonicEffect> (Place::effectChain, "PolyScriptFX");
    ASSERT_NE (fx, nullptr);
    setCallback (*fx, JavascriptPolyphonicEffect::onInit, R"(
        const var n = Engine.createDspNetwork("dsp");
        n.createAndAdd("core.gain", "g", n).getParameter("Gain").setValueSync(-6.0);
    )");
    ASSERT_TRUE (compile (*fx).wasOk()) << fx->getLastErrorMessage().getErrorMessage();

    auto* network = fx->getActiveNetwork();
    ASSERT_NE (network, nullptr);
    EXPECT_TRUE (network->isPolyphonic());
    EXPECT_TRUE (fx->hasTail());
    EXPECT_FALSE (fx->canSuspendOnSilence());

    const auto processed = render (testing::heldNote(), 4096);
    EXPECT_EQ (network->getCurrentSpecs().numChannels, 2);
    EXPECT_EQ (fx->getVoiceResetter(), fx);
    EXPECT_EQ (fx->getNumActiveVoices(), 1);
    EXPECT_TRUE (fx->isTailActive());

    for (int c = 0; c < 2; ++c)
    {
        const auto expected = plain.getMagnitude (c, 2048, 2048) * juce::Decibels::decibelsToGain (-6.0f);
        EXPECT_NEAR (processed.getMagnitude (c, 2048, 2048), expected, expected * 0.02f) << c;
    }

    fx->onVoiceReset (true, -1);
    EXPECT_EQ (fx->getNumActiveVoices(), 0);
}

// A network the script builds takes the module's voice count, as the host of a stored network
// gives it: a polyphonic Faust node makes its costly voices for the eight voices the sine plays,
// not for all 256 it could address.
TEST_F (JavascriptPolyphonicEffectNetwork, ANetworkTheScriptBuildsMakesTheVoicesOfTheModule)
{
    lattix::NodeLibrary::registerFactories();
    auto* fx = add<JavascriptPolyphonicEffect> (Place::effectChain, "PolyScriptFX");
    ASSERT_NE (fx, nullptr);
    setCallback (*fx, JavascriptPolyphonicEffect::onInit, R"(
        const var n = Engine.createDspNetwork("dsp");
        n.createAndAdd("project.granulator", "g", n);
    )");
    ASSERT_TRUE (compile (*fx).wasOk()) << fx->getLastErrorMessage().getErrorMessage();

    auto* network = fx->getActiveNetwork();
    ASSERT_NE (network, nullptr);
    ASSERT_TRUE (network->isPolyphonic());
    render (testing::heldNote(), 1024);

    auto* node = dynamic_cast<lattix::InterpretedNode*> (network->findNodeById ("g"));
    ASSERT_NE (node, nullptr);
    EXPECT_EQ (static_cast<lattix::faust::granulator<256>*> (node->getObjectPtr())->getNumAllocatedVoices(), 8);
}

// A controller that a node turns into the end of the voice it reaches (a controller node
// driving the voice manager's kill) ends every voice of its channel, although each voice it
// ends leaves its place in the voice list to another while the controller is handed out.
TEST_F (JavascriptPolyphonicEffectNetwork, AControllerThatEndsEachVoiceItReachesEndsThemAll)
{
    auto* fx = add<JavascriptPolyphonicEffect> (Place::effectChain, "PolyScriptFX");
    ASSERT_NE (fx, nullptr);
    setCallback (*fx, JavascriptPolyphonicEffect::onInit, R"(
        const var n = Engine.createDspNetwork("dsp");
        n.createAndAdd("control.midi_cc", "cc", n);
        n.createAndAdd("envelope.voice_manager", "vm", n);
    )");
    ASSERT_TRUE (compile (*fx).wasOk()) << fx->getLastErrorMessage().getErrorMessage();

    auto* network = fx->getActiveNetwork();
    auto* cc = network->findNodeById ("cc");
    auto* vm = network->findNodeById ("vm");
    ASSERT_TRUE (cc != nullptr && vm != nullptr);
    cc->addModulationConnection (0, vm->getParameterFromName ("Kill Voice"));

    instrument.prepareToPlay (sampleRate, blockSize);
    ASSERT_EQ (fx->getVoiceResetter(), fx);

    for (int v = 0; v < 4; ++v)
    {
        OrvoEvent on (juce::MidiMessage::noteOn (1, 60 + v, 1.0f));
        on.setEventId ((juce::uint16) (10 + v));
        fx->startVoiceInChains (v, on);
    }

    ASSERT_EQ (fx->getNumActiveVoices(), 4);

    fx->handleEvent (OrvoEvent (juce::MidiMessage::controllerEvent (1, 1, 0)));
    EXPECT_EQ (fx->getNumActiveVoices(), 0);
}

// The parameter names follow the same source as the values: the network's root parameters
// while the network forwards the interface's controls to them, the interface's otherwise.
TEST_F (JavascriptPolyphonicEffectNetwork, ParameterIdsComeFromTheNetworkWhileItForwardsTheControls)
{
    auto* fx = add<JavascriptPolyphonicEffect> (Place::effectChain, "PolyScriptFX");
    ASSERT_NE (fx, nullptr);
    setCallback (*fx, JavascriptPolyphonicEffect::onInit, R"(
        const var n = Engine.createDspNetwork("dsp");
        n.createAndAdd("core.gain", "g", n);
        const var knob = Content.addKnob("Knob1", 0, 0);
    )");
    ASSERT_TRUE (compile (*fx).wasOk()) << fx->getLastErrorMessage().getErrorMessage();

    auto* network = fx->getActiveNetwork();
    ASSERT_NE (network, nullptr);
    auto* obj = new juce::DynamicObject();
    obj->setProperty ("ID", "Freq");
    network->getRootNode()->getOrCreateParameter (juce::var (obj));

    struct Case { bool forward; const char* expected; };
    const Case cases[] = { { true, "Freq" }, { false, "Knob1" } };

    for (const auto& c : cases)
    {
        network->setForwardControlsToParameters (c.forward);
        EXPECT_EQ (fx->getParameterId (0).toString(), juce::String (c.expected)) << (c.forward ? "forwarding" : "not forwarding");
    }
}

} // namespace orvo
