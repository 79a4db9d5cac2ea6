/*
 * Checks how modulation values reach a target: intensity and slider conversion, block folding per
 * mode, intensity ramps, voice stopping, value texts, pitch helpers and plotter links.
 * PlainTimeModulation lets a test write the value buffer by hand, so expected samples follow from
 * the mode's formula alone. The recording types log the calls made to them, and the tests compare
 * those logs. Modulations that were not prepared use their full intensity from the first sample,
 * which the formula tests rely on; only after prepareToPlay does intensity ramp.
 */
#include "engine/processors/modulators/Modulation.h"
#include "tests/engine/processors/support/ModbaseTestModulators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace orvo
{
namespace
{

/** A time modulation without a processor, whose value buffer the test fills directly. */
struct PlainTimeModulation  : public TimeModulation
{
    // Modulation is a virtual base, so this most derived struct has to construct it itself; the
    // initialiser that TimeModulation gives for it is skipped here.
    explicit PlainTimeModulation (int m) : Modulation (m), TimeModulation (m) {}

    Processor* getProcessor() override                      { return nullptr; }
    void calculateBlock (int, int) override                 {}

    /** Applies `values` to a target filled with `targetValue` over [start, start + num). */
    std::vector<float> apply (const std::vector<float>& values, float targetValue, int start = 0)
    {
        storage.assign (values.begin(), values.end());
        // The leading zeros put the first value at index `start`, because the value buffer and the
        // target are read with the same index. Values { a, b } with start 3 become { 0, 0, 0, a, b
        // }.
        storage.insert (storage.begin(), (size_t) start, 0.0f);
        setValueBufferToRefer (storage.data(), (int) storage.size());

        std::vector<float> target (storage.size(), targetValue);
        applyTimeModulation (target.data(), start, (int) values.size());
        return { target.begin() + start, target.end() };
    }

    // A member rather than a local of apply, since the modulation is given a raw pointer to these
    // samples and the buffer has to outlive that call.
    std::vector<float> storage;
};

struct RecordingVoiceModulation  : public VoiceModulation
{
    // The 8 is the voice count that allNotesOff is later expected to walk through.
    RecordingVoiceModulation() : Modulation (Modulation::GainMode), VoiceModulation (8, Modulation::GainMode) {}

    Processor* getProcessor() override                      { return nullptr; }
    float startVoice (int) override                         { return 1.0f; }
    void stopVoice (int voiceIndex) override                { stopped.push_back (voiceIndex); }

    std::vector<int> stopped;
};

struct RecordingPlotter  : public Modulation::PlotterInterface
{
    void setMode (int m) override                                   { mode = m; }
    void setValueToTextFunction (const ValueToTextFunction&) override {}
    void addValues (const float* data, int start, int num) override { values.insert (values.end(), data + start, data + start + num); }

    // Starts at a value that no mode in these tests uses, so a setMode call is visible.
    int mode = -1;
    std::vector<float> values;
};

//==============================================================================
TEST (Modulation, EachModeStartsWithItsIntensityBipolarFlagAndNeutralValue)
{
    struct Case { int mode; float intensity; bool bipolar; float neutral; };

    // Pitch is the exception on intensity: it starts at 0, so a new pitch modulation has no effect
    // until it is turned up. The neutral value is 1 where the modes multiply and 0 for pan and
    // offset. The number 17 is not a mode and gets the same defaults as gain.
    const Case cases[] = {
        { Modulation::GainMode,     1.0f, false, 1.0f },
        { Modulation::PitchMode,    0.0f, true,  1.0f },
        { Modulation::PanMode,      1.0f, true,  0.0f },
        { Modulation::CopyMode,     1.0f, false, 1.0f },
        { Modulation::OffsetMode,   1.0f, false, 0.0f },
        { Modulation::CombinedMode, 1.0f, false, 1.0f },
        { 17,                       1.0f, false, 1.0f },
    };

    for (const auto& c : cases)
    {
        PlainTimeModulation m (c.mode);
        EXPECT_EQ (m.getIntensity(), c.intensity) << "mode " << c.mode;
        EXPECT_EQ (m.isBipolar(), c.bipolar) << "mode " << c.mode;
        EXPECT_EQ (m.getNeutralValue(), c.neutral) << "mode " << c.mode;
    }
}

TEST (Modulation, IntensityOfASingleValueMovesGainTowardsOneAndScalesTheOthers)
{
    struct Case { int mode; float intensity; float value; float expected; };

    // Gain gives 1 - intensity + intensity * value, so 0.25 and 0 yield 0.75, and a value of 1
    // stays 1 at any intensity. Combined mode follows the same rule. Pitch and offset are plain
    // products, 0.5 * 0.6 = 0.3, and numModes gives 0 even at full intensity.
    const Case cases[] = {
        { Modulation::GainMode,     0.25f, 0.0f, 0.75f },
        { Modulation::GainMode,     0.25f, 1.0f, 1.0f },
        { Modulation::CombinedMode, 0.0f,  0.3f, 1.0f },
        { Modulation::PitchMode,    0.5f,  0.6f, 0.3f },
        { Modulation::OffsetMode,   0.0f,  0.6f, 0.0f },
        { Modulation::numModes,     1.0f,  0.6f, 0.0f },
    };

    for (const auto& c : cases)
    {
        PlainTimeModulation m (c.mode);
        m.setIntensity (c.intensity);
        EXPECT_FLOAT_EQ (m.calcIntensityValue (c.value), c.expected) << "mode " << c.mode;
    }
}

TEST (Modulation, SliderValuesAreSemitonesInPitchModeAndPercentInPanMode)
{
    struct Case { int mode; float slider; float intensity; };

    // Twelve semitones are one octave, which is intensity 1, and 50 percent is 0.5. The other two
    // modes pass the slider value through. Reading the display intensity back has to return the
    // slider value.
    const Case cases[] = {
        { Modulation::PitchMode,  12.0f,  1.0f },
        { Modulation::PanMode,    50.0f,  0.5f },
        { Modulation::GainMode,   0.3f,   0.3f },
        { Modulation::OffsetMode, 0.7f,   0.7f },
    };

    for (const auto& c : cases)
    {
        PlainTimeModulation m (c.mode);
        m.setIntensityFromSlider (c.slider);
        EXPECT_FLOAT_EQ (m.getIntensity(), c.intensity) << "mode " << c.mode;
        EXPECT_FLOAT_EQ (m.getDisplayIntensity(), c.slider) << "mode " << c.mode;
    }

    // With a mode outside the range the slider is ignored: intensity keeps its starting 1 and the
    // display intensity reads 0.
    PlainTimeModulation outside (Modulation::numModes);
    outside.setIntensityFromSlider (0.3f);
    EXPECT_EQ (outside.getIntensity(), 1.0f);
    EXPECT_EQ (outside.getDisplayIntensity(), 0.0f);
}

TEST (Modulation, PanModeAddsAndEveryOtherModeMultipliesASingleValue)
{
    float target = 0.5f;
    // The target is updated in place as well as returned, so the two calls build on each other:
    // 0.5 + 0.25 = 0.75, then 0.75 * 2 = 1.5. Offset multiplies here, although it adds when a
    // whole block is applied.
    EXPECT_FLOAT_EQ (Modulation::applyModulationValue (Modulation::PanMode, target, 0.25f), 0.75f);
    EXPECT_FLOAT_EQ (Modulation::applyModulationValue (Modulation::OffsetMode, target, 2.0f), 1.5f);
    EXPECT_FLOAT_EQ (target, 1.5f);
}

//==============================================================================
TEST (TimeModulation, BlocksAreFoldedIntoTheTargetByMode)
{
    struct Case
    {
        const char* name;
        int mode;
        float intensity;
        bool bipolar;
        float auxiliary;
        float value;
        float target;
        float expected;
    };

    // Bipolar rows first map the value from 0..1 to -1..1. Pitch then takes 2 to the power of the
    // scaled value, so 1 gives 2 and 0 gives 0.5, while pan adds it. Gain works around the
    // auxiliary value: 0 * (1 - 0.5) + 0.5 = 0.5. Unipolar offset gives 0.5 * 0.8 + 0.1 = 0.5.
    const Case cases[] = {
        { "gain at quarter intensity, value 0",  Modulation::GainMode,    0.25f, false, 0.0f, 0.0f,  1.0f, 0.75f },
        { "gain at quarter intensity, value 1",  Modulation::GainMode,    0.25f, false, 0.0f, 1.0f,  1.0f, 1.0f },
        { "gain around the auxiliary value",     Modulation::GainMode,    1.0f,  false, 0.5f, 0.0f,  1.0f, 0.5f },
        { "pitch one octave up",                 Modulation::PitchMode,   1.0f,  true,  0.0f, 1.0f,  1.0f, 2.0f },
        { "pitch one octave down",               Modulation::PitchMode,   1.0f,  true,  0.0f, 0.0f,  1.0f, 0.5f },
        { "pitch without intensity",             Modulation::PitchMode,   0.0f,  true,  0.0f, 1.0f,  1.0f, 1.0f },
        { "pan centre adds nothing",             Modulation::PanMode,     1.0f,  true,  0.0f, 0.5f,  0.2f, 0.2f },
        { "pan full adds one",                   Modulation::PanMode,     1.0f,  true,  0.0f, 1.0f,  0.2f, 1.2f },
        { "unipolar offset adds the value",      Modulation::OffsetMode,  0.5f,  false, 0.0f, 0.8f,  0.1f, 0.5f },
        { "bipolar copy ignores intensity",      Modulation::CopyMode,    0.1f,  true,  0.0f, 0.3f,  0.9f, 0.3f },
        { "unipolar copy acts as gain",          Modulation::CopyMode,    0.5f,  false, 0.0f, 0.0f,  1.0f, 0.5f },
        { "combined mode leaves the target",     Modulation::CombinedMode, 1.0f, false, 0.0f, 0.0f,  0.7f, 0.7f },
        { "a mode outside leaves the target",    Modulation::numModes,    1.0f,  false, 0.0f, 0.0f,  0.7f, 0.7f },
    };

    // Ten values from index 3 cover whole groups of four and a remainder.
    for (const auto& c : cases)
    {
        PlainTimeModulation m (c.mode);
        m.setIntensity (c.intensity);
        m.setIsBipolar (c.bipolar);
        m.setAuxiliaryValue (c.auxiliary);

        const auto result = m.apply (std::vector<float> (10, c.value), c.target, 3);

        for (auto r : result)
            EXPECT_NEAR (r, c.expected, 1.0e-5f) << c.name;
    }
}

TEST (TimeModulation, GainFoldsEveryValueIntoItsOwnTargetExactlyAtAnyLength)
{
    // The lengths cover less than a group of four, exactly one group, and groups followed by three
    // or one left over.
    for (const int length : { 1, 4, 7, 13 })
    {
        PlainTimeModulation m (Modulation::GainMode);
        m.setIntensity (0.3f);
        m.setAuxiliaryValue (0.25f);

        // Two extra samples, one on either side of the range, show whether the loop writes outside
        // it.
        std::vector<float> values ((size_t) length + 2), target ((size_t) length + 2);

        for (int i = 0; i < length + 2; ++i)
        {
            values[(size_t) i] = 0.07f * (float) i;
            target[(size_t) i] = 1.0f - 0.05f * (float) i;
        }

        m.setValueBufferToRefer (values.data(), length + 2);
        // Works on a copy, because the expected results below need the target as it was before.
        auto result = target;
        m.applyTimeModulation (result.data(), 1, length);

        for (int i = 0; i < length + 2; ++i)
        {
            const auto v = values[(size_t) i], t = target[(size_t) i];
            // For i = 1 the value is 0.07 and the target 0.95, so (0.021 + 0.7) * 0.7 + 0.25 =
            // 0.7547. The comparison is exact, so the order of operations matters: a rearranged
            // formula can differ in the last bit.
            const auto expected = (i >= 1 && i <= length) ? (0.3f * v + (1.0f - 0.3f)) * (t - 0.25f) + 0.25f : t;
            EXPECT_EQ (result[(size_t) i], expected) << length << " " << i;
        }
    }
}

TEST (TimeModulation, OnlyTheRangeOfTheTargetChanges)
{
    PlainTimeModulation m (Modulation::GainMode);
    std::vector<float> values (16, 0.0f);
    m.setValueBufferToRefer (values.data(), 16);

    std::vector<float> target (16, 1.0f);
    // Start 4 and length 8 cover the indices 4 to 11. Zeros at full gain intensity pull these to
    // 0, and the neighbours keep 1.
    m.applyTimeModulation (target.data(), 4, 8);

    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (target[(size_t) i], (i >= 4 && i < 12) ? 0.0f : 1.0f) << i;
}

TEST (TimeModulation, PreparedIntensityChangesRampOverFiftyMillisecondsOfControlSamples)
{
    // The ramp counts control samples, one for eight audio samples: 5512.5 per second * 0.05 =
    // 275.625, rounded down.
    constexpr int rampLength = 275; // floor (44100 / 8 * 0.05)

    PlainTimeModulation m (Modulation::GainMode);
    m.prepareToPlay (44100.0, 512);
    EXPECT_DOUBLE_EQ (m.getControlRate(), 44100.0 / 8.0);

    // A new modulation fades its intensity in from 0.
    auto fadeIn = m.apply (std::vector<float> (rampLength + 5, 0.0f), 1.0f);
    // With value 0 and target 1 the output equals 1 - intensity, so these samples trace the ramp
    // itself: close to 1 at first, 0 once intensity is full.
    EXPECT_GT (fadeIn.front(), 0.99f);
    EXPECT_FLOAT_EQ (fadeIn[rampLength - 1], 0.0f);

    m.setIntensity (0.0f);
    // The first block was longer than the ramp, so this one starts from full intensity. Sample 273
    // is still below 1, sample 274 arrives, and the five extra samples show that the end value
    // holds.
    auto fadeOut = m.apply (std::vector<float> (rampLength + 5, 0.0f), 1.0f);

    EXPECT_LT (fadeOut[rampLength - 2], 1.0f);
    EXPECT_FLOAT_EQ (fadeOut[rampLength - 1], 1.0f);
    EXPECT_FLOAT_EQ (fadeOut.back(), 1.0f);

    for (int i = 1; i < rampLength; ++i)
        EXPECT_GE (fadeOut[(size_t) i], fadeOut[(size_t) i - 1]);
}

TEST (TimeModulation, ResetSmoothingMakesIntensityChangesImmediate)
{
    PlainTimeModulation m (Modulation::GainMode);
    m.prepareToPlay (44100.0, 512);
    m.resetIntensitySmoothing();

    m.setIntensity (0.0f);
    const auto result = m.apply (std::vector<float> (4, 0.0f), 1.0f);

    // At intensity 0 the gain factor is 0 * 0 + 1 = 1, so the target stays exactly 1 from the
    // first sample on.
    for (auto r : result)
        EXPECT_EQ (r, 1.0f);
}

//==============================================================================
TEST (VoiceModulation, AllNotesOffStopsEveryVoice)
{
    RecordingVoiceModulation m;
    m.allNotesOff();
    EXPECT_EQ (m.stopped, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7 }));
}

//==============================================================================
TEST (ModulationText, NormalisedValuesAreShownInTheirUnits)
{
    struct Case { juce::String (*f) (float); float value; const char* expected; };

    // Decibels have a floor of -100, which 0 and 1.0e-9 (about -180 dB) both hit. Half of the
    // pitch wheel range is its centre, shown as 0. Velocity is scaled by 127 and rounded, so 63.5
    // shows as 64, and key 60 is named C3.
    const Case cases[] = {
        { decibelText,    0.0f,                "-100.0 dB" },
        { decibelText,    0.5f,                "-6.0 dB" },
        { decibelText,    1.0e-9f,             "-100.0 dB" },
        { semitoneText,   0.5f,                "6.00 st" },
        { pitchWheelText, 0.5f,                "0" },
        { pitchWheelText, 1.0f,                "8192" },
        { velocityText,   100.0f / 127.0f,     "100" },
        { velocityText,   63.5f / 127.0f,      "64" },
        { velocityText,   1.0f,                "127" },
        { keyText,        60.0f / 127.0f,      "C3" },
        { keyText,        61.0f / 127.0f,      "C#3" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.f (c.value), juce::String (c.expected)) << c.expected;
}

TEST (ModulationPitchHelpers, OctavesAndSemitonesBecomeFrequencyRatios)
{
    EXPECT_DOUBLE_EQ (Modulation::PitchHelpers::getOctaveFromSemitones (6.0), 0.5);
    EXPECT_DOUBLE_EQ (Modulation::PitchHelpers::getFrequencyRatioFromOctave (-1.0), 0.5);
    EXPECT_NEAR (Modulation::PitchHelpers::getFrequencyRatioFromSemitones (12.0), 2.0, 1.0e-12);

    float octaves[] = { -1.0f, 0.0f, 1.0f, 2.0f, -3.0f };
    // Converts the array in place, each entry x becoming 2 to the power of x: 2 gives 4 and -3
    // gives 0.125.
    Modulation::PitchHelpers::octavesToFrequencyRatios (octaves, 5);
    EXPECT_NEAR (octaves[0], 0.5f, 1.0e-5f);
    EXPECT_NEAR (octaves[3], 4.0f, 1.0e-4f);
    EXPECT_NEAR (octaves[4], 0.125f, 1.0e-5f);

    float display[] = { -3.0f, 0.0f, 3.0f };
    // The display range of -3 to 3 octaves is mapped onto 0 to 1, so no shift at all sits in the
    // middle at 0.5.
    Modulation::PitchHelpers::scaleOctavesForDisplay (display, 3, true);
    EXPECT_FLOAT_EQ (display[0], 0.0f);
    EXPECT_FLOAT_EQ (display[1], 0.5f);
    EXPECT_FLOAT_EQ (display[2], 1.0f);
}

//==============================================================================
TEST (ModulationPlotter, PlotterGetsTheModeAndValuesAndItsLinkClearsWhenItGoes)
{
    // Declared before the modulator that is given its address, so it is destroyed after it.
    testing::ModbaseTestController mc;
    testing::ModbaseConstantTimeVariant lfo (&mc, "LFO", Modulation::PanMode);

    // Held by pointer so that the plotter can be destroyed while the modulator lives on.
    auto plotter = std::make_unique<RecordingPlotter>();
    lfo.setPlotter (plotter.get());

    EXPECT_TRUE (lfo.hasPlotter());
    EXPECT_EQ (plotter->mode, (int) Modulation::PanMode);

    const float values[] = { 0.1f, 0.2f, 0.3f, 0.4f };
    // Start 1 and length 2 select the second and third value only.
    lfo.pushPlotterValues (values, 1, 2);
    EXPECT_EQ (plotter->values, (std::vector<float> { 0.2f, 0.3f }));

    plotter.reset();
    EXPECT_FALSE (lfo.hasPlotter());
    // Pushing after the plotter has gone has to be harmless; reaching the end of the test is the
    // check.
    lfo.pushPlotterValues (values, 0, 4);
}

TEST (ModulationPlotter, AReplacedPlotterThatGoesLeavesTheNewLinkAlone)
{
    testing::ModbaseTestController mc;
    testing::ModbaseConstantTimeVariant lfo (&mc, "LFO", Modulation::PanMode);

    // An editor rebuilt in place links its new plotter before the old one is deleted.
    auto oldPlotter = std::make_unique<RecordingPlotter>();
    RecordingPlotter newPlotter;
    lfo.setPlotter (oldPlotter.get());
    lfo.setPlotter (&newPlotter);
    // Deleting the old plotter may clear only a link that still points to it. Otherwise the editor
    // would lose its new plot at this moment.
    oldPlotter.reset();

    ASSERT_TRUE (lfo.hasPlotter());

    const float values[] = { 0.5f };
    lfo.pushPlotterValues (values, 0, 1);
    EXPECT_EQ (newPlotter.values, (std::vector<float> { 0.5f }));

    lfo.setPlotter (nullptr);
}

TEST (ModulationPlotter, PolyphonicEnvelopeShowsOnlyTheVoiceStartedLast)
{
    testing::ModbaseTestController mc;
    testing::ModbaseCountingEnvelope env (&mc, "Env", 8, Modulation::GainMode);

    RecordingPlotter plotter;
    env.setPlotter (&plotter);
    // Voices share one plotter, so only values pushed while the current voice equals the last
    // started one get through: voice 2 is dropped, voice 3 is shown.
    env.setLastStartedVoice (3);

    const float values[] = { 0.5f };

    env.setCurrentVoice (2);
    env.pushPlotterValues (values, 0, 1);
    EXPECT_TRUE (plotter.values.empty());

    env.setCurrentVoice (3);
    env.pushPlotterValues (values, 0, 1);
    EXPECT_EQ (plotter.values.size(), 1u);

    // The plotter was declared after the envelope and is destroyed first, so the link is cut
    // before that.
    env.setPlotter (nullptr);
}

} // namespace
} // namespace orvo
