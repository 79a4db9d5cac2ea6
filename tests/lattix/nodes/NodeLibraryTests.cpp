#include "lattix/core/NodeCatalogue.h"
#include "lattix/nodes/NodeLibrary.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

namespace lattix
{

TEST (NodeLibrary, ANetworkListsEachFactoryOnceWithEveryTypeOfTheCatalogue)
{
    NodeLibrary::registerFactories();

    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate ("net");

    const auto ids = network->getFactoryIds();
    juce::StringArray unique (ids);
    unique.removeDuplicates (false);
    EXPECT_EQ (ids, unique) << ids.joinIntoString (", ").toStdString();

    const auto paths = network->getAllNodePaths();
    EXPECT_TRUE (paths.contains ("core.fix_delay")) << "the library's core nodes join the network's core factory";
    EXPECT_TRUE (paths.contains ("core.gain"));

    juce::StringArray seen;

    for (const auto& path : paths)
    {
        if (path.startsWith ("container."))
            continue;

        EXPECT_NE (NodeCatalogue::find (path), nullptr) << path << " is not a type of the catalogue";
        EXPECT_FALSE (seen.contains (path)) << path << " is listed twice";
        seen.add (path);
    }

    // every factory lists its types in the catalogue's order, the library's share of core included
    for (const auto& factoryId : network->getFactoryIds())
    {
        if (factoryId == "container")
            continue;

        const auto order = NodeCatalogue::getModuleList (factoryId);
        int lastIndex = -1;

        for (const auto& path : paths)
        {
            if (! path.startsWith (factoryId + "."))
                continue;

            EXPECT_GT (order.indexOf (path), lastIndex) << path << " comes too early in " << factoryId;
            lastIndex = order.indexOf (path);
        }
    }
}

} // namespace lattix
