/*
 * Checks the modulator types in two ways: inside a rendered instrument, where they are created by
 * type id and judged by their state or their sound, and as bare objects on a TestMainController,
 * where start values, table links and notifications are read directly. The typeCases table drives
 * the round trip of the state, and setSteppedTable supplies a recognisable table shape wherever a
 * table has to differ from its default. Tests that loop over cases build a new instrument for each
 * one, or set the shared modulators up again, so that one case does not depend on what the last
 * one left.
 */
#include "engine/modules/modulators/ArrayModulator.h"
#include "engine/modules/modulators/ControlModulator.h"
#include "engine/modules/modulators/EventDataEnvelope.h"
#include "engine/modules/modulators/EventDataModulator.h"
#include "engine/modules/modulators/KeyModulator.h"
#include "engine/modules/modulators/PitchwheelModulator.h"
#include "engine/modules/modulators/RandomModulator.h"
#include "engine/modules/modulators/VelocityModulator.h"
#include "engine/processors/modulators/ConstantModulator.h"
#include "tests/engine/modules/modulators/ModulatorTestInstrument.h"
#include "tests/engine/modules/modulators/ModulatedSine.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/automation/MidiControllerAutomationHandler.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <functional>

namespace orvo
{
namespace
{
using testing::ModulatorTestInstrument;

// Turns a tree into its binary form. That form includes the order of the properties and the types
// of their values, so equal bytes are a stricter test than equal values.
juce::MemoryBlock toBytes (const juce::ValueTree& v)
{
    juce::MemoryOutputStream out;
    v.writeToStream (out);
    return out.getMemoryBlock();
}

void setSteppedTable (Table& t)
{
    const Table::GraphPoint points[] = { { 0.0f, 0.2f, 0.5f }, { 0.4f, 0.9f, 0.3f }, { 1.0f, 0.6f, 0.5f } };
    // The count must match the length of the array above. The restore test at the end of the file
    // also relies on there being three points.
    t.setGraphPoints (points, 3, true);
}

/** A type, its identity and a change away from every default that the state must carry. */
struct TypeCase
{
    // The id handed to the factory, which getType() must answer again.
    const char* type;
    // The fixed name of the type, which getName() answers even though the modulator is created
    // with the id "Original".
    const char* name;
    const char* description;
    // The internal chain of the sine generator that takes the modulator; its mode must become the
    // mode of the modulator.
    ModulatorSynth::InternalChains chain;
    // Gets the base class and casts to what it needs. A cast to a reference throws if the created
    // object is of another class, so a wrong entry in the table does not pass unnoticed.
    std::function<void (Processor&)> change;
};

// A new type needs a change that shows up in its exported tree, because the test compares the
// exports from before and after it.
const TypeCase typeCases[] = {
    { "Constant", "Constant", "creates a constant modulation signal (1.0).", ModulatorSynth::GainModulation,
      [] (Processor& p) { dynamic_cast<Modulation&> (p).setIntensity (0.3f); } },
    { "Velocity", "Velocity Modulator", "Creates a modulation value from the velocity of a incoming message.", ModulatorSynth::GainModulation,
      [] (Processor& p)
      {
          p.setAttribute (VelocityModulator::Inverted, 1.0f, dispatch::DispatchType::ignore);
          p.setAttribute (VelocityModulator::DecibelMode, 1.0f, dispatch::DispatchType::ignore);
          setSteppedTable (*dynamic_cast<VelocityModulator&> (p).getTable (0));
      } },
    { "KeyNumber", "Notenumber Modulator", "Creates a modulation value based on the note-number.", ModulatorSynth::PitchModulation,
      [] (Processor& p) { setSteppedTable (*dynamic_cast<KeyModulator&> (p).getTable (0)); } },
    { "Random", "Random Modulator", "Creates a random modulation value at voice start.", ModulatorSynth::GainModulation,
      [] (Processor& p) { dynamic_cast<Modulation&> (p).setIntensity (0.5f); } },
    { "EventDataModulator", "Event Data Modulator",
      "Creates a modulation value based on the event data written through the global routing manager.", ModulatorSynth::GainModulation,
      [] (Processor& p)
      {
          p.setAttribute (EventDataModulator::SlotIndex, 9.0f, dispatch::DispatchType::ignore);
          p.setAttribute (EventDataModulator::DefaultValue, 0.75f, dispatch::DispatchType::ignore);
      } },
    { "ArrayModulator", "Array Modulator", "Creates a modulation signal from an array (note-number based).", ModulatorSynth::GainModulation,
      [] (Processor& p)
      {
          // The attributes of this type are addressed by plain index instead of a named parameter.
          // 127 is the highest MIDI note, so the end of the range is covered along with a middle
          // note.
          p.setAttribute (60, 0.25f, dispatch::DispatchType::ignore);
          p.setAttribute (127, 0.5f, dispatch::DispatchType::ignore);
      } },
    { "EventDataEnvelope", "EventData Envelope", "An envelope modulator for time-varying event data slots", ModulatorSynth::GainModulation,
      [] (Processor& p)
      {
          p.setAttribute (EventDataEnvelope::SlotIndex, 5.0f, dispatch::DispatchType::ignore);
          p.setAttribute (EventDataEnvelope::DefaultValue, 0.25f, dispatch::DispatchType::ignore);
          p.setAttribute (EventDataEnvelope::SmoothingTime, 75.0f, dispatch::DispatchType::ignore);
      } },
    { "MidiController", "Midi Controller", "Creates a modulation signal from MIDI-CC messages.", ModulatorSynth::GainModulation,
      [] (Processor& p)
      {
          p.setAttribute (ControlModulator::ControllerNumber, 74.0f, dispatch::DispatchType::ignore);
          p.setAttribute (ControlModulator::SmoothTime, 30.0f, dispatch::DispatchType::ignore);
          p.setAttribute (ControlModulator::DefaultValue, 0.4f, dispatch::DispatchType::ignore);
          p.setAttribute (ControlModulator::UseTable, 1.0f, dispatch::DispatchType::ignore);
          setSteppedTable (*dynamic_cast<ControlModulator&> (p).getTable (0));
      } },
    { "PitchWheel", "Pitch Wheel Modulator", "Creates a monophonic modulation signal from the pitch-wheel", ModulatorSynth::PitchModulation,
      [] (Processor& p)
      {
          p.setAttribute (PitchwheelModulator::Inverted, 1.0f, dispatch::DispatchType::ignore);
          p.setAttribute (PitchwheelModulator::UseTable, 1.0f, dispatch::DispatchType::ignore);
          p.setAttribute (PitchwheelModulator::SmoothTime, 12.0f, dispatch::DispatchType::ignore);
          setSteppedTable (*dynamic_cast<PitchwheelModulator&> (p).getTable (0));
      } },
};

TEST (ModulatorTypes, EachTypeIsCreatedByItsIdAndRestoresItsOwnExportByteForByte)
{
    for (const auto& c : typeCases)
    {
        ModulatorTestInstrument i;
        auto* chain = dynamic_cast<ModulatorChain*> (i.sine->getChildProcessor (c.chain));
        auto* original = i.add (chain, c.type, "Original");
        ASSERT_NE (original, nullptr) << c.type;

        EXPECT_EQ (original->getType().toString(), juce::String (c.type));
        EXPECT_EQ (original->getName(), juce::String (c.name)) << c.type;
        EXPECT_EQ (original->getDescription(), juce::String (c.description)) << c.type;
        EXPECT_EQ (original->getModulation()->getMode(), chain->getMode()) << c.type;

        // Taken before the change, as the reference for the check below. Without that check, a
        // value missing from the export would go unnoticed, since the original and the copy would
        // both lack it.
        const auto plainExport = toBytes (original->exportState());
        c.change (*original);
        const auto exported = original->exportState();
        EXPECT_NE (toBytes (exported), plainExport) << c.type << ": the change is not in the state";

        // The copy gets the same id as the original, so that an id in the exported tree cannot
        // make the bytes differ.
        auto* copy = i.add (chain, c.type, "Original");
        ASSERT_NE (copy, nullptr);
        copy->restoreState (exported);

        EXPECT_EQ (toBytes (copy->exportState()), toBytes (exported)) << c.type;

        // The bytes cover what exportState() writes; this loop also compares the values that the
        // two live objects report.
        for (int a = 0; a < original->getNumAttributes(); ++a)
            EXPECT_EQ (copy->getAttribute (a), original->getAttribute (a)) << c.type << " attribute " << a;
    }
}

TEST (ModulatorTypes, ALinkedTableIsTheOneTheModulatorReadsAndShowsItsInputText)
{
    testing::TestMainController mc;
    const auto data = kurn::ExternalData::DataType::Table;
    // Note number and velocity are both 127, so the key and the velocity modulator each look up
    // the last table entry, index 511.
    const OrvoEvent note (OrvoEvent::Type::NoteOn, 127, 127, 1);

    KeyModulator owner (&mc, "owner", 1, Modulation::GainMode);
    // The default ramp ends at 1.0, so 0.375 can only come from this table. It is exactly
    // representable as a float, which allows the comparisons without a tolerance.
    owner.getTable (0)->getWritePointer()[511] = 0.375f;

    KeyModulator key (&mc, "key", 1, Modulation::GainMode);
    key.linkTo (data, owner, 0, 0);
    EXPECT_EQ (key.computeStartValue (note), 0.375f) << "the key modulator reads the shared table";

    VelocityModulator velocity (&mc, "velocity", 1, Modulation::GainMode);
    // The velocity modulator has to be told to use its table before the lookup shows in its value.
    velocity.setAttribute (VelocityModulator::UseTable, 1.0f, dispatch::DispatchType::ignore);
    velocity.linkTo (data, owner, 0, 0);
    EXPECT_EQ (velocity.computeStartValue (note), 0.375f) << "the velocity modulator reads the shared table";
    // The link has given the owner's table the text of the velocity modulator: 0.5 * 127 = 63.5,
    // shown rounded as 64.
    EXPECT_EQ (owner.getTable (0)->getXValueText (0.5f), "64") << "the shared table shows a velocity";

    ControlModulator controller (&mc, "controller", Modulation::GainMode);
    // A second owner is used so that the text checked here cannot be left over from the link of
    // the velocity modulator.
    KeyModulator other (&mc, "other", 1, Modulation::GainMode);
    controller.linkTo (data, other, 0, 0);
    EXPECT_EQ (other.getTable (0)->getXValueText (1.0f), "127") << "the shared table shows a controller value";
}

TEST (ModulatorTypes, TheTablePositionOfEachNoteIsShownOnTheTable)
{
    // Collects the positions a table reports; changes of the graph are of no interest here.
    struct Recorder  : public Table::Listener
    {
        void graphHasChanged (int) override         {}
        void indexChanged (double pos) override     { positions.add (pos); }

        juce::Array<double> positions;
    };

    testing::TestMainController mc;
    KeyModulator key (&mc, "key", 1, Modulation::GainMode);
    VelocityModulator velocity (&mc, "velocity", 1, Modulation::GainMode);
    velocity.setAttribute (VelocityModulator::UseTable, 1.0f, dispatch::DispatchType::ignore);
    velocity.setAttribute (VelocityModulator::Inverted, 1.0f, dispatch::DispatchType::ignore);

    struct Case { VoiceStartModulator* modulator; Table* table; int note, velocity; double position; };

    // Note and velocity differ, so reading the wrong one is noticed: the key modulator must report
    // 64 / 127, about 0.504, and the velocity modulator 1 - 100 / 127, about 0.213.
    const Case cases[] = {
        { &key, key.getTable (0), 64, 100, 64.0 / 127.0 },
        { &velocity, velocity.getTable (0), 64, 100, 1.0 - 100.0 / 127.0 },   // after the inversion
    };

    for (const auto& c : cases)
    {
        Recorder recorder;
        auto* table = dynamic_cast<SampleLookupTable*> (c.table);
        ASSERT_NE (table, nullptr);
        table->addTableListener (&recorder);

        c.modulator->computeStartValue (OrvoEvent (OrvoEvent::Type::NoteOn, c.note, c.velocity, 1));
        // The position arrives through the message loop and not within computeStartValue(), so the
        // loop has to run first. The time limit turns a missing notification into a failed size
        // check instead of an endless wait.
        testing::runMessageLoopUntil ([&] { return ! recorder.positions.isEmpty(); }, 1000);

        ASSERT_EQ (recorder.positions.size(), 1) << c.modulator->getId();
        EXPECT_NEAR (recorder.positions[0], c.position, 1.0e-6) << c.modulator->getId();
        table->removeTableListener (&recorder);
    }
}

TEST (ModulatorTypes, ControllerAndPitchWheelModulatorsKnowWhetherMpeIsOn)
{
    testing::TestMainController mc;
    auto& mpe = mc.getMacroManager().getMidiControlAutomationHandler()->getMPEData();
    // Switched on before the modulators exist, so they have to pick up the current state when they
    // are created. The later switch to off tests the notification of existing ones.
    mpe.setMpeMode (true);

    // Held by pointers so that the test can delete them while the controller and its MPE data are
    // still alive.
    auto controller = std::make_unique<ControlModulator> (&mc, "controller", Modulation::GainMode);
    auto wheel = std::make_unique<PitchwheelModulator> (&mc, "wheel", Modulation::PitchMode);
    EXPECT_TRUE (controller->isMpeEnabled()) << "told at creation";
    EXPECT_TRUE (wheel->isMpeEnabled()) << "told at creation";

    mpe.setMpeMode (false);
    EXPECT_FALSE (controller->isMpeEnabled());
    EXPECT_FALSE (wheel->isMpeEnabled());

    // Deleted modulators are no longer told.
    controller.reset();
    wheel.reset();
    // No expectation follows. The two changes go out to whatever is still registered, and a
    // deleted modulator among them would be accessed here.
    mpe.setMpeMode (true);
    mpe.setMpeMode (false);
}

TEST (ConstantModulator, IsSilentInAGainChainSoThatItsIntensitySetsTheGain)
{
    struct Case { float intensity; double level; };
    // The modulator contributes 0 in gain mode, so the level left over is 1 - intensity: 0.25
    // leaves 0.75 of the unmodulated note.
    const Case cases[] = { { 1.0f, 0.0 }, { 0.25f, 0.75 }, { 0.0f, 1.0 } };

    for (const auto& c : cases)
    {
        ModulatorTestInstrument i;
        auto* constant = i.add<ConstantModulator> (i.sine->getGainChain(), "Constant");
        ASSERT_NE (constant, nullptr);
        constant->setIntensity (c.intensity);

        // Note 84 at the default velocity of 127 is also what getUnmodulatedLevel() plays, so the
        // quotient shows the modulation alone.
        EXPECT_NEAR (i.playNoteAndMeasure (84), c.level, 0.01) << "intensity " << c.intensity;
    }
}

TEST (ConstantModulator, InAPitchChainTransposesByItsFullIntensity)
{
    ModulatorTestInstrument i;
    auto* constant = i.add<ConstantModulator> (i.sine->getPitchChain(), "Constant");
    ASSERT_NE (constant, nullptr);
    constant->setIsBipolar (false);
    // The intensity is given in semitones here, and the start value of 1.0 checked below applies
    // it in full.
    constant->setIntensityFromSlider (7.0f);

    EXPECT_EQ (constant->computeStartValue (OrvoEvent (OrvoEvent::Type::NoteOn, 60, 100, 1)), 1.0f);

    // There is no note-off, so the note sounds through the whole render.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127), 0);
    const auto output = i.render (midi, 16384);

    // Note 69 is 440 Hz, and seven semitones up give about 659.3 Hz. The first 1024 samples are
    // skipped to keep the note's start out of the measurement. The neighbouring semitones are more
    // than 35 Hz away, far outside the tolerance of 1 Hz.
    EXPECT_NEAR (testing::measureFrequency (output.getReadPointer (0, 1024), 8192, i.sampleRate), 440.0 * std::pow (2.0, 7.0 / 12.0), 1.0);
}

TEST (ModulatorTypes, ATimeVariantGainModulatorRendersTheFirstBlockAlikeAtEveryHostBlockSize)
{
    // A note at the very first sample of the instrument: the chain's values must not fade in
    // over whatever the first host block happens to be.
    const struct { const char* type; int parameter; float value; } cases[] = {
        { "MidiController", ControlModulator::DefaultValue, 64.0f },
        { "PitchWheel", -1, 0.0f },
    };

    for (const auto& c : cases)
    {
        // Each block size gets a new instrument, so that every render begins with the first block
        // after preparation.
        const auto renderWithBlocks = [&c] (int blockSize)
        {
            testing::ModulatedSine s;
            auto* m = s.add (s.sine->getGainChain(), c.type);

            if (m != nullptr && c.parameter >= 0)
                m->setAttribute (c.parameter, c.value, dispatch::DispatchType::ignore);

            // The negative position leaves out the note-off, and the note-on is at sample 0.
            return s.render (testing::heldNote (-1), 2048, blockSize);
        };

        const auto expected = renderWithBlocks (8);
        // Makes sure that the reference already sounds within its first 64 samples; otherwise two
        // silent beginnings would count as equal.
        EXPECT_GT (expected.getMagnitude (0, 0, 64), 0.05f) << c.type;

        for (const auto blockSize : { 64, 512 })
        {
            const auto output = renderWithBlocks (blockSize);

            // The samples must match exactly. ASSERT_EQ ends the test at the first difference,
            // which gives one position instead of thousands of reports.
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (0, i), expected.getSample (0, i))
                    << c.type << ", block size " << blockSize << ", sample " << i;
        }
    }
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

TEST (ModulatorTypes, ATreeWithoutTableDataRestoresTheDefaultRamp)
{
    testing::TestMainController mc;
    VelocityModulator velocity (&mc, "velocity", 1, Modulation::GainMode);
    KeyModulator key (&mc, "key", 1, Modulation::GainMode);

    // The key is the property of the exported tree that holds the table's data.
    struct Case { VoiceStartModulator* modulator; Table* table; const char* key; };
    const Case cases[] = { { &velocity, velocity.getTable (0), "VelocityTableData" },
                           { &key,      key.getTable (0),      "MidiTableData" } };

    for (const auto& c : cases)
    {
        setSteppedTable (*c.table);
        auto tree = c.modulator->exportState();
        // If the property were missing here, removing it below would do nothing and the second
        // restore would repeat the first.
        ASSERT_TRUE (tree.getProperty (c.key).toString().isNotEmpty()) << c.key;

        // An edit after the save, then the saved tree comes back with and without its table.
        c.table->reset();
        c.modulator->restoreState (tree);
        EXPECT_EQ (c.table->getNumGraphPoints(), 3) << c.key;

        tree.removeProperty (c.key, nullptr);
        // The table is given its steps again, so that the default ramp has to come from the
        // restore and cannot simply have been there before.
        setSteppedTable (*c.table);
        c.modulator->restoreState (tree);
        EXPECT_EQ (c.table->exportData(), juce::String()) << c.key << ": the default ramp";
        // The last entry tells the two shapes apart: the default ramp ends at 1.0, while the last
        // point of the stepped table is at 0.6.
        EXPECT_EQ (c.table->getReadPointer()[511], 1.0f) << c.key;
    }
}

} // namespace
} // namespace orvo
