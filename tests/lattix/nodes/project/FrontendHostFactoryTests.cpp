/*
 * Tests how FrontendHostFactory turns a path such as project.ToneCore into a node. Some tests pass
 * in the one-entry registry that makeRegistry builds around StandIn, while others rely on the
 * registry the factory has when none is passed. Each factory is constructed against a network from
 * a TestNetworkHolder, and the mono or poly kind of that network decides which of an entry's two
 * registered forms is built. Other tests go through the network's own creation calls or through
 * NodeCatalogue, and those that create nodes or list modules through a network call
 * NodeLibrary::registerFactories first.
 */
#include "lattix/core/Error.h"
#include "lattix/core/IllegalPolyNode.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/core/NodeCatalogue.h"
#include "lattix/core/NodeBase.h"
#include "lattix/nodes/dll/StaticLibraryHostFactory.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/project/FrontendHostFactory.h"
#include "lattix/nodes/project/ProjectFactory.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

namespace
{
/** A stand-in for a compiled network, registered under one of the registry's ids. */
struct StandIn
{
    // The type itself is mono. What a polyphonic network gets comes from the wrapper that
    // makeRegistry registers next to it.
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;
    static juce::Identifier getStaticId()                       { return "ToneCore"; }
    static juce::String getDescription()                        { return "a stand-in network"; }

    void prepare (lattix::PrepareSpecs)                         {}
    void reset()                                                {}
    void process (lattix::BlockData&)                           {}
    void processMonoFrame (float&)                              {}
    void processStereoFrame (float&, float&)                    {}
    void handleOrvoEvent (orvo::OrvoEvent&)                     {}
    bool handleModulation (double&)                             { return false; }
    // One parameter is enough to show that both registered forms keep the list: the tests look up
    // Tone by name and expect a count of 1.
    void createParameters (lattix::parameter::data::List& l)    { l.add (lattix::parameter::data ("Tone", lattix::ParameterRange (0.0, 1.0), 0.5)); }
};

std::unique_ptr<lattix::dll::FactoryBase> makeRegistry()
{
    auto f = std::make_unique<lattix::dll::StaticLibraryHostFactory>();
    // The first type argument is the form for mono networks, the second the form for polyphonic
    // ones. illegal_poly keeps the parameters of StandIn but replaces its description and throws
    // when it is prepared.
    f->registerNode<StandIn, lattix::wrap::illegal_poly<StandIn>> ("ToneCore");
    return f;
}

// Mono and polyphonic networks are tested with the same specs, so a different outcome comes from
// the form that was created and not from the sample rate, block size or channel count.
lattix::PrepareSpecs makeSpecs()
{
    lattix::PrepareSpecs specs;
    specs.sampleRate = 44100.0;
    specs.blockSize = 64;
    specs.numChannels = 2;
    return specs;
}
} // namespace

namespace orvo
{
TEST (FrontendHostFactory, ANetworkCreatesARegisteredNodeByItsProjectPath)
{
    // Path and registry stay the same in both cases and only the kind of network changes, so the
    // description tells which form the factory chose.
    struct Case { bool polyphonicNetwork; const char* description; };

    for (const auto& c : { Case { false, "a stand-in network" }, Case { true, "(not available in a poly network)" } })
    {
        nettest::TestNetworkHolder holder (c.polyphonicNetwork);
        auto* network = holder.getOrCreate ("net");
        FrontendHostFactory f (network, makeRegistry());

        // The factory's id is the part of a node path before the dot.
        EXPECT_EQ (f.getId(), juce::Identifier ("project"));

        lattix::NodeBase::Ptr node = f.createNode (nettest::makeNode ("project.ToneCore", "tc"), true);
        // ASSERT_NE leaves the test on a null node, because the next lines dereference it.
        ASSERT_NE (node, nullptr);
        EXPECT_EQ (node->getNodeDescription(), c.description);
        EXPECT_NE (node->getParameterFromName ("Tone"), nullptr);
    }
}

TEST (FrontendHostFactory, TheInstrumentsOwnRegistryListsEveryEntryAndBuildsOnlyThoseWithTheirClass)
{
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate ("net");
    // Without a second argument the factory supplies a registry itself, and the checks below run
    // against that one.
    FrontendHostFactory f (network);

    ASSERT_NE (f.getRegistry(), nullptr);
    EXPECT_EQ (f.getRegistry()->getNumNodes(), 42);

    // MultiTapDelayX is the listed id MultiTapDelay with one letter added, so a lookup that
    // compared only the beginning of the id would be caught here.
    for (const auto* path : { "project.MultiTapDelayX", "project.NoSuchNode" })
    {
        lattix::NodeBase::Ptr node = f.createNode (nettest::makeNode (path, "x"), false);
        EXPECT_EQ (node, nullptr) << path;
    }

    // the tone control's class and the two Faust effects are built
    for (const auto* path : { "project.ToneCore", "project.zitaRev", "project.Compressor" })
    {
        lattix::NodeBase::Ptr node = f.createNode (nettest::makeNode (path, "t"), false);
        ASSERT_NE (node, nullptr) << path;
        EXPECT_GT (node->getNumParameters(), 0) << path;
    }
}
} // namespace orvo

namespace lattix
{
using nettest::makeNetwork;
using nettest::makeNode;

TEST (FrontendHostFactory, EveryNetworkOffersTheCompiledNodesUnderProjectInRegistryOrder)
{
    // The factories are registered before a network exists, since the networks below are asked
    // which factories and modules they offer.
    NodeLibrary::registerFactories();

    const auto& entries = project::Factory::getEntries();
    juce::StringArray expected;

    // The expected list is built in entry order, and comparing whole string arrays checks the
    // order as well as the content.
    for (const auto& e : entries)
        expected.add ("project." + juce::String (e.id));

    for (const bool poly : { false, true })
    {
        nettest::TestNetworkHolder holder (poly);
        auto* network = holder.getOrCreate ("net");
        ASSERT_NE (network, nullptr);

        const auto ids = network->getFactoryIdsWithNodes();
        // The project factory has to come last. A missing id gives -1, which could equal size() -
        // 1 only if the list were empty.
        EXPECT_EQ (ids.indexOf ("project"), ids.size() - 1) << ids.joinIntoString (", ");

        juce::StringArray offered;

        // The filter keeps the order in which the network reports its modules, so a reordered
        // registry shows up in the comparison.
        for (const auto& path : network->getAllModuleIds())
            if (path.startsWith ("project."))
                offered.add (path);

        EXPECT_EQ (offered, expected);
    }

    // The catalogue is asked without a network and must still agree with what both kinds of
    // network offer.
    EXPECT_EQ (NodeCatalogue::getModuleList ("project"), expected);
}

TEST (FrontendHostFactory, TheCatalogueGivesEachCompiledNodeItsVoiceFormsAndDataSlot)
{
    for (const auto& e : project::Factory::getEntries())
    {
        const auto path = "project." + juce::String (e.id);
        const auto* c = NodeCatalogue::find (path);
        ASSERT_NE (c, nullptr) << path;

        // The voice forms follow from the kind of the entry alone. A kind without a polyphonic
        // form is still listed, but marked as not available in polyphonic networks.
        const auto voices = project::Factory::hasPolyphonicForm (e.kind) ? NodeCatalogue::Voices::monoAndPoly
                                                                          : NodeCatalogue::Voices::polyNotAvailable;
        EXPECT_EQ (c->voices, voices) << path;
        EXPECT_EQ (c->nodeClass, NodeCatalogue::NodeClass::interpreted) << path;
        // The slot depends on whether the entry has audio files at all, not on how many.
        EXPECT_EQ (c->dataSlot, e.numAudioFiles > 0 ? NodeCatalogue::DataSlot::audioFile : NodeCatalogue::DataSlot::none) << path;
    }

    // These fixed examples stand beside the derived expectations above, which would not notice a
    // wrong value in the entry table itself.
    EXPECT_EQ (NodeCatalogue::find ("project.ConvolutionSpace")->dataSlot, NodeCatalogue::DataSlot::audioFile);
    EXPECT_EQ (NodeCatalogue::find ("project.zitaRev")->voices, NodeCatalogue::Voices::monoAndPoly);
    EXPECT_EQ (NodeCatalogue::find ("project.VarnoLushJPVerb")->voices, NodeCatalogue::Voices::polyNotAvailable);
    // Ids are case-sensitive: ToneCore is an entry, toneCore is not.
    EXPECT_EQ (NodeCatalogue::find ("project.toneCore"), nullptr);
}

// No node class of the registry is in this build: each entry is listed, and asking for it makes
// no node, in a network of either kind and through the script call alike.
TEST (FrontendHostFactory, AnEntryWithoutItsClassMakesNoNodeAndLeavesTheNetworkAsItWas)
{
    NodeLibrary::registerFactories();

    for (const bool poly : { false, true })
    {
        // The paths miss the registry in three ways: wrong case, an extra letter at the end, and a
        // name unlike any entry.
        for (auto path : { "project.multitapdelay", "project.MultiTapDelayX", "project.nothing" })
        {
            nettest::TestNetworkHolder holder (poly);
            // The network starts from an explicit tree with one chain as its root, so there is a
            // valid place for a node and a refusal is down to the path.
            auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net")));
            ASSERT_NE (network, nullptr);

            EXPECT_EQ (network->createFromValueTree (true, makeNode (path, "n")), nullptr) << path;
            EXPECT_TRUE (network->create (path, "m").isUndefined() || network->findNodeById ("m") == nullptr) << path;
            // A null return is not enough. The id must not stay behind in the network either, or a
            // later lookup would find a node that was never made.
            EXPECT_EQ (network->findNodeById ("n"), nullptr) << path;
        }
    }
}

TEST (FrontendHostFactory, APolyphonicNetworkGetsTheFormThatRefusesToPrepareWithErrorFifteen)
{
    for (const bool poly : { false, true })
    {
        nettest::TestNetworkHolder holder (poly);
        auto* network = holder.getOrCreate ("net");
        ASSERT_NE (network, nullptr);

        orvo::FrontendHostFactory factory (network, makeRegistry());
        // The module list carries the factory's prefix, so its strings can be used as node paths
        // directly.
        EXPECT_EQ (factory.getModuleList(), juce::StringArray ({ "project.ToneCore" }));

        NodeBase::Ptr node (factory.createNode (makeNode ("project.ToneCore", "t"), true));
        ASSERT_NE (node, nullptr) << (poly ? "poly" : "mono");
        // The casts further down are dereferenced without another check and rely on this
        // assertion.
        ASSERT_NE (dynamic_cast<InterpretedNode*> (node.get()), nullptr) << "wrapper type 0 is a plain node";

        EXPECT_EQ (node->getNumParameters(), 1) << "the refusing form keeps the parameters";
        // The flag is true in both kinds of network, as it records that a polyphonic form is
        // registered and not which form was created.
        EXPECT_TRUE (dynamic_cast<InterpretedNode*> (node.get())->getOpaqueNode().canBePolyphonic);

        // the node records what its preparation threw, and the network shows it
        node->prepare (makeSpecs());
        // No exception leaves node->prepare, so the outcome has to be read from the network's
        // error handler: a text for the polyphonic network, an empty string for the mono one.
        const auto message = network->getErrorHandler().getErrorMessageForNode (node.get());

        if (poly)
        {
            EXPECT_EQ (node->getNodeDescription(), NodeCatalogue::notAvailableDescription);
            EXPECT_TRUE (message.contains ("Can't use this node in a polyphonic network")) << message;

            try
            {
                // Preparing the opaque node directly goes around the node's own error handling, so
                // the Error reaches this test and its fields can be compared.
                dynamic_cast<InterpretedNode*> (node.get())->getOpaqueNode().prepare (makeSpecs());
                FAIL() << "the refusing form prepared";
            }
            catch (const Error& e)
            {
                EXPECT_EQ (e.code, (uint32_t) Error::IllegalPolyphony);
                // This error carries no pair of values, so both fields stay at 0.
                EXPECT_EQ (e.expected, 0);
                EXPECT_EQ (e.actual, 0);
            }
        }
        else
        {
            EXPECT_EQ (node->getNodeDescription(), "a stand-in network");
            EXPECT_TRUE (message.isEmpty()) << message;
        }
    }
}

TEST (FrontendHostFactory, ARegistryEntryWithAnAuxiliaryTextIsListedButMakesNoNode)
{
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate ("net");

    auto noted = std::make_unique<dll::StaticLibraryHostFactory>();
    noted->registerNode<StandIn, wrap::illegal_poly<StandIn>> ("ToneCore");

    // The copy keeps everything from the first entry except id and text. The auxiliary text is
    // therefore what makes the two entries behave differently. The first entry must be registered
    // before it can be copied.
    auto item = noted->getItem (0);
    item.id = "Noted";
    item.text = "a note";
    noted->addItem (item);

    // The factory takes ownership of the registry and noted is null afterwards, so the entries are
    // checked through the factory.
    orvo::FrontendHostFactory factory (network, std::move (noted));
    EXPECT_EQ (factory.getModuleList(), juce::StringArray ({ "project.ToneCore", "project.Noted" }));

    NodeBase::Ptr plain (factory.createNode (makeNode ("project.ToneCore", "a"), false));
    NodeBase::Ptr withText (factory.createNode (makeNode ("project.Noted", "b"), false));
    EXPECT_NE (plain, nullptr);
    // The listing above still contains project.Noted, so a listed path is no promise that a node
    // can be created from it.
    EXPECT_EQ (withText, nullptr);
}

} // namespace lattix
