#include "engine/main_controller/services/SampleManager.h"
#include "engine/processors/modulator_chain/ModulatorChainQueryFunctions.h"
#include "engine/project/files/FrontendHandler.h"
#include "lattix/core/DspNetwork.h"
#include "lattix/core/NodeBase.h"
#include "scripting/processors/modules/JavascriptMasterEffect.h"
#include "scripting/processors/modules/JavascriptPolyphonicEffect.h"
#include "scripting/processors/modules/JavascriptSynthesiser.h"
#include "tests/scripting/processors/modules/ScriptModuleInstrument.h"

namespace orvo
{

namespace
{
using testing::ScriptModuleInstrument;

/** A "Network" tree of that id: a chain holding the gain "g". */
juce::ValueTree projectNetworkTree (const juce::String& id)
{
    juce::ValueTree network ("Network"), root ("Node"), nodes ("Nodes"), gain ("Node");
    network.setProperty ("ID", id, nullptr);
    root.setProperty ("FactoryPath", "container.chain", nullptr);
    root.setProperty ("ID", id, nullptr);
    gain.setProperty ("FactoryPath", "core.gain", nullptr);
    gain.setProperty ("ID", "g", nullptr);
    nodes.appendChild (gain, nullptr);
    root.appendChild (nodes, nullptr);
    network.appendChild (root, nullptr);
    return network;
}
using Place = ScriptModuleInstrument::Place;

struct ScriptNetworkHostModulation  : public ::testing::Test,
                                      public ScriptModuleInstrument
{
    /** Compiles a script that makes a network with a gain, then gives the root a "Volume"
        driven by the first extra chain and an "Other" without external modulation.
    */
    template <typename HostType>
    lattix::DspNetwork* addNetwork (HostType& host, int onInit)
    {
        setCallback (host, onInit, R"(
            const var n = Engine.createDspNetwork("dsp");
            if (n.get("g") == undefined)
                n.createAndAdd("core.gain", "g", n);
        )");

        if (! compile (host).wasOk())
            return nullptr;

        auto* network = host.getActiveNetwork();

        if (network == nullptr)
            return nullptr;

        auto parameters = network->getRootNode()->getValueTree().getOrCreateChildWithName ("Parameters", nullptr);

        for (auto [id, mode] : { std::pair<const char*, const char*> { "Volume", "Combined" }, { "Other", "Disabled" } })
        {
            juce::ValueTree p ("Parameter");
            p.setProperty ("ID", id, nullptr);
            p.setProperty ("MinValue", -100.0, nullptr);
            p.setProperty ("MaxValue", 0.0, nullptr);
            p.setProperty ("Value", -100.0, nullptr);
            p.setProperty ("ExternalModulation", mode, nullptr);
            parameters.addChild (p, -1, nullptr);
        }

        network->getValueTree().setProperty ("ModulationBlockSize", 32, nullptr);
        return network;
    }

    /** A knob bound to parameter 0 shows the first extra chain; parameter 1 and one beyond
        the root's parameters show nothing. A host without internal chains (the effects have
        none of their own) has nothing to show for any.
    */
    template <typename HostType>
    void expectQueries (HostType& host, int onInit)
    {
        EXPECT_EQ (host.getModulationQueryFunction (0), nullptr) << "no network yet";

        auto* network = addNetwork (host, onInit);
        ASSERT_NE (network, nullptr);
        ASSERT_EQ (network->getExternalModulation().getNumSlots(), 1);

        auto query = host.getModulationQueryFunction (0);

        if (auto* firstExtra = host.getModulationTargetSource()->getExtraSlot (0))
        {
            auto* self = dynamic_cast<ModulatorChain::SelfQueryFunction*> (query.get());
            ASSERT_NE (self, nullptr);
            EXPECT_EQ (self->chain.get(), firstExtra->getChain());
        }
        else
        {
            EXPECT_EQ (query, nullptr) << "a slot beyond the host's chains";
        }

        EXPECT_EQ (host.getModulationQueryFunction (1), nullptr) << "a parameter without a slot";
        EXPECT_EQ (host.getModulationQueryFunction (2), nullptr) << "beyond the root's parameters";
        EXPECT_EQ (host.getModulationQueryFunction (-1), nullptr);
    }
};

using ScriptNetworkHostNetworks = ScriptNetworkHostModulation;
} // namespace

TEST_F (ScriptNetworkHostModulation, TheMasterEffectAnswersOnlyForChainsItHas)
{
    auto* fx = add<JavascriptMasterEffect> (Place::effectChain, "ScriptFX");
    ASSERT_NE (fx, nullptr);
    expectQueries (*fx, JavascriptMasterEffect::onInit);
}

TEST_F (ScriptNetworkHostModulation, ThePolyphonicEffectAnswersOnlyForChainsItHas)
{
    auto* fx = add<JavascriptPolyphonicEffect> (Place::effectChain, "PolyScriptFX");
    ASSERT_NE (fx, nullptr);
    expectQueries (*fx, JavascriptPolyphonicEffect::onInit);
}

TEST_F (ScriptNetworkHostModulation, TheSynthesiserShowsTheExtraChainOfANetworkParameter)
{
    auto* synth = add<JavascriptSynthesiser> (Place::synthChain, "ScriptSynth");
    ASSERT_NE (synth, nullptr);
    ASSERT_NE (synth->getModulationTargetSource()->getExtraSlot (0), nullptr) << "its two extra chains";
    expectQueries (*synth, JavascriptSynthesiser::onInit);
}

// A script moves nodes into a container by subscript and removes them with any other value;
// the network's undo takes each change back.
TEST_F (ScriptNetworkHostNetworks, AScriptMovesAndRemovesContainerChildrenBySubscript)
{
    auto* fx = add<JavascriptMasterEffect> (Place::effectChain, "ScriptFX");
    ASSERT_NE (fx, nullptr);
    setCallback (*fx, JavascriptMasterEffect::onInit, R"(
        const var n = Engine.createDspNetwork("dsp");
        n.createAndAdd("container.chain", "c", n);
        n.createAndAdd("core.gain", "g", n);
        n.createAndAdd("core.gain", "h", n);
        const var c = n.get("c");
        c[0] = n.get("g");
        c[1] = n.get("h");
        c[0] = 0;
        const var first = c[0];
    )");
    ASSERT_TRUE (compile (*fx).wasOk()) << fx->getLastErrorMessage().getErrorMessage();

    auto* network = fx->getActiveNetwork();
    ASSERT_NE (network, nullptr);

    auto childIds = [] (const juce::ValueTree& nodeTree)
    {
        juce::StringArray ids;

        for (auto child : nodeTree.getChildWithName ("Nodes"))
            ids.add (child["ID"].toString());

        return ids;
    };

    auto* c = network->findNodeById ("c");
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (childIds (c->getValueTree()), juce::StringArray ({ "h" }));
    EXPECT_EQ (childIds (network->getRootNode()->getValueTree()), juce::StringArray ({ "c" })) << "g is gone, h moved";
    EXPECT_EQ (network->findNodeById ("h")->getParentNode(), c);
}

// The root of a module's network takes the module's colour; its other nodes keep their own.
TEST_F (ScriptNetworkHostNetworks, TheRootNodeShowsTheColourOfItsModule)
{
    auto* fx = add<JavascriptMasterEffect> (Place::effectChain, "ScriptFX");
    ASSERT_NE (fx, nullptr);
    auto* network = addNetwork (*fx, JavascriptMasterEffect::onInit);
    ASSERT_NE (network, nullptr);

    network->getRootNode()->getValueTree().setProperty ("NodeColour", (juce::int64) 0xff112233, nullptr);
    network->findNodeById ("g")->getValueTree().setProperty ("NodeColour", (juce::int64) 0xff445566, nullptr);

    EXPECT_EQ (network->getRootNode()->getColour(), fx->getColour());
    EXPECT_EQ (network->findNodeById ("g")->getColour(), juce::Colour (0xff445566));
}

// A stored "Network" entry with no content is a reference: the project's network of that id
// is restored in its place; an id the project doesn't know ends the restoring there.
TEST_F (ScriptNetworkHostNetworks, AStoredReferenceRestoresTheProjectsNetworkOfThatId)
{
    auto* fx = add<JavascriptMasterEffect> (Place::effectChain, "ScriptFX");
    ASSERT_NE (fx, nullptr);

    auto* handler = dynamic_cast<FrontendHandler*> (&fx->getMainController()->getSampleManager().getFileHandler());
    ASSERT_NE (handler, nullptr);

    juce::ValueTree embedded ("Networks");
    embedded.appendChild (projectNetworkTree ("shared"), nullptr);
    handler->setNetworks (embedded);

    auto reference = [] (const char* id)
    {
        juce::ValueTree r ("Network");
        r.setProperty ("ID", id, nullptr);
        return r;
    };

    juce::ValueTree state ("Processor");
    juce::ValueTree list ("Networks");
    list.appendChild (reference ("shared"), nullptr);
    list.appendChild (reference ("unknown"), nullptr);
    list.appendChild (reference ("shared"), nullptr);
    state.appendChild (list, nullptr);

    fx->restoreNetworks (state);
    EXPECT_EQ (fx->getNetworkIds(), juce::StringArray ({ "shared" })) << "restoring stops at the unknown id";

    auto* network = fx->getActiveNetwork();
    ASSERT_NE (network, nullptr);
    EXPECT_NE (network->findNodeById ("g"), nullptr) << "the project's tree, with its nodes";

    // a copy: edits never reach the project's tree
    network->getValueTree().setProperty ("Edited", true, nullptr);
    EXPECT_FALSE (embedded.getChild (0).hasProperty ("Edited"));
}

} // namespace orvo
