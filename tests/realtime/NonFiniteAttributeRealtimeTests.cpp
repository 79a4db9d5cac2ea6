/*
 * Sets NaN and both infinities on a module's parameters between the blocks of a simulated host,
 * and counts what each call allocates, frees or waits for. Every test parameter names a guarded
 * module, whose row builds the instrument and may add a start step and a step between blocks.
 * Problems are gathered as text during the render and reported together at the end. The whole
 * output is then scanned for samples that aren't finite.
 */
#include "app/frontend/FrontendProcessor.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/realtime/support/GuardedModules.h"
#include "tests/realtime/support/HostSimulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace orvo
{
namespace non_finite_attribute_realtime
{
namespace
{
using testing::HostSimulation;
using testing::RealtimeWatch;

constexpr double sampleRate = 44100.0;
constexpr int length = 8192;

class NonFiniteAttributeRealtime  : public ::testing::TestWithParam<const char*>
{
protected:
    // A skip raised in SetUp keeps the test body from running at all.
    void SetUp() override
    {
        if (! RealtimeWatch::isAvailable())
            GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";
    }
};

juce::MidiBuffer makeNotes()
{
    juce::MidiBuffer midi;

    // Four notes a fifth apart, 48, 55, 62 and 69, start at samples 5, 42, 79 and 116.
    for (int i = 0; i < 4; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + 7 * i, 0.8f), 5 + 37 * i);

    return midi;
}
}

// Host automation sets attributes on the audio thread. A value that is no number or infinite
// is refused there, or limited, without allocating or waiting, and what the module plays
// stays finite.
TEST_P (NonFiniteAttributeRealtime, AValueThatIsNoNumberSetOnTheAudioThreadIsRefusedCleanAndTheOutputStaysFinite)
{
    const auto& row = testing::getGuardedModule (GetParam());

    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };
    testing::RenderThread renderThread;
    row.build (instrument);

    Processor* module = nullptr;

    {
        ProcessorIterator<Processor> modules (instrument.getMainSynthChain());

        // There is no break, so the last module of the wanted type is kept if the row holds
        // several.
        while (auto* p = modules.next())
            if (p->getType().toString() == GetParam())
                module = p;
    }

    ASSERT_NE (module, nullptr) << "the row holds no " << GetParam();

    // Uneven block sizes, and the instrument must be prepared for the largest of them, 512.
    const std::vector<int> pattern = { 64, 13, 512, 1 };
    instrument.prepareToPlay (sampleRate, HostSimulation::getLargestBlock (pattern));

    if (row.start)
        row.start (instrument);

    const float values[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() };

    HostSimulation host (instrument, renderThread, makeNotes(), pattern, length);
    juce::StringArray failures;
    int block = 0;

    host.setBetweenBlocks ([&]
    {
        if (row.betweenBlocks)
            row.betweenBlocks (instrument);

        // The first seven calls leave the module alone, so it plays with its normal values before
        // the eighth sets a bad one.
        if (++block < 8)
            return;

        // The index steps through the parameters, and the value changes after each full pass. With
        // 5 parameters, block 8 sets parameter 3 to plus infinity (8 / 5 = 1), and block 10 sets
        // parameter 0 to minus infinity. The module needs at least one parameter, or the division
        // fails.
        const auto index = block % module->getNumParameters();
        const auto value = values[(block / module->getNumParameters()) % 3];
        const RealtimeWatch watch;
        module->setAttribute (index, value, dispatch::DispatchType::ignore);
        // Copied before any failure text is built, since making those strings allocates.
        const auto counts = watch.getCounts();

        if (counts.allocations != 0 || counts.deallocations != 0 || counts.lockWaits != 0)
            failures.addIfNotAlreadyThere (module->getParameterIdAsString (index) + " = " + juce::String (value) + ": " + counts.toString());
    });

    host.renderUntil();

    for (int c = 0; c < host.getOutput().getNumChannels(); ++c)
        for (int i = 0; i < length; ++i)
            if (! std::isfinite (host.getOutput().getSample (c, i)))
            {
                failures.add ("the output is no number from sample " + juce::String (i));
                // Ends the outer loop too, so only the first bad sample found is reported rather
                // than thousands.
                c = host.getOutput().getNumChannels();
                break;
            }

    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
}

// Each name serves three times: as the key of the guarded row, as the type searched for in the
// instrument, and as the test's name suffix.
INSTANTIATE_TEST_SUITE_P (GuardedModules, NonFiniteAttributeRealtime,
                          ::testing::Values ("SineSynth", "SimpleGain", "StereoFX", "Chorus", "PhaseFX", "Saturator", "Convolution", "ShapeFX"),
                          [] (const ::testing::TestParamInfo<const char*>& info) { return std::string (info.param); });

} // namespace non_finite_attribute_realtime
} // namespace orvo
