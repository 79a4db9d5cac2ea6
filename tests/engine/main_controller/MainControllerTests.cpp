#include <gtest/gtest.h>

#include "engine/main_controller/MainController.h"

namespace orvo
{

TEST (MainController, BuildsTheDispatchRootOnItsOwnUpdater)
{
    MainController mc;

    EXPECT_EQ (mc.getRootDispatcher().getUpdater(), mc.getGlobalUIUpdater());
    EXPECT_EQ (mc.getRootDispatcher().getState(), dispatch::State::Running);
    EXPECT_EQ (mc.getRootDispatcher().getNumSourceManagers(), 1);
    EXPECT_EQ (mc.getProcessorHandler().getDispatchId().toString(), juce::String ("modules"));
}

TEST (MainController, MasterClockStartsInactiveAtTheDefaults)
{
    MainController mc;
    auto& clock = mc.getMasterClock();

    EXPECT_EQ (clock.getSyncMode(), MasterClock::Inactive);
    EXPECT_FALSE (clock.isGridEnabled());
    EXPECT_EQ (clock.getClockGrid(), 19);
    EXPECT_FALSE (clock.isPlaying());
}

TEST (MainController, NoteOffsOfTheMasterBufferTakeTheIdsOfTheirNoteOns)
{
    MainController mc;

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 64);

    auto& buffer = mc.getMasterEventBuffer();
    buffer.addEvents (midi);
    mc.getEventHandler().handleEventIds();

    ASSERT_EQ (buffer.getNumUsed(), 2);
    EXPECT_EQ (buffer.getEvent (0).getEventId(), buffer.getEvent (1).getEventId());
}

} // namespace orvo
