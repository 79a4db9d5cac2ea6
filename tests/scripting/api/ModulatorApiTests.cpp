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
    // Without one the name holds nothing: a call on it is told and answers undefined.
    CoreApiScript script;
    EXPECT_EQ (script.run ("Console.print(typeof Modulator); Console.print(typeof Modulator.setBypassed(true));"),
               "undefined|undefined");
}

} // namespace
} // namespace orvo
