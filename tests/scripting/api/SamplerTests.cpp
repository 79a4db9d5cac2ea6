#include "engine/modules/sampler/ModulatorSampler.h"
#include "tests/scripting/api/ScriptInstrument.h"

namespace orvo
{
namespace sampler_api_tests
{

TEST (SamplerApi, CallsInANonSamplerDoNothing)
{
    testing::ScriptInstrument s;
    ASSERT_TRUE (s.compile ("").wasOk());

    EXPECT_FALSE ((bool) s.evaluate ("Sampler.clearSampleMap()"));
    s.evaluate ("Sampler.enableRoundRobin (false)");
    EXPECT_TRUE (s.evaluate ("Sampler.createListFromGUISelection()").isVoid());
    EXPECT_EQ ((int) s.evaluate ("Sampler.getActiveRRGroup()"), 0);
    EXPECT_EQ ((int) s.evaluate ("Sampler.getActiveRRGroupForEventId (-1)"), 0);
    EXPECT_EQ (s.script->firstError, "");
}

TEST (SamplerApi, ASamplerOwnerIsClearedAndItsRoundRobinSwitched)
{
    registerModuleTypes();
    testing::TestInstrumentProcessor instrument;
    auto* sampler = new ModulatorSampler (&instrument, "Sampler", 8);
    instrument.getMainSynthChain()->getHandler()->add (sampler, nullptr);

    auto* script = new testing::ScriptMidiTestProcessor (&instrument, "Script");
    script->setOwnerSynth (sampler);
    sampler->getMidiProcessorChain()->getHandler()->add (script, nullptr);

    const auto r = script->compile (R"(
        Sampler.enableRoundRobin (false);
        const var cleared = Sampler.clearSampleMap();
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    EXPECT_FALSE (sampler->isRoundRobinAdvancing());
    EXPECT_TRUE ((bool) script->getEngine().evaluate ("cleared"));

    script->getEngine().evaluate ("Sampler.enableRoundRobin (true)");
    EXPECT_TRUE (sampler->isRoundRobinAdvancing());

    EXPECT_EQ ((int) script->getEngine().evaluate ("Sampler.getActiveRRGroup()"), sampler->getActiveRRGroup());
    EXPECT_EQ ((int) script->getEngine().evaluate ("Sampler.getActiveRRGroupForEventId (-1)"), sampler->getActiveRRGroupForEventId (-1));
}

} // namespace sampler_api_tests
} // namespace orvo
