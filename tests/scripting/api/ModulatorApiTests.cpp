#include "CoreApiScript.h"

#include "engine/processors/modulators/ConstantModulator.h"
#include "tests/support/TestMainController.h"

namespace orvo
{
namespace
{

TEST (ModulatorApi, BypassAndIntensityReachTheScriptsOwnModulator)
{
    testing::TestMainController mc;
    auto modulator = std::make_unique<ConstantModulator> (&mc, "Own", 1, Modulation::GainMode);

    ScriptingApi::CoreApiContext context;
    context.ownModulator = modulator.get();
    CoreApiScript script (&mc, context);

    EXPECT_EQ (script.run ("Modulator.setIntensity(0.25); Modulator.setBypassed(true);"), "");
    EXPECT_FLOAT_EQ (modulator->getIntensity(), 0.25f);
    EXPECT_TRUE (modulator->isBypassed());

    EXPECT_EQ (script.run ("Modulator.setBypassed(false);"), "");
    EXPECT_FALSE (modulator->isBypassed());

    // Once the modulator is gone the calls do nothing.
    modulator.reset();
    EXPECT_EQ (script.run ("Modulator.setIntensity(0.5); Modulator.setBypassed(true); Console.print(\"ok\");"), "ok");
}

TEST (ModulatorApi, OnlyAScriptModulatorHasTheObject)
{
    CoreApiScript script;
    EXPECT_NE (script.run ("Modulator.setBypassed(true);"), "");
}

} // namespace
} // namespace orvo
