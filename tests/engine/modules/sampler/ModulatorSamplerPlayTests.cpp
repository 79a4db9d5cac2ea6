/*
 * Plays MIDI notes through a sampler and checks the audio, the voices and the sample preloads that
 * result. A SamplerRig writes generated files, maps them to sounds and renders a MIDI buffer in
 * blocks of a given size. The tests then compare the returned buffer with a reference render, or
 * read the state which the render left in the sampler, such as its active voices. Changes to
 * loading, purging or the voice amount finish later than the call that asks for them, so these
 * tests wait for the result before they check it. Audio is mostly judged as a ratio or a sum of
 * renders, which keeps the checks independent of the absolute output level.
 */
#include "engine/modules/filters/PolyFilterEffect.h"
#include "engine/modules/modulators/LfoModulator.h"
#include "engine/modules/modulators/SimpleEnvelope.h"
#include "engine/modules/synths/SineSynth.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/effects/EffectProcessorChainFactoryType.h"
#include "engine/processors/modulators/Modulation.h"
#include "tests/engine/modules/sampler/support/SamplerRig.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

using testing::SamplerRig;

/** Voices that still sound at their full level: neither released nor fading out. */
int countHeldVoices (ModulatorSampler& s)
{
    // The active list also holds voices in their release or kill fade, so its size alone would
    // count notes that are already on their way out.
    int n = 0;
    auto& active = s.getActiveVoices();

    for (int i = 0; i < active.size(); ++i)
        if (! active[i]->isReleased() && ! active[i]->isBeingKilled())
            ++n;

    return n;
}

// The test framework builds a new fixture for each TEST_F, so an attribute, modulator or table
// point set in one test does not reach the next. Within one test the rig is shared by all passes
// of a loop, and there each pass has to set what it depends on.
struct ModulatorSamplerPlaying  : public ::testing::Test
{
    ModulatorSamplerPlaying()
    {
        // One second of sample at 44.1 kHz is longer than the renders of this fixture, so at its
        // root note 60 a voice stops because of the behaviour under test and not because its
        // sample has run out.
        rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (44100, 100.0)) }, 60);
        rig.setNonRealtime (true);
    }

    SamplerRig rig;
};

} // namespace

//==============================================================================
TEST (ModulatorSamplerVoiceCount, EveryVoiceCountPlaysANote)
{
    // A single voice is the edge case; 2 and 8 show that the result does not depend on the number
    // of voices.
    for (const int numVoices : { 1, 2, 8 })
    {
        SamplerRig rig (numVoices);
        rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (44100, 100.0)) }, 60);
        rig.setNonRealtime (true);

        const auto played = rig.render (SamplerRig::noteOnAndOff (60, 100, 0), 2048, 512);
        EXPECT_GT (played.getMagnitude (0, 0, 2048), 0.1f) << numVoices << " voices";
        // The 2048 rendered samples are a small part of the 44100 in the file, so the one voice
        // must still be counted when the render ends.
        EXPECT_EQ (rig.sampler->getNumActiveVoices(), 1) << numVoices << " voices";
    }
}

/** The voices render into one buffer one after another: each mixes only its own samples,
    also a voice that starts inside a block or reaches its sample's end there, so that notes
    played together sum to the notes played alone.
*/
TEST (ModulatorSamplerVoiceBuffer, NotesPlayedTogetherSumToTheNotesPlayedAlone)
{
    // The two sounds split the keyboard at key 60, so that each test note can reach just one of
    // them: note 50 plays "low" from root 48, note 75 plays "high" from root 72.
    SamplerRig rig (8);
    rig.addSound ({ rig.writeFile ("low", SamplerRig::makeSine (44100, 110.0)) }, 48, 0, 59);
    // This file is short so that its end falls inside the render. Note 75 is three semitones above
    // the root and reads about 1.19 times as fast: 8000 samples last about 6727, and a start at
    // 333 ends near 7060, before the note off at 7900 and in the middle of a block for both block
    // sizes.
    rig.addSound ({ rig.writeFile ("high", SamplerRig::makeSine (8000, 1250.0)) }, 72, 60, 127);
    rig.setNonRealtime (true);

    auto noteAt = [] (int note, int on, int off)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), on);
        midi.addEvent (juce::MidiMessage::noteOff (1, note), off);
        return midi;
    };

    constexpr int numSamples = 8192;

    // The start at 333 lies inside a block for both sizes: in the first block of 512, and 33
    // samples into the fourth block of 100.
    for (const int blockSize : { 100, 512 })
    {
        const auto low = rig.render (noteAt (50, 0, 6000), numSamples, blockSize);
        const auto high = rig.render (noteAt (75, 333, 7900), numSamples, blockSize);

        auto both = noteAt (50, 0, 6000);
        // A length of -1 takes the events up to the end of the source buffer, and the offset of 0
        // keeps their positions, so the notes start exactly where they did alone.
        both.addEvents (noteAt (75, 333, 7900), 0, -1, 0);
        const auto together = rig.render (both, numSamples, blockSize);

        // If the high note were silent, the sum below would hold without testing the mix of two
        // voices.
        ASSERT_GT (high.getMagnitude (0, 333, 500), 0.01f);

        // The tolerance leaves room for the rounding of float sums. The assertion ends the test at
        // the first sample that differs, which keeps a broken mix from reporting thousands of
        // failures.
        for (int c = 0; c < together.getNumChannels(); ++c)
            for (int i = 0; i < numSamples; ++i)
                ASSERT_NEAR (together.getSample (c, i), low.getSample (c, i) + high.getSample (c, i), 1.0e-5f)
                    << "channel " << c << ", sample " << i << ", blocks of " << blockSize;
    }
}

/** A voice whose sample ends inside a block writes silence for the rest of it: the shared
    buffer there still holds the block another voice rendered just before (or the one before
    that), which must not be mixed a second time. Both orders of the two voices, and the
    short voice's end at several places in the block.
*/
TEST (ModulatorSamplerVoiceBuffer, AVoiceWhoseSampleEndsInsideABlockMixesNothingOfAnotherVoice)
{
    SamplerRig rig (8);
    rig.addSound ({ rig.writeFile ("held", SamplerRig::makeSine (44100, 97.0)) }, 48, 0, 59);
    // Played at its root, this sample gives exactly as many output samples as the file has, which
    // makes the end of the voice predictable to the sample.
    rig.addSound ({ rig.writeFile ("short", SamplerRig::makeSine (3001, 13.0)) }, 72, 60, 127);
    rig.setNonRealtime (true);

    // Both notes are the roots of their sounds, so neither is pitched. shortLength has to stay
    // equal to the length given to makeSine above, because the end of the short voice is computed
    // from it.
    constexpr int numSamples = 8192, heldNote = 48, shortNote = 72, shortLength = 3001;

    auto noteOn = [] (juce::MidiBuffer& midi, int note, int position)
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), position);
    };

    // Notes start on multiples of 8, where the sampler starts its voices.
    const struct { int heldStart, shortStart, blockSize; } cases[] = {
        { 0,   336, 512 },     // the held voice takes the first voice and renders first
        { 704, 0,   512 },     // the short voice renders first, after the previous block's last voice
        { 0,   8,   100 },
        { 0,   40,  4096 },
    };

    for (const auto& c : cases)
    {
        juce::MidiBuffer heldMidi, shortMidi, bothMidi;
        noteOn (heldMidi, heldNote, c.heldStart);
        noteOn (shortMidi, shortNote, c.shortStart);
        // The held note is added first in each row; the start positions alone decide which of the
        // two voices begins first.
        noteOn (bothMidi, heldNote, c.heldStart);
        noteOn (bothMidi, shortNote, c.shortStart);

        const auto held = rig.render (heldMidi, numSamples, c.blockSize);
        const auto alone = rig.render (shortMidi, numSamples, c.blockSize);
        const auto together = rig.render (bothMidi, numSamples, c.blockSize);

        const auto shortEnd = c.shortStart + shortLength;
        ASSERT_GT (alone.getMagnitude (0, c.shortStart, 500), 0.1f);
        // The held voice has to sound after the short one's end. Otherwise there would be nothing
        // in the shared buffer that could be mixed twice.
        ASSERT_GT (held.getMagnitude (0, shortEnd, numSamples - shortEnd), 0.1f);
        // An exact zero is expected, without a tolerance: after its last sample the voice has to
        // write silence and not just something quiet.
        EXPECT_EQ (alone.getMagnitude (0, shortEnd, numSamples - shortEnd), 0.0f) << "blocks of " << c.blockSize;

        for (int ch = 0; ch < together.getNumChannels(); ++ch)
            for (int i = 0; i < numSamples; ++i)
                ASSERT_NEAR (together.getSample (ch, i), held.getSample (ch, i) + alone.getSample (ch, i), 1.0e-5f)
                    << "channel " << ch << ", sample " << i << ", blocks of " << c.blockSize << ", short note at " << c.shortStart;
    }
}

/** A filter of each voice's own (its cutoff follows the voice's envelope) filters only that
    voice's block in the shared buffer, also after a larger block size grew the buffer.
*/
TEST (ModulatorSamplerVoiceBuffer, EachVoiceFilterSeesOnlyItsVoice)
{
    SamplerRig rig (8);
    // Neither sample ends within the 8192 rendered samples: note 50 reads its 44100 samples about
    // 1.12 times as fast as the root, note 75 about 1.19 times. The filters are thus the only
    // thing under test here.
    rig.addSound ({ rig.writeFile ("low", SamplerRig::makeSine (44100, 61.0)) }, 48, 0, 59);
    rig.addSound ({ rig.writeFile ("high", SamplerRig::makeSine (44100, 7.0)) }, 72, 60, 127);
    rig.setNonRealtime (true);

    // The effect comes from the chain's own factory. Until release() below, the smart pointer
    // still owns it, so a failed cast ends the test without leaking it.
    auto created = rig.sampler->getEffectChain()->getFactoryType()->createFromType (PolyFilterEffect::getClassType(), "Filter");
    auto* filter = dynamic_cast<PolyFilterEffect*> (created.get());
    ASSERT_NE (filter, nullptr);
    // Ownership passes to the chain's handler here. The raw filter pointer is used further on, so
    // it has to be taken before this line.
    rig.sampler->getEffectChain()->getHandler()->add (created.release(), nullptr);
    filter->setAttribute (PolyFilterEffect::Frequency, 2000.0f, dispatch::DispatchType::ignore);
    // The envelope on the frequency chain is what gives each voice a cutoff of its own. It is
    // created with the sampler's voice count, so that there is a state for every voice that may
    // start.
    filter->getChainSlot (PolyFilterEffect::FrequencyChain)->getChain()->getHandler()->add (
        new SimpleEnvelope (&rig.instrument, "Env", rig.sampler->getVoiceCount(), Modulation::GainMode), nullptr);

    auto noteAt = [] (int note, int on)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), on);
        return midi;
    };

    constexpr int numSamples = 8192;

    // The larger sizes come last: each one grows the buffer the voices share.
    for (const int blockSize : { 100, 512, 2048, 4096 })
    {
        const auto low = rig.render (noteAt (50, 0), numSamples, blockSize);
        // The second note starts at 1000, when the first has been sounding for a while, so the two
        // envelopes are at different stages and a filter state shared by the voices would show in
        // the sum.
        const auto high = rig.render (noteAt (75, 1000), numSamples, blockSize);

        auto both = noteAt (50, 0);
        both.addEvents (noteAt (75, 1000), 0, -1, 0);
        const auto together = rig.render (both, numSamples, blockSize);

        // Both notes must be audible over the stretch in which they overlap; a silent one would
        // make the comparison trivial.
        ASSERT_GT (high.getMagnitude (0, 1000, numSamples - 1000), 0.01f);
        ASSERT_GT (low.getMagnitude (0, 1000, numSamples - 1000), 0.01f);

        for (int c = 0; c < together.getNumChannels(); ++c)
            for (int i = 0; i < numSamples; ++i)
                ASSERT_NEAR (together.getSample (c, i), low.getSample (c, i) + high.getSample (c, i), 1.0e-5f)
                    << "channel " << c << ", sample " << i << ", blocks of " << blockSize;
    }
}

TEST_F (ModulatorSamplerPlaying, RepeatedNotesFollowTheRepeatMode)
{
    // Four equal notes follow each other without a note off. The expected counts leave one voice
    // for the two modes that end the older note, all four if nothing is done, and the newest two
    // if the second oldest is killed.
    const struct { ModulatorSampler::RepeatMode mode; int heldVoices; } cases[] =
    {
        { ModulatorSampler::RepeatMode::KillNote,             1 },
        { ModulatorSampler::RepeatMode::NoteOff,              1 },
        { ModulatorSampler::RepeatMode::DoNothing,            4 },
        { ModulatorSampler::RepeatMode::KillSecondOldestNote, 2 },
    };

    juce::MidiBuffer midi;

    // The notes start at 0, 1024, 2048 and 3072, far enough apart that each one meets voices which
    // are already playing.
    for (int i = 0; i < 4; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), i * 1024);

    for (const auto& c : cases)
    {
        rig.sampler->setAttribute (ModulatorSampler::SamplerRepeatMode, (float) c.mode, dispatch::DispatchType::ignore);

        // 4 notes and then 50 ms, longer than the kill fade.
        rig.render (midi, 4 * 1024 + 2205, 256);
        EXPECT_EQ (countHeldVoices (*rig.sampler), c.heldVoices) << "repeat mode " << (int) c.mode;
    }
}

TEST_F (ModulatorSamplerPlaying, KillingTheSecondOldestNoteKeepsTheMostRecentOlderVoice)
{
    // The same four notes as in the test above, but here it matters which two voices remain and
    // not just how many.
    rig.sampler->setAttribute (ModulatorSampler::SamplerRepeatMode, 3.0f, dispatch::DispatchType::ignore);

    juce::MidiBuffer midi;

    // Velocities 20 to 23 number the notes in the order in which they start.
    for (int i = 0; i < 4; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) (20 + i)), i * 1024);

    rig.render (midi, 4 * 1024 + 2205, 256);

    // The velocities tell the notes apart: the third and the fourth play on.
    std::set<int> velocities;
    auto& active = rig.sampler->getActiveVoices();

    // A killed voice can still be in the active list, so it is skipped. The notes get no note off,
    // which is why the released state need not be asked for.
    for (int i = 0; i < active.size(); ++i)
        if (! active[i]->isBeingKilled())
            velocities.insert (active[i]->getCurrentOrvoEvent().getVelocity());

    EXPECT_EQ (velocities, (std::set<int> { 22, 23 }));
}

TEST_F (ModulatorSamplerPlaying, AOneShotNoteIgnoresItsNoteOff)
{
    // The pass with one shot off is the control: there the note off at 512 does release the voice,
    // so the count of 1 in the other pass comes from the attribute.
    for (const auto oneShot : { false, true })
    {
        rig.sampler->setAttribute (ModulatorSampler::OneShot, oneShot ? 1.0f : 0.0f, dispatch::DispatchType::ignore);
        rig.render (SamplerRig::noteOnAndOff (60, 100, 512), 2048, 256);

        EXPECT_EQ (countHeldVoices (*rig.sampler), oneShot ? 1 : 0) << "one shot " << oneShot;
    }
}

TEST_F (ModulatorSamplerPlaying, TheHostsPanicReleasesOrCutsEveryVoice)
{
    // All Notes Off (123) releases the voices; All Sound Off (120) cuts them, one-shot
    // and held by the pedal included.
    const struct { int controller; bool oneShot; bool pedal; } cases[] =
    {
        { 123, false, false }, { 123, false, true }, { 123, true, false },
        { 120, false, false }, { 120, false, true }, { 120, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("CC " + juce::String (c.controller) + (c.oneShot ? " one shot" : "") + (c.pedal ? " pedal" : ""));
        rig.sampler->setAttribute (ModulatorSampler::OneShot, c.oneShot ? 1.0f : 0.0f, dispatch::DispatchType::ignore);

        juce::MidiBuffer midi;

        // The pedal event is added before the notes. A MidiBuffer keeps events of equal position
        // in the order they were added, so the pedal is down when the notes start.
        if (c.pedal)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);

        for (int note : { 60, 64, 67 })
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

        // Position 2048 is the first sample of the fifth block of 512, which leaves the four
        // blocks before it for the check that the notes sound.
        midi.addEvent (juce::MidiMessage::controllerEvent (1, c.controller, 0), 2048);

        const auto played = rig.render (midi, 16384, 512);

        EXPECT_GT (played.getMagnitude (0, 1024, 1024), 0.1f) << "the notes sound before the panic";
        // Holds for one-shot notes under controller 123 too: unlike a plain note off, All Notes
        // Off does release them.
        EXPECT_EQ (countHeldVoices (*rig.sampler), 0);
        // The last 4096 samples begin 10240 samples after the panic, which leaves a released voice
        // time to fade out completely.
        EXPECT_EQ (played.getMagnitude (0, 12288, 4096), 0.0f) << "silent after it";

        // Only controller 120 promises that the voices are gone. After 123 they are released, and
        // their number at the end of the render is not checked.
        if (c.controller == 120)
        {
            EXPECT_EQ (rig.sampler->getActiveVoices().size(), 0) << "the cut voices are gone";
        }
    }
}

TEST_F (ModulatorSamplerPlaying, TheHostsPanicOnEveryChannelStopsEveryGenerator)
{
    // A host's panic comes on each of the 16 channels, here in the block in which the notes
    // start (on two channels), with the pedal down; a sine generator plays beside the sampler.
    auto* sine = new SineSynth (&rig.instrument, "Sine", 8);
    rig.instrument.getMainSynthChain()->getHandler()->add (sine, nullptr);

    for (const int controller : { 123, 120 })
    {
        SCOPED_TRACE ("CC " + juce::String (controller));

        juce::MidiBuffer midi;
        // Both channels that play a note get their own pedal event, since a controller message
        // applies to a single channel.
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (2, 64, 127), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        midi.addEvent (juce::MidiMessage::noteOn (2, 64, (juce::uint8) 100), 100);

        // MIDI channels count from 1 to 16 in JUCE. Position 300 is still inside the first block
        // of 512, after both note starts at 0 and 100.
        for (int channel = 1; channel <= 16; ++channel)
            midi.addEvent (juce::MidiMessage::controllerEvent (channel, controller, 0), 300);

        const auto played = rig.render (midi, 32768, 512);

        // The window from 100 to 299 lies exactly between the second note's start and the panic.
        EXPECT_GT (played.getMagnitude (0, 100, 200), 0.05f) << "the notes sound before the panic";
        EXPECT_EQ (played.getMagnitude (0, 24576, 8192), 0.0f) << "silent after it";
        // The counts have to reach zero for 123 as well: its release tails must have ended, and
        // their voices been freed, by the end of the 32768 samples.
        EXPECT_EQ (rig.sampler->getNumActiveVoices(), 0);
        EXPECT_EQ (sine->getNumActiveVoices(), 0);
    }

    // The loop above was the last to read the pointer; it must not be used after this call.
    rig.instrument.getMainSynthChain()->getHandler()->remove (sine);
}

TEST_F (ModulatorSamplerPlaying, APurgedSamplerRendersSilenceAndCountsNoVoices)
{
    // The render before the purge proves that the sound is audible, so the silence further down
    // can only come from the purge.
    const auto playing = rig.render (SamplerRig::noteOnAndOff (60, 100, 0), 2048, 512);
    ASSERT_GT (playing.getMagnitude (0, 0, 2048), 0.1f);

    rig.sampler->setAttribute (ModulatorSampler::Purged, 1.0f, dispatch::DispatchType::ignore);
    // Setting the attribute only starts the purge. Rendering before isPurged() turns true could
    // still catch the sampler playing.
    ASSERT_TRUE (SamplerRig::waitFor ([this] { return rig.sampler->isPurged(); }));

    const auto purged = rig.render (SamplerRig::noteOnAndOff (60, 100, 0), 2048, 512);
    EXPECT_EQ (purged.getMagnitude (0, 0, 2048), 0.0f);
    EXPECT_EQ (rig.sampler->getNumActiveVoices(), 0);
}

TEST_F (ModulatorSamplerPlaying, HeldKeysShowTheirVelocityUntilReleased)
{
    juce::MidiBuffer midi;
    // Both keys go down and one comes up within a single block. Key 64 therefore still shows its
    // 90 after the render, while 62 is back at 0.
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 70), 10);
    midi.addEvent (juce::MidiMessage::noteOff (1, 62), 300);

    rig.render (midi, 512, 512);

    EXPECT_EQ (rig.sampler->getHeldKeyVelocity (64), 90);
    EXPECT_EQ (rig.sampler->getHeldKeyVelocity (62), 0);
    // MIDI notes end at 127, so a number beyond them must read as 0 instead of indexing past the
    // keys.
    EXPECT_EQ (rig.sampler->getHeldKeyVelocity (200), 0);
}

TEST_F (ModulatorSamplerPlaying, EachMicPositionCountsAsAVoiceWhileEnabled)
{
    // The fixture's own rig stays idle in this test, which needs a sampler of two positions. The
    // list given to addSound holds one file for each position, here the same one twice.
    SamplerRig twoMics (8, 2);
    const auto file = twoMics.writeFile ("sine", SamplerRig::makeSine (44100, 100.0));
    twoMics.addSound ({ file, file }, 60);
    twoMics.setNonRealtime (true);

    juce::MidiBuffer midi;

    for (int note : { 60, 62, 64 })
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

    twoMics.render (midi, 1024, 512);
    // Three notes at two positions count as 6, even though the sampler was built with 8 voices and
    // only three of them play.
    EXPECT_EQ (twoMics.sampler->getNumActiveVoices(), 6);

    twoMics.sampler->setMicEnabled (1, false);
    // The count follows the switch at once, with no render in between: the same three notes now
    // count once each.
    EXPECT_EQ (twoMics.sampler->getNumActiveVoices(), 3);
}

TEST (ModulatorSamplerMicPositions, ADisabledPositionUnloadsItsSamplesInEverySound)
{
    SamplerRig rig (4, 2);
    const auto close = rig.writeFile ("close", SamplerRig::makeSine (44100, 100.0));
    const auto room = rig.writeFile ("room", SamplerRig::makeSine (44100, 50.0));
    // Two sounds split the keyboard, keys 0 to 63 and 64 to 127, because the switch has to reach
    // the whole map and not only its first sound.
    rig.addSound ({ close, room }, 60, 0, 63);
    rig.addSound ({ close, room }, 60, 64, 127);

    // Adds up the preloaded samples at position 1 over the sounds. The lengths are not negative,
    // so a total of 0 means that none of the sounds keeps a preload there.
    auto roomPreloads = [&rig]
    {
        int total = 0;

        for (int i = 0; i < rig.sampler->getNumSounds(); ++i)
            total += rig.sampler->getSamplerSound (i)->getMicPosition (1)->getPreloadBuffer().getNumSamples();

        return total;
    };

    ASSERT_GT (roomPreloads(), 0);

    rig.sampler->setMicEnabled (1, false);
    // The unloading needs the message loop to run, so the test pumps it until the total has fallen
    // instead of reading it right after the switch.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return roomPreloads() == 0; }));

    for (int i = 0; i < rig.sampler->getNumSounds(); ++i)
    {
        auto* sound = rig.sampler->getSamplerSound (i);
        EXPECT_TRUE (sound->isMicPurged (1));
        // Position 0 has to stay loaded: the switch is for one position and must leave its
        // neighbour alone.
        EXPECT_FALSE (sound->isMicPurged (0));
        EXPECT_GT (sound->getMicPosition (0)->getPreloadBuffer().getNumSamples(), 0);
    }

    rig.sampler->setMicEnabled (1, true);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return roomPreloads() > 0; }));
}

namespace
{

/** A sampler of the given positions whose maps play a silent close file and a sine room file
    from a folder of the project's samples, so that any output comes from the room position.
*/
struct CloseAndRoomMaps
{
    explicit CloseAndRoomMaps (int numPositions)  : rig (4, numPositions)
    {
        // The folder has to exist before the files can be copied into it.
        folder.createDirectory();
        juce::AudioBuffer<float> silence (2, 44100);
        silence.clear();
        rig.writeFile ("close", silence).copyFileTo (close);
        rig.writeFile ("room", SamplerRig::makeSine (44100, 50.0)).copyFileTo (room);
    }

    ~CloseAndRoomMaps()
    {
        // The map is cleared first, so that the sampler's sounds are gone when the files they
        // refer to are deleted.
        rig.sampler->clearSampleMap (dispatch::DispatchType::ignore);
        folder.deleteRecursively();
    }

    /** Loads a map of one sample for every key, with the close file alone or both. */
    bool load (bool withRoom)
    {
        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", withRoom ? "CloseAndRoom" : "Close", nullptr);
        auto sample = ModulatorSamplerSound::createSampleTree (60, 0, 127, 0, 127, 1);

        // A map names its files in one of two forms: several positions as "file" children of the
        // sample, a single one as a property of the sample itself. The order of the children sets
        // the position, so the close file becomes position 0 and the room file position 1.
        if (withRoom)
        {
            for (const auto& f : { close, room })
            {
                juce::ValueTree mic ("file");
                mic.setProperty (SampleIds::FileName, f.getFullPathName(), nullptr);
                sample.appendChild (mic, nullptr);
            }
        }
        else
        {
            sample.setProperty (SampleIds::FileName, close.getFullPathName(), nullptr);
        }

        map.appendChild (sample, nullptr);
        rig.sampler->loadSampleMapFromValueTree (map);

        auto& sampleManager = rig.instrument.getSampleManager();
        // The number of sounds is read only once no function is pending for the sampler, because
        // the map may still be loading before that. A wait that runs out makes the whole result
        // false.
        return SamplerRig::waitFor ([&] { return ! sampleManager.hasPendingFunction (rig.sampler); })
            && rig.sampler->getNumSounds() == 1;
    }

    float renderRoomLevel()
    {
        rig.setNonRealtime (true);
        // The peak of the first channel. With the silent close file, a value of 0 means that the
        // room position did not play.
        return rig.render (SamplerRig::noteOnAndOff (60, 100, 0), 2048, 512).getMagnitude (0, 0, 2048);
    }

    // The order of these members matters, as they are initialised in the order of declaration:
    // folder asks the rig's instrument for its samples directory, and the two files are children
    // of folder. The random part of the folder's name keeps one object from deleting files that
    // another still uses.
    SamplerRig rig;
    juce::File folder { rig.instrument.getSampleManager().getFileHandler().getSubDirectory (FileHandlerBase::Samples)
                           .getChildFile ("CloseAndRoom" + juce::Uuid().toString()) };
    juce::File close { folder.getChildFile ("close.wav") }, room { folder.getChildFile ("room.wav") };
};

} // namespace

TEST (ModulatorSamplerMicPositions, AMapLoadedWhileAPositionIsDisabledNeitherLoadsNorPlaysThatPosition)
{
    CloseAndRoomMaps maps (2);
    // The position is switched off before a map is loaded, so this test covers a load that finds
    // it disabled, not the unloading of samples that are already there.
    maps.rig.sampler->setMicEnabled (1, false);
    testing::runMessageLoopFor (20);

    ASSERT_TRUE (maps.load (true));
    ASSERT_EQ (maps.rig.sampler->getNumMicPositions(), 2);
    // Loading the map must not switch the position back on; the checks below would otherwise
    // describe an enabled position.
    ASSERT_FALSE (maps.rig.sampler->getChannelData (1).enabled.load());

    auto* sound = maps.rig.sampler->getSamplerSound (0);
    EXPECT_TRUE (sound->isMicPurged (1));
    EXPECT_EQ (sound->getMicPosition (1)->getPreloadBuffer().getNumSamples(), 0);
    EXPECT_GT (sound->getMicPosition (0)->getPreloadBuffer().getNumSamples(), 0);
    // The close position does play here, but its file is silent, so an exact 0 proves that nothing
    // came from the room.
    EXPECT_EQ (maps.renderRoomLevel(), 0.0f);
}

TEST (ModulatorSamplerMicPositions, APositionThatAMapAddsPlaysAfterAMapOfFewerPositions)
{
    // The sampler starts with one position and a map of one file, so the second position first
    // comes into being with the second load.
    CloseAndRoomMaps maps (1);
    ASSERT_TRUE (maps.load (false));
    ASSERT_TRUE (maps.load (true));
    ASSERT_EQ (maps.rig.sampler->getNumMicPositions(), 2);

    // An added position starts enabled. If it did not, the new map would play only its silent
    // close file.
    EXPECT_TRUE (maps.rig.sampler->getChannelData (1).enabled.load());
    EXPECT_GT (maps.renderRoomLevel(), 0.1f);

    // A preload run keeps it playing.
    maps.rig.sampler->setAttribute (ModulatorSampler::PreloadSize, 4096.0f, dispatch::DispatchType::ignore);
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return ! maps.rig.instrument.getSampleManager().hasPendingFunction (maps.rig.sampler); }));
    EXPECT_GT (maps.renderRoomLevel(), 0.1f);
}

TEST (ModulatorSamplerVoices, TheVoiceAmountBuildsAtMost256VoicesOfThePositionsKind)
{
    SamplerRig rig (8);

    // The request for 300 is above the limit, and the wait ends only when exactly 256 voices
    // exist. The voices are not built by the time this call returns, hence the wait.
    rig.sampler->setAttribute (ModulatorSampler::VoiceAmount, 300.0f, dispatch::DispatchType::ignore);
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return rig.sampler->getNumVoices() == 256; }));
    EXPECT_TRUE (rig.voicesMatch());

    // Several positions need another class of voice, so the voices have to be replaced while their
    // number stays at 256. voicesMatch() tells when the change has been carried out.
    rig.sampler->setMicPositionCount (3);
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return rig.voicesMatch(); }));
    EXPECT_EQ (rig.sampler->getNumVoices(), 256);
    // Index 255 is the last of the 256 voices, so the rebuild must have reached the end of the
    // list.
    EXPECT_NE (dynamic_cast<MultiMicModulatorSamplerVoice*> (rig.sampler->getVoice (255)), nullptr);
}

TEST_F (ModulatorSamplerPlaying, ReleaseStartsAreForbiddenForEveryVoiceOrForOneNote)
{
    rig.render (SamplerRig::noteOnAndOff (60, 100, 0), 512, 256);

    auto& active = rig.sampler->getActiveVoices();
    // Exactly one voice must be active before its first entry is used, both for the cast and for
    // taking the event id.
    ASSERT_EQ (active.size(), 1);
    auto* playing = static_cast<ModulatorSamplerVoice*> (active[0]);
    const auto eventId = (int) playing->getCurrentOrvoEvent().getEventId();

    // No voice plays an event with this id, so the call reports false and leaves the playing voice
    // as it was.
    EXPECT_FALSE (rig.sampler->setAllowReleaseStart (eventId + 1, false));
    EXPECT_EQ (playing->getReleaseStartMode(), 0);

    // The modes seen here are 0 for allowed, 1 for forbidden for all voices and 2 for forbidden
    // for this note alone.
    EXPECT_TRUE (rig.sampler->setAllowReleaseStart (eventId, false));
    EXPECT_EQ (playing->getReleaseStartMode(), 2);

    // An id of -1 addresses all voices. It replaces the 2 set for the single note by 1, and the
    // call with true further down brings them all back to 0.
    EXPECT_TRUE (rig.sampler->setAllowReleaseStart (-1, false));
    rig.forEachVoice ([] (ModulatorSamplerVoice& v) { EXPECT_EQ (v.getReleaseStartMode(), 1); });

    EXPECT_TRUE (rig.sampler->setAllowReleaseStart (-1, true));
    rig.forEachVoice ([] (ModulatorSamplerVoice& v) { EXPECT_EQ (v.getReleaseStartMode(), 0); });
}

TEST_F (ModulatorSamplerPlaying, CrossfadeGroupsPlayEachGroupAtItsTablesValue)
{
    auto* sound = rig.sampler->getSamplerSound (0);
    // The reference is taken while the crossfade is still off, so dividing by it leaves just the
    // gain of the group. Measuring from 2048 on keeps the start of the note out of the level.
    const auto reference = rig.render (SamplerRig::noteOnAndOff (60, 100, 0), 4096, 512).getRMSLevel (0, 2048, 2048);
    ASSERT_GT (reference, 0.05f);

    // The empty "Group Fade" chain is constant at 1: a group plays at its table's end value.
    rig.sampler->getCrossfadeTable (1)->setTablePoint (1, 1.0f, 0.25f, 0.5f);
    rig.sampler->setAttribute (ModulatorSampler::CrossfadeGroups, 1.0f, dispatch::DispatchType::ignore);

    // Groups count from 1 and tables from 0: group 2 reads table 1, whose end was set to 0.25, and
    // group 1 reads the untouched table 0, which ends at 1. Groups 9 and 10 have no table and must
    // be silent. The rows alternate so that a gain kept from the note before would be noticed.
    const struct { int group; float expectedGain; } cases[] =
    {
        { 1,  1.0f },
        { 10, 0.0f },       // beyond the tables: silent, whatever gain the voice before left
        { 2,  0.25f },
        { 9,  0.0f },       // no ninth table
    };

    for (const auto& c : cases)
    {
        sound->setGroupValue (c.group, false);
        const auto level = rig.render (SamplerRig::noteOnAndOff (60, 100, 0), 4096, 512).getRMSLevel (0, 2048, 2048);
        EXPECT_NEAR (level / reference, c.expectedGain, 0.01f) << "group " << c.group;
    }
}

TEST_F (ModulatorSamplerPlaying, AMovingGroupFadeIsReadThroughTheTableSampleBySample)
{
    // Both renders use the same note with its note off at 2048, so whatever shapes the plain note
    // cancels out in the ratio.
    const auto midi = SamplerRig::noteOnAndOff (60, 100, 2048);
    const auto reference = rig.render (midi, 4096, 512);

    // The fade holds at 1 while the key is down and falls to 0 over its release; the
    // group's table halves whatever it reads.
    rig.sampler->getCrossFadeChain()->getHandler()->add (new SimpleEnvelope (&rig.instrument, "Fade", 8, Modulation::GainMode), nullptr);
    rig.sampler->getCrossfadeTable (0)->setTablePoint (1, 1.0f, 0.5f, 0.5f);
    rig.sampler->setAttribute (ModulatorSampler::CrossfadeGroups, 1.0f, dispatch::DispatchType::ignore);

    const auto faded = rig.render (midi, 4096, 512);

    auto ratioAround = [&] (int start)
    {
        // A window of 64 samples is short enough for the fade to change little within it. The
        // reference must still sound there, since the ratio divides by its level.
        return faded.getRMSLevel (0, start, 64) / reference.getRMSLevel (0, start, 64);
    };

    EXPECT_NEAR (ratioAround (1024), 0.5f, 0.01f);

    // Halfway through the release the fade is near 0.5, so the table gives about a quarter.
    const auto releaseSamples = (int) (SimpleEnvelope::releaseTimeMs * 0.001 * SamplerRig::sampleRate);
    // Half the release after the note off at 2048, less 32 to centre the 64-sample window on that
    // point. The fade of about 0.5 times the table's 0.5 gives about 0.25, in the middle of the
    // two bounds below.
    const auto middle = ratioAround (2048 + releaseSamples / 2 - 32);
    EXPECT_GT (middle, 0.15f);
    EXPECT_LT (middle, 0.35f);
}

} // namespace orvo

namespace orvo
{

TEST (ModulatorSamplerPreloading, APreloadHeldBackWhileTheInstrumentLoadsRunsWhenTheHoldEnds)
{
    SamplerRig rig (4);
    rig.instrument.prepareToPlay (SamplerRig::sampleRate, 256);
    // The last argument is the preload size, 8192. It differs from both sizes set later, so the
    // length of the buffer tells which preload ran last.
    auto* sound = rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (44100, 100.0)) }, 60, 0, 127, 0, 127, 8192);

    auto& sampleManager = rig.instrument.getSampleManager();
    auto preloadedSamples = [sound] { return sound->getMicPosition (0)->getPreloadBuffer().getNumSamples(); };

    // From here on a change of the preload size must not touch the buffers until
    // preloadEverything() is called.
    sampleManager.setPreloadEverythingPending (true);
    rig.sampler->setAttribute (ModulatorSampler::PreloadSize, 2048.0f, dispatch::DispatchType::ignore);
    // Waiting for the pending function matters for the next check: without it the buffer could
    // still have 8192 samples merely because the request had not been handled yet.
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return ! sampleManager.hasPendingFunction (rig.sampler); }));
    EXPECT_EQ (preloadedSamples(), 8192);

    sampleManager.preloadEverything();
    EXPECT_TRUE (SamplerRig::waitFor ([&] { return preloadedSamples() == 2048; }));

    // The hold is over: a later change preloads at once.
    rig.sampler->setAttribute (ModulatorSampler::PreloadSize, 4096.0f, dispatch::DispatchType::ignore);
    EXPECT_TRUE (SamplerRig::waitFor ([&] { return preloadedSamples() == 4096; }));
}

TEST (ModulatorSamplerPreloading, TheDiskModeDoublesThePreloadOfTheSamplersInTheInstrument)
{
    SamplerRig rig (4);
    rig.instrument.prepareToPlay (SamplerRig::sampleRate, 256);
    auto* sound = rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (44100, 100.0)) }, 60, 0, 127, 0, 127, 8192);

    auto& sampleManager = rig.instrument.getSampleManager();
    rig.sampler->setAttribute (ModulatorSampler::PreloadSize, 2048.0f, dispatch::DispatchType::ignore);
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return ! sampleManager.hasPendingFunction (rig.sampler); }));

    // Mode 1 comes twice, with a return to factor 1 in between, to show that the doubling starts
    // from the size that was set: both times 2048 becomes 4096, and it does not build up to 8192.
    const struct { int mode; int factor; } cases[] = { { 1, 2 }, { 0, 1 }, { 1, 2 }, { 2, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        sampleManager.setDiskMode (c.mode);
        // Changing the disk mode makes the sampler preload again, so the buffer's length is valid
        // only after the pending function has run.
        ASSERT_TRUE (SamplerRig::waitFor ([&] { return ! sampleManager.hasPendingFunction (rig.sampler); }));

        EXPECT_EQ (rig.sampler->getPreloadScaleFactor(), c.factor);
        EXPECT_EQ (sound->getMicPosition (0)->getPreloadBuffer().getNumSamples(), 2048 * c.factor);
    }
}

TEST (ModulatorSamplerReleaseStart, ANoteOffJumpsToTheReleaseStartUnlessAPedalHoldsTheNoteUntilItIsLifted)
{
    SamplerRig rig;
    // The file is long enough to hold the release start at 40000 with samples left after it, and
    // the preload size of 65536 is larger than the whole file.
    auto* sound = rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (60000, 100.0)) }, 60, 0, 127, 0, 127, 65536);
    rig.setNonRealtime (true);

    // No crossfade: the jump shows in the voice's position within the block.
    StreamingHelpers::ReleaseStartOptions::Ptr options (new StreamingHelpers::ReleaseStartOptions());
    options->releaseFadeTime = 0;
    sound->getMicPosition (0)->setReleaseStartOptions (options);
    // The release start is set both as a property of the sound and as a streaming property. The
    // sampler's availability is updated afterwards, when the values are in place.
    sound->setSampleProperty (SampleIds::ReleaseStart, 40000, false);
    sound->setStreamingProperty (SampleIds::ReleaseStart, 40000);
    rig.sampler->updateReleaseStartAvailability();

    // Gives -1 unless exactly one voice is active, so a lost or doubled voice fails the check for
    // a positive position instead of being read by mistake.
    auto position = [&rig]
    {
        auto& active = rig.sampler->getActiveVoices();
        return active.size() == 1 ? static_cast<ModulatorSamplerVoice*> (active[0])->getStreamingVoice().getVoiceUptime() : -1.0;
    };

    struct Case { const char* name; int pedal; bool jumps; };
    const Case cases[] = { { "no pedal", -1, true }, { "sustain", 64, false }, { "sostenuto", 66, false } };

    for (const auto& c : cases)
    {
        juce::MidiBuffer midi;

        // The sostenuto pedal holds the keys that are down when it is pressed.
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

        if (c.pedal > 0)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, c.pedal, 127), 64);

        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 1024);
        // The note off at 1024 falls on the first sample of the last block of 64, so the render
        // stops right after it took effect. Without a jump the position is near 1088, with one it
        // is at least 40000, and the two cannot be confused.
        rig.render (midi, 1024 + 64, 64);

        const auto afterNoteOff = position();
        ASSERT_GT (afterNoteOff, 0.0) << c.name;
        EXPECT_EQ (afterNoteOff >= 40000.0, c.jumps) << c.name << ": " << afterNoteOff;

        // Only the sustain case goes on to lift its pedal; the other two end with the check above.
        if (c.pedal != 64)
            continue;

        // Lifting the sustain pedal releases the note: it jumps then.
        juce::MidiBuffer lift;
        lift.addEvent (juce::MidiMessage::controllerEvent (1, c.pedal, 0), 0);
        // The instrument goes on from where the render above stopped, so the voice which the pedal
        // still holds is the one that gets the lift.
        rig.instrument.renderInBlocks (lift, 64, 64);
        EXPECT_GE (position(), 40000.0) << c.name;
    }
}
} // namespace orvo

namespace orvo
{
TEST_F (ModulatorSamplerPlaying, AGroupFadeOfNaNReadsTheCrossfadeTableAtZero)
{
    // A table that is 0.5 at the fade's start; the fade chain turns NaN.
    rig.sampler->getCrossfadeTable (0)->setTablePoint (0, 0.0f, 0.5f, 0.5f);
    const auto reference = rig.render (SamplerRig::noteOnAndOff (60, 100, 0), 4096, 512).getRMSLevel (0, 2048, 2048);
    ASSERT_GT (reference, 0.05f);

    // The LFO at frequency 0 gives a constant fade and at 5 a moving one. Both kinds have to cope
    // with the NaN.
    for (const bool constant : { true, false })
    {
        auto* chain = rig.sampler->getCrossFadeChain();

        // Takes out the LFO of the pass before, so that the chain holds just the one added below.
        // In the first pass the chain is empty and the loop does nothing.
        while (chain->getHandler()->getNumProcessors() > 0)
            chain->getHandler()->remove (chain->getHandler()->getProcessor (0));

        auto* lfo = new LfoModulator (&rig.instrument, "Fade", Modulation::GainMode);
        chain->getHandler()->add (lfo, nullptr);
        lfo->setIntensity (std::numeric_limits<float>::quiet_NaN());
        lfo->setAttribute (LfoModulator::Frequency, constant ? 0.0f : 5.0f, dispatch::DispatchType::ignore);
        rig.sampler->setAttribute (ModulatorSampler::CrossfadeGroups, 1.0f, dispatch::DispatchType::ignore);

        const auto output = rig.render (SamplerRig::noteOnAndOff (60, 100, 0), 4096, 512);

        // Each sample is checked before the level is taken: a single NaN would spoil the RMS of
        // the whole range, and this way the failure names the sample where it begins.
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (output.getSample (0, i))) << "sample " << i;

        EXPECT_NEAR (output.getRMSLevel (0, 2048, 2048) / reference, 0.5f, 0.01f) << (constant ? "constant" : "moving");
        // Turns the crossfade off again, so that the next pass exchanges the modulator while the
        // groups are inactive, just as the first pass did.
        rig.sampler->setAttribute (ModulatorSampler::CrossfadeGroups, 0.0f, dispatch::DispatchType::ignore);
    }
}
} // namespace orvo
