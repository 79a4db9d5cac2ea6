#include "lattix/core/MacroParameter.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

using namespace lattix;
using nettest::makeNetwork;
using nettest::makeNode;

namespace
{
/** A root chain with the macros "A", "B" and "C" (0..10), "A" driving the gain g1. */
struct RootWithThreeMacros  : public ::testing::Test
{
    RootWithThreeMacros()
    {
        network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", { makeNode ("core.gain", "g1") })));

        for (auto id : { "A", "B", "C" })
        {
            auto* obj = new juce::DynamicObject();
            obj->setProperty ("ID", id);
            obj->setProperty ("MinValue", 0.0);
            obj->setProperty ("MaxValue", 10.0);
            network->getRootNode()->getOrCreateParameter (juce::var (obj));
        }

        juce::ValueTree c ("Connection");
        c.setProperty ("NodeId", "g1", nullptr);
        c.setProperty ("ParameterId", "Gain", nullptr);
        macroA()->getConnectionTree().addChild (c, -1, nullptr);
    }

    NodeContainer::MacroParameter* macroA() const
    {
        return dynamic_cast<NodeContainer::MacroParameter*> (network->getRootNode()->getParameterFromIndex (0));
    }

    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
};
} // namespace

TEST_F (RootWithThreeMacros, TheHandlersParametersAreTheRootsInTheirOrder)
{
    auto& h = network->getParameterHandler();
    ASSERT_NE (macroA(), nullptr);
    EXPECT_EQ (h.getNumParameters(), 3);

    EXPECT_EQ (h.getParameterId (1).toString(), "B");
    EXPECT_EQ (h.getParameterIndexForIdentifier ("B"), 1);
    EXPECT_EQ (h.getParameterIndexForIdentifier ("X"), -1);

    for (int outside : { 3, -1 })
    {
        EXPECT_EQ (h.getParameter (outside), 0.0f) << outside;
        EXPECT_FALSE (h.getParameterId (outside).isValid()) << outside;
        h.setParameter (outside, 4.0f);
    }
}

TEST_F (RootWithThreeMacros, AValueSetThroughTheHandlerDrivesTheTargetAndLeavesTheStoredValue)
{
    auto& h = network->getParameterHandler();
    const auto storedBefore = macroA()->getTreeData()["Value"];

    h.setParameter (0, 5.0f);

    EXPECT_FLOAT_EQ (h.getParameter (0), 5.0f);
    EXPECT_EQ (macroA()->getTreeData()["Value"], storedBefore);
    EXPECT_NEAR (network->findNodeById ("g1")->getParameterFromName ("Gain")->getValue(), -50.0, 1e-9);
}

TEST_F (RootWithThreeMacros, TheHolderSelectsTheNetworksHandlerOnlyWhileItForwardsTheControls)
{
    struct Fallback  : public orvo::ScriptParameterHandler
    {
        juce::Identifier getParameterId (int) const override                    { return {}; }
        int getParameterIndexForIdentifier (const juce::Identifier&) const override { return -1; }
        int getNumParameters() const override                                   { return 0; }
        void setParameter (int, float) override                                 {}
        float getParameter (int) const override                                 { return 0.0f; }
    } fallback;

    holder.setActiveNetwork (network);
    EXPECT_EQ (&holder.selectParameterHandler (fallback), &network->getParameterHandler());

    network->setForwardControlsToParameters (false);
    EXPECT_EQ (&holder.selectParameterHandler (fallback), &fallback);

    network->setForwardControlsToParameters (true);
    holder.setActiveNetwork (nullptr);
    EXPECT_EQ (&holder.selectParameterHandler (fallback), &fallback);
}
