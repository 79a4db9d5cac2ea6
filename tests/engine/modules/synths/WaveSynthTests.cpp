/*
 * Measures what a two-oscillator waveform generator plays: aliasing, pitch, pan, mix, hard sync,
 * start offsets and its answer to extreme values. Some cases render through a whole instrument
 * with an envelope and look at the output after the attack. Others use a fixture that drives one
 * voice directly, at a rate where the first oscillator's cycle is a whole number of samples, so
 * that samples can be compared exactly. In both, attributes are set first and a note is started
 * afterwards, because pitch and the oscillator switch are taken over at the note start. Spectrum,
 * rmsOf and the shared frequency measurement turn the samples into numbers.
 */
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/modulators/LfoModulator.h"
#include "engine/modules/synths/WaveSynth.h"
#include "engine/processors/modulator_chain/ModulatorChainQueryFunctions.h"
#include "engine/processors/modulators/ConstantModulator.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "tests/support/AudioRendering.h"
#include "tests/support/TestInstrumentProcessor.h"
#include "tests/support/TestMainController.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvo
{
namespace wave_synth_tests
{

using Osc = mf::PolyBLEP;

//==============================================================================
/** An instrument with one waveform generator created by its type id, with its default gain
    envelope, rendered in host blocks.
*/
struct WaveSynthInstrument
{
    static constexpr int blockSize = 512;

    // Builds the generator and hands it to the main chain. If the type cannot be created, synth
    // stays null, which the tests assert on before they use it.
    explicit WaveSynthInstrument (double rate = 48000.0) : sampleRate (rate)
    {
        registerModuleTypes();

        auto* chain = instrument.getMainSynthChain();
        auto created = chain->getFactoryType()->createFromType ("WaveSynth", "Wave");
        synth = dynamic_cast<WaveSynth*> (created.get());

        if (synth != nullptr)
        {
            // The unique_ptr lets go only after the cast has succeeded, and the handler receives
            // the same pointer below.
            created.release();
            synth->ensureDefaultEnvelope();
            chain->getHandler()->add (synth, nullptr);
        }
    }

    void set (int index, float value)
    {
        synth->setAttribute (index, value, dispatch::DispatchType::ignore);
    }

    /** Plays a held note from the first sample on. */
    juce::AudioSampleBuffer playNote (int numSamples, int note = 69)
    {
        // Preparing here and not in the constructor means that attributes and modulators added in
        // between are in place before the first block.
        instrument.prepareToPlay (sampleRate, blockSize);

        juce::MidiBuffer midi;
        // There is no note-off, so the note sounds until the end of the buffer.
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), 0);
        return instrument.renderInBlocks (midi, numSamples, blockSize);
    }

    double sampleRate;
    testing::TestInstrumentProcessor instrument;
    // Not owned here: the pointer was passed on to the chain of the instrument above.
    WaveSynth* synth = nullptr;
};

/** Skips the envelope's attack. */
constexpr int settled = 4096;

// Sums in double, since thousands of small float squares would lose precision in a float.
// numSamples must be above zero because it is the divisor.
double rmsOf (const float* data, int numSamples)
{
    double sum = 0.0;

    for (int i = 0; i < numSamples; ++i)
        sum += (double) data[i] * data[i];

    return std::sqrt (sum / numSamples);
}

//==============================================================================
/** The level of every bin of a windowed spectrum of fftSize samples. */
struct Spectrum
{
    static constexpr int order = 16;
    // 65,536 samples, which gives bins of about 0.73 Hz at 48 kHz.
    static constexpr int fftSize = 1 << order;

    // Reads fftSize samples from data. The buffer is twice as long because the JUCE transform
    // works in place and needs the second half as room.
    Spectrum (const float* data, double rate) : sampleRate (rate), bins (2 * fftSize, 0.0f)
    {
        std::copy (data, data + fftSize, bins.begin());
        // The window keeps the harmonics from leaking across the spectrum, where they would hide
        // weak aliases. It is not normalised, which does not matter as long as levels are used as
        // ratios.
        juce::dsp::WindowingFunction<float> window ((size_t) fftSize, juce::dsp::WindowingFunction<float>::blackmanHarris, false);
        window.multiplyWithWindowingTable (bins.data(), (size_t) fftSize);
        juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (bins.data());
    }

    double binWidth() const     { return sampleRate / fftSize; }

    /** The strongest bin near the frequency (the window's main lobe is 4 bins wide). */
    double levelAt (double hz) const
    {
        // A frequency rarely hits a bin exactly: 440 Hz at 48 kHz is bin 600.75, so bins 597 to
        // 605 are searched around 601.
        const auto centre = (int) std::round (hz / binWidth());
        float level = 0.0f;

        // The range is cut at DC and at half the rate, so frequencies near either end do not read
        // outside the spectrum.
        for (int k = juce::jmax (0, centre - 4); k <= juce::jmin (fftSize / 2, centre + 4); ++k)
            level = juce::jmax (level, bins[(size_t) k]);

        return level;
    }

    /** The strongest bin up to half the rate that lies away from every harmonic and DC, in
        decibels relative to the fundamental.
    */
    double strongestAliasRelativeTo (double fundamental) const
    {
        // Eight bins, about 5.9 Hz at 48 kHz, which is twice the reach of the search in levelAt
        // and leaves out the skirts of the harmonics.
        const auto exclusion = 8.0 * binWidth();
        float strongest = 0.0f;

        for (int k = 0; k < fftSize / 2; ++k)
        {
            const auto hz = k * binWidth();
            // Below half the fundamental this rounds to 0, which is how DC is left out. With 440
            // Hz at 48 kHz, the 110th harmonic at 48,400 Hz folds to 400 Hz. That is 40 Hz from
            // the nearest harmonic, so it counts as an alias.
            const auto nearestHarmonic = std::round (hz / fundamental) * fundamental;

            if (std::abs (hz - nearestHarmonic) > exclusion)
                strongest = juce::jmax (strongest, bins[(size_t) k]);
        }

        // The floor of -300 dB stands in when nothing is found between the harmonics, where the
        // logarithm would be minus infinity.
        return juce::Decibels::gainToDecibels ((double) strongest / levelAt (fundamental), -300.0);
    }

    double sampleRate;
    std::vector<float> bins;
};

TEST (WaveSynth, ASawAt440HzAnd48kHzKeepsEveryAliasBelowMinusSixtyDecibels)
{
    WaveSynthInstrument i (48000.0);
    ASSERT_NE (i.synth, nullptr);
    // With one oscillator the spectrum belongs to a single saw and the mix plays no part.
    i.set (WaveSynth::EnableSecondOscillator, 0.0f);

    // The transform needs 65,536 samples after the 4,096 that are skipped, so the buffer ends
    // exactly where the reading does.
    const auto output = i.playNote (settled + Spectrum::fftSize);
    const Spectrum spectrum (output.getReadPointer (0, settled), 48000.0);

    // The measurement sees the saw's harmonics where they belong: the n-th at 1/n (within the
    // window's loss between bins).
    EXPECT_NEAR (juce::Decibels::gainToDecibels (spectrum.levelAt (4400.0) / spectrum.levelAt (440.0)), -20.0, 1.0);

    EXPECT_LT (spectrum.strongestAliasRelativeTo (440.0), -60.0);
}

TEST (WaveSynth, EveryBandLimitedShapeKeepsItsAliasesBelowMinusSixtyDecibelsUpToHighNotes)
{
    // The oscillator alone, so that each shape and width is measured on its own output.
    struct Case { int waveform; double pulseWidth; };
    const Case cases[] =
    {
        { Osc::sawtooth, 0.5 }, { Osc::triangle, 0.5 },
        { Osc::rectangle, 0.5 }, { Osc::rectangle, 0.1 }, { Osc::rectangle, 0.9 },
        { Osc::modifiedSquare, 0.5 }, { Osc::modifiedSquare, 0.3 },
        { Osc::triangularPulse, 0.5 }, { Osc::triangularPulse, 0.2 },
        { Osc::trapezoidFixed, 0.5 }, { Osc::trapezoidVariable, 0.2 }, { Osc::trapezoidVariable, 0.8 },
    };

    constexpr double rate = 48000.0;
    std::vector<float> samples ((size_t) Spectrum::fftSize);

    // The measurement sees aliasing: a plain saw at the same note has plenty.
    for (size_t i = 0; i < samples.size(); ++i)
    {
        // The phase in cycles. Its fractional part is stretched to -1 to 1, and the hard jump at
        // each wrap is what aliases.
        const auto t = (double) i * 440.0 / rate;
        samples[i] = (float) (2.0 * (t - std::floor (t)) - 1.0);
    }

    // Proves that the measurement can fail: the plain saw lies above -50 dB, well over the limit
    // of -60 dB used below.
    EXPECT_GT (Spectrum (samples.data(), rate).strongestAliasRelativeTo (440.0), -50.0);

    for (const auto& c : cases)
    {
        // 11,990 Hz is just under a quarter of the rate, so a second harmonic at 23,980 Hz still
        // fits below 24,000 Hz, and everything above it would fold back.
        for (const auto hz : { 440.0, 3520.0, 11990.0 })
        {
            // A new oscillator for each frequency, so that no phase or width carries over.
            Osc osc (rate, c.waveform, hz);
            osc.setPulseWidth (c.pulseWidth);

            for (auto& s : samples)
            {
                // The value is read before the phase moves on, so the first sample belongs to the
                // start phase.
                s = (float) osc.getValue();
                osc.advancePhase();
            }

            const Spectrum spectrum (samples.data(), rate);
            EXPECT_LT (spectrum.strongestAliasRelativeTo (hz), -60.0) << c.waveform << " width " << c.pulseWidth << " at " << hz << " Hz";
        }
    }
}

TEST (WaveSynth, OctaveSemitonesAndDetuneSetEachOscillatorsFrequency)
{
    struct Case { int octave, semitones; float cents; bool secondOscillator; double expectedHz; };

    // Expected values come from 440 Hz: 7 semitones up is about 659.3 Hz, an octave down with 50
    // cents up is about 226.4 Hz, and 100 cents down is about 415.3 Hz, the same as one semitone.
    const Case cases[] =
    {
        { 0, 0, 0.0f, false, 440.0 },
        { 1, 0, 0.0f, false, 880.0 },
        { 0, 7, 0.0f, true, 440.0 * std::pow (2.0, 7.0 / 12.0) },
        { -1, 0, 50.0f, true, 220.0 * std::pow (2.0, 50.0 / 1200.0) },
        { 0, 0, -100.0f, false, 440.0 * std::pow (2.0, -100.0 / 1200.0) },
    };

    for (const auto& c : cases)
    {
        WaveSynthInstrument i;
        ASSERT_NE (i.synth, nullptr);

        const auto first = ! c.secondOscillator;
        // Sines have no harmonics, so the measured frequency is that of the pitch alone.
        i.set (WaveSynth::WaveForm1, (float) WaveSynth::Sine);
        i.set (WaveSynth::WaveForm2, (float) WaveSynth::Sine);
        // The mix lets just the tested oscillator through: 0 for the first, 1 for the second.
        i.set (WaveSynth::Mix, first ? 0.0f : 1.0f);
        i.set (first ? WaveSynth::OctaveTranspose1 : WaveSynth::OctaveTranspose2, (float) c.octave);
        i.set (first ? WaveSynth::SemiTones1 : WaveSynth::SemiTones2, (float) c.semitones);
        i.set (first ? WaveSynth::Detune1 : WaveSynth::Detune2, c.cents);

        // Checks the ratio before rendering, so that a wrong factor can be told from a fault in
        // the playback.
        EXPECT_NEAR (i.synth->getPitchRatio (first), c.expectedHz / 440.0, 1.0e-12);

        const auto output = i.playNote (settled + 16384);
        EXPECT_NEAR (testing::measureFrequency (output.getReadPointer (0, settled), 16384, i.sampleRate), c.expectedHz, 0.05)
            << c.octave << " " << c.semitones << " " << c.cents;
    }
}

TEST (WaveSynth, PanSetsTheChannelLevelsOfEachOscillator)
{
    struct Case { float pan; bool firstOscillator; };
    // 250 lies outside the pan range and must sound like 100.
    const Case cases[] = { { -100.0f, true }, { -30.0f, true }, { 60.0f, false }, { 100.0f, false }, { 250.0f, true } };

    // Runs once, at its definition, with both oscillators in the centre. Dividing by this level
    // removes the velocity and envelope gains that all renderings share.
    const auto centreLevel = []
    {
        WaveSynthInstrument i;
        const auto output = i.playNote (settled + 8192);
        return rmsOf (output.getReadPointer (0, settled), 8192);
    }();

    for (const auto& c : cases)
    {
        WaveSynthInstrument i;
        ASSERT_NE (i.synth, nullptr);

        // Both oscillators play the same saw, each at half level: only the panned one moves.
        i.set (c.firstOscillator ? WaveSynth::Pan1 : WaveSynth::Pan2, c.pan);
        const auto output = i.playNote (settled + 8192);

        // Constant power pan scaled so that the centre is 1, since sqrt (2) x cos (pi / 4) = 1.
        // For -30, p is -0.3 and the angle about 0.55, so left is 0.5 + 0.603 = 1.103 and right
        // 0.5 + 0.369 = 0.869. The fixed 0.5 is the oscillator that stays in the centre.
        const auto p = juce::jlimit (-1.0, 1.0, c.pan / 100.0);
        const auto angle = (p + 1.0) * juce::MathConstants<double>::pi / 4.0;
        const auto expectedLeft = 0.5 + 0.5 * std::sqrt (2.0) * std::cos (angle);
        const auto expectedRight = 0.5 + 0.5 * std::sqrt (2.0) * std::sin (angle);

        EXPECT_NEAR (rmsOf (output.getReadPointer (0, settled), 8192) / centreLevel, expectedLeft, 1.0e-3) << c.pan;
        EXPECT_NEAR (rmsOf (output.getReadPointer (1, settled), 8192) / centreLevel, expectedRight, 1.0e-3) << c.pan;
    }
}

TEST (WaveSynth, MixZeroPlaysOnlyTheFirstOscillatorAndMixOneOnlyTheSecond)
{
    // Oscillator 1 plays a triangle at the note, oscillator 2 a square a fourth up.
    auto renderMixed = [] (float mix)
    {
        WaveSynthInstrument i;
        i.set (WaveSynth::WaveForm1, (float) WaveSynth::Triangle);
        i.set (WaveSynth::WaveForm2, (float) WaveSynth::Square);
        // The different pitch and shape make any leak from the other oscillator visible.
        i.set (WaveSynth::SemiTones2, 5.0f);
        i.set (WaveSynth::Mix, mix);
        return i.playNote (8192);
    };

    // The same sound from a single oscillator.
    auto renderAlone = [] (int waveForm, float semitones)
    {
        WaveSynthInstrument i;
        // Uses the path for a single oscillator, so the comparison also shows that both paths have
        // the same level.
        i.set (WaveSynth::EnableSecondOscillator, 0.0f);
        i.set (WaveSynth::WaveForm1, (float) waveForm);
        i.set (WaveSynth::SemiTones1, semitones);
        return i.playNote (8192);
    };

    struct Case { float mix; int waveForm; float semitones; };

    for (const auto& c : { Case { 0.0f, WaveSynth::Triangle, 0.0f }, Case { 1.0f, WaveSynth::Square, 5.0f } })
    {
        const auto mixed = renderMixed (c.mix);
        const auto alone = renderAlone (c.waveForm, c.semitones);
        // Two silent buffers would match too, so the reference must be audible.
        EXPECT_GT (alone.getMagnitude (0, 0, 8192), 0.05f);

        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < mixed.getNumSamples(); ++s)
                ASSERT_NEAR (mixed.getSample (ch, s), alone.getSample (ch, s), 1.0e-6f) << "mix " << c.mix << " sample " << s;
    }
}

TEST (WaveSynth, AModulatedMixCrossfadesWithWeightsThatAddUpToOne)
{
    // Two identical saws, the first hard left, the second hard right: the channels carry the
    // two weights of the mix, which a slow LFO in the mix chain moves.
    WaveSynthInstrument i;
    // Each channel carries one oscillator here: left is sqrt (2) x the first weight x the saw,
    // right the same with the second weight.
    ASSERT_NE (i.synth, nullptr);
    i.set (WaveSynth::Pan1, -100.0f);
    i.set (WaveSynth::Pan2, 100.0f);
    i.set (WaveSynth::Mix, 1.0f);

    auto* mixChain = i.synth->getMixChain();
    auto created = mixChain->getFactoryType()->createFromType ("LFO", "Mix LFO");
    auto* lfo = dynamic_cast<LfoModulator*> (created.get());
    ASSERT_NE (lfo, nullptr);
    // At 2 Hz the 24,000 samples after the attack hold one full LFO cycle.
    lfo->setAttribute (LfoModulator::Frequency, 2.0f, dispatch::DispatchType::ignore);
    // The handler gets the modulator, and lfo must not be deleted here.
    mixChain->getHandler()->add (created.release(), nullptr);

    const auto modulated = i.playNote (settled + 24000);

    // The same note from a single centred saw, used to divide the waveform and envelope out of the
    // result.
    WaveSynthInstrument plain;
    plain.set (WaveSynth::EnableSecondOscillator, 0.0f);
    const auto reference = plain.playNote (settled + 24000);

    // Left + right is sqrt (2) x the saw whatever the mix ...
    for (int s = settled; s < modulated.getNumSamples(); ++s)
        ASSERT_NEAR (modulated.getSample (0, s) + modulated.getSample (1, s), std::sqrt (2.0f) * reference.getSample (0, s), 1.0e-5f) << s;

    // ... while the balance between them moves.
    float lowest = 10.0f, highest = 0.0f;

    // Windows of 1,200 samples, or 25 ms, hold exactly 11 cycles of 440 Hz, so the level does not
    // waver with the phase. They are short against the LFO cycle of 24,000 samples.
    for (int start = settled; start + 1200 <= modulated.getNumSamples(); start += 1200)
    {
        // Dividing by sqrt (2) x the reference leaves the weight of the second oscillator, between
        // 0 and 1.
        const auto right = modulated.getRMSLevel (1, start, 1200) / (reference.getRMSLevel (0, start, 1200) * std::sqrt (2.0f));
        lowest = juce::jmin (lowest, right);
        highest = juce::jmax (highest, right);
    }

    EXPECT_GT (highest - lowest, 0.3f);
}

TEST (WaveSynth, OneOscillatorPlaysTheSameOnBothChannelsWhateverItsPan)
{
    WaveSynthInstrument i;
    ASSERT_NE (i.synth, nullptr);
    i.set (WaveSynth::EnableSecondOscillator, 0.0f);
    i.set (WaveSynth::Pan1, 100.0f);

    // The pan is hard right, so if it were applied the left channel would be silent and fail the
    // level check.
    const auto output = i.playNote (settled + 4096);
    EXPECT_GT (output.getMagnitude (0, settled, 4096), 0.05f);

    // Compared without a tolerance and from sample 0, attack included: both channels must hold the
    // same samples.
    for (int s = 0; s < output.getNumSamples(); ++s)
        ASSERT_EQ (output.getSample (0, s), output.getSample (1, s)) << s;
}

TEST (WaveSynth, TheSecondOscillatorsPitchChainKeepsItsConstantWhileTheMainPitchChainMoves)
{
    WaveSynthInstrument i;
    ASSERT_NE (i.synth, nullptr);
    i.set (WaveSynth::WaveForm2, (float) WaveSynth::Sine);
    // Lets only the second oscillator sound, so the measured pitch is the one its own chain
    // shapes.
    i.set (WaveSynth::Mix, 1.0f);

    // An octave up on the second oscillator only, from a voice-start value.
    auto* osc2Chain = i.synth->getOsc2PitchChain();
    auto octave = osc2Chain->getFactoryType()->createFromType (ConstantModulator::getClassType(), "Octave");
    auto* constant = dynamic_cast<ConstantModulator*> (octave.get());
    ASSERT_NE (constant, nullptr);
    // Unipolar, so that the constant adds its whole intensity of 12 semitones in one direction.
    constant->setIsBipolar (false);
    constant->setIntensityFromSlider (12.0f);
    osc2Chain->getHandler()->add (octave.release(), nullptr);

    // A slow, shallow vibrato on the main pitch chain: values every sample, pitch nearly still.
    auto vibrato = i.synth->getPitchChain()->getFactoryType()->createFromType ("LFO", "Vibrato");
    auto* lfo = dynamic_cast<LfoModulator*> (vibrato.get());
    ASSERT_NE (lfo, nullptr);
    lfo->setAttribute (LfoModulator::Frequency, 0.5f, dispatch::DispatchType::ignore);
    // 0.01 semitones move 880 Hz by about 0.5 Hz, which stays inside the tolerance of 1 Hz below.
    lfo->setIntensityFromSlider (0.01f);
    i.synth->getPitchChain()->getHandler()->add (vibrato.release(), nullptr);

    const auto output = i.playNote (settled + 16384);
    // 880 Hz means that the octave survived. If the moving main chain replaced the second chain's
    // constant, 440 Hz would be measured.
    EXPECT_NEAR (testing::measureFrequency (output.getReadPointer (0, settled), 16384, i.sampleRate), 880.0, 1.0);
}

TEST (WaveSynth, WithTheSecondOscillatorOffTheFirstFollowsTheMainPitchWhateverTheSecondPitchChainDoes)
{
    WaveSynthInstrument i;
    ASSERT_NE (i.synth, nullptr);
    i.set (WaveSynth::EnableSecondOscillator, 0.0f);
    i.set (WaveSynth::WaveForm1, (float) WaveSynth::Sine);

    // Here the octave sits on the main pitch chain, which the first oscillator has to follow.
    auto* pitchChain = i.synth->getPitchChain();
    auto octave = pitchChain->getFactoryType()->createFromType (ConstantModulator::getClassType(), "Octave");
    auto* constant = dynamic_cast<ConstantModulator*> (octave.get());
    ASSERT_NE (constant, nullptr);
    constant->setIsBipolar (false);
    constant->setIntensityFromSlider (12.0f);
    pitchChain->getHandler()->add (octave.release(), nullptr);

    // Values every sample on the second oscillator's chain, a fifth deep.
    auto* osc2Chain = i.synth->getOsc2PitchChain();
    auto vibrato = osc2Chain->getFactoryType()->createFromType ("LFO", "Vibrato");
    auto* lfo = dynamic_cast<LfoModulator*> (vibrato.get());
    ASSERT_NE (lfo, nullptr);
    // Deep on purpose: if this chain reached the first oscillator, its pitch would swing far
    // outside the 0.1 Hz allowed below.
    lfo->setIntensityFromSlider (7.0f);
    osc2Chain->getHandler()->add (vibrato.release(), nullptr);

    const auto output = i.playNote (settled + 16384);
    EXPECT_NEAR (testing::measureFrequency (output.getReadPointer (0, settled), 16384, i.sampleRate), 880.0, 0.1);
}

//==============================================================================
/** One voice of a waveform generator rendered directly, one block at a time. */
struct WaveSynthVoiceFixture  : public ::testing::Test
{
    WaveSynthVoiceFixture()
    {
        // The voice is prepared through its synth, which passes on the rate and block size.
        synth.prepareToPlay (sampleRate, blockSize);
    }

    // The event goes in first because it carries the start offset. startNote follows directly on
    // the voice, without an envelope or a chain around it.
    void startVoice (int note = 69, int startOffset = 0)
    {
        OrvoEvent e (OrvoEvent::Type::NoteOn, note, 100, 1);
        e.setStartOffset ((juce::uint16) startOffset);
        voice.setStartEvent (e);
        voice.startNote (note, 1.0f, nullptr, 0);
    }

    void set (int index, float value)
    {
        synth.setAttribute (index, value, dispatch::DispatchType::ignore);
    }

    /** A block of the right channel. */
    std::vector<float> render()
    {
        voice.computeBlock (0, blockSize);
        const auto* r = voice.getVoiceBuffer().getReadPointer (1);
        // Returns a copy, so that a rendering can be compared with a later one that reuses the
        // voice's buffer.
        return { r, r + blockSize };
    }

    // 440 Hz is exactly 1/128 of this rate: the first oscillator wraps every 128 samples.
    static constexpr double sampleRate = 440.0 * 128.0;
    static constexpr int blockSize = 512;
    testing::TestMainController mc;
    WaveSynth synth { &mc, "Wave", 1 };
    // Declared last, since it refers to a voice of the synth above and is initialised after it.
    WaveSynthVoice& voice = *static_cast<WaveSynthVoice*> (synth.getVoice (0));
};

TEST_F (WaveSynthVoiceFixture, HardSyncRestartsTheSecondOscillatorInTheSampleTheFirstWraps)
{
    set (WaveSynth::Mix, 1.0f);
    // Seven semitones are a ratio of about 1.498, so the second oscillator does not complete whole
    // cycles in 128 samples and a restart changes its output.
    set (WaveSynth::SemiTones2, 7.0f);

    startVoice();
    const auto free = render();

    set (WaveSynth::HardSync, 1.0f);
    // A new note puts both oscillators back to their start phases, so that the two renderings can
    // be compared sample by sample.
    startVoice();
    const auto synced = render();

    // Both outputs of the wrapping sample (127) come before the restart ...
    for (int s = 0; s < 128; ++s)
        ASSERT_EQ (synced[(size_t) s], free[(size_t) s]) << s;

    // ... and from the next sample on the second oscillator repeats the first one's cycle.
    for (int s = 128; s < blockSize; ++s)
        ASSERT_EQ (synced[(size_t) s], synced[(size_t) (s % 128)]) << s;

    // Without sync it does not.
    float largestDifference = 0.0f;

    // The free rendering must differ from its first 128 samples, or the repetition above would
    // prove nothing about the sync.
    for (int s = 128; s < blockSize; ++s)
        largestDifference = juce::jmax (largestDifference, std::abs (free[(size_t) s] - free[(size_t) (s % 128)]));

    EXPECT_GT (largestDifference, 0.5f);
}

TEST_F (WaveSynthVoiceFixture, PulseWidthsOutsideTheUnitRangeAreClamped)
{
    struct Case { float value, expected; };
    // 1.5 becomes 1 and -0.3 becomes 0, while 0.25 passes unchanged and shows that values in range
    // are left alone.
    const Case cases[] = { { 1.5f, 1.0f }, { -0.3f, 0.0f }, { 0.25f, 0.25f } };

    // The sound of a square depends on the pulse width, so a wrong width would change the samples.
    set (WaveSynth::WaveForm2, (float) WaveSynth::Square);
    set (WaveSynth::Mix, 1.0f);

    for (const auto& c : cases)
    {
        // The reference plays the limit itself, and the value outside the range must then give the
        // same samples.
        set (WaveSynth::PulseWidth2, c.expected);
        startVoice();
        const auto reference = render();

        set (WaveSynth::PulseWidth2, c.value);
        // The limit applies when the attribute is stored and not just when it is used.
        EXPECT_EQ (synth.getAttribute (WaveSynth::PulseWidth2), c.expected) << c.value;

        startVoice();
        const auto clamped = render();
        EXPECT_EQ (voice.getOscillator (false).getPulseWidth(), (double) c.expected) << c.value;
        EXPECT_EQ (clamped, reference) << c.value;
    }
}

TEST_F (WaveSynthVoiceFixture, EachWaveFormValueSelectsItsOscillatorWaveformAndDisplayTable)
{
    // Tables are compared by address below, so the display must hand out these shared arrays and
    // not copies.
    const auto& tables = LfoModulator::getSharedTables();

    struct Case { int value, oscillatorWaveform; const float* table; };

    // Nine waveforms share five display tables: both trapezoids, for example, show the ramp of the
    // saw.
    const Case cases[] =
    {
        { WaveSynth::Sine,       Osc::sine,              tables.sine.data() },
        { WaveSynth::Triangle,   Osc::triangle,          tables.triangle.data() },
        { WaveSynth::Saw,        Osc::sawtooth,          tables.ramp.data() },
        { WaveSynth::Square,     Osc::rectangle,         tables.square.data() },
        { WaveSynth::Noise,      Osc::whiteNoise,        tables.noise.data() },
        { WaveSynth::Triangle2,  Osc::triangularPulse,   tables.triangle.data() },
        { WaveSynth::Square2,    Osc::modifiedSquare,    tables.square.data() },
        { WaveSynth::Trapezoid1, Osc::trapezoidFixed,    tables.ramp.data() },
        { WaveSynth::Trapezoid2, Osc::trapezoidVariable, tables.ramp.data() },
    };

    for (const auto& c : cases)
    {
        for (const auto first : { true, false })
        {
            // Emptied before each change, so that the flag read below belongs to this attribute.
            synth.getAndClearTableChangedFlag();
            set (first ? WaveSynth::WaveForm1 : WaveSynth::WaveForm2, (float) c.value);
            EXPECT_TRUE (synth.getAndClearTableChangedFlag());

            // The oscillator is inspected after a note start and a rendered block, when the new
            // waveform must have arrived.
            startVoice();
            render();
            EXPECT_EQ (voice.getOscillator (first).getWaveform(), c.oscillatorWaveform) << c.value;

            const float* values = nullptr;
            int numValues = 0;
            float normalize = 0.0f;
            synth.getWaveformTableValues (first ? 0 : 1, &values, numValues, normalize);
            EXPECT_EQ (values, c.table) << c.value;
            EXPECT_EQ (numValues, 512);
            EXPECT_EQ (normalize, 1.0f);
        }
    }

    // The display works from 0 to 1, which has to map to -1 to 1.
    EXPECT_FLOAT_EQ (synth.getScaledValue (0.0f), -1.0f);
    EXPECT_FLOAT_EQ (synth.getScaledValue (1.0f), 1.0f);
}

TEST_F (WaveSynthVoiceFixture, AnUnknownWaveFormValueLeavesTheOscillatorAndGivesTheDisplayNoTable)
{
    for (const auto unknown : { 0.0f, 10.0f })
    {
        // No note starts between the valid and the unknown value, yet the triangle must stay with
        // the oscillator, while the attribute itself takes the unknown value.
        set (WaveSynth::WaveForm1, (float) WaveSynth::Triangle);
        set (WaveSynth::WaveForm1, unknown);
        EXPECT_EQ (synth.getAttribute (WaveSynth::WaveForm1), unknown);

        startVoice();
        render();
        EXPECT_EQ (voice.getOscillator (true).getWaveform(), Osc::triangle) << unknown;

        // Starts from a non-null pointer and a count of -1, so null and 0 below can only have been
        // written by the call.
        const float* values = &unknown;
        int numValues = -1;
        float normalize = 0.0f;
        synth.getWaveformTableValues (0, &values, numValues, normalize);
        EXPECT_EQ (values, nullptr) << unknown;
        EXPECT_EQ (numValues, 0) << unknown;
    }
}

TEST_F (WaveSynthVoiceFixture, SwitchingTheSecondOscillatorActsAtTheNextNote)
{
    startVoice();
    set (WaveSynth::EnableSecondOscillator, 0.0f);
    // The voice that is playing keeps both oscillators although the attribute has changed, and the
    // next start takes the new setting.
    EXPECT_TRUE (voice.isSecondOscillatorEnabled());

    startVoice();
    EXPECT_FALSE (voice.isSecondOscillatorEnabled());
}

TEST_F (WaveSynthVoiceFixture, AStartOffsetStartsTheOscillatorsWhereTheyWouldBeAfterThatManySamples)
{
    set (WaveSynth::SemiTones2, 4.0f);
    // Panned apart, each channel carries one oscillator, so a wrong phase in either can be seen by
    // itself.
    set (WaveSynth::Pan1, -100.0f);
    set (WaveSynth::Pan2, 100.0f);

    startVoice();
    voice.computeBlock (0, blockSize);
    // Copied because the next computeBlock writes into the same voice buffer.
    const juce::AudioSampleBuffer fromStart (voice.getVoiceBuffer());

    constexpr int offset = 100;
    // 100 samples are 100 / 128 of the first oscillator's cycle, so it has to start at phase
    // 0.78125 and the second further on, according to its higher pitch.
    startVoice (69, offset);
    // Shortened by the offset, so that sample s + offset stays inside the 512 reference samples.
    voice.computeBlock (0, blockSize - offset);

    for (int ch = 0; ch < 2; ++ch)
        for (int s = 0; s < blockSize - offset; ++s)
            ASSERT_NEAR (voice.getVoiceBuffer().getSample (ch, s), fromStart.getSample (ch, s + offset), 1.0e-5f) << ch << " " << s;
}

TEST_F (WaveSynthVoiceFixture, APlayingVoiceKeepsItsFrequencyUntilTheNextNote)
{
    startVoice();
    const auto before = voice.getOscillator (true).getBaseFrequency();
    // The base frequency is stored in cycles per sample: 440 / 56320 is 1 / 128.
    EXPECT_DOUBLE_EQ (before, 440.0 / sampleRate);

    set (WaveSynth::OctaveTranspose1, 1.0f);
    // The factor answers with the new octave at once, while the oscillator keeps the frequency it
    // got at the note start.
    EXPECT_DOUBLE_EQ (voice.getOctaveTransposeFactor (true), 2.0);
    EXPECT_EQ (voice.getOscillator (true).getBaseFrequency(), before);

    startVoice();
    EXPECT_DOUBLE_EQ (voice.getOscillator (true).getBaseFrequency(), 2.0 * before);

    // A new rate rescales the frequency per sample of the playing note.
    synth.prepareToPlay (2.0 * sampleRate, blockSize);
    // The octave had raised it to 2 / 128, and twice the rate halves that back to 1 / 128 without
    // a new note.
    EXPECT_DOUBLE_EQ (voice.getOscillator (true).getBaseFrequency(), before);
}

//==============================================================================
TEST_F (WaveSynthVoiceFixture, HasSixChainsAndOnlyTheMixAttributeHasAModulationDisplay)
{
    EXPECT_EQ (synth.getNumChildProcessors(), 6);
    EXPECT_EQ (synth.getNumOwnChains(), 6);

    // The chain enumerators double as child indexes, so their order is part of what is checked
    // here.
    auto* mix = dynamic_cast<ModulatorChain*> (synth.getChildProcessor (WaveSynth::MixModulation));
    auto* pitch2 = dynamic_cast<ModulatorChain*> (synth.getChildProcessor (WaveSynth::Osc2PitchModulation));
    ASSERT_NE (mix, nullptr);
    ASSERT_NE (pitch2, nullptr);
    EXPECT_EQ (mix->getId(), "Mix Modulation");
    EXPECT_EQ (mix->getMode(), (int) Modulation::CombinedMode);
    EXPECT_EQ (mix->getColour(), juce::Colour (0xff4d54b3));
    EXPECT_EQ (pitch2->getId(), "Osc2 Pitch Modulation");
    EXPECT_EQ (pitch2->getMode(), (int) Modulation::PitchMode);
    // With six children, index 6 is the first one past the end and must give null.
    EXPECT_EQ (synth.getChildProcessor (6), nullptr);

    // The mix attribute is the mix chain's constant value.
    set (WaveSynth::Mix, 0.25f);
    // Setting the attribute has to reach the chain too, because the chain supplies the mix when
    // nothing modulates it.
    EXPECT_FLOAT_EQ (mix->getInitialValue(), 0.25f);

    const auto query = synth.getModulationQueryFunction (WaveSynth::Mix);
    ASSERT_NE (query, nullptr);
    // A count of 1 means that the test holds the one reference, so the generator keeps none of its
    // own.
    EXPECT_EQ (query->getReferenceCount(), 1);
    EXPECT_NE (dynamic_cast<ModulatorChain::GetModulationOutput<WaveSynth::MixModulation>*> (query.get()), nullptr);
    EXPECT_EQ (synth.getModulationQueryFunction (WaveSynth::Pan2), nullptr);
}

TEST_F (WaveSynthVoiceFixture, AttributesStoreAsTheirTypesAndUnknownIndexesAnswerMinusOne)
{
    set (WaveSynth::SemiTones1, 4.9f);
    set (WaveSynth::HardSync, 0.7f);
    // Pan and mix are kept outside their usual ranges. A pan beyond 100 still sounds like hard
    // right, so that limit belongs to the playback and not to the attribute.
    set (WaveSynth::Pan2, 140.0f);
    set (WaveSynth::Mix, 1.5f);

    EXPECT_EQ (synth.getAttribute (WaveSynth::SemiTones1), 4.0f);
    EXPECT_EQ (synth.getAttribute (WaveSynth::HardSync), 1.0f);
    EXPECT_EQ (synth.getAttribute (WaveSynth::Pan2), 140.0f);
    EXPECT_EQ (synth.getAttribute (WaveSynth::Mix), 1.5f);
    EXPECT_EQ (synth.getAttribute (19), -1.0f);
    EXPECT_EQ (synth.getDefaultValue (19), -1.0f);

    struct Case { int index; float value; };
    // A plain sample of the table, with one entry for each kind of attribute.
    const Case defaults[] = { { WaveSynth::WaveForm1, 3.0f }, { WaveSynth::Mix, 0.5f }, { WaveSynth::EnableSecondOscillator, 1.0f },
                              { WaveSynth::PulseWidth2, 0.5f }, { WaveSynth::Detune1, 0.0f }, { WaveSynth::SemiTones2, 0.0f } };

    for (const auto& d : defaults)
        EXPECT_EQ (synth.getDefaultValue (d.index), d.value) << d.index;

    EXPECT_EQ (synth.getParameterId (WaveSynth::SemiTones2), juce::Identifier ("SemiTones2"));
}

TEST_F (WaveSynthVoiceFixture, AStateWithoutItsKeysRestoresZeroes)
{
    auto state = synth.exportState();

    // The keys cover attributes whose defaults are not zero, so a restored 0 can be told from a
    // default that was kept.
    for (auto* key : { "WaveForm1", "Mix", "EnableSecondOscillator", "PulseWidth1" })
    {
        ASSERT_TRUE (state.hasProperty (key)) << key;
        state.removeProperty (key, nullptr);
    }

    synth.restoreState (state);

    EXPECT_EQ (synth.getAttribute (WaveSynth::WaveForm1), 0.0f);
    EXPECT_EQ (synth.getAttribute (WaveSynth::Mix), 0.0f);
    EXPECT_EQ (synth.getAttribute (WaveSynth::EnableSecondOscillator), 0.0f);
    EXPECT_EQ (synth.getAttribute (WaveSynth::PulseWidth1), 0.0f);
    // Its key was left in the state, so it returns as 3 and shows that the other values were
    // restored.
    EXPECT_EQ (synth.getAttribute (WaveSynth::WaveForm2), 3.0f);
}

TEST_F (WaveSynthVoiceFixture, AttributeValuesThatAreNoNumbersOrInfiniteKeepTheOutputFinite)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();

    struct Case { int index; float value; };
    // Covers NaN, both infinities and finite values too large for the calculation: 2000 octaves
    // would be a factor of 2^2000, more than a double can hold.
    const Case cases[] =
    {
        { WaveSynth::Detune1, nan }, { WaveSynth::Detune1, inf }, { WaveSynth::Detune2, -inf }, { WaveSynth::Detune2, 1.0e30f },
        { WaveSynth::Pan1, nan }, { WaveSynth::Pan2, inf }, { WaveSynth::Pan2, -inf },
        { WaveSynth::Mix, nan }, { WaveSynth::Mix, inf }, { WaveSynth::Mix, -inf },
        { WaveSynth::PulseWidth1, nan }, { WaveSynth::PulseWidth2, nan }, { WaveSynth::PulseWidth2, inf },
        { WaveSynth::OctaveTranspose1, nan }, { WaveSynth::OctaveTranspose2, 1.0e30f }, { WaveSynth::OctaveTranspose1, 2000.0f },
        { WaveSynth::SemiTones1, inf }, { WaveSynth::SemiTones2, nan },
        { WaveSynth::WaveForm1, nan }, { WaveSynth::WaveForm2, 1.0e30f }, { WaveSynth::HardSync, nan },
        { WaveSynth::EnableSecondOscillator, inf },
    };

    // A saw and two shapes from the other waveform groups, so that bad values meet different
    // calculations.
    for (const auto waveForm : { (int) WaveSynth::Saw, (int) WaveSynth::Triangle2, (int) WaveSynth::Trapezoid2 })
    {
        for (const auto& c : cases)
        {
            // Built anew for each pair of case and waveform, so that one bad value cannot affect
            // the next.
            WaveSynth s (&mc, "Hostile", 1);
            s.prepareToPlay (sampleRate, blockSize);
            auto& v = *static_cast<WaveSynthVoice*> (s.getVoice (0));

            for (const auto index : { WaveSynth::WaveForm1, WaveSynth::WaveForm2 })
                s.setAttribute (index, (float) waveForm, dispatch::DispatchType::ignore);

            // Read after the waveforms are set, so that the comparison also holds when the changed
            // attribute is a waveform.
            const auto before = s.getAttribute (c.index);
            s.setAttribute (c.index, c.value, dispatch::DispatchType::ignore);

            // A value that is not a number leaves the attribute as it was.
            if (std::isnan (c.value))
            {
                EXPECT_EQ (s.getAttribute (c.index), before) << "attribute " << c.index;
            }

            OrvoEvent e (OrvoEvent::Type::NoteOn, 69, 100, 1);
            v.setStartEvent (e);
            v.startNote (69, 1.0f, nullptr, 0);

            // Collected over both channels and blocks and reported once per case, instead of once
            // per sample.
            bool finite = true;

            // The second block shows whether a bad value has stayed in the phase of an oscillator.
            for (int block = 0; block < 2; ++block)
            {
                v.computeBlock (0, blockSize);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        finite = finite && std::isfinite (v.getVoiceBuffer().getSample (ch, i));
            }

            EXPECT_TRUE (finite) << "attribute " << c.index << " = " << c.value << ", waveform " << waveForm;
        }
    }
}

TEST (WaveSynth, NoiseOscillatorsPannedApartAndNotesStartedTogetherPlayNoiseOfTheirOwn)
{
    // Two voices at once, each with both oscillators on noise, one hard left, one hard right.
    testing::TestMainController mc;
    // Two voices are needed, because noise from a shared start value would repeat from voice to
    // voice.
    WaveSynth synth (&mc, "Noise", 2);
    synth.prepareToPlay (48000.0, 512);

    for (const auto index : { WaveSynth::WaveForm1, WaveSynth::WaveForm2 })
        synth.setAttribute (index, (float) WaveSynth::Noise, dispatch::DispatchType::ignore);

    synth.setAttribute (WaveSynth::Pan1, -100.0f, dispatch::DispatchType::ignore);
    synth.setAttribute (WaveSynth::Pan2, 100.0f, dispatch::DispatchType::ignore);

    // Filled in the order voice 0 left, voice 0 right, voice 1 left, voice 1 right.
    std::vector<std::vector<float>> channels;

    for (int v = 0; v < 2; ++v)
    {
        auto& voice = *static_cast<WaveSynthVoice*> (synth.getVoice (v));
        OrvoEvent e (OrvoEvent::Type::NoteOn, 60, 100, 1);
        voice.setStartEvent (e);
        voice.startNote (60, 1.0f, nullptr, 0);
        voice.computeBlock (0, 512);

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* data = voice.getVoiceBuffer().getReadPointer (ch);
            // Constructed from the sample range, so the data outlives later rendering.
            channels.emplace_back (data, data + 512);
        }
    }

    // Left and right of each voice, and the same channel of both voices, are uncorrelated.
    auto correlation = [] (const std::vector<float>& x, const std::vector<float>& y)
    {
        // Normalised by the energy of both signals, so equal noise gives 1 and opposite noise -1
        // at any level. Neither signal may be silent, as that would divide by zero.
        double xy = 0.0, xx = 0.0, yy = 0.0;

        for (size_t i = 0; i < x.size(); ++i)
        {
            xy += (double) x[i] * y[i];
            xx += (double) x[i] * x[i];
            yy += (double) y[i] * y[i];
        }

        return xy / std::sqrt (xx * yy);
    };

    // Over 512 independent samples the correlation strays by about 1 / sqrt (512), or 0.044, so
    // 0.2 leaves ample room for chance while repeated noise fails clearly.
    EXPECT_LT (std::abs (correlation (channels[0], channels[1])), 0.2);
    EXPECT_LT (std::abs (correlation (channels[2], channels[3])), 0.2);
    EXPECT_LT (std::abs (correlation (channels[0], channels[2])), 0.2);
}

TEST_F (WaveSynthVoiceFixture, HardSyncRepeatsTheFirstOscillatorsCycleAtExtremeRatios)
{
    // Only the second oscillator is heard, and the first serves as the clock that restarts it
    // every 128 samples.
    set (WaveSynth::Mix, 1.0f);
    set (WaveSynth::HardSync, 1.0f);

    // The second oscillator from 5 octaves below to beyond a quarter of the rate (a sine).
    struct Case { int octave, semitones; };

    // For -5 octaves and 7 semitones the second oscillator runs at about 20.6 Hz. Its own cycle
    // lasts over 2,700 samples, so a repetition within 512 samples can only come from the sync.
    for (const auto c : { Case { -5, 7 }, Case { -1, 1 }, Case { 3, 7 }, Case { 4, 3 }, Case { 5, 0 } })
    {
        set (WaveSynth::OctaveTranspose2, (float) c.octave);
        set (WaveSynth::SemiTones2, (float) c.semitones);
        startVoice();
        const auto synced = render();

        for (int s = 128; s < blockSize; ++s)
        {
            ASSERT_TRUE (std::isfinite (synced[(size_t) s]));
            // Compared exactly with the first cycle, so even a small remainder of phase left at a
            // restart would fail.
            ASSERT_EQ (synced[(size_t) s], synced[(size_t) (s % 128)]) << c.octave << " " << c.semitones << " sample " << s;
        }
    }
}

} // namespace wave_synth_tests
} // namespace orvo
