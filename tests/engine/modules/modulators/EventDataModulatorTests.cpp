/*
 * Checks a modulator that gives a note the value stored for its event id and a chosen slot, or a
 * default value when the store has none for that event. The first tests set attributes and compute
 * store positions without audio; the later ones play notes on a sine synth and measure level or
 * frequency. Event ids are handed out in playing order, so the store writes and the notes have to
 * match up in sequence.
 */
#include "engine/modules/modulators/EventDataModulator.h"
#include "engine/main_controller/MainController.h"
#include "tests/engine/modules/modulators/ModulatorTestInstrument.h"

#include <gtest/gtest.h>

#include <limits>

namespace orvo
{
namespace
{
using testing::ModulatorTestInstrument;

TEST (EventDataModulator, SlotAndDefaultValueAreKeptInsideTheStore)
{
    testing::TestMainController mc;
    EventDataModulator m (&mc, "e", 1, Modulation::GainMode);

    struct Case { int index; float value; float expected; };

    // Fractions are cut off, so 3.9 gives slot 3, while 16.7 passes the last slot and gives 15.
    // NaN compares false with every limit and needs its own answer, which is 0 for both
    // attributes.
    const Case cases[] = {
        { EventDataModulator::SlotIndex, 3.9f, 3.0f },
        { EventDataModulator::SlotIndex, 15.0f, 15.0f },
        { EventDataModulator::SlotIndex, 16.0f, 15.0f },
        { EventDataModulator::SlotIndex, 16.7f, 15.0f },
        { EventDataModulator::SlotIndex, 17.0f, 15.0f },
        { EventDataModulator::SlotIndex, 300.0f, 15.0f },
        { EventDataModulator::SlotIndex, -1.0f, 15.0f },        // -1 as a byte is 255
        { EventDataModulator::SlotIndex, std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { EventDataModulator::DefaultValue, 0.3f, 0.3f },
        { EventDataModulator::DefaultValue, -0.5f, 0.0f },
        { EventDataModulator::DefaultValue, 2.0f, 1.0f },
        { EventDataModulator::DefaultValue, std::numeric_limits<float>::quiet_NaN(), 0.0f },
    };

    for (const auto& c : cases)
    {
        m.setAttribute (c.index, c.value, dispatch::DispatchType::ignore);
        EXPECT_EQ (m.getAttribute (c.index), c.expected) << "index " << c.index << ", value " << c.value;
    }

    EXPECT_EQ (m.getAttribute (2), 0.0f);
}

TEST (EventDataModulator, TheHighestSlotStaysInsideItsOwnEventsEntries)
{
    testing::TestMainController mc;
    EventDataModulator m (&mc, "e", 1, Modulation::GainMode);
    m.setAttribute (EventDataModulator::SlotIndex, 16.0f, dispatch::DispatchType::ignore);
    const auto slot = (int) m.getAttribute (EventDataModulator::SlotIndex);

    // The entries of one event lie next to each other, 16 per event, so a slot of 16 for event 7
    // would be slot 0 of event 8. The same overflow on event 1023, the last before the ids wrap,
    // would leave the array.
    EXPECT_NE (EventDataStore::getEntryIndex (7, slot), EventDataStore::getEntryIndex (8, 0)) << "aliases the next event's first slot";
    EXPECT_LT (EventDataStore::getEntryIndex (1023, slot), EventDataStore::numEntries) << "lies past the store";
}

TEST (EventDataModulator, EachNoteReadsTheValueWrittenForItsEventOrTheDefault)
{
    ModulatorTestInstrument i;
    auto* m = i.add<EventDataModulator> (i.sine->getGainChain(), "EventDataModulator");
    ASSERT_NE (m, nullptr);

    // Slot 16 is limited to the last slot, 15.
    m->setAttribute (EventDataModulator::SlotIndex, 16.0f, dispatch::DispatchType::ignore);
    // The default differs from each value stored below, so a measured level tells which entry was
    // read.
    m->setAttribute (EventDataModulator::DefaultValue, 0.5f, dispatch::DispatchType::ignore);

    // The notes get the event ids 1, 2, 3 in order.
    auto& store = i.instrument.getEventDataStore();
    store.setValue (1, 15, 0.25);
    store.setValue (2, 0, 0.75);        // the entry after event 1's last slot
    store.setValue (3, 15, 0.9);
    // Two ids that are numEvents apart land on one entry, and the later write wins. The entry has
    // to remember whose value it holds: event 3 must then get the default 0.5, neither its own
    // lost 0.9 nor the 0.1 of the other event.
    store.setValue (3 + EventDataStore::numEvents, 15, 0.1);   // shares event 3's entry, and replaces it

    // Each call plays one further note and so uses up one event id. Reordering these lines, or
    // playing a note before them, would shift which stored value belongs to which check.
    EXPECT_NEAR (i.playNoteAndMeasure (84), 0.25, 0.01) << "event 1";
    EXPECT_NEAR (i.playNoteAndMeasure (84), 0.5, 0.01) << "event 2 has nothing in slot 15";
    EXPECT_NEAR (i.playNoteAndMeasure (84), 0.5, 0.01) << "event 3's entry now belongs to event 1027";
}

TEST (EventDataModulator, InAPitchChainTheValueTransposesAtControlRate)
{
    ModulatorTestInstrument i;
    auto* m = i.add<EventDataModulator> (i.sine->getPitchChain(), "EventDataModulator");
    ASSERT_NE (m, nullptr);
    m->setIsBipolar (false);
    m->setIntensityFromSlider (12.0f);
    m->setAttribute (EventDataModulator::SlotIndex, 2.0f, dispatch::DispatchType::ignore);
    // The default value is left alone here, so the transposition can only come from the stored
    // 0.5: half of 12 semitones, which takes 440 Hz to about 622.3 Hz.
    i.instrument.getEventDataStore().setValue (1, 2, 0.5);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127), 0);
    const auto output = i.render (midi, 16384);

    // The measurement skips the first 1024 samples to leave out the start of the note.
    EXPECT_NEAR (testing::measureFrequency (output.getReadPointer (0, 1024), 8192, i.sampleRate), 440.0 * std::sqrt (2.0), 1.0);
}

} // namespace
} // namespace orvo
