/*
 * Renders a sine through a pitch chain holding a pitch wheel modulator and compares the measured
 * frequency with the one the wheel position should give. The first two tests put a note-on and a
 * later wheel event into one MIDI buffer, so a single render shows the pitch before and after the
 * change. The last test leaves audio out and passes an exported state tree from one modulator to
 * another.
 */
#include "engine/modules/modulators/PitchwheelModulator.h"
#include "engine/modules/modulators/ModulatorStateIds.h"
#include "tests/engine/modules/modulators/ModulatorTestInstrument.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvo
{
namespace
{
using testing::ModulatorTestInstrument;

TEST (PitchwheelModulator, TheWheelBendsThePitchAfterItsSmoothing)
{
    // measureAfter counts samples from the wheel event to the start of the measurement; the
    // smoothed case waits 22050 so that its 100 ms glide has settled.
    struct Case { const char* name; int wheel; float smoothMs; int measureAfter; double semitones; };

    // Two semitones up and down at the ends, none in the centre.
    const Case cases[] = {
        { "up, unsmoothed",      16383, 0.0f,   64,    2.0 * (2.0 * 16383.0 / 16384.0 - 1.0) },
        { "down, unsmoothed",    0,     0.0f,   64,    -2.0 },
        { "centre",              8192,  0.0f,   64,    0.0 },
        { "down, smoothed",      0,     100.0f, 22050, -2.0 },
    };

    for (const auto& c : cases)
    {
        ModulatorTestInstrument i;
        auto* wheel = i.add<PitchwheelModulator> (i.sine->getPitchChain(), "PitchWheel");
        ASSERT_NE (wheel, nullptr);
        wheel->setIntensityFromSlider (2.0f);
        wheel->setAttribute (PitchwheelModulator::SmoothTime, c.smoothMs, dispatch::DispatchType::ignore);

        constexpr int changeAt = 4096;
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127), 0);
        midi.addEvent (juce::MidiMessage::pitchWheel (1, c.wheel), changeAt);
        const auto output = i.render (midi, changeAt + 32768);

        // The window covers samples 512 to 3584, so it ends before the wheel event at 4096 and
        // must still show the plain 440 Hz of note 69.
        EXPECT_NEAR (testing::measureFrequency (output.getReadPointer (0, 512), 3072, i.sampleRate), 440.0, 0.5) << c.name << ": centred before";

        const auto expected = 440.0 * std::pow (2.0, c.semitones / 12.0);
        // The latest window ends 22050 + 8192 = 30242 samples after the change, inside the 32768
        // rendered. A longer wait or window needs a longer render.
        EXPECT_NEAR (testing::measureFrequency (output.getReadPointer (0, changeAt + c.measureAfter), 8192, i.sampleRate), expected, 0.5) << c.name;
    }
}

TEST (PitchwheelModulator, SmoothingGlidesInsteadOfJumping)
{
    ModulatorTestInstrument i;
    auto* wheel = i.add<PitchwheelModulator> (i.sine->getPitchChain(), "PitchWheel");
    ASSERT_NE (wheel, nullptr);
    wheel->setIntensityFromSlider (12.0f);
    wheel->setAttribute (PitchwheelModulator::SmoothTime, 200.0f, dispatch::DispatchType::ignore);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127), 0);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 0), 4096);
    const auto output = i.render (midi, 4096 + 8192);

    // 1024 samples after the change the wheel has covered about 11 % of its way down.
    const auto hz = testing::measureFrequency (output.getReadPointer (0, 4096 + 768), 512, i.sampleRate);
    // A jump would land at 220 Hz, twelve semitones down. 11 % of that way is about 1.3 semitones,
    // or 408 Hz, so the two bounds reject both an unmoved pitch and a jump.
    EXPECT_LT (hz, 430.0);
    EXPECT_GT (hz, 360.0);
}

TEST (PitchwheelModulator, ATreeWithoutUseTableIgnoresItsTableData)
{
    testing::TestMainController mc;
    PitchwheelModulator source (&mc, "source", Modulation::PitchMode);
    const Table::GraphPoint points[] = { { 0.0f, 0.5f, 0.5f }, { 1.0f, 0.5f, 0.5f } };
    source.getTable (0)->setGraphPoints (points, 2, true);
    source.setAttribute (PitchwheelModulator::UseTable, 1.0f, dispatch::DispatchType::ignore);

    auto tree = source.exportState();
    ASSERT_TRUE (tree.hasProperty (ModulatorStateIds::PitchwheelTableData));
    // The table data stays in the tree without its flag, so the restore has to go by the flag and
    // not by the presence of the data.
    tree.removeProperty (ModulatorStateIds::UseTable, nullptr);

    PitchwheelModulator restored (&mc, "restored", Modulation::PitchMode);
    restored.restoreState (tree);

    EXPECT_EQ (restored.getAttribute (PitchwheelModulator::UseTable), 0.0f);
    EXPECT_EQ (restored.getTable (0)->exportData(), juce::String()) << "the default ramp";
    EXPECT_FALSE (restored.exportState().hasProperty (ModulatorStateIds::PitchwheelTableData));
}

} // namespace
} // namespace orvo
