/*
 * Checks an envelope whose level is a value looked up in the instrument's event data store under
 * the note's event id and a slot, glided in control-rate steps. Two tests work on the ramp
 * arithmetic and the attributes alone. The others put the envelope into a sine synth's gain or
 * pitch chain, write to the store before or between renders, and measure the audio. Renders on one
 * instrument continue each other, so a note begun in one call still sounds in the next and the
 * order of store writes and renders matters.
 */
#include "engine/modules/modulators/EventDataEnvelope.h"
#include "engine/main_controller/MainController.h"
#include "tests/engine/modules/modulators/ModulatorTestInstrument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvo
{
namespace
{
using testing::ModulatorTestInstrument;

// The step count is the time multiplied by an eighth of the sample rate, without the fraction:
// 48000 / 8 = 6000 Hz, and 10 ms of that is 60 steps. The step is the reciprocal of the length, or
// 0 when there is no ramp, so a length of 0 must never be divided by.
TEST (EventDataEnvelope, SmoothingRampIsCountedInControlRateSteps)
{
    struct Case { double sampleRate, ms; int length; float step; };

    // The limit lies between ordinary times and 4.0e8 ms: 400000 s at 5512.5 Hz is 2.205e9 steps,
    // just above the largest int of about 2.147e9. The count therefore has to be limited before it
    // is converted to an int.
    const Case cases[] = {
        { 44100.0, 20.0, 110, 1.0f / 110.0f },      // 20 ms at 5512.5 Hz is 110.25 steps
        { 48000.0, 10.0, 60, 1.0f / 60.0f },
        { 44100.0, 0.0, 0, 0.0f },
        { 44100.0, 0.05, 0, 0.0f },                 // rounds to no step at all
        { 0.0, 20.0, 0, 0.0f },
        { -1.0, 20.0, 0, 0.0f },
        // Times whose step count passes the largest int take the longest ramp there is.
        { 44100.0, 4.0e8, std::numeric_limits<int>::max(), 1.0f / (float) std::numeric_limits<int>::max() },
        { 44100.0, 1.0e15, std::numeric_limits<int>::max(), 1.0f / (float) std::numeric_limits<int>::max() },
    };

    for (const auto& c : cases)
    {
        const auto r = EventDataEnvelope::prepareSmoothing (c.sampleRate, c.ms);
        EXPECT_EQ (r.length, c.length) << c.sampleRate << " Hz, " << c.ms << " ms";
        EXPECT_FLOAT_EQ (r.step, c.step) << c.sampleRate << " Hz, " << c.ms << " ms";
    }
}

TEST (EventDataEnvelope, AttributesAndDefaults)
{
    testing::TestMainController mc;
    EventDataEnvelope e (&mc, "e", 4, Modulation::GainMode);

    EXPECT_EQ (e.getDefaultValue (EventDataEnvelope::SlotIndex), 0.0f);
    EXPECT_EQ (e.getDefaultValue (EventDataEnvelope::DefaultValue), 0.0f);
    EXPECT_EQ (e.getDefaultValue (EventDataEnvelope::SmoothingTime), 20.0f);
    EXPECT_EQ (e.getDefaultValue (EventDataEnvelope::Retrigger), 1.0f);
    EXPECT_EQ (e.getAttribute (EventDataEnvelope::SmoothingTime), 20.0f);
    EXPECT_EQ (e.getNumOwnChains(), 0);

    // One past the last slot is the nearest wrong value, so it shows an off-by-one in the limit
    // that a large number would hide.
    e.setAttribute (EventDataEnvelope::SlotIndex, 16.0f, dispatch::DispatchType::ignore);
    EXPECT_EQ (e.getAttribute (EventDataEnvelope::SlotIndex), 15.0f) << "the store has no slot 16";
}

TEST (EventDataEnvelope, GainGlidesToEachNewValueOfTheNotesSlot)
{
    ModulatorTestInstrument i;
    auto* e = i.add<EventDataEnvelope> (i.sine->getGainChain(), "EventDataEnvelope");
    ASSERT_NE (e, nullptr);
    e->setAttribute (EventDataEnvelope::SlotIndex, 4.0f, dispatch::DispatchType::ignore);
    e->setAttribute (EventDataEnvelope::SmoothingTime, 20.0f, dispatch::DispatchType::ignore);

    auto& store = i.instrument.getEventDataStore();
    // The first note of a new instrument gets event id 1, so the value can be stored before the
    // note exists and is there when the voice starts.
    store.setValue (1, 4, 0.25);

    // Levels are divided by that of an unmodulated note, which leaves the envelope's own gain as
    // the quotient.
    const auto base = ModulatorTestInstrument::getUnmodulatedLevel();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 84, (juce::uint8) 127), 0);

    const auto before = i.render (midi, 8192);
    EXPECT_NEAR (before.getMagnitude (0, 64, 64) / base, 0.25, 0.01) << "a note starts at its value, without a glide";
    EXPECT_NEAR (before.getMagnitude (0, 8000, 64) / base, 0.25, 0.01);

    // The note is still held from the render before, so this write reaches a sounding voice and
    // has to start a glide from 0.25 instead of a jump.
    store.setValue (1, 4, 1.0);
    const auto after = i.render ({}, 8192);

    // 110 control steps of 8 samples: halfway after about 440 samples.
    EXPECT_NEAR (after.getMagnitude (0, 440 - 32, 64) / base, 0.625, 0.05) << "halfway through the glide";
    // The glide takes 110 * 8 = 880 samples, so a window from sample 2048 lies well behind its
    // end.
    EXPECT_NEAR (after.getMagnitude (0, 2048, 64) / base, 1.0, 0.01) << "the glide is over";

    // The envelope never ends a voice itself: the default envelope's release does.
    juce::MidiBuffer noteOff;
    noteOff.addEvent (juce::MidiMessage::noteOff (1, 84), 0);
    // The note-off sits at sample 0 of this render, and the second half must be exactly silent,
    // not just quiet. A voice that was faded but kept running would still fail the voice count
    // below.
    const auto released = i.render (noteOff, 8192);
    EXPECT_EQ (released.getMagnitude (0, 4096, 4096), 0.0f) << "the voice ended after its release";
    EXPECT_EQ (i.sine->getNumActiveVoices(), 0);
}

TEST (EventDataEnvelope, AloneInTheGainChainItEndsTheVoiceAtTheNoteOffElseTheOthersReleaseDoes)
{
    // Both arrangements must end with no active voice, but they get there differently: alone, the
    // envelope has no release to wait for; beside the default envelope, it must not cut that one's
    // fade short.
    for (const bool alone : { true, false })
    {
        ModulatorTestInstrument i;
        auto* gain = i.sine->getGainChain();

        // A new sine synth's gain chain already holds one envelope. It has to go before the new
        // one is added, or the new one would be cleared with it.
        if (alone)
            gain->getHandler()->clear();

        auto* e = i.add<EventDataEnvelope> (gain, "EventDataEnvelope");
        ASSERT_NE (e, nullptr);
        // Nothing is stored for this note, and the default value starts at 0, which would make the
        // note silent and the checks for silence meaningless.
        e->setAttribute (EventDataEnvelope::DefaultValue, 1.0f, dispatch::DispatchType::ignore);
        ASSERT_EQ (gain->getHandler()->getNumProcessors(), alone ? 1 : 2);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 84, (juce::uint8) 127), 0);
        midi.addEvent (juce::MidiMessage::noteOff (1, 84), 4096);
        const auto output = i.render (midi, 32768);

        EXPECT_GT (output.getMagnitude (0, 2048, 1024), 0.1f) << "alone " << alone << ": the held note sounds";

        // At 44.1 kHz the fade lasts about 441 samples. The window covers samples 64 to 192 after
        // the note-off, where a voice cut at the note-off would already be silent.
        if (! alone)
        {
            // The default envelope fades out over 10 ms.
            EXPECT_GT (output.getMagnitude (0, 4096 + 64, 128), 0.05f) << "the other envelope's release still sounds";
        }

        EXPECT_EQ (output.getMagnitude (0, 24576, 8192), 0.0f) << "alone " << alone;
        EXPECT_EQ (i.sine->getNumActiveVoices(), 0) << "alone " << alone;
    }
}

TEST (EventDataEnvelope, InAPitchChainTheValueTransposesAtControlRate)
{
    ModulatorTestInstrument i;
    auto* e = i.add<EventDataEnvelope> (i.sine->getPitchChain(), "EventDataEnvelope");
    ASSERT_NE (e, nullptr);
    e->setIsBipolar (false);
    // Unipolar at 12 semitones, a value of 0.5 raises the pitch by 6 semitones, a factor of
    // 2^(6/12) = sqrt (2). Note 69 at 440 Hz becomes about 622.3 Hz.
    e->setIntensityFromSlider (12.0f);
    e->setAttribute (EventDataEnvelope::DefaultValue, 0.5f, dispatch::DispatchType::ignore);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127), 0);
    const auto output = i.render (midi, 16384);

    EXPECT_NEAR (testing::measureFrequency (output.getReadPointer (0, 1024), 8192, i.sampleRate), 440.0 * std::sqrt (2.0), 1.0)
        << "no value is stored: the default value";
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

TEST (EventDataEnvelope, AStoredValueThatIsNoNumberLeavesTheOutputPlayable)
{
    ModulatorTestInstrument i;
    auto* e = i.add<EventDataEnvelope> (i.sine->getGainChain(), "EventDataEnvelope");
    ASSERT_NE (e, nullptr);
    e->setAttribute (EventDataEnvelope::SlotIndex, 4.0f, dispatch::DispatchType::ignore);

    auto& store = i.instrument.getEventDataStore();
    store.setValue (1, 4, 0.5);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 84, (juce::uint8) 127), 0);
    // This output is not needed; the render only brings the voice to a settled level of 0.5 before
    // the bad value arrives.
    i.render (midi, 4096);

    // A script writes what is no number while the note plays, then a number again.
    store.setValue (1, 4, std::numeric_limits<double>::quiet_NaN());
    const auto broken = i.render ({}, 4096);
    store.setValue (1, 4, 0.5);
    // NaN survives every addition and multiplication, so a glide that once took it in as its
    // current value would never return to a number. This render shows that the voice holds no such
    // leftover.
    const auto mended = i.render ({}, 8192);

    for (const auto* b : { &broken, &mended })
        for (int s = 0; s < b->getNumSamples(); ++s)
            ASSERT_TRUE (std::isfinite (b->getSample (0, s))) << "sample " << s;

    EXPECT_NEAR (mended.getMagnitude (0, 4096, 1024) / ModulatorTestInstrument::getUnmodulatedLevel(), 0.5, 0.01)
        << "the note recovers its level";
}

} // namespace
} // namespace orvo
