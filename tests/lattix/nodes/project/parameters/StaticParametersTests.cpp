/*
 * Runs the static parameter connections, containers and control nodes on small recording targets
 * and compares what arrives with values worked out by hand. A test connects an output to a
 * Recorder, sets parameters or processes a block, then reads the recorded list, so both the values
 * and the number of sends are checked. Where a node depends on the sample rate or block size,
 * prepare comes before process, and reset follows prepare. Audio tests hand the nodes vectors
 * through a BlockData of raw channel pointers, so the result is read from the same vectors
 * afterwards.
 */
#include "lattix/nodes/control/MultiParameter.h"
#include "lattix/nodes/project/containers/StaticChain.h"
#include "lattix/nodes/project/containers/StaticSplit.h"
#include "lattix/nodes/core/GainNode.h"
#include "lattix/nodes/core/PeakNode.h"
#include "lattix/nodes/project/parameters/StaticCable.h"
#include "lattix/nodes/project/parameters/StaticConverter.h"
#include "lattix/nodes/project/parameters/StaticFaders.h"
#include "lattix/nodes/project/parameters/StaticParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
/** A target that records every value each of its two parameters receives. */
struct Recorder
{
    // The parameter index picks the list at compile time, so P has to be 0 or 1. Values are
    // appended rather than overwritten, which lets a test notice a value that was sent twice.
    template <int P>
    void setParameter (double v)        { values[P].push_back (v); }

    std::vector<double> values[2];
};

/** A target that records the order in which several of them are called. */
struct OrderRecorder
{
    // P is left out of the entry: the log tells which object was called and with what, not which
    // of its parameters.
    template <int P>
    void setParameter (double v)        { log->push_back ({ id, v }); }

    int id = 0;
    // Not owned and null by default. It must be set before the first call, because setParameter
    // dereferences it unchecked.
    std::vector<std::pair<int, double>>* log = nullptr;
};

/** A member that adds 1 to every sample it sees: shows how a split sums its branches. */
struct AddOne
{
    void prepare (lattix::PrepareSpecs) {}
    void process (lattix::BlockData& d)
    {
        for (int c = 0; c < d.numChannels; ++c)
            for (int i = 0; i < d.numSamples; ++i)
                d.channels[c][i] += 1.0f;
    }
    // The frame path is written out separately from process, so a container's two ways of running
    // its members can be tested one by one.
    void processStereoFrame (float& l, float& r)    { l += 1.0f; r += 1.0f; }
};

/** A member that carries no audio. */
struct Idle
{
    // There is no processStereoFrame here, so a container that runs frames has to cope with a
    // member that lacks one.
    void prepare (lattix::PrepareSpecs) {}
    void process (lattix::BlockData&) {}
};

LATTIX_RANGE_STEP (SteppedRange, 1.0, 4.0, 1.0)
LATTIX_RANGE_STEP (CentsRange, -1.0, 1.0, 0.01)
LATTIX_RANGE_SKEW (SkewedSteppedRange, 0.0, 10.0, 0.1, 0.3)
LATTIX_RANGE_SKEW (SkewedRange, 20.0, 20000.0, 0.0, 0.229905)
LATTIX_RANGE (PercentRange, 0.0, 100.0)
LATTIX_RANGE (TenTo20Range, 10.0, 20.0)
LATTIX_RANGE_STEP (LevelRange, -15.0, 15.0, 0.1)
LATTIX_RANGE_SKEW (DecibelRange, -100.0, 0.0, 0.0, 5.42227)
LATTIX_RANGE (To200Range, 0.0, 200.0)

using namespace lattix;
} // namespace

// With a step of 1, 2.7 snaps to 2 and gives (2 - 1) / 3. With a step of 0.01, -0.015 becomes
// -0.01, where rounding down would give -0.02.
TEST (StaticParameterRanges, ConvertByTheirSkewOrStepWithoutClamping)
{
    using Stepped = SteppedRange;
    using Cents = CentsRange;
    using SkewedStepped = SkewedSteppedRange;
    using Skewed = SkewedRange;

    // the snapping happens on x itself, before the minimum is subtracted
    EXPECT_NEAR (Stepped::to0To1 (2.7), 1.0 / 3.0, 1e-12);
    // towards zero across negative values
    EXPECT_NEAR (Cents::from0To1 ((-0.015 + 1.0) / 2.0), -0.01, 1e-9);
    // a skew takes precedence over the step, both ways
    EXPECT_NEAR (SkewedStepped::to0To1 (2.55), std::pow (0.255, 0.3), 1e-12);
    // 0.5 to the power 1 / 0.3 is about 0.099, so the result is about 0.992. Applying the step of
    // 0.1 as well would have cut it to 0.9.
    EXPECT_NEAR (SkewedStepped::from0To1 (0.5), 10.0 * std::exp (std::log (0.5) / 0.3), 1e-12);
    // the ends of a skewed range are exact
    EXPECT_EQ (Skewed::from0To1 (0.0), 20.0);
    EXPECT_NEAR (Skewed::from0To1 (1.0), 20000.0, 1e-9);
    // nothing is clamped
    EXPECT_NEAR ((PercentRange::to0To1 (150.0)), 1.5, 1e-12);
    EXPECT_NEAR ((PercentRange::from0To1 (1.5)), 150.0, 1e-12);
    // a multiple of 0.1 mostly loses one step to the double nearest 0.1
    const double two = -15.0 + 30.0 * ((2.0 + 15.0) / 30.0);
    // The double nearest 0.1 is slightly above 0.1, so it fits into 2.0 only 19 times and the
    // remainder is just under 0.1. The expected result is therefore about 1.9, and the test
    // computes it with the same fmod instead of writing 2.0.
    EXPECT_DOUBLE_EQ ((LevelRange::from0To1 ((2.0 + 15.0) / 30.0)), two - std::fmod (two, 0.1));
}

// The chain's own range turns 25 of 0..100 into 0.25 once, and each target then applies its own
// conversion to that same 0.25.
TEST (StaticParameterConnections, AChainConvertsOnceAndCallsItsTargetsInTheirOrder)
{
    // One log shared by the three recorders is what makes the order between them visible; separate
    // lists would show only the values.
    std::vector<std::pair<int, double>> log;
    OrderRecorder a, b, c;
    a = { 1, &log };
    b = { 2, &log };
    c = { 3, &log };

    using R = PercentRange;
    using T = TenTo20Range;
    parameter::chain<R, parameter::plain<OrderRecorder, 0>,
                        parameter::from0To1<OrderRecorder, 0, T>,
                        parameter::from0To1_inv<OrderRecorder, 1, T>> ch;

    EXPECT_FALSE (ch.isConnected());
    ch.connect<0> (a);
    ch.connect<1> (b);
    // Two of three targets are not enough: the chain counts as connected once its last target is
    // set.
    EXPECT_FALSE (ch.isConnected());
    ch.connect<2> (c);
    EXPECT_TRUE (ch.isConnected());

    // The static form receives the chain as an argument and has to reach the same connected
    // targets.
    decltype (ch)::callStatic (&ch, 25.0);

    ASSERT_EQ (log.size(), 3u);
    EXPECT_EQ (log[0], std::make_pair (1, 0.25));       // plain: the normalised value
    EXPECT_EQ (log[1], std::make_pair (2, 12.5));       // from0To1
    // The inverted connection uses 1 - 0.25 = 0.75 of the range 10..20, which is 17.5.
    EXPECT_EQ (log[2], std::make_pair (3, 17.5));       // from0To1_inv
}

TEST (StaticParameterConnections, AnIdentityChainPassesTheValueAndAListCallsByIndex)
{
    Recorder r;
    parameter::connection_list<parameter::chain<ranges::Identity, parameter::plain<Recorder, 0>>,
                               parameter::chain<ranges::Identity, parameter::plain<Recorder, 1>>,
                               parameter::empty_connection> list;
    // The index given to get picks the chain in the list, the one given to connect picks the
    // target within that chain. Both are therefore 0 here although the recorder's two parameters
    // differ.
    list.get<0>().connect<0> (r);
    list.get<1>().connect<0> (r);

    list.call (0, 123.25);
    list.call (1, -7.0);
    // Index 2 is the empty connection and index 3 lies past the end of the list. Both calls have
    // to pass without effect.
    list.call (2, 1.0);
    list.call (3, 1.0);

    EXPECT_EQ (r.values[0], std::vector<double> { 123.25 });
    EXPECT_EQ (r.values[1], std::vector<double> { -7.0 });

    // an unconnected target is skipped
    parameter::plain<Recorder, 0> loose;
    loose.call (1.0);
    EXPECT_EQ (r.values[0].size(), 1u);
}

// The first three laws start from the same triangle, 1 minus the distance between the input and
// the output's index, held at 0 from below. At 1.5 that gives 0 for output 0 and 0.5 for output 1;
// rms takes its square root and cosine_half the sine of its quarter turn.
TEST (StaticFaders, TheFourLawsGiveTheirPairOfLevels)
{
    // Each pair holds the levels of output 0 and output 1 for the input x.
    struct Case { double x; double linear[2]; double rms[2]; double cosineHalf[2]; double switcher[2]; };

    // The square root of 0.5 equals the sine of a quarter of pi, so one constant serves both the
    // rms and the cosine_half column wherever the linear level is 0.5.
    const double h = std::sqrt (0.5);
    const Case cases[] = {
        { 0.0,  { 1.0, 0.0 },   { 1.0, 0.0 },                              { 1.0, 0.0 }, { 1.0, 0.0 } },
        { 0.25, { 0.75, 0.25 }, { std::sqrt (0.75), 0.5 },                 { std::sin (0.75 * M_PI / 2), std::sin (0.25 * M_PI / 2) }, { 1.0, 0.0 } },
        { 0.49, { 0.51, 0.49 }, { std::sqrt (0.51), std::sqrt (0.49) },    { std::sin (0.51 * M_PI / 2), std::sin (0.49 * M_PI / 2) }, { 1.0, 0.0 } },
        { 0.5,  { 0.5, 0.5 },   { h, h },                                  { h, h },     { 0.0, 1.0 } },
        { 1.0,  { 0.0, 1.0 },   { 0.0, 1.0 },                              { 0.0, 1.0 }, { 0.0, 1.0 } },
        { 1.5,  { 0.0, 0.5 },   { 0.0, h },                                { 0.0, h },   { 0.0, 1.0 } },
        { -0.6, { 0.4, 0.0 },   { std::sqrt (0.4), 0.0 },                  { std::sin (0.4 * M_PI / 2), 0.0 }, { 0.0, 0.0 } },
        // far past the int range: the switcher still picks by the half the input lies in
        { 1.0e30,  { 0.0, 0.0 }, { 0.0, 0.0 },                             { 0.0, 0.0 }, { 0.0, 1.0 } },
        { -1.0e30, { 0.0, 0.0 }, { 0.0, 0.0 },                             { 0.0, 0.0 }, { 0.0, 0.0 } },
    };

    for (const auto& c : cases)
    {
        for (int k = 0; k < 2; ++k)
        {
            // The arguments are the output's index, the number of outputs and the input.
            EXPECT_NEAR (faders::linear::getFadeValue (k, 2, c.x), c.linear[k], 1e-12) << c.x;
            EXPECT_NEAR (faders::rms::getFadeValue (k, 2, c.x), c.rms[k], 1e-12) << c.x;
            EXPECT_NEAR (faders::cosine_half::getFadeValue (k, 2, c.x), c.cosineHalf[k], 1e-12) << c.x;
            // The switcher yields just 0 or 1 in these cases, so it is compared exactly while the
            // computed laws get a tolerance.
            EXPECT_EQ (faders::switcher::getFadeValue (k, 2, c.x), c.switcher[k]) << c.x;
        }
    }
}

// A value passes from the crossfader through the rms law, then through the decibel range of its
// connection, and ends as the linear factor of a gain.
TEST (StaticFaders, TheLibraryCrossfaderDrivesTwoGainsThroughTheDecibelRange)
{
    using DbRange = DecibelRange;
    using Out = parameter::from0To1<core::gain<1>, 0, DbRange>;
    control::xfader<parameter::connection_list<Out, Out>, faders::rms> xf;
    core::gain<1> dry, wet;
    // The position in the list decides the direction: output 0 fades out as the value rises,
    // output 1 fades in.
    xf.getOutputs().get<0>().connect (dry);
    xf.getOutputs().get<1>().connect (wet);

    for (const auto x : { 0.0, 0.2, 0.5, 0.9, 1.0 })
    {
        xf.setValue (x);

        const auto model = [] (double level)
        {
            // A level of 0 needs no special case: its logarithm is minus infinity, exp turns that
            // into 0, and the result is exactly -100.
            const auto db = -100.0 + 100.0 * std::exp (std::log (level) / 5.42227);
            // The bottom of the range means silence. Without this case -100 dB would give a factor
            // of 0.00001 instead of 0.
            return db > -100.0 ? (float) std::pow (10.0, db / 20.0) : 0.0f;
        };

        // The factor the gain is heading for is read, so the check does not depend on how far a
        // ramp has come.
        EXPECT_NEAR (dry.getTargetFactor(), model (std::sqrt (1.0 - x)), 1e-6) << x;
        EXPECT_NEAR (wet.getTargetFactor(), model (std::sqrt (x)), 1e-6) << x;
    }

    // equal power at the centre: -6.19 dB on each side
    xf.setValue (0.5);
    // The level at the centre is 0.7071. To the power 1 / 5.42227 that is about 0.9381, and -100 +
    // 93.81 is about -6.19.
    EXPECT_NEAR (20.0 * std::log10 (dry.getTargetFactor()), -6.1917, 1e-3);
}

TEST (StaticContainers, ASplitAddsEveryBranchOnAFreshCopyOfItsInput)
{
    // Idle leaves its copy as it is, so the third branch still adds the plain input to the sum.
    container::split<parameter::empty_connection, AddOne, AddOne, Idle> s;
    lattix::PrepareSpecs specs;
    specs.sampleRate = 44100.0;
    specs.blockSize = 8;
    specs.numChannels = 2;
    s.prepare (specs);

    std::vector<float> l (8, 2.0f), r (8, -1.0f);
    // The block points into the two vectors, so processing changes them in place.
    float* ch[2] = { l.data(), r.data() };
    lattix::BlockData d;
    d.channels = ch;
    d.numChannels = 2;
    d.numSamples = 8;
    s.process (d);

    // (x + 1) + (x + 1) + x
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_FLOAT_EQ (l[(size_t) i], 3.0f * 2.0f + 2.0f);
        EXPECT_FLOAT_EQ (r[(size_t) i], 3.0f * -1.0f + 2.0f);
    }

    float fl = 2.0f, fr = -1.0f;
    // The frame path must give the block path's result: 3 + 3 + 2 = 8 on the left and 0 + 0 - 1 =
    // -1 on the right. The member without a frame function counts as an unchanged copy here too.
    s.processStereoFrame (fl, fr);
    EXPECT_FLOAT_EQ (fl, 8.0f);
    EXPECT_FLOAT_EQ (fr, -1.0f);

    container::chain<parameter::empty_connection, AddOne, AddOne> c;
    c.prepare (specs);
    // The chain continues on the 8 left behind by the split and runs its members one after the
    // other: 8 + 1 + 1 = 10. Summed branches would give 18.
    c.process (d);
    EXPECT_FLOAT_EQ (l[0], 10.0f);
}

TEST (StaticGain, RampsToItsGainOverTheSmoothingTimeAndFromItsResetValueOnReset)
{
    core::gain<1> g;
    g.setSmoothing (1.0);                       // 44.1 samples: 44 steps
    // A reset value of -100 counts as silence, so the ramp begins at a factor of exactly 0.
    g.setResetValue (-100.0);
    g.setGain (-6.0);
    EXPECT_NEAR (g.getRamp().current, std::pow (10.0, -0.3), 1e-6);   // before prepare: a jump

    lattix::PrepareSpecs specs;
    specs.sampleRate = 44100.0;
    specs.blockSize = 64;
    specs.numChannels = 2;
    g.prepare (specs);
    // The reset has to follow prepare, which supplies the rate that the number of steps depends
    // on. It moves the ramp back to the reset value, from where it climbs to -6 dB again.
    g.reset();

    std::vector<float> l (64, 1.0f), r (64, 1.0f);
    float* ch[2] = { l.data(), r.data() };
    lattix::BlockData d;
    d.channels = ch;
    d.numChannels = 2;
    d.numSamples = 64;
    g.process (d);

    // The first sample is multiplied by the start value before any step is taken. That is why the
    // target is reached at index 44, after 44 steps, and not at 43.
    EXPECT_EQ (l[0], 0.0f);
    EXPECT_GT (l[20], 0.0f);
    EXPECT_LT (l[20], l[43]);
    EXPECT_NEAR (l[44], std::pow (10.0, -0.3), 1e-6);
    // Both channels see the same factor at the same sample. A ramp advanced once per channel would
    // let them drift apart.
    EXPECT_EQ (l, r);
}

TEST (StaticFanOut, TheLibraryCombinedParametersSendTheirLawThroughAFixedOutput)
{
    using MinMax = control::multi_parameter<1, parameter::plain<Recorder, 0>, control::multilogic::minmax>;
    using Pma = control::multi_parameter<1, parameter::plain<Recorder, 0>, control::multilogic::pma_unscaled>;

    struct Case { double start, end, step, skew, polarity, value, expected; };

    // In the first row 0.5 is raised to 1 / 0.2 = 5, giving 0.03125, and 20 + 19980 * 0.03125 =
    // 644.375. In the second, 0.55 of 10 is 5.5, which the step of 1 cuts to 5.
    const Case cases[] = {
        { 20.0, 20000.0, 0.0, 0.2, 0.0, 0.5, 644.375 },
        { 0.0, 10.0, 1.0, 1.0, 0.0, 0.55, 5.0 },
        { 0.0, 10.0, 0.0, 1.0, 1.0, 0.0, 10.0 },        // inverted: 0 gives the maximum
        { 5.0, 2.0, 0.0, 1.0, 0.0, 0.7, 5.0 },          // end below start: always the start
        { 0.0, 1.0, 0.0, 0.05, 0.0, 0.5, std::exp (std::log (0.5) / 0.1) },     // skew held at 0.1
        { 0.0, 1.0, 0.0, 20.0, 0.0, 0.5, std::exp (std::log (0.5) / 10.0) },    // and at 10
        { 0.0, 1.0, 0.0, 1.0, 0.0, 1.3, 1.0 },          // identity, then the clamp
    };

    for (const auto& c : cases)
    {
        Recorder r;
        MinMax m;
        m.getParameter().connect (r);
        m.setParameter<1> (c.start);
        m.setParameter<2> (c.end);
        // Skew is parameter 3 and step is parameter 4, the reverse of their order in the table.
        m.setParameter<3> (c.skew);
        m.setParameter<4> (c.step);
        m.setParameter<5> (c.polarity);
        m.setParameter<0> (c.value);
        // Earlier setters may have sent values for a half-set range, so just the last one is
        // compared. The assertion guards back(), which is undefined on an empty vector.
        ASSERT_FALSE (r.values[0].empty());
        EXPECT_NEAR (r.values[0].back(), c.expected, 1e-9) << c.start << ".." << c.end << " at " << c.value;
    }

    Recorder r;
    Pma p;

    // unconnected: nothing is computed and the change stays pending until the output is connected
    p.setParameter<0> (0.5);
    p.setParameter<1> (-2.0);
    EXPECT_TRUE (p.getStates().getFirst().dirty);
    p.getParameter().connect (r);
    p.setParameter<2> (3.0);
    // One entry proves that connecting by itself sends nothing. The setter after it computes with
    // everything kept so far: 0.5 * -2 + 3 = 2.
    EXPECT_EQ (r.values[0], std::vector<double> { 2.0 });
}

TEST (StaticTempoSync, SendsTheNoteLengthAtTheTempoOrTheUnsyncedTime)
{
    using Sync = wrap::mod<parameter::plain<Recorder, 0>, control::tempo_sync<1>>;

    struct Case { double index, multiplier, enabled, unsynced, bpm, expected; };

    // At a tempo of 120 a quarter note lasts 60000 / 120 = 500 ms, so the 250 at index 8 is half a
    // quarter and the 2000 at index 0 is four.
    const Case cases[] = {
        { 8, 1, 1, 0, 120, 250.0 },
        { 8, 1, 1, 0, 0, 250.0 },                   // a tempo of 0 counts as 120
        { 25, 1, 1, 0, 120, 500.0 * 0.041666668f }, // index held at 18, "1/64T"
        { -3, 1, 1, 0, 120, 2000.0 },               // and at 0, "1/1"
        { 8, 0.5, 1, 0, 120, 250.0 },               // a multiplier below 1 counts as 1
        { 8, 100, 1, 0, 120, 250.0 * 32.0 },        // and above 32 as 32
        { 8, 1, 0, 333, 90, 333.0 },                // disabled: the unsynced time at any tempo
    };

    for (const auto& c : cases)
    {
        Recorder r;
        Sync s;
        s.connection.connect (r);
        parameter::callNodeSetter<0> (s.node, c.index);
        parameter::callNodeSetter<1> (s.node, c.multiplier);
        parameter::callNodeSetter<2> (s.node, c.enabled);
        parameter::callNodeSetter<3> (s.node, c.unsynced);
        s.node.onTempoChange (c.bpm);

        // An empty block is enough, because the node needs process only as the moment to hand on
        // its value.
        lattix::BlockData d;
        s.process (d);
        s.process (d);      // unchanged: sent once

        // Four setters, a tempo change and two blocks together yield a single send.
        ASSERT_EQ (r.values[0].size(), 1u);
        // The last case needs a tight tolerance: synced at a tempo of 90 the time would be 333.33,
        // close to the unsynced 333.
        EXPECT_NEAR (r.values[0][0], c.expected, 1e-3) << c.index << " " << c.bpm;
    }
}

TEST (StaticSmoothing, ARampTakesItsStepsAtTheControlRate)
{
    using Smoother = control::smoothed_parameter_pimpl<1, smoothers::dynamic<1>, false>;
    using Mod = wrap::mod<parameter::plain<Recorder, 0>, Smoother>;

    lattix::PrepareSpecs specs;
    specs.sampleRate = 48000.0;
    specs.blockSize = 48;       // a control rate of 1000 per second
    specs.numChannels = 2;
    lattix::BlockData d;

    // At 1000 updates per second 20 ms make 20 steps, while 0.5 ms make less than one and the
    // value jumps.
    for (const auto& [time, steps] : { std::pair { 20.0, 20 }, std::pair { 0.5, 0 } })
    {
        Recorder r;
        Mod m;
        m.connection.connect (r);
        parameter::callNodeSetter<1> (m.node, time);
        m.prepare (specs);
        parameter::callNodeSetter<0> (m.node, 0.0);
        // The reset settles the smoother at 0, and the list is cleared afterwards, so what is
        // recorded from here on belongs to the change to 1.
        m.reset();
        r.values[0].clear();

        parameter::callNodeSetter<0> (m.node, 1.0);

        // Forty blocks are twice what the ramp needs. The extra ones show that a settled value is
        // not sent again.
        for (int i = 0; i < 40; ++i)
            m.process (d);

        if (steps == 0)
        {
            ASSERT_EQ (r.values[0].size(), 1u) << time;     // a jump
            EXPECT_EQ (r.values[0][0], 1.0);
            continue;
        }

        // the first update after the change still gives the old value, so 0 is not resent
        ASSERT_EQ ((int) r.values[0].size(), steps) << time;
        // The first new value is one step up, 1 / 20 = 0.05.
        EXPECT_NEAR (r.values[0][0], 1.0 / steps, 1e-6);
        EXPECT_NEAR (r.values[0].back(), 1.0, 1e-6);
    }
}

TEST (StaticConverter, ConvertsByItsLawAndResendsTimeInSamplesAtANewRate)
{
    Recorder r;
    control::static_converter<parameter::plain<Recorder, 0>, conversion_logic::ms2freq> toHz;
    control::static_converter<parameter::plain<Recorder, 1>, conversion_logic::freq2ms> toMs;
    toHz.getParameter().connect (r);
    toMs.getParameter().connect (r);

    // A time of 0 has no finite frequency and is converted to 0. Otherwise both directions divide
    // 1000 by the input: 1000 / 250 = 4 and 1000 / 4 = 250.
    toHz.setParameter<0> (0.0);
    toHz.setParameter<0> (250.0);
    toMs.setParameter<0> (4.0);
    EXPECT_EQ (r.values[0], (std::vector<double> { 0.0, 4.0 }));
    EXPECT_EQ (r.values[1], std::vector<double> { 250.0 });

    Recorder db;
    control::static_converter<parameter::plain<Recorder, 0>, conversion_logic::gain2db> toDb;
    toDb.getParameter().connect (db);
    toDb.setParameter<0> (0.5);
    // This gain would be -120 dB, so it shows the floor of -100 at work on a value other than 0.
    toDb.setParameter<0> (0.000001);
    toDb.setParameter<0> (0.0);
    ASSERT_EQ (db.values[0].size(), 3u);
    EXPECT_NEAR (db.values[0][0], -6.0206, 1e-4);
    EXPECT_EQ (db.values[0][1], -100.0);
    EXPECT_EQ (db.values[0][2], -100.0);

    Recorder samples;
    control::static_converter<parameter::plain<Recorder, 0>, conversion_logic::ms2samples> toSamples;
    toSamples.setParameter<0> (250.0);          // unconnected: kept
    toSamples.getParameter().connect (samples);

    lattix::PrepareSpecs specs;
    specs.sampleRate = 48000.0;
    specs.blockSize = 64;
    // Preparing is what sends the kept time: 0.25 s are 12000 samples at 48000. The new rate makes
    // it send again, 11025 at 44100, with no setter called.
    toSamples.prepare (specs);
    specs.sampleRate = 44100.0;
    toSamples.prepare (specs);
    EXPECT_EQ (samples.values[0], (std::vector<double> { 12000.0, 11025.0 }));
}

// Parameter 0 selects, with the second value chosen from 0.5 on; parameters 1 and 2 hold the two
// values. Switching sends the value now selected, and so does setting the selected one.
TEST (StaticToggle, FollowsTheSelectedValueAndStoresTheOtherSilently)
{
    Recorder r;
    control::input_toggle<1, parameter::plain<Recorder, 0>> t;
    t.getParameter().connect (r);

    parameter::callNodeSetter<1> (t, 3.0);      // the second is selected at first: stored
    parameter::callNodeSetter<2> (t, 7.0);      // sent
    parameter::callNodeSetter<0> (t, 0.2);      // first: 3
    parameter::callNodeSetter<0> (t, 0.5);      // second: 7
    parameter::callNodeSetter<1> (t, 4.0);      // not selected: nothing
    parameter::callNodeSetter<0> (t, 0.0);      // first: 4

    EXPECT_EQ (r.values[0], (std::vector<double> { 7.0, 3.0, 7.0, 4.0 }));
}

TEST (StaticCable, ASendFeedsItsReceiveAndAnUnconnectedReceiveIsSilent)
{
    using Cable = cable::block<1, 1>;
    routing::send<1, Cable> send;
    routing::receive<1, Cable> receive, loose;
    // From here the receive reads the buffer that the send fills, so the send has to process first
    // within a block.
    routing::connectCable (send, receive);
    receive.setFeedback (0.5);
    // Full feedback makes sure that the silence of this receive comes from the absent connection
    // and not from a factor of 0.
    loose.setFeedback (1.0);

    lattix::PrepareSpecs specs;
    specs.sampleRate = 44100.0;
    specs.blockSize = 512;
    specs.numChannels = 2;

    for (auto* r : { &receive, &loose })
        r->prepare (specs);

    send.prepare (specs);
    // The second, smaller prepare must reuse the memory of the first, 2 * 512 floats, and change
    // just the reported size.
    specs.blockSize = 256;
    send.prepare (specs);
    send.reset();

    // the buffer keeps its 1024 floats and reports 256 per channel
    EXPECT_EQ (send.getCable().elements.getFirst().capacity, 1024);
    EXPECT_EQ (send.getCable().elements.getFirst().channels[0].size, 256);

    std::vector<float> l (256, 0.8f), r (256, -0.4f);
    float* ch[2] = { l.data(), r.data() };
    lattix::BlockData d;
    d.channels = ch;
    d.numChannels = 2;
    d.numSamples = 256;
    send.process (d);

    std::vector<float> outL (256, 0.0f), outR (256, 0.0f);
    float* out[2] = { outL.data(), outR.data() };
    lattix::BlockData o = d;
    o.channels = out;
    receive.process (o);
    // The sent 0.8 times the feedback of 0.5.
    EXPECT_FLOAT_EQ (outL[100], 0.4f);
    EXPECT_FLOAT_EQ (outR[100], -0.2f);

    // The connected receive has left its signal in these buffers, so they are cleared before the
    // unconnected one is checked.
    std::fill (outL.begin(), outL.end(), 0.0f);
    loose.process (o);
    EXPECT_EQ (outL, std::vector<float> (256, 0.0f));
}

// The peak is the largest absolute sample over both channels: -0.75 on the left counts as 0.75,
// and once it is gone the 0.25 on the right takes over.
TEST (StaticPeak, SendsTheBlockPeakOnlyWhenItChanges)
{
    Recorder r;
    wrap::mod<parameter::plain<Recorder, 0>, core::peak_base<0>> peak;
    peak.connection.connect (r);

    std::vector<float> l (64, 0.0f), rr (64, 0.0f);
    float* ch[2] = { l.data(), rr.data() };
    lattix::BlockData d;
    d.channels = ch;
    d.numChannels = 2;
    d.numSamples = 64;

    l[10] = -0.75f;
    peak.process (d);
    peak.process (d);       // the same peak: not sent again
    rr[3] = 0.25f;
    l[10] = 0.0f;
    peak.process (d);

    EXPECT_EQ (r.values[0], (std::vector<double> { 0.75, 0.25 }));
}

// The target takes a bypass flag, so the sense is turned round: values below 0.5 call setBypassed
// with true. Repeated states are passed on as well, hence the two leading true entries.
TEST (StaticParameterConnections, ABypassTargetEnablesItsContainerFromOneHalfOn)
{
    struct Bypassable
    {
        void setBypassed (bool b)       { states.push_back (b); }
        std::vector<bool> states;
    };

    Bypassable b;
    parameter::chain<ranges::Identity, parameter::bypass<Bypassable, ranges::Identity>> identity;
    identity.connect<0> (b);

    for (const auto v : { 0.0, 0.49, 0.5, 1.0 })
        identity.call (v);

    EXPECT_EQ (b.states, (std::vector<bool> { true, true, false, false }));

    // the connection's own range normalises first: 50 of 0..200 is 0.25, bypassed
    Bypassable c;
    parameter::bypass<Bypassable, To200Range> ranged;
    ranged.connect (c);
    ranged.call (50.0);
    // 100 of 0..200 is exactly 0.5, which already enables.
    ranged.call (100.0);
    EXPECT_EQ (c.states, (std::vector<bool> { true, false }));
}
