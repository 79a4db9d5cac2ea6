/*
 * Renders a sine instrument through a send into a container and compares the mix with what the
 * send, the container and its effects should add to it. The tests build a similar graph by hand: a
 * send in the sine's effect chain, a container in the main synth chain, and index 1 on the send to
 * pick that container. The first three render through the rig and check samples or levels. The two
 * concurrency tests render on a second thread while the test thread changes the graph, and check
 * the end state once that thread has been joined.
 */
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/effects/MasterEffectProcessor.h"
#include "engine/processors/effects/SendEffect.h"
#include "engine/processors/synths/SendContainer.h"
#include "engine/modules/effects/GainEffect.h"
#include "engine/modules/modulators/LfoModulator.h"
#include "tests/engine/modules/modulators/ModulatorTestInstrument.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace orvo
{
namespace send_render_tests
{

using testing::ModulatorTestInstrument;

/** The instrument rendering on a thread of its own, as a host's audio thread: blocks one
    after the other with a note every eight blocks, until stopped.
*/
class NotesOnAnAudioThread
{
public:
    explicit NotesOnAnAudioThread (ModulatorTestInstrument& rigToUse)
        : rig (rigToUse), thread ([this] { run(); })
    {
    }

    // Destroying a std::thread that is still joinable ends the program, so the join also has to
    // happen when a test leaves early. After an explicit stop() this second one finds nothing to
    // join.
    ~NotesOnAnAudioThread()     { stop(); }

    /** Returns once at least one more block has been rendered. */
    void waitForABlock() const
    {
        // Counts from the moment of the call, so the block that ends the wait may already have
        // been under way. Not to be called after stop(): the count would stand still and the loop
        // would not end.
        const auto blocksBefore = numBlocks.load();

        while (numBlocks.load() < blocksBefore + 1)
            std::this_thread::yield();
    }

    void stop()
    {
        running.store (false);

        if (thread.joinable())
            thread.join();
    }

private:
    void run()
    {
        juce::AudioSampleBuffer block (2, ModulatorTestInstrument::blockSize);

        for (int n = 0; running.load(); ++n)
        {
            juce::MidiBuffer midi;

            // n is 0, 8, 16, 24 here, so the notes are 60, 68, 64 and then 60 again, as 8 % 12 is
            // 8 and 16 % 12 is 4. No note-off is sent.
            if (n % 8 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + n % 12, (juce::uint8) 100), 0);

            block.clear();
            rig.instrument.processBlock (block, midi);
            // Raised after processBlock has returned, so a counted block is a finished one.
            ++numBlocks;
        }
    }

    ModulatorTestInstrument& rig;
    std::atomic<bool> running { true };
    std::atomic<int> numBlocks { 0 };
    // Declared last because members are initialised in this order: run() may read running and
    // numBlocks as soon as the thread exists.
    std::thread thread;
};

/** Sends take the generator's signal before its own gain: that gain is 1 here. */
juce::AudioSampleBuffer playNote (ModulatorTestInstrument& rig)
{
    rig.sine->setGain (1.0f);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOff (1, 72), 6000);
    return rig.render (midi, 8192);
}

TEST (SendRender, ASendFeedsTheContainerAtItsGainAndTheContainerPlaysItIntoTheMix)
{
    ModulatorTestInstrument plain;
    const auto dry = playNote (plain);
    ASSERT_GT (dry.getMagnitude (0, 0, 8192), 0.05f);

    ModulatorTestInstrument rig;
    auto* chain = rig.instrument.getMainSynthChain();

    auto send = rig.sine->getEffectChain()->getFactoryType()->createFromType ("SendFX", "Send");
    // -6.0206 dB is a factor of 0.5. The direct signal stays in the mix at 1, so the container
    // adds half of it again and the sum is 1.5 times the dry render.
    send->setAttribute (SendEffect::Gain, -6.0206f, dispatch::DispatchType::ignore);
    // No container exists yet when the index is set, so the send has to find its target once one
    // is added.
    send->setAttribute (SendEffect::SendIndex, 1.0f, dispatch::DispatchType::ignore);
    rig.sine->getEffectChain()->getHandler()->add (send.release(), nullptr);

    // Added after the generator, so the send reaches it within the same block.
    chain->getHandler()->add (chain->getFactoryType()->createFromType ("SendContainer", "Sends").release(), nullptr);

    const auto mixed = playNote (rig);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 8192; ++i)
            ASSERT_NEAR (mixed.getSample (c, i), dry.getSample (c, i) * 1.5f, 1.0e-4f) << c << " " << i;
}

TEST (SendRender, AnLfoOnAnEffectInTheContainerMovesItsModulation)
{
    ModulatorTestInstrument plain;
    const auto dry = playNote (plain);

    ModulatorTestInstrument rig;
    auto* chain = rig.instrument.getMainSynthChain();

    auto send = rig.sine->getEffectChain()->getFactoryType()->createFromType ("SendFX", "Send");
    // At 0 dB the unmodulated bus is a full copy of the dry signal, so subtracting the dry render
    // from the mix leaves the bus by itself.
    send->setAttribute (SendEffect::Gain, 0.0f, dispatch::DispatchType::ignore);
    send->setAttribute (SendEffect::SendIndex, 1.0f, dispatch::DispatchType::ignore);
    rig.sine->getEffectChain()->getHandler()->add (send.release(), nullptr);

    auto* container = chain->getFactoryType()->createFromType ("SendContainer", "Sends").release();
    chain->getHandler()->add (container, nullptr);

    auto* effects = static_cast<ModulatorSynth*> (container)->getEffectChain();
    auto* gain = effects->getFactoryType()->createFromType ("SimpleGain", "Bus Gain").release();
    effects->getHandler()->add (gain, nullptr);

    // A square at 10 Hz: every 50 ms the bus goes towards silence or back to full level (the
    // effect ramps its gain over 50 ms).
    auto* gainChain = dynamic_cast<ModulatorChain*> (gain->getChildProcessor (GainEffect::GainChain));
    ASSERT_NE (gainChain, nullptr);
    auto* lfo = rig.add<LfoModulator> (gainChain, "LFO", "Bus LFO");
    ASSERT_NE (lfo, nullptr);
    lfo->setAttribute (LfoModulator::Frequency, 10.0f, dispatch::DispatchType::ignore);
    lfo->setAttribute (LfoModulator::FadeIn, 0.0f, dispatch::DispatchType::ignore);
    lfo->setAttribute (LfoModulator::WaveFormType, (float) LfoModulator::Square, dispatch::DispatchType::ignore);

    const auto mixed = playNote (rig);

    // The bus alone, in windows of 10 ms over the held note.
    float quietest = 1.0f, loudest = 0.0f;

    // 441 samples are 10 ms at 44.1 kHz. The first 10 ms are skipped, and the last window starts
    // at 4851 and ends ahead of the note-off at 6000. The eleven windows span 110 ms, longer than
    // the LFO's period of 100 ms, so both halves of the square are covered.
    for (int start = 441; start + 441 <= 5500; start += 441)
    {
        double sum = 0.0;

        for (int i = start; i < start + 441; ++i)
        {
            const auto wet = mixed.getSample (0, i) - dry.getSample (0, i);
            sum += wet * wet;
        }

        // The RMS over a window evens out the swing of the sine itself, so a low value means a
        // quiet bus and not a zero crossing.
        const auto level = (float) std::sqrt (sum / 441.0);
        quietest = juce::jmin (quietest, level);
        loudest = juce::jmax (loudest, level);
    }

    EXPECT_GT (loudest, 0.05f);
    EXPECT_LT (quietest, loudest * 0.5f) << "the bus level moves with the LFO";
}

/** An effect that adds a constant to both channels, as a tail or a tone would from silence. */
class AddsAConstant  : public MasterEffectProcessor
{
public:
    AddsAConstant (MainController* mc) : MasterEffectProcessor (mc, "Constant") { completeChainSetup(); }

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override               { return "AddsAConstant"; }
    juce::String getName() const override                   { return "Adds A Constant"; }
    juce::String getDescription() const override            { return {}; }
    // This answer and the next one announce output from silent input, which matches applyEffect()
    // writing 0.25 whatever the buffer holds.
    bool hasTail() const override                           { return true; }
    bool canSuspendOnSilence() const override               { return false; }
    float getAttribute (int) const override                 { return 0.0f; }
    void applyAttribute (int, float) override               {}

    void applyEffect (juce::AudioSampleBuffer& b, int start, int num) override
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::add (b.getWritePointer (c, start), 0.25f, num);
    }
};

// One instrument renders twice in a row, so whatever the constant effect left in the container's
// buffer during the first render could show up in the second.
TEST (SendRender, WhatTheContainersEffectsWroteWhileNoSendFedItNeverReachesALaterBlock)
{
    ModulatorTestInstrument rig;
    auto* chain = rig.instrument.getMainSynthChain();

    auto created = rig.sine->getEffectChain()->getFactoryType()->createFromType ("SendFX", "Send");
    auto* send = created.get();
    send->setAttribute (SendEffect::Smoothing, 0.0f, dispatch::DispatchType::ignore);
    send->setAttribute (SendEffect::Gain, -100.0f, dispatch::DispatchType::ignore);
    send->setAttribute (SendEffect::SendIndex, 1.0f, dispatch::DispatchType::ignore);
    rig.sine->getEffectChain()->getHandler()->add (created.release(), nullptr);

    auto* container = dynamic_cast<ModulatorSynth*> (chain->getFactoryType()->createFromType ("SendContainer", "Sends").release());
    chain->getHandler()->add (container, nullptr);
    container->getEffectChain()->getHandler()->add (new AddsAConstant (&rig.instrument), nullptr);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100), 0);

    // Blocks in which the send adds nothing, then blocks in which it sends at 0 dB. The signal
    // and the constant are the same on both sides, so the mix must be too.
    const auto silentSend = rig.render (midi, 4 * ModulatorTestInstrument::blockSize);
    send->setAttribute (SendEffect::Gain, 0.0f, dispatch::DispatchType::ignore);
    // The MIDI is empty because the note of the first render has had no note-off and is still
    // held.
    const auto sending = rig.render ({}, 4 * ModulatorTestInstrument::blockSize);

    ASSERT_GT (sending.getMagnitude (0, 0, sending.getNumSamples()), 0.05f);

    // Each render is checked against itself, left with right: a leftover that reached one channel
    // shows as a difference between the two.
    for (const auto* b : { &silentSend, &sending })
        for (int i = 0; i < b->getNumSamples(); ++i)
            ASSERT_NEAR (b->getSample (0, i), b->getSample (1, i), 1.0e-5f) << i;
}

// The loop makes no assertions of its own; a clash between the two threads would show as a crash
// or in a sanitizer's report.
TEST (SendRenderConcurrency, ContainersDeletedAndAddedWhileTheirSendRendersAreClean)
{
    ModulatorTestInstrument rig;
    auto* chain = rig.instrument.getMainSynthChain();

    auto created = rig.sine->getEffectChain()->getFactoryType()->createFromType ("SendFX", "Send");
    auto* send = created.get();
    send->setAttribute (SendEffect::Gain, 0.0f, dispatch::DispatchType::ignore);
    rig.sine->getEffectChain()->getHandler()->add (created.release(), nullptr);

    const auto addContainer = [chain]
    {
        auto* c = dynamic_cast<ModulatorSynth*> (chain->getFactoryType()->createFromType ("SendContainer", "Sends").release());
        chain->getHandler()->add (c, nullptr);
        return c;
    };

    auto* container = addContainer();
    send->setAttribute (SendEffect::SendIndex, 1.0f, dispatch::DispatchType::ignore);
    rig.prepare();

    // Declared after the rig and so destroyed before it, which joins the thread while the
    // instrument still exists.
    NotesOnAnAudioThread audio (rig);

    for (int i = 0; i < 200; ++i)
    {
        // Waiting in every round spreads the 200 swaps over running renders; without it the loop
        // could be over before the thread had rendered much.
        audio.waitForABlock();

        chain->getHandler()->remove (container);
        container = addContainer();
        send->setAttribute (SendEffect::SendIndex, 1.0f, dispatch::DispatchType::ignore);
    }

    // Joined first, so that the connection is read with no render running.
    audio.stop();

    EXPECT_EQ (static_cast<ModulatorSynth*> (dynamic_cast<SendEffect*> (send)->getConnectedContainer()), container);
}

TEST (SendRenderConcurrency, AContainerPreparingAgainForNewChannelsWhileItsSendRendersIsClean)
{
    ModulatorTestInstrument rig;
    auto* chain = rig.instrument.getMainSynthChain();

    auto created = rig.sine->getEffectChain()->getFactoryType()->createFromType ("SendFX", "Send");
    auto* send = created.get();
    send->setAttribute (SendEffect::Gain, 0.0f, dispatch::DispatchType::ignore);
    // With an offset of 2 a stereo send lands on channels 2 and 3, which the container has once it
    // is given four source channels below.
    send->setAttribute (SendEffect::ChannelOffset, 2.0f, dispatch::DispatchType::ignore);
    rig.sine->getEffectChain()->getHandler()->add (created.release(), nullptr);

    auto* container = dynamic_cast<ModulatorSynth*> (chain->getFactoryType()->createFromType ("SendContainer", "Sends").release());
    chain->getHandler()->add (container, nullptr);
    container->getMatrix().setNumSourceChannels (4);
    send->setAttribute (SendEffect::SendIndex, 1.0f, dispatch::DispatchType::ignore);
    rig.prepare();

    NotesOnAnAudioThread audio (rig);

    for (int i = 0; i < 200; ++i)
    {
        audio.waitForABlock();

        // What the matrix calls after its channel count changed (the count itself is read
        // by every generator without a lock, so it stays the same here).
        container->numSourceChannelsChanged();
    }

    audio.stop();

    EXPECT_EQ (container->getInternalBuffer().getNumChannels(), 4);
}

} // namespace send_render_tests
} // namespace orvo
