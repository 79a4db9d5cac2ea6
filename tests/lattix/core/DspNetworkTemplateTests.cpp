/*
 * Checks that a node stored with a template path loads as an ordinary container with its content
 * built. Much the same tree is loaded twice, first with no template factory set and then inside a
 * TemplateFactoryScope, so the factory alone makes the difference. The last checks cover what the
 * network lists and an unknown template name.
 */
#include "lattix/core/NodeTreeBuilder.h"
#include "lattix/core/PropertyIds.h"
#include "tests/lattix/core/support/ScopedMessageRecorder.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

namespace
{
using namespace lattix;
using nettest::makeNetwork;
using nettest::makeNode;

/** A template factory of one graph: a chain holding one gain. */
struct OneGainTemplates  : public NodeFactory
{
    explicit OneGainTemplates (DspNetwork* n) : NodeFactory (n)
    {
        addMonoItem ({ [] (DspNetwork* network, juce::ValueTree t) -> NodeBase*
        {
            // The path is replaced first, so createFromValueTree below meets container.chain and
            // not the template path again.
            t.setProperty (PropertyIds::FactoryPath, "container.chain", nullptr);
            NodeTreeBuilder b (network, t);
            b.addNode (0, "core.gain", "g");
            return network->createFromValueTree (network->isPolyphonic(), t, true);
        }, "one_gain" });
    }

    juce::Identifier getId() const override     { return "template"; }
};

// The factory is set through a static call and not on one network, so the destructor puts null
// back to keep it out of later tests.
struct TemplateFactoryScope
{
    TemplateFactoryScope()      { DspNetwork::setTemplateFactory ([] (DspNetwork* n) -> NodeFactory* { return new OneGainTemplates (n); }); }
    ~TemplateFactoryScope()     { DspNetwork::setTemplateFactory (nullptr); }
};
} // namespace

TEST (DspNetworkTemplates, ATemplatePathIsRewrittenByTheTemplateFactoryWhichTheNetworkDoesNotList)
{
    const nettest::ScopedMessageRecorder messages;   // the template the plain network can't build is reported
    nettest::TestNetworkHolder holder;

    {
        // without a template factory the path names nothing
        auto* plain = holder.getOrCreate (makeNetwork ("plain", makeNode ("container.chain", "plain", { makeNode ("template.one_gain", "t") })));
        EXPECT_EQ (plain->findNodeById ("t"), nullptr);
    }

    TemplateFactoryScope scope;
    auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", { makeNode ("template.one_gain", "t") })));

    auto* t = network->findNodeById ("t");
    ASSERT_NE (t, nullptr);
    EXPECT_EQ (t->getValueTree()[PropertyIds::FactoryPath].toString(), "container.chain");
    EXPECT_NE (network->findNodeById ("g"), nullptr);
    // Two steps up: g sits in a Nodes tree, whose parent is the tree of t.
    EXPECT_EQ (network->findNodeById ("g")->getValueTree().getParent().getParent(), t->getValueTree());

    EXPECT_FALSE (network->getFactoryIdsWithNodes().contains ("template"));
    EXPECT_FALSE (network->getAllModuleIds().contains ("template.one_gain"));
    // Only one_gain is registered, so another name yields no node even while the factory is set.
    EXPECT_EQ (network->create ("template.other", "x").getObject(), nullptr);
}
