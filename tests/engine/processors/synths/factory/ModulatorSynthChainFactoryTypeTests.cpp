/*
 * Checks the factory that turns generator type ids into synth modules: its listing, the lookup
 * from id to index, creation by index or by id, and filtering through a constrainer. The
 * expectedTable rows are the reference for both the listing and the constrainer test, so a change
 * to the order or the ids of the factory's table has to be matched there. GoogleTest builds a new
 * fixture for each test, so a constrainer set in one test does not reach the next.
 */
#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/processors/synths/factory/ModulatorSynthChainFactoryType.h"
#include "engine/processors/synths/factory/SynthGroupConstrainer.h"
#include "tests/engine/processors/support/SynthFactoryTestModules.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

struct SynthRow
{
    const char* typeId;
    const char* name;
};

// Stored module trees name generators by these ids; the index is what createProcessor takes.
const SynthRow expectedTable[] =
{
    { "StreamingSampler",           "Sampler" },
    { "SineSynth",                  "Sine Wave Generator" },
    { "SynthChain",                 "Container" },
    { "GlobalModulatorContainer",   "Global Modulator Container" },
    { "WaveSynth",                  "Waveform Generator" },
    { "Noise",                      "Noise Generator" },
    { "WavetableSynth",             "Wavetable Synthesiser" },
    { "AudioLooper",                "Audio Loop Player" },
    { "SynthGroup",                 "Synthesiser Group" },
    { "ScriptSynth",                "Lattix Synthesiser" },
    { "MacroModulationSource",      "Macro Modulation Source" },
    { "SendContainer",              "Send Container" },
    { "SilentSynth",                "Silent Synth" },
    { "HardcodedSynth",             "Hardcoded Synthesiser" }
};

// The members depend on their order: the owner takes the controller's address and the factory
// takes the owner's, so each is built after what it points to and destroyed before it.
class SynthFactoryTypeTest  : public ::testing::Test
{
protected:
    testing::TestMainController mc;
    testing::SynthFactoryTestOwner owner { &mc, "Container" };
    ModulatorSynthChainFactoryType factory { 8, &owner };
};

TEST_F (SynthFactoryTypeTest, ListsEveryGeneratorTypeInStoredOrder)
{
    const auto& types = factory.listTypes();
    // This has to stop the test on a mismatch, because the loop below runs to types.size() and
    // would read past expectedTable if the factory listed more rows.
    ASSERT_EQ (types.size(), (int) std::size (expectedTable));

    for (int i = 0; i < types.size(); ++i)
    {
        SCOPED_TRACE (expectedTable[i].typeId);
        EXPECT_EQ (types[i].type.toString(), juce::String (expectedTable[i].typeId));
        EXPECT_EQ (types[i].name, juce::String (expectedTable[i].name));
        // The reverse lookup must give back the row's own position, for example 11 for
        // SendContainer.
        EXPECT_EQ (factory.indexOfType (juce::Identifier (expectedTable[i].typeId)), i);
    }
}

TEST_F (SynthFactoryTypeTest, IndexesOutsideTheTableAndUnknownTypesCreateNothing)
{
    // The table has 14 rows with the indexes 0 to 13, so 14 is the first index past the end.
    EXPECT_EQ (factory.createProcessor (14, "Generator"), nullptr);
    EXPECT_EQ (factory.createProcessor (-1, "Generator"), nullptr);
    // An id must match as a whole; a known id with one letter added is unknown.
    EXPECT_EQ (factory.createFromType ("StreamingSamplerX", "Generator"), nullptr);
}

TEST_F (SynthFactoryTypeTest, TheSendContainerRowCreatesASendContainerWithOneVoice)
{
    auto created = factory.createFromType ("SendContainer", "Sends");
    // The cast gives null for an empty result as well as for a module of another kind, so the one
    // assertion below covers both.
    auto* container = dynamic_cast<ModulatorSynth*> (created.get());

    ASSERT_NE (container, nullptr);
    EXPECT_EQ (container->getType().toString(), "SendContainer");
    EXPECT_EQ (container->getId(), "Sends");
    EXPECT_TRUE (container->isSendContainer());
    EXPECT_EQ (container->getVoiceCount(), 1);

    // Scripts may give a send container as many channels as its sends bring in.
    EXPECT_TRUE (container->getMatrix().isResizeAllowed());
}

TEST_F (SynthFactoryTypeTest, CreatesNothingOnceTheOwnerIsGone)
{
    auto orphanOwner = std::make_unique<testing::SynthFactoryTestOwner> (&mc, "Gone");
    ModulatorSynthChainFactoryType orphanFactory (8, orphanOwner.get());
    // The factory was given only a raw pointer and the owner is now deleted. Every index must give
    // null instead of a module attached to the dead owner.
    orphanOwner.reset();

    for (int i = 0; i < ModulatorSynthChainFactoryType::numSynthTypes; ++i)
        EXPECT_EQ (orphanFactory.createProcessor (i, "Generator"), nullptr);
}

TEST_F (SynthFactoryTypeTest, GroupConstrainerLeavesOnlyGeneratorsThatPlayPerVoice)
{
    factory.setConstrainer (new SynthGroupConstrainer());

    const juce::StringArray refused { "SynthChain", "GlobalModulatorContainer", "SynthGroup", "MacroModulationSource" };

    // Derived from the table by dropping the four refused ids, which leaves ten in table order.
    // The comparison below is sensitive to order, so filtering must not reorder the list.
    juce::StringArray expectedPermitted;

    for (const auto& row : expectedTable)
        if (! refused.contains (row.typeId))
            expectedPermitted.add (row.typeId);

    juce::StringArray permitted;

    for (const auto& e : factory.getPermittedTypes())
        permitted.add (e.type.toString());

    EXPECT_EQ (permitted, expectedPermitted);

    // The check of a single type must agree with the filtered list.
    for (const auto& id : refused)
        EXPECT_FALSE (factory.isTypePermitted (juce::Identifier (id))) << id;
}

} // namespace
} // namespace orvo
