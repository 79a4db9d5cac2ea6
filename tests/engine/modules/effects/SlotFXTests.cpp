/*
 * Checks how an effect slot loads, replaces, swaps, stores and renders the one effect it holds.
 * The fixture owns an instrument and adds new slots to the effect chain of its main synth chain. A
 * slot is expected to hold an effect object even when cleared: an EmptyFX takes the place, not
 * null. The state tests export a slot as a ValueTree, restore it into another slot and compare
 * serialised bytes. The last test edits two slots on the test's thread while a second thread
 * renders the instrument, with atomics as the signals between them.
 */
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/effects/SlotFX.h"
#include "engine/modules/effects/GainEffect.h"
#include "engine/modules/synths/SineSynth.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/effects/EmptyFX.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{
namespace slot_fx_tests
{

// Binary form of a tree, so that two exports can be compared with one equality check that also
// notices a changed order of properties or children.
juce::MemoryBlock toBytes (const juce::ValueTree& v)
{
    juce::MemoryOutputStream out;
    v.writeToStream (out);
    return out.getMemoryBlock();
}

/** An instrument whose slots live in the main chain's effect chain. */
struct SlotFX  : public ::testing::Test
{
    SlotFX()    { registerModuleTypes(); }

    // The tests keep the raw pointer only to talk to the slot and never delete it. Inside this
    // fixture the plain name SlotFX means the fixture itself, so the class under test has to be
    // written as orvo::SlotFX.
    orvo::SlotFX* addSlot (const juce::String& id)
    {
        auto* slot = new orvo::SlotFX (&instrument, id);
        instrument.getMainSynthChain()->getEffectChain()->getHandler()->add (slot, nullptr);
        return slot;
    }

    testing::TestInstrumentProcessor instrument;
};

TEST_F (SlotFX, TheConstrainerKeepsOutPolyphonicEffectsRoutingAndSlots)
{
    orvo::SlotFX::Constrainer c;
    EXPECT_EQ (c.getDescription(), "No poly FX");

    for (const auto* forbidden : { "PolyphonicFilter", "PolyshapeFX", "HarmonicFilter", "HarmonicFilterMono", "StereoFX", "RouteFX", "SlotFX" })
        EXPECT_FALSE (c.isTypePermitted (forbidden)) << forbidden;

    // The constrainer works as a list of exclusions: a name that no module has, such as
    // "Whatever", passes too. Whether a type exists is decided elsewhere.
    for (const auto* allowed : { "Delay", "ShapeFX", "CurveEq", "EmptyFX", "NoiseGrainPlayer", "Whatever" })
        EXPECT_TRUE (c.isTypePermitted (allowed)) << allowed;
}

TEST_F (SlotFX, ANewSlotHoldsAnEmptyEffectAndListsEveryPermittedType)
{
    auto* slot = addSlot ("FX1");

    // StringArray equality compares element by element, so this fixes the order of the list as
    // well as its contents.
    const juce::StringArray expected { "CurveEq", "SimpleReverb", "SimpleGain", "Convolution", "Delay", "Chorus", "PhaseFX",
                                       "SendFX", "Saturator", "ScriptFX", "PolyScriptFX", "EmptyFX", "Dynamics", "Analyser",
                                       "ShapeFX", "Hardcoded Master FX", "HardcodedPolyphonicFX", "MidiMetronome", "NoiseGrainPlayer" };

    EXPECT_EQ (slot->getModuleList(), expected);
    EXPECT_EQ (slot->getCurrentEffectId(), "No Effect");
    EXPECT_TRUE (slot->isClearNow());
    ASSERT_NE (dynamic_cast<EmptyFX*> (slot->getCurrentEffect()), nullptr);
    // The two ids differ on purpose: the slot reports "No Effect", while the placeholder object
    // has an id built from the slot's id, here "FX1" plus "_Empty".
    EXPECT_EQ (slot->getCurrentEffect()->getId(), "FX1_Empty");
    EXPECT_EQ (slot->getNumChildProcessors(), 1);
    EXPECT_EQ (slot->getChildProcessor (0), slot->getCurrentEffect());
    EXPECT_EQ (slot->getAttribute (0), -1.0f);
}

TEST_F (SlotFX, SetEffectBuildsTheTypeOnceAndRefusesTypesOutsideTheList)
{
    auto* slot = addSlot ("FX1");

    EXPECT_TRUE (slot->setEffect ("SimpleGain", false));
    auto* gain = slot->getCurrentEffect();
    ASSERT_NE (dynamic_cast<GainEffect*> (gain), nullptr);
    EXPECT_EQ (gain->getId(), "FX1_SimpleGain");
    EXPECT_EQ (slot->getCurrentEffectId(), "SimpleGain");
    EXPECT_FALSE (slot->isClearNow());

    // The same type keeps the effect and its state.
    gain->setAttribute (GainEffect::Gain, -12.0f, dispatch::DispatchType::ignore);
    EXPECT_TRUE (slot->setEffect ("SimpleGain", false));
    // Comparing pointers shows that no second effect was built, and the gain of -12 set above
    // shows that the existing one was not reset either.
    EXPECT_EQ (slot->getCurrentEffect(), gain);
    EXPECT_FLOAT_EQ (gain->getAttribute (GainEffect::Gain), -12.0f);

    // A type outside the list empties a loaded slot and is refused ...
    EXPECT_FALSE (slot->setEffect ("PolyshapeFX", false));
    EXPECT_TRUE (slot->isClearNow());
    EXPECT_EQ (slot->getCurrentEffectId(), "No Effect");

    // ... and changes nothing in an empty one.
    auto* empty = slot->getCurrentEffect();
    // The result is true although the type is unknown, because the slot is already empty. A true
    // result therefore does not prove that the named effect is loaded.
    EXPECT_TRUE (slot->setEffect ("NoSuchEffect", false));
    EXPECT_EQ (slot->getCurrentEffect(), empty);

    EXPECT_TRUE (slot->setEffect ("SimpleGain", false));
    slot->clearEffect();
    EXPECT_EQ (slot->getCurrentEffectId(), "No Effect");
    EXPECT_EQ (slot->getCurrentEffect()->getId(), "FX1_Empty");

    // Gives messages posted by the calls above a chance to be delivered while the instrument and
    // its slots still exist.
    testing::runMessageLoopFor (50);
}

TEST_F (SlotFX, RestoresTheStoredEffectWithItsStateByteForByte)
{
    auto* slot = addSlot ("FX1");
    ASSERT_TRUE (slot->setEffect ("SimpleGain", false));
    slot->getCurrentEffect()->setAttribute (GainEffect::Delay, 20.0f, dispatch::DispatchType::ignore);
    slot->getCurrentEffect()->setAttribute (GainEffect::Width, 140.0f, dispatch::DispatchType::ignore);
    const auto state = slot->exportState();

    // Both slots are called "FX1" because the id of the held effect is derived from the slot's id,
    // and a different one could show up in the byte comparison.
    auto* copy = addSlot ("FX1");
    copy->restoreState (state);

    ASSERT_NE (dynamic_cast<GainEffect*> (copy->getCurrentEffect()), nullptr);
    EXPECT_FLOAT_EQ (copy->getCurrentEffect()->getAttribute (GainEffect::Delay), 20.0f);
    EXPECT_EQ (toBytes (copy->exportState()), toBytes (state));

    // A tree without a stored child leaves an empty effect.
    auto emptied = state.createCopy();
    // A ValueTree is a handle to shared data, so the child is removed from a deep copy and the
    // saved state stays as it was.
    emptied.getChildWithName (ProcessorIds::ChildProcessors).removeAllChildren (nullptr);
    copy->restoreState (emptied);
    EXPECT_TRUE (copy->isClearNow());

    testing::runMessageLoopFor (50);
}

TEST_F (SlotFX, AStoredEffectOfAnUnknownTypeRestoresAsAClearedSlot)
{
    auto* reference = addSlot ("FX1");
    const auto clearedBytes = toBytes (reference->exportState());

    ASSERT_TRUE (reference->setEffect ("SimpleGain", false));
    auto state = reference->exportState();
    auto stored = state.getChildWithName (ProcessorIds::ChildProcessors).getChild (0);
    // The handle points into the exported tree, so these two edits change what is restored below.
    // The bypass flag is set so that a slot which carried it over to its placeholder would export
    // different bytes from the cleared reference.
    stored.setProperty (ProcessorIds::Type, "NoSuchEffect", nullptr);
    stored.setProperty (ProcessorIds::Bypassed, true, nullptr);

    // One pass restores over a loaded slot and the other over a slot left as created. Both must
    // end with the same bytes.
    for (const auto* held : { "SimpleGain", "" })
    {
        auto* slot = addSlot ("FX1");

        if (*held != 0)
        {
            ASSERT_TRUE (slot->setEffect (held, false));
        }

        slot->restoreState (state);

        EXPECT_TRUE (slot->isClearNow()) << held;
        EXPECT_EQ (slot->getCurrentEffectId(), "No Effect") << held;
        EXPECT_EQ (slot->getCurrentEffect()->getId(), "FX1_Empty") << held;
        EXPECT_EQ (toBytes (slot->exportState()), clearedBytes) << held;
    }

    testing::runMessageLoopFor (50);
}

TEST_F (SlotFX, SwapExchangesTheEffectsOnlyWithAnotherSlot)
{
    // The smallest processor that fulfils the swapping interface without being a slot, used to
    // show that swap looks at the type of its partner and leaves its own effect in place when it
    // refuses.
    struct NotASlot  : public HotswappableProcessor
    {
        bool setEffect (const juce::String&, bool) override    { return false; }
        bool swap (HotswappableProcessor*) override            { return false; }
        juce::StringArray getModuleList() const override       { return {}; }
        const Processor* getCurrentEffect() const override     { return nullptr; }
        Processor* getCurrentEffect() override                 { return nullptr; }
        juce::String getCurrentEffectId() const override       { return {}; }
    };

    auto* a = addSlot ("A");
    auto* b = addSlot ("B");
    ASSERT_TRUE (a->setEffect ("SimpleGain", false));

    NotASlot other;
    auto* gain = a->getCurrentEffect();
    EXPECT_FALSE (a->swap (&other));
    EXPECT_EQ (a->getCurrentEffect(), gain);

    auto* empty = b->getCurrentEffect();
    EXPECT_TRUE (a->swap (b));
    EXPECT_EQ (b->getCurrentEffect(), gain);
    EXPECT_EQ (a->getCurrentEffect(), empty);
    EXPECT_EQ (b->getCurrentEffectId(), "SimpleGain");
    EXPECT_EQ (a->getCurrentEffectId(), "No Effect");
    EXPECT_TRUE (a->isClearNow());
    EXPECT_FALSE (b->isClearNow());
    // Swapping moves the objects and does not rename them: the effect now in slot B still carries
    // the id it got from slot A.
    EXPECT_EQ (gain->getId(), "A_SimpleGain");
}

TEST_F (SlotFX, TheHeldEffectRendersUnlessFullyBypassed)
{
    auto* slot = addSlot ("FX1");
    ASSERT_TRUE (slot->setEffect ("SimpleGain", false));
    auto* gain = dynamic_cast<MasterEffectProcessor*> (slot->getCurrentEffect());
    // -6.0206 dB is a factor of 0.5, so the constant input of 0.5 has to come out as 0.25.
    gain->setAttribute (GainEffect::Gain, -6.0206f, dispatch::DispatchType::ignore);
    slot->prepareToPlay (44100.0, 256);

    // Renders 20 blocks of 256 samples, about 116 ms, and returns the very last sample, so that a
    // gain or bypass ramp has time to settle. The buffer is refilled for each block because the
    // slot processes it in place.
    auto render = [slot]
    {
        juce::AudioSampleBuffer b (2, 256);

        for (int block = 0; block < 20; ++block)
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (b.getWritePointer (c), 0.5f, 256);

            slot->processWholeBuffer (b);
        }

        return b.getSample (0, 255);
    };

    EXPECT_NEAR (render(), 0.25f, 1.0e-3f);

    gain->setFadedBypass (true, false);
    // Exact equality, not a tolerance: once the bypass has settled, the input must pass unaltered.
    EXPECT_EQ (render(), 0.5f);
}

//==============================================================================
TEST (SlotFXConcurrency, SwapsAndClearsWhileAudioRendersAreClean)
{
    registerModuleTypes();
    testing::TestInstrumentProcessor instrument;
    auto* chain = instrument.getMainSynthChain();

    auto* sine = new SineSynth (&instrument, "Sine", 256);
    sine->ensureDefaultEnvelope();
    chain->getHandler()->add (sine, nullptr);

    orvo::SlotFX* slots[2];

    for (int i = 0; i < 2; ++i)
    {
        slots[i] = new orvo::SlotFX (&instrument, "Slot" + juce::String (i));
        sine->getEffectChain()->getHandler()->add (slots[i], nullptr);
    }

    // These assertions stand before the thread is started, because a failing ASSERT returns from
    // the test, and destroying a thread that is still joinable ends the program.
    ASSERT_TRUE (slots[0]->setEffect ("SimpleGain", false));
    ASSERT_TRUE (slots[1]->setEffect ("ShapeFX", false));
    instrument.prepareToPlay (44100.0, 128);

    std::atomic<bool> running { true };
    std::atomic<int> numBlocks { 0 };
    std::atomic<bool> finite { true };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer block (2, 128);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);

        while (running.load())
        {
            block.clear();
            instrument.processBlock (block, midi);
            // The note-on is sent in the first block only. No note-off follows.
            midi.clear();

            if (! std::isfinite (block.getMagnitude (0, 128)))
                finite = false;

            ++numBlocks;
        }
    });

    // Waits until audio is really being rendered, so that the swaps overlap with it and do not
    // finish before the thread has started.
    while (numBlocks.load() < 4)
        std::this_thread::yield();

    for (int i = 0; i < 1000; ++i)
    {
        EXPECT_TRUE (slots[0]->swap (slots[1]));

        // Slot 0 is cleared at 50, 150 and so on, and slot 1 is loaded at 99, 199 and so on. The
        // 49 swaps in between carry the empty effect from slot 0 to slot 1, so the load meets the
        // empty slot. SimpleGain and ShapeFX alternate: 99 loads the first, 199 the second.
        if (i % 100 == 50)
            slots[i % 2]->clearEffect();
        else if (i % 100 == 99)
            slots[i % 2]->setEffect (i % 200 == 99 ? "SimpleGain" : "ShapeFX", false);
    }

    const auto blocksAtEnd = numBlocks.load();

    // Four more blocks are counted from here, so the final arrangement of effects is rendered too.
    while (numBlocks.load() < blocksAtEnd + 4)
        std::this_thread::yield();

    running = false;
    audio.join();

    EXPECT_TRUE (finite.load());

    for (auto* s : slots)
    {
        ASSERT_NE (s->getCurrentEffect(), nullptr);
        // After a swap the parent link of an effect must name its new slot. A link left at the
        // former slot would show here.
        EXPECT_EQ (s->getCurrentEffect()->findAncestor (false), s);
    }

    testing::runMessageLoopFor (100);
}

} // namespace slot_fx_tests
} // namespace orvo
