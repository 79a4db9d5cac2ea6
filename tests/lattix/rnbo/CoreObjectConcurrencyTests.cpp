// The tape saturation's core object driven by an audio thread while the interface thread moves
// its parameters: every change reaches the patch on the audio thread, the last one set wins,
// and a reset keeps it.
#include "lattix/rnbo/CoreObject.h"
#include "lattix/rnbo/RnboTubeTapeSaturation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
constexpr int blockSize = 64;
constexpr RNBO::ParameterIndex mixIndex = 0;

void runBlock (RNBO::CoreObject& core, std::vector<float>& l, std::vector<float>& r)
{
    float* channels[2] = { l.data(), r.data() };
    core.process (channels, 2, channels, 2, blockSize);
}

/** Processes blocks on its own thread, as the audio callback does, until stopped. */
struct AudioThread
{
    explicit AudioThread (RNBO::CoreObject& c) : core (c), thread ([this] { run(); }) {}

    ~AudioThread()
    {
        stop = true;
        thread.join();
    }

    /** Waits (generously) until the audio thread has run a few more blocks. */
    bool waitForBlocks (int n) const
    {
        const auto target = numBlocks.load() + n;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);

        while (numBlocks.load() < target)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;

            std::this_thread::yield();
        }

        return true;
    }

    void run()
    {
        std::vector<float> l (blockSize, 0.5f), r (blockSize, 0.5f);

        while (! stop.load())
        {
            runBlock (core, l, r);

            // the host's reset now and then, which the patch ignores
            if (numBlocks.load() % 16 == 0)
                core.scheduleMessage (RNBO::tag ("reset"), 0, 0.0);

            ++numBlocks;
        }
    }

    RNBO::CoreObject& core;
    std::atomic<bool> stop { false };
    std::atomic<int> numBlocks { 0 };
    std::thread thread;
};
}

TEST (RnboCoreObject, ConcurrencyTheMixSetLastFromAnotherThreadWinsAndSurvivesAReset)
{
    constexpr int trials = 20;
    int wrongEnds = 0;

    for (int trial = 0; trial < trials; ++trial)
    {
        RNBO::CoreObject core;
        core.setPatcher (std::make_unique<RNBO::RnboTubeTapeSaturation>());
        core.prepareToProcess (44100.0, blockSize, true);

        {
            AudioThread audio (core);
            ASSERT_TRUE (audio.waitForBlocks (2));

            // a slider drag: plain and normalised values, back down to 0 last
            for (int i = 100; i >= 0; --i)
            {
                if (i % 2 == 0)
                    core.setParameterValue (mixIndex, (double) i);
                else
                    core.setParameterValueNormalized (mixIndex, (double) i / 100.0);
            }

            ASSERT_TRUE (audio.waitForBlocks (2));
        }

        // the audio thread has stopped; a later callback and a reset keep the last value
        std::vector<float> l (blockSize, 0.5f), r (blockSize, 0.5f);
        runBlock (core, l, r);
        core.scheduleMessage (RNBO::tag ("reset"), 0, 0.0);
        runBlock (core, l, r);

        if (core.getParameterValue (mixIndex) != 0.0)
            ++wrongEnds;
    }

    EXPECT_EQ (wrongEnds, 0) << "of " << trials << " trials";
}

// Set from another thread while the audio thread runs, a value counts from the next block: it
// is handed to the patch on the audio thread, at its start.
TEST (RnboCoreObject, ConcurrencyAValueSetFromAnotherThreadReachesThePatchByTheNextBlocks)
{
    RNBO::CoreObject core;
    core.setPatcher (std::make_unique<RNBO::RnboTubeTapeSaturation>());
    core.prepareToProcess (44100.0, blockSize, true);

    const RNBO::ParameterIndex driveIndex = 2;

    {
        AudioThread audio (core);
        ASSERT_TRUE (audio.waitForBlocks (2));
        core.setParameterValue (driveIndex, 150.0);
        core.setParameterValueNormalized (1, 0.75);
        ASSERT_TRUE (audio.waitForBlocks (2));
    }

    EXPECT_EQ (core.getParameterValue (driveIndex), 100.0) << "clamped by the patch, as any value";
    EXPECT_EQ (core.getParameterValue (1), 24.0);
}

namespace
{
/** The tape saturation, noting whether the patch is ever called from two threads at once: the
    next value set on the armed thread stays inside the patch until the audio thread is about to
    process (and, if the core lets it in, has begun), so the two calls overlap if they can.
*/
struct OverlapProbe  : public RNBO::RnboTubeTapeSaturation
{
    void setParameterValue (RNBO::ParameterIndex index, RNBO::ParameterValue value, RNBO::MillisecondTime time) override
    {
        const auto holding = armedThread.load() == std::this_thread::get_id();

        if (holding)
        {
            armedThread = std::thread::id();
            std::unique_lock<std::mutex> lock (mutex);
            inside = true;
            changed.notify_all();
            changed.wait (lock, [this] { return audioAboutToProcess; });

            // with the patch its own, the audio thread waits for this call: only a bounded wait
            changed.wait_for (lock, std::chrono::milliseconds (500), [this] { return processEntered; });
        }

        RNBO::RnboTubeTapeSaturation::setParameterValue (index, value, time);

        if (holding)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            inside = false;
        }
    }

    void process (const RNBO::SampleValue* const* inputs, int numInputs, RNBO::SampleValue* const* outputs, int numOutputs, int numSamples) override
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            overlapped = overlapped || inside;
            processEntered = true;
            changed.notify_all();
        }

        RNBO::RnboTubeTapeSaturation::process (inputs, numInputs, outputs, numOutputs, numSamples);
    }

    void arm (std::thread::id t)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        processEntered = false;
        armedThread = t;
    }

    void announceProcess()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        audioAboutToProcess = true;
        changed.notify_all();
    }

    void waitUntilInside()
    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [this] { return inside; });
    }

    std::atomic<std::thread::id> armedThread {};
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false, audioAboutToProcess = false, processEntered = false, overlapped = false;
};
}

// An offline render on one thread, then the audio thread takes over while the first thread
// still sets values: a value it began to hand to the patch directly, as the processing
// thread, must be done before the new thread processes.
TEST (RnboCoreObject, ConcurrencyANewProcessingThreadWaitsForTheOldOnesDelivery)
{
    RNBO::CoreObject core;
    auto probe = std::make_unique<OverlapProbe>();
    auto* p = probe.get();
    core.setPatcher (std::move (probe));
    core.prepareToProcess (44100.0, blockSize, true);

    std::vector<float> l (blockSize, 0.5f), r (blockSize, 0.5f);
    runBlock (core, l, r);

    p->arm (std::this_thread::get_id());

    std::thread audio ([&]
    {
        std::vector<float> al (blockSize, 0.5f), ar (blockSize, 0.5f);
        p->waitUntilInside();
        p->announceProcess();
        runBlock (core, al, ar);
    });

    core.setParameterValue (mixIndex, 10.0);
    audio.join();

    EXPECT_FALSE (p->overlapped) << "the audio thread processed while the old thread's value went in";
    EXPECT_EQ (core.getParameterValue (mixIndex), 10.0);
}
