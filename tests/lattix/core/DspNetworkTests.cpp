#include "engine/foundation/complex_data/FilterDataObject.h"
#include "engine/foundation/variant/VariantBuffer.h"
#include "engine/modules/routing/GlobalRoutingManager.h"
#include "lattix/core/VoiceEventStack.h"
#include "tests/lattix/core/support/ScopedMessageRecorder.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/support/GrowthOfCost.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>
#include <limits>
#include <time.h>

using namespace lattix;
using nettest::makeNetwork;
using nettest::makeNode;

namespace
{
juce::ValueTree makeStoredNetwork()
{
    auto root = makeNode ("container.chain", "net", {
        makeNode ("core.gain", "gain"),
        makeNode ("container.chain", "inner", { makeNode ("core.gain", "gain2") }),
        makeNode ("container.soft_bypass", "soft") });

    // a macro parameter of the root driving the inner gain
    juce::ValueTree macro ("Parameter");
    macro.setProperty ("ID", "Volume", nullptr);
    macro.setProperty ("MinValue", 0.0, nullptr);
    macro.setProperty ("MaxValue", 10.0, nullptr);
    macro.setProperty ("Value", 5.0, nullptr);
    juce::ValueTree connections ("Connections");
    juce::ValueTree c ("Connection");
    c.setProperty ("NodeId", "gain2", nullptr);
    c.setProperty ("ParameterId", "Gain", nullptr);
    connections.addChild (c, -1, nullptr);
    macro.addChild (connections, -1, nullptr);
    juce::ValueTree parameters ("Parameters");
    parameters.addChild (macro, -1, nullptr);
    root.addChild (parameters, 0, nullptr);

    return makeNetwork ("net", root);
}

juce::String xmlOf (const juce::ValueTree& t)
{
    return t.toXmlString();
}
} // namespace

TEST (DspNetwork, StoredNetworkRestoresToTheSameTree)
{
    juce::ValueTree firstState ("Processor");

    {
        nettest::TestNetworkHolder holder;
        juce::ValueTree state ("Processor");
        juce::ValueTree list ("Networks");
        list.addChild (makeStoredNetwork(), -1, nullptr);
        state.addChild (list, -1, nullptr);

        holder.restoreNetworks (state);
        ASSERT_EQ (holder.getNumNetworks(), 1);
        holder.saveNetworks (firstState);
    }

    nettest::TestNetworkHolder holder2;
    holder2.restoreNetworks (firstState);
    juce::ValueTree secondState ("Processor");
    holder2.saveNetworks (secondState);

    EXPECT_EQ (xmlOf (firstState), xmlOf (secondState));

    // ids and order are the stored ones; defaults are written only where missing
    auto root = secondState.getChild (0).getChild (0).getChild (0);
    EXPECT_EQ (root["ID"].toString(), "net");
    auto nodes = root.getChildWithName ("Nodes");
    ASSERT_EQ (nodes.getNumChildren(), 3);
    EXPECT_EQ (nodes.getChild (0)["ID"].toString(), "gain");
    EXPECT_EQ (nodes.getChild (1)["ID"].toString(), "inner");
    EXPECT_EQ (nodes.getChild (2)["ID"].toString(), "soft");
    EXPECT_EQ (nodes.getChild (0)["Name"].toString(), "gain");
    EXPECT_EQ ((bool) nodes.getChild (0)["Bypassed"], false);
    EXPECT_EQ (secondState.getChild (0).getChild (0)["Version"].toString(), "0.0.0");
}

TEST (DspNetwork, NetworkDefaultsKeepStoredValues)
{
    auto tree = makeStoredNetwork();
    tree.setProperty ("Version", "2.1.0", nullptr);
    tree.getChild (0).setProperty ("Name", "Main", nullptr);

    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate (tree);

    EXPECT_EQ (n->getValueTree()["Version"].toString(), "2.1.0");
    EXPECT_EQ (n->getRootNode()->getValueTree()["Name"].toString(), "Main");
    EXPECT_EQ ((int) n->getValueTree()["CompileChannelAmount"], 2);
    EXPECT_TRUE (n->getHasTail());
}

TEST (DspNetwork, UndoRestoresTheTreeExactly)
{
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate (makeStoredNetwork());
    n->setUndoEnabled (true);
    auto* um = n->getUndoManager();
    ASSERT_NE (um, nullptr);

    const auto before = xmlOf (n->getValueTree());

    um->beginNewTransaction();
    n->createAndAdd ("core.gain", "", juce::var (n));
    n->findNodeById ("gain")->getParameterFromName ("Gain")->setValueSync (-24.0);
    n->findNodeById ("inner")->setParent (juce::var(), 0);   // detach a container
    n->findNodeById ("soft")->setNodeProperty ("Bypassed", true);

    EXPECT_NE (xmlOf (n->getValueTree()), before);

    while (n->undo())
        ;

    EXPECT_EQ (xmlOf (n->getValueTree()), before);
    EXPECT_FALSE (n->findNodeById ("soft")->isBypassed());
}

TEST (DspNetwork, CreateMakesIdsUniqueByCountingUp)
{
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate ("net");

    auto idOf = [] (const juce::var& v) { return dynamic_cast<NodeBase*> (v.getObject())->getId(); };

    EXPECT_EQ (idOf (n->create ("core.gain", "")), "gain");
    EXPECT_EQ (idOf (n->create ("core.gain", "")), "gain1");
    EXPECT_EQ (idOf (n->create ("core.gain", "")), "gain2");

    // the id of an existing node returns that node
    auto existing = n->create ("core.gain", "gain1");
    EXPECT_EQ (idOf (existing), "gain1");
    EXPECT_EQ (n->nodes.size(), 4);
}

TEST (DspNetwork, DuplicateStoredIdsLoadWithAFreshId)
{
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
        makeNode ("core.gain", "g"), makeNode ("core.gain", "g") })));

    auto nodes = n->getRootNode()->getValueTree().getChildWithName ("Nodes");
    EXPECT_EQ (nodes.getChild (0)["ID"].toString(), "g");
    EXPECT_EQ (nodes.getChild (1)["ID"].toString(), "g1");
}

namespace
{
/** The ids of the tree and every node tree inside it, depth first. */
void collectIds (const juce::ValueTree& node, juce::StringArray& ids)
{
    ids.add (node["ID"].toString());

    for (auto child : node.getChildWithName ("Nodes"))
        collectIds (child, ids);
}

/** A root chain of the given number of gains, all with one id or each with its own. */
juce::ValueTree makeFlatNetwork (int numNodes, bool sharedId)
{
    juce::ValueTree nodes ("Nodes");

    for (int i = 0; i < numNodes; ++i)
        nodes.addChild (makeNode ("core.gain", sharedId ? juce::String ("g") : "d" + juce::String (i)), -1, nullptr);

    auto root = makeNode ("container.chain", "net");
    root.addChild (nodes, -1, nullptr);
    return makeNetwork ("net", root);
}

double secondsToLoad (const juce::ValueTree& network)
{
    nettest::TestNetworkHolder holder;
    const auto start = orvo::testing::threadMilliseconds();
    auto* n = holder.getOrCreate (network);
    const auto seconds = (orvo::testing::threadMilliseconds() - start) * 0.001;
    EXPECT_NE (n->getRootNode(), nullptr);
    return seconds;
}
} // namespace

TEST (DspNetwork, SharedStoredIdsBecomeTheSameUniqueIdsAsEver)
{
    // ids that collide with each other, with the root, with counted-up ids and across nesting
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
        makeNode ("core.gain", "g"), makeNode ("core.gain", "g"), makeNode ("core.gain", "g2"),
        makeNode ("core.gain", "g"), makeNode ("core.gain", "g1"), makeNode ("core.gain", "net"),
        makeNode ("container.chain", "g", { makeNode ("core.gain", "g"), makeNode ("core.gain", "g9"), makeNode ("core.gain", "g9") }),
        makeNode ("core.gain", "gain7"), makeNode ("core.gain", "gain7"), makeNode ("core.gain", "G"),
        makeNode ("core.gain", ""), makeNode ("core.gain", ""), makeNode ("core.gain", "x-3"), makeNode ("core.gain", "x-3") })));

    juce::StringArray ids;
    collectIds (n->getRootNode()->getValueTree(), ids);
    EXPECT_EQ (ids.joinIntoString (" "), "net g g1 g2 g3 g4 net g6 g5 g9 g10 gain7 gain8 G   x-3 x-2");
}

// Stored ids are outside bytes: shared ids whose trailing number is the largest int, past
// int, the smallest int or written as an exponent each become distinct ids, without a number
// stepping past int on the way (the sanitizer tree checks that).
TEST (DspNetwork, SharedStoredIdsWithNumbersAtAndPastIntsEndsBecomeDistinct)
{
    auto root = makeNode ("container.chain", "net", { makeNode ("core.gain", "g2147483647") });
    auto children = root.getChildWithName ("Nodes");

    for (const auto* id : { "g2147483647", "g2147483647", "g99999999999", "g99999999999", "g-2147483648", "g-2147483648",
                            "g1e400", "g1e400", "g4294967296", "g4294967296", "g-99999999999", "g-99999999999" })
        children.addChild (makeNode ("core.gain", id), -1, nullptr);

    const auto numChildren = children.getNumChildren();
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate (makeNetwork ("net", root));
    ASSERT_NE (n, nullptr);

    juce::StringArray ids;
    collectIds (n->getRootNode()->getValueTree(), ids);
    ASSERT_EQ (ids.size(), 1 + numChildren);

    juce::StringArray distinct (ids);
    distinct.removeDuplicates (false);
    EXPECT_EQ (distinct.size(), ids.size()) << ids.joinIntoString (" ");
}

TEST (DspNetwork, ManyNodesSharingOneStoredIdLoadAboutAsFastAsDistinctOnes)
{
    // 800 keeps a debug build quick; the cubic search took five times the distinct load there
    constexpr int numNodes = 800;
    const auto distinct = secondsToLoad (makeFlatNetwork (numNodes, false));
    const auto shared = secondsToLoad (makeFlatNetwork (numNodes, true));

    // the search for a free id once went through every candidate and every node for each
    EXPECT_LT (shared, 2.0 * distinct + 1.0) << "distinct " << distinct << " s, shared " << shared << " s";
}

namespace
{
/** The processor time this thread has used, in seconds: unlike the wall clock it does not grow
    while the machine's other work keeps the thread waiting.
*/
double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

/** The thread time that one load and teardown of the network takes, in seconds. */
double loadAndTeardown (const juce::ValueTree& network)
{
    const auto copy = network.createCopy();
    const auto start = threadSeconds();

    {
        nettest::TestNetworkHolder holder;
        EXPECT_NE (holder.getOrCreate (copy)->getRootNode(), nullptr);
    }

    return threadSeconds() - start;
}
} // namespace

// Eight times the nodes take about eight times as long to load and tear down, with one shared
// id as with distinct ones; the bound leaves room for caches and a busy machine, not for the 64
// times a quadratic step costs. The time counted is the thread's own, so a machine busy with other
// work while only the large network loads does not stretch one side of the ratio. Each node's parameters once listened on the whole tree, every new node
// looked its id and its tree up by walking the node list, and every parameter leaving walked
// the network's list of them.
TEST (DspNetworkTiming, LoadingTimeGrowsLinearlyWithTheNumberOfNodes)
{
    for (const auto sharedId : { false, true })
    {
        const auto smallNetwork = makeFlatNetwork (400, sharedId);
        const auto largeNetwork = makeFlatNetwork (3200, sharedId);
        auto small = std::numeric_limits<double>::max();
        auto large = small;

        // taken in turns, so that a spell of a busy machine meets both sizes
        for (int run = 0; run < 3; ++run)
        {
            small = juce::jmin (small, loadAndTeardown (smallNetwork));
            large = juce::jmin (large, loadAndTeardown (largeNetwork));
        }

        EXPECT_LT (large, 24.0 * small) << (sharedId ? "shared" : "distinct") << ": 400 nodes " << small << " s, 3200 nodes " << large << " s";
    }
}

namespace
{
/** The ids the loaded network gives stored ids, worked out from the rule alone: the nodes
    are made children first; an id that an earlier node has keeps its base and takes the first
    number past its own that no earlier node has. The root's id is free while the root is
    being made, and empty ids stay empty.
*/
juce::StringArray expectedIds (const juce::StringArray& storedChildIds)
{
    juce::StringArray made;

    for (const auto& stored : storedChildIds)
    {
        auto id = stored;

        if (id.isNotEmpty() && id != "net" && made.contains (id))
        {
            const auto n = id.getTrailingIntValue();
            const auto base = n != 0 ? id.dropLastCharacters (juce::String (n).length()) : id;

            for (int i = n + 1;; ++i)
                if (! made.contains (base + juce::String (i)))
                {
                    id = base + juce::String (i);
                    break;
                }
        }

        made.add (id);
    }

    return made;
}
} // namespace

// Random lists of ids from a small pool, so that bases, numbers past them and repeats meet in
// every order, load as the rule above says; a node made one by one afterwards counts on.
TEST (DspNetwork, StoredIdsInAnyMixBecomeTheIdsTheRuleGives)
{
    const juce::StringArray pool { "g", "g", "g1", "g2", "g3", "g10", "g9", "h", "h1", "", "net", "x-1", "g007" };
    juce::Random random (82);

    for (int round = 0; round < 40; ++round)
    {
        juce::StringArray stored;
        auto root = makeNode ("container.chain", "net");
        juce::ValueTree children ("Nodes");

        for (int i = 0, num = 1 + random.nextInt (30); i < num; ++i)
        {
            stored.add (pool[random.nextInt (pool.size())]);
            children.addChild (makeNode ("core.gain", stored[i]), -1, nullptr);
        }

        root.addChild (children, -1, nullptr);
        nettest::TestNetworkHolder holder;
        auto* n = holder.getOrCreate (makeNetwork ("net", root));
        ASSERT_NE (n->getRootNode(), nullptr);

        juce::StringArray ids;

        for (auto c : n->getRootNode()->getValueTree().getChildWithName ("Nodes"))
            ids.add (c["ID"].toString());

        const auto expected = expectedIds (stored);
        ASSERT_EQ (ids.joinIntoString (" "), expected.joinIntoString (" ")) << "stored: " << stored.joinIntoString (" ");

        // after the load a search walks the nodes as they are, the root now among them
        DspNetwork::UsedIds used;
        auto nextG = juce::String ("g");

        for (int i = 1; expected.contains (nextG); ++i)
            nextG = "g" + juce::String (i);

        EXPECT_EQ (n->makeUniqueId ("g", used), nextG);
        EXPECT_EQ (n->makeUniqueId ("net", used), "net1");
    }
}

TEST (DspNetwork, NodesMadeInsideAHolderScopeGoToThatHolderUntilItEnds)
{
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate ("net");
    const auto nodesBefore = n->nodes.size();

    NodeBase::Holder preview;

    {
        DspNetwork::CurrentHolderScope scope (*n, &preview);
        EXPECT_EQ (n->getCurrentNodeHolder(), &preview);

        auto made = n->create ("core.gain", "browsed");
        ASSERT_NE (made.getObject(), nullptr);

        EXPECT_EQ (preview.nodes.size(), 1);
        EXPECT_EQ (n->nodes.size(), nodesBefore) << "the network's own list is untouched";
        EXPECT_EQ (n->get ("browsed").getObject(), made.getObject()) << "lookups search the current holder";
        EXPECT_EQ (n->findNodeForTree (dynamic_cast<NodeBase*> (made.getObject())->getValueTree(), false),
                   made.getObject());

        {
            // a scope given the network itself makes the network current again, then restores
            DspNetwork::CurrentHolderScope inner (*n, n);
            EXPECT_EQ (n->getCurrentNodeHolder(), n);
            EXPECT_EQ (n->get ("browsed").getObject(), nullptr);
        }

        EXPECT_EQ (n->getCurrentNodeHolder(), &preview);
    }

    EXPECT_EQ (n->getCurrentNodeHolder(), n);
    EXPECT_EQ (n->get ("browsed").getObject(), nullptr);
}

TEST (DspNetwork, ATreeLookedUpWithCreationInsideAHolderScopeGetsItsNodeThere)
{
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate ("net");
    const auto nodesBefore = n->nodes.size();
    auto tree = nettest::makeNode ("core.gain", "shown");

    // the network itself creates nothing for a lookup
    EXPECT_EQ (n->findNodeForTree (tree, true), nullptr);
    EXPECT_EQ (n->nodes.size(), nodesBefore);

    NodeBase::Holder preview;
    DspNetwork::CurrentHolderScope scope (*n, &preview);

    EXPECT_EQ (n->findNodeForTree (tree, false), nullptr);
    EXPECT_TRUE (preview.nodes.isEmpty());

    auto* made = n->findNodeForTree (tree, true);
    ASSERT_NE (made, nullptr);
    EXPECT_EQ (made->getValueTree(), tree);
    EXPECT_TRUE (preview.nodes.contains (made));
    EXPECT_EQ (n->nodes.size(), nodesBefore) << "the network's own list is untouched";
    EXPECT_EQ (n->findNodeForTree (tree, true), made) << "found again, not made twice";
}

TEST (DspNetwork, AGivenExternalDataHolderReplacesTheProcessorAsDataSource)
{
    struct NoData  : public kurn::ExternalDataHolder
    {
        int getNumDataObjects (kurn::ExternalData::DataType) const override   { return 0; }
        orvo::Table* getTable (int) override                                { return nullptr; }
        orvo::SliderPackData* getSliderPack (int) override                  { return nullptr; }
        orvo::MultiChannelAudioBuffer* getAudioFile (int) override          { return nullptr; }
        orvo::FilterDataObject* getFilterData (int) override                { return nullptr; }
        orvo::SimpleRingBuffer* getDisplayBuffer (int) override             { return nullptr; }
    };

    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate ("net");
    const auto* fromProcessor = n->getExternalDataHolder();
    EXPECT_EQ (fromProcessor, dynamic_cast<kurn::ExternalDataHolder*> (static_cast<NetworkHolder*> (&holder)));

    {
        NoData other;
        n->setExternalDataHolder (&other);
        EXPECT_EQ (n->getExternalDataHolder(), &other);
    }

    EXPECT_EQ (n->getExternalDataHolder(), fromProcessor) << "a holder that is gone falls back to the processor";
}

TEST (DspNetwork, GetWithTheNetworkIdGivesTheRoot)
{
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "other")));

    EXPECT_EQ (n->get ("net").getObject(), n->getRootNode());
    EXPECT_EQ (n->getCachedIndex ("nothing"), 0);
    EXPECT_EQ (n->getAssignedValue (n->getCachedIndex ("other")).getObject(), n->getRootNode());
}

TEST (DspNetwork, UnknownFactoryPathIsSkippedAndTheParentBuilt)
{
    nettest::ScopedMessageRecorder messages;
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
        makeNode ("nowhere.thing", "x"), makeNode ("core.gain", "g") })));

    auto* root = dynamic_cast<NodeContainer*> (n->getRootNode());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getNodeList().size(), 1);
    EXPECT_EQ (root->getNodeList()[0]->getId(), "g");

    // loading on the message thread tells the user which node of which container failed
    ASSERT_EQ (messages.shown.size(), 1);
    EXPECT_EQ (messages.shown[0], "Error|Error at node `net`:  \n> Can't create node with factory path `nowhere.thing`");
    EXPECT_EQ (orvo::MessageWithIcon::getTypeOfLastAnsweredWindow(), (int) orvo::MessageWithIcon::Error);
}

// The error window of a node that can't be built runs a message loop in the middle of the load,
// where anything on the message thread may rename a node built already: the nodes after it take
// ids as the names are now, the new name taken and the old one free.
TEST (DspNetwork, ANodeRenamedWhileTheLoadShowsAnErrorCountsByItsNewId)
{
    auto first = makeNode ("core.gain", "a");
    nettest::ScopedMessageRecorder messages;

    orvo::MessageWithIcon::setAnswerProvider ([&] (auto, const juce::String&, const juce::String&)
    {
        first.setProperty ("ID", "c", nullptr);
        return juce::var();
    });

    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
        first, makeNode ("nowhere.thing", "x"), makeNode ("core.gain", "c"), makeNode ("core.gain", "a") })));

    auto* root = dynamic_cast<NodeContainer*> (n->getRootNode());
    ASSERT_NE (root, nullptr);

    juce::StringArray ids;

    for (auto& child : root->getNodeList())
        ids.add (child->getValueTree()["ID"].toString());

    EXPECT_EQ (ids.joinIntoString (" "), "c c1 a");
    EXPECT_EQ (n->get ("c").getObject(), root->getNodeList()[0].get());
}

TEST (DspNetwork, RootThatCannotBeBuiltLeavesANetworkWithoutRoot)
{
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate (makeNetwork ("net", makeNode ("nowhere.thing", "net")));

    EXPECT_EQ (n->getRootNode(), nullptr);
    n->setChannelCount (2);
    n->prepareToPlay (44100.0, 64);
    EXPECT_TRUE (n->isPrepared());

    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    n->process (b, nullptr, 0);
}

namespace
{
/** A script processor on a controller, whose networks look for the controller's routing manager. */
class RoutingControllerHolder  : public nettest::TestNetworkHolder
{
public:
    explicit RoutingControllerHolder (orvo::MainController* m) : mc (m) {}
    orvo::MainController* getMainControllerForScripts() override    { return mc; }

    orvo::MainController* mc;
};
} // namespace

// The routing manager a script makes after the network is found by the next run of the late
// initialisers (a preparation runs them), not before; the tempo syncer carries it to the nodes.
TEST (DspNetwork, TheRoutingManagerMadeLaterIsTakenAtTheNextLateInitialiserRun)
{
    orvo::testing::TestMainController mc;
    RoutingControllerHolder holder (&mc);
    auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net")));
    ASSERT_NE (network, nullptr);

    network->prepareToPlay (44100.0, 512);
    EXPECT_EQ (network->getRoutingManagerData(), nullptr);
    EXPECT_EQ (network->getTempoSyncer().getRoutingManager(), nullptr);

    auto manager = routing::GlobalRoutingManager::getOrCreate (&mc);
    EXPECT_EQ (network->getRoutingManagerData(), nullptr);

    network->prepareToPlay (44100.0, 512);
    EXPECT_EQ (network->getRoutingManagerData(), manager.get());
    EXPECT_EQ (network->getTempoSyncer().getRoutingManager(), manager.get());

    // once found, the initialiser is done: a manager swapped in later is not taken
    routing::GlobalRoutingManager::Ptr other (new routing::GlobalRoutingManager());
    mc.setGlobalRoutingManager (other.get());
    network->runLateInitialisers();
    EXPECT_EQ (network->getRoutingManagerData(), manager.get());

    mc.setGlobalRoutingManager (nullptr);
}

TEST (DspNetwork, StaysUnpreparedUntilItHasChannels)
{
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate ("net");

    n->prepareToPlay (44100.0, 512);
    EXPECT_FALSE (n->isPrepared());

    n->setChannelCount (2);
    EXPECT_TRUE (n->isPrepared());
}

namespace
{
struct ProcessingFixture  : public ::testing::Test
{
    ProcessingFixture()
    {
        auto tree = makeNetwork ("net", makeNode ("container.chain", "net", { makeNode ("core.gain", "g") }));
        network = holder.getOrCreate (tree);
        network->setChannelCount (1);
        network->prepareToPlay (44100.0, 16);
        gain = network->findNodeById ("g");
        gain->getParameterFromName ("Smoothing")->setValueSync (0.0);   // at once
        gain->getParameterFromName ("Gain")->setValueSync (-100.0);   // silence
        buffer.setSize (1, 16);
    }

    bool processedBlock()
    {
        for (int i = 0; i < 16; ++i)
            buffer.setSample (0, i, 1.0f);

        network->process (buffer, nullptr, 0);
        return buffer.getSample (0, 0) == 0.0f;
    }

    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
    NodeBase* gain = nullptr;
    juce::AudioBuffer<float> buffer;
};
} // namespace

TEST_F (ProcessingFixture, NetworkWithAnErrorDoesNotProcess)
{
    EXPECT_TRUE (processedBlock());

    network->getErrorHandler().addError (gain, Error { Error::SampleRateMismatch, 1, 2 });
    EXPECT_FALSE (processedBlock());

    network->getErrorHandler().removeError (gain);
    EXPECT_TRUE (processedBlock());
}

TEST_F (ProcessingFixture, BlockIsSkippedWhileAnotherThreadWrites)
{
    std::atomic<bool> locked { false }, release { false };

    std::thread writer ([&]
    {
        orvo::SpinReadWriteLock::ScopedWriteLock sl (holder.getConnectionLock());
        locked = true;

        while (! release)
            std::this_thread::yield();
    });

    while (! locked)
        std::this_thread::yield();

    EXPECT_FALSE (processedBlock());
    release = true;
    writer.join();

    EXPECT_TRUE (processedBlock());
}

TEST_F (ProcessingFixture, WriterThreadItselfMayProcess)
{
    orvo::SpinReadWriteLock::ScopedWriteLock sl (holder.getConnectionLock());
    EXPECT_TRUE (processedBlock());
}

// The script call "processBlock": an array of buffers, one per channel, processed in place
// through a gain at -6 dB; what a script gets wrong leaves the buffers as they were.
TEST (DspNetwork, ScriptProcessBlockProcessesTheBuffersInPlace)
{
    const float half = juce::Decibels::decibelsToGain (-6.0f);

    struct Case { const char* name; juce::Array<int> sizes; bool appendNumber; juce::Array<float> expectedFirstSamples; };

    const Case cases[] = {
        { "two channels",                    { 16, 16 },     false, { half, half } },
        { "one channel",                     { 16 },         false, { half } },
        { "shorter block",                   { 5, 5 },       false, { half, half } },
        { "a buffer of another size is left", { 16, 8 },     false, { half, 1.0f } },
        { "a number in the list is skipped", { 16 },         true,  { half } },
        { "larger than prepared is skipped", { 17, 17 },     false, { 1.0f, 1.0f } },
        { "more channels than prepared",     { 16, 16, 16 }, false, { 1.0f, 1.0f, 1.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        nettest::TestNetworkHolder holder;
        auto* n = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", { makeNode ("core.gain", "g") })));
        n->setChannelCount (2);
        n->prepareToPlay (44100.0, 16);
        n->findNodeById ("g")->getParameterFromName ("Smoothing")->setValueSync (0.0);   // at once
        n->findNodeById ("g")->getParameterFromName ("Gain")->setValueSync (-6.0);

        juce::Array<juce::var> list;

        for (auto size : c.sizes)
        {
            auto* b = new juce::VariantBuffer (size);
            *b << 1.0f;
            list.add (juce::var (b));
        }

        if (c.appendNumber)
            list.add (3);

        int slot = -1, numArgs = -1;
        ASSERT_TRUE (n->findFunction ("processBlock", slot, numArgs));
        juce::var args[] = { juce::var (list) };
        n->callFunction (slot, args, 1);

        for (int i = 0; i < c.expectedFirstSamples.size(); ++i)
        {
            auto* b = juce::VariantBuffer::getBuffer (list[i]);
            EXPECT_NEAR ((float) b->getSample (0), c.expectedFirstSamples[i], 1.0e-4f) << "channel " << i;
            EXPECT_NEAR ((float) b->getSample (b->size - 1), c.expectedFirstSamples[i], 1.0e-4f) << "channel " << i;
        }
    }
}

TEST (DspNetwork, ScriptProcessBlockTreatsAClearedBufferAsSilence)
{
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", { makeNode ("core.gain", "g") })));
    n->setChannelCount (1);
    n->prepareToPlay (44100.0, 16);

    // memory that holds samples while the buffer says it is clear
    float memory[16];
    std::fill (std::begin (memory), std::end (memory), 1.0f);
    juce::VariantBuffer::Ptr b (new juce::VariantBuffer (memory, 16));
    b->buffer.clear();
    std::fill (std::begin (memory), std::end (memory), 1.0f);

    n->processScriptBuffers (juce::Array<juce::var> { juce::var (b.get()) });

    EXPECT_FALSE (b->buffer.hasBeenCleared());
    EXPECT_EQ (memory[0], 0.0f);
    EXPECT_EQ (memory[15], 0.0f);
}

TEST (DspNetwork, NodeRemovedFromTheTreeStaysUntilCleared)
{
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", { makeNode ("core.gain", "g") })));
    auto* g = n->findNodeById ("g");

    g->setParent (juce::var(), -1);
    EXPECT_EQ (n->findNodeById ("g"), g);

    n->clear (false, true);
    EXPECT_EQ (n->findNodeById ("g"), nullptr);
}

TEST (DspNetwork, ClearLetsTheProcessorsFilterDataDropTheFiltersThatAreGone)
{
    /** A processor that holds one filter data object for its networks. */
    struct FilterDataProcessor  : public nettest::TestNetworkHolder,
                                  public kurn::ExternalDataHolder
    {
        int getNumDataObjects (kurn::ExternalData::DataType t) const override
        {
            return t == kurn::ExternalData::DataType::FilterCoefficients ? 1 : 0;
        }

        orvo::Table* getTable (int) override                                { return nullptr; }
        orvo::SliderPackData* getSliderPack (int) override                  { return nullptr; }
        orvo::MultiChannelAudioBuffer* getAudioFile (int) override          { return nullptr; }
        orvo::FilterDataObject* getFilterData (int i) override              { return i == 0 ? filterData.get() : nullptr; }
        orvo::SimpleRingBuffer* getDisplayBuffer (int) override             { return nullptr; }

        orvo::FilterDataObject::Ptr filterData { new orvo::FilterDataObject() };
    };

    FilterDataProcessor processor;
    auto* n = processor.getOrCreate ("net");
    auto* filterData = processor.filterData.get();

    orvo::FilterDataObject::Broadcaster staying;

    {
        orvo::FilterDataObject::Broadcaster gone;
        ASSERT_TRUE (orvo::FilterDataObject::addFilterSource (&staying, filterData));
        ASSERT_TRUE (orvo::FilterDataObject::addFilterSource (&gone, filterData));
    }

    ASSERT_EQ (filterData->getNumFilters(), 2);

    n->clear (false, false);
    EXPECT_EQ (filterData->getNumFilters(), 1);
}

TEST (DspNetwork, CreateFromJSONBuildsNestedNodes)
{
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate ("net");

    auto json = juce::JSON::parse (R"({"FactoryPath": "container.chain", "ID": "c", "Nodes": [
                                         {"FactoryPath": "core.gain", "ID": "a"}, {"FactoryPath": "core.gain", "ID": "b"}]})");
    auto r = n->createFromJSON (json, juce::var (n));
    ASSERT_TRUE (r.isObject());

    auto nodes = n->findNodeById ("c")->getValueTree().getChildWithName ("Nodes");
    ASSERT_EQ (nodes.getNumChildren(), 2);
    EXPECT_EQ (nodes.getChild (1)["ID"].toString(), "b");

    auto bad = juce::JSON::parse (R"({"FactoryPath": "container.chain", "ID": "d", "Nodes": [{"FactoryPath": "no.such", "ID": "x"}]})");
    EXPECT_TRUE (n->createFromJSON (bad, juce::var (n)).isUndefined());
    EXPECT_NE (n->findNodeById ("d"), nullptr);
    EXPECT_FALSE ((bool) n->createFromJSON (juce::var (3), juce::var (n)));
}

TEST (DspNetwork, DeepNestingIsBuiltOnlyToTheNestingLimit)
{
    const nettest::ScopedMessageRecorder messages;   // the level past the limit is reported
    auto chainOfDepth = [] (int depth)
    {
        // built from the top down: JUCE tells every descendant of a tree that gains a parent,
        // so building bottom-up grows with the square of the depth
        auto top = makeNode ("container.chain", "c0");
        auto deepest = top;

        for (int i = 1; i < depth; ++i)
        {
            auto child = makeNode ("container.chain", "c" + juce::String (i));
            deepest.getOrCreateChildWithName ("Nodes", nullptr).addChild (child, -1, nullptr);
            deepest = child;
        }

        return makeNetwork ("net", makeNode ("container.chain", "net", { top }));
    };

    nettest::TestNetworkHolder holder;

    // 100 nested containers: a tree of about 200 levels, built down to the nesting limit
    auto* n = holder.getOrCreate (chainOfDepth (100));
    EXPECT_EQ (n->nodes.size(), DspNetwork::maxNestingDepth);
    n->setChannelCount (2);
    n->prepareToPlay (44100.0, 64);

    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    n->process (b, nullptr, 0);

    // 1000 nested containers are past what the network takes at all
    auto* tooDeep = holder.getOrCreate (chainOfDepth (1000).setProperty ("ID", "deep", nullptr));
    EXPECT_EQ (tooDeep->getRootNode(), nullptr);
    tooDeep->setChannelCount (2);
    tooDeep->prepareToPlay (44100.0, 64);
    tooDeep->process (b, nullptr, 0);
}

TEST (DspNetwork, BlockSizesFromScriptsAreBoundedBeforeAnythingIsMade)
{
    // "prepareToPlay" is a script call: its block size is whatever a script passes
    struct Case { double blockSize; int expected; };

    const Case cases[] = { { 512.0, 512 },
                           { (double) DspNetwork::maxBlockSize, DspNetwork::maxBlockSize },
                           { 1.0e9, DspNetwork::maxBlockSize },
                           { 1.0e300, DspNetwork::maxBlockSize },
                           { std::numeric_limits<double>::infinity(), DspNetwork::maxBlockSize },
                           { std::numeric_limits<double>::quiet_NaN(), 1 },
                           { -5.0, 1 } };

    for (const auto& c : cases)
    {
        nettest::TestNetworkHolder holder;
        auto* n = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
            makeNode ("container.split", "split", { makeNode ("core.gain", "a"), makeNode ("core.gain", "b") }) })));

        n->setChannelCount (2);
        n->prepareToPlay (44100.0, c.blockSize);
        EXPECT_EQ (n->getCurrentSpecs().blockSize, c.expected) << "block size " << c.blockSize;

        juce::AudioBuffer<float> b (2, 64);
        b.clear();
        n->process (b, nullptr, 0);
    }
}

TEST (DspNetwork, NetworksNestedToTheLimitRunOnASmallAudioThreadStack)
{
    // hosts choose the audio thread's stack; every container kind nested to the nesting limit
    // is built, prepared, processed, reset and released on a 256 KB stack
    const char* const kinds[] = { "container.split", "container.multi", "container.chain", "container.sidechain",
                                  "container.soft_bypass", "container.fix32_block", "container.repitch",
                                  "container.no_midi", "container.branch", "container.dynamic_blocksize" };

    struct Work  : public juce::Thread
    {
        explicit Work (juce::ValueTree t) : juce::Thread ("small stack", 256 * 1024), tree (t) {}

        void run() override
        {
            nettest::TestNetworkHolder holder;
            auto* n = holder.getOrCreate (tree);
            n->setChannelCount (2);
            n->prepareToPlay (44100.0, 512);
            juce::AudioBuffer<float> b (2, 512);
            b.clear();

            for (int i = 0; i < 4; ++i)
                n->process (b, nullptr, 0);

            n->reset();
            builtNodes = n->nodes.size();
            holder.clearAllNetworks();
            done = true;
        }

        juce::ValueTree tree;
        int builtNodes = 0;
        std::atomic<bool> done { false };
    };

    auto top = makeNode ("container.chain", "c0");
    auto deepest = top;

    for (int i = 1; i < DspNetwork::maxNestingDepth + 10; ++i)
    {
        auto child = makeNode (kinds[i % (int) std::size (kinds)], "c" + juce::String (i));
        deepest.getOrCreateChildWithName ("Nodes", nullptr).addChild (child, -1, nullptr);
        deepest = child;
    }

    Work w (makeNetwork ("net", makeNode ("container.chain", "net", { top })));
    w.startThread();
    ASSERT_TRUE (w.waitForThreadToExit (60000));
    EXPECT_TRUE (w.done.load());
    EXPECT_EQ (w.builtNodes, DspNetwork::maxNestingDepth);
}

TEST (DspNetwork, EveryContainerKindRoundTripsAndUndoesExactly)
{
    const char* const kinds[] = { "container.chain", "container.split", "container.multi", "container.modchain",
                                  "container.midichain", "container.frame1_block", "container.frame2_block",
                                  "container.framex_block", "container.oversample2x", "container.oversample",
                                  "container.fix32_block", "container.fix_blockx", "container.dynamic_blocksize",
                                  "container.offline", "container.repitch", "container.clone", "container.no_midi",
                                  "container.soft_bypass", "container.sidechain", "container.branch" };

    for (auto* kind : kinds)
    {
        juce::ValueTree firstState ("Processor");

        {
            nettest::TestNetworkHolder holder;
            auto* n = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
                makeNode (kind, "c", { makeNode ("container.chain", "inner", { makeNode ("core.gain", "g") }) }) })));
            n->setChannelCount (2);
            n->prepareToPlay (44100.0, 512);
            holder.saveNetworks (firstState);
        }

        nettest::TestNetworkHolder holder2;
        holder2.restoreNetworks (firstState);
        ASSERT_EQ (holder2.getNumNetworks(), 1) << kind;
        auto* n = holder2.getNetwork (0);
        n->setChannelCount (2);
        n->prepareToPlay (44100.0, 512);

        juce::ValueTree secondState ("Processor");
        holder2.saveNetworks (secondState);
        EXPECT_EQ (xmlOf (firstState), xmlOf (secondState)) << kind;

        // adding another container of the kind and undoing it gives the stored tree back
        n->setUndoEnabled (true);
        n->getUndoManager()->beginNewTransaction();
        const auto before = xmlOf (n->getValueTree());
        n->createAndAdd (kind, "", juce::var (n->getRootNode()));
        EXPECT_NE (xmlOf (n->getValueTree()), before) << kind;

        while (n->undo())
            ;

        EXPECT_EQ (xmlOf (n->getValueTree()), before) << kind;
    }
}

TEST (DspNetwork, EventsAndVoiceStartsStayOutOfTheTreeWhileAnotherThreadEditsIt)
{
    // the child lists an event walks are rebuilt under the holder's write lock
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net")));
    auto* recorder = nettest::addRecorder (*n, *dynamic_cast<NodeContainer*> (n->getRootNode()), "r");
    n->setChannelCount (1);
    n->prepareToPlay (44100.0, 16);

    const auto resetsBefore = recorder->numResets;
    std::atomic<bool> locked { false }, release { false };

    std::thread writer ([&]
    {
        orvo::SpinReadWriteLock::ScopedWriteLock sl (holder.getConnectionLock());
        locked = true;

        while (! release)
            std::this_thread::yield();
    });

    while (! locked)
        std::this_thread::yield();

    orvo::OrvoEvent e (orvo::OrvoEvent::Type::NoteOn, 60, 100, 1);
    n->handleOrvoEvent (e);
    VoiceEventStack voices;
    voices.startVoice (*n, 0, e);

    EXPECT_TRUE (recorder->eventPositions.empty());
    EXPECT_EQ (recorder->numResets, resetsBefore);

    release = true;
    writer.join();

    n->handleOrvoEvent (e);
    voices.startVoice (*n, 1, e);
    EXPECT_EQ (recorder->eventPositions.size(), 2u);
    EXPECT_EQ (recorder->numResets, resetsBefore + 1);
}

TEST (DspNetwork, EventsWhileNodesComeAndGoConcurrency)
{
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
        makeNode ("container.split", "split", { makeNode ("core.gain", "a") }) })));
    n->setChannelCount (2);
    n->prepareToPlay (44100.0, 64);
    std::atomic<bool> running { true };

    std::thread audio ([&]
    {
        VoiceEventStack voices;

        for (int i = 0; running.load(); ++i)
        {
            orvo::OrvoEvent e (orvo::OrvoEvent::Type::NoteOn, 60, 100, 1);
            n->handleOrvoEvent (e);
            voices.startVoice (*n, i % 8, e);
            voices.reset (i % 8);
        }
    });

    auto* split = n->findNodeById ("split");

    for (int i = 0; i < 300; ++i)
    {
        for (int k = 0; k < 8; ++k)
            n->createAndAdd ("core.gain", "", juce::var (split));

        n->clear (true, true);
        n->createAndAdd ("container.split", "split", juce::var (n->getRootNode()));
        split = n->findNodeById ("split");
    }

    running = false;
    audio.join();
}

// Hostile stored ids: a zero or leading zeros after the base, empty ids, letters past ASCII, and a
// number one below int's end whose next step would pass it: shared ones take the ids listed.
TEST (DspNetwork, HostileSharedStoredIdsTakeTheListedIds)
{
    const auto u = [] (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); };

    struct Case { juce::StringArray stored, expected; };

    const Case cases[] = {
        { { "x0", "x0", "x0" }, { "x0", "x01", "x02" } },
        { { "x01", "x01", "x0", "x0" }, { "x01", "x02", "x0", "x03" } },
        { { "", "", "" }, { "", "", "" } },
        { { u ("g\xc3\xa4in"), u ("g\xc3\xa4in"), u ("\xc3\xbc" "1"), u ("\xc3\xbc" "1"), u ("\xe6\x97\xa5"), u ("\xe6\x97\xa5") },
          { u ("g\xc3\xa4in"), u ("g\xc3\xa4in1"), u ("\xc3\xbc" "1"), u ("\xc3\xbc" "2"), u ("\xe6\x97\xa5"), u ("\xe6\x97\xa5" "1") } },
        // past int's end the number counts no more: the whole id is the base
        { { "y2147483646", "y2147483646", "y2147483646" }, { "y2147483646", "y2147483647", "y21474836461" } },
        { { "z2147483647", "z2147483647" }, { "z2147483647", "z21474836471" } },
    };

    for (const auto& c : cases)
    {
        auto root = makeNode ("container.chain", "net");
        juce::ValueTree children ("Nodes");

        for (const auto& id : c.stored)
            children.addChild (makeNode ("core.gain", id), -1, nullptr);

        root.addChild (children, -1, nullptr);
        nettest::TestNetworkHolder holder;
        auto* n = holder.getOrCreate (makeNetwork ("net", root));
        ASSERT_NE (n->getRootNode(), nullptr);

        juce::StringArray ids;

        for (auto child : n->getRootNode()->getValueTree().getChildWithName ("Nodes"))
            ids.add (child["ID"].toString());

        EXPECT_EQ (ids, c.expected) << "stored: " << c.stored.joinIntoString (",") << " made: " << ids.joinIntoString (",");
    }
}
