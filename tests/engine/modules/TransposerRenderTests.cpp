/*
 * Holds a note on a sine generator while the amount of the Transposer in its MIDI chain changes,
 * then releases the note and expects the voice to end. The note-off arrives with the original
 * number, so it has to reach the voice by the amount used at its note-on.
 */
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/synths/SineSynth.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/midi/Transposer.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace transposer_render_tests
{

constexpr int blockSize = 512;

TEST (TransposerRender, ANoteEndsWhenTheAmountChangesWhileItIsHeldEvenAtTheEdgesOfTheKeyboard)
{
    struct Case { int note; float amountAtStart; float amountAtRelease; };

    // In the first case note 60 starts as 72, while the new amount would send its note-off to 55.
    // The others leave the MIDI range of 0 to 127: 127 + 12 = 139, 0 - 12 = -12 and 120 + 127 =
    // 247.
    const Case cases[] = {
        { 60,  12.0f,  -5.0f },
        { 127, 12.0f,  0.0f },
        { 0,   -12.0f, 7.0f },
        { 120, 127.0f, -127.0f },
    };

    for (const auto& c : cases)
    {
        registerModuleTypes();
        testing::TestInstrumentProcessor instrument;
        auto* sine = new SineSynth (&instrument, "Sine", 8);
        sine->ensureDefaultEnvelope();
        instrument.getMainSynthChain()->getHandler()->add (sine, nullptr);

        auto* midiChain = sine->getMidiProcessorChain();
        auto created = midiChain->getFactoryType()->createFromType ("Transposer", "T");
        // Kept because created gives the module up to the handler below, and the amount is changed
        // again while the note sounds.
        auto* transposer = created.get();
        transposer->setAttribute (Transposer::TransposeAmount, c.amountAtStart, dispatch::DispatchType::ignore);
        midiChain->getHandler()->add (created.release(), nullptr);

        instrument.prepareToPlay (44100.0, blockSize);

        juce::MidiBuffer on;
        on.addEvent (juce::MidiMessage::noteOn (1, c.note, 0.8f), 16);
        instrument.renderInBlocks (on, 4 * blockSize, blockSize);
        EXPECT_EQ (sine->getNumActiveVoices(), 1) << c.note;

        transposer->setAttribute (Transposer::TransposeAmount, c.amountAtRelease, dispatch::DispatchType::ignore);

        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::noteOff (1, c.note), 16);
        // Two seconds leave room for the release; only the last block has to be silent.
        const auto output = instrument.renderInBlocks (off, 88200, blockSize);

        EXPECT_EQ (sine->getNumActiveVoices(), 0) << "stuck note " << c.note;
        EXPECT_EQ (output.getMagnitude (0, 88200 - blockSize, blockSize), 0.0f) << c.note;
    }
}

} // namespace transposer_render_tests
} // namespace orvo
