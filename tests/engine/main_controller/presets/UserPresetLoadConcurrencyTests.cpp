/*
 * Loads a preset tree while a simulated audio thread is running, and checks on which thread the
 * state is restored and when the listener hears of it. A recording state and a listener are
 * registered with the preset handler, and the load is started from the test's thread. The test
 * then pumps the message loop until the listener has received one file. What the state recorded
 * during its restore is compared only after that.
 */
#include "tests/engine/main_controller/support/ManagerAudioSimulation.h"
#include "tests/engine/main_controller/support/PresetsTestModules.h"

#include <gtest/gtest.h>

using namespace orvo;
using namespace orvo::testing;

namespace
{

/** Remembers on which thread, and inside which load, it was restored. */
struct ThreadRecordingState  : public PresetsTestState
{
    explicit ThreadRecordingState (MainController& c) : mc (c) {}

    void restoreState (const juce::ValueTree& v) override
    {
        PresetsTestState::restoreState (v);
        // Written on the restoring thread and read on the test's thread, so both records are
        // atomics.
        restoringThread.store (juce::Thread::getCurrentThreadId());
        wasInsideLoad.store (mc.getUserPresetHandler().isCurrentlyLoadingPreset());
    }

    MainController& mc;
    std::atomic<juce::Thread::ThreadID> restoringThread { nullptr };
    std::atomic<bool> wasInsideLoad { false };
};

TEST (UserPresetLoadConcurrency, LoadWhileAudioRunsRestoresOnTheLoadingThreadAndTellsTheMessageThread)
{
    PresetsTestController mc;
    ThreadRecordingState state (mc);
    PresetsTestListener listener;

    mc.getUserPresetHandler().addStateManager (&state);
    mc.getUserPresetHandler().addListener (&listener);

    juce::ValueTree preset ("Preset");
    juce::ValueTree part ("TestState");
    part.setProperty ("text", "loaded", nullptr);
    preset.addChild (part, -1, nullptr);

    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Concurrent.preset");

    {
        ManagerAudioThread audio (mc);
        mc.getUserPresetHandler().loadUserPresetFromTree (preset, {}, file, false);

        // Restoring happens on another thread, so the loop is run here, while the audio simulation
        // still exists, until the notification arrives.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return listener.loaded.size() == 1; }));
    }

    EXPECT_EQ (state.text, juce::String ("loaded"));
    EXPECT_NE (state.restoringThread.load(), juce::Thread::getCurrentThreadId());
    EXPECT_TRUE (state.wasInsideLoad.load());
    EXPECT_FALSE (mc.getUserPresetHandler().isCurrentlyLoadingPreset());
    // Must stop the test on failure, because front() on an empty container is undefined.
    ASSERT_EQ (listener.loaded.size(), 1u);
    EXPECT_EQ (listener.loaded.front(), file);

    mc.getUserPresetHandler().removeListener (&listener);
}

} // namespace
