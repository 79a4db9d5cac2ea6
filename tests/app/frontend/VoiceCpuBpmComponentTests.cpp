/*
 * Drives the status strip with a real instrument and reads back what it shows: voices, tempo, CPU,
 * MIDI activity, sleeping scripts, recording and sample loading. Some tests call refresh directly
 * after rendering, and others run the message loop to see whether the strip updates by itself.
 * Audio is rendered in blocks on the test's own thread, except where a second thread stands in for
 * the audio callback.
 */
#include "app/frontend/VoiceCpuBpmComponent.h"
#include "engine/main_controller/services/SampleManager.h"
#include "tests/app/frontend/support/UiTestHelpers.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/support/AudioRendering.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace orvo
{
namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

struct VoiceCpuBpmComponentTest  : public ::testing::Test
{
    VoiceCpuBpmComponentTest()
    {
        strip.setSize (600, VoiceCpuBpmComponent::preferredHeight);
        instrument.prepareToPlay (sampleRate, blockSize);

        // The first blocks after the build carry the rebuild's all-notes-off.
        render ({}, 2 * blockSize);
    }

    juce::AudioSampleBuffer render (const juce::MidiBuffer& midi, int numSamples)
    {
        return testing::renderInBlocks (instrument, midi, numSamples, blockSize);
    }

    static juce::MidiBuffer noteOn (int note)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);
        return midi;
    }

    // The order of the members matters: the instrument needs the settings folder and the strip
    // points to the instrument, and destruction runs in the reverse order.
    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { testing::createSinePreset() };
    VoiceCpuBpmComponent strip { &instrument };
};
} // namespace

TEST_F (VoiceCpuBpmComponentTest, ShowsTheVoicesAndTempoOfTheEngine)
{
    EXPECT_EQ (strip.getVoiceText(), "Voices: 0");

    instrument.setGlobalBPM (93.5);
    // Each note arrives at the start of its own block and no note-off follows, so both voices
    // still sound at the refresh.
    render (noteOn (60), blockSize);
    render (noteOn (64), blockSize);
    strip.refresh();

    EXPECT_EQ (strip.getVoiceText(), "Voices: 2");
    EXPECT_EQ (strip.getBpmText(), "93.5 BPM");
    EXPECT_TRUE (strip.getCpuText().startsWith ("CPU: "));
}

TEST_F (VoiceCpuBpmComponentTest, PollsOnlyWhileAudioIsProcessedAndStillShowsANewVoiceCount)
{
    EXPECT_TRUE (testing::runMessageLoopUntil ([this] { return ! strip.isPolling(); }, 1000));
    // Keeps the loop running for another 200 ms to show that polling doesn't start again by itself
    // while no audio is processed.
    testing::runMessageLoopFor (200);
    EXPECT_FALSE (strip.isPolling());
    EXPECT_EQ (strip.getVoiceText(), "Voices: 0");

    std::atomic<bool> audioShouldStop { false };

    std::thread audio ([this, &audioShouldStop]
    {
        render (noteOn (60), blockSize);

        while (! audioShouldStop.load())
        {
            // Empty blocks keep the engine processing while note 60 is held. The pause keeps the
            // thread from taking a whole core.
            render ({}, blockSize);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });

    // Nobody calls refresh() here: the strip reads the figures by itself.
    EXPECT_TRUE (testing::runMessageLoopUntil ([this] { return strip.getVoiceText() == "Voices: 1"; }, 1000));
    EXPECT_TRUE (strip.isPolling());

    audioShouldStop = true;
    // The thread uses the instrument, so it has to end before the test does. The checks before
    // this are EXPECT ones, since an ASSERT would leave the function with the thread still
    // joinable, which terminates the program.
    audio.join();

    EXPECT_TRUE (testing::runMessageLoopUntil ([this] { return ! strip.isPolling(); }, 1000));
}

TEST_F (VoiceCpuBpmComponentTest, MidiInputLightsTheActivityLightUntilTheNextRefresh)
{
    strip.refresh();
    EXPECT_FALSE (strip.isMidiActivityShown());

    render (noteOn (60), blockSize);
    strip.refresh();
    EXPECT_TRUE (strip.isMidiActivityShown());

    // A block without MIDI followed by a refresh has to turn the light off, so it shows what came
    // in since the last refresh.
    render ({}, blockSize);
    strip.refresh();
    EXPECT_FALSE (strip.isMidiActivityShown());
}

TEST_F (VoiceCpuBpmComponentTest, PanicSilencesEverySoundingNote)
{
    // The notes come by two routes, 60 through the keyboard state and 67 as MIDI input, and the
    // button has to end both.
    instrument.getKeyboardState().noteOn (1, 60, 1.0f);
    render (noteOn (67), 4096);
    ASSERT_GT (instrument.getMainSynthChain()->getNumActiveVoices(), 0);

    strip.getPanicButton().onClick();

    // Only the second half is measured, from sample 8192 or about 186 ms on, which leaves the
    // voices time to fade out.
    const auto after = render ({}, 16384);
    EXPECT_EQ (instrument.getMainSynthChain()->getNumActiveVoices(), 0);
    EXPECT_FALSE (instrument.getKeyboardState().isNoteOn (1, 60));
    EXPECT_LT (after.getMagnitude (0, 8192, 8192), 0.001f);
}

TEST_F (VoiceCpuBpmComponentTest, ASleepingScriptReplacesTheControlsWithItsNameAndLine)
{
    strip.sleepStateChanged ("Interface", 12, true);

    EXPECT_EQ (strip.getSleepText(), "Interface(12)");

    for (auto* c : strip.getChildren())
        EXPECT_FALSE (c->isVisible());

    strip.sleepStateChanged ("Interface", 12, false);

    EXPECT_TRUE (strip.getSleepText().isEmpty());

    for (auto* c : strip.getChildren())
        EXPECT_TRUE (c->isVisible());
}

TEST_F (VoiceCpuBpmComponentTest, TheScriptThreadSleepingAtABreakpointShowsInTheStrip)
{
    auto* pool = JavascriptThreadPool::getOrCreate (&instrument);
    ASSERT_NE (pool, nullptr);

    std::atomic<bool> started { false };

    // ScopedSleeper holds this thread until resume is called, so join must come after resume or it
    // would wait forever.
    std::thread sleeper ([&]
    {
        started.store (true);
        const JavascriptThreadPool::ScopedSleeper s (*pool, "Interface", 7);
    });

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return strip.getSleepText() == "Interface(7)"; }, 3000));
    EXPECT_TRUE (pool->isSleeping());

    pool->resume();
    sleeper.join();

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return strip.getSleepText().isEmpty(); }, 3000));
    EXPECT_FALSE (pool->isSleeping());
}

TEST_F (VoiceCpuBpmComponentTest, ShowsTheStateOfTheDebugLoggersDump)
{
    const juce::TemporaryFile target (".wav");

    EXPECT_EQ (strip.getRecordState(), VoiceCpuBpmComponent::Idle);

    instrument.getDebugLogger().startRecording (0.1, target.getFile(), false, false);
    // Waits for the recording state before any block is sent; otherwise the dump could be finished
    // before the strip had shown it.
    EXPECT_TRUE (testing::runMessageLoopUntil ([this] { return strip.getRecordState() == VoiceCpuBpmComponent::RecordingAudio; }));

    juce::AudioSampleBuffer block (2, blockSize);
    block.clear();

    // Ten blocks are 5120 samples, more than the 4410 that 0.1 seconds hold at 44100 Hz, so the
    // recording gets full.
    for (int i = 0; i < 10; ++i)
        instrument.getDebugLogger().recordAudio ({}, block);

    EXPECT_TRUE (testing::runMessageLoopUntil ([this] { return strip.getRecordState() == VoiceCpuBpmComponent::DumpWritten; }));
    EXPECT_TRUE (target.getFile().existsAsFile());
}

TEST_F (VoiceCpuBpmComponentTest, FollowsTheSampleLoadingState)
{
    auto& samples = instrument.getSampleManager();

    samples.setPreloadFlag();
    EXPECT_TRUE (testing::runMessageLoopUntil ([this] { return strip.isShowingPreload(); }));

    samples.clearPreloadFlag();
    EXPECT_TRUE (testing::runMessageLoopUntil ([this] { return ! strip.isShowingPreload(); }));
}

} // namespace orvo
