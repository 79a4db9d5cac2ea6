/*
 * Checks how a script processor keeps one modulation query for each index and answers for the
 * module it was set with. The object handed back by getModulationQueryFunction() stands between
 * the interface and the query: it is called with the script processor, passes the target module
 * on, and answers by itself once that module is deleted. FixedQuery records the module it was
 * asked for, so the tests can tell a forwarded call from one answered before it got there.
 */
#include "tests/scripting/processors/ScriptProcessorFixture.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

using testing::ScriptProcessorInstrument;

/** Answers a fixed display and records which module it was asked for. */
struct FixedQuery  : public ModulationDisplayValue::QueryFunction
{
    ModulationDisplayValue getDisplayValue (Processor* p, double, juce::NormalisableRange<double>) const override
    {
        askedFor = p;
        ModulationDisplayValue v;
        // Each value set here differs from the neutral display checked later (scaledValue 1.0, the
        // other numbers 0.0, not active), so an answer that still came from this query would be
        // noticed.
        v.valueNormalized = 0.7;
        v.scaledValue = 0.5;
        v.addValue = 0.1;
        v.modMinValue = 0.2;
        v.modMaxValue = 0.9;
        v.modulationActive = true;
        v.lastModValue = 0.4;
        return v;
    }

    // Returning true makes the wrapper's false, once the module is gone, tell that the drag was
    // not passed on.
    bool applyIntensityDrag (Processor* p, bool, double) override
    {
        askedFor = p;
        return true;
    }

    // Mutable because getDisplayValue() is const and still has to record its caller's module.
    mutable Processor* askedFor = nullptr;
};

} // namespace

TEST (InterfaceQueryFunction, AnswersForItsModuleAndGivesTheNeutralDisplayOnceTheModuleIsGone)
{
    ScriptProcessorInstrument s;
    auto module = std::make_unique<SineSynth> (&s.instrument, "Target", 1);
    auto query = juce::ReferenceCountedObjectPtr<FixedQuery> (new FixedQuery());

    s.script->setModulationQueryFunction (2, module.get(), query.get());
    auto stored = s.script->getModulationQueryFunction (2);
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (s.script->getModulationQueryFunction (1), nullptr);

    // The interface asks with the script processor; the query is answered for the module.
    const juce::NormalisableRange<double> range (0.0, 1.0);
    auto live = stored->getDisplayValue (s.script, 0.5, range);
    EXPECT_EQ (query->askedFor, module.get());
    EXPECT_DOUBLE_EQ (live.valueNormalized, 0.7);
    EXPECT_TRUE (live.modulationActive);
    EXPECT_TRUE (stored->applyIntensityDrag (s.script, true, 0.1));

    // The test keeps both the query and the stored wrapper alive, so only the module is missing in
    // the calls below.
    module.reset();
    // The pointer recorded before now dangles. Cleared, it also proves by staying null that the
    // query is not asked again.
    query->askedFor = nullptr;

    const auto neutral = stored->getDisplayValue (s.script, 0.5, range);
    EXPECT_EQ (query->askedFor, nullptr);
    EXPECT_DOUBLE_EQ (neutral.valueNormalized, 0.0);
    EXPECT_DOUBLE_EQ (neutral.scaledValue, 1.0);
    EXPECT_DOUBLE_EQ (neutral.addValue, 0.0);
    EXPECT_DOUBLE_EQ (neutral.modMinValue, 0.0);
    EXPECT_DOUBLE_EQ (neutral.modMaxValue, 0.0);
    EXPECT_FALSE (neutral.modulationActive);
    EXPECT_DOUBLE_EQ (neutral.lastModValue, 0.0);
    EXPECT_FALSE (stored->applyIntensityDrag (s.script, true, 0.1));
}

TEST (InterfaceQueryFunction, ANewQueryReplacesTheOldOneAndNoneClearsTheIndex)
{
    ScriptProcessorInstrument s;
    juce::ReferenceCountedObjectPtr<FixedQuery> first (new FixedQuery()), second (new FixedQuery());

    s.script->setModulationQueryFunction (0, s.sine, first.get());
    s.script->setModulationQueryFunction (0, s.sine, second.get());

    // The first wrapper is released: only the test holds the first query now.
    EXPECT_EQ (first->getReferenceCount(), 1);

    // Both queries were set for index 0 with the same module, so only the one asked shows which of
    // them is in place.
    s.script->getModulationQueryFunction (0)->getDisplayValue (s.script, 0.0, {});
    EXPECT_EQ (first->askedFor, nullptr);
    EXPECT_EQ (second->askedFor, s.sine);

    s.script->setModulationQueryFunction (0, s.sine, nullptr);
    EXPECT_EQ (s.script->getModulationQueryFunction (0), nullptr);
    // Back to one reference, the test's own: clearing the index released the wrapper together with
    // its hold on the query.
    EXPECT_EQ (second->getReferenceCount(), 1);
}

} // namespace orvo
