/*
 * Runs an effect chain inside a test generator and checks which effects run, in what order and how
 * often. The fixture owns the controller, the generator, a shared call log and a stereo buffer of
 * 512 samples; a test adds effects through the chain's handler, renders, and compares the log or
 * the effects' counters. Sibling pointers decide where an effect is inserted, while its kind
 * decides which list it joins and which render call reaches it. Two tests without the fixture
 * check the table of effect types and the chain's own identity.
 */
#include "tests/engine/processors/support/EffectsTestModules.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

using namespace orvo::testing;

/** A generator whose effect chain the tests fill; effects log into one shared list. */
struct EffectChain  : public ::testing::Test
{
    EffectChain()
        : synth (&mc, "Synth", 8)
    {
        synth.prepareToPlay (44100.0, 512);
        // The buffer is created with a size only, which leaves its samples uninitialised.
        buffer.clear();
    }

    // Members are destroyed in reverse order, so log goes before synth. Clearing the chain here
    // takes the effects out while the list they point to still exists.
    ~EffectChain() override
    {
        chain().getHandler()->clear();
    }

    EffectProcessorChain& chain()                 { return *synth.getEffectChain(); }

    // Answers the effect with its own type, so a test can go on to set or read members of that
    // type without a cast. A null sibling appends the effect; a sibling from the same list puts it
    // in front of that one.
    template <class EffectType>
    EffectType* add (EffectType* effect, Processor* sibling = nullptr)
    {
        chain().getHandler()->add (effect, sibling);
        return effect;
    }

    // Master effects made here share the fixture's log. Effects that a test builds without a log
    // pointer can be used where only their position matters.
    EffectsMasterEffect* addMaster (const juce::String& id, Processor* sibling = nullptr)
    {
        return add (new EffectsMasterEffect (&mc, id, &log), sibling);
    }

    // Walks the chain by child index, so it sees the combined order of the three kinds and not the
    // order in which they were added.
    std::vector<std::string> childIds()
    {
        std::vector<std::string> ids;

        for (int i = 0; i < chain().getNumChildProcessors(); ++i)
            ids.push_back (chain().getChildProcessor (i)->getId().toStdString());

        return ids;
    }

    EffectsTestController mc;
    EffectsTestSynth synth;
    EffectsCallLog log;
    juce::AudioSampleBuffer buffer { 2, 512 };
};

//==============================================================================
TEST_F (EffectChain, EachKindRendersInItsOwnStepOfTheBlock)
{
    // The master effect is added first although it renders last: the step an effect runs in
    // follows from its kind, not from when it was added.
    addMaster ("Master");
    add (new EffectsVoiceEffect (&mc, "Voice", 8, &log));
    add (new EffectsMonoEffect (&mc, "Mono", &log));
    buffer.clear();

    // A generator's block: the voice effects inside each voice, the block step, then the
    // master effects over the whole buffer.
    chain().renderVoice (0, buffer, 0, 512);
    // A second voice index shows that the index is passed on to the effect. Two voices with 512 /
    // 64 = 8 sub-blocks each give the 16 entries below.
    chain().renderVoice (3, buffer, 0, 512);
    EXPECT_EQ (log.size(), 16u);    // 8 sub-blocks per voice
    EXPECT_EQ (log.front(), "voice0:Voice");
    EXPECT_EQ (log.back(), "voice3:Voice");

    log.clear();
    chain().renderNextBlock (buffer, 0, 512);
    // The mono effect also runs in sub-blocks of 64 samples, so one block of 512 logs it eight
    // times, and neither of the other kinds appears.
    EXPECT_EQ (log, (EffectsCallLog (8, "mono:Mono")));

    log.clear();
    chain().renderMasterEffects (buffer);
    // Master effects are not split: one call covers the whole buffer and leaves one entry.
    EXPECT_EQ (log, (EffectsCallLog { "master:Master" }));
}

TEST_F (EffectChain, BypassedChainOrEffectRendersNothing)
{
    auto master = addMaster ("Master");
    // Here the chain itself is still active, so the empty log after the first render comes from
    // the effect's own bypass.
    add (new EffectsMonoEffect (&mc, "Mono", &log))->setBypassed (true, dispatch::DispatchType::sync);

    chain().renderNextBlock (buffer, 0, 512);
    EXPECT_TRUE (log.empty());

    // The master effect is not bypassed itself; the chain's flag alone has to keep it from being
    // applied.
    chain().setBypassed (true, dispatch::DispatchType::sync);
    chain().renderMasterEffects (buffer);
    chain().renderVoice (0, buffer, 0, 512);
    EXPECT_TRUE (log.empty());
    EXPECT_EQ (master->numApplied, 0);
}

TEST_F (EffectChain, ChildrenListVoiceThenMonophonicThenMasterEffects)
{
    auto master = addMaster ("Master");
    add (new EffectsMonoEffect (&mc, "Mono"));
    auto voice = add (new EffectsVoiceEffect (&mc, "Voice", 8));

    // The effects went in as master, mono, voice, and the children come out the other way round.
    EXPECT_EQ (childIds(), (std::vector<std::string> { "Voice", "Mono", "Master" }));
    // Three children have the indexes 0 to 2. One past the end answers null, so a loop over
    // children needs the count or a null check.
    EXPECT_EQ (chain().getChildProcessor (3), nullptr);
    EXPECT_EQ (chain().getHandler()->getNumProcessors(), 3);

    // A sibling of another kind is not in the master list: the effect goes last.
    addMaster ("Second", voice);
    EXPECT_EQ (chain().getMasterEffects().getLast()->getId(), "Second");

    // The master list was Master, Second. With master as sibling the new effect goes in front of
    // it, giving First, Master, Second.
    addMaster ("First", master);
    EXPECT_EQ (chain().getMasterEffects().getFirst()->getId(), "First");

    EXPECT_EQ (master->findAncestor (false), &chain());
    // Compared by address: the effect uses the very event buffer of the generator, not one with
    // equal content.
    EXPECT_EQ (master->getEventBuffer(), &synth.getEventBuffer());
}

TEST_F (EffectChain, MasterEffectsMoveWithinTheirList)
{
    struct Case { int delta; const char* expectedFirst; const char* expectedLast; };
    // A is moved from index 0 of A, B, C. A delta of 5 stops at the end (B, C, A), -1 stops at the
    // start (A, B, C), and 1 swaps two neighbours (B, A, C).
    const Case cases[] = { { 5, "B", "A" }, { -1, "A", "C" }, { 1, "B", "C" } };

    for (const auto& c : cases)
    {
        // Each case needs the order A, B, C again, because the move before it has changed the
        // list.
        chain().getHandler()->clear();
        auto a = addMaster ("A");
        addMaster ("B");
        addMaster ("C");

        chain().getHandler()->moveProcessor (a, c.delta);

        EXPECT_EQ (chain().getMasterEffects().getFirst()->getId(), c.expectedFirst) << c.delta;
        EXPECT_EQ (chain().getMasterEffects().getLast()->getId(), c.expectedLast) << c.delta;
        // The chain holds master effects alone here, so an effect's index has to be the same in
        // both lists. A move that updated just one of them would fail here.
        EXPECT_EQ (chain().getMasterEffects().indexOf (a), chain().getAllEffects().indexOf (a)) << c.delta;
    }
}

TEST_F (EffectChain, MasterTailsFadeOutAndAreResetAfterTheTailLength)
{
    auto master = addMaster ("Reverb");
    // Set before the tail length is asked for and the tails are started, as both depend on it.
    master->withTail = true;

    // In samples. At 512 samples a block this is 10.3 blocks: ten blocks make 5120 and leave the
    // tail running, the eleventh reaches 5632 and ends it.
    EXPECT_EQ (chain().getTailLength(), 5292);

    chain().startMasterEffectTails();
    EXPECT_TRUE (chain().hasTailingMasterEffects());
    EXPECT_EQ (master->getFadeState(), MasterEffectProcessor::Fading);

    for (int block = 0; block < 10; ++block)
        chain().renderMasterEffects (buffer);

    EXPECT_TRUE (chain().hasTailingMasterEffects());
    EXPECT_EQ (master->numStateClears, 1);      // the fade itself ended after 8 blocks

    chain().renderMasterEffects (buffer);

    EXPECT_FALSE (chain().hasTailingMasterEffects());
    // -1 means that no countdown is running.
    EXPECT_EQ (chain().getTailCountdown(), -1);
    // The first clear came with the end of the fade, the second with the end of the tail.
    EXPECT_EQ (master->numStateClears, 2);
    // After the reset the effect must not stay faded out, or it would be silent when the generator
    // plays again.
    EXPECT_NE (master->getFadeState(), MasterEffectProcessor::FadeOff);
}

TEST_F (EffectChain, TailsStartOnlyForEffectsWithATail)
{
    auto master = addMaster ("Gain");

    chain().startMasterEffectTails();
    EXPECT_FALSE (chain().hasTailingMasterEffects());
    // Without a tail there is nothing to fade, so the call leaves the effect fully on.
    EXPECT_EQ (master->getFadeState(), MasterEffectProcessor::FadeOn);
}

TEST_F (EffectChain, RemovedEffectLeavesEveryList)
{
    auto a = addMaster ("A");
    auto b = addMaster ("B");
    // Plays B, then A. Removing B leaves index 1 pointing at nothing, and rendering must still run
    // A, once.
    chain().setCustomOrder (true, { 1, 0 });

    chain().getHandler()->remove (b, true);

    EXPECT_EQ (chain().getMasterEffects().size(), 1);
    EXPECT_EQ (chain().getAllEffects().size(), 1);

    chain().renderMasterEffects (buffer);
    EXPECT_EQ (log, (EffectsCallLog { "master:A" }));
    EXPECT_EQ (a->numApplied, 1);
}

TEST_F (EffectChain, CustomMasterOrderRendersTheListAndBypassesTheRest)
{
    addMaster ("A");
    addMaster ("B");
    auto c = addMaster ("C");

    // The numbers are positions in the master list: C, then A. B at index 1 is left out and
    // becomes bypassed.
    chain().setCustomOrder (true, { 2, 0 });
    chain().renderMasterEffects (buffer);

    EXPECT_EQ (log, (EffectsCallLog { "master:C", "master:A" }));
    EXPECT_TRUE (chain().getMasterEffects()[1]->isBypassed());
    EXPECT_FALSE (c->isBypassed());

    // An empty request drops the order again.
    log.clear();
    chain().setCustomOrder (true, {});
    // Ramps go off before the switch below, so B is fully on at once instead of fading in.
    mc.setAllowSoftBypassRamps (false);
    chain().getMasterEffects()[1]->setBypassed (false, dispatch::DispatchType::sync);
    chain().renderMasterEffects (buffer);
    EXPECT_EQ (log, (EffectsCallLog { "master:A", "master:B", "master:C" }));
}

TEST_F (EffectChain, MasterEffectTakesTheChannelCountOfItsGenerator)
{
    // Set before the effect is added, since adding is the moment at which the effect takes over
    // the count, for its sources and its destinations alike.
    synth.getMatrix().setNumSourceChannels (6, juce::dontSendNotification);
    auto master = addMaster ("Master");

    EXPECT_EQ (master->getMatrix().getNumSourceChannels(), 6);
    EXPECT_EQ (master->getMatrix().getNumDestinationChannels(), 6);
    // The target is the generator and not the chain between the two.
    EXPECT_EQ (master->getMatrix().getTargetName(), "Synth");
    EXPECT_EQ (master->getMatrix().getSourceName(), "Master");
}

//==============================================================================
TEST (EffectTypeTable, ListsEveryTypeButCreatesOnlyExistingEffects)
{
    EffectsTestController mc;
    EffectsTestSynth synth (&mc, "Synth");
    auto* factory = synth.getEffectChain()->getFactoryType();

    EXPECT_EQ (factory->listTypes().size(), 26);
    EXPECT_EQ (factory->listTypes()[0].name, "Filter");
    // The last of the 26 entries, so the valid indexes are 0 to 25.
    EXPECT_EQ (factory->indexOfType ("NoiseGrainPlayer"), 25);

    // The compiled-network master effect has spaces in its type id, not in its name.
    EXPECT_EQ (factory->indexOfType ("Hardcoded Master FX"), 22);
    EXPECT_EQ (factory->indexOfType ("HardcodedMasterFX"), -1);
    EXPECT_EQ (factory->listTypes()[22].name, "HardcodedMasterFX");

    EXPECT_EQ (factory->createProcessor (26, "X"), nullptr);
    // -1 is also what indexOfType answers for an unknown type, so its result can be handed on
    // unchecked and gives null.
    EXPECT_EQ (factory->createProcessor (-1, "X"), nullptr);
    EXPECT_EQ (factory->createFromType ("SimpleGain", "Gain"), nullptr);
}

TEST (EffectChainIdentity, ChainIsAHiddenProcessorNamedFxChain)
{
    EffectsTestController mc;
    EffectsTestSynth synth (&mc, "Synth");
    auto* chain = synth.getEffectChain();

    EXPECT_EQ (chain->getType().toString(), "EffectChain");
    EXPECT_EQ (chain->getName(), "FX Chain");
    // The id and the displayed name differ, so a lookup by one does not find the other.
    EXPECT_EQ (chain->getId(), "FX");
    EXPECT_FALSE (chain->getEditorState (Processor::Visible));
    EXPECT_EQ (chain->getColour(), juce::Colour (0xff3a6666));
    EXPECT_EQ (chain->getParentProcessor(), &synth);
}

} // namespace
} // namespace orvo
