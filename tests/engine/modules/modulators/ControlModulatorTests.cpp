/*
 * Sends controller events to an instrument and measures how the modulator changes its gain or
 * pitch. Levels are divided by the unmodulated level, so 1 means full gain and 0 silence. The
 * tests follow the value on its way: the controller number selects the events, inversion comes
 * before the table, and the smoothing sets how fast a change arrives.
 */
#include "engine/modules/modulators/ControlModulator.h"
#include "tests/engine/modules/modulators/ModulatorTestInstrument.h"

#include <gtest/gtest.h>

#include <cmath>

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

    // At 44.1 kHz 4410 samples are one smoothing time, so 1 - 1/e = 0.632 is reached, and 22050
    // are five, which gives 1 - e^-5 = 0.993.
    const Case cases[] = {
        { 0.0f,   { { 16, 1.0, 0.01 },   { 1000, 1.0, 0.01 },   { 4000, 1.0, 0.01 } } },
        { 100.0f, { { 16, 0.0, 0.02 },   { 4410, 0.632, 0.03 }, { 22050, 0.993, 0.02 } } },
    };

    for (const auto& c : cases)
    {
        // A new instrument for each case starts again from the controller's default value.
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

        // The window covers samples 3584 to 4095, after the event of controller 1, so it also
        // shows that another controller has no effect.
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
        // The controller goes in ahead of the note at the same sample, so the note starts with the
        // new value.
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, value), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 84, (juce::uint8) 127), 0);
        midi.addEvent (juce::MidiMessage::noteOff (1, 84), 4096);
        // The 2048 samples after the note-off give the note time to end before the next call
        // reuses the instrument.
        return i.render (midi, 4096 + 2048).getMagnitude (0, 1024, 1024) / ModulatorTestInstrument::getUnmodulatedLevel();
    };

    EXPECT_NEAR (playWithController (32), 95.0 / 127.0, 0.01) << "inverted";

    // A table that halves every value.
    const Table::GraphPoint points[] = { { 0.0f, 0.0f, 0.5f }, { 1.0f, 0.5f, 0.5f } };
    cc->getTable (0)->setGraphPoints (points, 2, true);
    cc->setAttribute (ControlModulator::UseTable, 1.0f, dispatch::DispatchType::ignore);

    // 95 / 127 is 0.748 and the table halves it to 0.374; with the table before the inversion the
    // result would be 1 - 0.5 * 32 / 127 = 0.874.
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
    // The window starts 500 ms after the change, ten smoothing times, and the full controller
    // value then gives the whole 12 semitones.
    EXPECT_NEAR (testing::measureFrequency (output.getReadPointer (0, 8192 + 22050), 8192, i.sampleRate), 880.0, 1.0)
        << "an octave up once the smoothing has settled";
}

} // namespace
} // namespace orvo
