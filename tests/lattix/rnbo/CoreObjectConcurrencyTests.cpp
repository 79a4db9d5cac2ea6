// The tape saturation's core object driven by an audio thread while the interface thread moves
// its parameters: every change reaches the patch on the audio thread, the last one set wins,
// and a reset keeps it.
#include "lattix/rnbo/CoreObject.h"
#include "lattix/rnbo/RnboTubeTapeSaturation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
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
