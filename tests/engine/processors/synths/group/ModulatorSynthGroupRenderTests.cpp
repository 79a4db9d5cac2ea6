#include "tests/engine/processors/support/SynthGroupTestModules.h"
#include "tests/engine/processors/support/SynthChainTestModules.h"
#include "tests/engine/processors/support/ModchainTestModules.h"

#include "engine/processors/synths/group/ModulatorSynthGroupVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace orvo
{
namespace
{

using namespace orvo::testing;
using Group = ModulatorSynthGroup;

// The event id ties a note-off to its note-on, so both calls for one note must pass the same id.
OrvoEvent noteOn (int note, int timeStamp, std::uint16_t eventId)   { return SynthGroupTestRig::makeNote (true, note, timeStamp, eventId); }
OrvoEvent noteOff (int note, int timeStamp, std::uint16_t eventId)  { return SynthGroupTestRig::makeNote (false, note, timeStamp, eventId); }

// The cast is unchecked: the synth passed in must be a group, whose voices are of this class, and
// the index must be one of its voices.
ModulatorSynthGroupVoice* getGroupVoice (Group& g, int index)
{
    return static_cast<ModulatorSynthGroupVoice*> (g.getVoice (index));
}

/** The magnitude of the signal's component at the frequency (one bin of a plain DFT). */
double getMagnitudeAt (const std::vector<float>& signal, double frequency, double sampleRate)
{
    std::complex<double> sum;

    for (size_t n = 0; n < signal.size(); ++n)
        sum += (double) signal[n] * std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency * (double) n / sampleRate);

    // Dividing by the length makes the result independent of it. A sine of amplitude 1 that fits a
    // whole number of cycles gives 0.5, as the other half lies at the negative frequency.
    return std::abs (sum) / (double) signal.size();
}

//==============================================================================
TEST (SynthGroupRender, NoteOnStartsAndNoteOffEndsTheChildVoices)
{
    SynthGroupTestRig rig (8, 64);
    auto* first = rig.addChild ("First");
    auto* second = rig.addChild ("Second");
    // The two children add up to 0.25 + 0.5 = 0.75 on the left and 0.25 + 0.125 = 0.375 on the
    // right.
    first->leftLevel = first->rightLevel = 0.25f;
    second->leftLevel = 0.5f;
    second->rightLevel = 0.125f;

    rig.render ({ noteOn (60, 16, 1) });

    // The note-on carries time stamp 16, so sample 15 is the last silent one and sample 16 already
    // has the full level.
    EXPECT_EQ (rig.output.getSample (0, 15), 0.0f);
    EXPECT_FLOAT_EQ (rig.output.getSample (0, 16), 0.75f);
    EXPECT_FLOAT_EQ (rig.output.getSample (1, 63), 0.375f);
    EXPECT_EQ (first->getNumActiveVoices(), 1);
    EXPECT_EQ (second->getNumActiveVoices(), 1);
    // The group reports the voices of its children, 1 + 1, although the single note occupies only
    // one voice of the group itself.
    EXPECT_EQ (rig.group->getNumActiveVoices(), 2);

    rig.render ({ noteOff (60, 32, 1) });

    EXPECT_FLOAT_EQ (rig.output.getSample (0, 31), 0.75f);
    EXPECT_EQ (rig.output.getSample (0, 32), 0.0f);
    EXPECT_TRUE (getGroupVoice (*rig.group, 0)->isInactive());
    EXPECT_TRUE (first->getTestVoice (0)->isInactive());
    EXPECT_TRUE (second->getTestVoice (0)->isInactive());

    rig.render ({});
    EXPECT_EQ (rig.output.getMagnitude (0, rig.blockSize), 0.0f);
    EXPECT_EQ (rig.group->getNumActiveVoices(), 0);
}

TEST (SynthGroupRender, GroupVoiceEndsWhenAllItsChildVoicesHaveEnded)
{
    SynthGroupTestRig rig (8, 64);
    auto* child = rig.addChild ("OneShot");
    // With blocks of 64 samples, a length of 100 ends 36 samples into the second block. No
    // note-off is sent, so only the end of the child voice can end the group voice.
    child->length = 100;

    rig.render ({ noteOn (60, 0, 1) });
    EXPECT_FALSE (getGroupVoice (*rig.group, 0)->isInactive());

    rig.render ({});
    EXPECT_TRUE (getGroupVoice (*rig.group, 0)->isInactive());
    EXPECT_TRUE (child->getTestVoice (0)->isInactive());
}

TEST (SynthGroupRender, UnisonDetunesSpreadsAndMixesTheVoices)
{
    // Full detune moves a voice by one semitone, a factor of about 1.0595. Three unison voices
    // each play at 1 / sqrt (3), about 0.577, which keeps their summed power that of one voice.
    const auto up = std::pow (2.0f, 1.0f / 12.0f);
    const auto third = 1.0f / std::sqrt (3.0f);

    // The child writes 1 x its pitch factor on the left and 0.5 x it on the right.
    struct Case { int amount; float detune, spread; bool mono; float left, right; };
    // A single voice ignores detune and spread, and mono gives both sides (1 + 0.5) / 2 = 0.75.
    // Two voices go a semitone down on the left, 1 / 1.0595 = 0.944, and up on the right, 0.5 x
    // 1.0595 = 0.530. The fourth case shows that the mono mix comes before the pan, or both sides
    // would be equal. Three voices without spread add up to 0.577 x (0.944 + 1 + 1.059) = 1.734 on
    // the left.
    const Case cases[] =
    {
        { 1, 1.0f, 1.0f, false, 1.0f, 0.5f },
        { 1, 0.0f, 0.0f, true,  0.75f, 0.75f },
        // The even key goes fully left and the odd key fully right, each at sqrt (2) / sqrt (2).
        { 2, 1.0f, 1.0f, false, 1.0f / up, 0.5f * up },
        { 2, 1.0f, 1.0f, true,  0.75f / up, 0.75f * up },
        { 3, 1.0f, 0.0f, false, third * (1.0f / up + 1.0f + up), 0.5f * third * (1.0f / up + 1.0f + up) }
    };

    for (const auto& c : cases)
    {
        SynthGroupTestRig rig (8, 64);
        auto* child = rig.addChild ("Child");
        child->rightLevel = 0.5f;

        rig.setAttribute (Group::UnisonoVoiceAmount, (float) c.amount);
        rig.setAttribute (Group::UnisonoDetune, c.detune);
        rig.setAttribute (Group::UnisonoSpread, c.spread);
        rig.setAttribute (Group::ForceMono, c.mono ? 1.0f : 0.0f);

        rig.render ({ noteOn (60, 0, 1) });

        // The child's level depends on its pitch factor and not on its position, so the random
        // start offsets do not disturb these values.
        EXPECT_NEAR (rig.output.getSample (0, 40), c.left, 1.0e-5f) << c.amount << " " << c.mono;
        EXPECT_NEAR (rig.output.getSample (1, 40), c.right, 1.0e-5f) << c.amount << " " << c.mono;
        EXPECT_EQ (child->getNumActiveVoices(), c.amount);

        // Unison voices start at random offsets of up to 440 samples; a single voice at none.
        for (int i = 0; i < c.amount; ++i)
        {
            // The range check includes both ends, so an offset of 0 is valid for a unison voice
            // too.
            const auto offset = child->getTestVoice (i)->startOffset;
            EXPECT_TRUE (c.amount == 1 ? offset == 0 : juce::isPositiveAndNotGreaterThan (offset, 440)) << offset;
        }
    }
}

TEST (SynthGroupRender, UnisonAboveTheSlotsPlaysEachVoiceOnceAtItsOwnPitch)
{
    SynthGroupTestRig rig (8, 64);
    // The child gets 64 voices so that its own voice count cannot be what limits the unison.
    auto* child = rig.addChild ("Child", 64);
    // Asks for 32 voices, of which the group plays 16.
    rig.setAttribute (Group::UnisonoVoiceAmount, 32.0f);
    rig.setAttribute (Group::UnisonoDetune, 0.0f);
    rig.setAttribute (Group::UnisonoSpread, 0.0f);

    rig.render ({ noteOn (60, 0, 1) });
    rig.render ({});

    // Sixteen voices at pitch 1.0, each at the unison gain of 1 / sqrt (16).
    EXPECT_EQ (child->getNumActiveVoices(), 16);
    // Sixteen voices at 1 / 4 each add up to 4.
    EXPECT_NEAR (rig.output.getSample (0, 40), 4.0f, 1.0e-4f);

    // Two blocks of 64 samples must move each voice on by 128. A voice rendered twice in each
    // block would stand at 256, and one left out would not have moved.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR (child->getTestVoice (i)->getPlaybackPosition (false), 2 * 64, 1) << i;
}

TEST (SynthGroupRender, ChildVoicesSharingAMonophonicGainModulatorGetTheSameGain)
{
    // Renders three blocks of a child whose gain rises through every block, with the notes
    // started at the first sample.
    auto renderNotes = [] (std::initializer_list<OrvoEvent> notes)
    {
        SynthGroupTestRig rig (8, 64);
        auto* child = rig.addChild ("Child");
        child->appliesGainModulation = true;
        child->getGainChain()->getHandler()->add (new ModchainRisingTimeVariant (&rig.mc, "LFO", Modulation::GainMode), nullptr);
        // Prepares the group after the modulator has been added, so that the preparation covers it
        // as well.
        rig.group->prepareToPlay (SynthGroupTestRig::sampleRate, rig.blockSize);

        std::vector<float> left;

        for (int block = 0; block < 3; ++block)
        {
            if (block == 0)
                rig.render (notes);
            else
                rig.render ({});

            // The next render call overwrites rig.output, so each block is copied out before it.
            left.insert (left.end(), rig.output.getReadPointer (0), rig.output.getReadPointer (0) + rig.blockSize);
        }

        return left;
    };

    const auto one = renderNotes ({ noteOn (60, 0, 1) });
    const auto two = renderNotes ({ noteOn (60, 0, 1), noteOn (64, 0, 2) });

    // Makes sure that the gain really moves inside a block. With a constant gain the comparison
    // below would hold even if the two voices read different parts of the modulation.
    ASSERT_NE (one[8], one[60]);

    // If the modulator advanced once per voice, the second voice would get a later part of the
    // ramp and the sum would no longer be twice the single note.
    for (size_t i = 0; i < one.size(); ++i)
        ASSERT_FLOAT_EQ (two[i], 2.0f * one[i]) << i;
}

TEST (SynthGroupRender, GroupVoicesSharingAMonophonicDetuneOrSpreadModulatorGetTheSameValues)
{
    // Renders four blocks of a two-voice unison whose detune or spread modulation rises through
    // every block, with the notes started at the first sample.
    auto renderNotes = [] (int chainIndex, std::initializer_list<OrvoEvent> notes)
    {
        SynthGroupTestRig rig (8, 64);
        rig.addChild ("Child");
        // Detune and spread have no effect on a single voice, so two unison voices are the least
        // that can show the modulation.
        rig.setAttribute (Group::UnisonoVoiceAmount, 2.0f);
        rig.setAttribute (Group::UnisonoDetune, 1.0f);
        rig.setAttribute (Group::UnisonoSpread, 0.5f);

        // The chain constants of the group double as child processor indexes, which lets one
        // lambda reach either chain.
        auto* chain = dynamic_cast<ModulatorChain*> (rig.group->getChildProcessor (chainIndex));
        chain->getHandler()->add (new ModchainRisingTimeVariant (&rig.mc, "LFO", Modulation::GainMode), nullptr);
        rig.group->prepareToPlay (SynthGroupTestRig::sampleRate, rig.blockSize);

        std::vector<float> samples;

        for (int block = 0; block < 4; ++block)
        {
            if (block == 0)
                rig.render (notes);
            else
                rig.render ({});

            // Both channels are kept because spread moves the signal between left and right. Each
            // block adds its 64 left samples and then its 64 right ones.
            for (int c = 0; c < 2; ++c)
                samples.insert (samples.end(), rig.output.getReadPointer (c), rig.output.getReadPointer (c) + rig.blockSize);
        }

        return samples;
    };

    for (const auto chainIndex : { (int) Group::DetuneModulation, (int) Group::SpreadModulation })
    {
        const auto one = renderNotes (chainIndex, { noteOn (60, 0, 1) });
        const auto two = renderNotes (chainIndex, { noteOn (60, 0, 1), noteOn (64, 0, 2) });

        // The modulation changes the sound from block to block, or the voices could not differ.
        ASSERT_NE (std::find_if (one.begin(), one.end(), [&] (float v) { return v != one.front(); }), one.end()) << chainIndex;

        // Two notes on the same modulation values must give exactly double the output of one note,
        // in both channels and in all four blocks.
        for (size_t i = 0; i < one.size(); ++i)
            ASSERT_FLOAT_EQ (two[i], 2.0f * one[i]) << "chain " << chainIndex << ", sample " << i;
    }
}

TEST (SynthGroupRender, UnisonKeysFromTwoHundredFiftySixOnAreNotPlayed)
{
    // A group of 65 voices is the smallest that has a voice 64, whose first key at four unison
    // voices is 64 x 4 = 256.
    SynthGroupTestRig rig (65, 64);
    auto* child = rig.addChild ("Child", 16);
    rig.setAttribute (Group::UnisonoVoiceAmount, 4.0f);

    // Voice 64 would play the keys 256 to 259.
    auto* voice = getGroupVoice (*rig.group, 64);
    // The voice is started by hand, because a note rendered on an idle group would take voice 0
    // and never reach these keys.
    const auto e = noteOn (60, 0, 1);
    rig.group->gatherMatchingSounds (e);
    voice->setStartEvent (e);
    rig.group->prepareVoiceStart (voice, e);
    rig.group->startVoice (voice, rig.group->getSound (0).get(), e);

    // The voice does start but holds no child voice. The next block finds nothing left to play in
    // it and ends it.
    EXPECT_FALSE (voice->isInactive());
    EXPECT_EQ (voice->getChildVoiceAmount(), 0);
    EXPECT_EQ (child->getNumActiveVoices(), 0);

    rig.render ({});
    EXPECT_TRUE (voice->isInactive());
    EXPECT_EQ (rig.output.getMagnitude (0, rig.blockSize), 0.0f);
}

TEST (SynthGroupRender, SoloedCarrierIsTheOnlyChildThatSounds)
{
    SynthGroupTestRig rig (8, 64);
    auto* first = rig.addChild ("First");
    auto* second = rig.addChild ("Second");
    first->leftLevel = 0.25f;
    second->leftLevel = 0.5f;

    // The carrier index counts from 1, so 2 picks the second child.
    rig.setAttribute (Group::CarrierIndex, 2.0f);
    rig.render ({ noteOn (60, 0, 1) });

    EXPECT_FLOAT_EQ (rig.output.getSample (0, 8), 0.5f);
    // The other child is not merely muted: it does not start a voice at all.
    EXPECT_EQ (first->getNumActiveVoices(), 0);
    EXPECT_EQ (second->getNumActiveVoices(), 1);
}

//==============================================================================
struct FmCase
{
    // The expected pitch factor is 1 + level x gain, held between 1.0e-8 and 1000. The renderer
    // reads only the first two fields; carrierPitch is what the caller compares with.
    float modulatorLevel, modulatorGain, carrierPitch;
};

/** Renders the probe carrier of a group whose constant modulator drives its pitch. */
float renderFmProbe (const FmCase& c, int blockSize)
{
    SynthGroupTestRig rig (8, blockSize);
    auto* carrier = rig.addChild ("Carrier");
    auto* modulator = rig.addChild ("Modulator");
    modulator->leftLevel = c.modulatorLevel;
    // The modulator's own gain scales the FM depth, so a level of 0.5 at a gain of 0.5 raises the
    // pitch factor by 0.25.
    modulator->setGain (c.modulatorGain);

    rig.setAttribute (Group::CarrierIndex, 1.0f);
    rig.setAttribute (Group::ModulatorIndex, 2.0f);
    rig.setAttribute (Group::EnableFM, 1.0f);

    rig.render ({ noteOn (60, 0, 1) });

    // Only the carrier is mixed; every sample carries the modulated pitch.
    for (int i = 0; i < blockSize; ++i)
        if (std::abs (rig.output.getSample (0, i) - rig.output.getSample (0, 0)) > 1.0e-9f)
            return -1.0f;

    // Reached only when all samples agree. The -1 returned otherwise cannot pass for a result,
    // since the pitch factor is above zero. The modulator holds a voice too, although it is not
    // heard.
    EXPECT_EQ (carrier->getNumActiveVoices(), 1);
    EXPECT_EQ (modulator->getNumActiveVoices(), 1);
    return rig.output.getSample (0, 0);
}

TEST (SynthGroupRender, FmModulatorOutputDrivesTheCarrierPitch)
{
    // A level of -1 would give a factor of 1 - 1 = 0 and is raised to the floor, and 2000 would
    // give 2001 and is cut to 1000.
    const FmCase cases[] =
    {
        { 0.0f,  1.0f, 1.0f },
        { 0.5f,  1.0f, 1.5f },
        { 0.5f,  0.5f, 1.25f },
        { -1.0f, 1.0f, 1.0e-8f },   // the pitch factor's floor
        { 2000.0f, 1.0f, 1000.0f }  // and its ceiling
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (renderFmProbe (c, 64), c.carrierPitch) << c.modulatorLevel << " " << c.modulatorGain;
}

TEST (SynthGroupRender, FmCoversTheLargestOversampledBlock)
{
    // Chunks of 512 at 8x oversampling reach 4096 samples in one block.
    EXPECT_FLOAT_EQ (renderFmProbe ({ 0.5f, 1.0f, 1.5f }, 4096), 1.5f);
}

TEST (SynthGroupRender, FmAddsSidebandsToTheCarrierSpectrum)
{
    constexpr int blockSize = 512;
    constexpr int numBlocks = 8;
    // Eight blocks of 512 make 4096 samples. The carrier fits 64 whole cycles into them and the
    // modulator 16, so no energy leaks between bins and the upper sideband falls on bin 80.
    constexpr double binWidth = SynthGroupTestRig::sampleRate / (blockSize * numBlocks);
    const double carrierFrequency = 64 * binWidth;
    const double modulatorFrequency = 16 * binWidth;

    auto renderSpectrum = [&] (bool fmOn)
    {
        SynthGroupTestRig rig (8, blockSize);
        auto* carrier = rig.addChild ("Carrier");
        auto* modulator = rig.addChild ("Modulator");
        carrier->waveform = modulator->waveform = SynthGroupTestWaveform::Sine;
        carrier->frequency = carrierFrequency;
        modulator->frequency = modulatorFrequency;
        // The pitch factor swings between 0.5 and 1.5, which moves the carrier by up to 32 bins.
        // Divided by the modulator's 16 bins, that is a modulation index of 2, where theory puts
        // about 0.11 at the carrier and 0.29 at the first sideband, well clear of the limits
        // checked below.
        modulator->setGain (0.5f);

        rig.setAttribute (Group::CarrierIndex, 1.0f);
        rig.setAttribute (Group::ModulatorIndex, 2.0f);
        rig.setAttribute (Group::EnableFM, fmOn ? 1.0f : 0.0f);

        std::vector<float> signal;

        for (int b = 0; b < numBlocks; ++b)
        {
            if (b == 0)
                rig.render ({ noteOn (60, 0, 1) });
            else
                rig.render ({});

            // The blocks are joined into one signal, so the measurement also relies on the phases
            // running on across block borders.
            signal.insert (signal.end(), rig.output.getReadPointer (0), rig.output.getReadPointer (0) + blockSize);
        }

        return std::pair<double, double> (getMagnitudeAt (signal, carrierFrequency, SynthGroupTestRig::sampleRate),
                                          getMagnitudeAt (signal, carrierFrequency + modulatorFrequency, SynthGroupTestRig::sampleRate));
    };

    // The first run gives the reference level that the FM run is compared with.
    const auto [plainCarrier, plainSideband] = renderSpectrum (false);
    const auto [fmCarrier, fmSideband] = renderSpectrum (true);

    // FM off solos the carrier: a pure sine. FM on moves energy into the sidebands.
    EXPECT_NEAR (plainCarrier, 0.5, 0.01);
    EXPECT_LT (plainSideband, 0.01);
    EXPECT_GT (fmSideband, 0.05);
    EXPECT_LT (fmCarrier, plainCarrier - 0.05);
}

//==============================================================================
TEST (SynthGroupRender, ChildWithoutAFreeVoiceResetsTheWholeGroup)
{
    SynthGroupTestRig rig (8, 64);
    auto* child = rig.addChild ("Child", 1);

    rig.render ({ noteOn (60, 0, 1) });
    ASSERT_EQ (child->getNumActiveVoices(), 1);

    rig.render ({ noteOn (62, 0, 2) });

    // The second note finds the child's only voice taken. Neither note plays on: both the first
    // note's group voice and the one for the new note end up inactive.
    EXPECT_EQ (rig.group->getNumActiveVoices(), 0);
    EXPECT_TRUE (child->getTestVoice (0)->isInactive());
    EXPECT_TRUE (getGroupVoice (*rig.group, 0)->isInactive());
    EXPECT_TRUE (getGroupVoice (*rig.group, 1)->isInactive());
}

TEST (SynthGroupRender, RemovingAChildResetsItsVoicesInEveryGroupVoice)
{
    SynthGroupTestRig rig (8, 64);
    auto* kept = rig.addChild ("Kept");
    auto* removed = rig.addChild ("Removed");
    removed->leftLevel = 0.5f;
    rig.setAttribute (Group::UnisonoVoiceAmount, 2.0f);

    rig.render ({ noteOn (60, 0, 1), noteOn (64, 0, 2) });
    // Two notes with two unison voices each take four voices in the child.
    ASSERT_EQ (removed->getNumActiveVoices(), 4);

    // Passing false removes the child without deleting it, so its voices can still be examined.
    rig.group->getHandler()->remove (removed, false);
    // Takes over the removed child. As it is declared after the rig, it is destroyed first, while
    // the controller the child was built with still exists.
    std::unique_ptr<SynthGroupTestSynth> owned (removed);

    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (removed->getTestVoice (i)->isInactive()) << i;

    // The group voices keep their own list of children, which must shrink together with the
    // handler's.
    EXPECT_EQ (getGroupVoice (*rig.group, 0)->getChildSynths().size(), 1);

    // The slots of the removed child's keys held the kept child's voices too.
    rig.render ({});
    EXPECT_EQ (rig.output.getMagnitude (0, rig.blockSize), 0.0f);
    EXPECT_EQ (kept->getNumActiveVoices(), 0);
}

TEST (SynthGroupRender, ClearedGroupForgetsItsDeletedChildren)
{
    SynthGroupTestRig rig (8, 64);
    rig.addChild ("Child");
    rig.render ({ noteOn (60, 0, 1) });

    // Clearing deletes the children, so an entry left in a group voice would point to freed
    // memory.
    rig.group->getHandler()->clear();
    EXPECT_EQ (getGroupVoice (*rig.group, 0)->getChildSynths().size(), 0);

    // A note in a group with no children must end without sound and without an active voice.
    rig.render ({ noteOn (62, 0, 2) });
    EXPECT_EQ (rig.output.getMagnitude (0, rig.blockSize), 0.0f);
    EXPECT_EQ (rig.group->getNumActiveVoices(), 0);
}

TEST (SynthGroupRender, RetriggeredNoteKillsTheOlderVoices)
{
    struct Case { bool killSecondVoices; bool firstKilled, secondKilled; };
    // When the option is on, only the older of the two playing voices is killed; when it is off,
    // both are.
    const Case cases[] = { { true, true, false }, { false, true, true } };

    for (const auto& c : cases)
    {
        SynthGroupTestRig rig (8, 64);
        rig.addChild ("Child");
        rig.setAttribute (Group::KillSecondVoices, c.killSecondVoices ? 1.0f : 0.0f);

        rig.render ({ noteOn (60, 0, 1) });
        rig.render ({ noteOn (60, 0, 2) });

        // With the first two voices playing, a third note of the same key decides.
        auto* first = getGroupVoice (*rig.group, 0);
        auto* second = getGroupVoice (*rig.group, 1);
        // The start times are set by hand, so which voice is older does not depend on how the
        // clock moved between the two blocks.
        first->setStartUptime (1.0);
        second->setStartUptime (2.0);

        const auto e = noteOn (60, 0, 3);
        // The returned voice is not needed: the search for a free voice is also where older voices
        // of the same key are killed, and that is what is checked.
        rig.group->getFreeVoice (e);

        EXPECT_EQ (first->isBeingKilled(), c.firstKilled) << c.killSecondVoices;
        EXPECT_EQ (second->isBeingKilled(), c.secondKilled) << c.killSecondVoices;
    }
}

TEST (SynthGroupRender, KillAllVoicesFadesTheGroupVoiceOutAndResetsIt)
{
    SynthGroupTestRig rig (8, 64);
    auto* child = rig.addChild ("Child");

    rig.render ({ noteOn (60, 0, 1) });
    // The kill reaches the group voice and its child voices at once, but only marks them as
    // fading; they become inactive during later blocks.
    rig.group->killAllVoices();

    auto* voice = getGroupVoice (*rig.group, 0);
    EXPECT_TRUE (voice->isBeingKilled());
    EXPECT_TRUE (child->getTestVoice (0)->isBeingKilled());

    // A 20 ms kill fade at 44.1 kHz takes the level below -60 dB within 882 samples.
    rig.render ({});
    EXPECT_LT (rig.output.getSample (0, 63), rig.output.getSample (0, 0));

    // The fade needs 882 samples, about 14 blocks of 64. The bound of 20 blocks leaves room for
    // that and still ends the loop if the voice never stops.
    for (int i = 0; i < 20 && ! voice->isInactive(); ++i)
        rig.render ({});

    EXPECT_TRUE (voice->isInactive());
    EXPECT_TRUE (child->getTestVoice (0)->isInactive());
}

TEST (SynthGroupRender, NoteMakesRoomInAChildForAllItsUnisonVoices)
{
    SynthGroupTestRig rig (8, 64);
    auto* child = rig.addChild ("Child", 2);
    rig.setAttribute (Group::UnisonoVoiceAmount, 2.0f);

    rig.render ({ noteOn (60, 0, 1) });
    ASSERT_EQ (child->getNumActiveVoices(), 2);

    // Both child voices are taken: the first note's group voice is reset at once, and the
    // new note takes it over with both child voices.
    rig.render ({ noteOn (64, 0, 2) });

    auto* voice = getGroupVoice (*rig.group, 0);
    // Voice 0 now carries the second note's event id, which shows that it was reused and not left
    // to fade out beside a new voice.
    EXPECT_EQ (voice->getCurrentOrvoEvent().getEventId(), 2);
    EXPECT_FALSE (voice->isBeingKilled());
    EXPECT_EQ (voice->getChildVoiceAmount(), 2);
    EXPECT_TRUE (getGroupVoice (*rig.group, 1)->isInactive());
    EXPECT_EQ (child->getNumActiveVoices(), 2);
    EXPECT_NEAR (rig.output.getSample (0, 32), 1.0f, 1.0e-5f);
}

TEST (SynthGroupRender, GroupPlaysInsideTheMainChain)
{
    SynthChainTestController mc;
    auto* mainChain = mc.getMainSynthChain();
    mainChain->prepareToPlay (44100.0, 64);
    // Runs the kill state first, as the audio callback does before it renders.
    mc.getKillStateHandler().handleKillState();

    auto* group = new ModulatorSynthGroup (&mc, "Group", 8);
    // The rig is not used here, so the group gets its gain envelope by hand. The envelope, the
    // group and the child are not deleted in this test, because the handlers they are added to own
    // them.
    group->getGainChain()->getHandler()->add (new SynthGroupTestEnvelope (&mc, "Gate", 8), nullptr);
    mainChain->getHandler()->add (group, nullptr);

    auto* child = new SynthGroupTestSynth (&mc, "Child");
    child->leftLevel = 0.5f;
    group->getHandler()->add (child, nullptr);

    OrvoEventBuffer events;
    events.addEvent (noteOn (60, 8, 1));

    juce::AudioBuffer<float> output (2, 64);
    output.clear();
    mainChain->renderSynthBlock (output, events);

    // The note's time stamp of 8 must survive the way through the main chain and the group, so
    // sample 7 is silent and sample 8 has the child's full level.
    EXPECT_EQ (output.getSample (0, 7), 0.0f);
    EXPECT_FLOAT_EQ (output.getSample (0, 8), 0.5f);
    EXPECT_FLOAT_EQ (output.getSample (1, 63), 1.0f);
    // The one child voice is counted up through the group into the main chain.
    EXPECT_EQ (mainChain->getNumActiveVoices(), 1);
}

} // namespace
} // namespace orvo
