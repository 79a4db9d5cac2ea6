/*
 * Checks that a newly created synth agrees on one table index of 1.0 in its attribute, its
 * declared default, its playback value and its exported state, and that a second synth restored
 * from that state exports the same bytes.
 */
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/synths/wavetable/WavetableSynth.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/processors/synths/factory/ModulatorSynthChainFactoryType.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

// Serialises the whole tree, so two states compare as one block of bytes rather than property by
// property.
juce::MemoryBlock stateBytes (const juce::ValueTree& v)
{
    juce::MemoryOutputStream out;
    v.writeToStream (out);
    return out.getMemoryBlock();
}

TEST (WavetableSynthDefaults, AFreshSynthPlaysSavesAndRestoresTheDefaultTableIndex)
{
    // The type must be registered before the factory is asked for it by name.
    registerModuleTypes();
    testing::TestInstrumentProcessor instrument;
    auto* factory = instrument.getMainSynthChain()->getFactoryType();

    auto fresh = factory->createFromType ("WavetableSynth", "Fresh");
    ASSERT_NE (fresh, nullptr);

    const auto index = (int) WavetableSynth::TableIndexValue;
    EXPECT_EQ (fresh->getAttribute (index), fresh->getDefaultValue (index));
    EXPECT_EQ (fresh->getAttribute (index), 1.0f);
    EXPECT_EQ (static_cast<WavetableSynth*> (fresh.get())->getTableIndexValue (0), 1.0f) << "it also plays the last table";

    const auto state = fresh->exportState();
    EXPECT_EQ ((double) state.getProperty ("TableIndexValue"), 1.0);

    // Same id as the first synth, so a differing id cannot upset the byte comparison.
    auto copy = factory->createFromType ("WavetableSynth", "Fresh");
    copy->restoreState (state);
    EXPECT_EQ (stateBytes (copy->exportState()), stateBytes (state));
}

} // namespace
} // namespace orvo
