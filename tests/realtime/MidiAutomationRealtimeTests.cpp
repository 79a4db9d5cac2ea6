/*
 * Runs blocks of MIDI through an instrument's automation handler on a render thread and checks
 * what that costs in heap use and waiting. Both tests build the SineSynth module, point a learn at
 * its Balance attribute and render one unwatched block first. They then call processMidiBuffer
 * directly under the instrument's lock, with a RealtimeWatch counting just that call. The first
 * test completes its learn beforehand on the test's own thread; the second leaves it pending, so
 * the controller event inside the watched block completes it.
 */
#include "app/frontend/FrontendProcessor.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/automation/MidiControllerAutomationHandler.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/realtime/support/GuardedModules.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvo
{
namespace
{
using testing::RealtimeCounts;
using testing::RealtimeWatch;

constexpr int automationBlockSize = 512;
constexpr int learnedController = 21;

class MidiAutomationRealtime  : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip raised in SetUp keeps the test body from running, so neither test has to ask
        // again.
        if (! RealtimeWatch::isAvailable())
            GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";
    }

    // Members are built before the test body runs and destroyed after it, so the settings folder
    // and the render thread outlast each instrument made there.
    testing::ScopedSettingsFolder settingsFolder;
    testing::RenderThread renderThread;
};

/** A system-exclusive message of the given length, as a synthesizer's bulk dump sends. */
juce::MidiMessage makeSysExDump (int numBytes)
{
    // The filler byte has its top bit clear, as MIDI data bytes must; only the first and last
    // bytes are status bytes. The length has to be at least 2 so that the two don't overwrite each
    // other.
    std::vector<juce::uint8> data ((size_t) numBytes, 0x55);
    data.front() = 0xf0;
    data.back() = 0xf7;
    // The message copies the bytes, so the vector may go when the function returns.
    return juce::MidiMessage (data.data(), numBytes);
}

} // namespace

//==============================================================================
TEST_F (MidiAutomationRealtime, ABlockWithALongSystemExclusiveDumpAndALearnedControllerLeavesTheAudioThreadClean)
{
    FrontendProcessor instrument { juce::ValueTree() };
    testing::getGuardedModule ("SineSynth").build (instrument);
    instrument.prepareToPlay (44100.0, automationBlockSize);

    auto* chain = instrument.getMainSynthChain();
    ASSERT_GT (chain->getHandler()->getNumProcessors(), 0);
    auto* sine = chain->getHandler()->getProcessor (0);

    auto& automation = *instrument.getMacroManager().getMidiControlAutomationHandler();
    // The range maps controller value 0 to -100 and 127 to 100, which are the two values expected
    // below.
    automation.prepareMidiLearn (sine, ModulatorSynth::Balance, { -100.0, 100.0 }, {}, -1);
    automation.completeMidiLearn ({ MidiControllerAutomationHandler::ControllerKey::anyChannel, learnedController },
                                  juce::dontSendNotification);

    juce::AudioBuffer<float> audio (2, automationBlockSize);

    // The host's first block after preparing carries nothing worth watching.
    renderThread.run ([&] { juce::MidiBuffer none; audio.clear(); instrument.processBlock (audio, none); });

    // Dumps beyond the 8 KB the scratch buffer held, and a block beyond any reserve (a
    // message holds at most 64 KB), whose messages then all stay in it.
    const struct { int numDumps; int value; bool consumed; } cases[] { { 1, 127, true }, { 3, 0, false } };

    // One dump puts 30000 bytes in the block, three put 90000.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.numDumps) + " dumps of system-exclusive");

        // Made before the watch, as the host fills its buffer before it calls the plug-in.
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);

        for (int i = 0; i < c.numDumps; ++i)
            midi.addEvent (makeSysExDump (30000), 8);

        // Placed after the dumps at sample 8, so the handler has to get past them to reach the
        // controller.
        midi.addEvent (juce::MidiMessage::controllerEvent (1, learnedController, c.value), 16);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 400);

        RealtimeCounts counts;
        RealtimeWatch::forgetCallSites();

        // The handler's step of the audio callback, which holds the audio lock for it.
        renderThread.run ([&]
        {
            // Taken before the watch is made and released after it is gone, so the lock itself is
            // not part of the counts.
            const juce::ScopedLock sl (instrument.getLock());
            RealtimeWatch watch;
            automation.processMidiBuffer (midi);
            // Copied out while the watch still exists; the expectations, which may allocate, come
            // after the run.
            counts = watch.getCounts();
        });

        EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        // The second case expects the opposite end of the range, so a value left by the first
        // cannot pass for it.
        EXPECT_FLOAT_EQ (sine->getAttribute (ModulatorSynth::Balance), c.value == 127 ? 100.0f : -100.0f)
            << "the learned controller drives its attribute";
        // One dump makes four events, of which three stay; three dumps make six, and all six stay.
        EXPECT_EQ (midi.getNumEvents(), c.numDumps + (c.consumed ? 2 : 3)) << "the controller leaves the block only where it can";
    }
}

TEST_F (MidiAutomationRealtime, ALearnCompletedOnTheAudioThreadTakesNoHeapMemory)
{
    FrontendProcessor instrument { juce::ValueTree() };
    testing::getGuardedModule ("SineSynth").build (instrument);
    instrument.prepareToPlay (44100.0, automationBlockSize);

    auto* chain = instrument.getMainSynthChain();
    ASSERT_GT (chain->getHandler()->getNumProcessors(), 0);
    auto* sine = chain->getHandler()->getProcessor (0);
    auto& automation = *instrument.getMacroManager().getMidiControlAutomationHandler();

    juce::AudioBuffer<float> audio (2, automationBlockSize);
    renderThread.run ([&] { juce::MidiBuffer none; audio.clear(); instrument.processBlock (audio, none); });

    // A first learn of a controller, and a second one of a controller that already drives
    // something: each list the learn lands in grows.
    const struct { int controller; int value; } cases[] { { learnedController, 127 }, { learnedController, 0 }, { 74, 127 } };

    // The values go 127, 0, 127, so each learn has to move the attribute to the other end to pass.
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("learning controller " + juce::String (c.controller));
        // Armed again for each case, since the block before it ended the learn. No
        // completeMidiLearn follows here.
        automation.prepareMidiLearn (sine, ModulatorSynth::Balance, { -100.0, 100.0 }, {}, -1);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, c.controller, c.value), 16);

        RealtimeCounts counts;
        RealtimeWatch::forgetCallSites();

        renderThread.run ([&]
        {
            const juce::ScopedLock sl (instrument.getLock());
            RealtimeWatch watch;
            automation.processMidiBuffer (midi);
            counts = watch.getCounts();
        });

        EXPECT_EQ (counts.allocations, 0) << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        EXPECT_EQ (counts.deallocations, 0);
        EXPECT_EQ (counts.lockWaits, 0);
        EXPECT_FALSE (automation.isLearning());
        EXPECT_FLOAT_EQ (sine->getAttribute (ModulatorSynth::Balance), c.value == 127 ? 100.0f : -100.0f)
            << "the learned controller drives its attribute in the same block";
    }
}

} // namespace orvo
