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
    }

    std::function<double()> engineTime;
    std::vector<Heard> heard;
};

struct Rig
{
    explicit Rig (int size) : blockSize (size)
    {
        auto p = std::make_unique<ClockRecordingPatch>();
        patch = p.get();
        patch->engineTime = [this] { return core.getCurrentTime(); };
        core.setPatcher (std::move (p));
        core.prepareToProcess (rate, blockSize, true);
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

} // namespace rnbo_timing_tests
