#include "lattix/core/IllegalPolyNode.h"
#include "lattix/core/NodeBase.h"
#include "lattix/nodes/dll/StaticLibraryHostFactory.h"
#include "lattix/nodes/project/FrontendHostFactory.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

namespace
{
/** A stand-in for a compiled network, registered under one of the registry's ids. */
struct StandIn
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;
    static juce::Identifier getStaticId()                       { return "ToneCore"; }
    static juce::String getDescription()                        { return "a stand-in network"; }

    void prepare (lattix::NodeSpecs)                            {}
    void reset()                                                {}
    void process (lattix::BlockData&)                           {}
    void processMonoFrame (float&)                              {}
    void processStereoFrame (float&, float&)                    {}
    void handleOrvoEvent (orvo::OrvoEvent&)                     {}
    bool handleModulation (double&)                             { return false; }
    void createParameters (lattix::parameter::data::List& l)    { l.add (lattix::parameter::data ("Tone", lattix::ParameterRange (0.0, 1.0), 0.5)); }
};

std::unique_ptr<lattix::dll::FactoryBase> makeRegistry()
{
    auto f = std::make_unique<lattix::dll::StaticLibraryHostFactory>();
    f->registerNode<StandIn, lattix::wrap::illegal_poly<StandIn>> ("ToneCore");
    return f;
}
} // namespace

namespace orvo
{
TEST (FrontendHostFactory, ANetworkCreatesARegisteredNodeByItsProjectPath)
{
    struct Case { bool polyphonicNetwork; const char* description; };

    for (const auto& c : { Case { false, "a stand-in network" }, Case { true, "(not available in a poly network)" } })
    {
        nettest::TestNetworkHolder holder (c.polyphonicNetwork);
        auto* network = holder.getOrCreate ("net");
        FrontendHostFactory f (network, makeRegistry());

        EXPECT_EQ (f.getId(), juce::Identifier ("project"));

        lattix::NodeBase::Ptr node = f.createNode (nettest::makeNode ("project.ToneCore", "tc"), true);
        ASSERT_NE (node, nullptr);
        EXPECT_EQ (node->getNodeDescription(), c.description);
        EXPECT_NE (node->getParameterFromName ("Tone"), nullptr);
    }
}

TEST (FrontendHostFactory, TheInstrumentsOwnRegistryListsEveryEntryButBuildsNoneWithoutItsClass)
{
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate ("net");
    FrontendHostFactory f (network);

    ASSERT_NE (f.getRegistry(), nullptr);
    EXPECT_EQ (f.getRegistry()->getNumNodes(), 42);

    for (const auto* path : { "project.ToneCore", "project.zitaRev", "project.NoSuchNode" })
    {
        lattix::NodeBase::Ptr node = f.createNode (nettest::makeNode (path, "x"), false);
        EXPECT_EQ (node, nullptr) << path;
    }
}
} // namespace orvo
