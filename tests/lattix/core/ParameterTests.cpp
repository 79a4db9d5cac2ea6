#include "lattix/core/DataWrapper.h"
#include "lattix/core/MacroParameter.h"
#include "lattix/core/containers/CloneNode.h"
#include "lattix/core/containers/DynamicBlockSizeNode.h"
#include "lattix/core/containers/OversampleNode.h"
#include "lattix/nodes/filters/ConvolutionNode.h"
#include "lattix/nodes/filters/FilterFactory.h"
#include "lattix/core/parameter/dynamic_base_holder.h"
#include "tests/lattix/core/support/GainNodes.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <optional>
#include <thread>
#include <vector>

using namespace lattix;

namespace
{
struct GainFixture  : public ::testing::Test
{
    GainFixture()
    {
        network = holder.getOrCreate ("net");
        gain = nettest::asGain (dynamic_cast<NodeBase*> (network->createAndAdd ("core.gain", "g", juce::var (network)).getObject()));
    }

    Parameter* gainParameter() const    { return gain->getParameterFromName ("Gain"); }

    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
    NodeBase* gain = nullptr;
};
} // namespace

TEST_F (GainFixture, SetValueSyncWritesTheTreeAndReachesTheSetter)
{
    ASSERT_NE (gain, nullptr);
    gainParameter()->setValueSync (-6.0);

    EXPECT_EQ ((double) gainParameter()->getTreeData()["Value"], -6.0);
    EXPECT_NEAR (nettest::linearGainOf (gain), juce::Decibels::decibelsToGain (-6.0f), 1e-6);
}

TEST_F (GainFixture, SetValueAsyncReachesTheSetterButLeavesTheTree)
{
    gainParameter()->setValueAsync (-12.0);

    EXPECT_EQ ((double) gainParameter()->getTreeData()["Value"], 0.0);
    EXPECT_EQ (gainParameter()->getValue(), -12.0);
    EXPECT_NEAR (nettest::linearGainOf (gain), juce::Decibels::decibelsToGain (-12.0f), 1e-6);
}

TEST_F (GainFixture, RangePropertyUpdatesTheTargetRangeWithoutSendingAValue)
{
    gainParameter()->setValueAsync (-3.0);
    gainParameter()->setRangeProperty ("MaxValue", 6.0);
    gainParameter()->setRangeProperty ("MidPoint", 0.5);

    EXPECT_EQ (gainParameter()->getDynamicParameter()->getRange().end, 6.0);
    EXPECT_FALSE (gainParameter()->getTreeData().hasProperty ("MidPoint"));
    EXPECT_EQ (gainParameter()->getValue(), -3.0);
}

TEST_F (GainFixture, RangeObjectWithSwappedBoundsReadsBackInverted)
{
    auto* obj = new juce::DynamicObject();
    obj->setProperty ("MinValue", 10.0);
    obj->setProperty ("MaxValue", 0.0);
    gainParameter()->setRangeFromObject (juce::var (obj));

    EXPECT_EQ ((double) gainParameter()->getTreeData()["MinValue"], 10.0);
    EXPECT_EQ ((double) gainParameter()->getTreeData()["MaxValue"], 0.0);

    auto r = gainParameter()->getRangeObject();
    EXPECT_EQ ((double) r["MinValue"], 0.0);
    EXPECT_EQ ((double) r["MaxValue"], 10.0);
    EXPECT_TRUE ((bool) r["Inverted"]);
}

TEST_F (GainFixture, ParameterWithoutTargetAnswersItsStoredValue)
{
    juce::ValueTree pt ("Parameter");
    pt.setProperty ("ID", "Free", nullptr);
    pt.setProperty ("Value", 0.25, nullptr);
    Parameter::Ptr p = new Parameter (gain, pt);

    EXPECT_EQ (p->getValue(), 0.25);
    p->setValueAsync (0.75);    // no target: nothing happens
    EXPECT_EQ (p->getValue(), 0.25);
}

TEST_F (GainFixture, PreparingResendsTheParameterValues)
{
    network->setChannelCount (2);
    gainParameter()->setValueAsync (-20.0);
    nettest::gainObjectOf<1> (gain).setGain (0.0);    // the DSP state drifts away from the parameter

    network->prepareToPlay (44100.0, 512);
    EXPECT_NEAR (nettest::linearGainOf (gain), juce::Decibels::decibelsToGain (-20.0f), 1e-6);
}

TEST (ParameterRange, ReadsInvertedAndEqualBoundsFromTheTree)
{
    juce::ValueTree t ("Parameter");
    t.setProperty ("MinValue", 5.0, nullptr);
    t.setProperty ("MaxValue", 1.0, nullptr);
    auto r = ParameterRange::fromTree (t);
    EXPECT_EQ (r.start, 1.0);
    EXPECT_EQ (r.end, 5.0);
    EXPECT_TRUE (r.inverted);

    t.setProperty ("MaxValue", 5.0, nullptr);
    r = ParameterRange::fromTree (t);
    EXPECT_NEAR (r.end, 5.01, 1e-9);
    EXPECT_FALSE (r.inverted);

    auto empty = ParameterRange::fromTree (juce::ValueTree ("Parameter"));
    EXPECT_TRUE (empty.identity);
}

TEST (DynamicBypassParameter, ValuesFromHalfToOneKeepTheNodeActive)
{
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate ("net");
    auto* node = dynamic_cast<NodeBase*> (n->create ("core.gain", "g").getObject());
    NodeBase::DynamicBypassParameter::Ptr p = new NodeBase::DynamicBypassParameter (node, {});

    struct Case { double value; bool bypassed; };
    const Case cases[] = { { 0.5, false }, { 1.0, false }, { 0.75, false }, { 0.0, true }, { 0.4999, true }, { 1.01, true }, { 1.5, true } };

    for (auto& c : cases)
    {
        p->call (c.value);
        EXPECT_EQ (node->isBypassed(), c.bypassed) << c.value;
    }
}

namespace
{
// A macro parameter "id" of a container tree, connected to the given node parameters.
void addMacro (juce::ValueTree container, const juce::String& id, std::initializer_list<std::pair<const char*, const char*>> targets)
{
    auto parameters = container.getOrCreateChildWithName ("Parameters", nullptr);
    juce::ValueTree macro ("Parameter");
    macro.setProperty ("ID", id, nullptr);
    macro.setProperty ("MinValue", 0.0, nullptr);
    macro.setProperty ("MaxValue", 1.0, nullptr);
    macro.setProperty ("Value", 0.0, nullptr);
    juce::ValueTree connections ("Connections");

    for (auto [nodeId, parameterId] : targets)
    {
        juce::ValueTree c ("Connection");
        c.setProperty ("NodeId", nodeId, nullptr);
        c.setProperty ("ParameterId", parameterId, nullptr);
        connections.addChild (c, -1, nullptr);
    }

    macro.addChild (connections, -1, nullptr);
    parameters.addChild (macro, -1, nullptr);
}
} // namespace

TEST (Parameter, ConnectedMacroParametersAreListedNearestContainerFirst)
{
    auto inner = nettest::makeNode ("container.chain", "inner", { nettest::makeNode ("core.gain", "deep") });
    addMacro (inner, "Unrelated", { { "other", "Gain" } });
    addMacro (inner, "Level", { { "deep", "Gain" } });
    addMacro (inner, "Time", { { "deep", "Smoothing" } });

    auto root = nettest::makeNode ("container.chain", "net", { nettest::makeNode ("core.gain", "top"), inner });
    addMacro (root, "Volume", { { "deep", "Gain" }, { "top", "Smoothing" } });

    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", root));
    auto* deep = network->findNodeById ("deep");
    auto* top = network->findNodeById ("top");
    ASSERT_NE (deep, nullptr);
    ASSERT_NE (top, nullptr);

    auto idsOf = [] (const juce::Array<Parameter*>& list)
    {
        juce::StringArray ids;

        for (auto* p : list)
            ids.add (p->getParentNode()->getId() + "." + p->getId());

        return ids;
    };

    EXPECT_EQ (idsOf (deep->getParameterFromName ("Gain")->getConnectedMacroParameters()), juce::StringArray ({ "inner.Level", "net.Volume" }));
    EXPECT_EQ (idsOf (deep->getParameterFromName ("Smoothing")->getConnectedMacroParameters()), juce::StringArray ({ "inner.Time" }));
    EXPECT_EQ (idsOf (deep->getParameterFromName ("ResetValue")->getConnectedMacroParameters()), juce::StringArray());
    EXPECT_EQ (idsOf (top->getParameterFromName ("Smoothing")->getConnectedMacroParameters()), juce::StringArray ({ "net.Volume" }));
}

namespace
{
/** Runs f on a thread of its own and waits for it. */
template <typename F>
void onAnotherThread (F&& f)
{
    std::thread t (std::forward<F> (f));
    t.join();
}

void renderBlock (DspNetwork& n)
{
    juce::AudioBuffer<float> b (1, 64);
    b.clear();
    n.process (b, nullptr, 0);
}
} // namespace

// Where a value from another thread goes at once and where it waits for the rendering thread:
// read back at once in every case, in the node after the next block at the latest.
TEST_F (GainFixture, AValueFromAnotherThreadWaitsOnlyWhileAnotherThreadRendersConcurrency)
{
    struct Case { const char* what; bool prepared, rendered, holdWriteLock, waits; };

    const Case cases[] = {
        { "before the network is prepared", false, false, false, false },
        { "after another thread prepared it", true, false, false, true },
        { "after another thread rendered it", true, true, false, true },
        { "while the setter holds the write lock", true, true, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        nettest::TestNetworkHolder h;
        auto* n = h.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", { nettest::makeNode ("core.gain", "g") })));
        auto* g = nettest::asGain (n->findNodeById ("g"));
        ASSERT_NE (g, nullptr);
        n->setChannelCount (1);

        if (c.prepared)
            n->prepareToPlay (44100.0, 64);

        if (c.rendered)
            renderBlock (*n);

        onAnotherThread ([&]
        {
            std::optional<orvo::SpinReadWriteLock::ScopedWriteLock> edit;

            if (c.holdWriteLock)
                edit.emplace (h.getConnectionLock());

            g->getParameterFromName ("Gain")->setValueAsync (-12.0);
            EXPECT_EQ (g->getParameterFromName ("Gain")->getValue(), -12.0);
        });

        const auto target = juce::Decibels::decibelsToGain (-12.0f);
        EXPECT_EQ (nettest::linearGainOf (g) != target, c.waits);
        EXPECT_EQ (g->getParameterFromName ("Gain")->getValue(), -12.0);

        n->prepareToPlay (44100.0, 64);
        renderBlock (*n);
        EXPECT_NEAR (nettest::linearGainOf (g), target, 1e-6f);
    }
}

// A value that waited for the rendering thread reaches every voice of a polyphonic node, not
// only the voice that happens to be rendered when it is applied.
TEST (NetworkParameterHandOverConcurrency, AValueThatWaitedReachesEveryVoice)
{
    nettest::TestNetworkHolder h (true);
    auto* n = h.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", { nettest::makeNode ("core.gain", "g") })));
    auto* g = nettest::asGain (n->findNodeById ("g"));
    ASSERT_NE (g, nullptr);
    ASSERT_TRUE (g->isPolyphonic());
    n->setChannelCount (1);
    n->prepareToPlay (44100.0, 64);
    renderBlock (*n);

    onAnotherThread ([&] { g->getParameterFromName ("Gain")->setValueAsync (-12.0); });

    auto& voices = n->getVoiceIndexHandler();
    const auto target = juce::Decibels::decibelsToGain (-12.0f);

    for (const auto voice : { 3, 7, 0 })
    {
        voices.setVoiceIndex (voice);
        renderBlock (*n);
        EXPECT_NEAR (nettest::linearGainOf (g), target, 1e-6f) << "voice " << voice;
    }

    voices.setVoiceIndex (-1);
}

// The network keeps the parameters that take values from other threads in a list; nodes that
// leave from its start, middle and end take theirs out, and the rest (and a node made after)
// still get their waiting values.
TEST (NetworkParameterHandOverConcurrency, ValuesStillArriveAfterNodesLeaveFromAnyPlace)
{
    nettest::TestNetworkHolder h;
    auto* n = h.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
        nettest::makeNode ("core.gain", "g0"), nettest::makeNode ("core.gain", "g1"), nettest::makeNode ("core.gain", "g2"),
        nettest::makeNode ("core.gain", "g3"), nettest::makeNode ("core.gain", "g4") })));
    n->setChannelCount (1);
    n->prepareToPlay (44100.0, 64);
    renderBlock (*n);

    auto rootNodes = n->getRootNode()->getValueTree().getChildWithName ("Nodes");

    for (auto* leaving : { "g4", "g0", "g2" })
    {
        rootNodes.removeChild (rootNodes.getChildWithProperty ("ID", leaving), nullptr);
        ASSERT_TRUE (n->removeNodeIfUnused (leaving)) << leaving;
    }

    auto added = n->createAndAdd ("core.gain", "late", juce::var (n->getRootNode()));
    ASSERT_NE (added.getObject(), nullptr);
    n->prepareToPlay (44100.0, 64);
    renderBlock (*n);

    const std::pair<const char*, double> values[] = { { "g1", -6.0 }, { "g3", -12.0 }, { "late", -18.0 } };

    onAnotherThread ([&]
    {
        for (auto& [nodeId, db] : values)
            n->findNodeById (nodeId)->getParameterFromName ("Gain")->setValueAsync (db);
    });

    renderBlock (*n);

    for (auto& [nodeId, db] : values)
    {
        auto* g = nettest::asGain (n->findNodeById (nodeId));
        ASSERT_NE (g, nullptr) << nodeId;
        EXPECT_NEAR (nettest::linearGainOf (g), juce::Decibels::decibelsToGain ((float) db), 1e-6f) << nodeId;
    }
}

// A macro that drives a clone count (which re-prepares, so it applies where it is set) and a
// gain: the count changes at once on the setting thread, while the gain, whose field the
// audio thread reads, still waits for the rendering thread's next block.
TEST (NetworkParameterHandOverConcurrency, AMacroWithACallingThreadTargetLeavesItsOtherTargetsToTheRenderingThread)
{
    nettest::TestNetworkHolder h;
    auto* n = h.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
        nettest::makeLinearGain ("g"),
        nettest::makeNode ("container.clone", "cl", { nettest::makeNode ("container.chain", "c1"), nettest::makeNode ("container.chain", "c2"),
                                                      nettest::makeNode ("container.chain", "c3"), nettest::makeNode ("container.chain", "c4") }) })));

    auto* obj = new juce::DynamicObject();
    obj->setProperty ("ID", "Macro");
    obj->setProperty ("MinValue", 0.0);
    obj->setProperty ("MaxValue", 10.0);
    auto* macro = dynamic_cast<NodeContainer::MacroParameter*> (n->getRootNode()->getOrCreateParameter (juce::var (obj)).getObject());
    ASSERT_NE (macro, nullptr);

    for (auto [nodeId, parameterId] : { std::pair<const char*, const char*> { "g", "Gain" }, { "cl", "NumClones" } })
    {
        juce::ValueTree c ("Connection");
        c.setProperty ("NodeId", nodeId, nullptr);
        c.setProperty ("ParameterId", parameterId, nullptr);
        macro->getConnectionTree().addChild (c, -1, nullptr);
    }

    auto* g = n->findNodeById ("g");
    auto* clone = dynamic_cast<CloneNode*> (n->findNodeById ("cl"));
    ASSERT_NE (clone, nullptr);
    n->setChannelCount (1);
    n->prepareToPlay (44100.0, 64);
    renderBlock (*n);

    const auto gainBefore = nettest::linearGainOf (g);
    auto* secondClone = clone->getNodeList().getReference (1).get();
    ASSERT_TRUE (secondClone->isBypassed());

    const auto target = juce::Decibels::decibelsToGain (-50.0f);
    ASSERT_NE (gainBefore, target);
    onAnotherThread ([&] { macro->setValueAsync (5.0); });

    ASSERT_EQ (clone->getTotalNumClones(), 4);
    EXPECT_FALSE (secondClone->isBypassed()) << "the clone count waited";
    EXPECT_EQ (nettest::linearGainOf (g), gainBefore) << "the gain was written beside the render";

    renderBlock (*n);
    EXPECT_NEAR (nettest::linearGainOf (g), target, 1e-6f);
}

// A parameter's target is swapped (its node's parameters made anew, a cable re-targeted) on
// the rendering thread while another thread keeps sending values: the sender never reads the
// target while it is replaced nor uses one the swap let go, and the last value still arrives.
TEST (NetworkParameterHandOverConcurrency, ValuesSentWhileTheTargetIsSwappedNeverMeetTheSwap)
{
    nettest::TestNetworkHolder h;
    auto* n = h.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", { nettest::makeNode ("core.gain", "g") })));
    auto* g = nettest::asGain (n->findNodeById ("g"));
    ASSERT_NE (g, nullptr);
    n->setChannelCount (1);
    n->prepareToPlay (44100.0, 64);
    renderBlock (*n);

    auto* p = g->getParameterFromName ("Gain");
    parameter::dynamic_base::Ptr original (p->getDynamicParameter());
    ASSERT_NE (original, nullptr);

    // values from the sender wait for the rendering thread, as in a running network
    onAnotherThread ([&] { p->setValueAsync (-1.0); });

    std::atomic<bool> done { false };

    std::thread sender ([&]
    {
        for (int i = 0; ! done.load(); ++i)
            p->setValueAsync (-(double) (i % 60));
    });

    for (int i = 0; i < 3000; ++i)
    {
        parameter::dynamic_base_holder::Ptr wrapper (new parameter::dynamic_base_holder());
        wrapper->setTarget (original);
        p->setDynamicParameter (wrapper.get());
        p->setDynamicParameter (original);
    }

    done.store (true);
    sender.join();

    onAnotherThread ([&] { p->setValueAsync (-12.0); });
    renderBlock (*n);
    EXPECT_NEAR (nettest::linearGainOf (g), juce::Decibels::decibelsToGain (-12.0f), 1e-6f);
}

namespace
{
/** A target that counts the uses it gets after its parameter let go of it. */
struct WatchedTarget  : public parameter::dynamic_base
{
    explicit WatchedTarget (std::atomic<int>& counter) : numLateUses (counter) {}

    void call (double) noexcept override                        { check(); }
    bool appliesOnCallingThread (int) const noexcept override   { check(); return false; }

    void check() const noexcept
    {
        if (letGo.load())
            numLateUses.fetch_add (1);
    }

    std::atomic<bool> letGo { false };
    std::atomic<int>& numLateUses;
};

// Pauses the thread it lands on for a moment: the system's preemption, at any instruction.
void pauseBriefly (int)
{
    const timespec t { 0, 200000 };
    nanosleep (&t, nullptr);
}
} // namespace

// Senders are put to sleep at any point of a send (here by signals, far more often than the
// system would) while the target is swapped again and again: none uses a target after the
// swap that replaced it has returned, however many swaps pass while a sender sleeps.
TEST (NetworkParameterHandOverConcurrency, ASenderPutToSleepWhileTakingTheTargetNeverUsesOneASwapLetGo)
{
    nettest::TestNetworkHolder h;
    auto* n = h.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", { nettest::makeNode ("core.gain", "g") })));
    auto* g = nettest::asGain (n->findNodeById ("g"));
    ASSERT_NE (g, nullptr);
    n->setChannelCount (1);
    n->prepareToPlay (44100.0, 64);
    renderBlock (*n);

    auto* p = g->getParameterFromName ("Gain");
    parameter::dynamic_base::Ptr original (p->getDynamicParameter());
    ASSERT_NE (original, nullptr);

    onAnotherThread ([&] { p->setValueAsync (-1.0); });

    struct sigaction action {}, previous {};
    action.sa_handler = pauseBriefly;
    sigemptyset (&action.sa_mask);
    sigaction (SIGUSR2, &action, &previous);

    std::atomic<int> numLateUses { 0 };
    std::atomic<bool> done { false };
    std::vector<std::thread> senders;
    std::vector<pthread_t> handles;

    for (int s = 0; s < 1; ++s)
    {
        senders.emplace_back ([&, s]
        {
            for (int i = 0; ! done.load(); ++i)
                p->setValueAsync (-(double) ((i + s) % 60));
        });

        handles.push_back (senders.back().native_handle());
    }

    std::thread interrupter ([&]
    {
        while (! done.load())
        {
            // one pause at a time, each followed by a short run
            for (auto t : handles)
                pthread_kill (t, SIGUSR2);

            std::this_thread::sleep_for (std::chrono::microseconds (230));
        }
    });

    // every target stays alive to the end: a late use is counted, never undefined
    std::vector<parameter::dynamic_base::Ptr> targets;
    WatchedTarget* current = nullptr;
    const auto until = juce::Time::getMillisecondCounter() + 3000;

    while (juce::Time::getMillisecondCounter() < until && numLateUses.load() == 0)
    {
        auto* next = new WatchedTarget (numLateUses);
        targets.emplace_back (next);
        p->setDynamicParameter (next);

        if (current != nullptr)
            current->letGo.store (true);

        current = next;
    }

    p->setDynamicParameter (original);
    done.store (true);
    interrupter.join();

    for (auto& t : senders)
        t.join();

    sigaction (SIGUSR2, &previous, nullptr);

    EXPECT_EQ (numLateUses.load(), 0) << "of " << targets.size() << " swaps";

    onAnotherThread ([&] { p->setValueAsync (-12.0); });
    renderBlock (*n);
    EXPECT_NEAR (nettest::linearGainOf (g), juce::Decibels::decibelsToGain (-12.0f), 1e-6f);
}

// Every kind of target that must apply where its value is set, beside a gain on one macro: the
// calling-thread target takes the value at once on the setting thread, while the gain (a field
// the audio thread reads) waits for the rendering thread's next block. Connections bypass only
// soft-bypass containers, which never re-prepare: the re-preparing bypass (an oversampling
// container's) joins the macro's chain directly, as a connection would put it there.
TEST (NetworkParameterHandOverConcurrency, AMacroLeavesEveryTargetButTheCallingThreadOnesToTheRenderingThread)
{
    using Check = std::function<bool (NodeBase&)>;

    const auto convolutionOf = [] (NodeBase& n) -> filters::convolution&
    {
        using Object = wrap::data<filters::convolution, data::dynamic::audiofile>;
        return static_cast<Object*> (dynamic_cast<WrapperNode&> (n).getObjectPtr())->getWrappedObject();
    };

    struct Case
    {
        const char* what;
        juce::ValueTree node;
        const char* parameterId;     // null: the node's bypass
        double macroValue;
        Check applied;
    };

    const auto child = [] { return nettest::makeNode ("container.chain", "inner"); };

    const Case cases[] = {
        { "a clone container's split mode", nettest::makeNode ("container.clone", "t", { child() }), "SplitSignal", 0.0,
          [] (NodeBase& n) { return dynamic_cast<CloneNode&> (n).getSplitMode() == CloneNode::Serial; } },
        { "a dynamic block size", nettest::makeNode ("container.dynamic_blocksize", "t", { child() }), "BlockSize", 0.0,
          [] (NodeBase& n) { return dynamic_cast<DynamicBlockSizeNode&> (n).getRequestedBlockSize() == 1; } },
        { "an oversampling factor", nettest::makeNode ("container.oversample", "t", { child() }), "Oversampling", 1.0,
          [] (NodeBase& n) { return dynamic_cast<OversampleNode<-1>&> (n).getFactor() == 16; } },
        { "a convolution's damping", nettest::makeNode ("filters.convolution", "t"), "Damping", 0.0,
          [convolutionOf] (NodeBase& n) { return convolutionOf (n).getDampingGain() == 0.0f; } },
        { "a convolution's background thread", nettest::makeNode ("filters.convolution", "t"), "Multithread", 1.0,
          [convolutionOf] (NodeBase& n) { return convolutionOf (n).isUsingBackgroundThread(); } },
        { "a re-preparing bypass", nettest::makeNode ("container.oversample2x", "t", { child() }), nullptr, 0.0,
          [] (NodeBase& n) { return n.isBypassed(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        nettest::TestNetworkHolder h;
        // a filter node comes from its own factory: the library's registration would change
        // what later tests of this process get
        const bool isFilter = c.node["FactoryPath"].toString().startsWith ("filters.");
        auto root = nettest::makeNode ("container.chain", "net", { nettest::makeLinearGain ("g") });

        if (! isFilter)
            root.getChildWithName ("Nodes").addChild (c.node.createCopy(), -1, nullptr);

        auto* n = h.getOrCreate (nettest::makeNetwork ("net", root));

        if (isFilter)
        {
            auto nodeTree = c.node.createCopy();
            filters::Factory factory (n);
            n->nodes.add (factory.createNode (nodeTree, false));
            dynamic_cast<NodeContainer*> (n->getRootNode())->getNodeTree().addChild (nodeTree, -1, nullptr);
        }

        auto* obj = new juce::DynamicObject();
        obj->setProperty ("ID", "Macro");
        obj->setProperty ("MinValue", 0.0);
        obj->setProperty ("MaxValue", 1.0);
        obj->setProperty ("DefaultValue", 0.5);
        auto* macro = dynamic_cast<NodeContainer::MacroParameter*> (n->getRootNode()->getOrCreateParameter (juce::var (obj)).getObject());
        ASSERT_NE (macro, nullptr);

        auto* g = n->findNodeById ("g");
        auto* target = n->findNodeById ("t");
        ASSERT_NE (g, nullptr);
        ASSERT_NE (target, nullptr);

        const auto connect = [&] (const char* nodeId, const char* parameterId)
        {
            juce::ValueTree connection ("Connection");
            connection.setProperty ("NodeId", nodeId, nullptr);
            connection.setProperty ("ParameterId", parameterId, nullptr);
            macro->getConnectionTree().addChild (connection, -1, nullptr);
        };

        if (c.parameterId != nullptr)
        {
            connect ("g", "Gain");
            connect ("t", c.parameterId);
        }

        n->setChannelCount (1);
        n->prepareToPlay (44100.0, 64);

        if (c.parameterId == nullptr)
        {
            juce::ReferenceCountedObjectPtr<parameter::dynamic_chain> chain (new parameter::dynamic_chain (false));
            chain->addTarget (g->getParameterFromName ("Gain")->getDynamicParameter(), true);
            chain->addTarget (new NodeBase::DynamicBypassParameter (target, {}), false);
            macro->getHolder()->setTarget (chain.get());
        }

        ASSERT_TRUE (macro->getHolder()->appliesOnCallingThread());
        renderBlock (*n);

        const auto gainBefore = nettest::linearGainOf (g);
        ASSERT_FALSE (c.applied (*target));

        // the gain's range maps the macro's 0 to -100 dB and its 1 to 0 dB; the plain chain
        // of the bypass case hands it the value itself
        const auto gainTarget = c.parameterId != nullptr ? juce::Decibels::decibelsToGain ((float) (-100.0 + 100.0 * c.macroValue))
                                                         : juce::Decibels::decibelsToGain ((float) c.macroValue);
        ASSERT_NE (gainBefore, gainTarget);

        onAnotherThread ([&] { macro->setValueAsync (c.macroValue); });

        EXPECT_TRUE (c.applied (*target)) << "the calling-thread target waited";
        EXPECT_EQ (nettest::linearGainOf (g), gainBefore) << "the gain was written beside the render";

        renderBlock (*n);
        EXPECT_NEAR (nettest::linearGainOf (g), gainTarget, 1e-6f);
        EXPECT_TRUE (c.applied (*target));
    }
}
