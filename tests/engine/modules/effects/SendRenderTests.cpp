#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/effects/SendEffect.h"
#include "tests/engine/modules/modulators/ModulatorTestInstrument.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace send_render_tests
{

using testing::ModulatorTestInstrument;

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
    send->setAttribute (SendEffect::Gain, -6.0206f, dispatch::DispatchType::ignore);
    send->setAttribute (SendEffect::SendIndex, 1.0f, dispatch::DispatchType::ignore);
    rig.sine->getEffectChain()->getHandler()->add (send.release(), nullptr);

    // Added after the generator, so the send reaches it within the same block.
    chain->getHandler()->add (chain->getFactoryType()->createFromType ("SendContainer", "Sends").release(), nullptr);

    const auto mixed = playNote (rig);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 8192; ++i)
            ASSERT_NEAR (mixed.getSample (c, i), dry.getSample (c, i) * 1.5f, 1.0e-4f) << c << " " << i;
}

} // namespace send_render_tests
} // namespace orvo
