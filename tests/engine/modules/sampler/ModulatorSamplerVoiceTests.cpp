/*
 * Plays generated sines through a sampler built by SamplerRig and checks the rendered audio, or
 * the voice's own state, against figures worked out from the signal. A typical test adds a sound,
 * switches the rig to offline rendering so that disk timing cannot alter the result, renders a
 * MIDI sequence and measures frequency, level or exact samples. Tests about waiting for the disk
 * stay in realtime mode instead, occupy the loading thread with a blocked job and drive
 * processBlock themselves. Exact comparisons are preceded by a check that the reference sounds,
 * since two silent buffers would match too. Where state would carry over from one render to the
 * next, such as a running LFO, a fresh rig is built for each render.
 */
#include "tests/engine/modules/sampler/support/SamplerRig.h"
#include "tests/engine/main_controller/support/BlockedSampleJob.h"
#include "tests/support/AudioRendering.h"
#include "engine/foundation/complex_data/Table.h"
#include "engine/modules/filters/PolyFilterEffect.h"
#include "engine/modules/modulators/SimpleEnvelope.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/effects/EffectProcessorChainFactoryType.h"
#include "engine/modules/modulators/LfoModulator.h"
#include "engine/modules/modulators/VelocityModulator.h"
#include "engine/sampler/sampler/EnvelopeTable.h"
#include "engine/sampler/stretch/timestretch_holder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include <cmath>

namespace orvo
{
namespace
{
using testing::SamplerRig;

// 441 Hz at 44.1 kHz: a whole number of samples per period.
constexpr double period = 100.0;
// Measured frequencies are divided by this value, so a test reads the playback rate directly: 882
// Hz gives 2.0, an octave up.
constexpr double rootHz = SamplerRig::sampleRate / period;

// Equal temperament around the root, held at a rate of eight. With root 60, key 72 gives 2 and 882
// Hz, key 24 gives 1/8 and about 55 Hz, and key 108 would give 16 but is held at 8, so 3528 Hz.
// Going down there is no limit.
double expectedHz (int note, int root)
{
    return rootHz * juce::jmin (8.0, std::pow (2.0, (note - root) / 12.0));
}

/** A table curve that stays at the value, as tables store it. */
juce::String flatCurve (float v)
{
    juce::Array<juce::var> points;
    // The first entries, 0 and 1, are the two ends of the curve and the second entry is the
    // height. With the same height at both ends, the result does not depend on where along the
    // curve a voice reads it.
    points.add (juce::Array<juce::var> { 0.0f, v, 0.5f });
    points.add (juce::Array<juce::var> { 1.0f, v, 0.5f });
    return Table::convertArrayToBase64 (points);
}

// Index of the last sample that is not exactly zero in either channel, or -1 for a silent or empty
// buffer. There is no threshold: a filter tail of tiny values still counts as sound. The buffer
// needs two channels, since both are read without a check.
int lastNonSilentSample (const juce::AudioSampleBuffer& b)
{
    // The decrement sits in the condition, so the first index looked at is the last sample, and a
    // length of zero ends the loop at once.
    for (int i = b.getNumSamples(); --i >= 0;)
        if (b.getSample (0, i) != 0.0f || b.getSample (1, i) != 0.0f)
            return i;

    return -1;
}

//==============================================================================
TEST (ModulatorSamplerVoice, EveryKeyPlaysAtItsPitchCappedAtEightTimesWhileStreaming)
{
    // The sample must outlast the fastest key: 16384 output samples at eight times read 131072
    // source samples, well inside the 200000 written. With a shorter file the top keys would fall
    // silent inside the measured stretch.
    SamplerRig rig;
    rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (200000, period)) }, 60, 0, 127, 0, 127, 4096);
    // Offline, the sample data is read on the rendering thread, so a slow disk cannot starve the
    // voice once its 4096 preloaded samples are used up.
    rig.setNonRealtime (true);

    // The range spans three octaves below the root to four above. Keys up to 96 follow the
    // tempered scale; from 97 to 108 the expected rate stays at eight.
    for (int note = 24; note <= 108; ++note)
    {
        // A note-off position of 0 means that the note is held for the whole render, here and in
        // the tests below.
        const auto output = rig.render (SamplerRig::noteOnAndOff (note, 127, 0), 16384, 512);

        // Past the default envelope's attack; long enough for several periods of the lowest key.
        const auto hz = testing::measureFrequency (output.getReadPointer (0, 4096), 12288, SamplerRig::sampleRate);
        // The tolerance of 0.2 percent is far smaller than a semitone, about 5.9 percent, so a
        // voice playing a neighbouring key's pitch fails.
        ASSERT_NEAR (hz / expectedHz (note, 60), 1.0, 0.002) << "note " << note;
    }
}

TEST (ModulatorSamplerVoice, TheSoundsOwnPitchNeverTakesAStreamingVoiceBeyondEightTimes)
{
    SamplerRig rig;
    auto* sound = rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (400000, period)) }, 60, 0, 127, 0, 127, 4096);
    rig.setNonRealtime (true);

    // The value goes to the sound twice: as its stored property and through applyPropertyValue,
    // which puts it into force for the notes that follow. Tests that change volume, pan or an
    // envelope table use the same pair of calls.
    sound->setSampleProperty (SampleIds::Pitch, 100, false);
    sound->applyPropertyValue (SampleIds::Pitch, 100);

    struct Case { int note; double expectedFactor; };

    // A semitone up from the sound's pitch; three octaves and more are held at eight.
    const Case cases[] = { { 60, std::pow (2.0, 1.0 / 12.0) }, { 90, std::pow (2.0, 31.0 / 12.0) }, { 96, 8.0 }, { 100, 8.0 } };

    // The sound's semitone is added before the limit applies. Key 90 is 30 + 1 semitones up, a
    // rate of about 5.99, and passes unchanged. Key 96 alone would sit exactly at eight; with the
    // extra semitone it would reach about 8.48, so it shows that the limit covers the product and
    // not just the key's share.
    for (const auto& c : cases)
    {
        const auto output = rig.render (SamplerRig::noteOnAndOff (c.note, 127, 0), 16384, 512);
        const auto hz = testing::measureFrequency (output.getReadPointer (0, 4096), 12288, SamplerRig::sampleRate);
        EXPECT_NEAR (hz / (rootHz * c.expectedFactor), 1.0, 0.002) << "note " << c.note;
    }
}

TEST (ModulatorSamplerVoice, AStreamingVoiceAtEightTimesFitsTheSamplersScratchBuffer)
{
    SamplerRig rig;
    // The key range ends at 96, three octaves above the root, so the key played here is the one
    // with the largest demand: a block of 512 output samples needs about 4096 source samples.
    rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (400000, period)) }, 60, 0, 96, 0, 127, 4096);
    rig.setNonRealtime (true);

    for (const int blockSize : { 64, 512 })
    {
        // The order matters: the block size must be known before the memory figure is updated, and
        // the buffer's length is noted before the render, so that growth while the voice plays
        // shows up as a difference.
        rig.instrument.prepareToPlay (SamplerRig::sampleRate, blockSize);
        rig.sampler->updateMemoryFigure();
        const auto prepared = rig.sampler->getTemporaryVoiceBuffer()->getNumSamples();

        // Growing it here would allocate on the audio thread.
        rig.render (SamplerRig::noteOnAndOff (96, 127, 0), 8192, blockSize);
        EXPECT_EQ (rig.sampler->getTemporaryVoiceBuffer()->getNumSamples(), prepared) << blockSize;
    }
}

TEST (ModulatorSamplerVoice, WithoutPitchTrackingEveryKeyPlaysTheRootPitch)
{
    SamplerRig rig;
    rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (60000, period)) }, 60);
    rig.setNonRealtime (true);
    // With tracking off the key no longer changes the rate. Key 30 would otherwise play at about
    // 0.18 of the root's pitch and key 100 at the limit of eight, while key 61 shows that not even
    // a semitone is left over.
    rig.sampler->setAttribute (ModulatorSampler::PitchTracking, 0.0f, dispatch::DispatchType::ignore);

    for (const int note : { 30, 60, 61, 100 })
    {
        const auto output = rig.render (SamplerRig::noteOnAndOff (note, 127, 0), 16384, 512);
        const auto hz = testing::measureFrequency (output.getReadPointer (0, 4096), 12288, SamplerRig::sampleRate);
        EXPECT_NEAR (hz / rootHz, 1.0, 0.002) << "note " << note;
    }
}

TEST (ModulatorSamplerVoice, TheSampleEndsTheVoiceAndTheReleaseEndsItsTail)
{
    // Two ways for a voice to end: the data runs out, or the envelope closes. At the root key one
    // source sample makes one output sample, so positions in the sample and in the output are the
    // same numbers.
    constexpr int sampleLength = 20000;

    SamplerRig rig;
    rig.addSound ({ rig.writeFile ("short", SamplerRig::makeSine (sampleLength, period)) }, 60);
    rig.setNonRealtime (true);

    // lastSoundingBefore is the latest position at which sound is allowed; the check also demands
    // sound within the 1024 samples before it. The released case allows 8000 + 441 + 512 = 8953:
    // the note-off, 10 ms at 44.1 kHz and one block of slack.
    struct Case { const char* name; int noteOff; int lastSoundingBefore; };

    const Case cases[] =
    {
        // Held past the end: the sample's last sample is the last sound.
        { "held", 30000, sampleLength },
        // Released halfway: the default envelope's 10 ms release, then silence.
        { "released", 8000, 8000 + 441 + 512 },
    };

    for (const auto& c : cases)
    {
        const auto output = rig.render (SamplerRig::noteOnAndOff (60, 127, c.noteOff), 44100, 512);
        const auto last = lastNonSilentSample (output);

        EXPECT_GT (last, c.lastSoundingBefore - 1024) << c.name << ": the sound stops early";
        EXPECT_LE (last, c.lastSoundingBefore) << c.name << ": the sound goes on";
        // Silence alone would not prove the end: a voice left running on zeros would still occupy
        // a slot. The render goes on to 44100, long after both end points, so the voice has had
        // time to be freed.
        EXPECT_EQ (rig.sampler->getNumActiveVoices(), 0) << c.name;
    }
}

TEST (ModulatorSamplerVoice, RendersSampleIdenticalAtEveryHostBlockSize)
{
    // Splitting a render into other block sizes must not change a single sample. That holds only
    // if voice positions, note starts and reads from disk are independent of where a block happens
    // to end.
    SamplerRig rig;
    // A preload shorter than the render: the rest streams from disk.
    rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (60000, 61.7)) }, 60, 0, 127, 0, 127, 4096);
    rig.setNonRealtime (true);

    // The second note's rate decides what is tested. Key 72 reads at exactly 2, key 67 at about
    // 1.498 and key 86 at about 4.49. In the last case 60000 source samples last only some 13360
    // output samples, so the voice runs out of data before its note-off and the end of the sample
    // is compared as well.
    struct Case { const char* name; int secondNote; };

    // A ratio that is a power of two, and one whose steps round: positions must not depend
    // on where the blocks end.
    const Case cases[] = { { "root and octave", 72 }, { "root and fifth", 67 }, { "root and a high ninth", 86 } };

    for (const auto& c : cases)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        // Position 3001 is not a multiple of 8, unlike the other events, so the second note's
        // start has to be placed on the raster in the same way at every block size.
        midi.addEvent (juce::MidiMessage::noteOn (1, c.secondNote, (juce::uint8) 64), 3001);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 20000);
        midi.addEvent (juce::MidiMessage::noteOff (1, c.secondNote), 30008);

        constexpr int numSamples = 40000;
        const auto reference = rig.render (midi, numSamples, 512);
        ASSERT_GT (reference.getMagnitude (0, numSamples), 0.1f) << c.name;

        // Host blocks of a multiple of 8 samples: the controller renders others with a delay.
        for (const int blockSize : { 8, 16, 64, 248, 1024, 4096 })
        {
            // The same rig and MIDI buffer are used again for each size, so a render must also
            // leave nothing behind that changes the next one. The comparison stops at the first
            // differing sample, which names the place where the split went wrong.
            const auto output = rig.render (midi, numSamples, blockSize);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < numSamples; ++i)
                    ASSERT_EQ (output.getSample (ch, i), reference.getSample (ch, i))
                        << c.name << ", block size " << blockSize << ", channel " << ch << ", sample " << i;
        }
    }
}

TEST (ModulatorSamplerVoice, HostBlocksOffTheEightSampleRasterRenderTheSameSamplesOneCarryLater)
{
    SamplerRig rig;
    rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (60000, 61.7)) }, 60, 0, 127, 0, 127, 4096);
    rig.setNonRealtime (true);

    // Events on the raster, so that only the carried samples move the output.
    juce::MidiBuffer midi;
    // All positions are multiples of 8. An event between two raster points could be moved by the
    // carried samples as well, and then no single lag would align the whole output with the
    // reference.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 64), 3000);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 20000);
    midi.addEvent (juce::MidiMessage::noteOff (1, 67), 30008);

    constexpr int numSamples = 40000;
    const auto reference = rig.render (midi, numSamples, 512);
    ASSERT_GT (reference.getMagnitude (0, numSamples), 0.1f);

    for (const int blockSize : { 1, 7, 13, 4096 + 5 })
    {
        const auto output = rig.render (midi, numSamples, blockSize);

        // The output lags by at most one raster: find the lag at which it matches exactly.
        int matchingLag = -1;

        // Tries lags 0 to 7 and keeps the first that fits. With lag 3, output sample 3 is compared
        // with reference sample 0, and so on to the end. The first samples of the output, before
        // the lag, are not compared. Since the reference is known to sound, a silent output fits
        // no lag and matchingLag stays at -1.
        for (int lag = 0; lag < 8 && matchingLag < 0; ++lag)
        {
            // The flag is part of both loop conditions, so a wrong lag is given up at its first
            // differing sample.
            bool same = true;

            for (int ch = 0; ch < 2 && same; ++ch)
                for (int i = lag; i < numSamples && same; ++i)
                    same = output.getSample (ch, i) == reference.getSample (ch, i - lag);

            if (same)
                matchingLag = lag;
        }

        EXPECT_GE (matchingLag, 0) << "block size " << blockSize;
    }
}

TEST (ModulatorSamplerVoice, ASamplerWithASingleVoicePlaysAndEndsItsNoteAsOneWithMoreVoices)
{
    // The default envelope of a single voice is monophonic: it must still start and end voices.
    // Off until the synth starts voices on a gain chain whose envelopes are all monophonic.
    juce::AudioSampleBuffer outputs[2];
    // Index 0 holds the single voice's result and index 1 that of eight voices, which serves as
    // the reference. The results are kept outside the loop because each rig is gone at the end of
    // its pass.
    int activeAfterRelease[2] = {};

    for (const int numVoices : { 1, 8 })
    {
        SamplerRig rig (numVoices);
        rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (30000, period)) }, 60);
        rig.setNonRealtime (true);

        const auto index = numVoices == 1 ? 0 : 1;
        // The note ends at 4096 and the default release takes 441 samples, so the second half of
        // the render, from 8192 on, has to be exactly zero.
        outputs[index] = rig.render (SamplerRig::noteOnAndOff (60, 127, 4096), 16384, 512);
        activeAfterRelease[index] = rig.sampler->getNumActiveVoices();
    }

    // The eight voices must be heard first: otherwise two silent renders would agree and the
    // comparison would say nothing about the single voice.
    ASSERT_GT (outputs[1].getMagnitude (0, 4096), 0.1f);
    EXPECT_NEAR (outputs[0].getMagnitude (0, 4096), outputs[1].getMagnitude (0, 4096), 0.001f) << "the single voice plays";
    EXPECT_EQ (outputs[0].getMagnitude (8192, 8192), 0.0f) << "the single voice's release ends";
    EXPECT_EQ (activeAfterRelease[0], 0);
    EXPECT_EQ (activeAfterRelease[1], 0);
}

TEST (ModulatorSamplerVoice, ALoopWithACrossfadePlaysOnWithoutAJumpAtEveryPitchAndBlockSize)
{
    // The loop from 6000 to 20000 is 14000 samples, exactly 140 periods, and the fade of 2000
    // samples is 20 periods. Both sides of the fade are therefore in phase, so any step that is
    // too steep comes from the loop handling and not from the material.
    SamplerRig rig;
    // A whole number of periods in the loop: the crossfade joins equal signals.
    auto* sound = rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (30000, period)) }, 60, 0, 127, 0, 127, 4096);
    for (const auto& [id, value] : { std::pair (SampleIds::LoopEnabled, 1), std::pair (SampleIds::LoopEnd, 20000),
                                     std::pair (SampleIds::LoopStart, 6000), std::pair (SampleIds::LoopXFade, 2000) })
    {
        sound->setSampleProperty (id, value, false);
        // The streaming side is given the value read back from the sound, not the one from the
        // list, so both sides agree even if the sound stored something else than it was asked to.
        sound->setStreamingProperty (id, sound->getPropertyAsInt (id));
    }
    rig.setNonRealtime (true);

    // Long enough for the slowest key to loop: key 48 reads at half speed and arrives at the loop
    // end after 40000 output samples. Key 96 reads about 960000 source samples in the same time
    // and goes round the loop some 67 times.
    constexpr int numSamples = 120000;

    for (const int note : { 48, 60, 67, 84, 96 })
    {
        const auto ratio = std::pow (2.0, (note - 60) / 12.0);

        for (const int blockSize : { 512, 13 })
        {
            const auto output = rig.render (SamplerRig::noteOnAndOff (note, 127, 0), numSamples, blockSize);
            const auto level = output.getMagnitude (0, 4096, numSamples - 4096);
            // The last 1024 samples must still reach nearly the full level. Even at key 48 with
            // its period of 200 samples they hold five periods, so a peak is certain to lie among
            // them. Without this check a voice that stopped quietly would pass the step test
            // below.
            ASSERT_GT (output.getMagnitude (0, numSamples - 1024, 1024), 0.9f * level) << "note " << note << " stops, block size " << blockSize;

            // The steepest step a sine of this level and pitch takes, with room for interpolation.
            const auto maxStep = (float) (level * juce::MathConstants<double>::twoPi * ratio / period * 1.1);

            // Starts one sample after the stretch in which the level was measured, because every
            // step looks back at the sample before it. The bound follows the slope of a sine,
            // level * 2 pi * ratio / period plus ten percent: about 0.069 of the level at the
            // root, about 0.55 at key 96.
            for (int i = 4097; i < numSamples; ++i)
                ASSERT_LE (std::abs (output.getSample (0, i) - output.getSample (0, i - 1)), maxStep)
                    << "note " << note << ", block size " << blockSize << ", sample " << i;
        }
    }
}

TEST (ModulatorSamplerVoice, TwoHundredAndFiftySixStreamingVoicesStealEachOtherAndAllEnd)
{
    SamplerRig rig (256);
    rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (40000, period)) }, 60, 0, 127, 0, 127, 2048);

    for (const int blockSize : { 4096, 13 })
    {
        rig.instrument.prepareToPlay (SamplerRig::sampleRate, blockSize);
        // Voices still sounding from the first block size would otherwise count towards the second
        // one's voices.
        rig.sampler->resetAllVoices();

        juce::AudioSampleBuffer block (2, blockSize);
        juce::MidiBuffer midi;
        constexpr int notesPerBlock = 24, blocksHeld = 12, numBlocks = 100;

        // Each note is held for twelve blocks, so that more notes sound than there are voices:
        // the oldest voices are stolen while they stream from disk.
        auto addNotes = [&] (int b, bool on)
        {
            // On and off events come from the same formula, so the call for block b with on set to
            // false releases exactly the notes that block b started. The pair of channel and key
            // repeats only after 16 * 80 = 1280 notes, whereas about 288 are held at a time: no
            // note-off can hit a later note of the same key. Note 300, for example, is channel 13,
            // key 42.
            for (int i = 0; i < notesPerBlock; ++i)
            {
                const auto n = b * notesPerBlock + i;
                const auto channel = 1 + n % 16, note = 24 + (n / 16) % 80;
                // The remainder keeps the events inside the block: at 13 samples, notes 13 to 23
                // wrap round to positions 0 to 10.
                midi.addEvent (on ? juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100)
                                  : juce::MidiMessage::noteOff (channel, note), i % blockSize);
            }
        };

        for (int b = 0; b < numBlocks + blocksHeld; ++b)
        {
            if (b < numBlocks)
                addNotes (b, true);

            // Blocks 100 to 111 start nothing and release the notes of blocks 88 to 99. Without
            // these extra passes the last twelve blocks' notes would be held for ever and the
            // count at the end could not reach zero.
            if (b >= blocksHeld)
                addNotes (b - blocksHeld, false);

            block.clear();
            rig.instrument.processBlock (block, midi);
            midi.clear();

            // A voice that is taken over while its data is still being read must not leave
            // infinite or NaN values in the mix. The level itself is not checked, since this rig
            // stays in realtime mode and the disk may fall behind.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_TRUE (std::isfinite (block.getSample (ch, i))) << "block size " << blockSize;

            ASSERT_LE (rig.sampler->getNumActiveVoices(), 256);
        }

        // The last notes' default 10 ms release.
        for (int i = 0; i < 1024 / blockSize + 2; ++i)
        {
            // No events are left, so this only lets the releases run out. With blocks of 13 the
            // loop makes 80 passes, 1040 samples; with blocks of 4096 it makes two. Both are
            // longer than the 441 samples of release.
            block.clear();
            rig.instrument.processBlock (block, midi);
        }

        EXPECT_EQ (rig.sampler->getNumActiveVoices(), 0) << "block size " << blockSize;
    }
}

TEST (ModulatorSamplerVoice, APurgedSoundRendersZeros)
{
    SamplerRig rig;
    auto* sound = rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (30000, period)) }, 60);
    rig.setNonRealtime (true);
    // The sound stays mapped to the key and the note is still sent; only its sample data is
    // withdrawn. The output has to be exactly zero, not merely quiet.
    sound->setSoundPurged (true);

    const auto output = rig.render (SamplerRig::noteOnAndOff (60, 127, 0), 8192, 512);
    EXPECT_EQ (output.getMagnitude (0, 8192), 0.0f);
}

TEST (ModulatorSamplerVoice, ALazyLoadedSoundIsSilentWhileItLoadsThenPlaysFromItsStart)
{
    SamplerRig rig;
    const auto signal = SamplerRig::makeSine (30000, period);
    rig.addSound ({ rig.writeFile ("sine", signal) }, 60, 0, 127, 0, 127, 0);
    // The sound was added with a preload of 0, so nothing is in memory when the note starts. With
    // lazy loading on and the voices allowed to play from a purged sound, the note-on itself
    // triggers the load, and the voice waits for it.
    rig.sampler->setLazyLoad (true, false);
    rig.forEachVoice ([] (ModulatorSamplerVoice& v) { v.setPlayFromPurgeEnabled (true); });

    rig.instrument.prepareToPlay (SamplerRig::sampleRate, 512);

    // The loading thread is busy with another job until the test lets it go: the voice waits.
    auto* pool = rig.instrument.getSampleManager().getGlobalSampleThreadPool();
    testing::BlockedSampleJob blocker (10000);
    pool->addJob (&blocker);
    // The blocker must already occupy the loading thread before the note starts. Otherwise the
    // voice's job could run first, and the voice might be playing before the silence is checked.
    SamplerRig::waitFor ([&] { return blocker.started.load(); });

    juce::AudioSampleBuffer block (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);

    block.clear();
    rig.instrument.processBlock (block, midi);
    midi.clear();

    auto* voice = static_cast<ModulatorSamplerVoice*> (rig.sampler->getMostRecentVoice());
    ASSERT_NE (voice, nullptr);
    ASSERT_TRUE (voice->isWaitingForPreload());

    // Each pass looks at the block rendered before it, beginning with the one that carried the
    // note-on, and then renders the next. The voice must give zeros for as long as its job is
    // stuck behind the blocker.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (block.getMagnitude (0, 512), 0.0f) << "block " << i << " sounds while the sample loads";
        block.clear();
        rig.instrument.processBlock (block, midi);
    }

    auto* job = voice->getPlayFromPurger();
    blocker.release();
    // Being out of the queue is not enough: a job taken from it may still be filling the preload
    // buffer, so the running state is asked for too. No block is rendered in between, which is why
    // the voice still reports that it waits although its data is there.
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return blocker.finished.load() && ! job->isQueued() && ! job->isRunning(); }));
    EXPECT_TRUE (voice->isWaitingForPreload()) << "the voice starts at its next block";

    juce::AudioSampleBuffer output (2, 4096);
    output.clear();

    for (int pos = 0; pos < 4096; pos += 512)
    {
        // The chunk refers to the memory of the output buffer at this offset, so processBlock
        // writes straight into the recording and nothing has to be copied.
        juce::AudioSampleBuffer chunk (output.getArrayOfWritePointers(), 2, pos, 512);
        rig.instrument.processBlock (chunk, midi);
    }

    EXPECT_GT (output.getMagnitude (0, 4096), 0.05f) << "the loaded sample plays";

    // It starts at the sample's start: the first rising zero crossing follows a whole number
    // of periods after the first sample that sounds.
    const auto first = [&]
    {
        for (int i = 0; i < 4096; ++i)
            if (output.getSample (0, i) != 0.0f)
                return i;

        return -1;
    }();

    ASSERT_GE (first, 0);
    // At the root pitch a period is 100 samples and its rising half-wave stays positive for 50, so
    // ten samples after the first sound the value must be above zero. A voice that had skipped
    // ahead by the time it waited could begin anywhere in the period.
    EXPECT_GT (output.getSample (0, first + 10), 0.0f) << "the sine starts rising";
    EXPECT_GT (voice->getCurrentSamplerSound()->getMicPosition (0)->getPreloadBuffer().getNumSamples(), 0);
}

TEST (ModulatorSamplerVoice, ALazyLoadedSoundPreloadsAtLeastOneHostBlock)
{
    SamplerRig rig;
    // The preload is set to 128 samples against host blocks of 512, and lazy loading is turned on
    // only afterwards, so the later load has to raise the figure by itself.
    rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (30000, period)) }, 60, 0, 127, 0, 127, 0);

    rig.sampler->setAttribute (ModulatorSampler::PreloadSize, 128.0f, dispatch::DispatchType::ignore);
    // The new size does not have to be in force when setAttribute returns. Going on at once could
    // let the sound load with the former size, and the final check would then not show that 128
    // was raised to 512.
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return rig.sampler->getPreloadSize() == 128; }));

    rig.sampler->setLazyLoad (true, false);
    rig.forEachVoice ([] (ModulatorSamplerVoice& v) { v.setPlayFromPurgeEnabled (true); });
    rig.instrument.prepareToPlay (SamplerRig::sampleRate, 512);

    juce::AudioSampleBuffer block (2, 512);
    block.clear();
    auto midi = SamplerRig::noteOnAndOff (60, 127, 0);
    rig.instrument.processBlock (block, midi);

    auto* voice = static_cast<ModulatorSamplerVoice*> (rig.sampler->getMostRecentVoice());
    ASSERT_NE (voice, nullptr);
    auto* job = voice->getPlayFromPurger();
    ASSERT_NE (job, nullptr);
    // The preload size belongs to the loading job until it is done, so the test waits until the
    // job is neither queued nor in hand before it reads the figure.
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return ! job->isQueued() && ! job->isInHand(); }));

    // A preload shorter than the block would run out before the first read from disk.
    EXPECT_EQ (rig.sampler->getSamplerSound (0)->getMicPosition (0)->getPreloadSize(), 512);
}

TEST (ModulatorSamplerVoice, TheSamplersDiskLoadSumsItsStreamingVoicesAsAPercentageAndIsResetByReadingIt)
{
    SamplerRig rig;
    rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (200000, period)) }, 60, 0, 127, 0, 127, 4096);
    rig.setNonRealtime (true);

    // The first read shows that nothing is reported before a voice has streamed.
    EXPECT_EQ (rig.sampler->readDiskLoad(), 0.0);

    // Two held notes stream well past their preload, so both voices read from disk.
    auto midi = SamplerRig::noteOnAndOff (60, 127, 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 127), 0);
    // Over 44100 output samples the root key reads as many source samples and key 64, at a rate of
    // about 1.26, some 55600. Both are far beyond the 4096 that were preloaded.
    rig.render (midi, 44100, 512);

    // Kept in a variable because reading clears the figure: a second call inside the check would
    // already return zero, which the last line confirms. Only a value above zero is asked for, as
    // its size depends on how fast the disk answers.
    const auto load = rig.sampler->readDiskLoad();
    EXPECT_GT (load, 0.0);
    EXPECT_EQ (rig.sampler->readDiskLoad(), 0.0);
}

TEST (ModulatorSamplerVoice, TheSoundsGainBalanceAndVelocityFadeScaleTheVoice)
{
    SamplerRig rig;
    auto* sound = rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (60000, period)) }, 60);
    rig.setNonRealtime (true);

    // Returns the left and right RMS over the second 4096 samples, past the attack. Levels are
    // compared as ratios to a plain note at velocity 127, so the sine's own level and the rig's
    // gain cancel out.
    auto levels = [&] (int velocity)
    {
        const auto output = rig.render (SamplerRig::noteOnAndOff (60, velocity, 0), 8192, 512);
        return std::make_pair (output.getRMSLevel (0, 4096, 4096), output.getRMSLevel (1, 4096, 4096));
    };

    const auto reference = levels (127);
    ASSERT_GT (reference.first, 0.01f);

    // left and right are the expected factors against the reference. A full pan gives one side the
    // square root of two and the other nothing; with 6 dB on top this is about 1.414 * 1.995 =
    // 2.82. The last case plays velocity 117 and still expects 1: just under the fade the level is
    // whole, and velocity by itself does not scale the voice here.
    struct Case { const char* name; int volume, pan, lowVelocity, upperFade, velocity; float left, right; };

    const Case cases[] =
    {
        { "-6 dB",                  -6,    0,  0,  0, 127, juce::Decibels::decibelsToGain (-6.0f), juce::Decibels::decibelsToGain (-6.0f) },
        { "hard left",               0, -100,  0,  0, 127, juce::MathConstants<float>::sqrt2, 0.0f },
        { "hard right, +6 dB",       6,  100,  0,  0, 127, 0.0f, juce::MathConstants<float>::sqrt2 * juce::Decibels::decibelsToGain (6.0f) },
        // The top velocity of a 10-velocity upper fade: 1/11.
        { "top of the upper fade",   0,    0,  0, 10, 127, 1.0f / 11.0f, 1.0f / 11.0f },
        { "below the upper fade",    0,    0,  0, 10, 117, 1.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        // The sound is shared by all cases, so each one writes volume, pan and fade anew and
        // nothing is left over from the case before. The fade is first cleared and then set to the
        // case's own value.
        sound->setSampleProperty (SampleIds::UpperVelocityXFade, 0, false);
        sound->setSampleProperty (SampleIds::Volume, c.volume, false);
        sound->setSampleProperty (SampleIds::Pan, c.pan, false);
        sound->setSampleProperty (SampleIds::UpperVelocityXFade, c.upperFade, false);

        for (const auto& id : { SampleIds::Volume, SampleIds::Pan, SampleIds::UpperVelocityXFade })
            sound->applyPropertyValue (id, sound->getSampleProperty (id));

        const auto l = levels (c.velocity);
        EXPECT_NEAR (l.first / reference.first, c.left, 0.002f) << c.name;
        EXPECT_NEAR (l.second / reference.second, c.right, 0.002f) << c.name;
    }
}

TEST (ModulatorSamplerVoice, TheSoundsGainAndPitchEnvelopesShapeTheVoice)
{
    SamplerRig rig;
    auto* sound = rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (60000, period)) }, 60);
    rig.setNonRealtime (true);

    auto setTable = [&] (const juce::Identifier& id, const juce::String& text)
    {
        sound->setSampleProperty (id, text, false);
        sound->applyPropertyValue (id, text);
    };

    // Gives the pair of RMS level and frequency of one held note. Measuring both shows that a gain
    // table leaves the pitch alone, besides changing the level as expected.
    auto measure = [&]
    {
        const auto output = rig.render (SamplerRig::noteOnAndOff (60, 127, 0), 16384, 512);
        return std::make_pair (output.getRMSLevel (0, 4096, 8192),
                               testing::measureFrequency (output.getReadPointer (0, 4096), 12288, SamplerRig::sampleRate));
    };

    const auto plain = measure();

    // A flat gain curve at a quarter: half the gain.
    setTable (SampleIds::GainTable, flatCurve (0.25f));
    ASSERT_TRUE (sound->hasEnvelope (ModulatorSamplerSound::EnvelopeTable::Gain));
    const auto quieter = measure();
    EXPECT_NEAR (quieter.first / plain.first, 0.5f, 0.002f);
    EXPECT_NEAR (quieter.second, plain.second, 0.5);

    // The gain table is taken off before the pitch table goes on, so that the second measurement
    // shows the pitch table's effect by itself.
    setTable (SampleIds::GainTable, {});
    setTable (SampleIds::PitchTable, flatCurve (0.75f));
    ASSERT_TRUE (sound->hasEnvelope (ModulatorSamplerSound::EnvelopeTable::Pitch));
    // The expected rate comes from the sampler's own conversion of curve height to pitch. The
    // check that it exceeds 1.01 matters: with a factor of about one, a table without any effect
    // would pass within the tolerance of 0.002.
    const auto factor = (double) ModulatorSamplerSound::EnvelopeTable::valueToPitchFactor (0.75f);
    ASSERT_GT (factor, 1.01);
    const auto higher = measure();
    EXPECT_NEAR (higher.second / plain.second, factor, 0.002);
}

TEST (ModulatorSamplerVoice, AnEnvelopeTableAddedOrRemovedWhileTheNotePlaysActsFromTheNextBlock)
{
    struct Case { const char* name; juce::Identifier id; float curveValue; };

    // A quarter on the gain curve halves the gain; three quarters on the pitch curve raise it.
    const Case cases[] = { { "gain", SampleIds::GainTable, 0.25f },
                           { "pitch", SampleIds::PitchTable, 0.75f } };

    for (const auto& c : cases)
    {
        SamplerRig rig;
        auto* sound = rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (200000, period)) }, 60);
        rig.setNonRealtime (true);

        constexpr int blockSize = 2048;
        rig.instrument.prepareToPlay (SamplerRig::sampleRate, blockSize);
        rig.sampler->resetAllVoices();

        juce::AudioSampleBuffer block (2, blockSize);
        // Without an argument no events are sent and the held note simply goes on. That way the
        // table can change between two blocks of the same note.
        auto renderBlock = [&] (juce::MidiBuffer midi = {})
        {
            block.clear();
            rig.instrument.processBlock (block, midi);
            return std::make_pair (block.getRMSLevel (0, 0, blockSize),
                                   testing::measureFrequency (block.getReadPointer (0), blockSize, SamplerRig::sampleRate));
        };

        auto setTable = [&] (const juce::String& text)
        {
            sound->setSampleProperty (c.id, text, false);
            sound->applyPropertyValue (c.id, text);
        };

        // The note-on block and four more let 10240 samples pass before the plain level is taken,
        // so the attack no longer moves the measurement.
        renderBlock (SamplerRig::noteOnAndOff (60, 127, 0));

        for (int i = 0; i < 4; ++i)
            renderBlock();

        const auto plain = renderBlock();
        ASSERT_GT (plain.first, 0.01f) << c.name;

        // The table changes between two blocks while the voice is sounding, and no note is started
        // again. The voice has to notice the new table at its next block, and its removal one
        // block later.
        setTable (flatCurve (c.curveValue));
        const auto withTable = renderBlock();

        setTable ({});
        const auto withoutTable = renderBlock();

        if (c.id == SampleIds::GainTable)
        {
            EXPECT_NEAR (withTable.first / plain.first, 0.5f, 0.002f) << c.name;
            EXPECT_NEAR (withTable.second, plain.second, 0.5) << c.name;
        }
        else
        {
            const auto factor = (double) ModulatorSamplerSound::EnvelopeTable::valueToPitchFactor (c.curveValue);
            EXPECT_NEAR (withTable.second / plain.second, factor, 0.003) << c.name;
            // The allowance for the level is wider than in the gain case: at another pitch, 2048
            // samples end at another point of the sine's period, which shifts the RMS slightly
            // even though the gain is unchanged.
            EXPECT_NEAR (withTable.first, plain.first, 0.01f) << c.name;
        }

        EXPECT_NEAR (withoutTable.first, plain.first, 0.002f) << c.name;
        EXPECT_NEAR (withoutTable.second, plain.second, 0.5) << c.name;
    }
}

TEST (ModulatorSamplerVoice, WithCrossfadeGroupsAVoicePlaysAtItsGroupsTableValue)
{
    SamplerRig rig;
    // The last argument puts the sound into group 2, and groups count from 1 while tables count
    // from 0: its level is read from table 1.
    rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (60000, period)) }, 60, 0, 127, 0, 127, 8192, 2);
    rig.setNonRealtime (true);
    rig.sampler->setAttribute (ModulatorSampler::RRGroupAmount, 2.0f, dispatch::DispatchType::ignore);
    rig.sampler->setAttribute (ModulatorSampler::CrossfadeGroups, 1.0f, dispatch::DispatchType::ignore);

    auto levelWithTable = [&] (float tableValue)
    {
        // Every other table is set to zero, so whatever is heard can only have come through the
        // second one. As the curves are flat, the position at which the tables are read has no
        // influence. A table value of 0.5 gives half the level: it is a plain factor.
        for (int i = 0; i < ModulatorSampler::numCrossfadeTables; ++i)
            rig.sampler->getCrossfadeTable (i)->restoreData (flatCurve (i == 1 ? tableValue : 0.0f));

        const auto output = rig.render (SamplerRig::noteOnAndOff (60, 127, 0), 8192, 512);
        return output.getRMSLevel (0, 4096, 4096);
    };

    const auto full = levelWithTable (1.0f);
    ASSERT_GT (full, 0.05f) << "group 2 plays through the second table";
    EXPECT_NEAR (levelWithTable (0.5f) / full, 0.5f, 0.002f);
}

TEST (ModulatorSamplerVoice, AReleaseStartIsAskedForOnlyBeforeTheReleasePointOrWhileLooping)
{
    SamplerRig rig;
    auto* sound = rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (60000, period)) }, 60);
    rig.setNonRealtime (true);

    // Stores the value as a property and passes what the sound then holds on to the streaming
    // side, where the voice's release decision is made.
    auto setProperty = [&] (const juce::Identifier& id, int value)
    {
        sound->setSampleProperty (id, value, false);
        sound->setStreamingProperty (id, sound->getPropertyAsInt (id));
    };

    // The expected answer follows from the position after numBlocks. From start 200, one block
    // leads to 712, before the release start at 1000, and two lead to 1224, past it. With the loop
    // from 5000 to 8000, eight blocks lead to 4096: past the release start but not yet looping, so
    // refused. Twelve lead to 6144, inside the loop, so accepted.
    struct Case { const char* name; int sampleStart; bool loop; int numBlocks; int mode; bool expected; };

    // Release start 1000; one block moves the voice by 512 samples.
    const Case cases[] =
    {
        { "before the release start",           200, false,  1, 0, true },
        { "past the release start",             200, false,  2, 0, false },
        { "looping, before the loop start",       0, true,   8, 0, false },
        { "looping, past the loop start",         0, true,  12, 0, true },
        { "refused for every note",             200, false,  1, 1, false },
        { "refused for this note",              200, false,  1, 2, false },
    };

    for (const auto& c : cases)
    {
        setProperty (SampleIds::SampleStart, c.sampleStart);
        setProperty (SampleIds::ReleaseStart, 1000);
        setProperty (SampleIds::LoopEnd, 8000);
        setProperty (SampleIds::LoopStart, 5000);
        setProperty (SampleIds::LoopEnabled, c.loop ? 1 : 0);

        rig.render (SamplerRig::noteOnAndOff (60, 127, 0), c.numBlocks * 512, 512);

        auto* voice = static_cast<ModulatorSamplerVoice*> (rig.sampler->getMostRecentVoice());
        ASSERT_NE (voice, nullptr) << c.name;
        ASSERT_NE (voice->getStreamingVoice().getLoadedSound(), nullptr) << c.name;

        // The mode is set after the render, because starting a note clears a refusal of mode 2, as
        // the next test shows. Set earlier, the last case would behave like mode 0.
        voice->setReleaseStartMode (c.mode);
        voice->handleReleaseStart();
        EXPECT_EQ (voice->getStreamingVoice().isReleaseStartRequested(), c.expected) << c.name;
        voice->setReleaseStartMode (ModulatorSamplerVoice::releaseStartAllowed);
    }
}

TEST (ModulatorSamplerVoice, ARefusalForThisNoteEndsWhenTheVoiceStartsItsNextNote)
{
    SamplerRig rig;
    rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (60000, period)) }, 60);
    rig.setNonRealtime (true);

    for (const int mode : { 1, 2 })
    {
        // The mode is given to all voices, since the test does not assume which of them will take
        // the note.
        rig.forEachVoice ([mode] (ModulatorSamplerVoice& v) { v.setReleaseStartMode (mode); });
        rig.render (SamplerRig::noteOnAndOff (60, 127, 0), 512, 512);

        auto* voice = static_cast<ModulatorSamplerVoice*> (rig.sampler->getMostRecentVoice());
        ASSERT_NE (voice, nullptr);
        // Mode 1 stays in force across notes, while mode 2 falls back to 0 at the next voice
        // start. A single block is enough to see it, as the change comes with the start.
        EXPECT_EQ (voice->getReleaseStartMode(), mode == 2 ? 0 : 1) << mode;
    }
}

TEST (ModulatorSamplerVoice, TheStretchOptionsAndRatioReachTheStreamingVoiceWithinTheirLimits)
{
    SamplerRig rig (1);
    auto& voice = *static_cast<ModulatorSamplerVoice*> (rig.sampler->getVoice (0));
    auto& streaming = voice.getStreamingVoice();

    // Values outside the limits are passed on purpose: the voice has to bring them into range
    // itself. Tonality is held between 0 and 1, so 1.5 arrives as 1.0 and -0.5 as 0.0.
    TimestretchOptions options;
    options.mode = (int) TimestretchOptions::Mode::TimeVariant;
    options.tonality = 1.5;
    options.skipLatency = true;
    voice.setTimestretchOptions (options);

    EXPECT_TRUE (streaming.stretcher.isEnabled());
    EXPECT_EQ (streaming.stretcher.getEngineId(), timestretch_holder::getDefaultEngineId());
    EXPECT_EQ (streaming.tonality, 1.0);
    // The latency has to be skipped somewhere: the option only chooses between the audio thread,
    // when true, and the loading thread, when false.
    EXPECT_EQ (streaming.latencySkipMode, (int) StreamingSamplerVoice::skipInAudioThread);

    options.tonality = -0.5;
    options.skipLatency = false;
    voice.setTimestretchOptions (options);
    EXPECT_EQ (streaming.tonality, 0.0);
    EXPECT_EQ (streaming.latencySkipMode, (int) StreamingSamplerVoice::skipOnLoadingThread);

    // The ratio is held between 0.0625 and 2. These limits are exact in binary, so the stored
    // values can be compared without a tolerance.
    struct Case { double set, stored; };
    for (const auto& c : { Case { 0.01, 0.0625 }, Case { 3.0, 2.0 }, Case { 1.0, 1.0 } })
    {
        voice.setTimestretchRatio (c.set);
        EXPECT_EQ (streaming.stretchRatio, c.stored) << c.set;
    }

    options.mode = (int) TimestretchOptions::Mode::Disabled;
    voice.setTimestretchOptions (options);
    EXPECT_FALSE (streaming.stretcher.isEnabled());
}

TEST (MultiMicModulatorSamplerVoice, EveryAvailablePositionPlaysIntoItsOwnChannelPair)
{
    SamplerRig rig (4, 2);
    ASSERT_EQ (rig.sampler->getNumMicPositions(), 2);

    // The second position is the first one inverted: both together cancel out.
    auto sine = SamplerRig::makeSine (60000, period);
    auto inverted = sine;
    // The copy is inverted only after the first signal is complete, so the two files differ in
    // nothing but their sign. Any difference in level, timing or pitch between the positions would
    // leave a remainder in the mix.
    inverted.applyGain (-1.0f);

    auto* sound = rig.addSound ({ rig.writeFile ("close", sine), rig.writeFile ("far", inverted) }, 60);
    rig.setNonRealtime (true);

    auto* voice = dynamic_cast<MultiMicModulatorSamplerVoice*> (rig.sampler->getVoice (0));
    ASSERT_NE (voice, nullptr);
    ASSERT_EQ (voice->getNumMicPositions(), 2);

    const auto both = rig.render (SamplerRig::noteOnAndOff (60, 127, 0), 8192, 512);
    // Silence is the expected result here, so the test first makes sure that a voice is playing:
    // otherwise a note that never started would look like perfect cancellation.
    EXPECT_GT (rig.sampler->getNumActiveVoices(), 0) << "the note plays";
    EXPECT_LT (both.getMagnitude (0, 8192), 1.0e-6f) << "both positions play and mix to the stereo output";

    rig.instrument.prepareToPlay (SamplerRig::sampleRate, 512);
    // Two positions with a stereo pair each make four channels in the voice's buffer.
    EXPECT_EQ (voice->getVoiceBuffer().getNumChannels(), 4);

    // With the inverted position purged nothing cancels the first one any more, and the sine is
    // heard again at the root's pitch.
    sound->setMicPurged (1, true);
    const auto closeOnly = rig.render (SamplerRig::noteOnAndOff (60, 127, 0), 8192, 512);
    const auto hz = testing::measureFrequency (closeOnly.getReadPointer (0, 4096), 4096, SamplerRig::sampleRate);
    EXPECT_NEAR (hz, rootHz, 0.5) << "a purged position stays silent, the other plays";
}

TEST (MultiMicModulatorSamplerVoice, ALowPassEnvelopeFiltersEveryPositionsChannels)
{
    // 11 kHz against a cutoff of about 200 Hz, played by one position while the other is silent.
    const auto high = SamplerRig::makeSine (60000, 4.0);
    juce::AudioBuffer<float> silence (2, high.getNumSamples());
    silence.clear();

    // Only one position carries the tone and the other a silent file of the same length, so a
    // filter that treated just the first channel pair would be caught when the second one plays.
    // Every call builds its own rig, which keeps the filter out of the renders without a table.
    auto levelWith = [&] (int playingPosition, bool withTable)
    {
        SamplerRig rig (4, 2);
        const auto close = rig.writeFile ("close", playingPosition == 0 ? high : silence);
        const auto far = rig.writeFile ("far", playingPosition == 1 ? high : silence);
        auto* sound = rig.addSound ({ close, far }, 60);

        if (withTable)
        {
            sound->setSampleProperty (SampleIds::LowPassTable, flatCurve (0.05f), false);
            sound->applyPropertyValue (SampleIds::LowPassTable, flatCurve (0.05f));
            // A table set on a sound that is already in the sampler does not rely on the sampler
            // noticing it: the filter is asked for explicitly, once the table is in force.
            rig.sampler->createEnvelopeFilterIfNeeded (*sound);
        }

        rig.setNonRealtime (true);
        const auto output = rig.render (SamplerRig::noteOnAndOff (60, 127, 0), 8192, 512);
        return output.getRMSLevel (0, 4096, 4096);
    };

    for (const int position : { 0, 1 })
    {
        const auto open = levelWith (position, false);
        const auto filtered = levelWith (position, true);

        ASSERT_GT (open, 0.05f) << "position " << position;
        EXPECT_LT (filtered, 0.1f * open) << "position " << position;
    }
}

TEST (ModulatorSamplerVoice, PitchModulationPlaysTheSameSamplesAtEveryBlockSizeWithinTheRoundingOfTheBlockAdvance)
{
    constexpr int numSamples = 16384;

    // A fresh sampler for every block size: the LFO runs on from one note to the next.
    auto renderAt = [] (int blockSize, bool modulated)
    {
        SamplerRig rig;
        rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (60000, period)) }, 60);

        if (modulated)
        {
            auto* lfo = new LfoModulator (&rig.instrument, "Pitch LFO", Modulation::PitchMode);
            // The modulator is handed to the pitch chain's handler and not deleted here. Intensity
            // and frequency are set afterwards, when it is part of the chain.
            rig.sampler->getPitchChain()->getHandler()->add (lfo, nullptr);
            lfo->setIntensity (1.0f);
            lfo->setAttribute (LfoModulator::Frequency, 5.0f, dispatch::DispatchType::ignore);
        }

        rig.setNonRealtime (true);
        return rig.render (SamplerRig::noteOnAndOff (60, 127, 0), numSamples, blockSize);
    };

    // Largest absolute difference over both channels. Both buffers must hold at least numSamples
    // samples, which renderAt guarantees by rendering exactly that many.
    auto maxDifference = [] (const juce::AudioSampleBuffer& a, const juce::AudioSampleBuffer& b)
    {
        float d = 0.0f;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
                d = juce::jmax (d, std::abs (a.getSample (c, i) - b.getSample (c, i)));

        return d;
    };

    const auto reference = renderAt (512, true);
    // Shows that the LFO is heard at all. Without modulation to follow, the comparison across
    // block sizes would pass for the wrong reason.
    ASSERT_GT (maxDifference (reference, renderAt (512, false)), 0.1f) << "the LFO moves the pitch";

    // Every sample's step comes from the per-sample values, whatever the split; a block moves
    // the position by the sum of its steps, so only the grouping of that sum depends on the
    // split: a few float steps of the output at most.
    constexpr float bound = 2.0e-7f;

    for (const int blockSize : { 64, 100, 256, 333, 1000, 4096 })
        EXPECT_LE (maxDifference (renderAt (blockSize, true), reference), bound) << "block size " << blockSize;
}

/** A sampler that records the voice resets its voices' loaders report. */
struct ResetRecordingSampler  : public ModulatorSampler
{
    using ModulatorSampler::ModulatorSampler;

    // Notes the voice only when the flag is false, then passes the call on unchanged, so the
    // sampler behaves as it would without the recording.
    void resetVoiceHook (bool flag, int voiceIndex) override
    {
        if (! flag)
            resetVoices.add (voiceIndex);

        ModulatorSampler::resetVoiceHook (flag, voiceIndex);
    }

    // Voice indices in the order of their reports, with repeats kept: a size of one therefore
    // means that the reset was reported exactly once.
    juce::Array<int> resetVoices;
};

TEST (ModulatorSamplerVoice, AVoiceTheDiskCannotFeedEndsSilentlyAndTellsTheSampler)
{
    // The rig builds its sampler through this function, which is what makes the cast back to the
    // recording type further down valid.
    SamplerRig rig (8, 1, [] (MainController* mc, int numVoices) { return new ResetRecordingSampler (mc, "Sampler", numVoices); });
    rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (60000, period)) }, 60, 0, 127, 0, 127, 2048);
    rig.instrument.prepareToPlay (SamplerRig::sampleRate, 512);

    // The loading thread is busy for longer than the preload plays: until the test lets it go.
    auto* pool = rig.instrument.getSampleManager().getGlobalSampleThreadPool();
    // The blocker is added before the note and awaited, so the voice's requests for data queue up
    // behind it. The rig is left in realtime mode, since an offline voice would read for itself
    // and not run dry.
    testing::BlockedSampleJob blocker (10000);
    pool->addJob (&blocker);
    SamplerRig::waitFor ([&] { return blocker.started.load(); });

    juce::AudioSampleBuffer output (2, 16 * 512);
    output.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);

    // The preload of 2048 samples covers four blocks of 512. The sixteen blocks rendered here go
    // far beyond it, and the second half, from block 8 on, must be silent.
    for (int pos = 0; pos < output.getNumSamples(); pos += 512)
    {
        juce::AudioSampleBuffer chunk (output.getArrayOfWritePointers(), 2, pos, 512);
        rig.instrument.processBlock (chunk, midi);
        midi.clear();
    }

    // Asked before the release, when it still means something: had the blocker finished earlier,
    // the voice could have been fed and its silence would have another cause.
    EXPECT_FALSE (blocker.finished.load()) << "the disk was still busy";
    blocker.release();
    EXPECT_GT (output.getMagnitude (0, 1024), 0.05f) << "the preload plays";
    EXPECT_EQ (output.getMagnitude (8 * 512, 8 * 512), 0.0f) << "the voice without data is silent";
    EXPECT_EQ (rig.sampler->getNumActiveVoices(), 0) << "and ends";

    // The loader's report reaches the sampler, which resets the voice's envelopes.
    const auto& resets = static_cast<ResetRecordingSampler*> (rig.sampler)->resetVoices;
    ASSERT_EQ (resets.size(), 1);
    // The sampler may no longer know a most recent voice once it has ended. The single note of a
    // fresh sampler is then expected on voice 0.
    EXPECT_EQ (resets[0], rig.sampler->getMostRecentVoice() != nullptr ? rig.sampler->getMostRecentVoice()->getVoiceIndex() : 0);
}

TEST (ModulatorSamplerVoice, TheLastStartedVoiceShowsItsPositionUntilItEnds)
{
    constexpr int sampleLength = 20000;

    SamplerRig rig;
    rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (sampleLength, period)) }, 60);
    rig.setNonRealtime (true);

    rig.render (SamplerRig::noteOnAndOff (60, 127, 0), 4096, 512);
    // The position is a fraction of the sample's length: 4096 / 20000 = 0.2048. The second render
    // holds a new note for twice the length, so its voice runs out, and the display returns to -1,
    // which stands for no position.
    EXPECT_NEAR (rig.sampler->getPlaybackPosition(), 4096.0 / sampleLength, 1.0e-9);

    rig.render (SamplerRig::noteOnAndOff (60, 127, 0), 2 * sampleLength, 512);
    EXPECT_EQ (rig.sampler->getNumActiveVoices(), 0);
    EXPECT_EQ (rig.sampler->getPlaybackPosition(), -1.0) << "the ended voice cleared the display";
}

TEST (ModulatorSamplerVoice, ThePlaybackPositionFoldsIntoTheLoopWhenAsked)
{
    // wrapped is the position folded into the loop from 1000 to 2000. After 2504 samples: (2504 -
    // 1000) % 1000 = 504, so 1504. After 4000 the remainder is 0, which gives the loop start and
    // not its end. 1600 has not reached the end yet and stays, and without a loop nothing is
    // folded.
    struct Case { bool loop; int rendered; int wrapped; };

    // Lengths on the 8-sample raster, rendered in blocks of 8: the voice is exactly there.
    const Case cases[] = {
        { true, 2504, 1504 },
        { true, 1600, 1600 },
        { true, 4000, 1000 },
        { false, 2504, 2504 },
    };

    for (const auto& c : cases)
    {
        SamplerRig rig;
        auto* sound = rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (20000, period)) }, 60);

        for (const auto& [id, value] : { std::pair (SampleIds::LoopEnabled, c.loop ? 1 : 0), std::pair (SampleIds::LoopEnd, 2000),
                                         std::pair (SampleIds::LoopStart, 1000) })
        {
            sound->setSampleProperty (id, value, false);
            sound->setStreamingProperty (id, sound->getPropertyAsInt (id));
        }

        rig.setNonRealtime (true);
        rig.render (SamplerRig::noteOnAndOff (60, 127, 0), c.rendered, 8);

        auto* voice = static_cast<ModulatorSynthVoice*> (rig.sampler->getVoice (0));
        // The position is only meaningful while the voice plays. Voice 0 is the one to ask, as the
        // note is the first in a fresh sampler.
        ASSERT_FALSE (voice->isInactive()) << c.rendered;
        EXPECT_EQ (voice->getPlaybackPosition (false), c.rendered) << "loop " << c.loop;
        EXPECT_EQ (voice->getPlaybackPosition (true), c.wrapped) << "loop " << c.loop << ", " << c.rendered << " samples";
    }
}

TEST (ModulatorSamplerVoice, TheSampleStartValueGivesTheStartOffset)
{
    // The sign chooses the meaning. From zero up the value is a fraction of the range, held at 1:
    // 0.5 of 200 is 100 and 1.5 gives 200. Below zero it is a number of samples with its sign
    // turned: -50 gives 50, and -300 is held at the range's 200. A range of 0 always gives 0.
    struct Case { float value; int range; int expected; };

    const Case cases[] =
    {
        { 0.5f, 200, 100 }, { 1.5f, 200, 200 }, { 0.0f, 200, 0 },
        { -300.0f, 200, 200 }, { -50.0f, 200, 50 }, { -50.0f, 0, 0 }, { 0.7f, 0, 0 },
        // A modulator's NaN starts at the sample start, and a long range is not rounded
        // through a float's 24 bits.
        { std::numeric_limits<float>::quiet_NaN(), 200, 0 }, { -std::numeric_limits<float>::quiet_NaN(), 200, 0 },
        { std::numeric_limits<float>::infinity(), 200, 200 }, { -std::numeric_limits<float>::infinity(), 200, 200 },
        { 1.0f, 16777217, 16777217 }, { 1.0f, std::numeric_limits<int>::max(), std::numeric_limits<int>::max() },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ModulatorSamplerVoice::getStartOffset (c.value, c.range), c.expected) << c.value << " of " << c.range;
}

TEST (ModulatorSamplerVoice, AGroupStartOffsetBeyondTheSampleStartRangeIsAddedWhole)
{
    // The function returns the part of the group's offset that startOffset did not cover. A value
    // of -100 asks for 100 samples; a range of 70 gave 70, so 30 are missing. The result is no
    // larger than the group's own offset, and added to startOffset it does not pass the limit:
    // with 20 already used and a limit of 10 nothing is added. NaN and negative offsets count as
    // none.
    struct Case { double groupOffset; float value; int range, startOffset, limit, expected; };

    const Case cases[] =
    {
        { 40.0, -40.0f, 0, 0, 8191, 40 },           // no range: the event's offset gave nothing
        { 40.0, -40.0f, 1000, 40, 8191, 0 },        // the range held it
        { 40.0, -100.0f, 70, 70, 8191, 30 },        // a script's 60 and the group's 40, range 70
        { 40.0, 0.5f, 1000, 500, 8191, 40 },        // a sample start chain leaves event offsets out
        { 40.0, -40.0f, 0, 0, 10, 10 },             // no further than the preload reaches
        { 40.0, -40.0f, 0, 20, 10, 0 },
        { 0.0, -40.0f, 0, 0, 8191, 0 },
        { -5.0, 0.0f, 0, 0, 8191, 0 },
        { std::numeric_limits<double>::quiet_NaN(), -40.0f, 0, 0, 8191, 0 },
        { 1.0e300, -1.0e30f, 0, 0, 8191, 8191 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ModulatorSamplerVoice::getMissingGroupStartOffset (c.groupOffset, c.value, c.range, c.startOffset, c.limit), c.expected)
            << c.groupOffset << " " << c.value << " " << c.range;
}

TEST (MultiMicModulatorSamplerVoice, TheVoiceOperationsReachEveryPosition)
{
    SamplerRig rig (2, 3);
    auto* voice = dynamic_cast<MultiMicModulatorSamplerVoice*> (rig.sampler->getVoice (0));
    ASSERT_NE (voice, nullptr);
    ASSERT_EQ (voice->getNumMicPositions(), 3);

    TimestretchOptions options;
    options.mode = (int) TimestretchOptions::Mode::VoiceStart;
    options.tonality = 0.5;
    options.preferredEngine = "another";

    // Everything is called once on the outer voice and then looked up in each position's streaming
    // voice, which would reveal an operation that only reached the first position.
    voice->setNonRealtime (true);
    voice->setTimestretchOptions (options);
    voice->setTimestretchRatio (3.0);
    voice->setStreamingBuffersNeeded (true);
    voice->setStreamBufferSize (12345);

    for (int i = 0; i < 3; ++i)
    {
        auto& v = voice->getStreamingVoice (i);
        EXPECT_TRUE (v.getLoader().isRunningSynchronously()) << i;
        EXPECT_TRUE (v.stretcher.isEnabled()) << i;
        EXPECT_EQ (v.stretcher.getEngineId(), timestretch_holder::getDefaultEngineId()) << "positions ignore the preferred engine " << i;
        EXPECT_EQ (v.tonality, 0.5) << i;
        EXPECT_EQ (v.stretchRatio, 2.0) << i;

        // Buffers are made only once a sound streams; the size asked for must be there then.
        v.getLoader().setStreamingBuffersNeeded (true);
        EXPECT_GE (v.getLoader().getBufferSize(), 12345) << i;
    }

    // NaN cannot be brought into range by comparing, so it needs its own answer: a ratio of 1. The
    // ratio was 2 before, so the 1 cannot be a leftover.
    voice->setTimestretchRatio (std::numeric_limits<double>::quiet_NaN());
    voice->setStreamingBuffersNeeded (false);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (voice->getStreamingVoice (i).stretchRatio, 1.0) << "a NaN ratio stretches nothing " << i;
        EXPECT_EQ (voice->getStreamingVoice (i).getLoader().getBufferSize(), 0) << i;
    }
}

//==============================================================================
TEST (ModulatorSamplerVoice, ALowPassEnvelopeFiltersTheVoiceThroughAsManyStagesAsTheOrderSays)
{
    // 11 kHz against a cutoff of about 200 Hz.
    const auto signal = SamplerRig::makeSine (60000, 4.0);

    auto renderWith = [&] (bool withTable, float order)
    {
        SamplerRig rig;
        const auto file = rig.writeFile ("high", signal);

        // The table is already in the tree when the sound is built, and the test does not ask for
        // the filter itself. Adding the sound to the sampler must be enough to create it.
        auto tree = ModulatorSamplerSound::createSampleTree (60, 0, 127, 0, 127, 1);

        if (withTable)
            tree.setProperty (SampleIds::LowPassTable, flatCurve (0.05f), nullptr);

        ModulatorSamplerSound::MicSounds mics;
        StreamingSamplerSound::Ptr mic (new StreamingSamplerSound (file.getFullPathName(), rig.soundPool));
        // The file is resolved before the preload size is set, since setting the size needs the
        // file's data.
        mic->checkFileReference();
        mic->setPreloadSize (8192);
        mics.add (mic);
        rig.sampler->addSamplerSound (new ModulatorSamplerSound (tree, nullptr, mics));

        EXPECT_EQ (rig.sampler->getEnvelopeFilter() != nullptr, withTable) << "the sound's table brings the filter";
        rig.sampler->setAttribute (ModulatorSampler::LowPassEnvelopeOrder, order, dispatch::DispatchType::ignore);
        rig.setNonRealtime (true);

        const auto output = rig.render (SamplerRig::noteOnAndOff (60, 127, 0), 8192, 512);
        return output.getRMSLevel (0, 4096, 4096);
    };

    // One stage at order 6 and three at order 18. The three-stage render is measured against the
    // one-stage render, not the open one, so an order without effect fails.
    const auto open = renderWith (false, 6.0f);
    const auto oneStage = renderWith (true, 6.0f);
    const auto threeStages = renderWith (true, 18.0f);

    ASSERT_GT (open, 0.05f);
    EXPECT_LT (oneStage, 0.1f * open);
    EXPECT_LT (threeStages, 0.1f * oneStage);
}

TEST (ModulatorSamplerVoice, TheLowPassEnvelopeKeepsItsCutoffWhenTheHostChangesOnlyTheSampleRate)
{
    // 11 kHz against a cutoff of about 200 Hz, as the same stretch of time at each rate.
    const auto signal = SamplerRig::makeSine (60000, 4.0);

    auto levels = [&] (bool withTable)
    {
        SamplerRig rig;
        const auto file = rig.writeFile ("high", signal);
        auto* sound = rig.addSound ({ file }, 60);

        if (withTable)
        {
            sound->setSampleProperty (SampleIds::LowPassTable, flatCurve (0.05f), false);
            sound->applyPropertyValue (SampleIds::LowPassTable, flatCurve (0.05f));
            rig.sampler->createEnvelopeFilterIfNeeded (*sound);
        }

        rig.setNonRealtime (true);
        std::vector<float> result;

        for (const double rate : { 44100.0, 88200.0 })
        {
            // The same block size at both rates.
            rig.instrument.prepareToPlay (rate, 512);
            rig.sampler->resetAllVoices();
            // 1 at 44.1 kHz and 2 at 88.2 kHz. Both the render length and the measured window grow
            // with it, so the same stretch of time is compared.
            const auto scale = (int) (rate / SamplerRig::sampleRate);
            const auto output = rig.instrument.renderInBlocks (SamplerRig::noteOnAndOff (60, 127, 0), 8192 * scale, 512);
            result.push_back (output.getRMSLevel (0, 4096 * scale, 4096 * scale));
        }

        return result;
    };

    const auto open = levels (false);
    const auto filtered = levels (true);
    ASSERT_GT (open[0], 0.05f);
    ASSERT_GT (open[1], 0.05f);

    // Dividing by the unfiltered level at the same rate leaves only the filter's share. A filter
    // still set up for 44.1 kHz would have twice the cutoff at 88.2 kHz and let clearly more
    // through than the 25 percent of tolerance allows.
    const auto at44 = filtered[0] / open[0], at88 = filtered[1] / open[1];
    EXPECT_LT (at44, 0.1f);
    EXPECT_NEAR (at88 / at44, 1.0f, 0.25f) << "damping " << at44 << " at 44.1 kHz, " << at88 << " at 88.2 kHz";
}

} // namespace
} // namespace orvo


namespace orvo
{
TEST (MultiMicModulatorSamplerVoice, RendersSampleIdenticalAtEveryHostBlockSize)
{
    SamplerRig rig (4, 2);
    // Preloads shorter than the render: both positions stream from disk.
    rig.addSound ({ rig.writeFile ("close", SamplerRig::makeSine (60000, 61.7)), rig.writeFile ("far", SamplerRig::makeSine (60000, 37.3)) },
                  60, 0, 127, 0, 127, 4096);
    rig.setNonRealtime (true);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 64), 3001);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 20000);
    midi.addEvent (juce::MidiMessage::noteOff (1, 67), 30008);

    constexpr int numSamples = 40000;
    const auto reference = rig.render (midi, numSamples, 512);
    // Looks late in the render on purpose: by then the first note is released and the second, held
    // until 30008, is far beyond its preload. Sound here proves that streamed data, and not just
    // the preload, is being compared.
    ASSERT_GT (reference.getMagnitude (0, 30000, 1000), 0.1f);

    for (const int blockSize : { 8, 16, 64, 248, 1024, 4096 })
    {
        const auto output = rig.render (midi, numSamples, blockSize);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                ASSERT_EQ (output.getSample (ch, i), reference.getSample (ch, i)) << "block size " << blockSize << ", channel " << ch << ", sample " << i;
    }
}
} // namespace orvo

namespace orvo
{
TEST (MultiMicModulatorSamplerVoice, ASampleThatRunsOutWhileHeldEndsAtTheSameSampleAtEveryHostBlockSize)
{
    // A voice filter with its own envelope rings on after the sample's last sample: the voice
    // must end where the sample did, not where the host's block happens to end. One position
    // plays through the single-position voice, for comparison.
    for (const int numPositions : { 1, 2 })
    {
        SamplerRig rig (4, numPositions);

        auto created = rig.sampler->getEffectChain()->getFactoryType()->createFromType (PolyFilterEffect::getClassType(), "Filter");
        auto* filter = dynamic_cast<PolyFilterEffect*> (created.get());
        // The type is checked before ownership moves to the chain: release gives up the pointer on
        // the next line, and filter goes on pointing at the object the chain now holds.
        ASSERT_NE (filter, nullptr);
        rig.sampler->getEffectChain()->getHandler()->add (created.release(), nullptr);
        filter->getChainSlot (PolyFilterEffect::FrequencyChain)->getChain()->getHandler()
            ->add (new SimpleEnvelope (&rig.instrument, "Env", rig.sampler->getVoiceCount(), Modulation::GainMode), nullptr);
        filter->setAttribute (PolyFilterEffect::Frequency, 2000.0f, dispatch::DispatchType::ignore);
        filter->setAttribute (PolyFilterEffect::Q, 8.0f, dispatch::DispatchType::ignore);

        // 7003 samples, held until 20000: the end lies inside a block at every size below.
        juce::Array<juce::File> files;

        for (int i = 0; i < numPositions; ++i)
            files.add (rig.writeFile ("position" + juce::String (i), SamplerRig::makeSine (7003, 61.7 - 24.4 * i)));

        rig.addSound (files, 60, 0, 127, 0, 127, 4096);
        rig.setNonRealtime (true);

        juce::MidiBuffer midi;
        // At the root key the sample ends 7003 samples after the start. Key 64 reads about 1.26
        // times as fast and ends near 1000 + 5558. Both note-offs come at 20000, so it is the data
        // that ends these voices.
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 1000);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 20000);
        midi.addEvent (juce::MidiMessage::noteOff (1, 64), 20000);

        constexpr int numSamples = 24000;
        const auto reference = rig.render (midi, numSamples, 512);
        ASSERT_GT (reference.getMagnitude (0, 4000, 1000), 0.05f);

        for (const int blockSize : { 1, 13, 64, 512, 1300, 4096 })
        {
            const auto output = rig.render (midi, numSamples, blockSize);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < numSamples; ++i)
                    ASSERT_EQ (output.getSample (ch, i), reference.getSample (ch, i))
                        << numPositions << " positions, block size " << blockSize << ", channel " << ch << ", sample " << i;
        }
    }
}
} // namespace orvo

namespace orvo
{
TEST (ModulatorSamplerVoice, OfflineALazyLoadedSoundPlaysAtOnceAndTheSameAtEveryHostBlockSize)
{
    auto renderLazily = [] (int blockSize, bool lazy, int numPositions = 1)
    {
        SamplerRig rig (8, numPositions);
        juce::Array<juce::File> files;

        for (int i = 0; i < numPositions; ++i)
            files.add (rig.writeFile ("sine" + juce::String (i), SamplerRig::makeSine (60000, 61.7 + i)));

        // The reference is preloaded in the usual way and the lazy sound starts with nothing in
        // memory. Equal output therefore shows that loading at the note-on costs no samples and
        // changes none.
        rig.addSound (files, 60, 0, 127, 0, 127, lazy ? 0 : 8192);

        if (lazy)
        {
            rig.sampler->setLazyLoad (true, false);
            rig.forEachVoice ([] (ModulatorSamplerVoice& v) { v.setPlayFromPurgeEnabled (true); });
        }

        rig.setNonRealtime (true);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 64), 3000);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 20000);
        return rig.render (midi, 30000, blockSize);
    };

    for (const int numPositions : { 1, 2 })
    {
        const auto reference = renderLazily (512, false, numPositions);
        // The reference has to sound in its very first 512 samples. As the lazy output must equal
        // it exactly, a late start by even one block would be found.
        ASSERT_GT (reference.getMagnitude (0, 0, 512), 0.1f);

        for (const int blockSize : { 8, 64, 512, 4096 })
        {
            const auto output = renderLazily (blockSize, true, numPositions);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < output.getNumSamples(); ++i)
                    ASSERT_EQ (output.getSample (ch, i), reference.getSample (ch, i))
                        << numPositions << " positions, block size " << blockSize << ", channel " << ch << ", sample " << i;
        }
    }
}
} // namespace orvo

namespace orvo
{
TEST (ModulatorSamplerVoice, AGlobalPitchFactorThatIsNotAPositiveNumberPlaysAsOne)
{
    for (const int numPositions : { 1, 2 })
    {
        SamplerRig rig (4, numPositions);
        const auto file = rig.writeFile ("sine", SamplerRig::makeSine (60000, period));
        rig.addSound (numPositions == 1 ? juce::Array<juce::File> { file } : juce::Array<juce::File> { file, file }, 60, 0, 127, 0, 127, 4096);
        rig.setNonRealtime (true);

        // The factor belongs to the main controller and stays until it is changed, so it is set
        // back to one after the last case.
        auto* mc = rig.sampler->getMainController();
        mc->setGlobalPitchFactor (1.0);
        // Key 72 is used so that the note has a rate of its own, 2: a bad factor must be replaced
        // by one, leaving the key's pitch in place, and must not reset the whole rate.
        const auto reference = rig.render (SamplerRig::noteOnAndOff (72, 127, 0), 8192, 512);
        ASSERT_GT (reference.getMagnitude (0, 8192), 0.1f);

        for (const double factor : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -1.0, 0.0 })
        {
            mc->setGlobalPitchFactor (factor);
            const auto output = rig.render (SamplerRig::noteOnAndOff (72, 127, 0), 8192, 512);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < output.getNumSamples(); ++i)
                    ASSERT_EQ (output.getSample (ch, i), reference.getSample (ch, i)) << factor << ", positions " << numPositions << ", channel " << ch << ", sample " << i;
        }

        mc->setGlobalPitchFactor (1.0);
    }
}
} // namespace orvo

namespace orvo
{
TEST (ModulatorSamplerVoice, APitchModulationOfNaNPlaysTheNoteAtItsOwnPitch)
{
    auto renderWith = [] (bool modulated)
    {
        SamplerRig rig;
        rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (60000, period)) }, 60, 0, 127, 0, 127, 4096);

        if (modulated)
        {
            auto* lfo = new LfoModulator (&rig.instrument, "Pitch LFO", Modulation::PitchMode);
            rig.sampler->getPitchChain()->getHandler()->add (lfo, nullptr);
            // The intensity makes the modulation values themselves NaN. If they reached the read
            // position, the voice would lose its place for the rest of the note, as NaN stays NaN
            // in every sum.
            lfo->setIntensity (std::numeric_limits<float>::quiet_NaN());
            lfo->setAttribute (LfoModulator::Frequency, 5.0f, dispatch::DispatchType::ignore);
        }

        rig.setNonRealtime (true);
        return rig.render (SamplerRig::noteOnAndOff (67, 127, 0), 8192, 512);
    };

    const auto reference = renderWith (false);
    const auto output = renderWith (true);
    ASSERT_GT (reference.getMagnitude (0, 8192), 0.1f);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), reference.getSample (ch, i)) << "channel " << ch << ", sample " << i;
}
} // namespace orvo

namespace orvo
{
/** The sampler queues the lines of its next voices while one renders, and that voice's
    interpolation fetches them: only a hint. Many voices at many pitches, stolen, ending inside
    blocks, with one and with three positions, held and modulated, render the same samples
    with the sampler's queue as with the voices' fetches switched off.
*/
TEST (ModulatorSamplerVoice, TheVoicesFetchesFromTheSamplersQueueChangeNoSample)
{
    struct Case { const char* name; int numPositions; bool pitchModulated; };
    const Case cases[] = { { "one position", 1, false }, { "three positions", 3, false }, { "pitch modulated", 1, true } };

    // 24 notes over 16 voices: the oldest are stolen; the high ones run out of sample inside
    // a block.
    juce::MidiBuffer midi;

    for (int i = 0; i < 24; ++i)
    {
        // Steps of 37 modulo 61 scatter the keys over 36 to 96 without a repeat among the 24
        // notes: 36, 73, 49 and so on. The starts are 419 samples apart, the last at 9642, while
        // the first note-off comes at 9000, so more notes are held than there are voices.
        const auto note = 36 + (i * 37) % 61;
        midi.addEvent (juce::MidiMessage::noteOn (1 + i % 4, note, (juce::uint8) (40 + i * 3)), 5 + 419 * i);
        midi.addEvent (juce::MidiMessage::noteOff (1 + i % 4, note), 9000 + 811 * i);
    }

    constexpr int numSamples = 40000;

    auto render = [&] (const Case& c, int blockSize, bool voicesFetch)
    {
        SamplerRig rig (16, c.numPositions);
        juce::Array<juce::File> files;

        for (int i = 0; i < c.numPositions; ++i)
            files.add (rig.writeFile ("sine" + juce::String (i), SamplerRig::makeSine (30000, 61.7 + 13.1 * i)));

        rig.addSound (files, 60, 0, 127, 0, 127, 4096);

        if (c.pitchModulated)
        {
            auto* lfo = new LfoModulator (&rig.instrument, "Pitch LFO", Modulation::PitchMode);
            rig.sampler->getPitchChain()->getHandler()->add (lfo, nullptr);
            lfo->setAttribute (LfoModulator::Frequency, 7.0f, dispatch::DispatchType::ignore);
        }

        rig.setNonRealtime (true);

        if (! voicesFetch)
        {
            rig.forEachVoice ([] (ModulatorSamplerVoice& v)
            {
                // With no queue set, a voice has nothing to fetch from. A voice with several
                // positions has a streaming voice for each, and every one of them must be cut off,
                // or the comparison would still include fetches.
                v.getStreamingVoice().setPrefetchQueue (nullptr);

                if (auto* multi = dynamic_cast<MultiMicModulatorSamplerVoice*> (&v))
                    for (int p = 0; p < multi->getNumMicPositions(); ++p)
                        multi->getStreamingVoice (p).setPrefetchQueue (nullptr);
            });
        }

        return rig.render (midi, numSamples, blockSize);
    };

    for (const auto& c : cases)
    {
        for (const int blockSize : { 8, 64, 248, 4096 })
        {
            const auto withQueue = render (c, blockSize, true);
            const auto withoutQueue = render (c, blockSize, false);
            ASSERT_GT (withQueue.getMagnitude (0, numSamples), 0.1f) << c.name;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < numSamples; ++i)
                    ASSERT_EQ (std::memcmp (withQueue.getReadPointer (ch, i), withoutQueue.getReadPointer (ch, i), sizeof (float)), 0)
                        << c.name << ", block size " << blockSize << ", channel " << ch << ", sample " << i;
        }
    }
}
} // namespace orvo

namespace orvo
{
/** The lines queued for the next voices point into voices and sounds that may be reset, stolen
    or freed before a later block: none of them outlives the voice that rendered while they
    waited. After every block, with voices started, stolen, killed by an all-notes-off and
    ending inside blocks, the sampler's queue is empty.
*/
TEST (ModulatorSamplerVoice, NoQueuedPrefetchOutlivesTheBlockThatQueuedIt)
{
    for (const int numPositions : { 1, 2 })
    {
        SamplerRig rig (12, numPositions);
        juce::Array<juce::File> files;

        for (int i = 0; i < numPositions; ++i)
            files.add (rig.writeFile ("short" + juce::String (i), SamplerRig::makeSine (6000, period)));

        rig.addSound (files, 60, 0, 127, 0, 127, 2048);

        // The reads on this thread: every note plays as long as its sample, whatever the disk.
        rig.setNonRealtime (true);

        for (const int blockSize : { 13, 512, 4096 })
        {
            rig.instrument.prepareToPlay (SamplerRig::sampleRate, blockSize);
            rig.sampler->resetAllVoices();

            juce::AudioSampleBuffer block (2, blockSize);
            juce::MidiBuffer midi;
            int numBlocksWithVoices = 0;

            // Sixty notes-on per twelve blocks and no note-offs: voices end by running out of
            // their 6000 samples, by being taken over or through the all-notes-off in the middle
            // of a block.
            for (int b = 0; b < 60; ++b)
            {
                // Five notes a block over twelve voices; every tenth block ends them all.
                for (int i = 0; i < 5; ++i)
                    midi.addEvent (juce::MidiMessage::noteOn (1 + i, 48 + (b * 5 + i) % 40, (juce::uint8) 100), (i * 3) % blockSize);

                if (b % 10 == 9)
                    midi.addEvent (juce::MidiMessage::allNotesOff (1), blockSize / 2);

                block.clear();
                rig.instrument.processBlock (block, midi);
                midi.clear();

                numBlocksWithVoices += rig.sampler->getNumActiveVoices() > 0 ? 1 : 0;
                // Asked after each block and not just at the end, because a leftover line may be
                // consumed by the next block and so go unseen. The count of blocks with voices
                // shows that there was something to queue.
                ASSERT_TRUE (rig.sampler->getPrefetchQueue().isEmpty()) << numPositions << " positions, blocks of " << blockSize << ", block " << b;
            }

            EXPECT_GT (numBlocksWithVoices, 20) << numPositions << " positions, blocks of " << blockSize;
        }
    }
}
TEST (ModulatorSamplerVoice, TheLastStartedVoiceTellsWhereItStartedInsideTheStartModulation)
{
    struct Case { const char* what; bool withModulator; int velocity; double expected; };

    // Without a sample-start modulator every voice starts at the range's beginning; with a
    // velocity modulator velocity 64 starts at 64 / 127 of it.
    const Case cases[] = { { "no modulator", false, 64, 0.0 }, { "velocity modulator", true, 64, 64.0 / 127.0 } };

    for (const auto& c : cases)
    {
        SamplerRig rig;
        auto* sound = rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (20000, period)) }, 60);
        sound->setSampleProperty (SampleIds::SampleStartMod, 4000, false);
        // The range of 4000 samples is given to both the property and the streaming side; the
        // expected value is a fraction of that range, not a number of samples.
        sound->setStreamingProperty (SampleIds::SampleStartMod, 4000);
        rig.setNonRealtime (true);

        if (c.withModulator)
            rig.sampler->getSampleStartChain()->getHandler()->add (new VelocityModulator (&rig.instrument, "Velocity", 8, Modulation::GainMode), nullptr);

        // Before any voice has started the offset is -1, which differs from 0, a start at the
        // beginning of the range.
        EXPECT_EQ (rig.sampler->getSampleStartOffset(), -1.0) << c.what;

        rig.render (SamplerRig::noteOnAndOff (60, c.velocity, 0), 1024, 512);
        EXPECT_NEAR (rig.sampler->getSampleStartOffset(), c.expected, 0.01) << c.what;
    }
}

TEST (ModulatorSamplerVoice, ANonFiniteSampleStartOffsetCountsAsTheStartOfTheRange)
{
    // A modulator may give a value that is not a number: jlimit lets it through, and the
    // waveform would place its marker at width * NaN.
    SamplerRig rig;

    for (const auto v : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity() })
    {
        // Set to 0.5 first, so that the 0 read afterwards shows that the bad value was replaced
        // and not simply ignored.
        rig.sampler->setSampleStartOffset (0.5);
        rig.sampler->setSampleStartOffset (v);
        EXPECT_EQ (rig.sampler->getSampleStartOffset(), 0.0) << v;
    }

    rig.sampler->setSampleStartOffset (0.25);
    EXPECT_EQ (rig.sampler->getSampleStartOffset(), 0.25);
}

} // namespace orvo
