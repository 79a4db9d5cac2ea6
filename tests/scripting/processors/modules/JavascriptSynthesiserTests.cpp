#include "scripting/processors/modules/JavascriptSynthesiser.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "tests/scripting/processors/modules/ScriptModuleInstrument.h"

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

} // namespace orvo
