#include "lattix/nodes/NodeLibrary.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

namespace lattix
{

TEST (FxFactory, APolyphonicNetworkShowsTheReverbButCannotRunIt)
{
    NodeLibrary::registerFactories();

    for (const bool poly : { false, true })
    {
        nettest::TestNetworkHolder holder (poly);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            nettest::makeNode ("fx.reverb", "reverb") })));
        ASSERT_NE (network, nullptr);
        auto* node = network->findNodeById ("reverb");
        ASSERT_NE (node, nullptr) << poly;

        network->setChannelCount (2);
        network->prepareToPlay (44100.0, 512);

        EXPECT_EQ (node->getNumParameters(), 3) << "the parameters stay editable";
        const auto message = network->getErrorHandler().getErrorMessageForNode (node);

        if (poly)
        {
            EXPECT_EQ (node->getNodeDescription(), "(not available in a poly network)");
            EXPECT_TRUE (message.contains ("Can't use this node in a polyphonic network")) << message;
        }
        else
        {
            EXPECT_NE (node->getNodeDescription(), "(not available in a poly network)");
            EXPECT_TRUE (message.isEmpty()) << message;
        }
    }
}

} // namespace lattix
