// A stored network is outside bytes: any number in a library node's tree (its properties, its
// parameters' values and ranges, its data slots) may be NaN, huge or a text of many digits.
// Every node type takes each such value while the network plays without a conversion outside
// int (the undefined-behaviour check of the sanitizer tree stops at one), and plays finite
// output again once the stored values come back.
#include "lattix/nodes/NodeLibrary.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/lattix/nodes/support/LibraryFactoryMakers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace lattix
{

namespace
{
/** The numeric properties of a node's tree and of its children but the child nodes. */
void collectNumbers (juce::ValueTree t, std::vector<std::pair<juce::ValueTree, juce::Identifier>>& found)
{
    for (int i = 0; i < t.getNumProperties(); ++i)
    {
        const auto name = t.getPropertyName (i);
        const auto v = t[name];
        const auto isNumberText = v.isString() && v.toString().isNotEmpty() && v.toString().containsOnly ("-0123456789.e");

        if (name != PropertyIds::ID && name != PropertyIds::FactoryPath && name.toString() != "EmbeddedData"
             && (v.isInt() || v.isInt64() || v.isDouble() || v.isBool() || isNumberText))
            found.push_back ({ t, name });
    }

    for (auto child : t)
        if (child.getType() != PropertyIds::Nodes)
            collectNumbers (child, found);
}
} // namespace

TEST (LibraryNodeStoredNumber, EveryStoredNumberOfEveryNodeTypeMayBeNaNOrHugeWhileItPlays)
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
    const juce::var hostile[] = { std::numeric_limits<double>::quiet_NaN(), 1.0e300, -1.0e300, "1e400", "-99999999999999" };
    juce::StringArray notFiniteAgain;

    for (const bool poly : { false, true })
    for (const auto& path : paths)
    {
        nettest::TestNetworkHolder holder (poly);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            nettest::makeNode (path, "n") })));
        ASSERT_NE (network, nullptr) << path;
        auto* node = network->findNodeById ("n");

        if (node == nullptr)
            continue;

        network->setChannelCount (2);
        network->prepareToPlay (44100.0, blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);

        const auto render = [&]
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, 0.25f * std::sin ((float) i * 0.05f));

            network->process (buffer, nullptr, 0);
        };

        const auto playsFinite = [&]
        {
            bool finite = true;

            for (int b = 0; b < 8; ++b)
            {
                render();

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        finite = finite && std::isfinite (buffer.getSample (c, i));
            }

            return finite;
        };

        // a node whose own output is not finite for this tone (a square root of it) is only
        // checked for the conversions
        const auto finiteBefore = playsFinite();
        std::vector<std::pair<juce::ValueTree, juce::Identifier>> numbers;
        collectNumbers (node->getValueTree(), numbers);

        for (auto& [tree, name] : numbers)
        {
            const auto stored = tree[name];

            for (const auto& v : hostile)
            {
                tree.setProperty (name, v, nullptr);
                render();
            }

            tree.setProperty (name, stored, nullptr);
        }

        network->reset();

        if (finiteBefore && ! playsFinite())
            notFiniteAgain.add (path);
    }

    EXPECT_TRUE (notFiniteAgain.isEmpty()) << notFiniteAgain.joinIntoString (", ");
}

} // namespace lattix
