#include "engine/processors/modulator_chain/ModulatorChainQueryFunctions.h"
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

} // namespace orvo
