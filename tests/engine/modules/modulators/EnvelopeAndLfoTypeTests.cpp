/*
 * Creates the envelope and LFO modules by their type ids and checks their names, descriptions and
 * child counts, then that a saved state restores into an equal module. Both of these tests run
 * over one table, so a new type needs just one more row there. The last test checks which type ids
 * a constrainer permits.
 */
#include "tests/engine/modules/modulators/ModulatedSine.h"
#include "engine/modules/modulators/NoGlobalEnvelopeConstrainer.h"
#include "engine/processors/modulators/Modulator.h"

namespace orvo
{

namespace
{
    struct TypeRow
    {
        const char* type;
        const char* name;
        const char* description;
        // Attributes below this index are not changed by the round trip test.
        int firstOwnAttribute;
        // Serves as the expected child count and as the number of chains the round trip test
        // fills, so each child counted here has to be a ModulatorChain.
        int numChains;
    };

    const TypeRow typeRows[] = {
        { "SimpleEnvelope", "Simple Envelope", "The most simple envelope (only attack and release).", 2, 0 },
        { "AHDSR", "AHDSR Envelope", "A envelope modulator with five states", 2, 0 },
        { "FlexAHDSR", "Flex AHDSR Envelope", "A more complex AHDSR envelope modulator with draggable curves & more playback modes", 2, 0 },
        { "TableEnvelope", "Table Envelope", "A Envelope that uses two Tables for the attack and release time.", 2, 2 },
        { "LFO", "LFO Modulator", "A LFO Modulator modulates the signal with a low frequency", 0, 2 },
    };

    juce::String xmlOf (const juce::ValueTree& v)
    {
        return v.toXmlString();
    }
}

TEST (EnvelopeAndLfoTypes, EachIsCreatedByItsTypeIdWithItsIdentity)
{
    for (const auto& row : typeRows)
    {
        testing::ModulatedSine s;
        auto* m = s.add<Modulator> (s.sine->getGainChain(), row.type);
        ASSERT_NE (m, nullptr) << row.type;

        EXPECT_EQ (m->getType().toString(), row.type);
        EXPECT_EQ (m->getName(), row.name);
        EXPECT_EQ (m->getDescription(), row.description);
        EXPECT_EQ (m->getNumChildProcessors(), row.numChains) << row.type;
    }
}

TEST (EnvelopeAndLfoTypes, ExportRestoreExportGivesTheSameTree)
{
    for (const auto& row : typeRows)
    {
        testing::ModulatedSine s;
        auto* original = s.add<Modulator> (s.sine->getGainChain(), row.type, "Original");
        ASSERT_NE (original, nullptr) << row.type;

        // Every own attribute away from its default, and a modulator in each internal chain.
        for (int i = row.firstOwnAttribute; i < original->getNumAttributes(); ++i)
            original->setAttribute (i, original->getDefaultValue (i) + 1.0f, dispatch::DispatchType::ignore);

        original->getModulation()->setIntensity (0.75f);

        for (int c = 0; c < row.numChains; ++c)
            s.add (dynamic_cast<ModulatorChain*> (original->getChildProcessor (c)), "Constant", "Inner " + juce::String (c));

        const auto saved = original->exportState();

        // Carries the same name as the original, so a name in the exported tree cannot make the
        // two differ.
        auto* copy = s.add<Modulator> (s.sine->getGainChain(), row.type, "Original");
        ASSERT_NE (copy, nullptr);
        copy->restoreState (saved);

        EXPECT_EQ (xmlOf (copy->exportState()), xmlOf (saved)) << row.type;

        // An attribute missing from the export would leave both trees equal, but the copy would
        // then still hold its default, while the original was set to one above it.
        for (int i = row.firstOwnAttribute; i < original->getNumAttributes(); ++i)
            EXPECT_EQ (copy->getAttribute (i), original->getAttribute (i)) << row.type << " attribute " << i;
    }
}

TEST (EnvelopeAndLfoTypes, NoGlobalEnvelopeConstrainerRefusesOnlyGlobalEnvelopes)
{
    NoGlobalEnvelopeConstrainer c;

    EXPECT_FALSE (c.isTypePermitted ("GlobalEnvelopeModulator"));
    EXPECT_TRUE (c.isTypePermitted ("AHDSR"));
    // Only the envelope id is refused: a global time-variant modulator passes.
    EXPECT_TRUE (c.isTypePermitted ("GlobalTimeVariantModulator"));
    EXPECT_EQ (c.getDescription(), "No global modulators");
}

} // namespace orvo
