/*
 * Plays notes through an array modulator in a gain chain and a pitch chain and compares the
 * measured level or frequency with the slider whose index is the note number. The last test needs
 * no audio: it links the modulator to a slider pack owned by another processor and asks for start
 * values directly.
 */
#include "engine/modules/modulators/ArrayModulator.h"
#include "tests/engine/modules/modulators/ModulatorTestInstrument.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvo
{
namespace
{
using testing::ModulatorTestInstrument;

TEST (ArrayModulator, EachNoteTakesTheGainOfItsOwnSlider)
{
    ModulatorTestInstrument i;
    auto* array = i.add<ArrayModulator> (i.sine->getGainChain(), "ArrayModulator");
    ASSERT_NE (array, nullptr);

    for (int note = 0; note < ArrayModulator::numSliders; ++note)
        ASSERT_EQ (array->getAttribute (note), 1.0f) << "slider " << note << " starts at 1";

    array->setAttribute (84, 0.5f, dispatch::DispatchType::ignore);
    array->setAttribute (85, 0.125f, dispatch::DispatchType::ignore);

    EXPECT_NEAR (i.playNoteAndMeasure (84), 0.5, 0.01);
    EXPECT_NEAR (i.playNoteAndMeasure (85), 0.125, 0.01);
    // Slider 86 was left alone, so its note has to stay at full level beside the two changed ones.
    EXPECT_NEAR (i.playNoteAndMeasure (86), 1.0, 0.01);
}

TEST (ArrayModulator, InAPitchChainTheSliderTransposesAtControlRate)
{
    ModulatorTestInstrument i;
    auto* array = i.add<ArrayModulator> (i.sine->getPitchChain(), "ArrayModulator");
    ASSERT_NE (array, nullptr);
    array->setIsBipolar (false);
    array->setIntensityFromSlider (12.0f);
    array->setAttribute (69, 0.5f, dispatch::DispatchType::ignore);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127), 0);
    const auto output = i.render (midi, 16384);

    // A slider at 0.5 of a 12 semitone range gives 6 semitones, a factor of 2^(6/12) = 1.414, so
    // 440 Hz become about 622 Hz.
    EXPECT_NEAR (testing::measureFrequency (output.getReadPointer (0, 1024), 8192, i.sampleRate), 440.0 * std::sqrt (2.0), 1.0);
}

TEST (ArrayModulator, ALinkedSliderPackGetsTheModulatorsSlidersAndKeepsItsValues)
{
    testing::TestMainController mc;
    ProcessorWithSingleStaticExternalData owner (&mc, kurn::ExternalData::DataType::SliderPack, 1);
    auto* shared = owner.getSliderPack (0);
    ASSERT_NE (shared, nullptr);
    // Set before the link, so reading 0.25 for note 3 afterwards shows that the link keeps the
    // pack's values.
    shared->setValue (3, 0.25f, juce::dontSendNotification);

    ArrayModulator array (&mc, "array", 1, Modulation::GainMode);
    array.linkTo (kurn::ExternalData::DataType::SliderPack, owner, 0, 0);

    EXPECT_EQ (shared->getNumSliders(), ArrayModulator::numSliders);
    EXPECT_EQ (shared->getStepSize(), 0.001);
    EXPECT_EQ (array.computeStartValue (OrvoEvent (OrvoEvent::Type::NoteOn, 3, 100, 1)), 0.25f);
    EXPECT_EQ (array.computeStartValue (OrvoEvent (OrvoEvent::Type::NoteOn, 127, 100, 1)), 1.0f);
}

} // namespace
} // namespace orvo
