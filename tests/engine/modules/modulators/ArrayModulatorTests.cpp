#include "engine/modules/modulators/ArrayModulator.h"
#include "tests/engine/modules/modulators/ModulatorTestInstrument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

    EXPECT_NEAR (testing::measureFrequency (output.getReadPointer (0, 1024), 8192, i.sampleRate), 440.0 * std::sqrt (2.0), 1.0);
}

TEST (ArrayModulator, ALinkedSliderPackGetsTheModulatorsSlidersAndKeepsItsValues)
{
    testing::TestMainController mc;
    ProcessorWithSingleStaticExternalData owner (&mc, kurn::ExternalData::DataType::SliderPack, 1);
    auto* shared = owner.getSliderPack (0);
    ASSERT_NE (shared, nullptr);
    shared->setValue (3, 0.25f, juce::dontSendNotification);

    ArrayModulator array (&mc, "array", 1, Modulation::GainMode);
    array.linkTo (kurn::ExternalData::DataType::SliderPack, owner, 0, 0);

    EXPECT_EQ (shared->getNumSliders(), ArrayModulator::numSliders);
    EXPECT_EQ (shared->getStepSize(), 0.001);
    EXPECT_EQ (array.computeStartValue (OrvoEvent (OrvoEvent::Type::NoteOn, 3, 100, 1)), 0.25f);
    EXPECT_EQ (array.computeStartValue (OrvoEvent (OrvoEvent::Type::NoteOn, 127, 100, 1)), 1.0f);
}

TEST (ArrayModulator, SliderValuesThatAreNoNumbersGiveSilenceInsteadOfBreakingTheNote)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    const float values[] = { nan, inf, -inf, 1.0e-40f, 0.5f };

    testing::TestMainController mc;

    // Slider i set as an attribute, and slider i of a restored pack.
    ArrayModulator edited (&mc, "edited", 1, Modulation::GainMode);

    for (int i = 0; i < (int) std::size (values); ++i)
        edited.setAttribute (i, values[i], dispatch::DispatchType::ignore);

    ArrayModulator restored (&mc, "restored", 1, Modulation::GainMode);
    auto tree = restored.exportState();
    tree.setProperty ("SliderPackData", juce::MemoryBlock (values, sizeof (values)).toBase64Encoding(), nullptr);
    restored.restoreState (tree);

    for (auto* array : { &edited, &restored })
    {
        for (int note = 0; note < (int) std::size (values); ++note)
        {
            const auto expected = note == 4 ? 0.5f : 0.0f;
            EXPECT_EQ (array->computeStartValue (OrvoEvent (OrvoEvent::Type::NoteOn, note, 100, 1)), expected)
                << array->getId() << ", note " << note;
        }
    }
}

TEST (ArrayModulator, NotesBeyondARestoredShorterPackPlayAtFullLevel)
{
    testing::TestMainController mc;
    ArrayModulator array (&mc, "array", 1, Modulation::GainMode);

    const float values[] = { 0.25f, 0.5f, 0.75f };
    auto tree = array.exportState();
    tree.setProperty ("SliderPackData", juce::MemoryBlock (values, sizeof (values)).toBase64Encoding(), nullptr);
    array.restoreState (tree);

    struct Case { int note; float expected; };
    const Case cases[] = { { 0, 0.25f }, { 2, 0.75f }, { 3, 1.0f }, { 60, 1.0f }, { 127, 1.0f } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (array.computeStartValue (OrvoEvent (OrvoEvent::Type::NoteOn, c.note, 100, 1)), c.expected) << "note " << c.note;
        EXPECT_EQ (array.getAttribute (c.note), c.expected) << "slider " << c.note;
    }

    EXPECT_EQ (array.exportState().getProperty ("SliderPackData"), tree.getProperty ("SliderPackData")) << "the restored pack is saved as it came";
}

} // namespace
} // namespace orvo
