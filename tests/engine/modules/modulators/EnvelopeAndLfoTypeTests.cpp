#include "tests/engine/modules/modulators/ModulatedSine.h"
#include "engine/modules/modulators/NoGlobalEnvelopeConstrainer.h"
#include "engine/processors/modulators/Modulator.h"

#include <limits>

namespace orvo
{

namespace
{
    struct TypeRow
    {
        const char* type;
        const char* name;
        const char* description;
        int firstOwnAttribute;
        int numChains;
    };

    const TypeRow typeRows[] = {
        { "SimpleEnvelope", "Simple Envelope", "The most simple envelope (only attack and release).", 2, 0 },
        { "AHDSR", "AHDSR Envelope", "A envelope modulator with five states", 2, 0 },
        { "FlexAHDSR", "Flex AHDSR Envelope", "A more complex AHDSR envelope modulator with draggable curves & more playback modes", 2, 0 },
        { "EventDataEnvelope", "EventData Envelope", "An envelope modulator for time-varying event data slots", 2, 0 },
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

        auto* copy = s.add<Modulator> (s.sine->getGainChain(), row.type, "Original");
        ASSERT_NE (copy, nullptr);
        copy->restoreState (saved);

        EXPECT_EQ (xmlOf (copy->exportState()), xmlOf (saved)) << row.type;

        for (int i = row.firstOwnAttribute; i < original->getNumAttributes(); ++i)
            EXPECT_EQ (copy->getAttribute (i), original->getAttribute (i)) << row.type << " attribute " << i;
    }
}

TEST (EnvelopeAndLfoTypes, EventDataEnvelopeDefaults)
{
    testing::ModulatedSine s;
    auto* m = s.add<Modulator> (s.sine->getGainChain(), "EventDataEnvelope");
    ASSERT_NE (m, nullptr);

    EXPECT_EQ (m->getDefaultValue (2), 0.0f) << "slot index";
    EXPECT_EQ (m->getDefaultValue (3), 0.0f) << "default value";
    EXPECT_EQ (m->getDefaultValue (4), 20.0f) << "smoothing time";
    EXPECT_EQ (m->getDefaultValue (5), 0.0f);
}

TEST (EnvelopeAndLfoTypes, NoGlobalEnvelopeConstrainerRefusesOnlyGlobalEnvelopes)
{
    NoGlobalEnvelopeConstrainer c;

    EXPECT_FALSE (c.isTypePermitted ("GlobalEnvelopeModulator"));
    EXPECT_TRUE (c.isTypePermitted ("AHDSR"));
    EXPECT_TRUE (c.isTypePermitted ("GlobalTimeVariantModulator"));
    EXPECT_EQ (c.getDescription(), "No global modulators");
}

TEST (EnvelopeTypes, OddAttributeValuesStillRenderFiniteSoundThatEnds)
{
    // Every envelope alone decides when its voice ends; an attribute that is negative,
    // infinite or NaN may neither keep the voice for ever nor put out anything but finite values.
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    for (const auto* type : { "SimpleEnvelope", "AHDSR", "FlexAHDSR", "TableEnvelope" })
    {
        const auto numAttributes = [type]
        {
            testing::ModulatedSine s;
            return s.add<Modulator> (s.sine->getGainChain(), type)->getNumParameters();
        }();

        for (int index = 2; index < numAttributes; ++index)
        {
            for (const auto value : { -10.0f, nan, inf })
            {
                testing::ModulatedSine s;
                auto* gain = s.sine->getGainChain();
                gain->getHandler()->remove (gain->getHandler()->getProcessor (0));
                auto* envelope = s.add<Modulator> (gain, type);
                envelope->setAttribute (index, value, dispatch::DispatchType::ignore);

                const auto output = s.render (testing::heldNote (testing::msToSamples (100)), testing::msToSamples (1500));
                bool finite = true;

                for (int i = 0; i < output.getNumSamples(); ++i)
                    finite = finite && std::isfinite (output.getSample (0, i));

                EXPECT_TRUE (finite) << type << ", attribute " << index << " at " << value;
                EXPECT_EQ (s.sine->getNumActiveVoices(), 0) << type << ", attribute " << index << " at " << value;
            }
        }
    }
}

} // namespace orvo
