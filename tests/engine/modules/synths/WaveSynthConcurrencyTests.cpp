/*
 * Renders a waveform generator inside an instrument while other threads change its attributes or
 * read its display. The main thread of each test plays the audio thread: it processes blocks with
 * overlapping notes until the changing thread sets a flag. A second flag holds that thread back
 * until the first block has been rendered, so that the changes meet running voices. The final
 * check is that the magnitude of each block stayed finite.
 */
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/synths/WaveSynth.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{
namespace wave_synth_concurrency_tests
{

TEST (WaveSynthConcurrency, OscillatorAttributesChangeWhileNotesStartAndRender)
{
    registerModuleTypes();
    testing::TestInstrumentProcessor instrument;
    auto* chain = instrument.getMainSynthChain();
    auto created = chain->getFactoryType()->createFromType ("WaveSynth", "Wave");
    auto* synth = dynamic_cast<WaveSynth*> (created.get());
    // Checked while the unique_ptr still owns the processor, so a failed cast frees it on return.
    // The assertion also comes before a thread exists that would need joining.
    ASSERT_NE (synth, nullptr);
    // Ownership is given up here because the raw pointer is handed to the chain's handler two
    // lines below.
    created.release();
    synth->ensureDefaultEnvelope();
    chain->getHandler()->add (synth, nullptr);

    constexpr int blockSize = 256;
    instrument.prepareToPlay (48000.0, blockSize);

    std::atomic<bool> done { false }, rendering { false };

    // Every attribute a voice reads while it starts or renders, from another thread.
    std::thread messageThread ([&]
    {
        // The render loop sets this flag after its first block. The loop cannot end earlier, since
        // done is set by this same thread, so the two cannot wait on each other for good.
        while (! rendering.load())
            std::this_thread::yield();

        const int indexes[] = { WaveSynth::OctaveTranspose1, WaveSynth::SemiTones2, WaveSynth::Detune1, WaveSynth::WaveForm1,
                                WaveSynth::WaveForm2, WaveSynth::PulseWidth1, WaveSynth::PulseWidth2, WaveSynth::Pan1,
                                WaveSynth::Pan2, WaveSynth::HardSync, WaveSynth::EnableSecondOscillator };

        // Values run from 1 to 9 and start again. Pulse widths are scaled to 0.1 to 0.9, which
        // keeps them inside the unit range.
        for (int i = 0; i < 300; ++i)
            for (const auto index : indexes)
                synth->setAttribute (index, (float) (1 + i % 9) * (index == WaveSynth::PulseWidth1 || index == WaveSynth::PulseWidth2 ? 0.1f : 1.0f),
                                     dispatch::DispatchType::ignore);

        done = true;
    });

    juce::AudioSampleBuffer block (2, blockSize);
    bool finite = true;

    for (int n = 0; ! done.load(); ++n)
    {
        juce::MidiBuffer midi;
        // Each block starts one of 24 notes and releases the one started 12 blocks before: block
        // 12 starts note 60 and releases note 48. About a dozen notes thus overlap, with a start
        // in every block.
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + n % 24, (juce::uint8) 100), 0);
        midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (n + 12) % 24), blockSize / 2);

        block.clear();
        instrument.processBlock (block, midi);
        rendering = true;
        // The results are gathered in one flag, so a bad block is reported once after the loop and
        // cannot leave it while the thread is running.
        finite = finite && std::isfinite (block.getMagnitude (0, blockSize));
    }

    // Joined before the locals it captures by reference go out of scope. Destroying a thread that
    // is still joinable would end the program.
    messageThread.join();
    EXPECT_TRUE (finite);
}

TEST (WaveSynthConcurrency, MixDetunesAndTheDisplayChangeWhileTheVoicesRender)
{
    registerModuleTypes();
    testing::TestInstrumentProcessor instrument;
    auto* chain = instrument.getMainSynthChain();
    auto created = chain->getFactoryType()->createFromType ("WaveSynth", "Wave");
    auto* synth = dynamic_cast<WaveSynth*> (created.get());
    ASSERT_NE (synth, nullptr);
    created.release();
    synth->ensureDefaultEnvelope();
    chain->getHandler()->add (synth, nullptr);

    constexpr int blockSize = 128;
    // Prepared after the generator has joined the chain, so that it is part of the instrument
    // being prepared.
    instrument.prepareToPlay (48000.0, blockSize);

    std::atomic<bool> done { false }, rendering { false };

    // A script thread moves the mix, the detunes, the second oscillator's pitch and the
    // waveforms while the message thread reads the display of both oscillators.
    std::thread scriptThread ([&]
    {
        while (! rendering.load())
            std::this_thread::yield();

        const int indexes[] = { WaveSynth::Mix, WaveSynth::Detune2, WaveSynth::OctaveTranspose2, WaveSynth::SemiTones1,
                                WaveSynth::Balance, WaveSynth::Gain };

        for (int i = 0; i < 400; ++i)
        {
            for (const auto index : indexes)
                synth->setAttribute (index, (float) (i % 7) * 0.15f, dispatch::DispatchType::ignore);

            // Even rounds change the first oscillator and odd rounds the second. As 9 is odd, both
            // get all values from 1 to 9: round 0 sets the first to 1, round 9 sets the second to
            // 1.
            synth->setAttribute (i % 2 == 0 ? WaveSynth::WaveForm1 : WaveSynth::WaveForm2, (float) (1 + i % 9), dispatch::DispatchType::ignore);
        }

        done = true;
    });

    std::thread displayThread ([&]
    {
        // This thread does not wait for the first block, so it may read the display before any
        // voice plays.
        while (! done.load())
        {
            for (int display = 0; display < 2; ++display)
            {
                const float* values = nullptr;
                int numValues = 0;
                float normalize = 0.0f;
                synth->getWaveformTableValues (display, &values, numValues, normalize);
                // Clearing the flag here competes with the waveform changes of the script thread
                // that raise it.
                synth->getAndClearTableChangedFlag();
            }

            std::this_thread::yield();
        }
    });

    juce::AudioSampleBuffer block (2, blockSize);
    bool finite = true;

    for (int n = 0; ! done.load(); ++n)
    {
        juce::MidiBuffer midi;
        // The same pattern as above with 30 notes: a note started in block n is released in block
        // n + 15.
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + n % 30, (juce::uint8) 100), 0);
        midi.addEvent (juce::MidiMessage::noteOff (1, 40 + (n + 15) % 30), blockSize / 2);

        block.clear();
        instrument.processBlock (block, midi);
        rendering = true;
        finite = finite && std::isfinite (block.getMagnitude (0, blockSize));
    }

    // Both threads use the generator and the flags, so both must end before these are destroyed.
    scriptThread.join();
    displayThread.join();
    EXPECT_TRUE (finite);
}

} // namespace wave_synth_concurrency_tests
} // namespace orvo
