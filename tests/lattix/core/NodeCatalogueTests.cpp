/*
 * Checks the static catalogue of node types: how many a factory lists and in what order, how a
 * path of the form factory.node is looked up, and what an entry says about class, data slot,
 * voices and description. The last test compares the catalogue with the types a real network and
 * the core factory register, so a change to one side that is not made on the other shows up here.
 */
#include "lattix/core/NodeCatalogue.h"

#include "lattix/nodes/core/LibraryCoreFactory.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

namespace lattix
{

TEST (NodeCatalogue, EachFactoryListsItsTypesInRegistrationOrder)
{
    struct Case { const char* factory; int numTypes; };
    // The counts add up to 188. Adding or removing a type means changing its factory's number
    // here; the total follows from the loop.
    const Case cases[] = {
        { "core", 22 }, { "math", 25 }, { "envelope", 7 }, { "routing", 14 }, { "analyse", 4 },
        { "fx", 6 }, { "control", 46 }, { "dynamics", 5 }, { "filters", 10 }, { "jdsp", 7 }, { "project", 42 },
    };

    int total = 0;

    for (const auto& c : cases)
    {
        EXPECT_EQ (NodeCatalogue::getModuleList (c.factory).size(), c.numTypes) << c.factory;
        total += c.numTypes;
    }

    // Comparing with the sum catches an entry whose factory is not in the table, which the
    // per-factory counts cannot see.
    EXPECT_EQ ((int) NodeCatalogue::getEntries().size(), total) << "every type belongs to one of the eleven factories";
    EXPECT_EQ (NodeCatalogue::getFactoryIds().size(), 11);

    const auto control = NodeCatalogue::getModuleList ("control");
    EXPECT_EQ (control[0], "control.bipolar");
    EXPECT_EQ (control[1], "control.blend");
    EXPECT_EQ (control[2], "control.intensity");

    const auto firstWriter = control.indexOf ("control.pack2_writer");
    // The position is the base for the loop below, so the test stops if the path is not found and
    // indexOf gives -1.
    ASSERT_GE (firstWriter, 0);

    // The writers must stand next to one another in rising order: i = 0 is pack2_writer and i = 6
    // is pack8_writer. Sizes 1 and 9 lie just outside that range.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (control[firstWriter + i], "control.pack" + juce::String (i + 2) + "_writer");

    EXPECT_EQ (NodeCatalogue::find ("control.pack1_writer"), nullptr);
    EXPECT_EQ (NodeCatalogue::find ("control.pack9_writer"), nullptr);
}

TEST (NodeCatalogue, EveryFactoryPathIsListedOnce)
{
    juce::StringArray paths;

    for (const auto& e : NodeCatalogue::getEntries())
    {
        EXPECT_FALSE (paths.contains (e.getFactoryPath())) << e.getFactoryPath();
        paths.add (e.getFactoryPath());
    }
}

TEST (NodeCatalogue, TheFactoryPartDecidesBetweenTypesOfTheSameId)
{
    using C = NodeCatalogue::NodeClass;

    // The two types share the part after the dot and also the data slot, so the node class is what
    // shows that the right entry was found.
    const auto* coreTable = NodeCatalogue::find ("core.table");
    const auto* mathTable = NodeCatalogue::find ("math.table");
    ASSERT_NE (coreTable, nullptr);
    ASSERT_NE (mathTable, nullptr);
    EXPECT_EQ (coreTable->nodeClass, C::modulation);
    EXPECT_EQ (mathTable->nodeClass, C::interpreted);
    EXPECT_EQ (coreTable->dataSlot, NodeCatalogue::DataSlot::table);
    EXPECT_EQ (mathTable->dataSlot, NodeCatalogue::DataSlot::table);

    EXPECT_EQ (NodeCatalogue::find ("control.intensity")->nodeClass, C::cable);
    EXPECT_EQ (NodeCatalogue::find ("math.intensity")->nodeClass, C::interpreted);
}

TEST (NodeCatalogue, PathsWithoutAFactoryOrANodePartNameNothing)
{
    // Covers a lone word without a dot, an empty node part, an empty factory part, an unknown node
    // and the empty path. Core.gain shows that the lookup is case-sensitive.
    for (auto path : { "core", "table", "core.", ".gain", "core.nothing", "Core.gain", "" })
        EXPECT_EQ (NodeCatalogue::find (path), nullptr) << path;
}

TEST (NodeCatalogue, SomeTypesHaveAPolyFormThatCannotRun)
{
    using V = NodeCatalogue::Voices;

    for (auto path : { "fx.reverb", "jdsp.jchorus", "jdsp.jcompressor", "dynamics.gate", "dynamics.comp", "dynamics.limiter", "dynamics.updown_comp" })
        EXPECT_EQ (NodeCatalogue::find (path)->voices, V::polyNotAvailable) << path;

    EXPECT_EQ (NodeCatalogue::find ("dynamics.envelope_follower")->voices, V::monoAndPoly);
    EXPECT_EQ (NodeCatalogue::find ("control.midi")->voices, V::mono);
    EXPECT_EQ (NodeCatalogue::find ("core.stretch_player")->voices, V::oneClass);
    EXPECT_EQ (NodeCatalogue::find ("analyse.specs")->voices, V::oneClass);
    // polyNotAvailable still counts as having a poly entry: the type is listed for polyphonic use
    // although that form cannot run. A mono type has no such entry.
    EXPECT_TRUE (NodeCatalogue::find ("fx.reverb")->hasPolyEntry());
    EXPECT_FALSE (NodeCatalogue::find ("control.midi")->hasPolyEntry());
}

TEST (NodeCatalogue, DescriptionsAreThoseOfTheTypes)
{
    struct Case { const char* path; const char* description; };
    const Case cases[] = {
        { "core.gain", "A gain module with decibel range and parameter smoothing" },
        { "math.pi", "Multiplies the signal with PI (3.13)" },
        { "filters.svf", "A filter node" },
        { "core.faust", "" }, { "core.global_mod", "" }, { "core.extra_mod", "" },
        { "jdsp.jchorus", "" }, { "jdsp.jlinkwitzriley", "" }, { "jdsp.jcompressor", "" }, { "jdsp.jpanner", "" },
        { "dynamics.envelope_follower", "" }, { "routing.local_cable", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (juce::String (NodeCatalogue::find (c.path)->description), juce::String (c.description)) << c.path;
}

// The factories register the types that are built; each must be what the catalogue says.
TEST (NodeCatalogue, EveryTypeANetworkBuildsIsInTheCatalogueWithItsVoiceForms)
{
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate ("net");

    for (const auto& path : network->getAllModuleIds())
    {
        // Containers are registered with the network but are not part of the catalogue, so they
        // are skipped.
        if (! path.startsWith ("container."))
        {
            EXPECT_NE (NodeCatalogue::find (path), nullptr) << path << " is not a type of the catalogue";
        }
    }

    core::LibraryFactory core (nullptr);
    const auto catalogueOrder = NodeCatalogue::getModuleList ("core");
    // Starts below the first valid index, so a type at position 0 passes the strict comparison in
    // the loop.
    int lastIndex = -1;

    for (const auto& path : core.getModuleList())
    {
        const auto* entry = NodeCatalogue::find (path);
        ASSERT_NE (entry, nullptr) << path;

        // The poly list holds ids without the factory, so core.gain has to be cut down to gain
        // before it is compared.
        const auto nodeId = path.fromFirstOccurrenceOf (".", false, false);
        bool inPolyList = false;

        for (const auto& item : core.getPolyNodes())
            inPolyList = inPolyList || item.id.toString() == nodeId;

        EXPECT_EQ (inPolyList, entry->hasPolyEntry()) << path;

        // registration follows the catalogue's order
        EXPECT_GT (catalogueOrder.indexOf (path), lastIndex) << path;
        // Only the order is checked, so the factory may leave out catalogue types: positions 0, 2,
        // 5 pass, while 0, 5, 2 or a repeated type fail.
        lastIndex = catalogueOrder.indexOf (path);
    }
}

} // namespace lattix
