#include "engine/modules/modulators/RandomModulator.h"
#include "tests/engine/modules/modulators/ModulatorTestInstrument.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
using testing::ModulatorTestInstrument;

TEST (RandomModulator, EveryNoteGetsItsOwnGainSpreadOverTheIntensityRange)
{
    ModulatorTestInstrument i;
    auto* random = i.add<RandomModulator> (i.sine->getGainChain(), "Random");
    ASSERT_NE (random, nullptr);

    // Half intensity: a value v in 0 .. 1 gives the gain 0.5 + 0.5 v.
    random->setIntensity (0.5f);

    float lowest = 2.0f, highest = 0.0f;
    juce::Array<float> levels;

    for (int n = 0; n < 32; ++n)
    {
        const auto level = i.playNoteAndMeasure (84, 127, 2048);
        EXPECT_GE (level, 0.5f - 0.01f) << "note " << n;
        EXPECT_LE (level, 1.0f + 0.01f) << "note " << n;

        lowest = juce::jmin (lowest, level);
        highest = juce::jmax (highest, level);
        levels.addIfNotAlreadyThere (level);
    }

    // 32 uniform values leave none of these gaps except by a chance below one in a thousand.
    EXPECT_LT (lowest, 0.6f);
    EXPECT_GT (highest, 0.9f);
    EXPECT_GT (levels.size(), 28);
}

} // namespace
} // namespace orvo
