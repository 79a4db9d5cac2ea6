#include "tests/scripting/broadcasters/ModulationMatrixFixture.h"

namespace orvo
{
namespace scripting_modulator_matrix_tests
{

using testing::ModulationMatrixInstrument;

struct HeardTargets
{
    juce::StringArray ids;
    JUCE_DECLARE_WEAK_REFERENCEABLE (HeardTargets)
};

// A matrix modulator stores the ranges of a preset name or an object under its id in the
// container, and the container tells its listeners.
TEST (ScriptingModulatorMatrix, MatrixPropertiesAreStoredUnderTheModulatorsTarget)
{
    ModulationMatrixInstrument s ("const var matrixMod = Synth.getModulator(\"Matrix\");\n"
                                  "matrixMod.setMatrixProperties(\"Pitch1Octave\");\n");

    auto& properties = s.container->getMatrixProperties();
    auto [range, found] = properties.getRangeData ("Matrix");
    ASSERT_TRUE (found);
    EXPECT_DOUBLE_EQ (range.inputRange.rng.start, -12.0);
    EXPECT_DOUBLE_EQ (range.inputRange.rng.end, 12.0);

    HeardTargets heard;
    properties.broadcaster.addListener (heard, [] (HeardTargets& h, MatrixIds::Helpers::Properties*, juce::String id) { h.ids.add (id); },
                                        false);

    EXPECT_EQ (s.run ("matrixMod.setMatrixProperties({ \"InputRange\": { \"MinValue\": 2.0, \"MaxValue\": 4.0 } });"), "");
    std::tie (range, found) = properties.getRangeData ("Matrix");
    EXPECT_DOUBLE_EQ (range.inputRange.rng.end, 4.0);

    // The broadcaster may deliver on the message thread.
    for (int i = 0; i < 20 && ! heard.ids.contains ("Matrix"); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_TRUE (heard.ids.contains ("Matrix"));
}

// Any other modulator leaves the container's table alone.
TEST (ScriptingModulatorMatrix, OtherModulatorsStoreNothing)
{
    ModulationMatrixInstrument s ("Synth.getModulator(\"LFO1\").setMatrixProperties(\"Gain0dB\");\n");
    EXPECT_FALSE (s.container->getMatrixProperties().getRangeData ("LFO1").second);
}

} // namespace scripting_modulator_matrix_tests
} // namespace orvo
