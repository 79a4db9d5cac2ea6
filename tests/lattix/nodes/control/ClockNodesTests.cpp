/*
 * Drives the timer, tempo_sync, ppq and transport control nodes and checks which values they send
 * and when. Host joins a tempo syncer to a voice handler, and prepare() passes both to a node
 * inside the specs, so later tempo, transport and resync calls reach the nodes that listen to the
 * syncer. Results come back through pull(), which takes a pending value once, so the order of
 * events and pulls is part of what is tested. Some tests build the node directly, others let the
 * factory create it in a test network, which adds its properties, parameters and traits.
 */
#include "engine/foundation/runtime_target/NodeTraitRegistry.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/core/PropertyIds.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/control/ClockNodes.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

// A named namespace: the area's test sources are compiled together.
namespace clock_nodes_tests
{
using namespace lattix;

/** The host's clock as the network's specs carry it. */
struct Host
{
    // Tempo and transport are set before the handler learns of the syncer, so a node prepared with
    // these specs finds the host state already in place.
    Host (double bpm, bool playing, double position, bool polyphonic = false)
        : handler (polyphonic)
    {
        syncer.onTempoChange (bpm);
        syncer.onTransportChange (playing, position);
        handler.setTempoSyncer (&syncer);
    }

    // The specs carry the address of this object's handler, not a copy. The Host therefore has to
    // stay where it is while a prepared node still uses the syncer.
    PrepareSpecs specs (double rate = 44100.0, int blockSize = 512)  { return { rate, blockSize, 2, &handler }; }

    // Declared before the handler that points to it, so it is also destroyed after the handler.
    kurn::Types::DllBoundaryTempoSyncer syncer;
    VoiceIndexHandler handler;
};

// Calls each parameter's callback with its default value, which brings a directly constructed node
// to its declared defaults. Tests rely on these, for example the timer's interval of 500 ms and
// the ppq node's "1/4".
template <typename T>
void initParameters (T& node, parameter::data::List& list)
{
    node.createParameters (list);

    for (auto& p : list)
        p.callback.call (p.defaultValue);
}

// An empty result means the node had nothing new to send. This keeps "no change" apart from a
// value of 0.0, which the transport node sends on a stop.
template <typename T>
std::optional<double> pull (T& node)
{
    double v = 0.0;

    if (node.handleModulation (v))
        return v;

    return std::nullopt;
}

/** The block indexes in which the node sent a value, and the values; the value of a reset
    (pulled before the first block) counts as block -1.
*/
template <typename T>
std::vector<std::pair<int, double>> runTimer (T& node, int numBlocks, int blockSize)
{
    // The node is pulled once per block, so a block adds at most one entry, however many intervals
    // fit into it.
    std::vector<std::pair<int, double>> sent;
    std::vector<float> l ((size_t) blockSize), r ((size_t) blockSize);

    // Without this pull a value pending from a reset or a switch of "Active" would be counted as
    // the result of block 0.
    if (auto v = pull (node))
        sent.push_back ({ -1, *v });

    for (int b = 0; b < numBlocks; ++b)
    {
        // A block size of 1 goes through the frame callback instead of process(), so the tests
        // that pass 1 cover both ways of counting samples.
        if (blockSize == 1)
        {
            node.processStereoFrame (l[0], r[0]);
        }
        else
        {
            float* ch[2] = { l.data(), r.data() };
            BlockData d { ch, nullptr, blockSize, 0, 2 };
            node.process (d);
        }

        if (auto v = pull (node))
            sent.push_back ({ b, *v });
    }

    return sent;
}

// At 44100 Hz the default interval of 500 ms is 22050 samples, which is no multiple of 64, 512 or
// 4096. A tick therefore falls inside a block, and the samples past it must count towards the next
// interval. With 512, tick 2 is expected in block 86; a count restarted at the end of block 43
// would move it to block 87.
TEST (TimerNode, PingSendsOneEveryIntervalWithTheOvershootCarriedAtEveryBlockSize)
{
    for (int blockSize : { 1, 64, 512, 4096 })
    {
        Host host (120.0, false, 0.0);
        control::timer<1> node;
        parameter::data::List parameters;
        initParameters (node, parameters);
        node.prepare (host.specs (44100.0, blockSize));
        node.reset();

        // Long enough for five ticks at each size: for 512 this is 110250 / 512 + 1 = 216 blocks,
        // or 110592 samples.
        const auto numBlocks = (5 * 22050) / blockSize + 1;
        const auto sent = runTimer (node, numBlocks, blockSize);

        // tick k is due once 22050 k samples have passed: in the block that holds sample 22050 k - 1
        std::vector<std::pair<int, double>> expected { { -1, 1.0 } };

        // For 512 samples, tick 1 gives 22049 / 512 = block 43 and tick 2 gives 44099 / 512 =
        // block 86. The loop ends with the first tick that lies past the last block.
        for (int k = 1; (22050 * k - 1) / blockSize < numBlocks; ++k)
            expected.push_back ({ (22050 * k - 1) / blockSize, 1.0 });

        EXPECT_EQ (sent, expected) << "block size " << blockSize;
    }
}

// The interval in samples is the time multiplied by the prepared rate: 0.5 s at 48000 Hz is 24000
// samples, and 10 ms is 480. A new interval applies from the next tick on, while the countdown in
// progress runs to its end.
TEST (TimerNode, TheIntervalFollowsTheRateAndAChangeKeepsTheRunningCount)
{
    Host host (120.0, false, 0.0);
    control::timer<1> node;
    parameter::data::List parameters;
    initParameters (node, parameters);
    node.prepare (host.specs (48000.0, 100));
    EXPECT_EQ (node.getRecords().getFirst().samplesBetweenCallbacks, 24000);

    node.setInterval (10.0);
    node.reset();
    EXPECT_EQ (node.getRecords().getFirst().samplesBetweenCallbacks, 480);

    // 2.5 ms: 120 samples at 48 kHz; the countdown of 480 in progress is kept
    runTimer (node, 2, 100);
    // The run before took the reset's value and used 200 of the 480 samples. That is why the next
    // run has no entry for block -1 and starts with 280 samples left.
    node.setInterval (2.5);
    const auto sent = runTimer (node, 8, 100);

    // 280 samples were left: the ticks fall on samples 280, 400, 520, 640 and 760 of this run
    std::vector<std::pair<int, double>> expected { { 2, 1.0 }, { 3, 1.0 }, { 5, 1.0 }, { 6, 1.0 }, { 7, 1.0 } };
    // A tick at sample s belongs to block (s - 1) / 100, so 280 falls into block 2 and 400 into
    // block 3. Block 4 stays empty because the next tick is at 520.
    EXPECT_EQ (sent, expected);
}

// A change of "Active" sends a value in either direction, even when the timer is being switched
// off. Only the counting depends on the new state.
TEST (TimerNode, SwitchingActiveSendsAtOnceAndStopsOrRestartsTheCount)
{
    Host host (120.0, false, 0.0);
    control::timer<1> node;
    parameter::data::List parameters;
    initParameters (node, parameters);
    node.prepare (host.specs (44100.0, 512));
    node.reset();
    // Takes the reset's value and leaves a countdown that is partly used, 5120 of 22050 samples,
    // so that the restart below can be told from a resume.
    runTimer (node, 10, 512);

    node.setActive (0.0);
    // The single entry at -1 comes from the switch itself. The 200 blocks after it cover more than
    // four intervals and must add nothing.
    EXPECT_EQ (runTimer (node, 200, 512), (std::vector<std::pair<int, double>> { { -1, 1.0 } }));

    node.setActive (0.0);
    EXPECT_FALSE (pull (node).has_value()) << "an unchanged state sends nothing";

    node.setActive (1.0);
    // 44 blocks hold 22528 samples, just enough for one full interval. A resumed countdown would
    // have 16930 samples left and tick in block 33 instead of block 43.
    const auto sent = runTimer (node, 44, 512);
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (sent[0].first, -1);
    EXPECT_EQ (sent[1].first, 22050 / 512);
}

// An interval shorter than the block can't be paid back one tick per block, so the remaining count
// has to be limited. Otherwise it would fall further with each block, and a later, longer interval
// would first have to work off the debt.
TEST (TimerNode, AnIntervalOfZeroFiresEveryBlockAndTheCountStaysBounded)
{
    Host host (120.0, false, 0.0);
    control::timer<1> node;
    parameter::data::List parameters;
    initParameters (node, parameters);
    node.prepare (host.specs (44100.0, 4096));
    node.setInterval (0.0);
    node.reset();

    // One value from the reset and one for each of the 50 blocks.
    EXPECT_EQ (runTimer (node, 50, 4096).size(), 51u);
    EXPECT_EQ (node.getRecords().getFirst().samplesLeft, 0);

    node.setInterval (1.0);
    // 1 ms is about 44 samples, so an unlimited count would lose some 4050 samples per block of
    // 4096, about four million over this run. The limit allows a debt of one interval at most.
    runTimer (node, 1000, 4096);
    EXPECT_GE (node.getRecords().getFirst().samplesLeft, -44);
}

// The mode is a node property, not a parameter, so the node has to come from the factory: only
// then is there a property tree whose change reaches the timer's logic.
TEST (TimerNode, TheModePropertyChoosesPingToggleRandomOrCustom)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
    auto* n = dynamic_cast<InterpretedModNode*> (network->createFromValueTree (false, nettest::makeNode ("control.timer", "t"), true));
    ASSERT_NE (n, nullptr);

    // The static_cast checks nothing at run time. The type has to match the form the factory made,
    // here the monophonic one.
    auto& node = *static_cast<control::timer<1>*> (n->getObjectPtr());
    Host host (120.0, false, 0.0);
    node.prepare (host.specs (44100.0, 64));

    auto setMode = [&] (const char* mode)
    {
        n->getPropertyTree().getChildWithProperty (PropertyIds::ID, "Mode").setProperty (PropertyIds::Value, mode, nullptr);
    };

    // Collects numTicks values: the first comes from the reset, and with an interval of 0 each of
    // the numTicks - 1 blocks adds one. values (1) therefore runs no block at all.
    auto values = [&] (int numTicks)
    {
        std::vector<double> v;
        node.setInterval (0.0);
        node.reset();

        for (auto& s : runTimer (node, numTicks - 1, 64))
            v.push_back (s.second);

        return v;
    };

    EXPECT_EQ (values (3), (std::vector<double> { 1.0, 1.0, 1.0 }));

    setMode ("Toggle");
    EXPECT_EQ (values (5), (std::vector<double> { 1.0, 0.0, 1.0, 0.0, 1.0 }));
    EXPECT_EQ (values (2), (std::vector<double> { 1.0, 0.0 })) << "a reset starts again at 1";

    setMode ("Random");
    for (auto v : values (20))
        EXPECT_TRUE (v >= 0.0 && v < 1.0) << v;

    setMode ("Custom");
    // In this mode the timer still ticks on time but sends 0.0, so the number of values stays the
    // same as in the other modes.
    EXPECT_EQ (values (2), (std::vector<double> { 0.0, 0.0 }));

    setMode ("Unknown");
    // An unknown name gives mode -1 instead of keeping the previous mode, and a tick then sends
    // 0.0.
    EXPECT_EQ (node.getLogic().getMode(), -1);
    EXPECT_EQ (values (1), (std::vector<double> { 0.0 }));
}

//==============================================================================
TEST (TimerNode, RandomModeDrawsFromItsOwnGeneratorNotTheSharedOne)
{
    // The shared generator is drawn from by other threads at any time: a timer that used it
    // would race with them, and its values would depend on their draws.
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));

    // Creates a timer in the network, switches it to Random through its property and gives its own
    // generator a fixed seed, so that two timers made here must draw the same sequence.
    auto makeRandomTimer = [&] (const char* id) -> control::timer<1>&
    {
        auto* n = dynamic_cast<InterpretedModNode*> (network->createFromValueTree (false, nettest::makeNode ("control.timer", id), true));
        // ASSERT_NE needs a function that returns void, so this lambda uses the EXPECT form.
        EXPECT_NE (n, nullptr);
        n->getPropertyTree().getChildWithProperty (PropertyIds::ID, "Mode").setProperty (PropertyIds::Value, "Random", nullptr);
        auto& node = *static_cast<control::timer<1>*> (n->getObjectPtr());
        EXPECT_EQ (node.getLogic().getMode(), (int) control::kurn_timer::Random);
        node.getLogic().getGenerator().setSeed (1234);
        return node;
    };

    auto& quiet = makeRandomTimer ("a");
    auto& disturbed = makeRandomTimer ("b");

    for (int i = 0; i < 32; ++i)
    {
        const auto a = quiet.getLogic().getTimerValue();

        // Advances the shared generator by one to three draws between the two timers. If they drew
        // from it, their values would drift apart within the first ticks.
        for (int k = 0; k <= i % 3; ++k)
            juce::Random::getSystemRandom().nextInt();

        const auto b = disturbed.getLogic().getTimerValue();

        ASSERT_EQ (a, b) << "tick " << i << ": another user of the shared generator changed the value";
        EXPECT_TRUE (a >= 0.0 && a < 1.0) << a;
    }
}

// The time sent is 60 / bpm * quarters * 1000, multiplied by "Multiplier". With sync off the node
// sends "UnsyncedTime" instead, which is 200 ms by default.
TEST (TempoSyncNode, SendsTheNoteLengthInMillisecondsAtTheHostTempoOncePerChange)
{
    struct Case { double bpm; int index; double multiplier; bool enabled; double expected; };

    // Rounds in single precision as the node does. For a third of a quarter note a calculation in
    // double would differ by more than the tolerance of 1e-9 used below.
    const auto ms = [] (double bpm, float quarters) { return (double) (60.0f / (float) bpm * quarters * 1000.0f); };

    const Case cases[] = {
        { 120.0, 5, 1.0, true, 500.0 },
        { 120.0, 9, 1.0, true, ms (120.0, 1.0f / 3.0f) },           // "1/8T" in single precision
        { 120.0, 5, 1.0, false, 200.0 },                            // sync off: the unsynced time
        { 120.0, 5, 40.0, true, 32.0 * 500.0 },                     // the multiplier stops at 32
        { 90.0, 0, 3.0, true, 3.0 * ms (90.0, 4.0f) },
        { 0.0, 5, 1.0, true, 500.0 },                               // no tempo counts as 120
        { 174.0, 17, 0.5, true, ms (174.0, 0.0625f) },              // below 1 the multiplier is 1
    };

    for (const auto& c : cases)
    {
        Host host (c.bpm, false, 0.0);
        control::tempo_sync<1> node;
        parameter::data::List parameters;
        initParameters (node, parameters);
        // The settings are made before prepare(), so several changes add up to one pending value,
        // and the second pull must find nothing.
        node.setTempo (c.index);
        node.setMultiplier (c.multiplier);
        node.setEnabled (c.enabled ? 1.0 : 0.0);
        node.prepare (host.specs());

        const auto expected = c.multiplier < 1.0 ? ms (c.bpm, 0.0625f) : c.expected;
        auto v = pull (node);
        ASSERT_TRUE (v.has_value()) << c.bpm << " " << c.index;
        EXPECT_NEAR (*v, expected, 1e-9) << c.bpm << " " << c.index;
        EXPECT_FALSE (pull (node).has_value()) << "sent once";
    }

    // a fresh node ("1/1", sync off) sends its unsynced time; with sync on a tempo change
    // reaches the node through the syncer
    Host host (120.0, true, 0.0);
    control::tempo_sync<1> node;
    parameter::data::List parameters;
    initParameters (node, parameters);
    node.prepare (host.specs());
    EXPECT_EQ (pull (node), std::optional<double> (200.0));

    host.syncer.onTempoChange (150.0);
    EXPECT_FALSE (pull (node).has_value()) << "sync is off";

    // The tempo change that came while sync was off was still stored: enabling sync uses 150 bpm,
    // where a quarter lasts 400 ms and four of them 1600 ms.
    node.setEnabled (1.0);
    EXPECT_NEAR (*pull (node), 1600.0, 1e-9) << "1/1 at 150 bpm";

    // Two changes without a pull in between leave only the latest result: 400 ms at 150 bpm is
    // replaced by 500 ms at 120 bpm.
    node.setTempo (5.0);
    host.syncer.onTempoChange (120.0);
    EXPECT_EQ (pull (node), std::optional<double> (500.0));

    host.syncer.onTempoChange (150.0);
    EXPECT_NEAR (*pull (node), 400.0, 1e-9);
}

// The pending change is kept per voice, so a pull in voice 0 must not use up the change that voice
// 7 has still to send. With voice index -1 no single voice is meant, and nothing is sent.
TEST (TempoSyncNode, EachVoiceSendsItsOwnChangeAndTheAllVoicesScopeSendsNothing)
{
    Host host (120.0, false, 0.0, true);
    control::tempo_sync<256> node;
    parameter::data::List parameters;
    initParameters (node, parameters);
    node.setTempo (5.0);
    node.setEnabled (1.0);
    node.prepare (host.specs());

    host.handler.setVoiceIndex (-1);
    EXPECT_FALSE (pull (node).has_value());

    // The first index, one in between and the last of the 256 voices.
    for (int voice : { 0, 7, 255 })
    {
        host.handler.setVoiceIndex (voice);
        EXPECT_EQ (pull (node), std::optional<double> (500.0)) << voice;
        EXPECT_FALSE (pull (node).has_value()) << voice;
    }
}

//==============================================================================
TEST (PpqNode, SendsThePhaseInItsPeriodWhenTheTransportStartsOrResyncs)
{
    struct Case { int index; double multiplier; double position; };
    // The first row has a period of 1 * 4 quarters, so position 6 is 2 quarters into it and gives
    // 0.5. The last row has an index outside the table, which counts as one quarter: the period is
    // 2, and 3.5 gives 1.5 / 2 = 0.75.
    const Case cases[] = { { 5, 4.0, 6.0 }, { 5, 1.0, 2.75 }, { 0, 1.0, 9.0 }, { 9, 3.0, 0.8 }, { 17, 16.0, 123.4 }, { 40, 2.0, 3.5 } };

    for (const auto& c : cases)
    {
        Host host (120.0, false, 0.0);
        control::ppq<1> node;
        parameter::data::List parameters;
        initParameters (node, parameters);
        node.setTempo (c.index);
        node.setMultiplier (c.multiplier);
        node.prepare (host.specs());

        const auto length = c.index > 18 ? 1.0 : (double) orvo::TempoSyncer::getTempoFactor (c.index);
        const auto period = length * c.multiplier;
        EXPECT_DOUBLE_EQ (node.getPeriod(), period);

        host.syncer.onResync (c.position);
        const auto expected = std::fmod (c.position, period) / period;
        auto v = pull (node);

        if (expected == 0.0)
            EXPECT_FALSE (v.has_value()) << "0 was the last value sent";
        else
            EXPECT_NEAR (*v, expected, 1e-12) << c.index << " " << c.position;
    }

    // "1/4" times 4: a resync at 6 quarters is half the period; a stop sends nothing
    Host host (120.0, false, 0.0);
    control::ppq<1> node;
    parameter::data::List parameters;
    initParameters (node, parameters);
    node.setMultiplier (4.0);
    node.prepare (host.specs());

    host.syncer.onResync (6.0);
    EXPECT_EQ (pull (node), std::optional<double> (0.5));
    host.syncer.onTransportChange (false, 7.0);
    EXPECT_FALSE (pull (node).has_value());
    // 5 quarters are 1 past the start of a period of 4, hence 0.25. Position 9 further down has
    // the same remainder, so although the transport starts again there is no new value.
    host.syncer.onTransportChange (true, 5.0);
    EXPECT_EQ (pull (node), std::optional<double> (0.25));
    host.syncer.onTransportChange (true, 9.0);
    EXPECT_FALSE (pull (node).has_value()) << "the same phase again";
}

// Each voice compares the transport state with what it last sent itself. This node has no
// parameters, so there are no defaults to run before prepare().
TEST (TransportNode, SendsOneOnStartAndZeroOnStopOnceEachPerVoice)
{
    Host host (120.0, true, 0.0, true);
    control::transport<256> node;
    node.prepare (host.specs());

    host.handler.setVoiceIndex (3);
    EXPECT_EQ (pull (node), std::optional<double> (1.0)) << "playing at registration";
    EXPECT_FALSE (pull (node).has_value());

    host.syncer.onTransportChange (false, 1.0);
    EXPECT_EQ (pull (node), std::optional<double> (0.0));
    EXPECT_FALSE (pull (node).has_value());

    host.handler.setVoiceIndex (4);
    EXPECT_FALSE (pull (node).has_value()) << "voice 4 never sent 1";

    // Both voices last stood at 0, so each has its own 1 to send, and the pull in voice 4 leaves
    // the one of voice 3 untouched.
    host.syncer.onTransportChange (true, 2.0);
    EXPECT_EQ (pull (node), std::optional<double> (1.0));
    host.handler.setVoiceIndex (3);
    EXPECT_EQ (pull (node), std::optional<double> (1.0));
}

TEST (ClockNodes, AGoneNodeLeavesTheSyncer)
{
    Host host (120.0, false, 0.0);

    {
        // The inner scope destroys both nodes while the syncer still exists, which is the case
        // under test.
        control::ppq<1> a;
        control::tempo_sync<1> b;
        a.prepare (host.specs());
        b.prepare (host.specs());
        // Preparing a node again must not register it a second time, so the count stays at 2.
        a.prepare (host.specs());
        EXPECT_EQ (host.syncer.getNumListeners(), 2);
    }

    EXPECT_EQ (host.syncer.getNumListeners(), 0);
    // With a listener left behind, these calls would reach a destroyed node.
    host.syncer.onTempoChange (100.0);
    host.syncer.onResync (3.0);
}

TEST (ClockNodes, TheFactoryMakesEveryFormWithItsParametersAndTraits)
{
    // Held for the whole test, so that the shared registry can't be destroyed between the
    // registration and the trait lookups at the end.
    juce::SharedResourcePointer<NodeTraitRegistry> registry;
    NodeLibrary::registerFactories();
    struct Case { const char* path; juce::StringArray parameters; bool unnormalised; };

    const Case cases[] = {
        { "control.timer", { "Active", "Interval" }, false },
        { "control.tempo_sync", { "Tempo", "Multiplier", "Enabled", "UnsyncedTime" }, true },
        { "control.transport", {}, true },
        { "control.ppq", { "Tempo", "Multiplier" }, true },
    };

    for (bool poly : { false, true })
    {
        nettest::TestNetworkHolder holder (poly);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));

        for (const auto& c : cases)
        {
            // The first argument is true in both passes, yet the node becomes polyphonic only in a
            // polyphonic network.
            auto* n = dynamic_cast<InterpretedModNode*> (network->createFromValueTree (true, nettest::makeNode (c.path, "n"), true));
            ASSERT_NE (n, nullptr) << c.path;
            EXPECT_EQ (n->isPolyphonic(), poly) << c.path;
            EXPECT_EQ (n->isUsingNormalisedRange(), ! c.unnormalised) << c.path;
            // Stops the test on a wrong count, because the loop below reads the parameters by
            // index.
            ASSERT_EQ (n->getNumParameters(), c.parameters.size()) << c.path;

            for (int i = 0; i < c.parameters.size(); ++i)
                EXPECT_EQ (n->getParameterFromIndex (i)->getId(), c.parameters[i]) << c.path;
        }
    }

    // Traits are looked up by the plain node id, without the "control." of the factory path.
    EXPECT_TRUE (NodeTraitRegistry::hasTrait ("tempo_sync", "UseUnnormalisedModulation"));
    EXPECT_TRUE (NodeTraitRegistry::hasTrait ("timer", "HasModeTemplateArgument"));

    for (auto id : { "ppq", "transport", "tempo_sync", "timer" })
        EXPECT_TRUE (NodeTraitRegistry::hasTrait (id, "IsPolyphonic")) << id;
}


TEST (TimerNode, ItsLogicIsAnOptionalCodeSourceWhoseTesterDoesNothing)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
    auto* n = dynamic_cast<InterpretedModNode*> (network->createFromValueTree (false, nettest::makeNode ("control.timer", "t"), true));
    ASSERT_NE (n, nullptr);

    // Binding to the base reference also makes the compiler check that the timer's logic is an
    // OptionalKurnSource.
    OptionalKurnSource& source = static_cast<control::timer<1>*> (n->getObjectPtr())->getLogic();
    EXPECT_EQ (source.getId(), juce::Identifier ("timer"));
    EXPECT_TRUE (source.getEmptyText().isEmpty());

    auto tester = source.createTester();
    ASSERT_NE (tester, nullptr);
    EXPECT_NE (dynamic_cast<OptionalKurnSource::Tester<OptionalKurnSource::DummyCallbackHandler>*> (tester.get()), nullptr);
    // The first tester is still alive here, so a second object can't have the same address by
    // chance.
    EXPECT_NE (source.createTester().get(), tester.get()) << "each call makes a new one for its caller";
}

} // namespace clock_nodes_tests
