/*
 * Checks that the hardcoded processors can be created by index and by type name, and that a saved
 * one can be rebuilt from its state. Each expected row is compared through two factories: the MIDI
 * factory of the synth's chain and the hardcoded factory inside it, which uses the same index
 * numbers. The second test takes the path of a saved state: export, read the type, create a
 * processor by that type, restore the values into it.
 */
#include "tests/scripting/processors/hardcoded/HardcodedTestInstrument.h"

#include <gtest/gtest.h>

namespace orvo
{

using testing::HardcodedTestInstrument;

namespace
{
    struct TypeRow
    {
        // Position in the MIDI factory's whole list of twelve. The hardcoded types fill 4 to 11,
        // behind four others.
        int index;
        const char* type;
        const char* name;
        const char* description;
        int numAttributes;
    };

    const TypeRow typeRows[] = {
        { 4,  "LegatoWithRetrigger", "Legato with Retrigger",     "Enables monophonic mode and retriggers the pressed key if there was a key release. ", 0 },
        { 5,  "CCSwapper",           "CC Swapper",                "Swaps two control change numbers.", 2 },
        { 6,  "ReleaseTrigger",      "Release Trigger",           "Allows release trigger functionality with a time variant decrease of the velocity. ", 3 },
        { 7,  "CC2Note",             "MIDI CC to Note Generator", "deprecated", 2 },
        { 8,  "ChannelFilter",       "MIDI Channel Filter",       "Filters messages that do not fit the given channel.", 3 },
        { 9,  "ChannelSetter",       "MIDI Channel Setter",       "Changes the MIDI channel of every incoming message.", 1 },
        { 10, "MidiMuter",           "MidiMuter",                 "Mutes the incoming note-on messages, but leaves everything else through.", 2 },
        { 11, "Arpeggiator",         "Arpeggiator",               "A arpeggiator module", 28 },
    };
}

TEST (HardcodedScriptFactoryType, EveryIndexFromFourToElevenCreatesItsProcessorForTheOwner)
{
    HardcodedTestInstrument s;
    auto* midiFactory = dynamic_cast<MidiProcessorFactoryType*> (s.sine->getMidiProcessorChain()->getFactoryType());
    ASSERT_NE (midiFactory, nullptr);

    auto* hardcoded = midiFactory->getHardcodedFactory();
    ASSERT_NE (hardcoded, nullptr);

    const auto& listed = midiFactory->listTypes();
    ASSERT_EQ (listed.size(), 12);

    for (const auto& row : typeRows)
    {
        SCOPED_TRACE (row.type);

        EXPECT_EQ (listed[row.index].type.toString(), row.type);
        EXPECT_EQ (listed[row.index].name, row.name);
        EXPECT_EQ (midiFactory->indexOfType (row.type), row.index);

        // The cast gives both pointers one type, which the braced list needs for the loop. Each
        // new processor is owned by created and is gone at the end of its round, so nothing is
        // added to the chain.
        for (auto* factory : { static_cast<FactoryType*> (midiFactory), hardcoded })
        {
            auto created = factory->createProcessor (row.index, "P");
            auto* p = dynamic_cast<HardcodedScriptProcessor*> (created.get());

            ASSERT_NE (p, nullptr);
            EXPECT_EQ (p->getType().toString(), row.type);
            // The id "P" passed in does not become the name: getName answers the fixed name of the
            // type.
            EXPECT_EQ (p->getName(), row.name);
            EXPECT_EQ (p->getDescription(), row.description);
            EXPECT_EQ (p->getOwnerSynth(), s.sine);
            EXPECT_EQ (p->getNumAttributes(), row.numAttributes);
        }

        auto byType = midiFactory->createFromType (row.type, "Q");
        ASSERT_NE (byType, nullptr);
        EXPECT_EQ (byType->getType().toString(), row.type);
    }

    // 3 and 12 are the direct neighbours of the valid range 4 to 11. The hardcoded factory answers
    // them with null; it does not count from 0 at its own first type.
    for (auto index : { -1, 0, 3, 12, 100 })
        EXPECT_EQ (hardcoded->createProcessor (index, "None"), nullptr) << index;
}

TEST (HardcodedScriptFactoryType, ASavedProcessorRebuildsFromItsTypeWithItsControlValues)
{
    HardcodedTestInstrument s;
    auto* swapper = s.add ("CCSwapper");
    ASSERT_NE (swapper, nullptr);

    swapper->setAttribute (swapper->getParameterIndex ("FirstCC"), 12.0f, dispatch::DispatchType::ignore);
    swapper->setAttribute (swapper->getParameterIndex ("SecondCC"), 34.0f, dispatch::DispatchType::ignore);

    const auto state = swapper->exportState();
    EXPECT_EQ (state.getProperty ("Type").toString(), "CCSwapper");

    auto rebuilt = s.sine->getMidiProcessorChain()->getFactoryType()->createFromType (state.getProperty ("Type").toString(), "Copy");
    auto* copy = dynamic_cast<HardcodedScriptProcessor*> (rebuilt.get());
    ASSERT_NE (copy, nullptr);
    // The copy is a fresh processor under another id, so the 12 and 34 below come from the state.
    // Controller 12 must then leave it as 34.
    copy->restoreState (state);

    EXPECT_EQ (copy->getAttribute (0), 12.0f);
    EXPECT_EQ (copy->getAttribute (1), 34.0f);
    EXPECT_EQ (copy->getParameterId (1).toString(), "SecondCC");

    // The restore brought the members in line: the swap works with the restored numbers.
    EXPECT_EQ (testing::process (*copy, testing::controller (12, 100)).getControllerNumber(), 34);
}

} // namespace orvo
