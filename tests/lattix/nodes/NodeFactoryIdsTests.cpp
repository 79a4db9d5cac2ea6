/*
 * Checks that the names by which nodes are found agree across the factories, the network, the
 * catalogue, the editor lookup and the trait registry. A node path is the factory's ID, a dot and
 * the node's ID, and most checks here build or compare such paths. Some tests create factories
 * directly on a network, others ask the network which ones it has installed. The registries are
 * reached through shared pointers or static calls, so what they hold outlasts a single network as
 * long as someone keeps them alive.
 */
#include "engine/foundation/runtime_target/NodeTraitRegistry.h"
#include "lattix/core/containers/NodeContainerFactory.h"
#include "lattix/core/nodes/CoreFactory.h"
#include "lattix/core/routing/RoutingFactory.h"
#include "lattix/nodes/analysis/AnalyseFactory.h"
#include "lattix/nodes/control/ClockFactory.h"
#include "lattix/nodes/control/ControlFactory.h"
#include "lattix/nodes/core/LibraryCoreFactory.h"
#include "lattix/core/NodeCatalogue.h"
#include "lattix/nodes/dynamics/DynamicsFactory.h"
#include "lattix/nodes/editors/ExtraComponentFactory.h"
#include "lattix/nodes/envelope/EnvelopeFactory.h"
#include "lattix/nodes/filters/FilterFactory.h"
#include "lattix/nodes/fx/FxFactory.h"
#include "lattix/nodes/generator/GeneratorFactory.h"
#include "lattix/nodes/jdsp/JdspFactory.h"
#include "lattix/nodes/math/MathFactory.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/project/FrontendHostFactory.h"
#include "lattix/nodes/routing/RoutingLibraryFactory.h"
#include "lattix/nodes/templates/TemplateNodeFactory.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/lattix/nodes/support/LibraryFactoryMakers.h"

#include <gtest/gtest.h>

#include <functional>

namespace lattix
{

// Factories are created directly here, so ones that a network doesn't list, such as "generator"
// and "template", are covered too.
TEST (NodeFactoryIds, EachFactoryReportsItsFixedIdAndListsItsPathsUnderIt)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate ("net");

    using Make = std::function<NodeFactory* (DspNetwork*)>;
    // The maker returns a raw pointer that the caller owns; the loop below puts it into a
    // unique_ptr straight away.
    struct Case { const char* id; Make make; };

    const Case cases[] = {
        { "analyse",   [] (DspNetwork* n) -> NodeFactory* { return new analyse::Factory (n); } },
        { "control",   [] (DspNetwork* n) -> NodeFactory* { return new control::Factory (n); } },
        { "core",      [] (DspNetwork* n) -> NodeFactory* { return new core::Factory (n); } },
        { "dynamics",  [] (DspNetwork* n) -> NodeFactory* { return new dynamics::Factory (n); } },
        { "envelope",  [] (DspNetwork* n) -> NodeFactory* { return new envelope::Factory (n); } },
        { "filters",   [] (DspNetwork* n) -> NodeFactory* { return new filters::Factory (n); } },
        { "fx",        [] (DspNetwork* n) -> NodeFactory* { return new fx::Factory (n); } },
        { "generator", [] (DspNetwork* n) -> NodeFactory* { return new generator::Factory (n); } },
        { "jdsp",      [] (DspNetwork* n) -> NodeFactory* { return new jdsp::Factory (n); } },
        { "math",      [] (DspNetwork* n) -> NodeFactory* { return new math::Factory (n); } },
        { "routing",   [] (DspNetwork* n) -> NodeFactory* { return new routing::Factory (n); } },
        { "project",   [] (DspNetwork* n) -> NodeFactory* { return new orvo::FrontendHostFactory (n); } },
        { "container", [] (DspNetwork* n) -> NodeFactory* { return new NodeContainerFactory (n); } },
        { "template",  [] (DspNetwork* n) -> NodeFactory* { return new TemplateNodeFactory (n); } },
    };

    for (const auto& c : cases)
    {
        std::unique_ptr<NodeFactory> factory (c.make (network));
        EXPECT_EQ (factory->getId().toString(), juce::String (c.id));
        // Asked twice because the ID has to stay the same from call to call.
        EXPECT_EQ (factory->getId(), factory->getId()) << c.id;

        // The length check rejects a path that is only the prefix: for "fx", the text "fx." has 3
        // characters and 3 > 2 + 1 is false. A factory with an empty list goes through without a
        // check.
        for (const auto& path : factory->getModuleList())
            EXPECT_TRUE (path.startsWith (juce::String (c.id) + ".") && path.length() > (int) strlen (c.id) + 1)
                << c.id << ": " << path;
    }
}

// The library registers its factories in any order; a network asks them in the fixed one.
TEST (NodeFactoryIds, ANetworkAsksItsFactoriesInTheirInstallationOrder)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate ("net");

    // Arrays compare element by element in order, so this fails for a moved, added or missing
    // factory alike. Installing a new one with nodes means adding it here at its place.
    EXPECT_EQ (network->getFactoryIdsWithNodes(),
               juce::StringArray ({ "container", "core", "math", "envelope", "routing", "analyse",
                                    "fx", "control", "dynamics", "filters", "jdsp", "project" }));

    // The flat list of paths keeps the factory order, so envelope and math nodes stand before
    // those of routing.
    auto paths = network->getAllModuleIds();
    EXPECT_LT (paths.indexOf ("envelope.ahdsr"), paths.indexOf ("routing.send"));
    EXPECT_LT (paths.indexOf ("math.add"), paths.indexOf ("routing.send"));
}

// Compiled nodes are offered only to networks of a processor that holds networks.
TEST (NodeFactoryIds, ANetworkOfAProcessorThatHoldsNoNetworksHasNoProjectFactory)
{
    NodeLibrary::registerFactories();
    // Declared before the network that points to it, so it is destroyed after the network's last
    // reference here is gone.
    orvo::ScriptEngineOwner plainOwner;
    DspNetwork::Ptr network (new DspNetwork (&plainOwner, nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")), false));

    nettest::TestNetworkHolder holder;
    // The counterpart: a network from the holder does have the project factory, which shows that
    // the missing one below is due to the owner and not to the registration.
    auto* held = holder.getOrCreate ("net");

    EXPECT_TRUE (held->getFactoryIdsWithNodes().contains ("project"));
    EXPECT_FALSE (network->getFactoryIdsWithNodes().contains ("project"));
    // The dot in "project." limits the search to the prefix of a path, and joining the list lets
    // one search cover every entry.
    EXPECT_FALSE (network->getAllModuleIds().joinIntoString (" ").contains ("project."));
}

// "generator" registers nothing, and a network doesn't install it.
TEST (NodeFactoryIds, TheGeneratorFactoryIsEmptyAndNotInstalled)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate ("net");

    // Made by hand, since the network has none of its own to ask.
    generator::Factory factory (network);
    EXPECT_TRUE (factory.getMonoNodes().isEmpty());
    EXPECT_TRUE (factory.getPolyNodes().isEmpty());
    EXPECT_FALSE (network->getFactoryIdsWithNodes().contains ("generator"));
}

// Editors come from two places, the overrides and the registry of node types. The groups below
// cover paths found only in the overrides, paths found in the registry, and paths found in
// neither.
TEST (NodeFactoryIds, TheEditorOfANodeTreeIsLookedUpByItsFactoryPath)
{
    NodeLibrary::registerFactories();
    juce::SharedResourcePointer<ExtraComponentFactory> registry;
    juce::SharedResourcePointer<NodeEditorOverrides> overrides;

    // Takes a var so that a void value can stand for a node without the "FactoryPath" property,
    // which is a different case from one with an empty path.
    auto treeWithPath = [] (const juce::var& path)
    {
        juce::ValueTree node ("Node");
        if (! path.isVoid())
            node.setProperty ("FactoryPath", path, nullptr);
        return node;
    };

    // the plain effect and curve nodes take theirs from the overrides, over their type's none
    for (auto path : { "fx.bitcrush", "fx.sampleandhold", "fx.phase_delay", "fx.reverb", "math.map" })
    {
        EXPECT_TRUE ((bool) overrides->getEditorFactory (treeWithPath (path))) << path;
        EXPECT_EQ (lookupEditorFactory (*registry, treeWithPath (path)), nullptr) << path;
    }

    for (auto path : { "control.intensity", "control.xfader", "control.blend", "control.converter",
                       "control.pma", "control.pma_unscaled", "control.compare", "control.logic_op",
                       "control.bipolar", "control.minmax", "control.branch_cable" })
    {
        // Has to be the very function the registry holds for the path. The null check comes first
        // because two nulls would compare equal.
        const auto found = lookupEditorFactory (*registry, treeWithPath (path));
        EXPECT_NE (found, nullptr) << path;
        EXPECT_EQ (found, registry->getCreator (path)) << path;
    }

    // In order: a node without an editor of its own, a factory ID without a node, a path in the
    // wrong case, which shows that the lookup is case-sensitive, and a node without a path.
    for (auto absent : { juce::var ("core.gain"), juce::var ("fx"), juce::var ("FX.BITCRUSH"), juce::var() })
    {
        EXPECT_EQ (lookupEditorFactory (*registry, treeWithPath (absent)), nullptr) << absent.toString();
        EXPECT_FALSE ((bool) overrides->getEditorFactory (treeWithPath (absent))) << absent.toString();
    }

    // An invalid tree has no properties to read, and the lookup has to answer null for it as well.
    EXPECT_EQ (lookupEditorFactory (*registry, juce::ValueTree()), nullptr);
}

// A type the catalogue gives a poly class must stand in its factory's poly list: a polyphonic
// network otherwise falls back on the one-voice class without a word.
TEST (NodeFactoryIds, EveryTypeWithAPolyFormInTheCatalogueIsInItsFactorysPolyList)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder (true);
    auto* network = holder.getOrCreate ("net");

    // the network's own core and routing factories beside the library's
    auto makers = nettest::libraryFactoryMakers();
    makers.push_back ([] (DspNetwork* n) -> NodeFactory* { return new core::Factory (n); });
    makers.push_back ([] (DspNetwork* n) -> NodeFactory* { return new routing::Factory (n); });

    // Collected over all factories before anything is compared, since two factories can share an
    // ID: a core or routing type may come from either of its two.
    juce::StringArray polyPaths;

    for (const auto& make : makers)
    {
        std::unique_ptr<NodeFactory> factory (make (network));

        // The list items carry only the node's ID, so the factory's ID is put in front to match
        // the form getFactoryPath gives.
        for (const auto& item : factory->getPolyNodes())
            polyPaths.add (factory->getId().toString() + "." + item.id.toString());
    }

    // Catalogue entries of any other factory are skipped by the check below.
    const juce::StringArray families { "core", "math", "envelope", "routing", "analyse", "fx", "control", "dynamics", "filters", "jdsp" };

    // a type of one class serves both lists from the mono one
    using V = NodeCatalogue::Voices;

    // Entries marked polyNotAvailable are held to the same rule as monoAndPoly and must stand in
    // the poly list too. Entries with any other mark aren't checked.
    for (const auto& e : NodeCatalogue::getEntries())
        if ((e.voices == V::monoAndPoly || e.voices == V::polyNotAvailable) && families.contains (e.factoryId))
        {
            EXPECT_TRUE (polyPaths.contains (e.getFactoryPath())) << e.getFactoryPath().toStdString();
        }
}

// The traits the node types list when they are made, for the types that register them in
// their constructors: every type of the library is built once in a mono and a poly network.
TEST (NodeFactoryIds, BuildingEveryTypeListsTheTraitsItsClassRegisters)
{
    // Held for the whole test because the traits are looked up after the loop, when both holders
    // and their networks are already gone.
    juce::SharedResourcePointer<NodeTraitRegistry> keepsTheLists;
    NodeLibrary::registerFactories();

    for (bool poly : { false, true })
    {
        nettest::TestNetworkHolder holder (poly);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
        // Gives each node its own ID, n0, n1 and so on. The count starts again with each network,
        // where the IDs are free once more.
        int index = 0;

        // The created node isn't used: what counts is that its constructor has run and listed its
        // traits.
        for (const auto& path : network->getAllModuleIds())
            network->createFromValueTree (true, nettest::makeNode (path, "n" + juce::String (index++)), true);
    }

    // Traits are listed under the node's ID without the factory prefix, so "fx.reverb" would be
    // asked for as "reverb". A type can have several, as the two oscillator rows show.
    struct Case { const char* id; const char* trait; };
    const Case cases[] = {
        { "gain", "IsPolyphonic" },
        { "smoother", "IsPolyphonic" },
        { "oscillator", "IsPolyphonic" },
        { "oscillator", "IsProcessingOrvoEvent" },
        { "matrix_mod", "IsProcessingOrvoEvent" },
        { "file_player", "IsProcessingOrvoEvent" },
        { "neural", "IsFixRuntimeTarget" },
        { "global_mod", "NeedsModConfig" },
        { "pitch_mod", "UseUnnormalisedModulation" },
        { "timer", "IsOptionalKurnNode" },
        { "midi", "TemplateArgumentIsPolyphonic" },
        { "clone_cable", "IsCloneCableNode" },
        { "branch_cable", "OutsideSignalPath" },
        { "global_receive", "UncompileableNode" },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (NodeTraitRegistry::hasTrait (c.id, c.trait)) << c.id << " " << c.trait;

    // The trait has to be absent even though one of the two networks above was polyphonic: it
    // depends on the node's class, not on the network it was built in.
    EXPECT_FALSE (NodeTraitRegistry::hasTrait ("reverb", "IsPolyphonic")) << "the reverb keeps no voices";
}

} // namespace lattix
