/*
 * Checks the rules that limit which modules a chain may take, first on the constrainers alone and
 * then through the factories that apply them. A constrainer answers isTypePermitted for one id,
 * and a factory given one through setConstrainer uses it for its own isTypePermitted, its count
 * and its permitted list. The group effect rule and the rule for chains without MIDI input overlap
 * but are not opposites: PolyphonicFilter passes both, while HarmonicFilter passes neither.
 */
#include "engine/processors/effects/EffectProcessorChainFactoryType.h"
#include "engine/processors/modulator_chain/ModulatorChainFactoryType.h"
#include "engine/processors/modulators/EnvelopeModulatorFactoryType.h"
#include "engine/processors/modulators/TimeVariantModulatorFactoryType.h"
#include "engine/processors/modulators/VoiceStartModulatorFactoryType.h"
#include "engine/processors/synths/factory/NoMidiInputConstrainer.h"
#include "engine/processors/synths/factory/SynthGroupConstrainer.h"
#include "engine/processors/synths/factory/SynthGroupFXConstrainer.h"

#include <gtest/gtest.h>

#include <memory>

namespace orvo
{
namespace
{

TEST (SynthConstrainers, DescribeTheirRestriction)
{
    // The base class pointer lets three different constrainer classes share one table.
    struct Case
    {
        std::unique_ptr<FactoryType::Constrainer> constrainer;
        const char* description;
    };

    Case cases[] =
    {
        { std::make_unique<SynthGroupConstrainer>(),    "No container modules" },
        { std::make_unique<SynthGroupFXConstrainer>(),  "Only Polyphonic FX" },
        { std::make_unique<NoMidiInputConstrainer>(),   "No voice modulators" }
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.constrainer->getDescription(), juce::String (c.description));
}

TEST (SynthConstrainers, GroupEffectChainsAcceptOnlyPolyphonicEffects)
{
    struct Case
    {
        const char* typeId;
        bool permitted;
    };

    // An id passes when its lower-case form contains "poly" or when it is exactly StereoFX.
    // PolyshapeFX becomes polyshapefx and passes, while HarmonicFilter has no such part and is
    // refused.
    const Case cases[] =
    {
        { "PolyshapeFX",            true },
        { "PolyphonicFilter",       true },
        { "HardcodedPolyphonicFX",  true },
        { "PolyScriptFX",           true },
        { "StereoFX",               true },
        { "HarmonicFilter",         false },
        { "SimpleReverb",           false },
        { "Hardcoded Master FX",    false },
        { "stereofx",               false },    // only the exact stereo id is let through
        { "MyPOLYeffect",           true }      // the search runs on the lower-case id
    };

    SynthGroupFXConstrainer constrainer;

    for (const auto& c : cases)
        EXPECT_EQ (constrainer.isTypePermitted (juce::Identifier (c.typeId)), c.permitted) << c.typeId;
}

TEST (SynthConstrainers, NoMidiInputRefusesVoiceEffectsAndEveryVoiceModulator)
{
    NoMidiInputConstrainer constrainer;

    for (const auto* id : { "HarmonicFilter", "StereoFX", "PolyshapeFX" })
        EXPECT_FALSE (constrainer.isTypePermitted (juce::Identifier (id))) << id;

    // The last argument is null because the factories are only asked for their type lists here; no
    // module is created.
    const EnvelopeModulatorFactoryType envelopes (1, 0, nullptr);
    const VoiceStartModulatorFactoryType voiceStarts (1, 0, nullptr);

    // The casts give both pointers the same type, which the braced list needs to be iterated at
    // all.
    for (const auto* modulatorFactory : { static_cast<const FactoryType*> (&envelopes),
                                          static_cast<const FactoryType*> (&voiceStarts) })
        for (const auto& e : modulatorFactory->listTypes())
            EXPECT_FALSE (constrainer.isTypePermitted (e.type)) << e.type.toString();

    // Reading the ids from the factories makes a newly added modulator type part of this test
    // without an edit here.
    const TimeVariantModulatorFactoryType timeVariants (1, 0, nullptr);

    for (const auto& e : timeVariants.listTypes())
        EXPECT_TRUE (constrainer.isTypePermitted (e.type)) << e.type.toString();

    // PolyphonicFilter is accepted although its id contains "poly", so this rule does not search
    // the name as the group effect rule does.
    for (const auto* id : { "PolyphonicFilter", "SimpleReverb", "Delay", "SendFX" })
        EXPECT_TRUE (constrainer.isTypePermitted (juce::Identifier (id))) << id;
}

TEST (SynthConstrainers, SendEffectChainRefusesStereoEffectThatGroupsAccept)
{
    EffectProcessorChainFactoryType sendEffects (1, nullptr);
    sendEffects.setConstrainer (new NoMidiInputConstrainer());

    // Each factory gets its own constrainer, so the same id can be asked of both side by side.
    EffectProcessorChainFactoryType groupChildEffects (8, nullptr);
    groupChildEffects.setConstrainer (new SynthGroupFXConstrainer());

    const juce::Identifier stereo ("StereoFX");
    EXPECT_FALSE (sendEffects.isTypePermitted (stereo));
    EXPECT_TRUE (groupChildEffects.isTypePermitted (stereo));

    // Removing the three voice effects leaves the rest of the table, in order.
    EXPECT_EQ (sendEffects.getNumTypes(), EffectProcessorChainFactoryType::numEffectTypes - 3);
}

TEST (SynthConstrainers, GainChainOfAContainerOffersOnlyTimeVariantModulators)
{
    ModulatorChainFactoryType gainTypes (8, 0, nullptr);
    NoMidiInputConstrainer constrainer;
    // Passing false leaves the constrainer with this test. It is a local object, so the factory
    // must not delete it.
    gainTypes.setConstrainer (&constrainer, false);

    const TimeVariantModulatorFactoryType timeVariants (1, 0, nullptr);

    juce::StringArray expected, permitted;

    for (const auto& e : timeVariants.listTypes())
        expected.add (e.type.toString());

    for (const auto& e : gainTypes.getPermittedTypes())
        permitted.add (e.type.toString());

    // The two lists must match in order too: what is left of the gain chain's types is exactly the
    // time variant factory's list, with no envelope or voice start modulator among it.
    EXPECT_EQ (permitted, expected);
}

} // namespace
} // namespace orvo
