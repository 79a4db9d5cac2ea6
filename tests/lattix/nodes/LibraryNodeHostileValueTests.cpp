// A script's 1/0 or 0/0 reaching any parameter of any library node in a script network: after
// the parameter is set back, a tone through the node comes out finite again without a reset,
// and while the value is set too, but for the math nodes, whose output is the arithmetic of
// their value.
#include "lattix/nodes/NodeLibrary.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/lattix/nodes/support/LibraryFactoryMakers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lattix
{

TEST (LibraryNodeHostileValue, ANonFiniteParameterValueLeavesEveryNodeTypeFinite)
{
    NodeLibrary::registerFactories();
    constexpr int blockSize = 64;

    juce::StringArray paths;

    {
        nettest::TestNetworkHolder holder;
        auto* network = holder.getOrCreate ("paths");

        for (const auto& make : nettest::libraryFactoryMakers())
        {
            std::unique_ptr<NodeFactory> factory (make (network));
            paths.addArray (factory->getModuleList());
        }
    }

    ASSERT_GT (paths.size(), 100);
    juce::StringArray failures;

    for (const auto& path : paths)
    {
        nettest::TestNetworkHolder holder;
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            nettest::makeNode (path, "n") })));
        ASSERT_NE (network, nullptr) << path;
        auto* node = network->findNodeById ("n");

        if (node == nullptr || node->getNumParameters() == 0)
            continue;

        network->setChannelCount (2);
        network->prepareToPlay (44100.0, blockSize);

        if (! network->getErrorHandler().isOk())
            continue;

        int blockIndex = 0;

        const auto renderIsFinite = [&] (int numBlocks)
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            bool finite = true;

            for (int b = 0; b < numBlocks; ++b, ++blockIndex)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (c, i, 0.5f * std::sin ((float) (blockIndex * blockSize + i) * 0.03f));

                network->process (buffer, nullptr, 0);

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        finite = finite && std::isfinite (buffer.getSample (c, i));
            }

            return finite;
        };

        if (! renderIsFinite (20))
            continue;   // not finite with its defaults: not this test's business

        for (int i = 0; i < node->getNumParameters(); ++i)
        {
            auto* p = node->getParameterFromIndex (i);

            if (p->getDynamicParameter() == nullptr)
                continue;

            const auto defaultValue = p->getValue();

            for (const auto v : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity() })
            {
                p->setValueAsync (v);
                const auto whileSet = renderIsFinite (20);
                p->setValueAsync (defaultValue);
                renderIsFinite (400);   // smoothers and ramps settle on the value set back
                const auto afterwards = renderIsFinite (40);

                const auto isArithmetic = path.startsWith ("math.");

                if ((! whileSet && ! isArithmetic) || ! afterwards)
                    failures.add (path + "." + p->getId() + " at " + juce::String (v) + (whileSet ? "" : " (while set)")
                                  + (afterwards ? "" : " (after set back)"));
            }
        }
    }

    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
}

} // namespace lattix
