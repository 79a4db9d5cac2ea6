/*
 * Checks that the controller's state manager exports and restores the modules in its list and
 * leaves the others alone. Each test has its own controller and fills the list before it exports.
 * A gain of 0.25 before the export and 0.75 after it shows which modules the restore reached.
 */
#include "tests/engine/main_controller/support/PresetsTestModules.h"

#include <gtest/gtest.h>

using namespace orvo;
using namespace orvo::testing;

namespace
{

float gainOf (Processor* p)
{
    return p->getAttribute (ModulatorSynth::Gain);
}

void setGain (Processor* p, float g)
{
    p->setAttribute (ModulatorSynth::Gain, g, dispatch::DispatchType::ignore);
}

TEST (ModuleStateManager, StoresAndRestoresOnlyTheListedModules)
{
    PresetsTestController mc;
    auto& modules = mc.getModuleStateManager();

    modules.addModule (mc.synth);
    // Adding a module twice must leave one entry, or the export below would have two children.
    modules.addModule (mc.synth);
    EXPECT_EQ (modules.getNumModuleStates(), 1);

    setGain (mc.synth, 0.25f);
    setGain (mc.ui, 0.25f);
    const auto stored = modules.exportState();

    ASSERT_EQ (stored.getType(), UserPresetIds::Modules);
    ASSERT_EQ (stored.getNumChildren(), 1);

    // A tree that also names an unlisted module changes only the listed one.
    auto tampered = stored.createCopy();
    auto other = tampered.getChild (0).createCopy();
    // The ui module goes by this ID. The copy carries a gain of 0.25, so a restore that ignored
    // the list would show up in mc.ui.
    other.setProperty (ProcessorIds::ID, "Interface", nullptr);
    tampered.addChild (other, -1, nullptr);

    setGain (mc.synth, 0.75f);
    setGain (mc.ui, 0.75f);
    modules.restoreState (tampered);

    EXPECT_FLOAT_EQ (gainOf (mc.synth), 0.25f);
    EXPECT_FLOAT_EQ (gainOf (mc.ui), 0.75f);
}

TEST (ModuleStateManager, ClearingTheListStoresNothing)
{
    PresetsTestController mc;
    auto& modules = mc.getModuleStateManager();

    modules.addModule (mc.synth);
    modules.addModule (mc.ui);
    EXPECT_TRUE (modules.containsModule ("Interface"));

    modules.clearModules();

    EXPECT_EQ (modules.getNumModuleStates(), 0);
    EXPECT_EQ (modules.exportState().getNumChildren(), 0);
}

} // namespace
