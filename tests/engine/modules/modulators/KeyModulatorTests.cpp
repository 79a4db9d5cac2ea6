/*
 * Plays notes through a KeyModulator in a gain chain and in a pitch chain and measures what comes
 * out, then reads one start value from a module without any rendering. In each case the note
 * number picks the position in the modulator's table, and the value found there becomes the gain
 * or the transposition.
 */
#include "engine/modules/modulators/KeyModulator.h"
#include "tests/engine/modules/modulators/ModulatorTestInstrument.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvo
{
namespace
{
using testing::ModulatorTestInstrument;

TEST (KeyModulator, ADescendingTableLowersTheGainOfHigherNotes)
{
    ModulatorTestInstrument i;
    auto* key = i.add<KeyModulator> (i.sine->getGainChain(), "KeyNumber");
    ASSERT_NE (key, nullptr);

    const Table::GraphPoint points[] = { { 0.0f, 1.0f, 0.5f }, { 1.0f, 0.0f, 0.5f } };
    key->getTable (0)->setGraphPoints (points, 2, true);

    // Note 127 sits at the table's right end, so note 36 expects 1 - 36 / 127 = 0.717 and note 127
    // silence.
    for (const int note : { 36, 60, 84, 110, 127 })
        EXPECT_NEAR (i.playNoteAndMeasure (note), 1.0 - note / 127.0, 0.01) << "note " << note;
}

TEST (KeyModulator, InAPitchChainTheTableValueTransposesAtControlRate)
{
    ModulatorTestInstrument i;
    auto* key = i.add<KeyModulator> (i.sine->getPitchChain(), "KeyNumber");
    ASSERT_NE (key, nullptr);
    key->setIsBipolar (false);
    key->setIntensityFromSlider (-12.0f);

    // The default table is a ramp: note n transposes down by n / 127 octaves.
    for (const int note : { 69, 100 })
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), 0);
        midi.addEvent (juce::MidiMessage::noteOff (1, note), 16384);
        const auto output = i.render (midi, 16384 + 2048);

        const auto noteHz = 440.0 * std::pow (2.0, (note - 69) / 12.0);
        // Note 69 expects 440 x 2^(-69 / 127), about 302 Hz.
        const auto expected = noteHz * std::pow (2.0, -note / 127.0);
        EXPECT_NEAR (testing::measureFrequency (output.getReadPointer (0, 1024), 8192, i.sampleRate), expected, expected * 0.003) << "note " << note;
    }
}

TEST (KeyModulator, TheHighestNoteReadsTheLastTableEntry)
{
    testing::TestMainController mc;
    KeyModulator m (&mc, "k", 1, Modulation::GainMode);

    auto* values = m.getTable (0)->getWritePointer();
    values[510] = 0.25f;
    values[511] = 0.125f;

    // The two top entries differ, so a lookup that stopped at entry 510 would return 0.25.
    EXPECT_EQ (m.computeStartValue (OrvoEvent (OrvoEvent::Type::NoteOn, 127, 100, 1)), 0.125f);
}

} // namespace
} // namespace orvo
