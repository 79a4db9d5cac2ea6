/*
 * A script-built network takes over a time-variant modulator's block, checked by giving the module
 * both a network and a processBlock callback that would leave different values. The test compiles,
 * prepares, then calls calculateBlock directly on its own buffer.
 */
#include "scripting/processors/modules/JavascriptTimeVariantModulator.h"
#include "tests/scripting/processors/modules/ScriptModuleInstrument.h"

namespace orvo
{

namespace
{
using testing::ScriptModuleInstrument;
using Place = ScriptModuleInstrument::Place;

struct JavascriptTimeVariantModulatorNetwork  : public ::testing::Test,
                                                public ScriptModuleInstrument
{
};
}

// Once the script made a network, the network computes the block from zero at the control
// rate on one channel, and "processBlock" (which would write 0.5) no longer runs.
TEST_F (JavascriptTimeVariantModulatorNetwork, TheScriptsNetworkComputesTheBlockFromZeroInsteadOfProcessBlock)
{
    auto* m = add<JavascriptTimeVariantModulator> (Place::gainChain, "ScriptTimeVariantModulator");
    ASSERT_NE (m, nullptr);
    setCallback (*m, 0, R"(
        reg blocks = 0;
        const var n = Engine.createDspNetwork("dsp");
        n.createAndAdd("core.gain", "g", n);
    )");
    setCallback (*m, JavascriptTimeVariantModulator::processBlockCallback, "blocks = blocks + 1; buffer << 0.5;");
    ASSERT_TRUE (compile (*m).wasOk()) << m->getLastErrorMessage().getErrorMessage();

    instrument.prepareToPlay (sampleRate, blockSize);
    auto* network = m->getActiveNetwork();
    ASSERT_NE (network, nullptr);
    EXPECT_EQ (network->getCurrentSpecs().numChannels, 1);
    // The modulator's own rate is divided by 8 again here, so a modulator at 44100 Hz would run
    // its network at 5512.5 Hz.
    EXPECT_DOUBLE_EQ (network->getCurrentSpecs().sampleRate, m->getSampleRate() / 8.0);

    float values[blockSize];
    // 0.7 differs from the network's 0 and the callback's 0.5, so each sample shows who wrote it
    // last.
    juce::FloatVectorOperations::fill (values, 0.7f, blockSize);
    m->setValueBufferToRefer (values, blockSize);
    m->calculateBlock (0, 32);

    EXPECT_EQ ((int) m->getScriptEngine()->evaluate ("blocks"), 0);

    // Only samples 0 to 31 were requested, so the rest must keep their 0.7.
    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ (values[i], i < 32 ? 0.0f : 0.7f) << i;
}

} // namespace orvo
