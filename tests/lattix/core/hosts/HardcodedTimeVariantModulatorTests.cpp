/*
 * Runs a modulator whose values come from a hosted network and checks what it writes into a
 * scratch buffer that the test owns. The fixture installs the test factory, builds the modulator,
 * prepares it for 44100 Hz and blocks of 512, then lends it 64 floats, one for every eight
 * samples. Each test picks a network by its id before it sets attributes, calculates or stores
 * state.
 */
#include "lattix/core/hosts/HardcodedTimeVariantModulator.h"

#include "tests/lattix/core/support/TestNetworkFactory.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvo
{
namespace
{
struct TimeVariantHost
{
    TimeVariantHost()
    {
        mod.prepareToPlay (44100.0, 512);

        // the chain hands its scratch to the modulator; here the test owns it
        mod.setValueBufferToRefer (scratch.data(), (int) scratch.size());
    }

    static bool installFactory()                    { nettest::TestNetworkFactory::install(); return true; }

    // Members are built in this order: the factory has to be in place before mod exists, and
    // scratch outlives mod, which refers to its data.
    bool installed = installFactory();
    std::vector<float> scratch = std::vector<float> (64);
    testing::TestMainController mc;
    HardcodedTimeVariantModulator mod { &mc, "Network LFO", Modulation::GainMode };
};
}

TEST (HardcodedTimeVariantModulator, TheNetworkWritesTheModulationValuesOfTheRange)
{
    TimeVariantHost h;
    ASSERT_TRUE (h.mod.setEffect ("mono_value", false));
    h.mod.setAttribute (0, 0.3f, dispatch::DispatchType::ignore);

    auto* values = h.mod.getValueBuffer();
    juce::FloatVectorOperations::fill (values, 9.0f, 64);
    // Takes a start and a count: 8 and 16 cover the indices 8 to 23, so 7 and 24 are the first
    // ones outside.
    h.mod.calculateBlock (8, 16);

    EXPECT_FLOAT_EQ (values[7], 9.0f) << "values before the range stay";
    EXPECT_FLOAT_EQ (values[8], 0.3f);
    EXPECT_FLOAT_EQ (values[23], 0.3f);
    EXPECT_FLOAT_EQ (values[24], 9.0f) << "values after the range stay";
}

TEST (HardcodedTimeVariantModulator, ANetworkOfTwoChannelsWritesNothing)
{
    TimeVariantHost h;
    h.mod.setEffect ("stereo_gain", false);
    EXPECT_FALSE (h.mod.areChannelsOk());

    auto* values = h.mod.getValueBuffer();
    juce::FloatVectorOperations::fill (values, 9.0f, 64);
    h.mod.calculateBlock (0, 64);
    EXPECT_FLOAT_EQ (values[10], 9.0f);
}

TEST (HardcodedTimeVariantModulator, TheNodeRunsAtAnEighthOfTheRateAndBlockSize)
{
    TimeVariantHost h;
    h.mod.setEffect ("mono_value", false);

    auto* object = static_cast<nettest::HostedValue*> (h.mod.getOpaqueNode()->getObjectPtr());
    // 44100 / 8 = 5512.5, and 512 / 8 = 64.
    EXPECT_DOUBLE_EQ (object->specs.sampleRate, 5512.5);
    EXPECT_EQ (object->specs.blockSize, 64);
    EXPECT_EQ (object->specs.numChannels, 1);
}

TEST (HardcodedTimeVariantModulator, IntensityIsAReservedParameterName)
{
    // The name is static, so it is set before the network is created and put back for the tests
    // that follow.
    nettest::ReservedNameGain::reservedName = "Intensity";
    TimeVariantHost h;
    h.mod.setEffect ("reserved", false);
    nettest::ReservedNameGain::reservedName = "Bypassed";

    EXPECT_EQ (h.mod.getLastErrorMessage(), "Reserved parameter ID in network: Intensity");
}

TEST (HardcodedTimeVariantModulator, TheStoredTypeAndNetworkRestoreTheModulator)
{
    TimeVariantHost h;
    h.mod.setEffect ("mono_value", false);
    h.mod.setAttribute (0, 0.7f, dispatch::DispatchType::ignore);
    const auto stored = h.mod.exportState();
    EXPECT_EQ (stored.getProperty ("Type").toString(), "Hardcoded Timevariant Modulator");

    TimeVariantHost other;
    other.mod.restoreState (stored);
    EXPECT_EQ (other.mod.getCurrentEffectId(), "mono_value");
    EXPECT_FLOAT_EQ (other.mod.getAttribute (0), 0.7f);
    EXPECT_TRUE (other.mod.exportState().isEquivalentTo (stored));
}

} // namespace orvo
