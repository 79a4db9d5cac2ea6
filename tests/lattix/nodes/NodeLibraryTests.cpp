#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "lattix/core/MotherNode.h"
#include "lattix/core/NodeCatalogue.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/core/OpaqueNodeDataHolder.h"
#include "lattix/core/WrapperNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/editors/ExtraComponentFactory.h"
#include "lattix/nodes/fx/BitcrushEditor.h"
#include "lattix/nodes/fx/ReverbEditor.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace lattix
{

TEST (NodeLibrary, ANetworkListsEachFactoryOnceWithEveryTypeOfTheCatalogue)
{
    NodeLibrary::registerFactories();

    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate ("net");

    const auto ids = network->getFactoryIdsWithNodes();
    juce::StringArray unique (ids);
    unique.removeDuplicates (false);
    EXPECT_EQ (ids, unique) << ids.joinIntoString (", ").toStdString();

    const auto paths = network->getAllModuleIds();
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

    // every factory lists its types in the catalogue's order, the library's share of core
    // included; "math" sorts its list (MathNodes.TheFactorysListsAreSortedByNodeIdAfterRegistration)
    for (const auto& factoryId : network->getFactoryIdsWithNodes())
    {
        if (factoryId == "container" || factoryId == "math")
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

// The other direction: each type of the catalogue is built by a monophonic network, and a
// polyphonic one builds the types the catalogue gives a poly entry from its poly list.
TEST (NodeLibrary, EveryCatalogueTypeIsBuiltByTheNetworksItIsListedFor)
{
    NodeLibrary::registerFactories();

    for (const bool poly : { false, true })
    {
        nettest::TestNetworkHolder holder (poly);
        auto* network = holder.getOrCreate ("net");
        ASSERT_NE (network, nullptr);
        const auto paths = network->getAllModuleIds();
        int index = 0;

        for (const auto& e : NodeCatalogue::getEntries())
        {
            const auto path = e.getFactoryPath();
            EXPECT_TRUE (paths.contains (path)) << path << (poly ? " is not offered by a poly network" : " is not offered by a mono network");

            if (poly && ! e.hasPolyEntry())
                continue;

            auto* node = network->createFromValueTree (poly, nettest::makeNode (path, "n" + juce::String (index++)), true);
            EXPECT_NE (node, nullptr) << path << (poly ? " is not built by a poly network" : " is not built by a mono network");
        }
    }
}

// The types without per-voice state: a polyphonic network shows them with their parameters but
// cannot prepare them; a monophonic one runs them.
TEST (NodeLibrary, APolyphonicNetworkShowsTheTypesWithoutVoiceStateButCannotRunThem)
{
    NodeLibrary::registerFactories();

    struct Case { const char* path; int numParameters; };

    for (const auto& c : { Case { "fx.reverb", 3 }, Case { "jdsp.jcompressor", 4 }, Case { "jdsp.jchorus", 5 }, Case { "dynamics.updown_comp", -1 },
                             Case { "dynamics.gate", -1 }, Case { "dynamics.comp", -1 }, Case { "dynamics.limiter", -1 } })
    {
        for (const bool poly : { false, true })
        {
            nettest::TestNetworkHolder holder (poly);
            auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
                nettest::makeNode (c.path, "n") })));
            ASSERT_NE (network, nullptr);
            auto* node = network->findNodeById ("n");
            ASSERT_NE (node, nullptr) << c.path << (poly ? " poly" : " mono");

            network->setChannelCount (2);
            network->prepareToPlay (44100.0, 512);
            const auto message = network->getErrorHandler().getErrorMessageForNode (node);

            if (c.numParameters >= 0)
            {
                EXPECT_EQ (node->getNumParameters(), c.numParameters) << c.path << ": the parameters stay editable";
            }

            EXPECT_GT (node->getNumParameters(), 0) << c.path;

            if (poly)
            {
                EXPECT_EQ (node->getNodeDescription(), "(not available in a poly network)") << c.path;
                EXPECT_TRUE (message.contains ("Can't use this node in a polyphonic network")) << c.path << ": " << message;
            }
            else
            {
                EXPECT_NE (node->getNodeDescription(), "(not available in a poly network)") << c.path;
                EXPECT_FALSE (message.contains ("polyphonic")) << c.path << ": " << message;
            }
        }
    }
}

// The library's nodes take their editors from its editor table by factory path: every path of
// the table makes its editor through the node, and a type without one makes none.
TEST (NodeLibrary, ANodeMakesTheEditorItsPathIsRegisteredFor)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate ("net");
    juce::SharedResourcePointer<ExtraComponentFactory> editors;
    juce::SharedResourcePointer<NodeEditorOverrides> overrides;

    auto paths = editors->getFactoryPaths();
    paths.addArray (overrides->getFactoryPaths());
    paths.add ("math.add");
    int i = 0;

    for (const auto& path : paths)
    {
        SCOPED_TRACE (path);
        auto* node = dynamic_cast<WrapperNode*> (network->createFromValueTree (false, nettest::makeNode (path, "n" + juce::String (i++)), true));
        ASSERT_NE (node, nullptr);

        std::unique_ptr<juce::Component> editor (node->makeExtraComponent());
        EXPECT_EQ (editor != nullptr, path != "math.add" && path != "control.timer") << "the timer's type makes none";
    }
}

// Every library node learns from the editor table what its editor works on: the data nodes
// whose display is their data give it their first data slot, the others their object, also the
// data-wrapped ones that draw from the object.
TEST (NodeLibrary, ANodesEditorWorksOnTheDataSlotOrTheObjectAsItsTypeSays)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate ("net");

    struct Case { const char* path; bool onSlot; };

    int i = 0;

    for (auto c : { Case { "core.file_player", true }, Case { "core.table", true }, Case { "core.matrix_mod", true },
                    Case { "filters.svf", true }, Case { "dynamics.comp", true }, Case { "envelope.ahdsr", false }, Case { "fx.reverb", false },
                    Case { "math.add", false } })
    {
        SCOPED_TRACE (c.path);
        ASSERT_TRUE (network->getAllModuleIds().contains (c.path));

        auto* node = dynamic_cast<WrapperNode*> (network->createFromValueTree (false, nettest::makeNode (c.path, "t" + juce::String (i++)), true));
        ASSERT_NE (node, nullptr);
        EXPECT_EQ (node->editorDataOffset != 0, c.onSlot);

        if (c.onSlot)
        {
            EXPECT_NE (node->getEditedDataSlot(), nullptr) << "a slot editor needs a slot to work on";
            EXPECT_EQ (static_cast<char*> (node->getEditedObjectPtr()) + node->editorDataOffset, node->getEditedDataSlot())
                << "the offset leads from the object to the slot";
        }
    }

    // the form a polyphonic network shows of a type without voice state gives its editor the
    // slot of the object it wraps, as the mono node does
    nettest::TestNetworkHolder polyHolder (true);
    auto* polyNetwork = polyHolder.getOrCreate ("poly");
    auto* compressor = dynamic_cast<WrapperNode*> (polyNetwork->createFromValueTree (true, nettest::makeNode ("dynamics.comp", "c"), true));
    ASSERT_NE (compressor, nullptr);
    EXPECT_NE (compressor->getEditedDataSlot(), nullptr);
    EXPECT_EQ (static_cast<char*> (compressor->getEditedObjectPtr()) + compressor->editorDataOffset, compressor->getEditedDataSlot());
}

// The envelopes' editors work on the envelope's mothernode part, which reaches the node's
// display buffer slot through its data provider.
TEST (NodeLibrary, AnEnvelopesEditorGetsItsMothernodeWhichFindsTheDisplaySlot)
{
    NodeLibrary::registerFactories();

    for (const bool poly : { false, true })
    {
        nettest::TestNetworkHolder holder (poly);
        auto* network = holder.getOrCreate ("net");
        int i = 0;

        for (auto* path : { "envelope.ahdsr", "envelope.flex_ahdsr", "envelope.simple_ar" })
        {
            SCOPED_TRACE (juce::String (path) + (poly ? " poly" : " mono"));
            auto* node = dynamic_cast<WrapperNode*> (network->createFromValueTree (poly, nettest::makeNode (path, "e" + juce::String (i++)), true));
            ASSERT_NE (node, nullptr);
            EXPECT_EQ (node->editorDataOffset, 0);

            auto* modNode = dynamic_cast<InterpretedModNode*> (node);
            ASSERT_NE (modNode, nullptr);
            auto* mother = modNode->getOpaqueNode().getMotherNode();
            ASSERT_NE (mother, nullptr) << "the envelope has a mothernode part";
            EXPECT_EQ (node->getEditedObjectPtr(), static_cast<void*> (mother));
            ASSERT_NE (mother->dataProvider, nullptr);

            auto* slot = mother->dataProvider->getDataSlot();
            ASSERT_NE (slot, nullptr);
            EXPECT_EQ (slot, node->getEditedDataSlot());
            EXPECT_NE (orvo::SimpleRingBuffer::fromComplexData (slot->getCurrentlyUsedData()), nullptr);
        }
    }
}

} // namespace lattix

namespace lattix
{
// The bitcrusher's and the reverb's types bring no editor; the shared overrides give theirs, in
// a polyphonic network too, where the reverb is the form that doesn't run there.
TEST (NodeLibrary, ThePlainEffectsTakeTheirEditorsFromTheOverridesInBothVoiceForms)
{
    NodeLibrary::registerFactories();

    for (const bool poly : { false, true })
    {
        nettest::TestNetworkHolder holder (poly);
        auto* network = holder.getOrCreate ("net");

        auto* crusher = dynamic_cast<WrapperNode*> (network->createFromValueTree (poly, nettest::makeNode ("fx.bitcrush", "b"), true));
        auto* reverb = dynamic_cast<WrapperNode*> (network->createFromValueTree (poly, nettest::makeNode ("fx.reverb", "r"), true));
        ASSERT_NE (crusher, nullptr);
        ASSERT_NE (reverb, nullptr);
        EXPECT_EQ (crusher->isPolyphonic(), poly);

        if (poly)
        {
            EXPECT_TRUE (reverb->getNodeDescription().contains ("not available in a poly network")) << reverb->getNodeDescription();
        }

        std::unique_ptr<juce::Component> crusherEditor (crusher->makeExtraComponent());
        std::unique_ptr<juce::Component> reverbEditor (reverb->makeExtraComponent());
        EXPECT_NE (dynamic_cast<fx::bitcrush_editor*> (crusherEditor.get()), nullptr) << (poly ? "poly" : "mono");
        EXPECT_NE (dynamic_cast<fx::reverb_editor*> (reverbEditor.get()), nullptr) << (poly ? "poly" : "mono");
    }
}
} // namespace lattix

namespace lattix
{
// What a node returns as its description is the catalogue's text, whatever its class says; the
// poly form of a type without voice state says that it can't run there. The global send and
// receive nodes are classes of their own, which name themselves.
TEST (NodeLibrary, EveryNodeDescribesItselfWithItsCatalogueText)
{
    NodeLibrary::registerFactories();
    using V = NodeCatalogue::Voices;
    const std::map<juce::String, juce::String> ownClasses { { "routing.global_send", "Send the signal anywhere in ORVO!" },
                                                            { "routing.global_receive", "Send the signal anywhere in ORVO!" } };

    for (const bool poly : { false, true })
    {
        nettest::TestNetworkHolder holder (poly);
        auto* network = holder.getOrCreate ("net");
        int i = 0;

        for (const auto& e : NodeCatalogue::getEntries())
        {
            if (poly && ! e.hasPolyEntry())
                continue;

            const auto path = e.getFactoryPath();
            auto* node = network->createFromValueTree (poly, nettest::makeNode (path, "d" + juce::String (i++)), true);
            ASSERT_NE (node, nullptr) << path;

            auto expected = poly && e.voices == V::polyNotAvailable ? juce::String ("(not available in a poly network)")
                                                                  : juce::String (e.description);

            if (const auto own = ownClasses.find (path); own != ownClasses.end())
                expected = own->second;
            EXPECT_EQ (node->getNodeDescription(), expected) << path << (poly ? " poly" : " mono");
        }
    }
}

// The builders number their parameters by position, except the five single parameters made
// without an index, which keep -1; stored networks see the order either way.
TEST (NodeLibrary, OnlyTheParametersMadeWithoutAnIndexKeepMinusOne)
{
    NodeLibrary::registerFactories();

    struct Case { const char* path; std::vector<std::pair<const char*, int>> parameters; };
    const Case cases[] = {
        { "control.pack_resizer", { { "NumSliders", -1 } } },
        { "envelope.extra_mod_gate", { { "Index", -1 } } },
        { "envelope.global_mod_gate", { { "Index", -1 } } },
        { "routing.public_mod", { { "Value", -1 } } },
        { "envelope.voice_manager", { { "Kill Voice", -1 } } },
        { "core.gain", { { "Gain", 0 }, { "Smoothing", 1 }, { "ResetValue", 2 } } },
        { "envelope.silent_killer", { { "Threshold", 0 }, { "Active", 1 } } },
        { "math.add", { { "Value", 0 } } },
        { "control.pack3_writer", { { "Value1", 0 }, { "Value2", 1 }, { "Value3", 2 } } },
    };

    for (const bool poly : { false, true })
    {
        nettest::TestNetworkHolder holder (poly);
        auto* network = holder.getOrCreate ("net");
        int i = 0;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.path) + (poly ? " poly" : " mono"));
            auto* node = dynamic_cast<WrapperNode*> (network->createFromValueTree (poly, nettest::makeNode (c.path, "p" + juce::String (i++)), true));
            ASSERT_NE (node, nullptr);

            const auto descriptions = node->createInternalParameterList();
            ASSERT_EQ (descriptions.size(), (int) c.parameters.size());
            ASSERT_EQ (node->getNumParameters(), (int) c.parameters.size());

            for (int p = 0; p < descriptions.size(); ++p)
            {
                EXPECT_EQ (descriptions[p].id, juce::String (c.parameters[(size_t) p].first));
                EXPECT_EQ (descriptions[p].index, c.parameters[(size_t) p].second) << descriptions[p].id;
                EXPECT_EQ (node->getParameterFromIndex (p)->getId(), descriptions[p].id) << "the node keeps the order";
            }
        }
    }
}
} // namespace lattix
