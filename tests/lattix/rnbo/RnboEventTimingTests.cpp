// Events other than parameter changes at their times: the host's transport changes per sample
// from its event's sample on, MIDI and number messages start the mix ramp on their sample, and
// the mix ramp's end notice comes once, at the sample the ramp reached its target. Each at
// every block size, against values worked out from the event times alone.
#include "lattix/rnbo/CoreObject.h"
#include "lattix/rnbo/RnboTubeTapeSaturation.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace rnbo_timing_tests
{
using Patch = RNBO::RnboTubeTapeSaturation;
using TV = Patch::TransportValue;

constexpr double rate = 44100.0;
const int blockSizes[] = { 1, 2, 7, 64, 333, 441, 512, 4096 };

double msOf (long long sample) { return (double) sample * 1000.0 / rate; }

/** The patch, recording the clock events it hears and when, and the transport values of each
    block as its objects would read them while it runs.
*/
struct ClockRecordingPatch  : public Patch
{
    void process (const RNBO::SampleValue* const* ins, int numIns, RNBO::SampleValue* const* outs, int numOuts, int n) override
    {
        for (auto v : { TV::tempo, TV::state, TV::beatTime, TV::numerator, TV::denominator })
            for (int i = 0; i < n; ++i)
                transportSeen[(size_t) v].push_back (getTransportSignal (v).atSample (i));

        Patch::process (ins, numIns, outs, numOuts, n);
    }

    std::vector<double> transportSeen[5];
    struct Heard { RNBO::MillisecondTime time; RNBO::ClockId id; RNBO::MillisecondTime heardAt; };

    void processClockEvent (RNBO::MillisecondTime time, RNBO::ClockId id) override
    {
        heard.push_back ({ time, id, engineTime != nullptr ? engineTime() : -1.0 });
        Patch::processClockEvent (time, id);

        if (onClock != nullptr)
            onClock();
    }

    std::function<double()> engineTime;
    std::function<void()> onClock;
    std::vector<Heard> heard;
};

struct Rig
{
    /** Blocks of `size`, prepared for `preparedSize` (the same unless given). */
    explicit Rig (int size, int preparedSize = 0) : blockSize (size)
    {
        auto p = std::make_unique<ClockRecordingPatch>();
        patch = p.get();
        patch->engineTime = [this] { return core.getCurrentTime(); };
        core.setPatcher (std::move (p));
        core.prepareToProcess (rate, preparedSize > 0 ? preparedSize : blockSize, true);
    }

    /** Runs [from, to) of the signal in place, calling `afterBlock (start, n)` after each block. */
    template <typename F>
    void run (std::vector<float>& l, std::vector<float>& r, size_t from, size_t to, F&& afterBlock)
    {
        for (auto pos = from; pos < to; pos += (size_t) blockSize)
        {
            const auto n = (int) std::min ((size_t) blockSize, to - pos);
            float* channels[2] = { l.data() + pos, r.data() + pos };
            core.process (channels, 2, channels, 2, n);
            afterBlock ((long long) pos, n);
        }
    }

    void run (std::vector<float>& l, std::vector<float>& r, size_t from, size_t to)
    {
        run (l, r, from, to, [] (long long, int) {});
    }

    RNBO::CoreObject core;
    ClockRecordingPatch* patch = nullptr;
    int blockSize;
};

std::vector<float> noise (size_t length, int seed)
{
    std::vector<float> in (length);
    juce::Random rnd (seed);

    for (auto& x : in)
        x = (rnd.nextFloat() - 0.5f) * 0.8f;

    return in;
}

TEST (RnboEventTiming, TransportChangesHoldFromTheirSampleAtEveryBlockSize)
{
    struct Change { TV value; long long sample; double newValue; };

    // two on one sample keep the order they were set in; one on sample 0 is heard before the first block
    const Change changes[] = {
        { TV::tempo, 0, 100.0 },        { TV::tempo, 1, 90.0 },           { TV::state, 300, 1.0 },
        { TV::beatTime, 4095, 8.5 },    { TV::numerator, 4096, 7.0 },     { TV::denominator, 4096, 8.0 },
        { TV::tempo, 5000, 150.0 },     { TV::tempo, 5000, 151.0 },       { TV::beatTime, 5001, 9.0 },
        { TV::state, 9000, 0.0 },       { TV::tempo, 12287, 60.0 },
    };

    const TV all[] = { TV::tempo, TV::state, TV::beatTime, TV::numerator, TV::denominator };
    const double initial[] = { 120.0, 0.0, 0.0, 4.0, 4.0 };
    const auto length = (size_t) 3 * 4096;

    const auto expectedAt = [&] (TV v, long long j)
    {
        auto x = initial[(int) v];

        for (const auto& c : changes)
            if (c.value == v && c.sample <= j)
                x = c.newValue;

        return x;
    };

    for (int blockSize : blockSizes)
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << blockSize);
        Rig rig (blockSize);

        for (const auto& c : changes)
        {
            const auto t = msOf (c.sample);

            switch (c.value)
            {
                case TV::tempo:       rig.core.scheduleTempoEvent (c.newValue, t); break;
                case TV::state:       rig.core.scheduleTransportEvent (c.newValue != 0.0, t); break;
                case TV::beatTime:    rig.core.scheduleBeatTimeEvent (c.newValue, t); break;
                case TV::numerator:   rig.core.scheduleTimeSignatureEvent ((int) c.newValue, 8, t); break;
                case TV::denominator: break;
            }
        }

        auto l = noise (length, 7), r = l;
        int numWrong = 0;

        rig.run (l, r, 0, length);

        for (auto v : all)
        {
            const auto& seen = rig.patch->transportSeen[(size_t) v];
            ASSERT_EQ (seen.size(), length);

            for (size_t j = 0; j < length; ++j)
                if (seen[j] != expectedAt (v, (long long) j) && ++numWrong < 5)
                    ADD_FAILURE() << "value " << (int) v << " at sample " << j << ": " << seen[j] << ", not " << expectedAt (v, (long long) j);
        }

        EXPECT_EQ (numWrong, 0);
        EXPECT_EQ (rig.patch->getTransport().tempo, 60.0);
        EXPECT_EQ (rig.patch->getTransport().numerator, 7);

        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (rig.patch->getTransportSignal (TV::tempo).atSample (i), 60.0) << "the next block starts at the last change";

        // nothing reads the transport: the sound is the same as without it
        Rig quiet (blockSize);
        auto ql = noise (length, 7), qr = ql;
        quiet.run (ql, qr, 0, length);
        ASSERT_EQ (l, ql);
    }
}

// A change heard between a short block and a longer one holds for all of the longer one.
TEST (RnboEventTiming, ATransportChangeBetweenBlocksHoldsForAllOfALongerNextBlock)
{
    Rig rig (512);
    std::vector<float> l (1024), r (1024);
    rig.run (l, r, 0, 64);
    rig.core.scheduleTempoEvent (77.0);
    rig.run (l, r, 64, 64 + 512);

    const auto& seen = rig.patch->transportSeen[(size_t) TV::tempo];
    ASSERT_EQ (seen.size(), 64u + 512u);

    for (size_t j = 64; j < seen.size(); ++j)
        ASSERT_EQ (seen[j], 77.0) << "sample " << j;
}

// A change that fell on a later sample of a block that never ran, then a prepare that sets the
// patch up anew (a larger block, the force flag, a new rate): the whole of the next block reads
// the current transport, neither the values before the change nor anything else in a new tail.
TEST (RnboEventTiming, AReconfiguringPrepareRefillsTheTransportWithItsCurrentValues)
{
    struct Prepare { double rate; int blockSize; bool force; };

    for (auto p : { Prepare { rate, 256, false }, Prepare { rate, 64, true }, Prepare { 48000.0, 64, false }, Prepare { rate, 16, false } })
    {
        SCOPED_TRACE (testing::Message() << p.rate << " Hz, " << p.blockSize << (p.force ? ", forced" : ""));
        Patch patch;
        patch.initialize();
        patch.prepareToProcess (rate, 64, true);

        // without an engine the time counts from the block's start: sample 40 of it
        patch.processTempoEvent (msOf (40), 140.0);
        patch.processTransportEvent (msOf (40), true);
        patch.processBeatTimeEvent (msOf (40), 3.5);
        patch.processTimeSignatureEvent (msOf (40), 6, 8);
        patch.prepareToProcess (p.rate, p.blockSize, p.force);

        const std::pair<TV, double> current[] = { { TV::tempo, 140.0 }, { TV::state, 1.0 }, { TV::beatTime, 3.5 },
                                                  { TV::numerator, 6.0 }, { TV::denominator, 8.0 } };

        for (auto [v, x] : current)
        {
            EXPECT_EQ (patch.getTransportSignal (v).getBlockValue(), x) << "value " << (int) v;

            for (int i = 0; i < p.blockSize; ++i)
                ASSERT_EQ (patch.getTransportSignal (v).atSample (i), x) << "value " << (int) v << " at sample " << i;
        }
    }

    // and through the core: a tempo and play state set, then a larger block
    Rig rig (64);
    std::vector<float> l (64 + 512), r (64 + 512);
    rig.run (l, r, 0, 64);
    rig.core.scheduleTempoEvent (133.0);
    rig.core.scheduleTransportEvent (true);
    rig.core.prepareToProcess (rate, 512);
    rig.blockSize = 512;
    rig.run (l, r, 64, 64 + 512);

    for (auto [v, x] : { std::pair { TV::tempo, 133.0 }, std::pair { TV::state, 1.0 } })
    {
        const auto& seen = rig.patch->transportSeen[(size_t) v];
        ASSERT_EQ (seen.size(), 64u + 512u);

        for (size_t j = 64; j < seen.size(); ++j)
            ASSERT_EQ (seen[j], x) << "value " << (int) v << " at sample " << j;
    }
}

// The mix set from 0 to 100 % by a parameter event, by controller 10 and by a "valin" to the
// mix's number box, each for the same sample: all three give the same samples, dry up to
// that sample and moving right after it.
TEST (RnboEventTiming, MidiAndNumberMessagesStartTheMixOnTheirSampleAtEveryBlockSize)
{
    const auto settle = (size_t) 2048;
    const auto in = noise (settle + 3000, 65);
    const std::uint8_t cc10[] = { 0xB3, 10, 127 };

    for (int blockSize : blockSizes)
    {
        for (long long at : { 0LL, 1LL, 300LL, 1000LL })
        {
            SCOPED_TRACE (testing::Message() << "blocks of " << blockSize << ", at " << at);
            std::vector<float> outputs[3];

            for (int route = 0; route < 3; ++route)
            {
                Rig rig (blockSize);
                rig.core.setParameterValue (Patch::KnbDryWet, 0.0);
                auto l = in, r = in;
                rig.run (l, r, 0, settle);

                const auto t = rig.core.getCurrentTime() + msOf (at);

                if (route == 0)      rig.core.setParameterValue (Patch::KnbDryWet, 100.0, t);
                else if (route == 1) rig.core.scheduleMidiEvent (cc10, 3, t);
                else                 rig.core.scheduleMessage (RNBO::tag ("valin"), RNBO::tag ("number_obj-8"), 100.0, t);

                rig.run (l, r, settle, in.size());
                outputs[route] = l;
            }

            const auto start = (size_t) ((long long) settle + at);

            for (size_t j = 0; j <= start; ++j)
                ASSERT_EQ (outputs[1][j], in[j]) << "dry at " << j;

            EXPECT_NE (outputs[1][start + 1], in[start + 1]);
            EXPECT_EQ (outputs[1], outputs[0]) << "controller 10";
            EXPECT_EQ (outputs[2], outputs[0]) << "valin";
        }
    }
}

// The start-up fade to 50 % ends at sample 441; a ramp to 100 % from sample 3000 is cut at 3200
// by one to 20 %, which ends 441 samples later. Each end gives one notice, at its sample, heard
// when the block it falls in has run.
TEST (RnboEventTiming, TheMixRampGivesOneEndNoticeAtTheSampleItReachesItsTarget)
{
    const auto length = (size_t) 8192;
    const long long expectedEnds[] = { 441, 3200 + 441 };

    for (int blockSize : blockSizes)
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << blockSize);
        Rig rig (blockSize);
        rig.core.setParameterValue (Patch::KnbDryWet, 100.0, msOf (3000));
        rig.core.setParameterValue (Patch::KnbDryWet, 20.0, msOf (3200));

        auto l = noise (length, 3), r = l;
        float valueAtEnd = -1.0f;

        rig.run (l, r, 0, length, [&] (long long start, int n)
        {
            if (start <= expectedEnds[1] && expectedEnds[1] < start + n)
                valueAtEnd = rig.patch->getMixRamp().getValue();
        });

        ASSERT_EQ (rig.patch->heard.size(), 2u);

        for (size_t k = 0; k < 2; ++k)
        {
            const auto& h = rig.patch->heard[k];
            EXPECT_EQ (h.id, Patch::mixRampEndClock);
            EXPECT_NEAR (h.time, msOf (expectedEnds[k]), 1e-9);

            // heard after the block holding the ramp's last sample, before the next one
            const auto heardAt = std::llround (h.heardAt * rate * 0.001);
            EXPECT_GE (heardAt, expectedEnds[k]);
            EXPECT_LT (heardAt, expectedEnds[k] + blockSize);
        }

        EXPECT_FLOAT_EQ (valueAtEnd, 0.2f);
        EXPECT_EQ (rig.core.getNumPendingEvents(), 0);
    }
}

// Transport changes at odd block sizes, at blocks longer than prepared, and at times between two
// samples: each holds from the sample nearest its time, however the blocks are cut.
TEST (RnboEventTiming, TransportChangesLandOnTheSameSampleAtOddAndOverlongBlocks)
{
    struct Change { long long sample; double halfSamples; double bpm; };
    const Change changes[] = { { 0, 0.0, 100.0 }, { 63, 0.0, 101.0 }, { 64, 0.0, 102.0 }, { 700, 0.4, 103.0 },
                               { 700, 0.6, 104.0 }, { 1499, 0.5, 105.0 }, { 4096, 0.0, 106.0 }, { 4097, 0.49, 107.0 },
                               { 6001, 0.51, 108.0 } };
    const auto length = (size_t) 8192;

    struct Size { int block, prepared; };
    std::vector<Size> sizes;

    for (int b = 1; b <= 70; ++b)
        sizes.push_back ({ b, b });

    for (int b : { 97, 127, 255, 257, 441, 1023, 1025, 2047, 3001, 4095, 4096 })
        sizes.push_back ({ b, b });

    for (auto s : { Size { 1000, 64 }, Size { 4096, 333 }, Size { 4096, 1 }, Size { 517, 512 } })
        sizes.push_back (s);

    std::vector<double> expected;

    for (const auto& size : sizes)
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << size.block << ", prepared for " << size.prepared);
        Rig rig (size.block, size.prepared);

        for (const auto& c : changes)
            rig.core.scheduleTempoEvent (c.bpm, msOf (c.sample) + c.halfSamples * 1000.0 / rate);

        std::vector<float> l (length), r (length);
        rig.run (l, r, 0, length);
        const auto& seen = rig.patch->transportSeen[(size_t) TV::tempo];
        ASSERT_EQ (seen.size(), length);

        if (expected.empty())
        {
            expected = seen;

            // at blocks of one sample: each change from its nearest sample
            EXPECT_EQ (seen[62], 100.0);
            EXPECT_EQ (seen[63], 101.0);
            EXPECT_EQ (seen[700], 103.0);
            EXPECT_EQ (seen[701], 104.0);
            EXPECT_EQ (seen[4097], 107.0);
            EXPECT_EQ (seen[6002], 108.0);
            continue;
        }

        for (size_t j = 0; j < length; ++j)
            ASSERT_EQ (seen[j], expected[j]) << "sample " << j;
    }
}

// A handler of the patch's notices that answers one by setting another parameter at once: the
// change it sets reaches the patch in the middle of the first event's chain, which must still
// start its mix ramp at its own sample.
TEST (RnboEventTiming, AHandlerThatSetsAParameterFromANoticeLeavesTheMixOnItsSample)
{
    struct AnsweringHandler  : public RNBO::EventHandler
    {
        void eventsAvailable() override {}

        void handleParameterEvent (RNBO::ParameterIndex index, RNBO::ParameterValue) override
        {
            // the input gain again at its value: the sound must not change
            if (core != nullptr && index == Patch::KnbDryWet)
                core->setParameterValue (Patch::KnbInput, 0.0);
        }

        RNBO::CoreObject* core = nullptr;
    };

    const auto settle = (size_t) 2048;
    const auto in = noise (settle + 2048, 66);

    for (int blockSize : { 1, 64, 512, 4096 })
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << blockSize);
        std::vector<float> outputs[2];

        for (int answering = 0; answering < 2; ++answering)
        {
            Rig rig (blockSize);
            AnsweringHandler handler;
            rig.core.setParameterValue (Patch::KnbDryWet, 0.0);
            auto l = in, r = in;
            rig.run (l, r, 0, settle);

            if (answering == 1)
            {
                handler.core = &rig.core;
                rig.core.setEventHandler (&handler);
            }

            rig.core.setParameterValue (Patch::KnbDryWet, 100.0, rig.core.getCurrentTime() + msOf (300));
            rig.run (l, r, settle, in.size());
            rig.core.setEventHandler (nullptr);
            outputs[answering] = l;
        }

        ASSERT_EQ (outputs[1], outputs[0]);
    }
}

// A handler that answers every parameter notice with a change set for later, while the queue
// is full: the queue hands its earliest event over early, the handler's answer comes while it
// does, and the queue neither overruns its room nor loses more than it has no room for.
TEST (RnboEventTiming, AHandlerAnsweringAnEarlyHandoverDoesNotOverrunAFullQueue)
{
    struct LaterHandler  : public RNBO::EventHandler
    {
        void eventsAvailable() override {}

        void handleParameterEvent (RNBO::ParameterIndex, RNBO::ParameterValue) override
        {
            if (core != nullptr)
                core->setParameterValue (Patch::KnbOutput, -1.0, 5000.0);
        }

        RNBO::CoreObject* core = nullptr;
    };

    Rig rig (64);
    LaterHandler handler;
    handler.core = &rig.core;

    for (int i = 0; i < 128; ++i)
        rig.core.setParameterValue (Patch::KnbInput, (double) (i % 40), 1000.0 + i);

    ASSERT_EQ (rig.core.getNumPendingEvents(), 128);
    rig.core.setEventHandler (&handler);

    for (int i = 0; i < 3; ++i)
    {
        rig.core.setParameterValue (Patch::KnbInput, 1.0, 2000.0 + i);
        ASSERT_EQ (rig.core.getNumPendingEvents(), 128) << "an overrun queue lost its count";
    }

    rig.core.setEventHandler (nullptr);
}

// Mix changes ahead, each after the last one's ramp has ended, more of them than fit in the
// ramp's list within one long block: each ramp starts at its own sample at every block size.
TEST (RnboEventTiming, ManySpacedMixChangesInOneBlockEachStartOnTheirSample)
{
    const auto length = (size_t) 3 * 4096;
    const auto in = noise (length, 67);

    // twelve ramps of 441 samples, 500 apart (eight ending in one block of 4096) or 442 apart
    // (nine ending in one, and the one after them in it too)
    for (int spacing : { 500, 442 })
    {
        SCOPED_TRACE (testing::Message() << "ramps " << spacing << " samples apart");

        const auto render = [&] (int blockSize)
        {
            Rig rig (blockSize);
            rig.core.setParameterValue (Patch::KnbDryWet, 0.0);
            auto l = in, r = in;
            rig.run (l, r, 0, 4096);

            for (int k = 0; k < 12; ++k)
                rig.core.setParameterValue (Patch::KnbDryWet, k % 2 == 0 ? 100.0 : 0.0, msOf (4096 + 10 + spacing * k));

            rig.run (l, r, 4096, length);
            EXPECT_EQ (rig.patch->heard.size(), 13u) << "one end notice per ramp, and the start-up fade's, at blocks of " << blockSize;
            return l;
        };

        const auto expected = render (1);

        for (int blockSize : { 64, 512, 4096 })
        {
            const auto out = render (blockSize);

            for (size_t i = 0; i < length; ++i)
                ASSERT_EQ (out[i], expected[i]) << "block size " << blockSize << ", sample " << i;
        }
    }
}

// A ramp that reaches its target on the very sample a later change starts the next one: it
// gives its notice whether or not a block ends there (1441 is 11 blocks of 131).
TEST (RnboEventTiming, ARampEndingWhereTheNextChangeStartsGivesItsNoticeAtEveryBlockSize)
{
    const auto length = (size_t) 8192;

    for (int blockSize : { 1, 131, 441, 512, 4096 })
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << blockSize);
        Rig rig (blockSize);
        rig.core.setParameterValue (Patch::KnbDryWet, 100.0, msOf (1000));
        rig.core.setParameterValue (Patch::KnbDryWet, 0.0, msOf (1441));

        // and one cut short half way gives none
        rig.core.setParameterValue (Patch::KnbDryWet, 100.0, msOf (5000));
        rig.core.setParameterValue (Patch::KnbDryWet, 30.0, msOf (5200));

        auto l = noise (length, 5), r = l;
        rig.run (l, r, 0, length);

        std::vector<long long> ends;

        for (const auto& h : rig.patch->heard)
            ends.push_back (std::llround (h.time * rate * 0.001));

        EXPECT_EQ (ends, (std::vector<long long> { 441, 1441, 1441 + 441, 5200 + 441 }));
    }
}

// The end notice is handed over after the process call that asked for it; what the patch sets
// off from it (a change at once, another ramp) follows in order, and the next ramp's notice
// comes as well.
TEST (RnboEventTiming, EventsSetOffByAnEndNoticeFollowItInOrder)
{
    for (int blockSize : { 1, 64, 4096 })
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << blockSize);
        Rig rig (blockSize);
        int numNotices = 0;

        rig.patch->onClock = [&]
        {
            // in the notice: a new input gain at once and, after the first, a ramp back down
            rig.core.setParameterValue (Patch::KnbInput, 6.0);

            if (++numNotices == 1)
                rig.core.scheduleMessage (RNBO::tag ("valin"), RNBO::tag ("Mix~/number_obj-5"), 0.0);
        };

        std::vector<float> l (8192), r (8192);
        rig.run (l, r, 0, l.size());

        ASSERT_EQ (rig.patch->heard.size(), 2u);
        EXPECT_NEAR (rig.patch->heard[0].time, msOf (441), 1e-9);

        // the ramp back starts no earlier than the block after the first notice
        const auto second = std::llround (rig.patch->heard[1].time * rate * 0.001);
        EXPECT_GE (second, 441 + 441);
        EXPECT_LT (second, 441 + 441 + blockSize);
        EXPECT_EQ (rig.patch->getMixRamp().getValue(), 0.0f);
        EXPECT_EQ (rig.core.getParameterValue (Patch::KnbInput), 6.0);

        // what the last notice set waits for the next block at the latest
        std::vector<float> l2 ((size_t) blockSize), r2 ((size_t) blockSize);
        rig.run (l2, r2, 0, l2.size());
        EXPECT_EQ (rig.core.getNumPendingEvents(), 0);
    }
}

// Preparing again while events wait, with a longer block and a new rate: each event keeps its
// time in milliseconds and lands on the sample of that time at the new rate.
TEST (RnboEventTiming, EventsWaitingAcrossAPrepareKeepTheirTimes)
{
    Rig rig (64);
    rig.core.scheduleTempoEvent (99.0, 100.0);
    rig.core.scheduleTempoEvent (98.0, 10.0);
    std::vector<float> l (20000), r (20000);
    rig.run (l, r, 0, 2205);        // 50 ms

    rig.core.prepareToProcess (48000.0, 512, true);
    rig.blockSize = 512;
    rig.core.scheduleTempoEvent (97.0, 150.0);
    rig.run (l, r, 2205, 2205 + 9600);

    const auto& seen = rig.patch->transportSeen[(size_t) TV::tempo];
    ASSERT_EQ (seen.size(), (size_t) 2205 + 9600);
    EXPECT_EQ (seen[440], 120.0);
    EXPECT_EQ (seen[441], 98.0);

    // from 50 ms on the samples are at 48 kHz: 100 ms is 2400 samples on, 150 ms 4800
    EXPECT_EQ (seen[2205 + 2400 - 1], 98.0);
    EXPECT_EQ (seen[2205 + 2400], 99.0);
    EXPECT_EQ (seen[2205 + 4800 - 1], 99.0);
    EXPECT_EQ (seen[2205 + 4800], 97.0);
    EXPECT_EQ (rig.core.getNumPendingEvents(), 0);
}

} // namespace rnbo_timing_tests
