/*
 * Checks what passes between a network and the processor or holder it belongs to: the attribute
 * count, the debugged state, the marked parameters and the library loader. The attribute tests use
 * an effect that is processor and holder in one, so a change to the root's parameters can be
 * followed to the effect's dispatcher. The other tests need no processor of their own and use the
 * plain test holder.
 */
#include "engine/processors/effects/MasterEffectProcessor.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

using namespace lattix;
using nettest::makeNetwork;
using nettest::makeNode;

namespace network_holder_side_tests
{
/** An effect whose parameters are those of its active network's root. */
class NetworkEffect  : public orvo::MasterEffectProcessor,
                       public nettest::TestNetworkHolder
{
public:
    explicit NetworkEffect (orvo::MainController* mc) : MasterEffectProcessor (mc, "NetworkEffect")
    {
        completeChainSetup();
    }

    // Clears the networks while the effect is still complete, before the destructors of its base
    // classes run.
    ~NetworkEffect() override                                { clearAllNetworks(); }

    int getNumParameters() const override
    {
        // Asks the active network each time, so the count follows both a switch of networks and
        // new root parameters. Without a network or a root it is 0.
        auto* n = getActiveNetwork();
        return n != nullptr && n->getRootNode() != nullptr ? n->getRootNode()->getNumParameters() : 0;
    }

    orvo::ProcessorEditorBody* createEditorBody (orvo::ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override               { return "NetworkEffect"; }
    juce::String getDescription() const override            { return {}; }
    bool hasTail() const override                           { return false; }
    float getAttribute (int) const override                 { return 0.0f; }
    void applyAttribute (int, float) override               {}
    void applyEffect (juce::AudioSampleBuffer&, int, int) override {}
};

// Writes the parameters into the value tree one at a time; the network has to notice each of them
// by itself.
void addMacroParameters (DspNetwork& n, int count)
{
    auto parameters = n.getRootNode()->getValueTree().getOrCreateChildWithName ("Parameters", nullptr);

    for (int i = 0; i < count; ++i)
    {
        juce::ValueTree p ("Parameter");
        p.setProperty ("ID", "P" + juce::String (i), nullptr);
        p.setProperty ("MinValue", 0.0, nullptr);
        p.setProperty ("MaxValue", 1.0, nullptr);
        p.setProperty ("Value", 0.5, nullptr);
        parameters.addChild (p, -1, nullptr);
    }
}
} // namespace network_holder_side_tests

using namespace network_holder_side_tests;

// Attributes past the first sender's 32 slots only reach listeners once the dispatcher knows
// them: the active network's new root parameters must size it without a recompile.
TEST (DspNetworkHolderSide, RootParametersAddedToTheActiveNetworkSizeTheProcessorsAttributes)
{
    orvo::testing::TestMainController mc;
    NetworkEffect fx (&mc);
    auto* active = fx.getOrCreate ("active");
    ASSERT_NE (active, nullptr);
    // The starting point: index 40 has no sender yet, so finding one later proves that the
    // dispatcher grew.
    ASSERT_EQ (fx.getDispatcher().getAttributeSender (40), nullptr);

    // 41 parameters have the indices 0 to 40, which makes 40 the last one and puts it past the
    // first 32.
    addMacroParameters (*active, 41);

    ASSERT_EQ (active->getRootNode()->getNumParameters(), 41);
    EXPECT_NE (fx.getDispatcher().getAttributeSender (40), nullptr);
}

TEST (DspNetworkHolderSide, AnInactiveNetworksParametersLeaveTheAttributesAlone)
{
    orvo::testing::TestMainController mc;
    NetworkEffect fx (&mc);
    auto* inactive = fx.getOrCreate ("inactive");
    fx.getOrCreate ("active");
    ASSERT_NE (fx.getActiveNetwork(), inactive);

    addMacroParameters (*inactive, 41);
    // Even when the inactive network is asked directly to update the count, the effect's
    // attributes must stay as they are.
    inactive->updateAttributeCount();

    EXPECT_EQ (fx.getDispatcher().getAttributeSender (40), nullptr);
}

TEST (DspNetworkHolderSide, KnowsWhetherItIsTheDebuggedNetwork)
{
    nettest::TestNetworkHolder holder;
    auto* x = holder.getOrCreate ("x");
    EXPECT_FALSE (x->isDebuggedNetwork());

    // One swap makes x the debugged network and a second one undoes it, so the answer must follow
    // the holder's current state.
    holder.swapActiveAndDebugged();
    EXPECT_TRUE (x->isDebuggedNetwork());

    holder.swapActiveAndDebugged();
    EXPECT_FALSE (x->isDebuggedNetwork());
}

TEST (DspNetworkHolderSide, MarkedParametersAreThoseInsideTheRootInNodeListOrder)
{
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
        makeNode ("core.gain", "a"), makeNode ("core.gain", "b") })));

    // b is set before a on purpose: the result must follow the node list, not the order of the
    // JSON properties.
    auto object = new juce::DynamicObject();
    object->setProperty ("b.Gain", -6.0);
    object->setProperty ("a.Gain", -12.0);
    ASSERT_TRUE (n->setParameterDataFromJSON (juce::var (object)));

    auto marked = n->getMarkedParameters();
    ASSERT_EQ (marked.size(), 2);
    EXPECT_EQ (marked[0]->getParentNode()->getId(), "a");
    EXPECT_EQ (marked[1]->getParentNode()->getId(), "b");

    // a node taken out of the root no longer counts
    auto* b = n->findNodeById ("b");
    auto tree = b->getValueTree();
    tree.getParent().removeChild (tree, nullptr);
    // Fetched again after the removal, since the earlier list still holds both parameters.
    marked = n->getMarkedParameters();
    ASSERT_EQ (marked.size(), 1);
    EXPECT_EQ (marked[0]->getParentNode()->getId(), "a");
}

TEST (DspNetworkHolderSide, MakesALibraryLoaderForItsProcessor)
{
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate ("x");
    // Only checks that the network provides a loader; nothing is loaded with it.
    ASSERT_NE (n->getLibraryLoader(), nullptr);
}
