#include "tests/engine/modules/modulators/ModulatedSine.h"
#include "engine/modules/modulators/LfoModulator.h"
#include "engine/modules/modulators/TableEnvelope.h"
#include "engine/processors/modulator_chain/ModulatorChainQueryFunctions.h"
#include "engine/processors/modulators/Modulator.h"

namespace orvo
{

TEST (ModulationOutputQuery, DragsTheIntensitiesOfTheInternalChainOfItsIndex)
{
    testing::ModulatedSine s;
    auto* lfo = s.add<LfoModulator> (s.sine->getGainChain(), "LFO");
    auto* frequencyChain = dynamic_cast<ModulatorChain*> (lfo->getChildProcessor (LfoModulator::FrequencyChain));

    ModulationDisplayValue::QueryFunction::Ptr query = new ModulatorChain::GetModulationOutput<LfoModulator::FrequencyChain>();

    EXPECT_FALSE (query->onDrag (lfo, true, 0.0f)) << "an empty chain is not active";

    auto* first = s.add<Modulator> (frequencyChain, "Constant", "First");
    auto* second = s.add<Modulator> (frequencyChain, "Constant", "Second");
    first->getModulation()->setIntensity (0.2f);
    second->getModulation()->setIntensity (0.9f);

    EXPECT_TRUE (query->onDrag (lfo, true, 0.0f));
    EXPECT_TRUE (query->onDrag (lfo, false, 0.5f));
    EXPECT_NEAR (first->getModulation()->getIntensity(), 0.2f + 0.5f * 0.333f, 1.0e-6f);
    EXPECT_EQ (second->getModulation()->getIntensity(), 1.0f) << "gain-mode intensities stop at 1";

    EXPECT_TRUE (query->onDrag (lfo, false, -3.0f));
    EXPECT_EQ (first->getModulation()->getIntensity(), 0.0f) << "and at 0";

    EXPECT_EQ (lfo->getModulation()->getIntensity(), 1.0f) << "the LFO's own intensity is not a chain's";
}

TEST (ModulationOutputQuery, AnInstanceExistsForEveryChainIndexUpToFive)
{
    // A table envelope answers its release-time chain for every index but 0.
    testing::ModulatedSine s;
    auto* envelope = s.add<TableEnvelope> (s.sine->getGainChain(), "TableEnvelope");
    auto* releaseChain = dynamic_cast<ModulatorChain*> (envelope->getChildProcessor (TableEnvelope::ReleaseTimeChain));
    auto* m = s.add<Modulator> (releaseChain, "Constant");
    m->getModulation()->setIntensity (0.5f);

    ModulationDisplayValue::QueryFunction::Ptr query = new ModulatorChain::GetModulationOutput<5>();

    EXPECT_TRUE (query->onDrag (envelope, true, 0.0f));
    EXPECT_TRUE (query->onDrag (envelope, false, 1.0f));
    EXPECT_NEAR (m->getModulation()->getIntensity(), 0.833f, 1.0e-6f);
}

} // namespace orvo
