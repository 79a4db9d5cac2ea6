/*
 * Plays a sine through a gain chain that holds an MPE modulator and measures how far a gesture
 * scales the voices. MpeRig builds the instrument and sets the modulator up; a test may then
 * change attributes, hands MIDI to render and reads channel 0 of the result with amplitudeAt.
 * Levels are compared as ratios, within one render or against a second one, so the envelope and
 * the sine's own level cancel out. Other tests render nothing and look at the voice state, the
 * link to the MPE data, the gesture table and the saved state. Attributes are set before render,
 * which prepares and plays in one go.
 */
#include "tests/support/TestInstrumentProcessor.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/modulators/MPEModulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvo
{
namespace mpe_modulator_tests
{
// Rendering and amplitudeAt share this rate; with two different ones the analysis would look
// beside the note and report too low a level.
constexpr double sampleRate = 44100.0;
// Events and windows are placed in multiples of this, so a gesture at 4 * blockSize falls on
// sample 2048, the start of the fifth block.
constexpr int blockSize = 512;

/** The amplitude of one frequency in a Hann-windowed range. */
double amplitudeAt (const juce::AudioSampleBuffer& b, int start, int numSamples, double frequency)
{
    // Correlating with both a cosine and a sine makes the result independent of the tone's phase.
    // The Hann window keeps neighbouring notes out: its main lobe reaches 2 * 44100 / N Hz to
    // either side, about 86 Hz for 1024 samples and 22 Hz for 4096, while C4 and G4 lie 130 Hz
    // apart.
    double re = 0.0, im = 0.0, windowSum = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        // Needs at least three samples: one would divide by zero here, and two would both get a
        // weight of about 0, leaving nothing to divide by at the end.
        const auto w = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (numSamples - 1));
        const auto phase = juce::MathConstants<double>::twoPi * frequency * (start + i) / sampleRate;
        re += w * b.getSample (0, start + i) * std::cos (phase);
        im += w * b.getSample (0, start + i) * std::sin (phase);
        windowSum += w;
    }

    // A sine of amplitude A correlates to A / 2 per unit of weight, hence the factor 2; dividing
    // by windowSum makes short and long ranges comparable.
    return 2.0 * std::sqrt (re * re + im * im) / windowSum;
}

/** A sine whose gain chain holds the default envelope and an MPE modulator of a gesture. */
struct MpeRig
{
    // Registers the module types before the factories are asked for them by name, then sets the
    // modulator up so that a gesture shows as a plain step in level.
    explicit MpeRig (int gesture, bool mpeOn = true)
    {
        registerModuleTypes();
        auto* chain = instrument.getMainSynthChain();

        sine = dynamic_cast<ModulatorSynth*> (chain->getFactoryType()->createFromType ("SineSynth", "Sine").release());
        // The release() above gives up the smart pointer's ownership, so the rig holds bare
        // pointers and never deletes the modules itself.
        chain->getHandler()->add (sine, nullptr);
        sine->ensureDefaultEnvelope();

        auto* gain = sine->getGainChain();
        mpe = dynamic_cast<MPEModulator*> (gain->getFactoryType()->createFromType ("MPEModulator", "GainMPE").release());
        gain->getHandler()->add (mpe, nullptr);

        mpe->setAttribute (MPEModulator::GestureCC, (float) gesture, dispatch::DispatchType::ignore);
        // Without smoothing a new gain is reached at once, so a window some blocks after the
        // gesture sees only the final value. The default of 1 below keeps a voice without a
        // gesture at full gain, which makes the level before the gesture the reference.
        mpe->setAttribute (MPEModulator::SmoothingTime, 0.0f, dispatch::DispatchType::ignore);
        mpe->setAttribute (MPEModulator::DefaultValue, 1.0f, dispatch::DispatchType::ignore);

        getMpeData().setMpeMode (mpeOn);
    }

    // Returns the instrument's own data by reference, so switching MPE on or off in one rig does
    // not touch another.
    MidiControllerAutomationHandler::MPEData& getMpeData()
    {
        return instrument.getMacroManager().getMidiControlAutomationHandler()->getMPEData();
    }

    // Event positions in midi count from the first sample of the returned buffer. Preparing
    // happens inside, so a test sets its attributes before the call.
    juce::AudioSampleBuffer render (const juce::MidiBuffer& midi, int numSamples)
    {
        instrument.prepareToPlay (sampleRate, blockSize);
        return instrument.renderInBlocks (midi, numSamples, blockSize);
    }

    testing::TestInstrumentProcessor instrument;
    ModulatorSynth* sine = nullptr;
    MPEModulator* mpe = nullptr;
};

/** Two notes on their own MPE channels (C4 on 2, C5 on 3), and a gesture on channel 2. */
juce::MidiBuffer twoNotesAndAGesture (const juce::MidiMessage& gesture)
{
    // Neither note gets a note-off, so both are held to the end of the render. They are an octave
    // apart, which lets one mixed output give a separate level for each voice.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (2, 60, 1.0f), 0);
    midi.addEvent (juce::MidiMessage::noteOn (3, 72, 1.0f), 0);
    midi.addEvent (gesture, 4 * blockSize);
    return midi;
}

TEST (MPEModulator, GestureOnOneChannelChangesOnlyTheVoiceOnIt)
{
    struct Case
    {
        const char* name;
        int gesture;
        juce::MidiMessage message;
        // Level of the C4 voice after the gesture divided by its level before it; the C5 voice is
        // expected to stay at 1 in all cases.
        double expectedGain;
    };

    // The expected gain is the message's value over its full range: 32 / 127 is about 0.252 for
    // pressure, 4096 / 16383 about 0.25 for the 14-bit wheel. The last case sends controller 1 to
    // a modulator set to Slide, which follows controller 74, so the gain has to stay at 1.
    const Case cases[] = {
        { "press", MPEModulator::Press, juce::MidiMessage::channelPressureChange (2, 32), 32.0 / 127.0 },
        { "slide", MPEModulator::Slide, juce::MidiMessage::controllerEvent (2, 74, 64), 64.0 / 127.0 },
        { "glide", MPEModulator::Glide, juce::MidiMessage::pitchWheel (2, 4096), 4096.0 / 16383.0 },
        { "another controller", MPEModulator::Slide, juce::MidiMessage::controllerEvent (2, 1, 64), 1.0 },
    };

    constexpr double c4 = 261.6256, c5 = 523.2511;
    constexpr int length = 16 * blockSize;
    constexpr int window = 4096;

    for (const auto& c : cases)
    {
        MpeRig rig (c.gesture);
        const auto output = rig.render (twoNotesAndAGesture (c.message), length);

        // Covers samples 512 to 1535: the first block, where the notes start, is left out, and the
        // range ends before the gesture at 2048.
        const auto c4Before = amplitudeAt (output, blockSize, 3 * blockSize - blockSize, c4);
        const auto c5Before = amplitudeAt (output, blockSize, 3 * blockSize - blockSize, c5);
        // The last 4096 of 8192 samples, so four blocks lie between the gesture and the start of
        // the measurement.
        const auto c4After = amplitudeAt (output, length - window, window, c4);
        const auto c5After = amplitudeAt (output, length - window, window, c5);

        // Guards the divisions below: a silent render would otherwise turn the ratio into a
        // meaningless number.
        ASSERT_GT (c4Before, 0.05) << c.name;
        EXPECT_NEAR (c4After / c4Before, c.expectedGain, 0.01) << c.name << ": the voice on the gesture's channel";
        EXPECT_NEAR (c5After / c5Before, 1.0, 0.01) << c.name << ": the voice on another channel";
    }
}

// A stroke is fixed when the note starts, so there is no level before it to compare with; a second
// rig playing at full velocity serves as the reference instead.
TEST (MPEModulator, StrokeTakesTheNoteOnVelocityAndMpeOffHoldsTheDefault)
{
    constexpr double c4 = 261.6256;

    for (const auto mpeOn : { true, false })
    {
        MpeRig rig (MPEModulator::Stroke, mpeOn);
        // Differs from 32 / 127 on purpose: with MPE on, a ratio of 0.5 would show that the
        // default was used in place of the velocity.
        rig.mpe->setAttribute (MPEModulator::DefaultValue, 0.5f, dispatch::DispatchType::ignore);

        juce::MidiBuffer midi;
        // The cast picks the overload that takes the raw 7-bit velocity; the float overload used
        // in other tests takes 0 to 1.
        midi.addEvent (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 32), 0);

        MpeRig reference (MPEModulator::Stroke, mpeOn);
        juce::MidiBuffer loud;
        loud.addEvent (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 127), 0);
        reference.mpe->setAttribute (MPEModulator::DefaultValue, 1.0f, dispatch::DispatchType::ignore);

        const auto output = rig.render (midi, 12 * blockSize);
        const auto expected = reference.render (loud, 12 * blockSize);

        // With MPE on the reference stands at 127 / 127, giving about 0.252; with MPE off both
        // rigs hold their defaults, giving 0.5 / 1.0.
        const auto ratio = amplitudeAt (output, 2 * blockSize, 4096, c4) / amplitudeAt (expected, 2 * blockSize, 4096, c4);

        if (mpeOn)
            EXPECT_NEAR (ratio, 32.0 / 127.0, 0.01) << "the stroke of the note";
        else
            EXPECT_NEAR (ratio, 0.5, 0.01) << "the default value while MPE is off";
    }
}

TEST (MPEModulator, ValuesThatAreNoNumbersNeitherReachTheOutputNorHoldItStill)
{
    constexpr double c4 = 261.6256;
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();

    // An infinite or NaN smoothing time: a pressure gesture still takes the voice to its value.
    for (const auto smoothingTime : { inf, nan })
    {
        MpeRig rig (MPEModulator::Press);
        rig.mpe->setAttribute (MPEModulator::SmoothingTime, smoothingTime, dispatch::DispatchType::ignore);

        constexpr int length = 16 * blockSize;
        const auto output = rig.render (twoNotesAndAGesture (juce::MidiMessage::channelPressureChange (2, 32)), length);
        const auto before = amplitudeAt (output, blockSize, 2 * blockSize, c4);
        const auto after = amplitudeAt (output, length - 4096, 4096, c4);

        ASSERT_GT (before, 0.05) << smoothingTime;
        EXPECT_NEAR (after / before, 32.0 / 127.0, 0.01) << "smoothing time " << smoothingTime;
    }

    // A NaN default value, set or restored from a saved "nan", while MPE is off.
    for (const auto restored : { false, true })
    {
        MpeRig rig (MPEModulator::Stroke, false);

        if (restored)
        {
            auto state = rig.mpe->exportState();
            state.setProperty ("DefaultValue", "nan", nullptr);
            rig.mpe->restoreState (state);
        }
        else
        {
            rig.mpe->setAttribute (MPEModulator::DefaultValue, nan, dispatch::DispatchType::ignore);
        }

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (2, 60, 1.0f), 0);
        const auto output = rig.render (midi, 8 * blockSize);

        // Checks the stored attribute as well as the sound, since a NaN kept there would also go
        // into the next saved state.
        EXPECT_TRUE (std::isfinite (rig.mpe->getAttribute (MPEModulator::DefaultValue))) << "restored " << restored;

        // An assertion rather than an expectation, so the first bad sample ends the test instead
        // of reporting thousands.
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (output.getSample (0, i))) << "restored " << restored << ", sample " << i;
    }
}

TEST (MPEModulator, NewStateStartsUnassigned)
{
    MpeRig rig (MPEModulator::Press);
    // The unique_ptr owns the new state; the cast pointer below only borrows it.
    std::unique_ptr<EnvelopeModulator::ModulatorState> s (rig.mpe->createState (7));
    auto* state = dynamic_cast<MPEModulator::MPEState*> (s.get());

    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->voiceIndex, 7);
    // MIDI channels run from 1 to 16, so -1 cannot match the channel of an incoming message.
    EXPECT_EQ (state->midiChannel, -1);
    EXPECT_FALSE (state->isPlaying);
    EXPECT_EQ (state->gainA, 1.0f);
    EXPECT_EQ (state->gainB, 1.0f);
    EXPECT_EQ (state->storedValue, -1.0f);
    EXPECT_EQ (state->runningValue, 0.0f);
}

TEST (MPEModulator, IsAnMpeModuleOfTheMpeDataAndLeavesItWhenDeleted)
{
    // Starts from Slide, and later a smoothing time of 10, so that the reset to Press and to the
    // default smoothing is a visible change.
    MpeRig rig (MPEModulator::Slide);
    auto& data = rig.getMpeData();

    EXPECT_EQ (data.findMpeModulator ("GainMPE"), rig.mpe);

    data.addConnection (rig.mpe, juce::dontSendNotification);
    ASSERT_TRUE (data.contains (rig.mpe));

    rig.mpe->setAttribute (MPEModulator::SmoothingTime, 10.0f, dispatch::DispatchType::ignore);
    rig.mpe->resetMpeSettings();
    EXPECT_EQ (rig.mpe->getAttribute (MPEModulator::GestureCC), (float) MPEModulator::Press);
    EXPECT_EQ (rig.mpe->getAttribute (MPEModulator::SmoothingTime), rig.mpe->getDefaultValue (MPEModulator::SmoothingTime));

    // The modulator counts as gone from here on, so only the data is read afterwards and not
    // rig.mpe.
    rig.sine->getGainChain()->getHandler()->remove (rig.mpe);
    EXPECT_EQ (data.getNumConnected(), 0);
}

TEST (MPEModulator, IsCreatedByItsTypeIdAndRestoresToTheSameState)
{
    MpeRig rig (MPEModulator::Glide);
    rig.mpe->setAttribute (MPEModulator::DefaultValue, 0.25f, dispatch::DispatchType::ignore);

    const auto first = rig.mpe->exportState();
    EXPECT_EQ (first.getProperty ("Type").toString(), "MPEModulator");

    // The copy comes straight from the factory without MpeRig's settings, so its gesture,
    // smoothing and default value can match only if restoreState brings them over.
    auto copy = rig.sine->getGainChain()->getFactoryType()->createFromType ("MPEModulator", "GainMPE");
    copy->restoreState (first);

    EXPECT_EQ (copy->exportState().toXmlString(), first.toXmlString());
}

TEST (MPEModulator, AMonophonicModulatorFollowsTheGestureOfItsNotesChannel)
{
    constexpr double c4 = 261.6256;
    constexpr int length = 16 * blockSize;
    constexpr int window = 4096;

    MpeRig rig (MPEModulator::Press);
    rig.mpe->setAttribute (EnvelopeModulator::Monophonic, 1.0f, dispatch::DispatchType::ignore);
    ASSERT_TRUE (rig.mpe->isMonophonic());

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (2, 60, 1.0f), 0);
    // This press on a foreign channel falls in the middle of the first window, samples 512 to
    // 1535. Were it followed, half of that window would drop to 100 / 127, the level before would
    // read about 0.89 and the ratio about 0.28 instead of 0.252, outside the tolerance.
    midi.addEvent (juce::MidiMessage::channelPressureChange (3, 100), 2 * blockSize);
    midi.addEvent (juce::MidiMessage::channelPressureChange (2, 32), 4 * blockSize);
    const auto output = rig.render (midi, length);

    const auto before = amplitudeAt (output, blockSize, 2 * blockSize, c4);
    const auto after = amplitudeAt (output, length - window, window, c4);

    ASSERT_GT (before, 0.05);
    EXPECT_NEAR (after / before, 32.0 / 127.0, 0.01) << "the press on the note's channel, not the one on another";
}

TEST (MPEModulator, ItsTableShapesTheGestureAndShowsMidiValues)
{
    constexpr double c4 = 261.6256;
    constexpr int length = 16 * blockSize;
    constexpr int window = 4096;

    MpeRig rig (MPEModulator::Press);
    ASSERT_NE (rig.mpe->getGestureTable(), nullptr);
    // Half of the 0 to 127 range is 63.5, shown as the whole number 64.
    EXPECT_EQ (rig.mpe->getTable (0)->getXValueText (0.5f), "64");

    // Full pressure through a table that never rises above a quarter.
    const Table::GraphPoint flat[] = { { 0.0f, 0.25f, 0.5f }, { 1.0f, 0.25f, 0.5f } };
    // Without the table, full pressure would give a gain of 1 and a ratio of 1. The ratio of 0.25
    // also shows that the default value held before the press does not pass through the table, or
    // both levels would be a quarter.
    rig.mpe->getGestureTable()->setGraphPoints (flat, 2, true);

    const auto output = rig.render (twoNotesAndAGesture (juce::MidiMessage::channelPressureChange (2, 127)), length);
    const auto before = amplitudeAt (output, blockSize, 2 * blockSize, c4);
    const auto after = amplitudeAt (output, length - window, window, c4);

    ASSERT_GT (before, 0.05);
    EXPECT_NEAR (after / before, 0.25, 0.01);
}

TEST (MPEModulator, AReplacedTableIsReadAndShowsMidiValues)
{
    MpeRig rig (MPEModulator::Press);
    MPEModulator other (&rig.instrument, "Other", 4, Modulation::GainMode);
    // Gives the foreign table a text of its own, so the "64" expected below can appear only if
    // linking puts the modulator's own converter on it.
    other.getTable (0)->setXTextConverter ([] (float) { return juce::String ("other"); });

    rig.mpe->linkTo (kurn::ExternalData::DataType::Table, other, 0, 0);

    // Compares addresses: the modulator has to use the very table of the other one, not a copy of
    // its points.
    EXPECT_EQ (rig.mpe->getGestureTable(), other.getTable (0));
    EXPECT_EQ (rig.mpe->getTable (0)->getXValueText (0.5f), "64");
}

TEST (MPEModulator, AShapedTableIsSavedAndRestoredAndTheDefaultOneIsNotWritten)
{
    MpeRig rig (MPEModulator::Glide);
    EXPECT_FALSE (rig.mpe->exportState().hasProperty ("MPETableData"));

    const Table::GraphPoint shape[] = { { 0.0f, 1.0f, 0.5f }, { 0.5f, 0.2f, 0.5f }, { 1.0f, 0.0f, 0.5f } };
    rig.mpe->getGestureTable()->setGraphPoints (shape, 3, true);

    const auto first = rig.mpe->exportState();
    ASSERT_TRUE (first.hasProperty ("MPETableData"));

    auto copy = rig.sine->getGainChain()->getFactoryType()->createFromType ("MPEModulator", "GainMPE");
    copy->restoreState (first);
    EXPECT_EQ (copy->exportState().toXmlString(), first.toXmlString());

    // The copy still holds the shaped table here, so this shows that a missing property resets it
    // rather than leaving it alone. The temporary rig lives until the whole statement ends, past
    // the restore.
    copy->restoreState (MpeRig (MPEModulator::Glide).mpe->exportState());
    EXPECT_FALSE (copy->exportState().hasProperty ("MPETableData")) << "a state without a table restores the default one";
}

TEST (MPEModulator, GesturesOnSeveralChannelsAtOnceReachEachVoiceOfTheirChannel)
{
    // C4 and G4 share channel 2, C5 plays on channel 3; both channels press in the same block.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (2, 60, 1.0f), 0);
    midi.addEvent (juce::MidiMessage::noteOn (2, 67, 1.0f), 0);
    midi.addEvent (juce::MidiMessage::noteOn (3, 72, 1.0f), 0);
    // Both presses sit on the same sample, so neither may replace the other, and the one on
    // channel 2 has to reach two voices.
    midi.addEvent (juce::MidiMessage::channelPressureChange (2, 32), 4 * blockSize);
    midi.addEvent (juce::MidiMessage::channelPressureChange (3, 96), 4 * blockSize);

    MpeRig rig (MPEModulator::Press);
    constexpr int length = 16 * blockSize;
    constexpr int window = 4096;
    const auto output = rig.render (midi, length);

    const struct { const char* name; double frequency; double expectedGain; } voices[] = {
        { "C4 on channel 2", 261.6256, 32.0 / 127.0 },
        { "G4 on channel 2", 391.9954, 32.0 / 127.0 },
        { "C5 on channel 3", 523.2511, 96.0 / 127.0 },
    };

    for (const auto& v : voices)
    {
        const auto before = amplitudeAt (output, blockSize, 2 * blockSize, v.frequency);
        const auto after = amplitudeAt (output, length - window, window, v.frequency);

        ASSERT_GT (before, 0.05) << v.name;
        EXPECT_NEAR (after / before, v.expectedGain, 0.01) << v.name;
    }
}

} // namespace mpe_modulator_tests
} // namespace orvo
