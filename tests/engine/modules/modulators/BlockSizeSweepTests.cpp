/*
 * Renders the same modulated sine at several block sizes and demands the same samples as at 512.
 * Each test packs its modulator settings into a function, which is run on a fresh instrument for
 * each render, so no oscillator or envelope state carries over from one block size to the next.
 * The LFO and pitch tests allow a difference of 1.0e-4, the envelope test none at all.
 */
#include "tests/engine/modules/modulators/ModulatedSine.h"
#include "engine/modules/modulators/FlexAhdsrEnvelope.h"
#include "engine/modules/modulators/LfoModulator.h"

#include <functional>

namespace orvo
{

using testing::msToSamples;

namespace
{
    /** Sets up a sine generator for one case of a sweep over block sizes. */
    using Preparation = std::function<void (testing::ModulatedSine&)>;

    juce::AudioSampleBuffer renderAt (const Preparation& setUp, const juce::MidiBuffer& midi, int length, int blockSize)
    {
        testing::ModulatedSine s;
        setUp (s);
        return s.render (midi, length, blockSize);
    }

    /** The first sample at which two renders differ by more than the tolerance, -1 when none. */
    int firstDifference (const juce::AudioSampleBuffer& a, const juce::AudioSampleBuffer& b, float tolerance, float& largest)
    {
        int first = -1;
        largest = 0.0f;

        // Compares channel 0 only, over the length of a, so b must be at least as long.
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const auto d = std::abs (a.getSample (0, i) - b.getSample (0, i));

            // The index is kept from the first hit, but the loop runs on, because the largest
            // difference may come later.
            if (d > tolerance && first < 0)
                first = i;

            largest = juce::jmax (largest, d);
        }

        return first;
    }

    void expectSameAtEveryBlockSize (const char* name, const Preparation& setUp, const juce::MidiBuffer& midi, int length, float tolerance)
    {
        const auto expected = renderAt (setUp, midi, length, 512);
        // Two silent renders would match at any block size, so the reference has to be audible
        // first.
        ASSERT_GT (expected.getMagnitude (0, 0, length), 0.05f) << name;

        // Blocks of 7 and 13 do not divide 512, so most of their borders fall at other samples
        // than those of the reference; 4096 puts eight reference blocks into one.
        for (const auto blockSize : { 1, 7, 13, 64, 4096 })
        {
            float largest = 0.0f;
            const auto output = renderAt (setUp, midi, length, blockSize);
            const auto first = firstDifference (output, expected, tolerance, largest);
            EXPECT_EQ (first, -1) << name << " at blocks of " << blockSize << ": differs by up to " << largest;
        }
    }

    Preparation lfoOnGain (float frequency, int waveform, bool tempoSync)
    {
        // Captures by copy, since the returned function runs after these parameters are gone.
        return [=] (testing::ModulatedSine& s)
        {
            auto* lfo = s.add<LfoModulator> (s.sine->getGainChain(), "LFO", "LFO");
            lfo->setAttribute (LfoModulator::FadeIn, 0.0f, dispatch::DispatchType::ignore);
            lfo->setAttribute (LfoModulator::TempoSync, tempoSync ? 1.0f : 0.0f, dispatch::DispatchType::ignore);
            lfo->setAttribute (LfoModulator::Frequency, frequency, dispatch::DispatchType::ignore);
            lfo->setAttribute (LfoModulator::WaveFormType, (float) waveform, dispatch::DispatchType::ignore);
        };
    }
}

TEST (BlockSizeSweep, AnLfoRendersTheSameSamplesAtEveryBlockSize)
{
    const struct { const char* name; Preparation setUp; } cases[] = {
        { "sine at 3 Hz", lfoOnGain (3.0f, LfoModulator::Sine, false) },
        { "sine at -3 Hz", lfoOnGain (-3.0f, LfoModulator::Sine, false) },
        { "saw at -17 Hz", lfoOnGain (-17.0f, LfoModulator::Saw, false) },
        { "saw at 17 Hz", lfoOnGain (17.0f, LfoModulator::Saw, false) },
        { "tempo-synced saw", lfoOnGain (10.0f, LfoModulator::Saw, true) },
    };

    for (const auto& c : cases)
        expectSameAtEveryBlockSize (c.name, c.setUp, testing::heldNote (-1), msToSamples (700), 1.0e-4f);
}

TEST (BlockSizeSweep, AFlexibleEnvelopeRendersTheSameSamplesAtEveryBlockSizeWithAnyCurve)
{
    using F = FlexAhdsrEnvelope;

    for (const auto curve : { 0.0f, 0.2f, 0.5f, 0.8f, 1.0f })
    {
        const Preparation setUp = [curve] (testing::ModulatedSine& s)
        {
            auto* gain = s.sine->getGainChain();
            // The chain's first processor is taken out, so that it does not shape the level
            // together with the flexible envelope.
            gain->getHandler()->remove (gain->getHandler()->getProcessor (0));
            auto* envelope = s.add<F> (gain, "FlexAHDSR", "Flex");

            for (const auto& [index, value] : { std::pair<int, float> { F::Attack, 37.0f }, { F::Hold, 11.0f }, { F::Decay, 53.0f },
                                                { F::Sustain, 0.4f }, { F::Release, 71.0f }, { F::AttackCurve, curve },
                                                { F::DecayCurve, curve }, { F::ReleaseCurve, curve } })
                envelope->setAttribute (index, value, dispatch::DispatchType::ignore);
        };

        const auto name = "curve " + std::to_string (curve);
        // Attack, hold and decay take 37 + 11 + 53 = 101 ms, so the note held for 150 ms reaches
        // the sustain, and the release of 71 ms ends at about 221 ms, inside the 300 ms rendered.
        expectSameAtEveryBlockSize (name.c_str(), setUp, testing::heldNote (msToSamples (150)), msToSamples (300), 0.0f);
    }
}

TEST (BlockSizeSweep, APitchModulatedSineRendersTheSameSamplesAtEveryBlockSize)
{
    for (const auto frequency : { 5.0f, -5.0f })
    {
        const Preparation setUp = [frequency] (testing::ModulatedSine& s)
        {
            auto* lfo = s.add<LfoModulator> (s.sine->getPitchChain(), "LFO", "Vibrato");
            lfo->setAttribute (LfoModulator::FadeIn, 0.0f, dispatch::DispatchType::ignore);
            lfo->setAttribute (LfoModulator::Frequency, frequency, dispatch::DispatchType::ignore);
        };

        // 400 ms hold two full cycles of the vibrato.
        expectSameAtEveryBlockSize (frequency > 0 ? "vibrato 5 Hz" : "vibrato -5 Hz", setUp, testing::heldNote (-1), msToSamples (400), 1.0e-4f);
    }
}

} // namespace orvo
