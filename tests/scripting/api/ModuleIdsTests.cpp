/*
 * Checks that a script can read module type names as constants and pass them on to add a module.
 * Both tests run code in a ScriptInstrument, whose owner is a sine generator: a constant exists
 * for a type that one of its chains accepts, and the constant's value is the type's name.
 */
#include "engine/processors/effects/EffectProcessorChain.h"
#include "tests/scripting/api/ScriptInstrument.h"

namespace orvo
{
namespace module_ids_tests
{

TEST (ModuleIds, NamesEveryTypeTheOwnersChainsAccept)
{
    testing::ScriptInstrument s;
    ASSERT_TRUE (s.compile ("").wasOk());

    struct Case { const char* expression; juce::var expected; };

    const Case cases[] =
    {
        { "ModuleIds.LFO",            "LFO" },            // gain and pitch chains
        { "ModuleIds.AHDSR",          "AHDSR" },
        { "ModuleIds.SimpleGain",     "SimpleGain" },     // effect chain
        { "ModuleIds.Transposer",     "Transposer" },     // MIDI chain
    };

    for (const auto& c : cases)
        EXPECT_EQ (s.evaluate (c.expression), c.expected) << c.expression;

    // A sine generator holds no sound generators.
    const auto sine = s.evaluate ("ModuleIds.SineSynth");
    EXPECT_TRUE (sine.isUndefined() || sine.isVoid());

    // Reading the absent SineSynth constant is no script error, so firstError is still empty after
    // that lookup too.
    EXPECT_EQ (s.script->firstError, "");
}

TEST (ModuleIds, TheTypesCanBeAddedByTheirConstant)
{
    testing::ScriptInstrument s;
    const auto r = s.compile (R"(
        const var fx = Synth.addEffect (ModuleIds.SimpleGain, "Gain", -1);
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    EXPECT_EQ (s.sine->getEffectChain()->getHandler()->getNumProcessors(), 1);
}

} // namespace module_ids_tests
} // namespace orvo
