/*
 * Tests the wavetable synth from the single voice up to a whole instrument. Most cases build small
 * sets whose sample values make the output readable as a table number, a phase or a known sine,
 * load them into a one-voice synth, start that voice directly and inspect the rendered block. Sets
 * are loaded and attributes set before the note starts, because a note start takes the table index
 * straight to its target instead of ramping. The last two cases create the synth through the
 * factory instead, to cover its saved state and its sound when played by MIDI.
 */
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/synths/wavetable/WavetableSynth.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/processors/synths/factory/ModulatorSynthChainFactoryType.h"
#include "tests/engine/modules/synths/wavetable/WavetableTestData.h"
#include "tests/support/AudioRendering.h"
#include "tests/support/TestInstrumentProcessor.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvo
{
namespace
{

using namespace wavetable_test_data;
using testing::TestMainController;

// Passed with the attribute changes so that they ask for no notification; the tests read the
// results back directly.
constexpr auto quiet = dispatch::DispatchType::ignore;

/** A synth of one voice that plays the sets of a wavetable, rendered voice by voice. */
struct WavetableSynthFixture  : public ::testing::Test
{
    // Prepares before loading, so the sets arrive in a synth that already has its sample rate.
    // Without a rate the pitch ratio would be 1, which the phase bend test uses on purpose.
    void load (const juce::Array<juce::ValueTree>& sets, double rate = sampleRate)
    {
        synth.prepareToPlay (rate, blockSize);
        synth.loadWavetableFromValueTree (makeWavetable (sets));
    }

    // Starts the voice without going through the synth's note-on, so the synth does not learn
    // which voice was started last. The event is set first because it carries the start offset
    // that the note start needs.
    void startVoice (int note, int startOffset = 0)
    {
        OrvoEvent e (OrvoEvent::Type::NoteOn, note, 100, 1);
        e.setStartOffset ((juce::uint16) startOffset);
        voice.setStartEvent (e);

        juce::SynthesiserSound* sound = nullptr;

        // There is no early exit, so the last set covering the note wins if ranges overlap. If
        // none covers it, the sound stays null and the voice is started with that.
        for (int i = 0; i < synth.getNumSounds(); ++i)
            if (synth.getSound (i)->appliesToNote (note))
                sound = synth.getSound (i).get();

        voice.startNote (note, 1.0f, sound, 0);
    }

    // Renders the next block and returns a pointer into the voice's own buffer. The next call
    // overwrites those samples, so a test that needs several blocks or compares two renderings
    // must copy them first.
    const float* render (int channel = 0)
    {
        voice.computeBlock (0, blockSize);
        return voice.getVoiceBuffer().getReadPointer (channel);
    }

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;
    // Declaration order matters: the synth takes the controller's address, and the voice reference
    // is bound to the synth's only voice, so each member needs the one above it.
    TestMainController mc;
    WavetableSynth synth { &mc, "Wavetable", 1 };
    WavetableSynthVoice& voice = *static_cast<WavetableSynthVoice*> (synth.getVoice (0));
};

/** Four tables whose samples all hold the table's number: the output is the table index read. */
float tableNumber (int t, int)      { return (float) t; }

// The expected value is index · (amount - 1), or (1 - index) · (amount - 1) when reversed. With
// four tables, 0.5 gives 1.5, midway between tables 1 and 2, and a reversed 0.25 gives 0.75 · 3 =
// 2.25. A single table leaves nothing to morph, so 0.7 still reads table 0.
TEST_F (WavetableSynthFixture, MorphsLinearlyBetweenTheTwoTablesAroundTheTableIndex)
{
    struct Case { const char* name; int amount; bool reversed; float tableIndex; float expected; };

    const Case cases[] =
    {
        { "first table",           4, false, 0.0f,         0.0f },
        { "half way",              4, false, 0.5f,         1.5f },
        { "a third",               4, false, 1.0f / 3.0f,  1.0f },
        { "last table",            4, false, 1.0f,         3.0f },
        { "reversed at 0",         4, true,  0.0f,         3.0f },
        { "reversed at 0.25",      4, true,  0.25f,        2.25f },
        { "single table",          1, false, 0.7f,         0.0f },
        { "64 tables half way",   64, false, 0.5f,        31.5f },
    };

    for (const auto& c : cases)
    {
        auto set = makeSet (c.amount, 256, 60, 0, 127, tableNumber);
        set.setProperty ("reversed", c.reversed ? 1 : 0, nullptr);
        load ({ set });

        // Set before the note starts, so the voice begins at this index and the whole block is
        // constant. Set afterwards, the output would ramp.
        synth.setAttribute (WavetableSynth::TableIndexValue, c.tableIndex, quiet);
        startVoice (60);
        const auto* out = render();

        for (int i = 0; i < blockSize; ++i)
            ASSERT_NEAR (out[i], c.expected, 1.0e-4f) << c.name << " sample " << i;
    }
}

// The shapes are all p + b · p · (1 - p) with b = bend / 100. At p = 0.25 a bend of 100 reads the
// cycle at 0.4375, -100 at 0.0625 and 50 at 0.34375. Both ends of the cycle stay in place, so the
// pitch is unchanged.
TEST_F (WavetableSynthFixture, PhaseBendMakesTheCycleRunFasterOrSlowerAtItsStart)
{
    constexpr int size = 2048;
    // Each sample holds its own position in the cycle, so the output is directly the phase that
    // was read.
    const TableFunction saw = [] (int, int i) { return (float) i / (float) size; };

    struct Case { float bend; std::function<double (double)> shape; };
    const Case cases[] =
    {
        { 0.0f,    [] (double p) { return p; } },
        { 100.0f,  [] (double p) { return 2.0 * p - p * p; } },
        { -100.0f, [] (double p) { return p * p; } },
        { 50.0f,   [] (double p) { return 0.5 * p * (1.0 - p) + p; } },
    };

    for (const auto& c : cases)
    {
        // Without a ramp length the bend jumps to its target.
        TestMainController freshMc;
        WavetableSynth s (&freshMc, "Wavetable", 1);
        // Linear interpolation reproduces a straight ramp exactly, so any deviation comes from the
        // bend and not from the interpolation.
        s.setAttribute (WavetableSynth::HqMode, 0.0f, quiet);
        s.setAttribute (WavetableSynth::BendValue, c.bend, quiet);
        s.loadWavetableFromValueTree (makeWavetable ({ makeSet (1, size, 60, 0, 127, saw) }));

        // Before preparation the sets have no rate: a pitch ratio of 1 reads one table sample per output sample.
        auto& v = *static_cast<WavetableSynthVoice*> (s.getVoice (0));
        // Only the voice is prepared, with a block as long as the table, so one block is exactly
        // one cycle.
        v.prepareToPlay (sampleRate, size);
        OrvoEvent e (OrvoEvent::Type::NoteOn, 60, 100, 1);
        v.setStartEvent (e);
        v.startNote (60, 1.0f, s.getSound (0).get(), 0);
        // The expected phase i / size holds only for a step of exactly one table sample, so the
        // test stops here if the step differs.
        ASSERT_EQ (v.getUptimeDelta(), 1.0);

        v.computeBlock (0, size);
        const auto* out = v.getVoiceBuffer().getReadPointer (0);

        for (int i = 0; i < size - 2; i += 7)
        {
            const auto p = (double) i / size;
            const auto expected = c.shape (p);

            // Past the last table sample the saw falls from 2047/2048 back to 0, and a value
            // interpolated across that drop does not follow the shape. Such positions are skipped.
            if (expected * size < size - 1)
            {
                ASSERT_NEAR (out[i], expected, 1.0e-5) << "bend " << c.bend << " sample " << i;
            }
        }
    }
}

// Root and note are both 69, so the step is 128 · 440 / rate. That is 1 at 56320 Hz and about
// 1.173 at 48000 Hz, where most reads fall between table samples and the two interpolations can
// differ.
TEST_F (WavetableSynthFixture, CubicInterpolationIsCloserToTheWaveAndEqualToLinearOnTableSamples)
{
    constexpr int size = 128;
    const TableFunction sine = [] (int, int i) { return (float) std::sin (juce::MathConstants<double>::twoPi * i / size); };

    const auto renderWith = [&] (bool hq, double rate)
    {
        synth.setAttribute (WavetableSynth::HqMode, hq ? 1.0f : 0.0f, quiet);
        load ({ makeSet (1, size, 69, 0, 127, sine) }, rate);
        startVoice (69);
        const auto* out = render();
        // Copied because the next rendering reuses the voice's buffer.
        return std::vector<float> (out, out + blockSize);
    };

    // At 128 · 440 Hz every output sample lies on a table sample.
    const auto onSamplesLinear = renderWith (false, 128.0 * 440.0);
    const auto onSamplesCubic = renderWith (true, 128.0 * 440.0);
    // Exact equality is intended: with no fractional position, both interpolations must return the
    // table sample itself.
    EXPECT_EQ (onSamplesLinear, onSamplesCubic);

    const auto linear = renderWith (false, sampleRate);
    const auto cubic = renderWith (true, sampleRate);
    double linearError = 0.0, cubicError = 0.0;

    for (int i = 0; i < blockSize; ++i)
    {
        const auto exact = std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / sampleRate);
        linearError = std::max (linearError, std::abs (linear[(size_t) i] - exact));
        cubicError = std::max (cubicError, std::abs (cubic[(size_t) i] - exact));
    }

    // Linear interpolation of a 128-sample sine can be off by about (2π / 128)² / 8, or 3.0e-4. A
    // quarter of that is about 7.5e-5, so the relative bound is the tighter one when the linear
    // error comes near its limit.
    EXPECT_LT (cubicError, linearError / 4.0);
    EXPECT_LT (cubicError, 1.0e-4);
}

// Root 57 is 220 Hz, so notes 57, 69 and 45 must sound at 220, 440 and 110 Hz. The step for the
// root is 2048 · 220 / 48000, about 9.39 table samples, and an octave up doubles it.
TEST_F (WavetableSynthFixture, PlaysTheNoteFrequencyRelativeToTheRootKey)
{
    const TableFunction sine = [] (int, int i) { return (float) std::sin (juce::MathConstants<double>::twoPi * i / 2048); };
    load ({ makeSet (1, 2048, 57, 0, 127, sine) });

    for (int note : { 57, 69, 45 })
    {
        startVoice (note);
        juce::AudioBuffer<float> out (1, 8192);

        // Sixteen blocks of 512 fill the 8192 samples. The voice keeps its phase from block to
        // block, so the joined signal is continuous and long enough to measure 110 Hz within 0.1
        // percent.
        for (int b = 0; b < 16; ++b)
            out.copyFrom (0, b * blockSize, render(), blockSize);

        const auto expected = juce::MidiMessage::getMidiNoteInHertz (note);
        EXPECT_NEAR (testing::measureFrequency (out.getReadPointer (0), 8192, sampleRate), expected, expected * 1.0e-3) << note;
    }

    startVoice (57);
    const auto rootStep = voice.getUptimeDelta();
    startVoice (69);
    EXPECT_NEAR (voice.getUptimeDelta(), 2.0 * rootStep, 1.0e-12);
}

TEST_F (WavetableSynthFixture, SetsWhoseRootIsNoMidiKeyAreDroppedInsteadOfPlayingNaN)
{
    // Far outside the keys the root's frequency overflows (or vanishes) and the step is NaN.
    for (int root : { 20000, -20000, 128, -1 })
    {
        load ({ makeSet (1, 128, root, 0, 127, [] (int, int i) { return (float) i / 128.0f; }) });
        EXPECT_EQ (synth.getNumSounds(), 0) << root;

        OrvoEvent e (OrvoEvent::Type::NoteOn, 60, 100, 1);
        voice.setStartEvent (e);
        // With the set dropped, the voice starts on a null sound and must still render finite
        // samples. If a set were kept, it would be played here, so the loop below would catch a
        // NaN as well.
        voice.startNote (60, 1.0f, synth.getNumSounds() > 0 ? synth.getSound (0).get() : nullptr, 0);
        const auto* out = render();

        for (int i = 0; i < blockSize; ++i)
            ASSERT_TRUE (std::isfinite (out[i])) << root << " at " << i;
    }
}

// The bad number is written into an otherwise valid exported state, so it enters through restoring
// and not through setAttribute.
TEST_F (WavetableSynthFixture, NonFiniteTableIndexOrBendFromAStateDoesNotPlayNaN)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    struct Case { const char* key; double value; };

    for (const auto& c : { Case { "TableIndexValue", nan }, Case { "BendValue", nan },
                           Case { "TableIndexValue", inf }, Case { "BendValue", -inf } })
    {
        load ({ makeSet (4, 256, 60, 0, 127, [] (int t, int i) { return scaledSine (4, 256, t, i); }) });
        auto state = synth.exportState();
        state.setProperty (c.key, c.value, nullptr);
        synth.restoreState (state);

        startVoice (60);

        // The second block shows that no bad value is carried over in the voice or in the smoothed
        // parameters.
        for (int b = 0; b < 2; ++b)
        {
            const auto* out = render();

            for (int i = 0; i < blockSize; ++i)
                ASSERT_TRUE (std::isfinite (out[i])) << c.key << " " << c.value << " at " << i;
        }

        // The stored values must be finite too, otherwise the next export would write the bad
        // number out again.
        EXPECT_TRUE (std::isfinite (synth.getAttribute (WavetableSynth::TableIndexValue))) << c.key;
        EXPECT_TRUE (std::isfinite (synth.getAttribute (WavetableSynth::BendValue))) << c.key;
    }
}

// The offset is scaled by table size / 441, whatever the sample rate: 441 gives 2048 table
// samples, and 220 gives 220 / 441 = 0.4989 of a cycle. Only the uptime is checked, so the table's
// content does not matter.
TEST_F (WavetableSynthFixture, StartOffsetOf441SamplesIsOneFullCycle)
{
    load ({ makeSet (1, 2048, 60, 0, 127, tableNumber) });

    startVoice (60, 441);
    EXPECT_DOUBLE_EQ (voice.getVoiceUptime(), 2048.0);

    startVoice (60, 220);
    EXPECT_NEAR (voice.getVoiceUptime() / 2048.0, 0.4989, 1.0e-4);
}

// The upper set has half the amplitude, so the peak tells which set is heard: about 1 for the
// lower, 0.5 for the upper. Note 50 raised by an octave acts as note 62, which lies in the upper
// range starting at 60.
TEST_F (WavetableSynthFixture, RefreshedMipmapSwitchesToTheSetOfThePlayedPitch)
{
    const TableFunction full = [] (int, int i) { return (float) std::sin (juce::MathConstants<double>::twoPi * i / 2048); };
    const TableFunction half = [] (int, int i) { return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * i / 1024); };

    for (bool refresh : { false, true })
    {
        load ({ makeSet (1, 2048, 48, 0, 59, full), makeSet (1, 1024, 72, 60, 127, half) });
        synth.setAttribute (WavetableSynth::RefreshMipmap, refresh ? 1.0f : 0.0f, quiet);
        EXPECT_EQ (voice.isRefreshingMipmap(), refresh);

        startVoice (50);
        auto* low = voice.getCurrentSound();
        render();

        // An octave of pitch modulation takes the note into the upper set's range. The owner
        // applies the pitch factor to the step before every block; the voice alone does not.
        voice.multiplyUptimeDelta (2.0);
        render();
        voice.multiplyUptimeDelta (2.0);
        const auto* out = render();
        float peak = 0.0f;

        // Note 62 is about 294 Hz, so a block of 512 samples holds about three cycles and is sure
        // to contain the sine's peak.
        for (int i = 0; i < blockSize; ++i)
            peak = std::max (peak, std::abs (out[i]));

        if (! refresh)
        {
            EXPECT_EQ (voice.getCurrentSound(), low);
            continue;
        }

        EXPECT_NE (voice.getCurrentSound(), low);
        EXPECT_EQ (voice.getTableSize(), 1024);
        EXPECT_LT (peak, 0.51f);
        EXPECT_GT (peak, 0.45f);
    }
}

// The tables differ in length, so an uptime kept as it is would mean another phase and could
// click. After one block of note 50 the uptime is about 3207.6, or 0.566 into its second cycle.
// Scaled by 1024 / 2048 it is about 1603.8, which is again 0.566 into the second cycle.
TEST_F (WavetableSynthFixture, SetSwitchScalesTheUptimeSoThePhaseInTheCycleStays)
{
    const TableFunction sine = [] (int, int i) { return (float) std::sin (juce::MathConstants<double>::twoPi * i / 2048); };
    const TableFunction shortSine = [] (int, int i) { return (float) std::sin (juce::MathConstants<double>::twoPi * i / 1024); };
    load ({ makeSet (1, 2048, 48, 0, 59, sine), makeSet (1, 1024, 72, 60, 127, shortSine) });

    startVoice (50);
    render();
    const auto phase = std::fmod (voice.getVoiceUptime(), 2048.0) / 2048.0;

    ASSERT_TRUE (voice.updateSoundFromPitchFactor (2.0));
    EXPECT_EQ (voice.getTableSize(), 1024);
    EXPECT_NEAR (std::fmod (voice.getVoiceUptime(), 1024.0) / 1024.0, phase, 1.0e-9);

    // A pitch that the current set covers switches nothing.
    EXPECT_FALSE (voice.updateSoundFromPitchFactor (2.0));
}

TEST_F (WavetableSynthFixture, TableIndexRampsOver80MillisecondsAndANoteJumpsToTheTarget)
{
    load ({ makeSet (4, 256, 60, 0, 127, tableNumber) });
    // 80 ms at 48000 Hz is 0.08 · 48000 = 3840 steps.
    EXPECT_EQ (synth.getTableIndexSmoother().numSteps, 3840);

    synth.setAttribute (WavetableSynth::TableIndexValue, 0.0f, quiet);
    // Puts the smoother at 0 at once, so that the next change ramps over the full range from a
    // known start.
    synth.jumpTableIndexToTarget();
    synth.setAttribute (WavetableSynth::TableIndexValue, 1.0f, quiet);

    // Each read moves the ramp on by one step, though the argument stays 0. The 3840th read of an
    // even ramp is 3839 / 3840, about 0.99974, still below the bound; the read after the loop
    // reaches the target.
    for (int i = 0; i < 3840; ++i)
        ASSERT_LT (synth.getTableIndexValue (0), 1.0f - 1.0e-5f) << i;

    EXPECT_NEAR (synth.getTableIndexValue (0), 1.0f, 1.0e-4f);

    // The smoother still stands at 1 here. Without the jump at note start, the first sample would
    // be near table 3 instead of 0.
    synth.setAttribute (WavetableSynth::TableIndexValue, 0.0f, quiet);
    startVoice (60);
    EXPECT_EQ (render()[0], 0.0f);
}

TEST_F (WavetableSynthFixture, AttributesClampAndTheIdleDisplayShowsTheUnclampedIndex)
{
    EXPECT_EQ (synth.getDefaultValue (WavetableSynth::HqMode), 1.0f);
    EXPECT_EQ (synth.getDefaultValue (WavetableSynth::LoadedBankIndex), -1.0f);
    EXPECT_EQ (synth.getDefaultValue (WavetableSynth::TableIndexValue), 1.0f);
    EXPECT_EQ (synth.getDefaultValue (9), 0.0f);
    EXPECT_EQ (synth.getAttribute (9), -1.0f);
    // Valid child indices run from 0 to 6, and the three wavetable modulation chains come after
    // four others. The order matters to code that addresses children by index.
    EXPECT_EQ (synth.getNumChildProcessors(), 7);
    EXPECT_EQ (synth.getChildProcessor (4)->getId(), "Table Index");
    EXPECT_EQ (synth.getChildProcessor (5)->getId(), "Table Index Bipolar");
    EXPECT_EQ (synth.getChildProcessor (6)->getId(), "Phase Bend Bipolar");
    EXPECT_EQ (synth.getChildProcessor (7), nullptr);

    // The attribute is clamped to 1, while the display keeps the value as it was set.
    synth.setAttribute (WavetableSynth::TableIndexValue, 1.5f, quiet);
    EXPECT_EQ (synth.getAttribute (WavetableSynth::TableIndexValue), 1.0f);
    EXPECT_EQ (synth.getDisplayTableIndex(), 1.5f);

    synth.setAttribute (WavetableSynth::BendValue, 250.0f, quiet);
    EXPECT_EQ (synth.getAttribute (WavetableSynth::BendValue), 100.0f);

    // A reversed set stores 1 - 1.5 = -0.5, and the display reverses it once more to 1.5, so the
    // shown index is the one that was set.
    auto reversed = makeSet (2, 128, 60, 0, 127, tableNumber);
    reversed.setProperty ("reversed", 1, nullptr);
    load ({ reversed });
    synth.setAttribute (WavetableSynth::TableIndexValue, 1.5f, quiet);
    EXPECT_EQ (synth.getReverse(), 1.0f);
    EXPECT_EQ (synth.getDisplayTableIndex(), 1.5f);     // (1 - r)·d + (1 - d)·r of the stored -0.5

    // Both settings must reach the existing voice, not just the synth's own attributes.
    synth.setAttribute (WavetableSynth::HqMode, 0.0f, quiet);
    synth.setAttribute (WavetableSynth::RefreshMipmap, 1.0f, quiet);
    EXPECT_FALSE (voice.isHqMode());
    EXPECT_TRUE (voice.isRefreshingMipmap());
}

TEST_F (WavetableSynthFixture, DisplayShowsTheTableOfTheLastVoiceAtTheDisplayedIndex)
{
    // The three outputs start with values that the call must replace. The pointer is just a
    // non-null address and is not read; it shows that the call itself writes null when there is no
    // table to display.
    const float* values = reinterpret_cast<const float*> (this);
    int numValues = -1;
    float normalise = 0.0f;
    synth.getWaveformTableValues (0, &values, numValues, normalise);
    EXPECT_EQ (values, nullptr);
    EXPECT_EQ (numValues, 0);
    EXPECT_EQ (normalise, 1.0f);

    load ({ makeSet (4, 256, 60, 0, 127, tableNumber) });
    // With four tables, 2/3 · 3 = 2, so the display should show table 2, whose samples are all 2.
    synth.setAttribute (WavetableSynth::TableIndexValue, 2.0f / 3.0f, quiet);
    // Clears what loading may have raised, so the flag checked later comes from the note and its
    // rendering.
    synth.getAndClearTableChangedFlag();

    // The voice must be the most recent one: start it through the synth's note-on.
    OrvoEvent e (OrvoEvent::Type::NoteOn, 60, 100, 1);
    synth.prepareVoiceStart (&voice, e);
    startVoice (60);
    render();

    EXPECT_TRUE (synth.getAndClearTableChangedFlag());
    synth.getWaveformTableValues (0, &values, numValues, normalise);
    ASSERT_NE (values, nullptr);
    EXPECT_EQ (numValues, 256);
    EXPECT_EQ (values[17], 2.0f);
    EXPECT_EQ (normalise, 1.0f);
}

//==============================================================================
struct WavetableSynthType  : public ::testing::Test
{
    // The body runs after the instrument member is built but before a test calls create(), which
    // is when the factory needs the registered type.
    WavetableSynthType()    { registerModuleTypes(); }

    // The caller owns the result. Each call uses the same id, so an original and its copy cannot
    // differ by id when their states are compared.
    std::unique_ptr<Processor> create()
    {
        return instrument.getMainSynthChain()->getFactoryType()->createFromType ("WavetableSynth", "Wavetable");
    }

    testing::TestInstrumentProcessor instrument;
};

TEST_F (WavetableSynthType, IsCreatedByItsTypeIdAndRestoresItsStateByteForByte)
{
    auto original = create();
    ASSERT_NE (original, nullptr);
    EXPECT_EQ (original->getType().toString(), "WavetableSynth");
    EXPECT_EQ (original->getName(), "Wavetable Synthesiser");
    EXPECT_EQ (original->getDescription(), "A two-dimensional wavetable synthesiser.");

    // The quality mode and the table index differ from their defaults of 1, so a restore that
    // skipped them would be noticed.
    const std::pair<int, float> changes[] = { { WavetableSynth::HqMode, 0.0f }, { WavetableSynth::TableIndexValue, 0.25f },
                                              { WavetableSynth::RefreshMipmap, 1.0f }, { WavetableSynth::BendValue, -40.0f } };

    for (const auto& [index, value] : changes)
        original->setAttribute (index, value, quiet);

    const auto state = original->exportState();
    // The key is written with a capital M in "Map", unlike the attribute's name. States already
    // saved depend on this spelling.
    EXPECT_TRUE (state.hasProperty ("RefreshMipMap"));
    EXPECT_FALSE (state.hasProperty ("FileName"));

    auto copy = create();
    copy->restoreState (state);
    EXPECT_EQ (toBytes (copy->exportState()), toBytes (state));

    // Equal bytes alone would not reveal an attribute that both exports leave out, so the values
    // are compared as well.
    for (const auto& [index, value] : changes)
        EXPECT_FLOAT_EQ (copy->getAttribute (index), value) << index;
}

TEST_F (WavetableSynthType, PlaysItsSetsInTheInstrument)
{
    auto created = create();
    auto* synth = dynamic_cast<WavetableSynth*> (created.get());
    ASSERT_NE (synth, nullptr);

    const TableFunction sine = [] (int, int i) { return (float) std::sin (juce::MathConstants<double>::twoPi * i / 2048); };
    synth->loadWavetableFromValueTree (makeWavetable ({ makeSet (1, 2048, 69, 0, 127, sine) }));
    synth->ensureDefaultEnvelope();
    // Ownership passes to the handler here, so the raw pointer must not be deleted. The synth is
    // added before the instrument is prepared, so that preparing covers it too.
    instrument.getMainSynthChain()->getHandler()->add (created.release(), nullptr);

    instrument.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;
    // Note 81 is an octave above the root 69, hence 880 Hz. No note-off follows, so the note is
    // held for the whole rendering.
    midi.addEvent (juce::MidiMessage::noteOn (1, 81, 1.0f), 0);
    const auto out = instrument.renderInBlocks (midi, 16384, 512);

    // The first 4096 samples, about 85 ms, are skipped so that the start of the note does not
    // disturb the measurement.
    EXPECT_NEAR (testing::measureFrequency (out.getReadPointer (0, 4096), 8192, 48000.0), 880.0, 1.0);
    EXPECT_GT (out.getMagnitude (0, 4096, 8192), 0.01f);
}

} // namespace
} // namespace orvo
