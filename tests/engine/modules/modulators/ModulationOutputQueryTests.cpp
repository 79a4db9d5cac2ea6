/*
 * Drags modulator intensities through the ModulatorChain::GetModulationOutput query, whose
 * template index picks the internal chain of the processor handed to it. A drag takes two kinds of
 * call: one with true records the starting intensities, then those with false move the recorded
 * values by the delta times 0.333 and keep the result between 0 and 1. Each test builds its own
 * ModulatedSine, puts an LFO or a table envelope into the gain chain and fills one of its internal
 * chains with Constant modulators.
 */
#include "tests/engine/modules/modulators/ModulatedSine.h"
#include "engine/modules/modulators/LfoModulator.h"
#include "engine/modules/modulators/TableEnvelope.h"
#include "engine/processors/modulator_chain/ModulatorChainQueryFunctions.h"
#include "engine/processors/modulators/Modulator.h"

#include <cmath>
#include <limits>

namespace orvo
{

TEST (ModulationOutputQuery, DragsTheIntensitiesOfTheInternalChainOfItsIndex)
{
    testing::ModulatedSine s;
    auto* lfo = s.add<LfoModulator> (s.sine->getGainChain(), "LFO");
    auto* frequencyChain = dynamic_cast<ModulatorChain*> (lfo->getChildProcessor (LfoModulator::FrequencyChain));

    ModulationDisplayValue::QueryFunction::Ptr query = new ModulatorChain::GetModulationOutput<LfoModulator::FrequencyChain>();

    EXPECT_FALSE (query->applyIntensityDrag (lfo, true, 0.0f)) << "an empty chain is not active";

    // The two start values are chosen for one drag of 0.5, a shift of 0.1665: the first stays
    // inside the range at 0.3665, the second would reach 1.0665 and meets the upper limit.
    auto* first = s.add<Modulator> (frequencyChain, "Constant", "First");
    auto* second = s.add<Modulator> (frequencyChain, "Constant", "Second");
    first->getModulation()->setIntensity (0.2f);
    second->getModulation()->setIntensity (0.9f);

    // The drag is started again because the first attempt found no modulator whose intensity it
    // could record.
    EXPECT_TRUE (query->applyIntensityDrag (lfo, true, 0.0f));
    EXPECT_TRUE (query->applyIntensityDrag (lfo, false, 0.5f));
    EXPECT_NEAR (first->getModulation()->getIntensity(), 0.2f + 0.5f * 0.333f, 1.0e-6f);
    EXPECT_EQ (second->getModulation()->getIntensity(), 1.0f) << "gain-mode intensities stop at 1";

    // The shift of -0.999 would take 0.2 to about -0.8, so the lower limit applies. Limited
    // results are compared exactly; the unlimited one above needs a tolerance for float rounding.
    EXPECT_TRUE (query->applyIntensityDrag (lfo, false, -3.0f));
    EXPECT_EQ (first->getModulation()->getIntensity(), 0.0f) << "and at 0";

    EXPECT_EQ (lfo->getModulation()->getIntensity(), 1.0f) << "the LFO's own intensity is not a chain's";
}

TEST (ModulationOutputQuery, ADragMovesEveryModulatorOfTheChainInItsOrderBypassedOrNot)
{
    // The drag records and moves positions of the chain's own order, so a bypass change in
    // between neither skips a modulator nor shifts the recorded intensities onto another.
    struct Case { const char* name; int bypassedBeforeStart; int bypassedAfterStart; };

    // The numbers are indices into mods, and -1 stands for no bypass at that moment.
    const Case cases[] = { { "bypassed from the start",  1,  -1 },
                           { "bypassed during the drag", -1, 0 },
                           { "none bypassed",            -1, -1 } };

    for (const auto& c : cases)
    {
        testing::ModulatedSine s;
        auto* lfo = s.add<LfoModulator> (s.sine->getGainChain(), "LFO");
        auto* chain = dynamic_cast<ModulatorChain*> (lfo->getChildProcessor (LfoModulator::FrequencyChain));

        Modulator* mods[3];
        // Different start values expose a mix-up: modulator 1 moved from the 0.6 of modulator 2
        // would end at 0.6999 instead of 0.4999.
        const float startIntensities[3] = { 0.2f, 0.4f, 0.6f };

        for (int i = 0; i < 3; ++i)
        {
            mods[i] = s.add<Modulator> (chain, "Constant", "M" + juce::String (i));
            mods[i]->getModulation()->setIntensity (startIntensities[i]);
        }

        auto bypass = [&] (int index)
        {
            if (index >= 0)
                mods[index]->setBypassed (true, dispatch::DispatchType::sync);
        };

        ModulationDisplayValue::QueryFunction::Ptr query = new ModulatorChain::GetModulationOutput<LfoModulator::FrequencyChain>();

        bypass (c.bypassedBeforeStart);
        ASSERT_TRUE (query->applyIntensityDrag (lfo, true, 0.0)) << c.name;
        bypass (c.bypassedAfterStart);
        ASSERT_TRUE (query->applyIntensityDrag (lfo, false, 0.3)) << c.name;

        // The shift is 0.0999, so even the highest result is 0.6999 and the upper limit cannot
        // hide a wrong start value.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR (mods[i]->getModulation()->getIntensity(), startIntensities[i] + 0.3f * 0.333f, 1.0e-6f)
                << c.name << ", modulator " << i;
    }
}

TEST (ModulationOutputQuery, AModulatorAddedAfterTheStartKeepsItsIntensity)
{
    testing::ModulatedSine s;
    auto* lfo = s.add<LfoModulator> (s.sine->getGainChain(), "LFO");
    auto* chain = dynamic_cast<ModulatorChain*> (lfo->getChildProcessor (LfoModulator::IntensityChain));
    ModulationDisplayValue::QueryFunction::Ptr query = new ModulatorChain::GetModulationOutput<LfoModulator::IntensityChain>();

    auto* first = s.add<Modulator> (chain, "Constant", "First");
    first->getModulation()->setIntensity (0.5f);
    ASSERT_TRUE (query->applyIntensityDrag (lfo, true, 0.0));

    auto* late = s.add<Modulator> (chain, "Constant", "Late");
    late->getModulation()->setIntensity (0.25f);
    // The shift of -0.333 would push the late modulator from 0.25 down to the limit of 0, so an
    // unchanged 0.25 shows that the drag passed it over.
    ASSERT_TRUE (query->applyIntensityDrag (lfo, false, -1.0));

    EXPECT_NEAR (first->getModulation()->getIntensity(), 0.5f - 0.333f, 1.0e-6f);
    EXPECT_EQ (late->getModulation()->getIntensity(), 0.25f) << "no recorded intensity to move from";
}

TEST (ModulationOutputQuery, ADragByANonNumberLeavesEveryIntensityWithinItsLimits)
{
    // A broken delta from the slider must not turn into a non-number intensity.
    testing::ModulatedSine s;
    auto* lfo = s.add<LfoModulator> (s.sine->getGainChain(), "LFO");
    auto* chain = dynamic_cast<ModulatorChain*> (lfo->getChildProcessor (LfoModulator::IntensityChain));
    ModulationDisplayValue::QueryFunction::Ptr query = new ModulatorChain::GetModulationOutput<LfoModulator::IntensityChain>();

    auto* m = s.add<Modulator> (chain, "Constant");
    m->getModulation()->setIntensity (0.5f);

    ASSERT_TRUE (query->applyIntensityDrag (lfo, true, 0.0));
    // The answer is left unchecked, so the query may refuse the delta or absorb it; what counts is
    // the intensity left behind.
    query->applyIntensityDrag (lfo, false, std::numeric_limits<double>::quiet_NaN());

    const auto intensity = m->getModulation()->getIntensity();
    // Comparisons with a non-number are false, so the two range checks would fail on one as well.
    // Asking isnan first names that case in the report.
    EXPECT_FALSE (std::isnan (intensity));
    EXPECT_GE (intensity, 0.0f);
    EXPECT_LE (intensity, 1.0f);
}

TEST (ModulationOutputQuery, AnInstanceExistsForEveryChainIndexUpToFive)
{
    // A table envelope answers its release-time chain for every index but 0.
    testing::ModulatedSine s;
    auto* envelope = s.add<TableEnvelope> (s.sine->getGainChain(), "TableEnvelope");
    auto* releaseChain = dynamic_cast<ModulatorChain*> (envelope->getChildProcessor (TableEnvelope::ReleaseTimeChain));
    auto* m = s.add<Modulator> (releaseChain, "Constant");
    m->getModulation()->setIntensity (0.5f);

    // The modulator sits in the chain at ReleaseTimeChain, and the query with index 5 has to reach
    // it. It then ends at 0.5 + 1.0 * 0.333 = 0.833, below the upper limit.
    ModulationDisplayValue::QueryFunction::Ptr query = new ModulatorChain::GetModulationOutput<5>();

    EXPECT_TRUE (query->applyIntensityDrag (envelope, true, 0.0f));
    EXPECT_TRUE (query->applyIntensityDrag (envelope, false, 1.0f));
    EXPECT_NEAR (m->getModulation()->getIntensity(), 0.833f, 1.0e-6f);
}

} // namespace orvo
