/*
 * Checks how a synth group takes in and removes children, stores its attributes, gates FM, limits
 * unison voices, and survives saving and restoring. Every test builds its own SynthGroupTestRig,
 * which owns the controller and the group, so no group state passes from one test to the next.
 * Attributes go in through rig.setAttribute and come back through the group's getters, so what is
 * compared is the stored and limited form and not the number passed in. Restores run between
 * setting and clearing the kill state handler's stop flag. Child numbering has two bases: child
 * processors start after six internal chains, while the FM indexes count children from 1.
 */
#include "tests/engine/processors/support/SynthGroupTestModules.h"
#include "tests/engine/processors/support/EffectsTestModules.h"

#include "engine/processors/documentation/ProcessorDocumentation.h"
#include "engine/processors/synths/factory/ModulatorSynthChainFactoryType.h"
#include "engine/processors/synths/group/ModulatorSynthGroupVoice.h"
#include "engine/project/ui/MessageWithIcon.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

using namespace orvo::testing;
using Group = ModulatorSynthGroup;

TEST (SynthGroup, ChildrenFollowTheSixInternalChainsAndANinthIsRefused)
{
    SynthGroupTestRig rig;
    auto& group = *rig.group;

    std::vector<SynthGroupTestSynth*> added;

    // The vector gets nine entries whatever the group does with the last one, so the expectations
    // compare only added.front() and added[7] and leave the ninth pointer alone.
    for (int i = 0; i < 9; ++i)
        added.push_back (rig.addChild ("Child" + juce::String (i)));

    EXPECT_EQ (group.getHandler()->getNumProcessors(), Group::maxChildren);
    // Six internal chains plus eight children make 14 child processors, so 13 is the last index
    // that answers and 14 gives null.
    EXPECT_EQ (group.getNumChildProcessors(), 6 + Group::maxChildren);
    EXPECT_EQ (group.getChildProcessor (Group::DetuneModulation), group.getDetuneChain());
    EXPECT_EQ (group.getChildProcessor (Group::SpreadModulation), group.getSpreadChain());
    EXPECT_EQ (group.getDetuneChain()->getId(), "Detune Mod");
    EXPECT_EQ (group.getSpreadChain()->getId(), "Spread Mod");
    EXPECT_EQ (group.getChildProcessor (6), added.front());
    EXPECT_EQ (group.getChildProcessor (13), added[7]);
    EXPECT_EQ (group.getChildProcessor (14), nullptr);

    // Every group voice keeps a record of every child.
    auto* voice = static_cast<ModulatorSynthGroupVoice*> (group.getVoice (3));
    // The record is sized by children and not by voices, so any one voice can stand for the rest;
    // the cast relies on the group creating only ModulatorSynthGroupVoice objects.
    EXPECT_EQ (voice->getChildSynths().size(), Group::maxChildren);
}

TEST (SynthGroup, AChildJoinsAsAGroupMemberWithOnlyPolyphonicEffects)
{
    SynthGroupTestRig rig;
    auto* child = new SynthGroupTestSynth (&rig.mc, "Child", 4);
    // The effects go in while the child is still on its own. Once it is a member, its effect chain
    // carries a constrainer that turns some types down, so adding them later would test something
    // else.
    auto* fx = child->getEffectChain()->getHandler();
    fx->add (new EffectsMasterEffect (&rig.mc, "Master"), nullptr);
    fx->add (new EffectsVoiceEffect (&rig.mc, "Voice", 4), nullptr);
    fx->add (new EffectsMasterEffect (&rig.mc, "Master2"), nullptr);

    juce::StringArray shownMessages;
    // The provider is set on the class and holds a reference to a local array, so it must be
    // replaced before the array goes out of scope. It records the title and answers with an empty
    // var, which keeps a window from waiting for a user.
    MessageWithIcon::setAnswerProvider ([&shownMessages] (MessageWithIcon::WindowKind, const juce::String& title, const juce::String&)
    {
        shownMessages.add (title);
        return juce::var();
    });

    rig.group->getHandler()->add (child, nullptr);
    // Cleared before the first ASSERT, because a failing ASSERT leaves the test at once and would
    // skip a reset placed further down.
    MessageWithIcon::setAnswerProvider ({});

    // One message however many effects went.
    EXPECT_EQ (shownMessages, juce::StringArray ("Removed non-polyphonic FX"));
    // Of Master, Voice and Master2 only the middle one stays, which shows that removal copes with
    // entries on both sides of a survivor. The count is asserted because the next line
    // dereferences slot 0.
    ASSERT_EQ (fx->getNumProcessors(), 1);
    EXPECT_EQ (fx->getProcessor (0)->getId(), "Voice");
    EXPECT_EQ (child->getGroup(), rig.group.get());
    EXPECT_TRUE (child->isChainDisabled (ModulatorSynth::MidiProcessorChainIndex));
    EXPECT_EQ (child->getSampleRate(), SynthGroupTestRig::sampleRate);
    EXPECT_TRUE (rig.group->isChildEnabled (0));

    auto* constrainer = child->getEffectChain()->getFactoryType()->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_FALSE (constrainer->isTypePermitted ("HarmonicFilter"));
}

TEST (SynthGroup, AChildKnowsItsGroupAndItsPlaceInIt)
{
    SynthGroupTestRig rig;
    auto* first = rig.addChild ("First");
    auto* second = rig.addChild ("Second");
    // Declared after the rig so that it is destroyed first, while the controller whose address it
    // holds still exists.
    SynthGroupTestSynth solo (&rig.mc, "Solo", 4);

    EXPECT_EQ (first->getIndexInGroup(), 0);
    EXPECT_EQ (second->getIndexInGroup(), 1);
    EXPECT_EQ (solo.getIndexInGroup(), -1);
    // The group is not its own child, so it gets the same -1 as a synth outside any group.
    EXPECT_EQ (rig.group->getIndexInGroup(), -1);

    // A child answers with the group that plays it, while a synth without a group, and the group
    // itself, answer with themselves.
    EXPECT_EQ (second->getPlayingSynth(), rig.group.get());
    EXPECT_EQ (solo.getPlayingSynth(), &solo);
    EXPECT_EQ (rig.group->getPlayingSynth(), rig.group.get());

    EXPECT_TRUE (solo.isSoloSynth());
    EXPECT_FALSE (first->isSoloSynth()) << "in a group";
    EXPECT_FALSE (rig.group->isSoloSynth()) << "a group";

    // The group's later children move up when one goes.
    rig.group->getHandler()->remove (first, true);
    // The place is worked out from the current child list: second was 1 while first stood before
    // it and is 0 now. The pointer to first is not used after the removal.
    EXPECT_EQ (second->getIndexInGroup(), 0);
}

TEST (SynthGroup, AttributesReadBackTheirStoredForm)
{
    struct Case { int index; float value, expected; };
    // The rows pin the conversions: 0.7 switches a toggle on and 0.2 leaves it off, an index of
    // 2.9 is cut to 2 and not rounded to 3, and a unison amount of 0 is raised to 1. Index 12
    // belongs to no attribute, so it reads -1 even after 3 was set.
    const Case cases[] =
    {
        { Group::EnableFM,           0.7f,  1.0f },
        { Group::EnableFM,           0.2f,  0.0f },
        { Group::CarrierIndex,       2.9f,  2.0f },
        { Group::ModulatorIndex,     1.0f,  1.0f },
        { Group::UnisonoVoiceAmount, 0.0f,  1.0f },
        { Group::UnisonoVoiceAmount, 5.0f,  5.0f },
        { Group::UnisonoDetune,      0.25f, 0.25f },
        { Group::UnisonoSpread,      0.5f,  0.5f },
        { Group::ForceMono,          1.0f,  1.0f },
        { Group::KillSecondVoices,   0.0f,  0.0f },
        { 12,                        3.0f, -1.0f }
    };

    SynthGroupTestRig rig;

    // Kill-second-voices starts on although its reported default is off.
    EXPECT_EQ (rig.group->getAttribute (Group::KillSecondVoices), 1.0f);
    EXPECT_EQ (rig.group->getDefaultValue (Group::KillSecondVoices), 0.0f);
    EXPECT_EQ (rig.group->getDefaultValue (12), -1.0f);

    for (const auto& c : cases)
    {
        // One rig serves all the rows, so a row starts from what the earlier ones left.
        // KillSecondVoices is set to 0 because it starts at 1, and a setter that did nothing would
        // be noticed.
        rig.setAttribute (c.index, c.value);
        EXPECT_EQ (rig.group->getAttribute (c.index), c.expected) << c.index << " " << c.value;
    }
}

TEST (SynthGroup, DocumentationListsEachGroupAttributeAndUnisonChainUnderItsOwnIndex)
{
    SynthGroupTestRig rig;
    std::unique_ptr<ProcessorDocumentation> doc (rig.group->createDocumentation());

    // Both ends count, hence the + 1. This holds only while the documented attributes have
    // consecutive numbers with EnableFM first and KillSecondVoices last; a new attribute after the
    // last one has to move this bound.
    ASSERT_EQ (doc->getNumParameters(), Group::KillSecondVoices - Group::EnableFM + 1);

    for (int i = 0; i < doc->getNumParameters(); ++i)
    {
        const auto* e = doc->getParameter (i);
        // The position in the documentation starts at 0 while the attribute numbers start at
        // EnableFM, so entry i must carry EnableFM + i. Comparing the id with the group's own
        // catches a row put under its neighbour's number.
        EXPECT_EQ (e->index, Group::EnableFM + i);
        EXPECT_EQ (e->id, rig.group->getParameterId (e->index)) << e->index;
    }

    EXPECT_EQ (doc->getParameter (0)->name, "Enable FM");

    const auto text = doc->getMarkdownText();
    // Builds a whole Markdown table row, with the third column empty. The search compares case and
    // spacing, so a change to the table layout breaks these expectations as surely as a change of
    // text.
    const auto chainRow = [] (int index, const char* name, const char* description)
    {
        return "| " + juce::String (index) + " | " + name + " |  | " + description + " |";
    };

    EXPECT_TRUE (text.contains (chainRow (Group::DetuneModulation, "Detune Mod", "Modulates the unisono detune amount."))) << text;
    EXPECT_TRUE (text.contains (chainRow (Group::SpreadModulation, "Spread mod", "Modulates the unisono stereo spread amount."))) << text;
}

TEST (SynthGroup, UnisonAmountSetsTheVoiceLimitAndSwitchesTheExtraChains)
{
    struct Case { float amount; int voiceLimit; bool chainsBypassed; };
    // The limit is 256 divided by the unison amount with the remainder dropped: 256 / 4 is 64 and
    // 256 / 3 is 85. An amount of 0 counts as 1 and gives 256. The order alternates between
    // several voices and one, so the chains have to switch both ways on the same group.
    const Case cases[] = { { 4.0f, 64, false }, { 0.0f, 256, true }, { 3.0f, 85, false }, { 1.0f, 256, true } };

    SynthGroupTestRig rig;

    for (const auto& c : cases)
    {
        rig.setAttribute (Group::UnisonoVoiceAmount, c.amount);

        EXPECT_EQ (rig.group->getVoiceLimitSetting(), c.voiceLimit) << c.amount;
        EXPECT_EQ (rig.group->getDetuneChain()->isBypassed(), c.chainsBypassed) << c.amount;
        EXPECT_EQ (rig.group->getSpreadChain()->isBypassed(), c.chainsBypassed) << c.amount;
    }
}

TEST (SynthGroup, UnisonAmountStaysWithinTheUnisonSlotsWhenSetOrRestored)
{
    struct Case { float amount; float expected; };
    const Case cases[] = { { 32.0f, 16.0f }, { 17.0f, 16.0f }, { 16.0f, 16.0f }, { 300.0f, 16.0f }, { 5.0f, 5.0f } };

    SynthGroupTestRig rig;
    // Taken before any change, so that the trees made from it differ from a fresh group only in
    // the unison amount.
    const auto saved = rig.group->exportState();

    for (const auto& c : cases)
    {
        rig.setAttribute (Group::UnisonoVoiceAmount, c.amount);
        EXPECT_EQ (rig.group->getAttribute (Group::UnisonoVoiceAmount), c.expected) << "set " << c.amount;
        // The limit must follow the amount after clamping: 300 becomes 16, and 256 / 16 gives 16
        // voices.
        EXPECT_EQ (rig.group->getVoiceLimitSetting(), 256 / (int) c.expected) << "set " << c.amount;

        // Puts the amount back to 1, so that the check after the restore can't pass on the value
        // that the setter left behind.
        rig.setAttribute (Group::UnisonoVoiceAmount, 1.0f);

        auto tree = saved.createCopy();
        // Writes the raw number into the tree without going through the setter, so the restore has
        // to apply the upper limit of 16 by itself.
        tree.setProperty ("UnisonoVoiceAmount", (double) c.amount, nullptr);
        rig.mc.getKillStateHandler().setStopFlag (true);
        rig.group->restoreState (tree);
        rig.mc.getKillStateHandler().setStopFlag (false);

        EXPECT_EQ (rig.group->getAttribute (Group::UnisonoVoiceAmount), c.expected) << "restored " << c.amount;
        EXPECT_EQ (rig.group->getVoiceLimitSetting(), 256 / (int) c.expected) << "restored " << c.amount;
    }
}

TEST (SynthGroup, FmStateSaysWhyFmWorksOrNot)
{
    struct Case { bool enabled; int carrier, modulator; const char* state; bool working; };
    // Indexes count children from 1, so with two children 1 and 2 are valid and 3 is past the end.
    // When FM is off, a valid carrier index picks the child that plays alone, and -1 leaves only
    // the plain message. The texts are compared letter for letter.
    const Case cases[] =
    {
        { true,  -1,  2, "The carrier syntesizer is not valid.", false },
        { true,   3,  2, "The carrier syntesizer is not valid.", false },
        { true,   1, -1, "The modulation synthesizer is not valid.", false },
        { true,   1,  1, "You can't use the same synthesiser as carrier and modulator.", false },
        { true,   1,  2, "FM is working.", true },
        { false,  2,  1, "Second is soloed (no FM)", false },
        { false, -1,  1, "FM is deactivated", false }
    };

    SynthGroupTestRig rig;
    rig.addChild ("First");
    rig.addChild ("Second");

    for (const auto& c : cases)
    {
        rig.setAttribute (Group::EnableFM, c.enabled ? 1.0f : 0.0f);
        rig.setAttribute (Group::CarrierIndex, (float) c.carrier);
        rig.setAttribute (Group::ModulatorIndex, (float) c.modulator);

        EXPECT_EQ (rig.group->getFMState(), juce::String (c.state));
        EXPECT_EQ (rig.group->isFMWorking(), c.working) << c.state;
        // The modulator is handed out just when FM works. The working row comes directly before a
        // disabled one, so the group also has to let go of a modulator it had.
        EXPECT_EQ (rig.group->getFMModulator() != nullptr, c.working) << c.state;
    }
}

TEST (SynthGroup, RemovingTheModulatorStopsFm)
{
    SynthGroupTestRig rig;
    rig.addChild ("Carrier");
    auto* modulator = rig.addChild ("Modulator");

    // Both indexes are set before FM is switched on, the reverse of the test above, so the working
    // state may not depend on the order of the calls.
    rig.setAttribute (Group::CarrierIndex, 1.0f);
    rig.setAttribute (Group::ModulatorIndex, 2.0f);
    rig.setAttribute (Group::EnableFM, 1.0f);
    ASSERT_TRUE (rig.group->isFMWorking());

    rig.mc.getKillStateHandler().setStopFlag (true);
    rig.group->getHandler()->remove (modulator);
    rig.mc.getKillStateHandler().setStopFlag (false);

    EXPECT_FALSE (rig.group->isFMWorking());
    // One child is left, so modulator index 2 names none. The carrier at index 1 is still valid,
    // and that is why the message is about the modulator.
    EXPECT_EQ (rig.group->getFMState(), "The modulation synthesizer is not valid.");
}

TEST (SynthGroup, SavedStateRestoresFmAndUnisonButNotForceMono)
{
    // Lives outside the block, so the first rig and its children are gone before the tree is used
    // and nothing can be restored through them.
    juce::ValueTree saved;

    {
        SynthGroupTestRig rig;
        rig.addChild ("First");
        rig.addChild ("Second");

        // Carrier and modulator are 2 and 1, the reverse of the child order, so that swapped
        // indexes would show. KillSecondVoices is 0 because a new group starts with 1.
        const std::pair<int, float> settings[] =
        {
            { Group::CarrierIndex, 2.0f }, { Group::ModulatorIndex, 1.0f }, { Group::EnableFM, 1.0f },
            { Group::UnisonoVoiceAmount, 4.0f }, { Group::UnisonoDetune, 0.5f }, { Group::UnisonoSpread, 0.25f },
            { Group::ForceMono, 1.0f }, { Group::KillSecondVoices, 0.0f }
        };

        for (const auto& [index, value] : settings)
            rig.setAttribute (index, value);

        saved = rig.group->exportState();
    }

    // ForceMono was set to 1 above, yet it is not part of the saved state, and so the restored
    // group reads 0 for it further down.
    EXPECT_FALSE (saved.hasProperty ("ForceMono"));
    EXPECT_EQ ((double) saved.getProperty ("UnisonoSpread"), 0.25);

    SynthGroupTestRig restored;
    // This rig gets no children of its own, so the restore has to create both from the tree. The
    // factory that knows their type must therefore be in place before restoreState runs.
    restored.group->setFactoryType (std::make_unique<SynthGroupTestFactory> (restored.group.get()));
    restored.mc.getKillStateHandler().setStopFlag (true);
    restored.group->restoreState (saved);
    restored.mc.getKillStateHandler().setStopFlag (false);

    ASSERT_EQ (restored.group->getHandler()->getNumProcessors(), 2);
    // Index 7 is the second child: six internal chains take 0 to 5 and the first child takes 6.
    EXPECT_EQ (restored.group->getChildProcessor (7)->getId(), "Second");
    EXPECT_TRUE (restored.group->isFMWorking());
    EXPECT_EQ (restored.group->getFMCarrier()->getId(), "Second");
    EXPECT_EQ (restored.group->getAttribute (Group::UnisonoVoiceAmount), 4.0f);
    // The limit must be worked out again when restoring: 256 / 4 is 64.
    EXPECT_EQ (restored.group->getVoiceLimitSetting(), 64);
    EXPECT_EQ (restored.group->getAttribute (Group::UnisonoDetune), 0.5f);
    EXPECT_EQ (restored.group->getAttribute (Group::KillSecondVoices), 0.0f);
    EXPECT_EQ (restored.group->getAttribute (Group::ForceMono), 0.0f);

    // A tree from before these settings existed: the spread reads 0, the amount 1.
    auto old = saved.createCopy();
    old.removeProperty ("UnisonoSpread", nullptr);
    old.removeProperty ("UnisonoVoiceAmount", nullptr);
    restored.mc.getKillStateHandler().setStopFlag (true);
    // Restored over a group that still holds 0.25 and 4, so the 0 and 1 expected below can only
    // come from handling the absent properties.
    restored.group->restoreState (old);
    restored.mc.getKillStateHandler().setStopFlag (false);

    EXPECT_EQ (restored.group->getAttribute (Group::UnisonoSpread), 0.0f);
    EXPECT_EQ (restored.group->getAttribute (Group::UnisonoVoiceAmount), 1.0f);
}

TEST (SynthGroup, FactoryCreatesAGroupThatRefusesContainers)
{
    SynthGroupTestRig rig;
    ModulatorSynthChainFactoryType factory (16, rig.group.get());

    auto created = factory.createFromType (Group::getClassType(), "Created");
    auto* group = dynamic_cast<Group*> (created.get());

    // The cast gives null if the factory made another type, and the test must stop before using
    // it. The object stays owned by created.
    ASSERT_NE (group, nullptr);
    EXPECT_EQ (group->getVoiceCount(), 16);
    EXPECT_EQ (group->getNumVoices(), 16);
    // The name comes from the type, not from the "Created" passed to the factory.
    EXPECT_EQ (group->getName(), "Synthesiser Group");

    auto* groupFactory = group->getFactoryType();
    EXPECT_FALSE (groupFactory->isTypePermitted ("SynthChain"));
    EXPECT_FALSE (groupFactory->isTypePermitted ("SynthGroup"));
    // An ordinary synth must still be allowed, or a factory that refused everything would pass the
    // two checks above.
    EXPECT_TRUE (groupFactory->isTypePermitted ("SineSynth"));
}

} // namespace
} // namespace orvo
