/*
 * Checks how the clone_cable, clone_forward and clone_pack nodes spread one value over many
 * clones, from the bare formulas up to a network with a real clone container. CloneSinks connects
 * recording targets to a node's clone holder, and take() empties the record, so each check sees
 * only what was sent since the last one. CloneRig makes a single node through the factory,
 * ClonePackRig adds an interface updater and a competing writer of the slider pack, and
 * CloneNetworkRig drives the gains inside four clones. The editor tests measure and paint the
 * nodes' components without a window.
 */
#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "lattix/core/InterpretedCableNode.h"
#include "lattix/core/PropertyIds.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/control/CloneCableEditor.h"
#include "lattix/nodes/control/CloneNodes.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/lattix/nodes/support/PackWriterBetweenListeners.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

using namespace lattix;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace clone_nodes_tests
{
using Logic = duplilogic::dynamic;
using CloneCable = control::clone_cable<parameter::clone_holder, Logic>;
using CloneForward = control::clone_forward<parameter::clone_holder>;
using ClonePack = control::clone_pack<parameter::clone_holder>;

/** Targets of a clone holder that record what each clone receives. */
struct CloneSinks
{
    // Connects n recording targets, one per clone index. Each target keeps a pointer back to this
    // object, so it must stay at its address while the holder can still send.
    CloneSinks (parameter::clone_holder& h, int n, ParameterRange r = { 0.0, 1.0 })
    {
        for (int i = 0; i < n; ++i)
        {
            auto* t = new Target();
            t->owner = this;
            t->index = i;
            // The callback is a plain function with an object pointer, so the lambda captures
            // nothing and finds its record through the target.
            t->callback = { t, [] (void* o, double v) { auto* s = static_cast<Target*> (o); s->owner->received[s->index].push_back (v); } };
            t->range = r;
            t->range.checkIfIdentity();
            h.setConnection (i, t);
        }
    }

    struct Target  : public parameter::dynamic_base
    {
        CloneSinks* owner = nullptr;
        int index = 0;
    };

    // Hands out the record and leaves an empty one. A clone that received nothing has no key at
    // all, so size() tells how many clones were reached.
    std::map<int, std::vector<double>> take()       { return std::exchange (received, {}); }

    // By clone index, with the values in the order they arrived: a clone that is sent to twice
    // shows two entries.
    std::map<int, std::vector<double>> received;
};

// One clone node made by the factory, in a network without a clone container. Changes of the clone
// count therefore come from the test itself. The network and node pointers are not owned here.
struct CloneRig
{
    explicit CloneRig (const juce::String& path)
    {
        NodeLibrary::registerFactories();
        network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
        // Stays null if the path is unknown or makes another kind of node, so the tests assert on
        // it before they use anything else.
        node = dynamic_cast<InterpretedCableNode*> (network->createFromValueTree (false, nettest::makeNode (path, "n"), true));
    }

    // T has to be the type the factory really made for the path. The way through mothernode lets
    // dynamic_cast check it at run time.
    template <typename T>
    T& object()                             { return *dynamic_cast<T*> (static_cast<mothernode*> (node->getEditedObjectPtr())); }

    void call (const char* parameter, double v)     { node->getParameterFromName (parameter)->getDynamicParameter()->call (v); }

    // The mode is a property of the node's tree rather than a parameter, so it can't be set with
    // call().
    void setMode (const juce::String& m)
    {
        node->getPropertyTree().getChildWithProperty (PropertyIds::ID, "Mode").setProperty (PropertyIds::Value, m, nullptr);
    }

    nettest::TestNetworkHolder holder { false };
    DspNetwork* network = nullptr;
    InterpretedCableNode* node = nullptr;
};

// Builds the record in which clone i received exactly one value, values[i]. Comparing with it also
// fails when a clone was sent to twice or one too many was reached.
std::map<int, std::vector<double>> each (std::vector<double> values)
{
    std::map<int, std::vector<double>> m;

    for (int i = 0; i < (int) values.size(); ++i)
        m[i] = { values[(size_t) i] };

    return m;
}
} // namespace clone_nodes_tests

using namespace clone_nodes_tests;

// Calls the static formula directly, without node or network: mode, clone index, number of clones,
// value x and gamma g.
TEST (CloneDistribution, EachModeMatchesItsFormula)
{
    const auto pi = juce::MathConstants<double>::pi;

    // expected holds one value per clone, so it needs n entries.
    struct Case { int mode; int n; double x, g; std::vector<double> expected; };

    // Two rows by hand: "Spread" puts clone i at i / (n - 1) and scales the distance from 0.5 by
    // x, and a single clone sits at 0.5. "Scale" multiplies that position by x, so 0.8 with three
    // clones gives 0, 0.4 and 0.8; a gamma of 0.5 raises these to the power 1.5, while 0 and 1
    // both leave them linear. Mode -1 gives 0 for every clone.
    const Case cases[] = {
        { Logic::Spread, 3, 1.0, 0.0, { 0.0, 0.5, 1.0 } },
        { Logic::Spread, 1, 1.0, 0.0, { 0.5 } },
        { Logic::Spread, 3, 0.5, 1.0, { std::sin (-0.5 * pi) * 0.5 * 0.5 + 0.5, 0.5, std::sin (0.5 * pi) * 0.5 * 0.5 + 0.5 } },
        { Logic::Scale, 3, 0.8, 0.0, { 0.0, 0.4, 0.8 } },
        { Logic::Scale, 3, 0.8, 0.5, { 0.0, std::pow (0.4, 1.5), std::pow (0.8, 1.5) } },
        { Logic::Scale, 3, 0.8, 1.0, { 0.0, 0.4, 0.8 } },
        { Logic::Scale, 1, 0.8, 0.5, { 0.8 } },
        { Logic::Harmonics, 4, 0.25, 0.0, { 0.25, 0.5, 0.75, 1.0 } },
        { Logic::Harmonics, 3, 0.5, 0.0, { 0.5, 1.0, 1.5 } },     // above 1 as it is
        { Logic::Triangle, 3, 1.0, 0.0, { 0.0, 1.0, 0.0 } },
        { Logic::Triangle, 5, 0.5, 1.0, { 0.5, 1.0 - std::pow (std::sin (0.5 * pi / 2.0), 2.0) * 0.5, 1.0, 1.0 - std::pow (std::sin (0.5 * pi / 2.0), 2.0) * 0.5, 0.5 } },
        { Logic::Triangle, 1, 0.3, 0.0, { 1.0 } },
        { Logic::Fixed, 3, 0.3, 0.7, { 0.3, 0.3, 0.3 } },
        { Logic::Ducker, 4, 0.3, 0.0, { 0.25, 0.25, 0.25, 0.25 } },
        { Logic::Ducker, 4, 0.3, 0.5, { 0.5, 0.5, 0.5, 0.5 } },
        { Logic::Toggle, 4, 0.5, 0.0, { 1.0, 1.0, 0.0, 0.0 } },
        { Logic::Toggle, 4, 0.0, 0.0, { 0.0, 0.0, 0.0, 0.0 } },
        { Logic::Toggle, 4, 1.0, 0.0, { 1.0, 1.0, 1.0, 1.0 } },
        { -1, 3, 0.5, 0.0, { 0.0, 0.0, 0.0 } },
    };

    for (const auto& c : cases)
        for (int i = 0; i < c.n; ++i)
            EXPECT_NEAR (Logic::getValue (c.mode, i, c.n, c.x, c.g), c.expected[(size_t) i], 1e-12) << "mode " << c.mode << " clone " << i;

    // Nyquist: h = ((i + 1) x - 1) / (min (g, 0.99) - 1) within 0..1, smoothstepped
    for (double g : { 0.0, 0.5, 1.0 })
    {
        for (int i = 0; i < 6; ++i)
        {
            // For x = 0.3 and g = 0 the first clone has h = 0.7 and gets (3 - 1.4) * 0.49 = 0.784,
            // while the fourth is past the limit and gets 0. The cap of 0.99 keeps the divisor
            // from becoming 0 at g = 1.
            const auto h = juce::jlimit (0.0, 1.0, ((double) (i + 1) * 0.3 - 1.0) / (juce::jmin (g, 0.99) - 1.0));
            EXPECT_NEAR (Logic::getValue (Logic::Nyquist, i, 6, 0.3, g), juce::jmin (1.0, (3.0 - 2.0 * h) * h * h), 1e-12);
        }
    }

    // Random: within 0..1 and within x of the spread position
    for (int k = 0; k < 100; ++k)
    {
        // The middle one of three clones has the spread position 0.5, so an x of 0.2 allows values
        // from 0.3 up to 0.7.
        const auto v = Logic::getValue (Logic::Random, 1, 3, 0.2, 0.0);
        EXPECT_GE (v, 0.5 - 0.2 - 1e-9);
        EXPECT_LT (v, 0.5 + 0.2);
    }
}

// Goes through the cable's triggers in turn. A new "Value", "Gamma" or clone count sends to the
// clones, while a change of mode only takes effect with the next of these.
TEST (CloneCableNode, SendsEachCloneItsShareAndToggleIgnoresTheContainer)
{
    CloneRig rig ("control.clone_cable");
    ASSERT_NE (rig.node, nullptr);
    auto& cable = rig.object<CloneCable>();
    CloneSinks sinks (cable.getParameter(), 4);

    // "Value" is still 0 here, which gives "Spread" no width: all three clones get the middle.
    rig.call ("NumClones", 3);
    EXPECT_EQ (sinks.take(), each ({ 0.5, 0.5, 0.5 })) << "a new count sends";
    rig.call ("Value", 1.0);
    EXPECT_EQ (sinks.take(), each ({ 0.0, 0.5, 1.0 })) << "Spread";

    rig.setMode ("Harmonics");
    EXPECT_TRUE (sinks.take().empty()) << "a mode change sends nothing";

    rig.call ("NumClones", 4);
    rig.call ("Value", 0.25);
    // Drops what the count and the value sent, so the next check sees only the send caused by
    // "Gamma", although that parameter doesn't change the result here.
    sinks.take();
    rig.call ("Gamma", 0.0);
    EXPECT_EQ (sinks.take(), each ({ 0.25, 0.5, 0.75, 1.0 }));

    rig.setMode ("Toggle");
    rig.call ("Value", 0.5);
    EXPECT_EQ (sinks.take(), each ({ 1.0, 1.0, 0.0, 0.0 }));
    // This is the call by which a clone container reports its count. "Toggle" ignores it, while
    // the other modes, such as "Fixed" below, take the new count and send.
    cable.numClonesChanged (2);
    EXPECT_EQ (cable.numClones, 4) << "Toggle keeps its count";

    rig.setMode ("Fixed");
    cable.numClonesChanged (2);
    EXPECT_EQ (sinks.take(), each ({ 0.5, 0.5 }));

    // counts are truncated and kept within 1..128; clones past the connected ones are recorded only
    rig.call ("NumClones", 200.7);
    EXPECT_EQ (cable.numClones, 128);
    // Only four targets are connected, so only four record a value. The holder still keeps a last
    // value for all 128 clones, as the checks after this show.
    EXPECT_EQ (sinks.take().size(), 4u);
    EXPECT_EQ (cable.getParameter().getNumValues(), 128);
    EXPECT_EQ (cable.getParameter().getLastValue (127), 0.5);
    rig.call ("NumClones", -3);
    EXPECT_EQ (cable.numClones, 1);
}

// In "Harmonics", "Fixed" and "Nyquist" a note-on replaces "Value" by the note's frequency divided
// by 20000. "Random" keeps the value but sends again, which draws new positions. The remaining
// modes ignore notes.
TEST (CloneCableNode, ANoteOnSetsTheValueToItsFrequencyInThePitchModesAndResendsInRandom)
{
    CloneRig rig ("control.clone_cable");
    ASSERT_NE (rig.node, nullptr);
    auto& cable = rig.object<CloneCable>();
    CloneSinks sinks (cable.getParameter(), 2);
    rig.call ("NumClones", 2);
    rig.call ("Value", 0.01);

    struct Case { const char* mode; double value; bool sends; };

    // note 69 is 440 Hz: 440 / 20000
    for (const auto c : { Case { "Harmonics", 0.022, true }, Case { "Fixed", 0.022, true },
                          Case { "Nyquist", 0.022, true }, Case { "Random", 0.01, true },
                          Case { "Spread", 0.01, false }, Case { "Toggle", 0.01, false } })
    {
        // The note of the previous round may have left 0.022 in the value, so it is put back to
        // 0.01 in the new mode, and the sends caused by that are dropped.
        rig.setMode (c.mode);
        rig.call ("Value", 0.01);
        sinks.take();

        orvo::OrvoEvent on (orvo::OrvoEvent::Type::NoteOn, 69, 100, 1);
        rig.node->handleOrvoEvent (on);
        // The note-off has the same note number. It must leave the value set by the note-on as it
        // is.
        orvo::OrvoEvent off (orvo::OrvoEvent::Type::NoteOff, 69, 0, 1);
        rig.node->handleOrvoEvent (off);

        EXPECT_NEAR (cable.value.load(), c.value, 1e-9) << c.mode;
        EXPECT_EQ (sinks.take().size(), c.sends ? 2u : 0u) << c.mode << ": only the note-on sends";
    }
}

// Sends from two threads at once, the way an audio callback and a parameter change may meet.
// "Fixed" gives every clone the plain value, so a result that belongs to neither sender is easy to
// recognise.
TEST (CloneCableNodeConcurrency, NoteOnsAndValueChangesOnTwoThreadsLeaveEveryCloneAValueOfOne)
{
    CloneRig rig ("control.clone_cable");
    ASSERT_NE (rig.node, nullptr);
    auto& cable = rig.object<CloneCable>();
    rig.call ("NumClones", 4);
    rig.setMode ("Fixed");

    std::atomic<bool> go { false };

    std::thread audio ([&]
    {
        // Spins until both threads are ready, so that the two loops overlap instead of running one
        // after the other.
        while (! go.load()) {}

        for (int i = 0; i < 2000; ++i)
        {
            orvo::OrvoEvent on (orvo::OrvoEvent::Type::NoteOn, 69, 100, 1);
            rig.node->handleOrvoEvent (on);
        }
    });

    go.store (true);

    for (int i = 0; i < 2000; ++i)
        rig.call ("Value", 0.5);

    // The last values are read only after the join, when nothing sends any more.
    audio.join();

    // each clone holds the value of one of the two senders, never a mix
    for (int i = 0; i < 4; ++i)
    {
        const auto v = cable.getParameter().getLastValue (i);
        EXPECT_TRUE (v == 0.5 || std::abs (v - 0.022) < 1e-9) << v;
    }
}

TEST (CloneForwardNode, SendsTheValueToEveryCloneConvertedIntoItsRange)
{
    CloneRig rig ("control.clone_forward");
    ASSERT_NE (rig.node, nullptr);
    auto& forward = rig.object<CloneForward>();

    // the holder takes the value as 0..1 and converts it into the target's range, snapped
    CloneSinks sinks (forward.getParameter(), 3, { 20.0, 120.0, 10.0 });
    rig.call ("NumClones", 3);
    sinks.take();
    // 0.44 of the range 20..120 is 64, which the step of 10 snaps to 60.
    rig.call ("Value", 0.44);
    EXPECT_EQ (sinks.take(), each ({ 60.0, 60.0, 60.0 }));

    // The count reported by a container is taken over here too; this node has no mode that would
    // ignore it.
    forward.numClonesChanged (2);
    EXPECT_EQ (forward.numClones, 2);
}

// Each clone gets its slider multiplied by "Value". What is sent depends on the trigger: a new
// value goes to every clone, a larger count only to the clones added, and a slider edit only to
// the clone it belongs to.
TEST (ClonePackNode, SendsEachSliderScaledAndOnlyTheNewClonesOnAGrowingCount)
{
    CloneRig rig ("control.clone_pack");
    ASSERT_NE (rig.node, nullptr);
    auto& pack = rig.object<ClonePack>();
    EXPECT_EQ (pack.value.load(), 1.0);

    // The pack is reached through the node's data slot, as the node itself gets it. With the four
    // sliders set, clone i has 0.1, 0.2, 0.3 or 0.4.
    auto* sp = rig.node->getDataSlot (kurn::ExternalData::DataType::SliderPack, 0)->getSliderPack (0);
    sp->setNumSliders (4);

    for (int i = 0; i < 4; ++i)
        sp->setValue (i, 0.1f * (float) (i + 1), juce::sendNotificationSync);

    // Connected only now, so the slider edits above leave nothing in the record.
    CloneSinks sinks (pack.getParameter(), 4);
    rig.call ("NumClones", 2);
    sinks.take();

    rig.call ("Value", 0.5);
    EXPECT_EQ (sinks.take(), each ({ 0.1f * 0.5, 0.2f * 0.5 }));

    // Clones 0 and 1 already have their values. Only 2 and 3 are new, so the record has two keys.
    rig.call ("NumClones", 4);
    const auto sent = sinks.take();
    EXPECT_EQ (sent.size(), 2u);
    EXPECT_EQ (sent.at (2), std::vector<double> { (double) 0.3f * 0.5 });
    EXPECT_EQ (sent.at (3), std::vector<double> { (double) 0.4f * 0.5 });

    // a slider edit resends its own clone only
    sp->setValue (1, 1.0f, juce::sendNotificationSync);
    EXPECT_EQ (sinks.take(), (std::map<int, std::vector<double>> { { 1, { 0.5 } } }));
}

namespace clone_nodes_tests
{
/** A script processor with one slider pack: its interface updater ticks the deferred
    hand-overs of its network's data slots.
*/
class OnePackHolder  : public nettest::TestNetworkHolder,
                       public orvo::ProcessorWithStaticExternalData
{
public:
    // Of the four counts only the second is 1, which gives the processor its one slider pack.
    explicit OnePackHolder (orvo::MainController* mc) : orvo::ProcessorWithStaticExternalData (mc, 0, 1, 0, 0) {}
};

/** A clone pack in such a processor's network, its embedded pack set to the sliders 0.25, 0.5
    and 0.75 and "Value" to 0.8, with three recorded clones.
*/
struct ClonePackRig
{
    ClonePackRig()
    {
        NodeLibrary::registerFactories();
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
        node = dynamic_cast<InterpretedCableNode*> (network->createFromValueTree (false, nettest::makeNode ("control.clone_pack", "n"), true));

        // The constructor can't use the fatal assertions, so it leaves clonePack null, and each
        // test checks that pointer first.
        if (node == nullptr)
            return;

        // The rig keeps both ends of the path: the slot, which hands the pack over, and the clone
        // pack, which receives it.
        slot = node->getDataSlot (kurn::ExternalData::DataType::SliderPack, 0);
        pack = slot->getSliderPack (0);
        clonePack = dynamic_cast<ClonePack*> (static_cast<mothernode*> (node->getEditedObjectPtr()));
        pack->setNumSliders (3);

        for (int i = 0; i < 3; ++i)
            pack->setValue (i, slider (i), juce::sendNotificationSync);

        // The sinks come after the slider edits and before "Value", so the record may already hold
        // sends when a test starts. The tests empty it before they check anything.
        sinks = std::make_unique<CloneSinks> (clonePack->getParameter(), 3);
        call ("Value", 0.8);
    }

    // Multiples of 0.25 are exact in single precision, so the products can be compared without a
    // tolerance.
    static float slider (int i)                     { return 0.25f * (float) (i + 1); }

    /** What every clone is sent for a "Value" of v, slider 1 at s1. */
    static std::map<int, std::vector<double>> everyClone (double v, float s1 = slider (1))
    {
        // For v = 0.8 and untouched sliders this gives about 0.2, 0.4 and 0.6, one value per
        // clone.
        return each ({ (double) slider (0) * v, (double) s1 * v, (double) slider (2) * v });
    }

    void call (const char* parameter, double v)     { node->getParameterFromName (parameter)->getDynamicParameter()->call (v); }

    /** Runs f while another thread holds the pack's write lock. */
    void whileAnotherThreadWritesThePack (const std::function<void()>& f)
    {
        // locked tells the caller that the lock is really taken, and done tells the writer to let
        // go. Without the first flag, f could run before the other thread has the lock and would
        // test nothing.
        std::atomic<bool> locked { false }, done { false };

        std::thread writer ([&]
        {
            orvo::SpinReadWriteLock::ScopedWriteLock sl (pack->getDataLock());
            locked = true;

            while (! done.load())
                std::this_thread::yield();
        });

        while (! locked.load())
            std::this_thread::yield();

        f();
        // Has to come before join(): the writer leaves its loop only when it sees this flag.
        done = true;
        writer.join();
    }

    /** The interface updater's tick, which runs the deferred hand-overs. */
    void tick()                                     { holder.getUpdater()->timerCallback(); }

    // Declared before the holder, whose constructor takes its address. The sinks come last and are
    // therefore destroyed before the holder and its network.
    orvo::testing::TestMainController mc;
    OnePackHolder holder { &mc };
    InterpretedCableNode* node = nullptr;
    data::pimpl::dynamic_base* slot = nullptr;
    orvo::SliderPackData* pack = nullptr;
    ClonePack* clonePack = nullptr;
    std::unique_ptr<CloneSinks> sinks;
};
} // namespace clone_nodes_tests

// The clone pack's slot hands the pack over in its own handler of a slider edit, which comes
// before the clone pack's: an edit the clone pack skipped because another writer took the lock
// in between had no hand-over after it, and its clone kept the old value until some later
// change sent every clone.
TEST (ClonePackConcurrency, AnEditSkippedForAnotherWriterReachesEveryCloneWithTheNextTick)
{
    ClonePackRig rig;
    ASSERT_NE (rig.clonePack, nullptr);
    rig.call ("NumClones", 3);
    // With "Value" at 0.8 the third clone gets 0.75 * 0.8. The call of take() also clears the
    // record for the steps that follow.
    ASSERT_EQ (rig.sinks->take().at (2), std::vector<double> { (double) ClonePackRig::slider (2) * 0.8 });

    // the clone pack leaves the pack and is handed it again: its listener comes after the writer
    rig.clonePack->setExternalData (kurn::ExternalData::DataType::SliderPack, nullptr, 0);
    // The listener order is the point of the set-up. The slot's own handler runs first, then this
    // writer, which takes the lock, and then the clone pack, which joins again with updateData()
    // and finds the pack locked.
    nettest::PackWriterBetweenListeners writer (*rig.pack);
    rig.pack->getUpdater().addEventListener (&writer);
    rig.slot->updateData();
    ASSERT_EQ (rig.sinks->take(), ClonePackRig::everyClone (0.8)) << "a new pack sends every clone";

    // The notification is synchronous, so all listeners have been called when this returns.
    rig.pack->setValue (1, 1.0f, juce::sendNotificationSync);
    // The writer must have given the lock back before the tick, or the hand-over would meet the
    // same obstacle again.
    writer.waitUntilDone();
    rig.pack->getUpdater().removeEventListener (&writer);
    ASSERT_TRUE (writer.holding.load()) << "the writer took the lock between the listeners";
    EXPECT_TRUE (rig.sinks->take().empty()) << "the edit beside the writer is skipped";

    // The tick sends the whole pack, not just the edited slider: clone 1 gets 1.0 * 0.8, and the
    // others get their old values once more.
    rig.tick();
    EXPECT_EQ (rig.sinks->take(), ClonePackRig::everyClone (0.8, 1.0f)) << "the tick sends every clone";
}

// "Value" and the clone count may change on the audio thread, so their send never waits for
// another writer of the pack: it is skipped, and the next tick sends every clone.
TEST (ClonePackConcurrency, AParameterSentBesideAnotherWriterReachesEveryCloneWithTheNextTick)
{
    // clonesBefore is the count set before the writer comes in, and valueAfter is the "Value"
    // expected in the result. In the second case only the count changes, from 1 to 3, so "Value"
    // stays at the rig's 0.8.
    struct Case { const char* parameter; double value; double clonesBefore; double valueAfter; };

    for (const auto c : { Case { "Value", 0.5, 3.0, 0.5 }, Case { "NumClones", 3.0, 1.0, 0.8 } })
    {
        SCOPED_TRACE (c.parameter);
        ClonePackRig rig;
        ASSERT_NE (rig.clonePack, nullptr);
        rig.call ("NumClones", c.clonesBefore);
        rig.sinks->take();

        // The call has to return while the lock is held. If it waited for the lock, the writer
        // would never be told to finish and the test would hang.
        rig.whileAnotherThreadWritesThePack ([&] { rig.call (c.parameter, c.value); });
        EXPECT_TRUE (rig.sinks->take().empty()) << "the send beside the writer is skipped";

        // In the "NumClones" case this also sends clone 0 again, which had its value before; a
        // tick makes no difference between old and new clones.
        rig.tick();
        EXPECT_EQ (rig.sinks->take(), ClonePackRig::everyClone (c.valueAfter)) << "the tick sends every clone";
    }
}

namespace clone_nodes_tests
{
/** A clone container of four clones, each a chain with a linear gain "g<i>", and a clone
    node "cc" beside it whose one connection names the first clone's "Gain".
*/
struct CloneNetworkRig
{
    // The connection is written into the tree before the network is built from it, so it is made
    // while the nodes load. targetId can name a node that is no valid target, which the error test
    // uses.
    explicit CloneNetworkRig (const juce::String& path, const juce::String& targetId = "g0")
    {
        NodeLibrary::registerFactories();

        auto cable = nettest::makeNode (path, "cc");
        juce::ValueTree connection ("Connection");
        connection.setProperty ("NodeId", targetId, nullptr);
        connection.setProperty ("ParameterId", "Gain", nullptr);
        cable.getOrCreateChildWithName ("ModulationTargets", nullptr).addChild (connection, -1, nullptr);

        auto clone = nettest::makeNode ("container.clone", "cl");
        auto nodes = clone.getOrCreateChildWithName ("Nodes", nullptr);

        // Clone i is the chain "c<i>" around the gain "g<i>". All four have the same shape, which
        // is what lets a connection to "g0" stand for the matching gain in every clone.
        for (int i = 0; i < 4; ++i)
            nodes.addChild (nettest::makeNode ("container.chain", "c" + juce::String (i), { nettest::makeLinearGain ("g" + juce::String (i)) }), -1, nullptr);

        // The gain "out" lies beside the clone container, not inside it, and serves as a target
        // that has no clones.
        network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", { cable, clone, nettest::makeLinearGain ("out") })));
        network->setChannelCount (2);
        network->prepareToPlay (44100.0, 512);
    }

    NodeBase* node (const juce::String& id) const   { return network->findNodeById (id); }
    // Reads the value back from the gain's parameter, so it is in the range -100..0 and not in
    // 0..1.
    double gain (int i) const                       { return node ("g" + juce::String (i))->getParameterFromName ("Gain")->getValue(); }
    void call (const char* parameter, double v)     { node ("cc")->getParameterFromName (parameter)->getDynamicParameter()->call (v); }

    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
};
} // namespace clone_nodes_tests

// A new clone pack's slider pack has 16 sliders before anything is stored; a "NumParameters"
// in its slot entry then sets the count.
TEST (ClonePackNode, StartsWithSixteenSlidersUntilItsSlotEntryGivesACount)
{
    // The rig stores no data entry of its own, so the first count seen is the default.
    CloneRig rig ("control.clone_pack");
    ASSERT_NE (rig.node, nullptr);
    ASSERT_NE (rig.node->getDataSlot (kurn::ExternalData::DataType::SliderPack, 0)->getSliderPack (0), nullptr);
    EXPECT_EQ (rig.node->getDataSlot (kurn::ExternalData::DataType::SliderPack, 0)->getSliderPack (0)->getNumSliders(), 16);

    auto entry = rig.node->getValueTree().getChildWithName ("ComplexData").getChildWithName ("SliderPacks").getChild (0);
    ASSERT_TRUE (entry.isValid());
    // The change of the property alone resizes the pack; no reload or tick is needed in between.
    entry.setProperty ("NumParameters", 5, nullptr);
    EXPECT_EQ (rig.node->getDataSlot (kurn::ExternalData::DataType::SliderPack, 0)->getSliderPack (0)->getNumSliders(), 5);
}

// The cable is connected to the first clone's gain only. The values must still reach the same gain
// in the other clones, each with its own share.
TEST (CloneNodesInANetwork, ACloneCableReachesEveryCloneOfItsTargetAndFollowsTheCount)
{
    CloneNetworkRig rig ("control.clone_cable");
    rig.call ("NumClones", 4.0);
    rig.call ("Value", 1.0);

    // "Spread" with four clones: 0, 1/3, 2/3, 1 of the -100..0 range (steps of 0.1)
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR (rig.gain (i), -100.0 + 100.0 * i / 3.0, 0.101) << "clone " << i;   // within one step

    // the container's count reaches the cable: two clones spread to the ends
    rig.node ("cl")->getParameterFromName ("NumClones")->setValueSync (2.0);
    EXPECT_NEAR (rig.gain (0), -100.0, 1e-9);
    EXPECT_NEAR (rig.gain (1), 0.0, 1e-9);
}

TEST (CloneNodesInANetwork, ForwardAndPackSendIntoEveryClone)
{
    {
        CloneNetworkRig rig ("control.clone_forward");
        rig.call ("NumClones", 4.0);
        // 0.25 of the range -100..0 is -75, the same for every clone.
        rig.call ("Value", 0.25);

        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR (rig.gain (i), -75.0, 1e-9) << "clone " << i;
    }

    {
        CloneNetworkRig rig ("control.clone_pack");
        auto* n = dynamic_cast<InterpretedCableNode*> (rig.node ("cc"));
        ASSERT_NE (n, nullptr);
        // In the network the object is the wrapper dynamic_dupli_pack, so the clone pack with its
        // sliders is one level further in.
        auto& pack = static_cast<control::dynamic_dupli_pack*> (n->getObjectPtr())->getWrappedObject();
        ASSERT_NE (pack.getSliderPack(), nullptr);
        pack.getSliderPack()->setNumSliders (4);

        // Written without notification, so the sliders alone send nothing. The two parameter calls
        // below bring 0.25, 0.5, 0.75 and 1 to the clones, which are gains of -75, -50, -25 and 0.
        for (int i = 0; i < 4; ++i)
            pack.getSliderPack()->setValue (i, (float) (i + 1) / 4.0f, juce::dontSendNotification);

        rig.call ("NumClones", 4.0);
        rig.call ("Value", 1.0);

        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR (rig.gain (i), -100.0 + 25.0 * (i + 1), 0.051) << "clone " << i;
    }
}

TEST (CloneCableEditor, MarksEachCloneAtTheValueItReceivesInTheNodeColour)
{
    // Has to be the first object here: JUCE must be initialised before a component is created and
    // shut down only after the last one is gone.
    const juce::ScopedJuceInitialiser_GUI gui;
    CloneRig rig ("control.clone_cable");
    // makeExtraComponent() gives the component to its caller, and the unique_ptr deletes it before
    // the rig with its node goes.
    std::unique_ptr<juce::Component> c (rig.node->makeExtraComponent());
    auto* e = dynamic_cast<duplilogic::dynamic::editor*> (c.get());
    ASSERT_NE (e, nullptr);
    EXPECT_EQ (e->getChildComponent (1)->getName(), juce::String ("ModulationHandle"));

    rig.call ("NumClones", 3.0);
    rig.call ("Value", 1.0);

    // The height adds up from the selector (28), the graph (150) and the drag handle (28), each
    // followed by a gap of 10: 236 in all.
    EXPECT_EQ (e->getBounds(), juce::Rectangle<int> (0, 0, 150, 236));
    EXPECT_EQ (e->getModeSelector().getBounds(), juce::Rectangle<int> (0, 0, 150, 28));
    EXPECT_EQ (e->getChildComponent (1)->getBounds(), juce::Rectangle<int> (0, 198, 150, 28));

    // "Spread" of three clones at Value 1: 0, 0.5, 1 from the bottom of the area, the points
    // spread from the inner left to the inner right
    const auto area = e->getGraphArea();
    EXPECT_EQ (area, juce::Rectangle<float> (0.0f, 38.0f, 150.0f, 150.0f));
    const auto inner = area.reduced (5.0f);

    // The inner area runs from 5 to 145 across and from 43 to 183 down. The three centres are thus
    // (5, 183), (75, 113) and (145, 43); y grows downwards, so the value 0 is at the bottom.
    for (int i = 0; i < 3; ++i)
    {
        const auto m = e->getMarkBounds (i);
        EXPECT_EQ (m.getWidth(), 4.0f) << i;
        EXPECT_NEAR (m.getCentreY(), inner.getY() + (1.0f - 0.5f * (float) i) * inner.getHeight(), 0.01f) << i;
        EXPECT_NEAR (m.getCentreX(), inner.getX() + (float) i * inner.getWidth() / 2.0f, 0.01f) << i;
    }

    e->setColour (LattixExtraComponentBase::nodeColourId, juce::Colours::red);
    // Cleared to transparent, so a red pixel can only come from paint().
    juce::Image img (juce::Image::ARGB, e->getWidth(), e->getHeight(), true);
    {
        juce::Graphics g (img);
        e->paint (g);
    }

    // The mark of the middle clone, around (75, 113), is away from the edges of the graph and has
    // room above it for the second check.
    const auto middle = e->getMarkBounds (1).getCentre().roundToInt();
    EXPECT_EQ (img.getPixelAt (middle.x, middle.y), juce::Colours::red);
    EXPECT_NE (img.getPixelAt (middle.x, middle.y - 10), juce::Colours::red) << "only the mark";

    // without a colour of its own the node draws in 0xffdadada
    e->removeColour (LattixExtraComponentBase::nodeColourId);
    juce::Image plain (juce::Image::ARGB, e->getWidth(), e->getHeight(), true);
    {
        juce::Graphics g (plain);
        e->paint (g);
    }
    EXPECT_EQ (plain.getPixelAt (middle.x, middle.y), juce::Colour (0xffdadada));

    // one clone: its line, no points
    rig.call ("NumClones", 1.0);
    EXPECT_TRUE (e->getMarkBounds (0).isEmpty());
    e->setColour (LattixExtraComponentBase::nodeColourId, juce::Colours::red);
    juce::Image single (juce::Image::ARGB, e->getWidth(), e->getHeight(), true);
    {
        juce::Graphics g (single);
        e->paint (g);
    }

    // Looks at the whole image, because a point drawn for a single clone could turn up anywhere.
    for (int y = 0; y < single.getHeight(); ++y)
        for (int x = 0; x < single.getWidth(); ++x)
            ASSERT_NE (single.getPixelAt (x, y), juce::Colours::red) << x << ", " << y;
}

// This node has no distribution to show, so the component is the handle itself, without a parent
// around it or children inside.
TEST (CloneForwardEditor, IsTheBareDragHandleOfItsOutput)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    CloneRig rig ("control.clone_forward");
    std::unique_ptr<juce::Component> c (rig.node->makeExtraComponent());
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (c->getName(), juce::String ("ModulationHandle"));
    EXPECT_EQ (c->getNumChildComponents(), 0);
}

TEST (CloneNodesInANetwork, ATargetOutsideTheFirstCloneIsReportedAndLeftUndriven)
{
    // The two wrong targets differ in kind: "out" is in no clone at all, while "g2" is in a clone,
    // but not in the first one.
    struct Case { const char* target; const char* erroneous; const char* message; };

    for (auto c : { Case { "out", "cc", "Can't connect clone source to uncloned node" },
                    Case { "g2", "cc", "You need to connect the first clone" } })
    {
        CloneNetworkRig rig ("control.clone_forward", c.target);
        // Taken after the network has loaded, so it shows whether the calls below move the target.
        const auto before = rig.node (c.target)->getParameterFromName ("Gain")->getValue();
        rig.call ("NumClones", 4.0);
        rig.call ("Value", 0.25);

        EXPECT_EQ (rig.node (c.target)->getParameterFromName ("Gain")->getValue(), before) << c.target;

        // Equal gains in all clones show that the value didn't reach some of them by way of the
        // wrong connection.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (rig.gain (i), rig.gain (0)) << c.target << " clone " << i;

        // the handler keeps one custom text for all entries, so the code is what stays
        EXPECT_EQ (rig.network->getErrorHandler().getErrorForNode (rig.node (c.erroneous)).code, (uint32_t) Error::CloneMismatch)
            << c.target << ": " << c.message;
    }

    // connected to the first clone the report goes again
    CloneNetworkRig good ("control.clone_forward");
    // Both the clone node and the container are checked, since either could carry the report.
    EXPECT_EQ (good.network->getErrorHandler().getErrorForNode (good.node ("cc")).code, 0u);
    EXPECT_EQ (good.network->getErrorHandler().getErrorForNode (good.node ("cl")).code, 0u);
}
