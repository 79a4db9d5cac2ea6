#include "tests/engine/main_controller/support/AudioCallbackTestModules.h"
#include "engine/main_controller/audio/AudioRendererBase.h"
#include "engine/main_controller/dialogs/CooperativeThreadStop.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/threading/KillStateHandler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace orvo
{
namespace
{
using testing::ProbeInstrument;

OrvoEvent eventAt (OrvoEvent e, int timeStamp)
{
    e.setTimeStamp (timeStamp);
    return e;
}

OrvoEvent noteOnAt (int number, int timeStamp)      { return eventAt (OrvoEvent (OrvoEvent::Type::NoteOn, number, 100, 1), timeStamp); }
OrvoEvent controllerAt (int number, int timeStamp)  { return eventAt (OrvoEvent (OrvoEvent::Type::Controller, number, 64, 1), timeStamp); }

/** A renderer of several event lists that records its progress reports. */
struct RecordingRenderer  : public AudioRendererBase
{
    RecordingRenderer (MainController* mc, std::initializer_list<std::initializer_list<OrvoEvent>> lists, bool shouldThrottle = false)
        : AudioRendererBase (mc)
    {
        throttle = shouldThrottle;

        for (const auto& list : lists)
        {
            auto* events = eventBuffers.add (new OrvoEventBuffer());

            for (const auto& e : list)
                events->addEvent (e);
        }
    }

    ~RecordingRenderer() override     { stopThreadCooperatively (*this, 2000); }

    void callUpdateCallback (bool isFinished, double progress) override
    {
        if (isFinished)
        {
            const auto& c = getChannels();
            finishedLength = c.isEmpty() ? -1 : c[0]->size;
            firstValue = c.isEmpty() ? 0.0f : c[0]->buffer.getSample (0, 0);
            finished = true;
        }
        else
        {
            lastProgress = progress;
        }
    }

    std::atomic<bool> finished { false };
    std::atomic<double> lastProgress { -1.0 };
    int finishedLength = 0;
    float firstValue = 0.0f;
};

// A render of the probe alone takes a few milliseconds, less than the pause between two
// progress reports: a test that must catch an export in the middle makes each block take one.
void slowDownEveryBlock (ProbeInstrument& p)
{
    p.probe->onRender = [] { std::this_thread::sleep_for (std::chrono::milliseconds (1)); };
}

void waitForThread (juce::Thread& t)
{
    for (int i = 0; i < 1000 && t.isThreadRunning(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
}

// A change counts itself out only after its function has returned: a flag the function sets
// is seen before that on another thread.
int waitForNoRunningChanges (MainController::KillStateHandler& killState)
{
    for (int i = 0; i < 1000 && killState.getNumRunningChanges() != 0; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    return killState.getNumRunningChanges();
}
}

TEST (AudioRenderer, RendersWholeBlocksAfterThePreRollAndTrimsToTheLastEvent)
{
    ProbeInstrument p;
    p.instrument.prepareToPlay (44100.0, 512);

    OrvoEventBuffer events;
    events.addEvent (noteOnAt (60, 0));
    events.addEvent (controllerAt (1, 1000));

    juce::AudioSampleBuffer result;
    std::atomic<bool> called { false };

    DebugRenderer renderer (&p.instrument, events, [&] (juce::AudioSampleBuffer& b)
    {
        result.makeCopyOf (b);
        called = true;
    });

    EXPECT_EQ (renderer.getNumPreRollBlocks(), 12) << "0.08 s are 7 blocks, at least 12 are run";
    EXPECT_EQ (renderer.getNumSamplesToRender(), 1024);

    waitForThread (renderer);

    ASSERT_TRUE (called.load());
    EXPECT_EQ (result.getNumChannels(), 2);
    EXPECT_EQ (result.getNumSamples(), 1000);

    // The probe counts every rendered sample: the pre-roll went before the first kept one.
    EXPECT_EQ (result.getSample (0, 0), 12.0f * 512.0f + 1.0f);
    EXPECT_EQ (result.getSample (0, 999), 12.0f * 512.0f + 1000.0f);

    EXPECT_FALSE (p.instrument.getKillStateHandler().isOfflineRenderThreadRegistered());
    EXPECT_FALSE (p.instrument.getSampleManager().isNonRealtime());
}

TEST (AudioRenderer, EventsOfSeveralListsArriveInTheBlockThatHoldsThem)
{
    ProbeInstrument p;
    p.instrument.prepareToPlay (44100.0, 512);

    RecordingRenderer renderer (&p.instrument, { { noteOnAt (60, 100), noteOnAt (62, 700) },
                                                 { controllerAt (1, 300), controllerAt (2, 600), controllerAt (3, 1000) } });
    renderer.initAfterFillingEventBuffer();
    waitForThread (renderer);

    ASSERT_TRUE (renderer.finished.load());

    struct Expected { int block; int timeStamp; int number; };
    const Expected expected[] = { { 12, 96, 60 }, { 12, 296, 1 }, { 13, 88, 2 }, { 13, 184, 62 } };

    ASSERT_GE (p.probe->received.size(), 4u);

    for (size_t i = 0; i < 4; ++i)
    {
        const auto& r = p.probe->received[i];
        EXPECT_EQ (r.block, expected[i].block) << i;
        EXPECT_EQ (r.event.getTimeStamp(), expected[i].timeStamp) << i;
        EXPECT_EQ (r.event.isController() ? r.event.getControllerNumber() : r.event.getNoteNumber(), expected[i].number) << i;
    }
}

TEST (AudioRenderer, CancelWhileWaitingForTheSuspensionLeavesTheEngineAlone)
{
    ProbeInstrument p;
    p.instrument.prepareToPlay (44100.0, 512);
    p.instrument.renderInBlocks ({}, 512, 512);    // the audio side runs: a render must wait for it

    RecordingRenderer renderer (&p.instrument, { { noteOnAt (60, 0), noteOnAt (60, 4096) } });
    renderer.initAfterFillingEventBuffer();

    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    stopThreadCooperatively (renderer, 2000);

    EXPECT_FALSE (renderer.finished.load());
    EXPECT_FALSE (p.instrument.getKillStateHandler().isOfflineRenderThreadRegistered());
    EXPECT_EQ (p.instrument.getKillStateHandler().getNumPendingTickets(), 0);
    EXPECT_TRUE (p.probe->blockSizes.size() == 1u) << "nothing rendered for the export";
}

// Only a callback suspends the audio side; a host that has stopped calling it (transport
// stopped, processing switched off) must not keep an export waiting for ever.
TEST (AudioRendererConcurrency, AnExportRendersWhenTheHostHasStoppedCallingTheAudioCallback)
{
    ProbeInstrument p;
    p.instrument.prepareToPlay (44100.0, 512);
    p.instrument.renderInBlocks ({}, 512, 512);
    auto& killState = p.instrument.getKillStateHandler();

    RecordingRenderer renderer (&p.instrument, { { noteOnAt (60, 0), noteOnAt (60, 4096) } });
    renderer.initAfterFillingEventBuffer();

    for (int i = 0; i < 1000 && ! renderer.finished.load(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    EXPECT_TRUE (renderer.finished.load());
    EXPECT_GT (renderer.firstValue, 0.0f) << "the export rendered the instrument";

    stopThreadCooperatively (renderer, 2000);
    EXPECT_EQ (killState.getNumPendingTickets(), 0);

    // When the host comes back, it renders again after one silent block.
    const auto numBlocks = p.probe->blockSizes.size();
    p.instrument.renderInBlocks ({}, 1024, 512);
    EXPECT_GT (p.probe->blockSizes.size(), numBlocks);
    EXPECT_TRUE (killState.isRunningNormally());
}

TEST (AudioRenderer, CancelInTheMiddleRestoresRealtimeMode)
{
    ProbeInstrument p;
    p.instrument.prepareToPlay (44100.0, 512);
    slowDownEveryBlock (p);

    RecordingRenderer renderer (&p.instrument, { { noteOnAt (60, 0), noteOnAt (60, 44100 * 60) } }, true);
    renderer.initAfterFillingEventBuffer();

    for (int i = 0; i < 2000 && renderer.lastProgress.load() <= 0.0; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    EXPECT_GT (renderer.lastProgress.load(), 0.0);
    stopThreadCooperatively (renderer, 2000);

    EXPECT_FALSE (renderer.finished.load());
    EXPECT_FALSE (p.instrument.getKillStateHandler().isOfflineRenderThreadRegistered());
    EXPECT_FALSE (p.instrument.getSampleManager().isNonRealtime());
    EXPECT_EQ (p.instrument.getKillStateHandler().getNumPendingTickets(), 0);

    const auto& audioLock = p.instrument.getLock();

    if (audioLock.tryEnter())
        audioLock.exit();
    else
        ADD_FAILURE() << "the cancelled render left the audio lock held";
}

TEST (AudioRendererConcurrency, DeletingARenderThatWaitsForTheAudioLockJoinsItAndRestoresTheEngine)
{
    ProbeInstrument p;
    p.instrument.prepareToPlay (44100.0, 512);
    auto& killState = p.instrument.getKillStateHandler();

    // Another thread holds the audio lock for longer than the renderer's stop time-out.
    std::atomic<bool> lockTaken { false };
    std::thread holder ([&]
    {
        const juce::ScopedLock sl (p.instrument.getLock());
        lockTaken = true;
        std::this_thread::sleep_for (std::chrono::milliseconds (1500));
    });

    while (! lockTaken.load())
        std::this_thread::yield();

    OrvoEventBuffer events;
    events.addEvent (noteOnAt (60, 0));
    events.addEvent (noteOnAt (60, 44100));

    auto renderer = std::make_unique<DebugRenderer> (&p.instrument, events, [] (juce::AudioSampleBuffer&) {});
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    ASSERT_TRUE (renderer->isThreadRunning());

    renderer.reset();

    EXPECT_EQ (killState.getNumPendingTickets(), 0) << "the device is still suspended";
    EXPECT_FALSE (killState.isOfflineRenderThreadRegistered());
    EXPECT_FALSE (p.instrument.getSampleManager().isNonRealtime());

    holder.join();

    const auto& audioLock = p.instrument.getLock();

    if (audioLock.tryEnter())
        audioLock.exit();
    else
        ADD_FAILURE() << "the render left the audio lock held";
}

// The device's audio side is suspended during an export, but the export renders on: a change
// of the module tree must never run while it renders, whichever of the two began first.
TEST (AudioRendererConcurrency, AChangeOfTheTreeNeverRunsWhileAnExportRenders)
{
    struct Case { const char* name; bool renderStartsFirst; };
    const Case cases[] = { { "a change queued during the render", true },
                           { "a render started during a change", false } };

    for (const auto& c : cases)
    {
        ProbeInstrument p;
        p.instrument.prepareToPlay (44100.0, 512);
        auto& killState = p.instrument.getKillStateHandler();

        std::atomic<bool> changeRuns { false };
        std::atomic<int> blocksRenderedDuringTheChange { 0 };

        p.probe->onRender = [&]
        {
            if (changeRuns.load())
                ++blocksRenderedDuringTheChange;
        };

        // The host keeps calling the audio callback all along, as it does during an export.
        std::atomic<bool> stopDevice { false };
        std::thread device ([&]
        {
            while (! stopDevice.load())
            {
                p.instrument.renderInBlocks ({}, 512, 512);
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });

        for (int i = 0; i < 1000 && ! killState.isRunningNormally(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        // Unthrottled, a block every 5 ms: about half a second of rendering.
        RecordingRenderer renderer (&p.instrument, { { noteOnAt (60, 0), noteOnAt (60, 44100) } });

        if (c.renderStartsFirst)
        {
            renderer.initAfterFillingEventBuffer();

            for (int i = 0; i < 1000 && renderer.lastProgress.load() <= 0.0; ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (2));

            EXPECT_GT (renderer.lastProgress.load(), 0.0) << c.name << ": the render never started";
        }

        std::atomic<bool> called { false };

        killState.killVoicesAndCall (p.instrument.getMainSynthChain(), [&] (Processor*)
        {
            changeRuns = true;

            if (! c.renderStartsFirst)
                renderer.initAfterFillingEventBuffer();

            std::this_thread::sleep_for (std::chrono::milliseconds (150));
            changeRuns = false;
            called = true;
            return SafeFunctionCall::OK;
        }, MainController::KillStateHandler::SampleLoadingThread);

        for (int i = 0; i < 1000 && ! called.load(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));

        waitForThread (renderer);

        stopDevice = true;
        device.join();

        EXPECT_TRUE (called.load()) << c.name;
        EXPECT_TRUE (renderer.finished.load()) << c.name;
        EXPECT_EQ (blocksRenderedDuringTheChange.load(), 0) << c.name;
        EXPECT_EQ (waitForNoRunningChanges (killState), 0) << c.name;
    }
}

// Before the first callback the audio side counts as stopped and a change runs on the thread
// that asks for it; the message thread must not sit out a whole export for that.
TEST (AudioRendererConcurrency, AChangeAskedForOnTheMessageThreadDuringAnExportRunsAfterItWithoutBlockingTheMessageThread)
{
    ProbeInstrument p;
    p.instrument.prepareToPlay (44100.0, 512);
    slowDownEveryBlock (p);
    auto& killState = p.instrument.getKillStateHandler();

    RecordingRenderer renderer (&p.instrument, { { noteOnAt (60, 0), noteOnAt (60, 44100 * 60) } }, true);
    renderer.initAfterFillingEventBuffer();

    for (int i = 0; i < 2000 && renderer.lastProgress.load() <= 0.0; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    ASSERT_TRUE (killState.isOfflineRenderThreadRegistered());

    // Ends the export after a second, so that a message thread that waits for it comes back.
    std::thread canceller ([&]
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (1000));
        renderer.signalThreadShouldExit();
    });

    std::atomic<bool> called { false }, ranDuringTheExport { false };

    const auto start = juce::Time::getMillisecondCounterHiRes();

    killState.killVoicesAndCall (p.instrument.getMainSynthChain(), [&] (Processor*)
    {
        ranDuringTheExport = killState.isOfflineRenderThreadRegistered();
        called = true;
        return SafeFunctionCall::OK;
    }, MainController::KillStateHandler::SampleLoadingThread);

    const auto blockedMs = juce::Time::getMillisecondCounterHiRes() - start;

    canceller.join();
    waitForThread (renderer);

    for (int i = 0; i < 1000 && ! called.load(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    EXPECT_LT (blockedMs, 500.0);
    EXPECT_TRUE (called.load());
    EXPECT_FALSE (ranDuringTheExport.load());
    EXPECT_EQ (waitForNoRunningChanges (killState), 0);
}

// A change asked for by a thread that holds the audio lock while the audio side is stopped
// runs at once: an export that has registered waits for that lock before it renders, so
// waiting for the export there would wait for ever.
TEST (AudioRendererConcurrency, AChangeAskedForUnderTheAudioLockRunsAtOnceWhileAnExportWaitsForTheLock)
{
    ProbeInstrument p;
    p.instrument.prepareToPlay (44100.0, 512);
    auto& killState = p.instrument.getKillStateHandler();

    RecordingRenderer renderer (&p.instrument, { { noteOnAt (60, 0), noteOnAt (60, 4096) } });
    std::atomic<bool> holdsLock { false }, called { false }, done { false };

    std::thread worker ([&]
    {
        {
            const LockHelpers::ScopedTypeLock audioLock (&p.instrument, LockHelpers::AudioLock);
            holdsLock = true;

            for (int i = 0; i < 1000 && ! killState.isOfflineRenderThreadRegistered(); ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (2));

            killState.killVoicesAndCall (p.instrument.getMainSynthChain(), [&] (Processor*)
            {
                called = true;
                return SafeFunctionCall::OK;
            }, MainController::KillStateHandler::SampleLoadingThread);
        }

        done = true;
    });

    while (! holdsLock.load())
        std::this_thread::yield();

    renderer.initAfterFillingEventBuffer();

    for (int i = 0; i < 1000 && ! done.load(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    if (! done.load())
    {
        // The two threads wait for each other: nothing can end this process cleanly.
        ADD_FAILURE() << "the change and the export wait for each other";
        std::fflush (stdout);
        std::_Exit (1);
    }

    worker.join();
    waitForThread (renderer);

    EXPECT_TRUE (called.load());
    EXPECT_TRUE (renderer.finished.load());
    EXPECT_EQ (killState.getNumRunningChanges(), 0);
}

// The host goes on calling the audio callback during an export; the note-offs that it sends
// meanwhile are kept for the device, and never reach the bounce.
TEST (AudioRendererConcurrency, NoteOffsTheHostSendsDuringAnExportStayOutOfTheExport)
{
    ProbeInstrument p;
    p.instrument.prepareToPlay (44100.0, 512);
    auto& killState = p.instrument.getKillStateHandler();

    constexpr int deviceNote = 99;
    std::atomic<int> deviceEventsInExport { 0 };

    // Set before any thread renders: counts the device's notes in the blocks of the export.
    p.probe->onRender = [&]
    {
        if (! killState.isOfflineRenderThreadRegistered())
            return;

        const auto thisBlock = (int) p.probe->blockSizes.size() - 1;

        for (const auto& r : p.probe->received)
            if (r.block == thisBlock && r.event.getNoteNumber() > deviceNote - 8)
                ++deviceEventsInExport;
    };

    std::atomic<bool> stopDevice { false };

    std::thread device ([&]
    {
        juce::MidiBuffer noteOffs;

        for (int i = 0; i < 8; ++i)
            noteOffs.addEvent (juce::MidiMessage::noteOff (1, deviceNote - i), i * 8);

        while (! stopDevice.load())
        {
            p.instrument.renderInBlocks (noteOffs, 512, 512);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    for (int i = 0; i < 1000 && ! killState.isRunningNormally(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    RecordingRenderer renderer (&p.instrument, { { noteOnAt (60, 0), noteOnAt (60, 44100) } });
    renderer.initAfterFillingEventBuffer();
    waitForThread (renderer);

    stopDevice = true;
    device.join();

    EXPECT_TRUE (renderer.finished.load());
    EXPECT_EQ (deviceEventsInExport.load(), 0);
}

TEST (AudioRendererConcurrency, ExportsStartingAndEndingWhileTheHostCallsKeepTheUptimeMovingForward)
{
    // The host's blocks as long as the export's chunks, and shorter.
    for (const int hostBlockSize : { 512, 256 })
    {
    ProbeInstrument p;
    p.instrument.prepareToPlay (44100.0, 512);
    auto& killState = p.instrument.getKillStateHandler();

    std::atomic<bool> stopDevice { false };
    std::atomic<bool> uptimeWentBack { false };

    // The host keeps calling with no pause, so its blocks meet each export's start and end,
    // where the callback skips its chunk without the audio lock.
    std::thread device ([&]
    {
        juce::MidiBuffer midi;
        auto last = p.instrument.getUptime();

        while (! stopDevice.load())
        {
            p.instrument.renderInBlocks (midi, hostBlockSize, hostBlockSize);

            const auto now = p.instrument.getUptime();
            uptimeWentBack = uptimeWentBack.load() || now < last;
            last = now;
        }
    });

    for (int i = 0; i < 1000 && ! killState.isRunningNormally(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    const auto before = p.instrument.getUptime();

    for (int round = 0; round < 6; ++round)
    {
        RecordingRenderer renderer (&p.instrument, { { noteOnAt (60, 0), noteOnAt (60, 4096) } });
        renderer.initAfterFillingEventBuffer();
        waitForThread (renderer);
        EXPECT_TRUE (renderer.finished.load());
    }

    stopDevice = true;
    device.join();

    EXPECT_FALSE (uptimeWentBack.load()) << hostBlockSize;
    EXPECT_GT (p.instrument.getUptime(), before) << hostBlockSize;
    }
}

} // namespace orvo
