/*
 * Tests a filter that lays a series of bell bands over the harmonics of a played note, in a
 * polyphonic form with one bank per voice and a monophonic form with a single bank. Most tests
 * drive the polyphonic filter directly: they set the attributes, fill the gain packs, start a
 * voice with a note and then render it, in that order. Its impulse response is compared with a
 * bell computed independently from the design formula. Other tests put the filter into a complete
 * instrument, feed it extreme attribute values, or change settings while a second thread renders.
 */
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/filters/HarmonicFilter.h"
#include "engine/modules/filters/HarmonicMonophonicFilter.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/processors/modulators/ConstantModulator.h"
#include "engine/processors/modulators/Modulation.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "tests/support/TestInstrumentProcessor.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <limits>
#include <thread>
#include <vector>

namespace orvo
{
namespace harmonic_filter_tests
{
using Complex = std::complex<double>;

// The filters are prepared at this rate, and bell() and measuredDb() turn Hz into angles with it,
// so all of them have to share the one constant.
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

/** The bell of one band at f, from its design. */
Complex bell (double f, double centre, double gainDb, double q)
{
    // The square of a is the linear gain at the centre: for 6 dB, a is 1.413 and a * a is 1.995.
    // That is why the exponent divides by 40 and not by 20.
    const auto a = std::pow (10.0, gainDb / 40.0);
    // The damping shrinks as the gain grows, so a boost and a cut of the same size mirror each
    // other. A q of 0 would divide by zero.
    const auto k = 1.0 / (a * q);
    // The ratio of tangents is the frequency warping of the bilinear transform. It is 1 at the
    // centre, where s * s + 1 vanishes, the fraction becomes 1 and the result is exactly a * a.
    const auto w = std::tan (juce::MathConstants<double>::pi * f / sampleRate)
                 / std::tan (juce::MathConstants<double>::pi * centre / sampleRate);
    const Complex s (0.0, w);
    return 1.0 + (a * a - 1.0) * k * s / (s * s + k * s + 1.0);
}

// Evaluates the Fourier sum of the left channel at the single frequency f, which need not fall on
// an FFT bin. The result is the filter's gain only if the buffer holds the response to a unit
// impulse and is long enough for the ringing to die away. A silent buffer gives minus infinity.
double measuredDb (const juce::AudioSampleBuffer& b, double f)
{
    Complex sum;

    for (int n = 0; n < b.getNumSamples(); ++n)
        sum += (double) b.getSample (0, n) * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f * (double) n / sampleRate);

    return 20.0 * std::log10 (std::abs (sum));
}

OrvoEvent noteOn (int note)
{
    return OrvoEvent (OrvoEvent::Type::NoteOn, note, 100, 1);
}

// A prepared filter without a synth around it. The test plays the synth's part:
// startVoiceInChains() tunes a voice's bank to a note, then renderVoice() sends audio through it.
struct PolyFixture
{
    PolyFixture()
    {
        fx.prepareToPlay (sampleRate, blockSize);
    }

    // Writes the values to the sliders from index 0 upwards. NumFilterBands has to be set first,
    // because it decides how many sliders the packs have.
    void setPack (int pack, std::initializer_list<float> values)
    {
        int i = 0;

        for (auto v : values)
            fx.getPack (pack)->setValue (i++, v, juce::dontSendNotification);
    }

    /** A voice's impulse response, rendered in blocks as the voice renders. */
    juce::AudioSampleBuffer renderVoice (int voiceIndex, int length = (int) sampleRate)
    {
        // The impulse goes into the left channel alone, which is also the one the tests measure.
        juce::AudioSampleBuffer b (2, length);
        b.clear();
        b.setSample (0, 0, 1.0f);

        // The last block may be shorter: 44100 samples are 86 blocks of 512 and one of 68.
        for (int start = 0; start < length; start += blockSize)
            fx.processVoice (voiceIndex, b, start, juce::jmin (blockSize, length - start));

        return b;
    }

    // Declared before the filter, which is given its address: members are built in this order and
    // destroyed in reverse, so the controller outlives the filter.
    testing::TestMainController mc;
    HarmonicFilter fx { &mc, "Harmonic", 8 };
};

TEST (HarmonicFilter, TheBandsOfAVoiceSitAtTheHarmonicsOfItsNote)
{
    PolyFixture f;
    // The attribute is a one-based index and not the count itself: 1, 3, 4 and 5 select 1, 4, 8
    // and 16 bands.
    f.fx.setAttribute (HarmonicFilter::NumFilterBands, 4.0f, dispatch::DispatchType::ignore);    // 8 bands
    // At 0 only the left pack counts, so the right one can stay as it is.
    f.fx.setAttribute (HarmonicFilter::Crossfade, 0.0f, dispatch::DispatchType::ignore);
    f.setPack (HarmonicFilter::LeftGains, { 6.0f, -6.0f, 4.0f, 0.0f, -4.0f, 6.0f, 2.0f, -2.0f });

    // Voice 3 plays an A at 220 Hz, voice 5 the E above.
    f.fx.startVoiceInChains (3, noteOn (57));
    // Both voices are started before either is rendered. If they shared one root, voice 3 would be
    // measured at the wrong harmonics.
    f.fx.startVoiceInChains (5, noteOn (64));

    const auto roots = std::vector<std::pair<int, double>> { { 3, 220.0 }, { 5, 440.0 * std::pow (2.0, -5.0 / 12.0) } };

    for (const auto& [voice, root] : roots)
    {
        const auto ir = f.renderVoice (voice);

        // The bands run in series, so the skirts of the neighbours also reach each harmonic. The
        // expected value is therefore the product of all eight bells and not just the gain of the
        // band centred there.
        for (int harmonic = 1; harmonic <= 8; ++harmonic)
        {
            const auto frequency = root * harmonic;
            Complex expected (1.0, 0.0);

            for (int band = 0; band < 8; ++band)
                expected *= bell (frequency, root * (band + 1), f.fx.getPack (0)->getValue (band), 12.0);

            EXPECT_NEAR (measuredDb (ir, frequency), 20.0 * std::log10 (std::abs (expected)), 0.1)
                << "voice " << voice << ", harmonic " << harmonic;
        }
    }
}

TEST (HarmonicFilter, TheCrossfadeMixesTheLeftAndRightGains)
{
    struct Case { float crossfade; float expected[2]; };

    // The mix is linear in decibels. At 0.25 the first band gets 0.75 * 6 + 0.25 * -12 = 1.5 dB
    // and the second 0.75 * -3 + 0.25 * 9 = 0 dB.
    const Case cases[] = {
        { 0.0f,  { 6.0f, -3.0f } },
        { 1.0f,  { -12.0f, 9.0f } },
        { 0.25f, { 1.5f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        PolyFixture f;
        f.fx.setAttribute (HarmonicFilter::NumFilterBands, 2.0f, dispatch::DispatchType::ignore);
        f.setPack (HarmonicFilter::LeftGains, { 6.0f, -3.0f });
        f.setPack (HarmonicFilter::RightGains, { -12.0f, 9.0f });
        f.fx.setAttribute (HarmonicFilter::Crossfade, c.crossfade, dispatch::DispatchType::ignore);

        f.fx.startVoiceInChains (0, noteOn (60));
        // 64 samples are enough, as the gains are checked here and not the sound.
        f.renderVoice (0, 64);

        for (int band = 0; band < 2; ++band)
        {
            // The mix has to show in two places: in the bank of the voice that was rendered and in
            // the MixedGains pack.
            EXPECT_FLOAT_EQ (f.fx.getBank (0).getBand (band).gainDb, c.expected[band]) << c.crossfade;
            EXPECT_NEAR (f.fx.getPack (HarmonicFilter::MixedGains)->getValue (band), c.expected[band], 1.0e-5) << c.crossfade;
        }
    }
}

TEST (HarmonicFilter, AnActiveXFadeChainTakesOverTheCrossfade)
{
    PolyFixture f;
    auto* chain = dynamic_cast<ModulatorChain*> (f.fx.getChildProcessor (HarmonicFilter::XFadeChain));
    ASSERT_NE (chain, nullptr);
    EXPECT_EQ (chain->getId(), "X-Fade Modulation");

    chain->getHandler()->add (new ConstantModulator (&f.mc, "Full", 8, Modulation::GainMode), nullptr);
    // The fixture prepared the filter while the chain was still empty, so it is prepared again
    // with the modulator in place.
    f.fx.prepareToPlay (sampleRate, blockSize);

    f.fx.setAttribute (HarmonicFilter::NumFilterBands, 2.0f, dispatch::DispatchType::ignore);
    f.setPack (HarmonicFilter::LeftGains, { 6.0f, -3.0f });
    f.setPack (HarmonicFilter::RightGains, { -12.0f, 9.0f });
    // On its own this setting would select the left pack, 6 and -3 dB. The right pack's values
    // below can therefore only come from the chain.
    f.fx.setAttribute (HarmonicFilter::Crossfade, 0.0f, dispatch::DispatchType::ignore);

    f.fx.startVoiceInChains (0, noteOn (60));
    f.renderVoice (0, 64);

    // The constant modulator gives 1: the right pack.
    EXPECT_FLOAT_EQ (f.fx.getBank (0).getBand (0).gainDb, -12.0f);
    EXPECT_FLOAT_EQ (f.fx.getBank (0).getBand (1).gainDb, 9.0f);
}

TEST (HarmonicFilter, TheBandCountSizesThePacksAndTheBanks)
{
    struct Case { float attribute; int expectedSliders; int expectedBankBands; };

    const Case cases[] = {
        { 1.0f, 1, 1 },
        { 3.0f, 4, 4 },
        { 5.0f, 16, 16 },
        { 6.0f, 0, 1 },     // no such index: empty packs, the banks keep one band
    };

    for (const auto& c : cases)
    {
        PolyFixture f;
        f.fx.setAttribute (HarmonicFilter::NumFilterBands, c.attribute, dispatch::DispatchType::ignore);

        // The attribute reads back as it was set, even for 6, which selects no band count.
        EXPECT_FLOAT_EQ (f.fx.getAttribute (HarmonicFilter::NumFilterBands), c.attribute);

        for (int pack = 0; pack < 3; ++pack)
            EXPECT_EQ (f.fx.getPack (pack)->getNumSliders(), c.expectedSliders) << c.attribute;

        // No voice has been started here, so the new count must reach the banks without waiting
        // for a note.
        EXPECT_EQ (f.fx.getBank (7).getNumBands(), c.expectedBankBands) << c.attribute;
    }
}

TEST (HarmonicFilter, TheTransposeTunesTheVoiceAndHighNotesUseFewerBands)
{
    PolyFixture f;
    // With 16 bands configured, the lower count expected for the high note can only come from its
    // frequency.
    f.fx.setAttribute (HarmonicFilter::NumFilterBands, 5.0f, dispatch::DispatchType::ignore);
    // The fraction is cut off, not rounded: 12.7 becomes 12, where rounding would give 13.
    f.fx.setAttribute (HarmonicFilter::SemiToneTranspose, 12.7f, dispatch::DispatchType::ignore);
    EXPECT_FLOAT_EQ (f.fx.getAttribute (HarmonicFilter::SemiToneTranspose), 12.0f);

    f.fx.startVoiceInChains (1, noteOn (69));
    // Note 69 is 440 Hz, and 12 semitones up double it.
    EXPECT_NEAR (f.fx.getBank (1).getBaseFrequency(), 880.0, 1.0e-6);

    // 2000 Hz is almost note 95 plus the octave: 17640 / 3951 Hz gives 4 bands.
    f.fx.startVoiceInChains (2, noteOn (95));
    EXPECT_EQ (f.fx.getBank (2).getNumActiveBands(), 4);
}

TEST (HarmonicFilter, AStateWithoutItsKeysRestoresTheSettingsOfANewFilter)
{
    PolyFixture f;
    // Moves Q away from its default, so that a restore that left it alone would be noticed.
    f.fx.setAttribute (HarmonicFilter::QFactor, 3.0f, dispatch::DispatchType::ignore);

    PolyFixture bare;
    // The qualified call skips the filter's own override, so the state holds what the base class
    // writes and none of the filter's attributes.
    f.fx.restoreState (bare.fx.Processor::exportState());

    EXPECT_FLOAT_EQ (f.fx.getAttribute (HarmonicFilter::NumFilterBands), 1.0f);
    EXPECT_FLOAT_EQ (f.fx.getAttribute (HarmonicFilter::QFactor), 12.0f);
    EXPECT_FLOAT_EQ (f.fx.getAttribute (HarmonicFilter::Crossfade), 0.5f);
    EXPECT_FLOAT_EQ (f.fx.getAttribute (HarmonicFilter::SemiToneTranspose), 0.0f);

    // A Q of 0 would make every band's damping infinite.
    f.fx.startVoiceInChains (0, noteOn (60));
    const auto out = f.renderVoice (0, 2048);

    for (int n = 0; n < out.getNumSamples(); ++n)
        ASSERT_TRUE (std::isfinite (out.getSample (0, n))) << n;
}

/** One sine note through a generator whose effect chain may hold a harmonic filter. */
juce::AudioSampleBuffer renderNote (bool withFilter, int hostBlockSize, int length)
{
    // Has to come before the factories are asked for types by name. It runs again for each render,
    // so repeated registration must do no harm.
    registerModuleTypes();
    testing::TestInstrumentProcessor instrument;

    auto created = instrument.getMainSynthChain()->getFactoryType()->createFromType ("SineSynth", "Sine");
    auto* sine = dynamic_cast<ModulatorSynth*> (created.release());
    // The envelope gives the note an end after its note-off, which the block size test looks for.
    sine->ensureDefaultEnvelope();
    // release() above gave up ownership, so from here on the synth belongs to the chain it is
    // added to.
    instrument.getMainSynthChain()->getHandler()->add (sine, nullptr);

    if (withFilter)
    {
        auto* fx = sine->getEffectChain()->getFactoryType()->createFromType ("HarmonicFilter", "Harmonics").release();
        sine->getEffectChain()->getHandler()->add (fx, nullptr);
        // Comes before the gains, since the eight sliders written below exist only once the count
        // is 8.
        fx->setAttribute (HarmonicFilter::NumFilterBands, 4.0f, dispatch::DispatchType::ignore);

        for (int i = 0; i < 8; ++i)
            dynamic_cast<HarmonicFilter*> (fx)->getPack (HarmonicFilter::LeftGains)->setValue (i, 9.0f, juce::dontSendNotification);

        fx->setAttribute (HarmonicFilter::Crossfade, 0.0f, dispatch::DispatchType::ignore);
    }

    // The modules are all in place by now, so this one call prepares the whole tree, filter
    // included.
    instrument.prepareToPlay (sampleRate, hostBlockSize);

    juce::MidiBuffer midi;
    // Sample 8 lies inside the first block for every host block size used except 1, so the voice
    // has to start partway through a block.
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 8);
    midi.addEvent (juce::MidiMessage::noteOff (1, 36), 4000);
    return instrument.renderInBlocks (midi, length, hostBlockSize);
}

TEST (HarmonicFilter, AVoiceRendersTheSameAtEveryBlockSizeUntilItsEnvelopeEnds)
{
    constexpr int length = 32768;

    const auto dry = renderNote (false, blockSize, length);
    int envelopeEnd = 0;

    // Keeps the position after the last sample that isn't zero. Stopping at the first zero would
    // mistake a zero crossing of the sine for the end.
    for (int n = 0; n < length; ++n)
        if (dry.getSample (0, n) != 0.0f)
            envelopeEnd = n + 1;

    ASSERT_GT (envelopeEnd, 4000);
    // Leaves room for the silence check below, which starts up to 1024 samples after the
    // envelope's end and needs samples left to look at.
    ASSERT_LT (envelopeEnd, length - 1024);

    const auto reference = renderNote (true, blockSize, length);

    // Wet minus dry. Without this check the comparisons below would also pass if the filter did
    // nothing at all.
    juce::AudioSampleBuffer difference (reference);
    difference.addFrom (0, 0, dry, 0, 0, length, -1.0f);
    ASSERT_GT (difference.getMagnitude (0, 0, envelopeEnd), 0.01f) << "the filter is heard";

    for (int hostBlock : { 1, 13, 64, 1024 })
    {
        const auto wet = renderNote (true, hostBlock, length);

        // The bands' ringing is cut with the voice, at the end of the block in which its
        // envelope ended: before that the renders agree, from one block after it both are silent.
        for (int n = 0; n < envelopeEnd; ++n)
            ASSERT_EQ (wet.getSample (0, n), reference.getSample (0, n)) << hostBlock << ", sample " << n;

        // The reference was rendered in blocks of 512, so the longer of the two block lengths
        // covers both renders.
        const auto silentFrom = envelopeEnd + juce::jmax (hostBlock, blockSize);
        EXPECT_EQ (wet.getMagnitude (0, silentFrom, length - silentFrom), 0.0f) << hostBlock;
        EXPECT_EQ (reference.getMagnitude (0, silentFrom, length - silentFrom), 0.0f);
    }
}

TEST (HarmonicFilter, ANaNAttributeChangesNothing)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    for (int attribute : { (int) HarmonicFilter::NumFilterBands, (int) HarmonicFilter::QFactor,
                           (int) HarmonicFilter::Crossfade, (int) HarmonicFilter::SemiToneTranspose })
    {
        PolyFixture reference, f;

        // Both filters get the same settings, and only one is then sent the NaN. Band count,
        // crossfade and transpose differ from their defaults, so falling back to a default would
        // show as well as a stored NaN.
        for (auto* p : { &reference, &f })
        {
            p->fx.setAttribute (HarmonicFilter::NumFilterBands, 3.0f, dispatch::DispatchType::ignore);
            p->setPack (HarmonicFilter::LeftGains, { 9.0f, -6.0f, 3.0f, 12.0f });
            p->setPack (HarmonicFilter::RightGains, { -3.0f, 6.0f, 0.0f, -12.0f });
            p->fx.setAttribute (HarmonicFilter::Crossfade, 0.25f, dispatch::DispatchType::ignore);
            p->fx.setAttribute (HarmonicFilter::SemiToneTranspose, 2.0f, dispatch::DispatchType::ignore);
        }

        f.fx.setAttribute (attribute, nan, dispatch::DispatchType::ignore);

        // A NaN is unequal to everything, itself included, so one that had been stored would fail
        // this comparison.
        for (int a = 0; a < HarmonicFilter::numAttributes; ++a)
            EXPECT_EQ (f.fx.getAttribute (a), reference.fx.getAttribute (a)) << "attribute " << attribute << " read as " << a;

        // Equal attributes don't prove that the banks are untouched, so the sound is compared too,
        // sample by sample.
        reference.fx.startVoiceInChains (0, noteOn (48));
        f.fx.startVoiceInChains (0, noteOn (48));
        const auto expected = reference.renderVoice (0, 4096);
        const auto out = f.renderVoice (0, 4096);

        for (int n = 0; n < out.getNumSamples(); ++n)
            ASSERT_EQ (out.getSample (0, n), expected.getSample (0, n)) << "attribute " << attribute << ", sample " << n;
    }
}

TEST (HarmonicFilter, InfiniteAndHugeBandCountsAndTransposesKeepTheirSignAndRestoreAsTheyRead)
{
    // Truncating such floats to an int is undefined: they are limited first, so that they
    // read back on their own side of zero and a saved state restores the same numbers.
    const auto infinity = std::numeric_limits<float>::infinity();

    for (const auto value : { infinity, -infinity, 1.0e20f, -1.0e20f, 3.0e9f })
    {
        PolyFixture f;
        f.fx.setAttribute (HarmonicFilter::NumFilterBands, value, dispatch::DispatchType::ignore);
        f.fx.setAttribute (HarmonicFilter::SemiToneTranspose, value, dispatch::DispatchType::ignore);

        const auto bands = f.fx.getAttribute (HarmonicFilter::NumFilterBands);
        const auto transpose = f.fx.getAttribute (HarmonicFilter::SemiToneTranspose);

        // 5 is the highest index that selects a band count. A huge positive value must read above
        // it, a negative one must not.
        EXPECT_EQ (bands > 5.0f, value > 0.0f) << value << " reads " << bands;
        EXPECT_EQ (transpose > 0.0f, value > 0.0f) << value << " reads " << transpose;

        // Restores into a new filter, so the numbers can only come from the saved state.
        PolyFixture restored;
        restored.fx.restoreState (f.fx.exportState());
        EXPECT_EQ (restored.fx.getAttribute (HarmonicFilter::NumFilterBands), bands) << value;
        EXPECT_EQ (restored.fx.getAttribute (HarmonicFilter::SemiToneTranspose), transpose) << value;

        f.fx.startVoiceInChains (0, noteOn (48));
        const auto out = f.renderVoice (0, 4096);

        // The impulse went in at 1.0 and no gain was raised, so nothing louder may come out.
        // Written as a comparison that must be true, the check also fails on a NaN.
        for (int n = 0; n < out.getNumSamples(); ++n)
            ASSERT_TRUE (std::abs (out.getSample (0, n)) <= 1.0f) << value << ", sample " << n;
    }
}

TEST (HarmonicFilter, AQOfZeroOrBelowKeepsTheBandsSound)
{
    // The damping is 1 / (a * q): a Q of 0 would make it infinite, and a negative Q would turn
    // decay into growth.
    for (auto q : { 0.0f, -3.0f })
    {
        PolyFixture f;
        f.fx.setAttribute (HarmonicFilter::NumFilterBands, 3.0f, dispatch::DispatchType::ignore);
        f.setPack (HarmonicFilter::LeftGains, { 9.0f, 0.0f, -6.0f, 3.0f });
        // Both packs hold the same gains, so the result doesn't depend on the crossfade, which is
        // left at its default.
        f.setPack (HarmonicFilter::RightGains, { 9.0f, 0.0f, -6.0f, 3.0f });
        f.fx.setAttribute (HarmonicFilter::QFactor, q, dispatch::DispatchType::ignore);

        f.fx.startVoiceInChains (0, noteOn (48));
        const auto out = f.renderVoice (0, 8192);

        for (int n = 0; n < out.getNumSamples(); ++n)
            ASSERT_TRUE (std::abs (out.getSample (0, n)) < 100.0f) << "Q " << q << ", sample " << n << ": " << out.getSample (0, n);
    }
}

TEST (HarmonicFilterConcurrency, SettingsChangedWhileVoicesRenderLeaveTheOutputSound)
{
    PolyFixture f;
    f.fx.setAttribute (HarmonicFilter::NumFilterBands, 5.0f, dispatch::DispatchType::ignore);

    std::atomic<bool> stop { false };
    // The audio thread only records a failure here. The test thread reads it after the join.
    std::atomic<bool> bad { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, 64);
        juce::Random random (8);

        while (! stop.load())
        {
            for (int voice = 0; voice < 2; ++voice)
            {
                // True for the very first block, so both voices have a note before they are
                // processed. The counter rises only after both voices are done, so they restart in
                // the same pass.
                if (blocks.load() % 50 == 0)
                {
                    const juce::ScopedLock sl (f.mc.getLock());
                    f.fx.startVoiceInChains (voice, noteOn (40 + voice * 12));
                }

                // Fresh noise for every block. Filtering the previous output again would pile up
                // the gain and exceed the limit by itself.
                for (int n = 0; n < 64; ++n)
                    buffer.setSample (0, n, random.nextFloat() - 0.5f);

                {
                    // As the audio callback does.
                    const juce::ScopedLock sl (f.mc.getLock());
                    f.fx.processVoice (voice, buffer, 0, 64);
                }

                for (int n = 0; n < 64; ++n)
                    if (! std::isfinite (buffer.getSample (0, n)) || std::abs (buffer.getSample (0, n)) > 1000.0f)
                        bad.store (true);
            }

            blocks.fetch_add (1);
        }
    });

    // The settings change on this thread without taking the lock here, while the audio thread
    // holds it during processing. The cycle lengths 6, 10, 11, 5 and 24 repeat together after 1320
    // steps, so 2000 steps run through every combination the loop produces.
    for (int i = 0; i < 2000; ++i)
    {
        // Runs from 1 to 6. The 6 empties the packs, so they both shrink and grow during
        // rendering, and setValue() below also meets a pack without a slider 0.
        f.fx.setAttribute (HarmonicFilter::NumFilterBands, (float) (1 + i % 6), dispatch::DispatchType::ignore);
        f.fx.setAttribute (HarmonicFilter::QFactor, 2.0f + (float) (i % 10), dispatch::DispatchType::ignore);
        f.fx.setAttribute (HarmonicFilter::Crossfade, (float) (i % 11) / 10.0f, dispatch::DispatchType::ignore);
        f.fx.setAttribute (HarmonicFilter::SemiToneTranspose, (float) (i % 5), dispatch::DispatchType::ignore);
        f.fx.getPack (HarmonicFilter::LeftGains)->setValue (0, (float) (i % 24), juce::dontSendNotification);
    }

    // The loop above can finish before the audio thread has rendered much, so this waits for at
    // least 20 blocks.
    while (blocks.load() < 20)
        std::this_thread::yield();

    stop.store (true);
    // The thread uses the fixture and the flags by reference, so it has to end before they go out
    // of scope.
    audio.join();

    EXPECT_FALSE (bad.load());
}

TEST (HarmonicMonophonicFilter, EveryNoteStartRetunesTheBank)
{
    registerModuleTypes();
    testing::TestInstrumentProcessor instrument;

    auto created = instrument.getMainSynthChain()->getFactoryType()->createFromType ("SineSynth", "Sine");
    auto* sine = dynamic_cast<ModulatorSynth*> (created.release());
    sine->ensureDefaultEnvelope();
    instrument.getMainSynthChain()->getHandler()->add (sine, nullptr);

    auto fxCreated = sine->getEffectChain()->getFactoryType()->createFromType ("HarmonicFilterMono", "Mono");
    auto* fx = dynamic_cast<HarmonicMonophonicFilter*> (fxCreated.release());
    ASSERT_NE (fx, nullptr);
    sine->getEffectChain()->getHandler()->add (fx, nullptr);
    // An octave down: note 69 sounds at 440 Hz and tunes the bank to 220, note 81 to 440 instead
    // of 880.
    fx->setAttribute (HarmonicMonophonicFilter::SemiToneTranspose, -12.0f, dispatch::DispatchType::ignore);

    instrument.prepareToPlay (sampleRate, blockSize);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
    instrument.renderInBlocks (midi, 1024, blockSize);
    EXPECT_NEAR (fx->getBank().getBaseFrequency(), 220.0, 1.0e-6);

    midi.clear();
    // The first note was never released, so this one starts while it is held, and at sample 100,
    // inside a block. The single bank must follow the newer note.
    midi.addEvent (juce::MidiMessage::noteOn (1, 81, (juce::uint8) 100), 100);
    const auto out = instrument.renderInBlocks (midi, 1024, blockSize);
    EXPECT_NEAR (fx->getBank().getBaseFrequency(), 440.0, 1.0e-6);

    // Two silent channels would have equal magnitudes too, so the output must first prove to be
    // audible.
    EXPECT_GT (out.getMagnitude (0, 0, 1024), 0.0f);
    EXPECT_EQ (out.getMagnitude (0, 0, 1024), out.getMagnitude (1, 0, 1024)) << "the left result on both sides";
}

} // namespace harmonic_filter_tests
} // namespace orvo
