// The RNBO core object under the real-time watch: parameter events set for later times (more
// than its queue holds), set as 0 .. 1, at once and handed on block by block, and timed MIDI,
// number messages, host transport changes, the mix ramp's end notices and a handler's chain
// of changes that cuts blocks into pieces, neither allocate nor wait.
#include "lattix/rnbo/CoreObject.h"
#include "lattix/rnbo/RnboTubeTapeSaturation.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

// A named namespace: the guard's sources are compiled together, and their file-local names meet.
namespace rnbo_core_guard
{
using orvo::testing::RealtimeCounts;
using orvo::testing::RealtimeWatch;
using orvo::testing::RenderThread;
using Patch = RNBO::RnboTubeTapeSaturation;

/** Runs a signal through a core on the render thread in blocks of one size, calling
    `beforeBlock (core, pos, blockIndex)` before each, and expects nothing from the second
    block on to allocate or wait, and every sample to stay finite (unless the signal itself
    is not meant to be).
*/
template <typename BeforeBlock>
void expectCleanBlocks (int blockSize, std::function<float (size_t)> signal, BeforeBlock&& beforeBlock,
                        bool everySampleFinite = true)
{
    constexpr int totalLength = 3 * 4096;
    RenderThread thread;
    RNBO::CoreObject core;
    core.setPatcher (std::make_unique<Patch>());
    core.prepareToProcess (44100.0, blockSize, true);
    std::vector<float> l ((size_t) totalLength), r ((size_t) totalLength);

    for (size_t i = 0; i < l.size(); ++i)
        l[i] = r[i] = signal (i);

    RealtimeCounts counts;
    RealtimeWatch::forgetCallSites();

    thread.run ([&]
    {
        std::unique_ptr<RealtimeWatch> watch;
        int blockIndex = 0;

        for (int pos = 0; pos < totalLength; pos += blockSize, ++blockIndex)
        {
            if (blockIndex == 1)
                watch = std::make_unique<RealtimeWatch>();

            beforeBlock (core, pos, blockIndex);

            const auto n = juce::jmin (blockSize, totalLength - pos);
            float* channels[2] = { l.data() + pos, r.data() + pos };
            core.process (channels, 2, channels, 2, n);
        }

        if (watch != nullptr)
            counts = watch->getCounts();
    });

    EXPECT_TRUE (counts.isClean()) << "block size " << blockSize << ": " << counts.toString()
                                   << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();

    for (size_t i = 0; everySampleFinite && i < l.size(); ++i)
        ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << "sample " << i;
}

TEST (RnboCoreObjectRealtime, TimedParameterEventsNeitherAllocateNorWait)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    for (int blockSize : { 1, 64, 4096 })
    {
        expectCleanBlocks (blockSize, [] (size_t i) { return (i % 2000) < 300 ? std::sin ((float) i * 0.05f) : 0.0f; },
                           [blockSize] (RNBO::CoreObject& core, int, int blockIndex)
        {
            if (blockSize > 1 || blockIndex % 37 == 0)
            {
                const auto now = core.getCurrentTime();

                // every few blocks a burst beyond what the queue holds
                for (int k = 0; k < (blockIndex % 7 == 3 ? 150 : 4); ++k)
                    core.setParameterValue (k % Patch::numParameters, (double) ((blockIndex + k) % 10) * 10.0, now + 0.37 * k);

                core.setParameterValueNormalized (Patch::KnbDryWet, (double) (blockIndex % 5) / 4.0, now + 2.0);
                core.setParameterValue (Patch::KnbBlend, 30.0);
            }
        });
    }
}

TEST (RnboCoreObjectRealtime, TimedMidiTransportAndRampEndNoticesNeitherAllocateNorWait)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    for (int blockSize : { 1, 64, 4096 })
    {
        expectCleanBlocks (blockSize, [] (size_t i) { return 0.3f * std::sin ((float) i * 0.01f); },
                           [blockSize] (RNBO::CoreObject& core, int pos, int blockIndex)
        {
            // every 2048 samples, so that the ramps end between the bursts
            if (pos % 2048 >= blockSize)
                return;

            const auto now = core.getCurrentTime();
            const std::uint8_t cc10[] = { 0xB0, 10, (std::uint8_t) (blockIndex * 37 % 128) }, note[] = { 0x90, 60, 100 };

            // short mix ramps that end within the next blocks, each with its notice; now and
            // then more than the queue holds
            for (int k = 0; k < (pos % 8192 < blockSize ? 40 : 3); ++k)
            {
                core.scheduleMidiEvent (k % 2 == 0 ? cc10 : note, 3, now + 0.5 * k);
                core.scheduleMessage (RNBO::tag ("valin"), RNBO::tag ("Mix~/number_obj-5"), (double) (k % 3) * 0.5, now + 0.3 * k);
                core.scheduleTempoEvent (90.0 + k, now + 0.2 * k);
                core.scheduleTransportEvent (k % 2 == 0, now + 0.1 * k);
                core.scheduleBeatTimeEvent (0.25 * k, now + 0.4 * k);
                core.scheduleTimeSignatureEvent (3 + k % 5, 8, now + 0.6 * k);
            }

            core.scheduleTempoEvent (120.0);
        });
    }
}

// A handler that answers the patch's notices with more events, at once and for later, while
// bursts beyond the queue's room are handed over early: the answers wait in the queue.
TEST (RnboCoreObjectRealtime, EventsAHandlerSetsWhileThePatchTakesOthersNeitherAllocateNorWait)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    struct AnsweringHandler  : public RNBO::EventHandler
    {
        void eventsAvailable() override {}

        void handleParameterEvent (RNBO::ParameterIndex index, RNBO::ParameterValue) override
        {
            if (core == nullptr || index != Patch::KnbDryWet)
                return;

            core->setParameterValue (Patch::KnbInput, 0.0);
            core->scheduleMessage (RNBO::tag ("valin"), RNBO::tag ("number_obj-7"), -1.0, core->getCurrentTime() + 3.0);
        }

        RNBO::CoreObject* core = nullptr;
    };

    for (int blockSize : { 1, 64, 4096 })
    {
        AnsweringHandler handler;

        expectCleanBlocks (blockSize, [] (size_t i) { return 0.3f * std::sin ((float) i * 0.02f); },
                           [&handler, blockSize] (RNBO::CoreObject& core, int pos, int blockIndex)
        {
            if (blockIndex == 0)
            {
                handler.core = &core;
                core.setEventHandler (&handler);
            }

            if (pos % 2048 >= blockSize)
                return;

            const auto now = core.getCurrentTime();

            for (int k = 0; k < (pos % 8192 < blockSize ? 150 : 12); ++k)
                core.setParameterValue (Patch::KnbDryWet, (double) (k % 2) * 100.0, now + 11.0 * k);
        });
    }
}

// A handler answering every mix notice with another change, a sample on or at the same sample
// for ever: the blocks run in pieces of a queue's worth of events each, up to their budget.
TEST (RnboCoreObjectRealtime, AHandlersChainCuttingBlocksIntoPiecesNeitherAllocatesNorWaits)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    struct ChainingHandler  : public RNBO::EventHandler
    {
        void eventsAvailable() override {}

        void handleParameterEvent (RNBO::ParameterIndex index, RNBO::ParameterValue) override
        {
            if (core == nullptr || index != Patch::KnbDryWet)
                return;

            const auto* patch = static_cast<const Patch*> (core->getPatcher());
            core->setParameterValue (Patch::KnbDryWet, (double) (++answers % 2) * 100.0, patch->getCurrentTime() + step);
        }

        RNBO::CoreObject* core = nullptr;
        double step = 0.0;
        long answers = 0;
    };

    for (double step : { 1000.0 / 44100.0, 0.0 })
    {
        for (int blockSize : { 1, 64, 4096 })
        {
            ChainingHandler handler;
            handler.step = step;

            expectCleanBlocks (blockSize, [] (size_t i) { return 0.3f * std::sin ((float) i * 0.02f); },
                               [&handler] (RNBO::CoreObject& core, int, int blockIndex)
            {
                if (blockIndex != 0)
                    return;

                handler.core = &core;
                core.setEventHandler (&handler);
                core.setParameterValue (Patch::KnbDryWet, 100.0);
            });

            EXPECT_GT (handler.answers, 1000) << "step " << step << ", blocks of " << blockSize;
        }
    }
}

// Samples that overflow the saturators now and then, and the host's reset at once and for a
// later time: clearing the filters neither allocates nor waits.
TEST (RnboCoreObjectRealtime, ResetsAndOverflowingSamplesNeitherAllocateNorWait)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    for (int blockSize : { 1, 64, 4096 })
    {
        expectCleanBlocks (blockSize, [] (size_t i)
        {
            if (i % 1500 == 700)
                return i % 3000 == 700 ? std::numeric_limits<float>::infinity() : 1.0e30f;

            return 0.3f * std::sin ((float) i * 0.02f);
        },
        [blockSize] (RNBO::CoreObject& core, int pos, int blockIndex)
        {
            if (blockSize == 1 && blockIndex % 37 != 0)
                return;

            core.scheduleMessage (RNBO::tag ("reset"), 0, 0.0);

            if (pos % 1024 < blockSize)
                core.scheduleMessage (RNBO::tag ("reset"), 0, 0.0, core.getCurrentTime() + 3.0);
        }, false);
    }
}

} // namespace rnbo_core_guard
