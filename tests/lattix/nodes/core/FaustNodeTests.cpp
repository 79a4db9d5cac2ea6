/*
 * Loads a chain holding a core.gain and a core.faust node, prepares it and reads the error kept
 * for each node, once in a monophonic and once in a polyphonic network.
 */
#include "lattix/core/Error.h"
#include "lattix/nodes/NodeLibrary.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

using namespace lattix;

// Without the Faust compiler a stored "core.faust" still loads, but preparing its network
// reports the node as disabled, in either kind of network.
TEST (FaustNode, AStoredFaustNodeLoadsButItsPreparationReportsFaustAsDisabled)
{
    NodeLibrary::registerFactories();

    for (const bool poly : { false, true })
    {
        nettest::TestNetworkHolder holder (poly);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            nettest::makeNode ("core.gain", "g"), nettest::makeNode ("core.faust", "f") })));
        ASSERT_NE (network, nullptr);

        auto* node = network->findNodeById ("f");
        ASSERT_NE (node, nullptr) << (poly ? "poly" : "mono");
        EXPECT_EQ (node->getNodeDescription(), juce::String());
        EXPECT_EQ (node->getNumParameters(), 0);

        network->setChannelCount (2);
        network->prepareToPlay (44100.0, 512);

        const auto error = network->getErrorHandler().getErrorMessageForNode (node);
        // The first check ties the message to the error code and the second fixes its wording, so
        // a changed text fails only the second.
        EXPECT_EQ (error, "f - " + Error::getErrorMessage (Error { Error::FaustDisabled }));
        EXPECT_EQ (error, juce::String ("f - Faust is disabled. Enable faust and recompile ORVO."));
        // Errors are looked up per node, so the gain in the same chain must stay without one.
        EXPECT_TRUE (network->getErrorHandler().getErrorMessageForNode (network->findNodeById ("g")).isEmpty());
    }
}
