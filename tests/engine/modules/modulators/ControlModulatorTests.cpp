#include "engine/modules/modulators/ControlModulator.h"
#include "engine/modules/modulators/PitchwheelModulator.h"
#include "tests/engine/modules/modulators/ModulatorTestInstrument.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace orvo
{
namespace
{
using testing::ModulatorTestInstrument;

TEST (ControlModulator, GainFollowsItsControllerThroughTheSmoothing)
{
    // A one-pole smoothing covers 63 % of a step after the smoothing time.
    struct Point { int afterChange; double level; double tolerance; };
    struct Case { float smoothMs; Point points[3]; };

    const Case cases[] = {
        { 0.0f,   { { 16, 1.0, 0.01 },   { 1000, 1.0, 0.01 },   { 4000, 1.0, 0.01 } } },
        { 100.0f, { { 16, 0.0, 0.02 },   { 4410, 0.632, 0.03 }, { 22050, 0.993, 0.02 } } },
    };

    for (const auto& c : cases)
    {
        ModulatorTestInstrument i;
        auto* cc = i.add<ControlModulator> (i.sine->getGainChain(), "MidiController");
        ASSERT_NE (cc, nullptr);
        cc->setAttribute (ControlModulator::ControllerNumber, 11.0f, dispatch::DispatchType::ignore);
        cc->setAttribute (ControlModulator::SmoothTime, c.smoothMs, dispatch::DispatchType::ignore);

        constexpr int changeAt = 4096;
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 84, (juce::uint8) 127), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), 1024);      // another controller
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 11, 127), changeAt);
        const auto output = i.render (midi, changeAt + 24000);
        const auto base = ModulatorTestInstrument::getUnmodulatedLevel();

        EXPECT_NEAR (output.getMagnitude (0, changeAt - 512, 512) / base, 0.0, 0.001) << c.smoothMs << " ms: the default value 0 before";

        for (const auto& p : c.points)
            EXPECT_NEAR (output.getMagnitude (0, changeAt + p.afterChange, 64) / base, p.level, p.tolerance)
                << c.smoothMs << " ms, " << p.afterChange << " samples after the change";
    }
}

TEST (ControlModulator, InvertedAndTableMapTheControllerValue)
{
    ModulatorTestInstrument i;
    auto* cc = i.add<ControlModulator> (i.sine->getGainChain(), "MidiController");
    ASSERT_NE (cc, nullptr);
    cc->setAttribute (ControlModulator::SmoothTime, 0.0f, dispatch::DispatchType::ignore);
    cc->setAttribute (ControlModulator::Inverted, 1.0f, dispatch::DispatchType::ignore);

    // A time-variant modulator fades its intensity in over its first 50 ms.
    i.render ({}, 4096);

    const auto playWithController = [&] (int value)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, value), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 84, (juce::uint8) 127), 0);
        midi.addEvent (juce::MidiMessage::noteOff (1, 84), 4096);
        return i.render (midi, 4096 + 2048).getMagnitude (0, 1024, 1024) / ModulatorTestInstrument::getUnmodulatedLevel();
    };

    EXPECT_NEAR (playWithController (32), 95.0 / 127.0, 0.01) << "inverted";

    // A table that halves every value.
    const Table::GraphPoint points[] = { { 0.0f, 0.0f, 0.5f }, { 1.0f, 0.5f, 0.5f } };
    cc->getTable (0)->setGraphPoints (points, 2, true);
    cc->setAttribute (ControlModulator::UseTable, 1.0f, dispatch::DispatchType::ignore);

    EXPECT_NEAR (playWithController (32), 0.5 * 95.0 / 127.0, 0.01) << "inverted, then through the table";
}

TEST (ControlModulator, InAPitchChainTheControllerTransposesAtControlRate)
{
    ModulatorTestInstrument i;
    auto* cc = i.add<ControlModulator> (i.sine->getPitchChain(), "MidiController");
    ASSERT_NE (cc, nullptr);
    cc->setIsBipolar (false);
    cc->setIntensityFromSlider (12.0f);
    cc->setAttribute (ControlModulator::SmoothTime, 50.0f, dispatch::DispatchType::ignore);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), 8192);
    const auto output = i.render (midi, 8192 + 32768);

    EXPECT_NEAR (testing::measureFrequency (output.getReadPointer (0, 1024), 6144, i.sampleRate), 440.0, 0.5);
    EXPECT_NEAR (testing::measureFrequency (output.getReadPointer (0, 8192 + 22050), 8192, i.sampleRate), 880.0, 1.0)
        << "an octave up once the smoothing has settled";
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

TEST (ControlModulator, AttributesThatAreNoNumbersOrOutOfRangeStayPlayable)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    testing::TestMainController mc;
    ControlModulator cc (&mc, "cc", Modulation::GainMode);
    PitchwheelModulator wheel (&mc, "wheel", Modulation::PitchMode);

    struct Case { Processor* p; int index; float value; float expected; };

    const Case cases[] = {
        { &cc,    ControlModulator::DefaultValue,     nan,     0.0f },
        { &cc,    ControlModulator::DefaultValue,     inf,     0.0f },
        { &cc,    ControlModulator::DefaultValue,     0.25f,   0.25f },
        { &cc,    ControlModulator::ControllerNumber, nan,     0.0f },
        { &cc,    ControlModulator::ControllerNumber, 1.0e10f, 127.0f },
        { &cc,    ControlModulator::ControllerNumber, -5.0f,   0.0f },
        { &cc,    ControlModulator::ControllerNumber, 74.9f,   74.0f },
        { &cc,    ControlModulator::SmoothTime,       inf,     0.0f },     // would hold the value for ever
        { &cc,    ControlModulator::SmoothTime,       nan,     0.0f },
        { &wheel, PitchwheelModulator::SmoothTime,    inf,     0.0f },
        { &wheel, PitchwheelModulator::SmoothTime,    -1.0f,   0.0f },
        { &wheel, PitchwheelModulator::SmoothTime,    50.0f,   50.0f },
    };

    for (const auto& c : cases)
    {
        c.p->setAttribute (c.index, c.value, dispatch::DispatchType::ignore);
        EXPECT_EQ (c.p->getAttribute (c.index), c.expected) << c.p->getId() << " attribute " << c.index << " set to " << c.value;
    }
}

TEST (ControlModulator, ADefaultValueThatIsNoNumberLeavesTheNoteAudible)
{
    ModulatorTestInstrument i;
    auto* cc = i.add<ControlModulator> (i.sine->getGainChain(), "MidiController");
    ASSERT_NE (cc, nullptr);
    cc->setAttribute (ControlModulator::SmoothTime, 0.0f, dispatch::DispatchType::ignore);
    cc->setAttribute (ControlModulator::DefaultValue, std::numeric_limits<float>::quiet_NaN(), dispatch::DispatchType::ignore);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 84, (juce::uint8) 127), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), 4096);
    const auto output = i.render (midi, 8192);

    for (int s = 0; s < output.getNumSamples(); ++s)
        ASSERT_TRUE (std::isfinite (output.getSample (0, s))) << "sample " << s;

    EXPECT_NEAR (output.getMagnitude (0, 4096 + 1024, 1024) / ModulatorTestInstrument::getUnmodulatedLevel(), 1.0, 0.01)
        << "the controller takes over";
}

TEST (ControlModulatorConcurrency, ATableLinkedWhileRenderingIsNeverFreedUnderTheAudioThread)
{
    using DataType = kurn::ExternalData::DataType;

    ModulatorTestInstrument i;
    auto* cc = i.add<ControlModulator> (i.sine->getGainChain(), "MidiController");
    ASSERT_NE (cc, nullptr);
    cc->setAttribute (ControlModulator::UseTable, 1.0f, dispatch::DispatchType::ignore);
    i.prepare();

    std::atomic<bool> stop { false };
    std::atomic<int> numBlocks { 0 };

    // The host's audio thread, with a held note so that the modulator reads its table in
    // every block.
    std::thread audio ([&]
    {
        juce::MidiBuffer noteOn;
        noteOn.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
        i.instrument.renderInBlocks (noteOn, 64, 64);

        while (! stop.load())
        {
            i.instrument.renderInBlocks ({}, 256, 64);
            numBlocks.fetch_add (4);
        }
    });

    // Each link replaces the table that only the modulator still holds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (700);
    int numLinks = 0;

    while (std::chrono::steady_clock::now() < deadline)
    {
        ProcessorWithSingleStaticExternalData other (&i.instrument, DataType::Table, 1);
        cc->linkTo (DataType::Table, other, 0, 0);
        ++numLinks;
    }

    stop.store (true);
    audio.join();

    EXPECT_GT (numLinks, 100);
    EXPECT_GT (numBlocks.load(), 100);
    EXPECT_NE (cc->getTable (0), nullptr);
}

} // namespace
} // namespace orvo
