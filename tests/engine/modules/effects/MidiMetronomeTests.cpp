/*
 * Renders a small instrument offline and checks the metronome by measuring the audio itself.
 * MetronomeInstrument builds the path, a MIDI player whose position drives the metronome in the
 * effect chain of the same synth, and findClicks turns rendered samples back into start positions
 * and pitches. The timing tests compare these with beat positions worked out by hand. A render
 * goes on where the one before it stopped, so a test that renders in pieces adds up the lengths
 * itself.
 */
#include "engine/modules/ModuleTypes.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/effects/MidiMetronome.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/midi/player/MidiPlayer.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace orvo
{
namespace metronome_tests
{

// A quarter at 120 BPM lasts 24000 samples at this rate. The tests write that number out, so it
// has to change together with the rate.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** An instrument whose main chain plays a silent sequence of four 4/4 bars through a MIDI
    player, with a metronome connected to that player in its effect chain.
*/
struct MetronomeInstrument
{
    // The length counts quarters whatever the signature is: the default 16 make 8 s at 120 BPM,
    // which leaves room for the 4 s renders.
    explicit MetronomeInstrument (double lengthInQuarters = 16.0, double numerator = 4.0, double denominator = 4.0)
    {
        registerModuleTypes();
        auto* chain = instrument.getMainSynthChain();

        player = new MidiPlayer (&instrument, "Player");
        player->setOwnerSynth (chain);
        chain->getMidiProcessorChain()->getHandler()->add (player, nullptr);

        OrvoMidiSequence::Ptr s (new OrvoMidiSequence());
        s->getTimeSignaturePtr()->nominator = numerator;
        s->getTimeSignaturePtr()->denominator = denominator;
        s->setLengthInQuarters (lengthInQuarters);
        player->addSequence (s, true);

        auto fx = chain->getEffectChain()->getFactoryType()->createFromType ("MidiMetronome", "Metronome");
        metronome = dynamic_cast<MidiMetronome*> (fx.get());
        chain->getEffectChain()->getHandler()->add (fx.release(), nullptr);

        // The connection is made the way a preset makes it: by the stored player id.
        auto state = metronome->exportState();
        // Only these two keys change in the exported state. The others must stay in it, because
        // restoreState reads a missing key as zero, which would turn the default volume of -12 dB
        // into 0 dB.
        state.setProperty ("PlayerID", "Player", nullptr);
        state.setProperty ("Enabled", 1.0f, nullptr);
        metronome->restoreState (state);

        instrument.prepareToPlay (sampleRate, blockSize);
    }

    juce::AudioSampleBuffer render (int numSamples)
    {
        return instrument.renderInBlocks ({}, numSamples, blockSize);
    }

    testing::TestInstrumentProcessor instrument;
    // Both pointers refer to modules handed over to the chains of the instrument, so they last no
    // longer than it and are not deleted here.
    MidiPlayer* player = nullptr;
    MidiMetronome* metronome = nullptr;
};

struct Click
{
    // Index of the first audible sample within the searched buffer, not within the whole playback.
    int start;
    // Phase advance per sample, comparable with the phase increments of the metronome; 0 if fewer
    // than two zero crossings were found.
    double radiansPerSample;
};

/** The clicks of the channel: a sound that starts after at least 1000 near-silent samples. */
std::vector<Click> findClicks (const juce::AudioSampleBuffer& b, int channel)
{
    std::vector<Click> clicks;
    // Starts at the limit, so that a click at the very start of the buffer counts too.
    int quietRun = 1000;

    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const auto level = std::abs (b.getSample (channel, i));

        // A level between the two thresholds, 0.00001 and 0.001, starts no click but still ends
        // the quiet run. A fading tail or a sine near zero is therefore not taken for a new click.
        if (level > 1.0e-3f && quietRun >= 1000)
        {
            // Rising zero crossings over the next 2000 samples give the pitch.
            int crossings = 0, first = -1, last = -1;

            for (int j = i; j < juce::jmin (b.getNumSamples() - 1, i + 2000); ++j)
            {
                if (b.getSample (channel, j) <= 0.0f && b.getSample (channel, j + 1) > 0.0f)
                {
                    ++crossings;
                    last = j;

                    if (first < 0)
                        first = j;
                }
            }

            // Crossings enclose one period fewer than their number: 11 of them from sample 40 to
            // sample 1040 give a period of 100 and about 0.0628 radians per sample.
            const auto period = crossings > 1 ? (double) (last - first) / (crossings - 1) : 0.0;
            clicks.push_back ({ i, period > 0.0 ? juce::MathConstants<double>::twoPi / period : 0.0 });
        }

        quietRun = level < 1.0e-5f ? quietRun + 1 : 0;
    }

    return clicks;
}

//==============================================================================
TEST (MidiMetronome, ClicksEightTimesInFourSecondsOfFourFourAt120BpmWithTheFirstBeatOfABarHigher)
{
    MetronomeInstrument m;
    // Without noise the click is a plain decaying sine, whose zero crossings give the pitch.
    m.metronome->setAttribute (MidiMetronome::NoiseAmount, 0.0f, dispatch::DispatchType::ignore);
    m.player->play (0);

    const auto length = (int) (4.0 * sampleRate);
    const auto output = m.render (length);

    for (int channel = 0; channel < 2; ++channel)
    {
        // The beat at exactly 4 s begins after the render.
        auto clicks = findClicks (output, channel);
        // Stops the test on a wrong count, since the index below would no longer name the beat.
        ASSERT_EQ (clicks.size(), 8u) << "channel " << channel;

        for (size_t i = 0; i < clicks.size(); ++i)
        {
            // A beat lasts 24000 samples; the first sample of a click is the sine at phase 0.
            EXPECT_NEAR (clicks[i].start, (double) i * 24000.0 + 1.0, 1.0) << i;

            const auto expected = i % 4 == 0 ? MidiMetronome::barPhaseIncrement : MidiMetronome::beatPhaseIncrement;
            EXPECT_NEAR (clicks[i].radiansPerSample, expected, 0.005) << i;
        }
    }

    // -12 dB: the first click peaks near a quarter.
    EXPECT_NEAR (output.getMagnitude (0, 0, 2000), 0.25f, 0.02f);
}

TEST (MidiMetronome, BeatsFollowTheTimeSignatureOfTheSequence)
{
    struct Case { double numerator; double denominator; size_t numClicks; size_t beatsPerBar; };

    // Four seconds at 120 BPM: eight quarters, or sixteen eighths.
    const Case cases[] = { { 3.0, 4.0, 8, 3 }, { 6.0, 8.0, 16, 6 }, { 7.0, 8.0, 16, 7 } };

    for (const auto& c : cases)
    {
        MetronomeInstrument m (16.0, c.numerator, c.denominator);
        m.metronome->setAttribute (MidiMetronome::NoiseAmount, 0.0f, dispatch::DispatchType::ignore);
        m.player->play (0);

        // One block less than four seconds keeps the beat due at 192000 outside, as the starts are
        // held only to within a block here.
        const auto length = (int) (4.0 * sampleRate) - blockSize;
        auto clicks = findClicks (m.render (length), 0);
        ASSERT_EQ (clicks.size(), c.numClicks) << c.numerator << "/" << c.denominator;

        // The denominator names the beat: 24000 samples for a quarter, 24000 x 4 / 8 = 12000 for
        // an eighth.
        const auto beatLength = 24000.0 * 4.0 / c.denominator;

        for (size_t i = 0; i < clicks.size(); ++i)
        {
            EXPECT_NEAR (clicks[i].start, (double) i * beatLength, blockSize) << i;

            const auto expected = i % c.beatsPerBar == 0 ? MidiMetronome::barPhaseIncrement : MidiMetronome::beatPhaseIncrement;
            EXPECT_NEAR (clicks[i].radiansPerSample, expected, 0.005) << c.numerator << "/" << c.denominator << " beat " << i;
        }
    }
}

TEST (MidiMetronome, ClicksStartOnTheirBeatAtEveryHostBlockSize)
{
    // Beat 1 falls on a different place in the block with each size: at its start with 64, 186
    // samples in with 441, 448 with 512 and 1472 with 2048.
    for (int hostBlockSize : { 64, 441, 512, 2048 })
    {
        MetronomeInstrument m;
        // The constructor prepared for 512, so this prepares again. The rendering below must use
        // the same size and therefore bypasses render(), which is fixed to 512.
        m.instrument.prepareToPlay (sampleRate, hostBlockSize);
        m.metronome->setAttribute (MidiMetronome::NoiseAmount, 0.0f, dispatch::DispatchType::ignore);
        m.player->play (0);

        const auto length = (int) (4.0 * sampleRate) - 4096;
        auto clicks = findClicks (m.instrument.renderInBlocks ({}, length, hostBlockSize), 0);
        ASSERT_EQ (clicks.size(), 8u) << hostBlockSize;

        // The first sample of a click is the sine at phase 0, so it shows from the next one.
        for (size_t i = 0; i < clicks.size(); ++i)
            EXPECT_NEAR (clicks[i].start, (double) i * 24000.0 + 1.0, 1.0) << "block size " << hostBlockSize << " beat " << i;
    }
}

TEST (MidiMetronome, AfterABypassTheFirstClickFallsOnTheNextBeatThatBegins)
{
    // Bypassed in the middle of beat 1 and back in the middle of beat 4 (or shortly before
    // beat 5): beat 5 begins at 120000 samples and is the first click, the second of its bar.
    struct Case { int bypassedAt; int returnsAt; };
    // In samples, the bypass begins at 36352 and ends at 108544 or 116224. The first click is then
    // due 11456 or 3776 samples after the return.
    const Case cases[] = { { 71 * blockSize, 212 * blockSize }, { 71 * blockSize, 227 * blockSize } };

    for (const auto& c : cases)
    {
        MetronomeInstrument m;
        m.metronome->setAttribute (MidiMetronome::NoiseAmount, 0.0f, dispatch::DispatchType::ignore);
        m.player->play (0);

        m.render (c.bypassedAt);
        m.metronome->setBypassed (true, dispatch::DispatchType::ignore);
        // The player runs on during the bypass, and the click positions below count on that.
        EXPECT_EQ (m.render (c.returnsAt - c.bypassedAt).getMagnitude (0, c.returnsAt - c.bypassedAt), 0.0f) << "silent while bypassed";
        m.metronome->setBypassed (false, dispatch::DispatchType::ignore);

        // Ends at 144000, where beat 6 would begin, so that beat 5 is the only one to start in it.
        const auto output = m.render (24000 * 6 - c.returnsAt);
        const auto clicks = findClicks (output, 0);

        ASSERT_EQ (clicks.size(), 1u) << c.returnsAt;
        EXPECT_NEAR (clicks[0].start, 120000.0 + 1.0 - c.returnsAt, 1.0) << c.returnsAt;
        EXPECT_NEAR (clicks[0].radiansPerSample, MidiMetronome::beatPhaseIncrement, 0.005) << c.returnsAt;
    }
}

TEST (MidiMetronome, ABypassToggledEveryFewBlocksOnlyEverSilencesAndClicksOnTheBeat)
{
    // Blocks between two switches. The gaps for 3 and 7 last 1536 and 3584 samples, longer than
    // the quiet run findClicks asks for, so a tail taken up again in mid beat would count as a
    // click.
    for (const auto period : { 1, 3, 7 })
    {
        MetronomeInstrument m;
        m.metronome->setAttribute (MidiMetronome::NoiseAmount, 0.0f, dispatch::DispatchType::ignore);
        m.player->play (0);

        constexpr int numBlocks = 24000 * 8 / blockSize;
        juce::AudioSampleBuffer all (2, numBlocks * blockSize);

        for (int b = 0; b < numBlocks; ++b)
        {
            const auto bypassed = (b / period) % 2 == 1;
            m.metronome->setBypassed (bypassed, dispatch::DispatchType::ignore);
            const auto out = m.render (blockSize);

            if (bypassed)
            {
                ASSERT_EQ (out.getMagnitude (0, blockSize), 0.0f) << "period " << period << " block " << b;
            }

            // Joins the blocks so that quiet runs reach across their borders. Only channel 0 is
            // filled, and only that one is searched.
            all.copyFrom (0, b * blockSize, out, 0, 0, blockSize);
        }

        const auto clicks = findClicks (all, 0);
        EXPECT_FALSE (clicks.empty()) << period;

        for (const auto& c : clicks)
        {
            // Which beats sound depends on the period, so positions are checked and not the number
            // of clicks. Block 0 is not bypassed, which gives at least the click of beat 0.
            const auto fromBeat = c.start % 24000;
            EXPECT_TRUE (fromBeat <= 2) << "period " << period << ": a click at " << c.start;
        }
    }
}

TEST (MidiMetronome, ASequenceLengthThatIsNotFiniteGivesNoBeat)
{
    for (const auto length : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        MetronomeInstrument m (length);
        m.player->play (0);

        const auto output = m.render (4096);
        // An index of -1 means no beat. The metronome is enabled and connected, so the silence
        // comes from the length.
        EXPECT_EQ (m.metronome->getBeatIndex(), -1) << length;
        EXPECT_EQ (output.getMagnitude (0, 4096), 0.0f) << length;
    }
}

TEST (MidiMetronome, ItsNoiseLiesBetweenMinusHalfTheEnvelopeAndZeroAndRepeatsWhateverElseDrawsFromTheSharedGenerator)
{
    std::vector<juce::AudioSampleBuffer> renders;

    for (int run = 0; run < 2; ++run)
    {
        MetronomeInstrument m;
        m.metronome->setAttribute (MidiMetronome::NoiseAmount, 1.0f, dispatch::DispatchType::ignore);
        m.player->play (0);

        // Another user of the process-wide generator, a different amount each run.
        for (int i = 0; i < 17 * (run + 1); ++i)
            juce::Random::getSystemRandom().nextFloat();

        // Shorter than a beat, so each render holds one click, which begins at sample 0 where the
        // envelope below starts as well.
        renders.push_back (m.render (8192));
    }

    // Noise only, at -12 dB: every sample of the click lies in [-0.5 x envelope x gain, 0].
    const auto& a = renders[0];
    const auto gain = std::pow (10.0f, -12.0f / 20.0f);
    auto envelope = 1.0f;
    double absoluteSum = 0.0;
    int numDifferent = 0;

    for (int i = 0; i < a.getNumSamples(); ++i)
    {
        const auto v = a.getSample (0, i);
        // Decays before the comparison, so sample 0 is already held to one step below the full
        // level.
        envelope *= MidiMetronome::decayPerSample;

        ASSERT_LE (v, 0.0f) << i;
        ASSERT_GE (v, -0.5f * envelope * gain - 1.0e-6f) << i;

        absoluteSum += std::abs (v);
        // The runs drew 17 and 34 values from the shared generator, so noise taken from it would
        // differ here.
        numDifferent += v != renders[1].getSample (0, i) ? 1 : 0;
    }

    // Silence would pass both bounds above, so the click must also add up to something.
    ASSERT_GT (absoluteSum, 1.0);
    EXPECT_EQ (numDifferent, 0);
}

TEST (MidiMetronome, AStoppedOrDisabledMetronomeLeavesTheSignalAlone)
{
    struct Case { bool enabled; bool playing; };

    for (const auto c : { Case { false, true }, Case { true, false } })
    {
        MetronomeInstrument m;
        m.metronome->setAttribute (MidiMetronome::Enabled, c.enabled ? 1.0f : 0.0f, dispatch::DispatchType::ignore);

        if (c.playing)
            m.player->play (0);

        EXPECT_EQ (m.render (4096).getMagnitude (0, 4096), 0.0f) << c.enabled << c.playing;
        // A disabled metronome still follows the beat, and 4096 samples into playback that is beat
        // 0.
        EXPECT_EQ (m.metronome->getBeatIndex(), c.playing ? 0 : -1);
    }
}

TEST (MidiMetronome, VolumeReadsBackInDecibelsDownToTheSilentFloor)
{
    struct Case { float decibels; float readBack; };
    const Case cases[] = { { -12.0f, -12.0f }, { 0.0f, 0.0f }, { -100.0f, -100.0f }, { -150.0f, -100.0f } };

    MetronomeInstrument m;

    for (const auto& c : cases)
    {
        m.metronome->setAttribute (MidiMetronome::Volume, c.decibels, dispatch::DispatchType::ignore);
        EXPECT_NEAR (m.metronome->getAttribute (MidiMetronome::Volume), c.readBack, 1.0e-4f) << c.decibels;
    }
}

TEST (MidiMetronome, ATreeWithoutItsKeysReadsEachAsZeroAndConnectsNoPlayer)
{
    MetronomeInstrument m;
    // These values differ from the zeros and from the defaults expected below, so a restore that
    // left them alone would show. Enabled is already 1 from the constructor.
    m.metronome->setAttribute (MidiMetronome::Volume, -3.0f, dispatch::DispatchType::ignore);
    m.metronome->setAttribute (MidiMetronome::NoiseAmount, 0.9f, dispatch::DispatchType::ignore);

    m.metronome->restoreState (juce::ValueTree ("Processor").setProperty ("Type", "MidiMetronome", nullptr)
                                                           .setProperty ("ID", "Metronome", nullptr));

    EXPECT_EQ (m.metronome->getPlayer(), nullptr);

    // Off, 0 dB and tone only, while the defaults stay those of a new metronome.
    const float restored[] = { 0.0f, 0.0f, 0.0f };
    // Both arrays are indexed by parameter and need an entry for each, or the loop would read
    // beyond their end.
    const float defaults[] = { 0.0f, -12.0f, 0.5f };

    for (int i = 0; i < MidiMetronome::numParameters; ++i)
    {
        EXPECT_NEAR (m.metronome->getAttribute (i), restored[i], 1.0e-6f) << i;
        EXPECT_FLOAT_EQ (m.metronome->getDefaultValue (i), defaults[i]) << i;
    }

    // At 0 dB and without noise the first click peaks near 1.
    m.metronome->setAttribute (MidiMetronome::Enabled, 1.0f, dispatch::DispatchType::ignore);
    // The restore dropped the connection, so the player is set directly this time.
    m.metronome->setPlayer (m.player);
    m.player->play (0);
    EXPECT_NEAR (m.render (2000).getMagnitude (0, 0, 2000), 1.0f, 0.05f);
}

TEST (MidiMetronome, AttributesThatAreNotNumbersKeepTheClickFinite)
{
    struct Case { int index; float value; float readBack; };

    // Infinity reads back as the default of the parameter, just like NaN, and not as the nearest
    // limit.
    const Case cases[] = {
        { MidiMetronome::Volume,      std::numeric_limits<float>::quiet_NaN(), -12.0f },
        { MidiMetronome::Volume,      std::numeric_limits<float>::infinity(),  -12.0f },
        { MidiMetronome::NoiseAmount, std::numeric_limits<float>::quiet_NaN(), 0.5f },
        { MidiMetronome::NoiseAmount, std::numeric_limits<float>::infinity(),  0.5f },
    };

    for (const auto& c : cases)
    {
        MetronomeInstrument m;
        m.metronome->setAttribute (c.index, c.value, dispatch::DispatchType::ignore);
        EXPECT_FLOAT_EQ (m.metronome->getAttribute (c.index), c.readBack) << c.index << " " << c.value;

        m.player->play (0);
        const auto output = m.render (4096);
        bool finite = true;

        for (int i = 0; i < output.getNumSamples(); ++i)
            finite = finite && std::isfinite (output.getSample (0, i));

        EXPECT_TRUE (finite) << c.index << " " << c.value;
        EXPECT_GT (output.getMagnitude (0, 0, 4096), 0.0f);
    }
}

TEST (MidiMetronomeConcurrency, ClicksWhileTheMessageThreadReplacesThePlayersSequences)
{
    MetronomeInstrument m;
    m.player->play (0);

    std::atomic<bool> done { false };
    // Written by the audio thread alone and read after join(), so it needs no atomic.
    float peak = 0.0f;

    std::thread audio ([&]
    {
        for (int i = 0; i < 400; ++i)
            peak = juce::jmax (peak, m.render (blockSize).getMagnitude (0, blockSize));

        done = true;
    });

    // This thread plays the message thread and goes on until the 400 blocks are rendered. The
    // lengths run from 4 to 8 quarters in turn, and each eighth pass also clears the sequences
    // under the running player.
    for (int i = 0; ! done; ++i)
    {
        OrvoMidiSequence::Ptr s (new OrvoMidiSequence());
        s->setLengthInQuarters (4.0 + (double) (i % 5));
        m.player->addSequence (s, true);

        if (i % 8 == 7)
            m.player->clearSequences (false);
    }

    audio.join();
    EXPECT_TRUE (std::isfinite (peak));
    // A click at -12 dB peaks near 0.25, so this bound catches a runaway level and not an exact
    // one.
    EXPECT_LT (peak, 1.0f);
}

} // namespace metronome_tests
} // namespace orvo
