/*
 * Builds a polyphonic network from a script envelope's onInit, wires a new root parameter to its
 * gain node, and checks that an attribute write reaches the gain and that a voice stops on reset.
 * The steps depend on each other: the network is fetched after the compile, the macro after its
 * parameter is created, and the voice starts after prepareToPlay.
 */
#include "scripting/processors/modules/JavascriptEnvelopeModulator.h"
#include "lattix/core/MacroParameter.h"
#include "tests/scripting/processors/modules/ScriptModuleInstrument.h"

namespace orvo
{

namespace
{
using testing::ScriptModuleInstrument;
using Place = ScriptModuleInstrument::Place;

struct JavascriptEnvelopeModulatorNetwork  : public ::testing::Test,
                                             public ScriptModuleInstrument
{
};
}

// Past "Monophonic" and "Retrigger", the envelope's attributes are its network's root
// parameters; a voice it starts plays until the network resets it.
TEST_F (JavascriptEnvelopeModulatorNetwork, ItsAttributesPastItsOwnAreTheNetworksParametersAndItsVoicesEndWhenTheNetworkResetsThem)
{
    auto* env = add<JavascriptEnvelopeModulator> (Place::pitchChain, "ScriptEnvelopeModulator");
    ASSERT_NE (env, nullptr);
    setCallback (*env, JavascriptEnvelopeModulator::onInit, R"(
        const var n = Engine.createDspNetwork("dsp");
        n.createAndAdd("core.gain", "g", n);
    )");
    ASSERT_TRUE (compile (*env).wasOk()) << env->getLastErrorMessage().getErrorMessage();

    auto* network = env->getActiveNetwork();
    ASSERT_NE (network, nullptr);
    EXPECT_TRUE (network->isPolyphonic());

    // The raw pointer is not leaked: the juce::var built from it below takes shared ownership of
    // the reference-counted object.
    auto* obj = new juce::DynamicObject();
    obj->setProperty ("ID", "Level");
    obj->setProperty ("MinValue", -100.0);
    obj->setProperty ("MaxValue", 0.0);
    network->getRootNode()->getOrCreateParameter (juce::var (obj));

    // a linear gain range, so that the macro's value reaches the gain unchanged
    network->findNodeById ("g")->getParameterFromName ("Gain")->setRangeProperty ("SkewFactor", 1.0);

    juce::ValueTree c ("Connection");
    c.setProperty ("NodeId", "g", nullptr);
    c.setProperty ("ParameterId", "Gain", nullptr);
    // Index 0 is "Level", created just above; the cast is needed to reach the connection tree.
    auto* macro = dynamic_cast<lattix::NodeContainer::MacroParameter*> (network->getRootNode()->getParameterFromIndex (0));
    ASSERT_NE (macro, nullptr);
    macro->getConnectionTree().addChild (c, -1, nullptr);

    // Two attributes of the envelope's own plus "Level" make 3, so attribute 2 maps to root
    // parameter 2 - 2 = 0.
    EXPECT_EQ (env->getNumAttributes(), 3);
    env->setAttribute (2, -24.0f, dispatch::DispatchType::ignore);
    EXPECT_FLOAT_EQ (env->getAttribute (2), -24.0f);
    EXPECT_NEAR (network->findNodeById ("g")->getParameterFromName ("Gain")->getValue(), -24.0, 1e-6);

    instrument.prepareToPlay (sampleRate, blockSize);
    EXPECT_EQ (network->getCurrentSpecs().numChannels, 1);

    env->handleEvent (OrvoEvent (juce::MidiMessage::noteOn (1, 60, 1.0f)));
    env->startVoice (0);
    EXPECT_TRUE (env->isPlaying (0));

    // Called directly in place of the network, with voice index 0 matching the voice started
    // above.
    env->onVoiceReset (false, 0);
    EXPECT_FALSE (env->isPlaying (0));
}

} // namespace orvo
