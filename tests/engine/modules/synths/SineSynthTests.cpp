/*
 * Checks a sine generator by comparing its rendered samples with values from std::sin, mostly
 * through one fixture that owns a controller, a one-voice synth and a reference to that voice.
 * Attributes go in through setAttribute, a note start turns them into a step through the sine
 * table, and computeBlock writes samples into the voice's buffer. Pitch attributes must therefore
 * be set before the note starts. Later cases cover the saturation shaper and its display table,
 * state round trips, and values that are infinite or not a number.
 */
#include "engine/modules/synths/SineSynth.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvo
{
namespace
{

using testing::TestMainController;

// Members initialise in declaration order: the synth needs the controller's address, and the voice
// reference needs the finished synth.
struct SineSynthFixture  : public ::testing::Test
{
    SineSynthFixture()
    {
        voice.prepareToPlay (sampleRate, blockSize);
    }

    // The start event must be set before startNote, because it carries the start offset of the
    // note. The offset is narrowed to 16 bits, so values above 65535 would wrap.
    void startVoice (int note, int startOffset = 0)
    {
        OrvoEvent e (OrvoEvent::Type::NoteOn, note, 100, 1);
        e.setStartOffset ((juce::uint16) startOffset);
        voice.setStartEvent (e);
        voice.startNote (note, 1.0f, nullptr, 0);
    }

    // The pointer refers to the voice's own buffer, so a second call replaces the samples that an
    // earlier pointer shows.
    const float* render()
    {
        voice.computeBlock (0, blockSize);
        return voice.getVoiceBuffer().getReadPointer (0);
    }

    static constexpr double sampleRate = 44100.0;
    static constexpr int blockSize = 512;
    TestMainController mc;
    SineSynth synth { &mc, "Sine", 1 };
    // The cast is unchecked and relies on the synth creating voices of this type. The count of 1
    // passed to the synth makes index 0 its one voice.
    SineSynthVoice& voice = *static_cast<SineSynthVoice*> (synth.getVoice (0));
};

TEST_F (SineSynthFixture, RendersASineAtTheNoteFrequencyTimesThePitchFactor)
{
    struct Case { const char* name; bool useRatio; float coarse, fine; int octave, semitones; double factor; };

    // In ratio mode the factor is coarse + fine, so 2 + 0.5 gives 2.5, while a coarse value below
    // 1 counts as 2^(coarse - 1): 0 gives 0.5, and 0.5 gives about 0.707 before fine is added. In
    // musical mode it is 2^(octave + semitones / 12), so -1 and 12 cancel to 1. The last case
    // expects 1.0 and not 1.25, so a coarse value that is no number drops the fine part too.
    const Case cases[] =
    {
        { "ratio 1",             true,  1.0f, 0.0f,  0, 0, 1.0 },
        { "third harmonic",      true,  3.0f, 0.0f,  0, 0, 3.0 },
        { "coarse 0",            true,  0.0f, 0.0f,  0, 0, 0.5 },
        { "coarse 0.5 + fine",   true,  0.5f, 0.25f, 0, 0, std::pow (2.0, -0.5) + 0.25 },
        { "musical fifth down",  false, 1.0f, 0.0f, -1, 7, std::pow (2.0, 7.0 / 12.0 - 1.0) },
        { "coarse 2 + fine",     true,  2.0f, 0.5f,  0, 0, 2.5 },
        { "coarse 1 + fine",     true,  1.0f, 0.25f, 0, 0, 1.25 },
        { "octave down, 12 up",  false, 1.0f, 0.0f, -1, 12, 1.0 },
        { "coarse not a number", true,  std::numeric_limits<float>::quiet_NaN(), 0.25f, 0, 0, 1.0 }
    };

    for (const auto& c : cases)
    {
        // One synth serves all cases, so each case writes all five pitch attributes and inherits
        // none from the case before.
        synth.setAttribute (SineSynth::UseFreqRatio, c.useRatio ? 1.0f : 0.0f, dispatch::DispatchType::ignore);
        synth.setAttribute (SineSynth::CoarseFreqRatio, c.coarse, dispatch::DispatchType::ignore);
        synth.setAttribute (SineSynth::FineFreqRatio, c.fine, dispatch::DispatchType::ignore);
        synth.setAttribute (SineSynth::OctaveTranspose, (float) c.octave, dispatch::DispatchType::ignore);
        synth.setAttribute (SineSynth::SemiTones, (float) c.semitones, dispatch::DispatchType::ignore);

        EXPECT_NEAR (voice.getOctaveTransposeFactor(), c.factor, 1.0e-6) << c.name;

        // The note restarts after the attributes are set, since a playing voice keeps its old
        // step. It also puts the phase back to zero, which the comparison from sample 0 needs.
        startVoice (69);
        const auto* out = render();
        const auto hz = 440.0 * c.factor;

        // Sample i is compared at time i / sampleRate. For the third harmonic that is a 1320 Hz
        // sine, so a wrong step shows as a growing phase error.
        for (int i = 0; i < blockSize; ++i)
            ASSERT_NEAR (out[i], std::sin (juce::MathConstants<double>::twoPi * hz * i / sampleRate), 1.0e-4) << c.name << " sample " << i;
    }
}

TEST_F (SineSynthFixture, PhaseStaysContinuousAcrossBlocksAndFollowsTheGlobalPitchFactor)
{
    // The global factor is set before the note starts, so that the step of the note includes it.
    mc.setGlobalPitchFactor (2.0);
    startVoice (57);    // 220 Hz, doubled
    render();
    const auto* out = render();

    // The second block covers samples 512 to 1023 of the note. At 440 Hz its first sample lies
    // 5.108 cycles in, about 0.63, whereas a phase reset at the block boundary would give 0.
    for (int i = 0; i < blockSize; ++i)
        ASSERT_NEAR (out[i], std::sin (juce::MathConstants<double>::twoPi * 440.0 * (i + blockSize) / sampleRate), 1.0e-4) << i;
}

TEST_F (SineSynthFixture, AHeldNoteStaysASinePastTheIntRangeOfItsTablePosition)
{
    // The highest note at a rate of 1 kHz steps about 25,690 table points a sample: the position
    // passes 2^31 after about 84,000 samples instead of after minutes at 44.1 kHz.
    constexpr double rate = 1000.0;
    // Preparing again replaces the fixture's 44.1 kHz, and must come before the note start so that
    // the step is computed for 1 kHz.
    voice.prepareToPlay (rate, blockSize);
    startVoice (127);

    const auto delta = voice.getUptimeDelta();
    // Guards the premise: 25,690 points x 400 blocks x 512 samples is about 5.26e9, past twice
    // 2^31. With a smaller step the loop below could pass without reaching the critical range.
    ASSERT_GT (delta * 400 * blockSize, 2.0 * 2147483648.0);

    for (int block = 0; block < 400; ++block)
    {
        const auto* out = render();

        // All 400 blocks are rendered to move the position on, but just every 50th is compared.
        // Blocks 49, 99 and 149 lie before the crossing near block 163, and the ones from 199 on
        // lie after it.
        if (block % 50 != 49)
            continue;

        for (int i = 0; i < blockSize; ++i)
        {
            const auto n = (long double) (block * blockSize + i);
            // The reference multiplies the sample number by the step and reduces the product once,
            // so it gathers no rounding error from sample to sample as a running sum would.
            const auto position = std::fmod (n * (long double) delta, (long double) SineSynthVoice::tableSize);
            const auto expected = std::sin (juce::MathConstants<double>::twoPi * (double) position / SineSynthVoice::tableSize);
            ASSERT_NEAR (out[i], expected, 1.0e-3) << "block " << block << ", sample " << i;
        }
    }

    EXPECT_LT (voice.getVoiceUptime(), (double) SineSynthVoice::tableSize) << "the position wraps";
}

TEST_F (SineSynthFixture, StartOffsetIsTheStartPositionInTheTable)
{
    // The offset counts as a table position and not as elapsed samples: 512 / 2048 is a quarter
    // cycle with the value 1, while 512 samples of a 440 Hz note would end near 0.63.
    startVoice (69, 512);
    EXPECT_NEAR (render()[0], 1.0f, 1.0e-6f);    // a quarter of the 2048-point cycle
}

TEST_F (SineSynthFixture, PlayingVoiceKeepsItsStepUntilTheNextNote)
{
    startVoice (69);
    // For 440 Hz the step is 440 x 2048 / 44100, about 20.43 table points a sample. The octave
    // makes it about 40.87, but not before the next note start.
    const auto step = voice.getUptimeDelta();

    synth.setAttribute (SineSynth::OctaveTranspose, 1.0f, dispatch::DispatchType::ignore);
    EXPECT_EQ (voice.getUptimeDelta(), step);

    startVoice (69);
    EXPECT_NEAR (voice.getUptimeDelta(), 2.0 * step, 1.0e-9);
}

TEST_F (SineSynthFixture, FullSaturationShapesWithTheLimitedAmount)
{
    // Clears any flag left from construction, so that the one read next can come from the
    // saturation change alone.
    synth.getAndClearTableChangedFlag();
    synth.setAttribute (SineSynth::SaturationAmount, 1.0f, dispatch::DispatchType::ignore);

    EXPECT_TRUE (synth.getAndClearTableChangedFlag());
    EXPECT_FALSE (synth.getAndClearTableChangedFlag());
    // The display limits the amount to 0.999, a shape factor of 1998, while the rendered voice is
    // expected to use 0.99, a factor of 198.
    EXPECT_FLOAT_EQ (synth.getDisplaySaturation(), 0.999f);
    EXPECT_NEAR (synth.getDisplayShapeFactor(), 2.0f * 0.999f / 0.001f, 0.5f);

    startVoice (69);
    const auto* out = render();
    const auto k = 2.0 * 0.99 / 0.01;

    // A cycle lasts about 100 samples, so index 70 falls into the negative half and checks that
    // the shaper keeps the sign. At index 1, x is about 0.0626 and the shaped value about 0.93.
    for (int i : { 1, 7, 30, 70 })
    {
        const auto x = std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / sampleRate);
        EXPECT_NEAR (out[i], (1.0 + k) * x / (std::abs (x) * k + 1.0), 1.0e-3) << i;
    }

    // Only the shaper triggers the display.
    synth.setAttribute (SineSynth::SemiTones, 3.0f, dispatch::DispatchType::ignore);
    EXPECT_FALSE (synth.getAndClearTableChangedFlag());
}

TEST_F (SineSynthFixture, DisplayTableIsTheShapedSineCycle)
{
    synth.setAttribute (SineSynth::SaturationAmount, 0.5f, dispatch::DispatchType::ignore);

    const float* values = nullptr;
    int numValues = 0;
    float normalize = 0.0f;
    synth.getWaveformTableValues (3, &values, numValues, normalize);

    // An assertion and not an expectation, since the lines below read through the pointer.
    ASSERT_NE (values, nullptr);
    EXPECT_EQ (numValues, 128);
    EXPECT_EQ (normalize, 1.0f);
    // Index 32 of 128 is the positive peak and 96 the negative one. The shaper leaves full scale
    // alone: (1 + k) x 1 / (k + 1) is 1 for any k used here.
    EXPECT_FLOAT_EQ (values[32], 1.0f);
    EXPECT_FLOAT_EQ (values[96], -1.0f);

    // An amount of 0.5 gives k = 2 x 0.5 / 0.5 = 2. At index 10 the sine is about 0.471, which
    // shapes to about 0.728.
    const auto s = std::sin (juce::MathConstants<double>::pi * 10.0 / 64.0);
    EXPECT_NEAR (values[10], 3.0 * s / (s * 2.0 + 1.0), 1.0e-6);
}

TEST_F (SineSynthFixture, StateRoundTripsAndAMissingRatioRestoresAsZero)
{
    // The six values are all different, so two swapped attributes would show, and all are exact in
    // binary, so they can be compared without a tolerance. The loops rely on the six indexes
    // following OctaveTranspose without a gap.
    const float values[] = { -2.0f, 5.0f, 1.0f, 4.0f, 0.125f, 0.25f };

    for (int i = 0; i < 6; ++i)
        synth.setAttribute (SineSynth::OctaveTranspose + i, values[i], dispatch::DispatchType::ignore);

    const auto state = synth.exportState();

    TestMainController mc2;
    SineSynth restored { &mc2, "Sine", 1 };
    restored.restoreState (state);

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (restored.getAttribute (SineSynth::OctaveTranspose + i), values[i]) << i;

    // A ValueTree shares its data between plain copies, so a deep copy is needed to remove the
    // property without changing the exported state.
    auto withoutRatio = state.createCopy();
    withoutRatio.removeProperty ("CoarseFreqRatio", nullptr);
    restored.restoreState (withoutRatio);
    // The ratio was 4 after the first restore and its default is 1, so 0 can be neither a leftover
    // nor the default.
    EXPECT_EQ (restored.getAttribute (SineSynth::CoarseFreqRatio), 0.0f);
}

TEST_F (SineSynthFixture, AttributesTruncateAndUnknownIndexesAnswerMinusOne)
{
    synth.setAttribute (SineSynth::SemiTones, 4.9f, dispatch::DispatchType::ignore);
    synth.setAttribute (SineSynth::UseFreqRatio, 0.7f, dispatch::DispatchType::ignore);

    EXPECT_EQ (synth.getAttribute (SineSynth::SemiTones), 4.0f);
    EXPECT_EQ (synth.getAttribute (SineSynth::UseFreqRatio), 1.0f);
    EXPECT_EQ (synth.getAttribute (10), -1.0f);
    EXPECT_EQ (synth.getDefaultValue (10), -1.0f);
    EXPECT_EQ (synth.getDefaultValue (SineSynth::CoarseFreqRatio), 1.0f);
    EXPECT_EQ (synth.getParameterId (SineSynth::SaturationAmount), juce::Identifier ("SaturationAmount"));

    // The raw pointer returned here is owned by the caller.
    std::unique_ptr<ProcessorDocumentation> doc (synth.createDocumentation());
    ASSERT_EQ (doc->getNumParameters(), 6);
    EXPECT_EQ (doc->getParameterId (0), juce::Identifier ("OctaveTranspose"));
}

TEST_F (SineSynthFixture, AttributeValuesThatAreNoNumbersOrOverflowTheirPitchKeepTheOutputASine)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();

    struct Case { const char* name; bool useRatio; int index; float value; };

    // useRatio selects the mode in which the changed attribute takes part in the pitch. 2000
    // octaves would mean 2^2000, beyond the largest double at about 2^1024, and a fine ratio of
    // -1.0e6 would make the factor negative and huge.
    const Case cases[] =
    {
        { "fine ratio NaN",         true,  SineSynth::FineFreqRatio,    nan },
        { "fine ratio infinite",    true,  SineSynth::FineFreqRatio,    inf },
        { "coarse ratio infinite",  true,  SineSynth::CoarseFreqRatio,  inf },
        { "octave infinite",        false, SineSynth::OctaveTranspose,  inf },
        { "octave NaN",             false, SineSynth::OctaveTranspose,  nan },
        { "octaves beyond a double", false, SineSynth::OctaveTranspose, 2000.0f },
        { "semitones infinite",     false, SineSynth::SemiTones,        -inf },
        { "ratio far below zero",   true,  SineSynth::FineFreqRatio,    -1.0e6f },
        { "saturation NaN",         false, SineSynth::SaturationAmount, nan },
        { "saturation infinite",    false, SineSynth::SaturationAmount, inf }
    };

    for (const auto& c : cases)
    {
        // A new synth for each case keeps a bad value from leaking into the next one.
        TestMainController mc2;
        SineSynth s { &mc2, "Sine", 1 };
        auto& v = *static_cast<SineSynthVoice*> (s.getVoice (0));
        v.prepareToPlay (sampleRate, blockSize);

        s.setAttribute (SineSynth::UseFreqRatio, c.useRatio ? 1.0f : 0.0f, dispatch::DispatchType::ignore);
        s.setAttribute (c.index, c.value, dispatch::DispatchType::ignore);

        EXPECT_TRUE (std::isfinite (v.getOctaveTransposeFactor())) << c.name;

        OrvoEvent e (OrvoEvent::Type::NoteOn, 69, 100, 1);
        v.setStartEvent (e);
        v.startNote (69, 1.0f, nullptr, 0);

        // Several blocks are rendered because a bad step may show itself only after the position
        // has moved on.
        for (int b = 0; b < 4; ++b)
        {
            v.computeBlock (0, blockSize);
            const auto* out = v.getVoiceBuffer().getReadPointer (0);

            for (int i = 0; i < blockSize; ++i)
                ASSERT_TRUE (std::isfinite (out[i]) && std::abs (out[i]) <= 1.0f) << c.name << " block " << b << " sample " << i;
        }
    }
}

TEST_F (SineSynthFixture, AGainBalanceOrKillFadeThatIsNoNumberKeepsTheGeneratorsValue)
{
    // Such a gain or balance reached every voice's output: the generator played NaN for good.
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();

    for (const auto index : { (int) ModulatorSynth::Gain, (int) ModulatorSynth::Balance, (int) ModulatorSynth::KillFadeTime })
    {
        for (const auto value : { nan, inf, -inf })
        {
            TestMainController mc2;
            SineSynth s { &mc2, "Sine", 1 };
            s.setAttribute (index, 0.25f, dispatch::DispatchType::ignore);
            // The value is read back instead of assuming 0.25, so the check does not depend on how
            // the generator stores it. A stored NaN would fail the comparison, as NaN equals
            // nothing.
            const auto before = s.getAttribute (index);
            s.setAttribute (index, value, dispatch::DispatchType::ignore);
            EXPECT_EQ (s.getAttribute (index), before) << s.getParameterIdAsString (index) << " = " << value;
        }
    }
}

} // namespace
} // namespace orvo
