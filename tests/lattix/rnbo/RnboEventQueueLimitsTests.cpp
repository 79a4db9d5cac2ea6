// The core's bounded lists under more than they hold, from every way in: the queue, the ramp's
// segments and the block's clock requests, handlers answering handlers, times that are no
// times, and blocks of any size. Run under the address sanitizer to see an overrun.
#include "lattix/rnbo/CoreObject.h"
#include "lattix/rnbo/RnboTubeTapeSaturation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace rnbo_queue_limits_tests
{
using Patch = RNBO::RnboTubeTapeSaturation;

constexpr double rate = 44100.0;

/** A handler that answers each notice of the patch with whatever the test asks for. */
struct AnsweringHandler  : public RNBO::EventHandler
{
    void eventsAvailable() override {}

    void handleMessageEvent (RNBO::MessageTag, RNBO::MessageTag, RNBO::ParameterValue) override
    {
        if (onAnything != nullptr && ! parametersOnly && ++calls < limit)
            onAnything();
    }

    void handleParameterEvent (RNBO::ParameterIndex, RNBO::ParameterValue) override
    {
        if (onAnything != nullptr && ++calls < limit)
            onAnything();
    }

    std::function<void()> onAnything;
    long calls = 0;
    long limit = std::numeric_limits<long>::max();
    bool parametersOnly = false;
};

struct Core
{
    explicit Core (int preparedSize)
    {
        core.setPatcher (std::make_unique<Patch>());
        core.prepareToProcess (rate, preparedSize, true);
    }

    /** Runs `total` samples in blocks of `blockSize`; false if any output was not finite. */
    bool run (int total, int blockSize)
    {
        std::vector<float> l ((size_t) blockSize, 0.1f), r ((size_t) blockSize, -0.1f);
        bool finite = true;

        for (int pos = 0; pos < total; pos += blockSize)
        {
            const auto n = std::min (blockSize, total - pos);
            std::fill (l.begin(), l.end(), 0.1f);
            std::fill (r.begin(), r.end(), -0.1f);
            float* ch[2] = { l.data(), r.data() };
            core.process (ch, 2, ch, 2, n);

            for (int i = 0; i < n; ++i)
                finite = finite && std::isfinite (l[(size_t) i]) && std::isfinite (r[(size_t) i]);
        }

        return finite;
    }

    RNBO::CoreObject core;
};

// Every kind of event set ahead, far more than the queue holds, each at block sizes from one
// sample to longer than prepared: the queue keeps its count within its room and the patch runs.
TEST (RnboEventQueueLimits, EveryKindOfEventPastTheQueuesRoomKeepsItWithinItsRoom)
{
    using Set = std::function<void (RNBO::CoreObject&, int, double)>;
    const std::uint8_t cc[3] = { 0xB0, 10, 64 };

    const Set kinds[] = {
        [] (RNBO::CoreObject& c, int i, double t) { c.setParameterValue (Patch::KnbDryWet, (double) (i % 101), t); },
        [] (RNBO::CoreObject& c, int i, double t) { c.setParameterValueNormalized (Patch::KnbDryWet, (i % 7) / 7.0, t); },
        [&cc] (RNBO::CoreObject& c, int, double t) { c.scheduleMidiEvent (cc, 3, t); },
        [] (RNBO::CoreObject& c, int i, double t) { c.scheduleMessage (RNBO::tag ("valin"), RNBO::tag ("Mix~/number_obj-5"), (i % 2) * 1.0, t); },
        [] (RNBO::CoreObject& c, int i, double t) { c.scheduleTempoEvent (60.0 + i, t); },
        [] (RNBO::CoreObject& c, int i, double t) { c.scheduleTransportEvent (i % 2 == 0, t); },
        [] (RNBO::CoreObject& c, int i, double t) { c.scheduleBeatTimeEvent (i * 0.5, t); },
        [] (RNBO::CoreObject& c, int i, double t) { c.scheduleTimeSignatureEvent (i % 13, 4, t); },
    };

    struct Size { int block, prepared; };

    for (auto size : { Size { 1, 1 }, Size { 3, 64 }, Size { 127, 127 }, Size { 4096, 4096 }, Size { 4096, 100 }, Size { 333, 64 } })
    {
        for (size_t k = 0; k < std::size (kinds); ++k)
        {
            SCOPED_TRACE (testing::Message() << "kind " << k << ", blocks of " << size.block << " prepared " << size.prepared);
            Core c (size.prepared);

            // one a sample ahead, so that a long block takes many, and past the queue's room
            for (int i = 0; i < 1000; ++i)
            {
                kinds[k] (c.core, i, (i + 1) * 1000.0 / rate);
                ASSERT_LE (c.core.getNumPendingEvents(), 128);
            }

            EXPECT_TRUE (c.run (8192, size.block));
            EXPECT_EQ (c.core.getNumPendingEvents(), 0);
        }
    }
}

// Times that are no times, through every public call: none overruns or stalls the queue, and
// the sound stays finite.
TEST (RnboEventQueueLimits, TimesOfNanInfiniteHugeAndNegativeLeaveTheCoreRunning)
{
    const double times[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), 1.0e300, -1.0e300, 9.0e15, -5.0, 
                             std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min() };
    const std::uint8_t cc[3] = { 0xB0, 10, 127 };

    for (auto t : times)
    {
        SCOPED_TRACE (testing::Message() << "time " << t);
        Core c (64);

        for (int i = 0; i < 200; ++i)
        {
            c.core.setParameterValue (Patch::KnbDryWet, (double) (i % 101), t);
            c.core.setParameterValueNormalized (Patch::KnbInput, 0.5, t);
            c.core.scheduleMidiEvent (cc, 3, t);
            c.core.scheduleMessage (RNBO::tag ("valin"), RNBO::tag ("Mix~/number_obj-5"), 0.5, t);
            c.core.scheduleTempoEvent (100.0, t);
            c.core.scheduleTransportEvent (true, t);
            c.core.scheduleBeatTimeEvent (4.0, t);
            c.core.scheduleTimeSignatureEvent (3, 4, t);
            ASSERT_LE (c.core.getNumPendingEvents(), 128);
        }

        EXPECT_TRUE (c.run (4096, 64));
        EXPECT_TRUE (c.run (4096, 4096));
    }
}

// A handler that answers every notice with another event at the same time never ends the chain
// on its own; each call into the core must still return, whichever call started the chain.
TEST (RnboEventQueueLimits, AHandlerAnsweringEveryNoticeAtOnceCannotHangAnyCall)
{
    struct Start { const char* name; std::function<void (RNBO::CoreObject&)> call; };

    const Start starts[] = {
        { "a parameter now", [] (RNBO::CoreObject& c) { c.setParameterValue (Patch::KnbDryWet, 20.0); } },
        { "a parameter later", [] (RNBO::CoreObject& c) { c.setParameterValue (Patch::KnbDryWet, 20.0, c.getCurrentTime() + 1.0); } },
        { "a message now", [] (RNBO::CoreObject& c) { c.scheduleMessage (RNBO::tag ("valin"), RNBO::tag ("number_obj-9"), 1.0); } },
        { "a preset", [] (RNBO::CoreObject& c)
            {
                RNBO::Preset preset;
                c.getPreset (preset);
                c.setPreset (preset);
            } },
        { "a new patch", [] (RNBO::CoreObject& c) { c.setPatcher (std::make_unique<Patch>()); } },
    };

    for (const auto& start : starts)
    {
        SCOPED_TRACE (start.name);
        Core c (64);
        AnsweringHandler handler;

        // the limit only keeps a fault from overflowing the stack: a sound core never nears it
        handler.limit = 100000;
        handler.onAnything = [&c] { c.core.setParameterValue (Patch::KnbInput, 0.0); };
        c.core.setEventHandler (&handler);

        int depth = 0, maxDepth = 0;
        handler.onAnything = [&]
        {
            ++depth;
            maxDepth = std::max (maxDepth, depth);
            c.core.setParameterValue (Patch::KnbInput, 0.0);
            --depth;
        };

        start.call (c.core);
        EXPECT_TRUE (c.run (1024, 64));
        c.core.setEventHandler (nullptr);

        EXPECT_LE (maxDepth, 1) << "an answer was handed into the patch while it took another";
        EXPECT_LT (handler.calls, handler.limit) << "the chain ran away inside one call";
        EXPECT_LE (c.core.getNumPendingEvents(), 128);
    }
}

/** A patch whose clock notices ask for another clock event at once, and whose mix ramp ends
    often.
*/
struct ClockAskingPatch  : public Patch
{
    void setEngine (RNBO::Engine* e) override       { engineRef = e; Patch::setEngine (e); }

    void processClockEvent (RNBO::MillisecondTime time, RNBO::ClockId id) override
    {
        ++heard;
        Patch::processClockEvent (time, id);

        if (engineRef != nullptr)
            for (int i = 0; i < asks; ++i)
                engineRef->scheduleClockEvent (id, time + i * 1000.0 / rate);
    }

    RNBO::Engine* engineRef = nullptr;
    int asks = 1;
    long heard = 0;
};

// Clock notices that answer themselves with more clock events, at the same time or just after,
// on top of a full queue of one-sample mix ramps: every call returns and no list overruns.
TEST (RnboEventQueueLimits, ClockNoticesAskingForMoreClockEventsStayWithinTheLists)
{
    for (int asks : { 1, 3 })
    {
        for (int blockSize : { 1, 5, 64, 4096 })
        {
            SCOPED_TRACE (testing::Message() << asks << " asks, blocks of " << blockSize);
            RNBO::CoreObject core;
            auto p = std::make_unique<ClockAskingPatch>();
            auto* patch = p.get();
            patch->asks = asks;
            core.setPatcher (std::move (p));
            core.prepareToProcess (rate, std::min (blockSize, 512), true);

            // ramps of a sample each, one every other sample: each gives its end notice
            core.scheduleMessage (RNBO::tag ("valin"), RNBO::tag ("Mix~/number_obj-5"), 0.0);

            for (int i = 0; i < 300; ++i)
            {
                double pair[2] = { (double) (i % 2), 1000.0 / rate };
                RNBO::number_list l (pair, 2);

                if (i == 0)
                    patch->sendMixList (l);

                core.setParameterValue (Patch::KnbDryWet, (i % 2) * 100.0, (2 * i + 1) * 1000.0 / rate);
                ASSERT_LE (core.getNumPendingEvents(), 128);
            }

            std::vector<float> l (4096), r (4096);

            for (int pos = 0; pos < 16384; pos += blockSize)
            {
                float* ch[2] = { l.data(), r.data() };
                core.process (ch, 2, ch, 2, blockSize);
                ASSERT_LE (core.getNumPendingEvents(), 128);
            }

            EXPECT_GT (patch->heard, 0);
        }
    }
}

// A preset or a rate change with a full queue waiting, then a block smaller, then far larger,
// than prepared: the waiting events all come and the lists hold.
TEST (RnboEventQueueLimits, APrepareWhileAFullQueueWaitsKeepsEveryListWithinItsRoom)
{
    for (int second : { 1, 16, 4096 })
    {
        SCOPED_TRACE (testing::Message() << "prepared again for " << second);
        Core c (512);

        for (int i = 0; i < 128; ++i)
            c.core.setParameterValue (Patch::KnbDryWet, (i % 2) * 100.0, (i * 3 + 1) * 1000.0 / rate);

        c.core.prepareToProcess (48000.0, second, false);
        EXPECT_EQ (c.core.getNumPendingEvents(), 128);
        EXPECT_TRUE (c.run (100, 7));
        EXPECT_TRUE (c.run (20000, 10000));
        EXPECT_EQ (c.core.getNumPendingEvents(), 0);
    }
}

/** Runs a handler's chain of mix changes, each two samples after the one it answers, on
    one-sample ramps, in blocks of `blockSize`; returns the end notices heard.
*/
long runMixChangeChain (int blockSize)
{
    RNBO::CoreObject core;
    auto p = std::make_unique<ClockAskingPatch>();
    auto* patch = p.get();
    patch->asks = 0;
    core.setPatcher (std::move (p));
    core.prepareToProcess (rate, blockSize, true);

    double pair[2] = { 0.0, 1000.0 / rate };
    RNBO::number_list l (pair, 2);
    patch->sendMixList (l);

    AnsweringHandler handler;
    handler.parametersOnly = true;
    int answers = 0;
    handler.onAnything = [&]
    {
        if (++answers < 2000)
            core.setParameterValue (Patch::KnbDryWet, (answers % 2) * 100.0, patch->getCurrentTime() + 2000.0 / rate);
    };
    core.setEventHandler (&handler);
    core.setParameterValue (Patch::KnbDryWet, 100.0, core.getCurrentTime() + 1000.0 / rate);

    std::vector<float> a (4096), b (4096);

    for (int pos = 0; pos < 16384; pos += blockSize)
    {
        float* ch[2] = { a.data(), b.data() };
        core.process (ch, 2, ch, 2, blockSize);
        EXPECT_LE (core.getNumPendingEvents(), 128);
        EXPECT_LE (patch->getMixRamp().getNumPendingSegments(), 2 * 128 + 2);
    }

    core.setEventHandler (nullptr);
    return patch->heard;
}

// A handler that answers each mix notice with another mix change two samples on: one long
// block brings more ramps, holds and end notices than the ramp's list and the block's clock
// requests hold, and each list stays within its room.
TEST (RnboEventQueueLimits, AHandlersChainOfMixChangesPastTheRampsRoomStaysWithinIt)
{
    for (int blockSize : { 1, 64, 4096 })
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << blockSize);
        EXPECT_GT (runMixChangeChain (blockSize), 50);
    }
}

// The same chain gives the same end notices at every block size: a long block that brings more
// events than the ramp's list and the block's clock requests have room for runs in pieces.
TEST (RnboEventQueueLimits, AHandlersChainOfMixChangesGivesTheSameNoticesAtEveryBlockSize)
{
    const auto atShortBlocks = runMixChangeChain (64);

    for (int blockSize : { 1, 7, 333, 4096 })
        EXPECT_EQ (runMixChangeChain (blockSize), atShortBlocks) << "blocks of " << blockSize;
}

// A handler answering each notice with another change at the same sample keeps its chain going
// for ever: every block still returns, having taken at most four queues' worth of events and
// eight more per sample, and the chain goes on in the next block.
TEST (RnboEventQueueLimits, AHandlerAnsweringAtTheSameSampleForEverCostsABlockABoundedNumberOfEvents)
{
    for (int blockSize : { 1, 64, 4096 })
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << blockSize);
        Core c (blockSize);
        AnsweringHandler handler;
        handler.parametersOnly = true;
        handler.onAnything = [&c] { c.core.setParameterValue (Patch::KnbDryWet, 30.0, c.core.getCurrentTime()); };
        c.core.setEventHandler (&handler);
        c.core.setParameterValue (Patch::KnbDryWet, 30.0);

        for (int block = 0; block < 4; ++block)
        {
            const auto before = handler.calls;
            EXPECT_TRUE (c.run (blockSize, blockSize));
            EXPECT_GT (handler.calls, before) << "the chain goes on";
            EXPECT_LE (handler.calls - before, 4 * 128 + 8 * blockSize) << "block " << block;
            EXPECT_LE (c.core.getNumPendingEvents(), 128);
        }

        c.core.setEventHandler (nullptr);
    }
}

// A handler that takes itself away on the first notice it hears, as a one-shot listener does:
// the patch's chain goes on without it and calls nothing that is gone.
TEST (RnboEventQueueLimits, AHandlerClearingItselfOnItsFirstNoticeEndsItsNotices)
{
    struct OneShot  : public RNBO::EventHandler
    {
        void eventsAvailable() override {}
        void handleParameterEvent (RNBO::ParameterIndex, RNBO::ParameterValue) override   { ++heard; core->setEventHandler (nullptr); }
        void handleMessageEvent (RNBO::MessageTag, RNBO::MessageTag, RNBO::ParameterValue) override { ++heard; core->setEventHandler (nullptr); }
        void handlePresetTouched() override                                                { ++heard; }

        RNBO::CoreObject* core = nullptr;
        int heard = 0;
    };

    Core c (64);
    OneShot handler;
    handler.core = &c.core;
    c.core.setEventHandler (&handler);

    // a value that moves the preset away from the last one touched: a touched notice would follow
    c.core.setParameterValue (Patch::KnbDrive, 12.0);
    EXPECT_EQ (handler.heard, 1);
    EXPECT_TRUE (c.run (256, 64));
}

// A value that is no number, set as a parameter or sent into a number box, changes nothing: the
// sound stays finite, and comes back to what a sane value asks for, rather than staying lost
// in the ramp's and the filters' state.
TEST (RnboEventQueueLimits, AValueThatIsNoNumberLeavesThePatchSounding)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    const char* boxes[] = { "number_obj-8", "number_obj-9", "number_obj-12", "number_obj-15", "number_obj-7",
                            "Mix~/number_obj-8", "Mix~/number_obj-5" };

    for (int index = 0; index < Patch::numParameters; ++index)
    {
        SCOPED_TRACE (testing::Message() << "parameter " << index);
        Core c (64);
        c.core.setParameterValue (index, nan);
        EXPECT_TRUE (c.run (1024, 64));
        c.core.setParameterValue (index, 10.0);
        EXPECT_TRUE (c.run (44100, 64));
    }

    for (auto* box : boxes)
    {
        for (auto v : { nan, inf, -inf })
        {
            SCOPED_TRACE (testing::Message() << box << " " << v);
            Core c (64);
            c.core.scheduleMessage (RNBO::tag ("valin"), RNBO::tag (box), v);
            EXPECT_TRUE (c.run (44100, 64));
        }
    }
}

} // namespace rnbo_queue_limits_tests
