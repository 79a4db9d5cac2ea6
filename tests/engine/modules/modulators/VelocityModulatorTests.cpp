/*
 * Checks how a velocity becomes a modulation value, by measuring rendered notes in a gain chain
 * and a pitch chain and by calling the modulator directly. The rendered tests compare level or
 * frequency with a formula of velocity / 127. The direct ones cover what a render shows poorly:
 * the exact values that switch each flag, and a result of exactly zero.
 */
#include "engine/modules/modulators/VelocityModulator.h"
#include "tests/engine/modules/modulators/ModulatorTestInstrument.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvo
{
namespace
{
using testing::ModulatorTestInstrument;

void setDescendingTable (Table& t)
{
    const Table::GraphPoint points[] = { { 0.0f, 1.0f, 0.5f }, { 1.0f, 0.0f, 0.5f } };
    t.setGraphPoints (points, 2, true);
}

TEST (VelocityModulator, GainFollowsTheVelocityInvertedThroughTheTableAndInDecibels)
{
    struct Case { const char* name; int velocity; bool inverted, useTable, decibels; double expected; };

    // Decibel mode maps the velocity onto -100 to 0 dB: 96 / 127 is 0.756, so -24.4 dB, a gain of
    // about 0.06. Inversion comes before the table: 100 becomes 27 / 127, which the descending
    // table turns back into 100 / 127.
    const Case cases[] = {
        { "full velocity",          127, false, false, false, 1.0 },
        { "half velocity",           64, false, false, false, 64.0 / 127.0 },
        { "inverted full",          127, true,  false, false, 0.0 },
        { "inverted low",            32, true,  false, false, 95.0 / 127.0 },
        { "three quarters",          96, false, false, false, 96.0 / 127.0 },
        { "decibels on",             96, false, false, true,  std::pow (10.0, (96.0 / 127.0 * 100.0 - 100.0) / 20.0) },
        { "descending table",       100, false, true,  false, 1.0 - 100.0 / 127.0 },
        { "inverted, then table",   100, true,  true,  false, 100.0 / 127.0 },
    };

    ModulatorTestInstrument i;
    auto* velocity = i.add<VelocityModulator> (i.sine->getGainChain(), "Velocity");
    ASSERT_NE (velocity, nullptr);
    setDescendingTable (*velocity->getTable (0));

    for (const auto& c : cases)
    {
        // One modulator serves all the cases, so each sets all three flags, the off ones too;
        // otherwise a flag would carry over from the case before.
        velocity->setAttribute (VelocityModulator::Inverted, c.inverted ? 1.0f : 0.0f, dispatch::DispatchType::ignore);
        velocity->setAttribute (VelocityModulator::UseTable, c.useTable ? 1.0f : 0.0f, dispatch::DispatchType::ignore);
        velocity->setAttribute (VelocityModulator::DecibelMode, c.decibels ? 1.0f : 0.0f, dispatch::DispatchType::ignore);

        EXPECT_NEAR (i.playNoteAndMeasure (84, c.velocity), c.expected, 0.01) << c.name;
    }
}

TEST (VelocityModulator, InAPitchChainTheVelocityRaisesThePitchAtControlRate)
{
    ModulatorTestInstrument i;
    auto* velocity = i.add<VelocityModulator> (i.sine->getPitchChain(), "Velocity");
    ASSERT_NE (velocity, nullptr);
    // With bipolar off the velocity only raises the pitch, from 0 up to the full twelve semitones:
    // 127 doubles 261.6 Hz to 523.3 Hz, and 64 gives about 371 Hz.
    velocity->setIsBipolar (false);
    velocity->setIntensityFromSlider (12.0f);

    for (const int v : { 127, 64 })
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) v), 0);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 16384);
        const auto output = i.render (midi, 16384 + 2048);

        const auto expected = 261.626 * std::pow (2.0, v / 127.0);
        // The window ends at sample 9216, well before the note-off at 16384.
        EXPECT_NEAR (testing::measureFrequency (output.getReadPointer (0, 1024), 8192, i.sampleRate), expected, 1.0) << "velocity " << v;
    }
}

TEST (VelocityModulator, FlagsTurnOnOnlyForTheirValues)
{
    testing::TestMainController mc;
    VelocityModulator m (&mc, "v", 1, Modulation::GainMode);

    struct Case { int index; float value; float expected; };

    // Inverted and UseTable turn on at exactly 1, so 0.99 and even 2 read back as off. DecibelMode
    // turns on from 0.5 upwards.
    const Case cases[] = {
        { VelocityModulator::Inverted, 0.99f, 0.0f },
        { VelocityModulator::Inverted, 2.0f, 0.0f },
        { VelocityModulator::Inverted, 1.0f, 1.0f },
        { VelocityModulator::UseTable, 0.5f, 0.0f },
        { VelocityModulator::UseTable, 1.0f, 1.0f },
        { VelocityModulator::DecibelMode, 0.49f, 0.0f },
        { VelocityModulator::DecibelMode, 0.5f, 1.0f },
        { VelocityModulator::DecibelMode, 7.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        m.setAttribute (c.index, c.value, dispatch::DispatchType::ignore);
        EXPECT_EQ (m.getAttribute (c.index), c.expected) << "index " << c.index << ", value " << c.value;
    }

    EXPECT_EQ (m.getAttribute (3), 0.0f);
    EXPECT_EQ (m.getDefaultValue (0), 1.0f);
}

TEST (VelocityModulator, VelocityZeroInDecibelsIsExactlySilent)
{
    testing::TestMainController mc;
    VelocityModulator m (&mc, "v", 1, Modulation::GainMode);
    m.setAttribute (VelocityModulator::DecibelMode, 1.0f, dispatch::DispatchType::ignore);

    // The decibel formula alone would give -100 dB here, a gain of 0.00001, so exact equality with
    // zero shows that velocity 0 is handled apart from it.
    EXPECT_EQ (m.computeStartValue (OrvoEvent (OrvoEvent::Type::NoteOn, 60, 0, 1)), 0.0f);
    EXPECT_NEAR (m.computeStartValue (OrvoEvent (OrvoEvent::Type::NoteOn, 60, 127, 1)), 1.0f, 1.0e-6f);
}

} // namespace
} // namespace orvo
