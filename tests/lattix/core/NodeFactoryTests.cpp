/*
 * Checks how a factory path such as "core.gain" is turned into a node, in which order a network
 * lists its factories, and how a factory chooses between the mono and the poly form of a node. The
 * first two tests go through a network's own factories, while the last one asks a local factory
 * directly.
 */
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/core/GainNode.h"
#include "lattix/core/containers/ChainNode.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

using namespace lattix;

TEST (NodeFactory, PathsResolveOnlyWithAFactoryAndANodePart)
{
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate ("net");

    struct Case { const char* path; bool creates; };
    // The refused paths fail in different ways: a part is absent, the case differs ("Core"), there
    // is a third part, or the node belongs to another factory, as with "container.gain".
    const Case cases[] = {
        { "core.gain", true }, { "container.chain", true }, { "container.soft_bypass", true },
        { "core", false }, { "core.", false }, { "Core.gain", false }, { "core.gain.x", false },
        { "", false }, { ".gain", false }, { "container.gain", false },
    };

    int i = 0;

    for (auto& c : cases)
    {
        juce::ValueTree t ("Node");
        t.setProperty ("FactoryPath", c.path, nullptr);
        // Gives the trees the ids "n0" to "n9", so no case can fail because an earlier one took
        // its id.
        t.setProperty ("ID", "n" + juce::String (i++), nullptr);
        EXPECT_EQ (n->createFromValueTree (false, t) != nullptr, c.creates) << c.path;
    }
}

TEST (NodeFactory, NetworkListsItsFactoriesInInstallationOrder)
{
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate ("net");

    EXPECT_EQ (n->getFactoryIdsWithNodes(), juce::StringArray ({ "container", "core", "routing" }));

    auto paths = n->getAllModuleIds();
    EXPECT_EQ (paths[0], "container.chain");
    EXPECT_TRUE (paths.contains ("container.modchain"));
    EXPECT_TRUE (paths.contains ("core.gain"));
    EXPECT_TRUE (paths.contains ("routing.global_cable"));
    EXPECT_EQ (paths.indexOf ("container.chain"), 0);
}

TEST (NodeFactory, PolyListIsAskedFirstInAPolyphonicNetwork)
{
    // the gain's two voice forms under another id
    struct Mono { static juce::Identifier getStaticId() { return "x"; }
        static NodeBase* createNode (DspNetwork* n, juce::ValueTree d) { return InterpretedNode::createNode<core::gain<1>> (n, d); } };

    struct Poly { static juce::Identifier getStaticId() { return "x"; }
        static NodeBase* createNode (DspNetwork* n, juce::ValueTree d) { return InterpretedNode::createNode<core::gain<256>> (n, d); } };

    struct TestFactory  : public NodeFactory
    {
        explicit TestFactory (DspNetwork* n) : NodeFactory (n) { registerPolyNode<Mono, Poly>(); }
        juce::Identifier getId() const override { return "test"; }
    };

    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate ("net");
    TestFactory f (n);

    juce::ValueTree t ("Node");
    t.setProperty ("FactoryPath", "test.x", nullptr);
    t.setProperty ("ID", "x", nullptr);

    // The same tree is used for both calls, so the differing results come from the flag alone.
    NodeBase::Ptr poly = f.createNode (t, true);
    NodeBase::Ptr mono = f.createNode (t, false);
    EXPECT_TRUE (poly->isPolyphonic());
    EXPECT_FALSE (mono->isPolyphonic());
    // One registration has to fill both lists, with one entry in each.
    EXPECT_EQ (f.getPolyNodes().size(), 1);
    EXPECT_EQ (f.getMonoNodes().size(), 1);
}
