/*
 * Tests the LFO modulator from two sides. The LfoModulator tests mostly put it in a sine's gain
 * chain, render notes through the whole instrument and check the gain against curves worked out by
 * hand, often by comparing with the same notes on an unmodulated sine. The LfoModulatorMembers
 * tests use a bare module: attributes are set first, prepareToPlay follows where values are
 * rendered, then handleEvent and render move the phase that the test reads back. Both sides rest
 * on a cycle of 512 table entries, so most expected numbers are a phase divided by 512.
 */
#include "tests/engine/modules/modulators/ModulatedSine.h"
#include "tests/engine/main_controller/support/TempoTestPlayHead.h"
#include "engine/foundation/tempo/TempoSyncer.h"
#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/modules/modulators/LfoModulator.h"

#include <limits>

namespace orvo
{

using testing::msToSamples;

namespace
{
    /** An LFO at full intensity in the sine's gain chain, and the plain sine to compare with. */
    struct LfoRender
    {
        explicit LfoRender (std::initializer_list<std::pair<int, float>> attributes)
        {
            lfo = modulated.add<LfoModulator> (modulated.sine->getGainChain(), "LFO", "LFO");
            // This comes before the list is applied, so that a test can still ask for a fade-in of
            // its own, as the one with 500 ms does. Without it the default fade-in would overlay
            // the waveform at the start of each render.
            lfo->setAttribute (LfoModulator::FadeIn, 0.0f, dispatch::DispatchType::ignore);

            for (const auto& [index, value] : attributes)
                lfo->setAttribute (index, value, dispatch::DispatchType::ignore);
        }

        // Renders the same held note through both instruments, so that whatever shape the voice
        // itself has is in both outputs and only the LFO's part is left. The result has one value
        // per audio sample.
        std::vector<float> gain (int length)
        {
            const auto withLfo = modulated.render (testing::heldNote (-1), length);
            const auto reference = plain.render (testing::heldNote (-1), length);
            return testing::gainOf (withLfo, reference);
        }

        testing::ModulatedSine modulated, plain;
        LfoModulator* lfo = nullptr;
    };

    /** The frequency of the gain's movement around 0.5, from its rising crossings after the
        first 100 ms (the voice's start would count as one).
    */
    double frequencyOf (const std::vector<float>& gain)
    {
        // The gain has to be longer than 100 ms, because the subtraction on the next line is
        // unsigned and would wrap for a shorter one.
        const auto skip = (size_t) msToSamples (100);
        std::vector<float> centred (gain.size() - skip);
        float last = 0.0f;

        for (size_t i = skip; i < gain.size(); ++i)
        {
            // A negative entry is no usable reading of the gain. The last usable one is held in
            // its place, so that a gap adds no crossing of its own.
            if (gain[i] >= 0.0f)
                last = gain[i] - 0.5f;

            centred[i - skip] = last;
        }

        // Taking 0.5 off each reading has moved the middle of a 0 to 1 movement to zero, where the
        // crossings are counted.
        return testing::measureFrequency (centred.data(), (int) centred.size(), testing::sampleRateForTests);
    }
}

// The expected values follow from the table shapes. At phase 64 the sine is 0.5 + 0.5 x cos (pi /
// 4) = 0.8536, the triangle 1 - 64 / 256 = 0.75, the saw 64 / 512 = 0.125, and the square is still
// in its first half at 1.
TEST (LfoModulator, EachWaveformShowsItsTableOnTheRenderedGain)
{
    // Phases 64, 192, 320 and 448 of the 512-entry cycle, away from every table's edges.
    const struct { int type; float expected[4]; } cases[] = {
        { LfoModulator::Sine,     { 0.8536f, 0.1464f, 0.1464f, 0.8536f } },
        { LfoModulator::Triangle, { 0.75f, 0.25f, 0.25f, 0.75f } },
        { LfoModulator::Saw,      { 0.125f, 0.375f, 0.625f, 0.875f } },
        { LfoModulator::Square,   { 1.0f, 1.0f, 0.0f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        // At 1 Hz the render of 1000 ms is exactly one cycle, so phase 64 lies at 64 / 512 s = 125
        // ms.
        LfoRender r ({ { LfoModulator::Frequency, 1.0f }, { LfoModulator::WaveFormType, (float) c.type } });
        const auto gain = r.gain (msToSamples (1000));

        for (int k = 0; k < 4; ++k)
        {
            const auto phase = 64 + 128 * k;
            const auto sample = (int) (phase / 512.0 * testing::sampleRateForTests);
            EXPECT_NEAR (testing::gainAt (gain, sample), c.expected[k], 0.01f) << "type " << c.type << ", phase " << phase;
        }
    }
}

TEST (LfoModulator, TheCustomWaveformIsItsTable)
{
    LfoRender r ({ { LfoModulator::Frequency, 1.0f }, { LfoModulator::WaveFormType, (float) LfoModulator::Custom } });

    // With 0.5 as the third value of each point the segments are straight. Phase 64 is an eighth
    // of the way along and a quarter of the way up to the peak, which gives 0.25.
    const Table::GraphPoint peak[] = { { 0.0f, 0.0f, 0.5f }, { 0.5f, 1.0f, 0.5f }, { 1.0f, 0.0f, 0.5f } };
    r.lfo->getTable (0)->setGraphPoints (peak, 3, true);

    const auto gain = r.gain (msToSamples (1000));
    const float expected[] = { 0.25f, 0.75f, 0.75f, 0.25f };

    for (int k = 0; k < 4; ++k)
    {
        const auto sample = (int) ((64 + 128 * k) / 512.0 * testing::sampleRateForTests);
        EXPECT_NEAR (testing::gainAt (gain, sample), expected[k], 0.01f) << "phase " << 64 + 128 * k;
    }
}

// Four steps share the 512 phases, 128 each, so the phases 64, 192, 320 and 448 hit the middle of
// each step, well away from the jumps between them.
TEST (LfoModulator, TheStepWaveformReadsItsSliderPack)
{
    LfoRender r ({ { LfoModulator::Frequency, 1.0f }, { LfoModulator::NumSteps, 4.0f },
                   { LfoModulator::WaveFormType, (float) LfoModulator::Steps } });

    const float steps[] = { 0.1f, 0.4f, 0.7f, 1.0f };
    // The loop below writes by index, so the pack must already have its four sliders.
    ASSERT_EQ (r.lfo->getSliderPack (0)->getNumSliders(), 4);

    for (int i = 0; i < 4; ++i)
        r.lfo->getSliderPack (0)->setValue (i, steps[i], juce::dontSendNotification);

    const auto gain = r.gain (msToSamples (1000));

    for (int k = 0; k < 4; ++k)
    {
        const auto sample = (int) ((64 + 128 * k) / 512.0 * testing::sampleRateForTests);
        EXPECT_NEAR (testing::gainAt (gain, sample), steps[k], 0.01f) << "step " << k;
    }
}

// With 50 ms of smoothing, 10 ms after the edge exp (-0.2) = 0.82 of the step is left, and 200 ms
// after it exp (-4) = 0.02. With no smoothing both readings are 0.
TEST (LfoModulator, SmoothingTimeTakesTheEdgeOffTheSquare)
{
    // The square falls from 1 to 0 at 500 ms; a one-pole smoother has 1/e of the step left
    // after its time.
    const struct { float smoothingMs; float at510ms; float at700ms; } cases[] = {
        { 0.0f,  0.0f,                   0.0f },
        { 50.0f, std::exp (-10.0f / 50.0f), std::exp (-200.0f / 50.0f) },
    };

    for (const auto& c : cases)
    {
        LfoRender r ({ { LfoModulator::Frequency, 1.0f }, { LfoModulator::WaveFormType, (float) LfoModulator::Square },
                       { LfoModulator::SmoothingTime, c.smoothingMs } });
        const auto gain = r.gain (msToSamples (1000));

        EXPECT_NEAR (testing::gainAt (gain, msToSamples (510)), c.at510ms, 0.03f) << c.smoothingMs << " ms";
        EXPECT_NEAR (testing::gainAt (gain, msToSamples (700)), c.at700ms, 0.03f) << c.smoothingMs << " ms";
        // A smoother that started from 0 at the note-on would only have reached 1 - exp (-2) =
        // 0.86 after 100 ms at the 50 ms setting, far outside the tolerance.
        EXPECT_NEAR (testing::gainAt (gain, msToSamples (100)), 1.0f, 0.01f) << "a note-on starts at the cycle's own value";
    }
}

// A fraction is cut off rather than rounded, so 16.7 gives 16. Zero, negative values and NaN end
// at one step, and whatever is above maxNumSteps ends there. The limit has to be applied before
// the conversion to int, since converting 1.0e30f or NaN to int is undefined.
TEST (LfoModulator, StepCountIsBoundedToASaneRange)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    const struct { float requested; int expected; } cases[] = {
        { 4.0f, 4 }, { 16.7f, 16 }, { 0.0f, 1 }, { -5.0f, 1 }, { nan, 1 },
        { (float) LfoModulator::maxNumSteps, LfoModulator::maxNumSteps },
        { 5.0e6f, LfoModulator::maxNumSteps }, { 1.0e30f, LfoModulator::maxNumSteps },
    };

    for (const auto& c : cases)
    {
        // Each case gets a new module, so that a request which is wrongly ignored cannot pass on
        // the count left by the case before.
        testing::ModulatedSine s;
        LfoModulator lfo (&s.instrument, "LFO", Modulation::GainMode);
        lfo.setAttribute (LfoModulator::NumSteps, c.requested, dispatch::DispatchType::ignore);

        EXPECT_EQ (lfo.getSliderPack (0)->getNumSliders(), c.expected) << c.requested;
        // The attribute reads back as the count in use, not as the number that was asked for.
        EXPECT_EQ (lfo.getAttribute (LfoModulator::NumSteps), (float) c.expected) << c.requested;
    }
}

TEST (LfoModulator, RunsAtItsFrequency)
{
    for (const auto hz : { 1.5f, 4.0f, 11.0f })
    {
        LfoRender r ({ { LfoModulator::Frequency, hz } });
        // After the skipped 100 ms there are 2.4 s to measure, which is 3.6 cycles at the slowest
        // setting of 1.5 Hz.
        EXPECT_NEAR (frequencyOf (r.gain (msToSamples (2500))), hz, hz * 0.01) << hz << " Hz";
    }
}

TEST (LfoModulator, ItsChainsScaleSpeedAndDepthAtEachNoteOn)
{
    // A note at velocity 64 gives a velocity modulator's value of about a half.
    juce::MidiBuffer midi;
    // There is no note-off, so the voice is held for the whole render.
    midi.addEvent (juce::MidiMessage::noteOn (1, testing::gainProbeNote, (juce::uint8) 64), 0);
    const auto half = 64.0f / 127.0f;

    for (const auto chain : { LfoModulator::FrequencyChain, LfoModulator::IntensityChain })
    {
        LfoRender r ({ { LfoModulator::Frequency, 4.0f } });
        // Only the modulated instrument gets the velocity modulator, and it sits in one of the
        // LFO's own chains, so it reaches the gain only by way of the LFO.
        r.modulated.add (dynamic_cast<ModulatorChain*> (r.lfo->getChildProcessor (chain)), "Velocity", "Velocity");

        // LfoRender::gain plays its own held note, so both renders are made here with the note at
        // velocity 64.
        const auto withLfo = r.modulated.render (midi, msToSamples (2500));
        const auto gain = testing::gainOf (withLfo, r.plain.render (midi, msToSamples (2500)));

        if (chain == LfoModulator::FrequencyChain)
        {
            // 64 / 127 is 0.504, so 4 Hz slows to about 2.02 Hz.
            EXPECT_NEAR (frequencyOf (gain), 4.0 * half, 0.04) << "the frequency chain scales the speed";
        }
        else
        {
            // The depth is the trough's distance from full gain (a cosine trough at 125 ms).
            EXPECT_NEAR (1.0f - testing::gainAt (gain, msToSamples (125)), half, 0.01f) << "the intensity chain scales the depth";
        }
    }
}

TEST (LfoModulator, TempoSyncFollowsTheHostTempo)
{
    const auto eighth = TempoSyncer::getTempoIndex ("1/8");

    for (const auto bpm : { 90.0, 150.0 })
    {
        // With tempo sync on, the Frequency attribute holds an index into the tempo list instead
        // of a value in Hz.
        LfoRender r ({ { LfoModulator::TempoSync, 1.0f }, { LfoModulator::Frequency, (float) eighth } });

        testing::TempoTestPlayHead host;
        host.set (true, 0.0, bpm);
        r.modulated.instrument.setPlayHead (&host);

        // A quarter note lasts 60 / bpm seconds and holds two eighths, so 90 bpm gives 3 Hz and
        // 150 bpm gives 5 Hz.
        const auto expected = bpm / 60.0 * 2.0;
        EXPECT_NEAR (frequencyOf (r.gain (msToSamples (2500))), expected, expected * 0.01) << bpm << " bpm";

        // The host is declared after the instrument and so is destroyed before it. Taking it out
        // here keeps the instrument from holding a pointer to a play head that is gone.
        r.modulated.instrument.setPlayHead (nullptr);
    }
}

TEST (LfoModulator, FadeInReachesFullDepthAtItsTime)
{
    LfoRender r ({ { LfoModulator::Frequency, 20.0f }, { LfoModulator::FadeIn, 500.0f } });
    const auto gain = r.gain (msToSamples (800));

    // The depth at the troughs of the 20 Hz cosine (every 50 ms from 25 ms) follows the
    // fade-in curve 1.3 x (1 - c^n), which arrives at full depth at 500 ms.
    const auto troughDepth = [&gain] (int ms) { return 1.0f - juce::jmin (
        testing::gainAt (gain, msToSamples (ms - 1)), testing::gainAt (gain, msToSamples (ms)), testing::gainAt (gain, msToSamples (ms + 1))); };

    // Here c^n is written as a power of the time: 0.3 / 1.3 is what c^n must be at 500 ms for 1.3
    // x (1 - c^n) to equal 1. At 125 ms the curve gives about 0.40, at 275 ms 0.72 and at 425 ms
    // 0.93.
    const auto curve = [] (double ms) { return (float) (1.3 * (1.0 - std::pow (0.3 / 1.3, ms / 500.0))); };

    for (const auto ms : { 125, 275, 425 })
        EXPECT_NEAR (troughDepth (ms), curve (ms), 0.02f) << ms << " ms";

    // The bare curve would go on towards 1.3 and be at about 1.12 by 675 ms, so these two readings
    // show that the depth stops at 1.
    for (const auto ms : { 525, 675 })
        EXPECT_NEAR (troughDepth (ms), 1.0f, 0.01f) << ms << " ms";
}

TEST (LfoModulator, VoicesEndingUnderItLeaveTheGainSmoothAtEveryBlockSize)
{
    // Where the engine notices that a voice has ended depends on the block size; neither the
    // voices still ringing nor the ending voice's last samples may hear it.
    const struct { const char* name; std::vector<std::pair<int, int>> notes; } cases[] = {
        { "one of two voices ends", { { 60, 100000 }, { 67, 3000 } } },
        { "the last voice ends", { { 60, 3000 } } },
        { "a chord ends at once", { { 60, 3000 }, { 64, 3000 }, { 67, 3000 } } },
    };

    for (const auto& c : cases)
    {
        juce::MidiBuffer midi;

        for (const auto& [note, off] : c.notes)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 8);
            // An off time of 100000 lies beyond the 8192 rendered samples, so that voice rings to
            // the end.
            midi.addEvent (juce::MidiMessage::noteOff (1, note), off);
        }

        const auto renderWithBlocks = [&midi] (int blockSize)
        {
            // A new instrument for each render keeps voices and the LFO's phase from carrying over
            // into the next block size.
            testing::ModulatedSine s;
            s.add<LfoModulator> (s.sine->getGainChain(), "LFO", "LFO");
            return s.render (midi, 8192, blockSize);
        };

        const auto expected = renderWithBlocks (512);

        // These sizes put the note-off at sample 3000 in different places: 440 samples into a
        // block of 512, 10 into one of 13, 56 into one of 64, and right at the start of one of
        // 100.
        for (const auto blockSize : { 13, 64, 100 })
        {
            const auto output = renderWithBlocks (blockSize);

            // Rounding differs a little with the block size; a jump of the gain is far larger.
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_NEAR (output.getSample (0, i), expected.getSample (0, i), 1.0e-4f)
                    << c.name << ", block size " << blockSize << ", sample " << i;
        }
    }
}

TEST (LfoModulator, OddAttributeValuesStillRenderFiniteValues)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    const struct { int index; float value; } cases[] = {
        { LfoModulator::Frequency, -3.0f }, { LfoModulator::Frequency, nan }, { LfoModulator::Frequency, inf },
        { LfoModulator::Frequency, 1.0e9f }, { LfoModulator::FadeIn, nan }, { LfoModulator::FadeIn, -100.0f },
        { LfoModulator::FadeIn, inf }, { LfoModulator::PhaseOffset, nan }, { LfoModulator::PhaseOffset, -1.0f },
        { LfoModulator::PhaseOffset, 5.0f },
    };

    for (const auto& c : cases)
    {
        // The three waveforms get their values in different ways: the sine from a shared table,
        // the random one without any table, the steps from the slider pack. A bad phase or speed
        // could upset one and spare the others.
        for (const auto waveform : { LfoModulator::Sine, LfoModulator::Random, LfoModulator::Steps })
        {
            for (const auto loop : { 1.0f, 0.0f })
            {
                testing::ModulatedSine s;
                auto* lfo = s.add<LfoModulator> (s.sine->getGainChain(), "LFO", "LFO");
                lfo->setAttribute (LfoModulator::WaveFormType, (float) waveform, dispatch::DispatchType::ignore);
                lfo->setAttribute (LfoModulator::LoopEnabled, loop, dispatch::DispatchType::ignore);
                // The odd value is set last, so none of the other settings can replace it before
                // the render.
                lfo->setAttribute (c.index, c.value, dispatch::DispatchType::ignore);

                const auto output = s.render (testing::heldNote (-1), 8192);
                // One flag for the whole render gives a failing case a single message instead of
                // one for each sample.
                bool finite = true;

                for (int i = 0; i < output.getNumSamples(); ++i)
                    finite = finite && std::isfinite (output.getSample (0, i));

                EXPECT_TRUE (finite) << "attribute " << c.index << " at " << c.value << ", waveform " << waveform << ", loop " << loop;
            }
        }
    }
}

//==============================================================================
TEST (LfoModulatorMembers, FadeInCoefficients)
{
    testing::ModulatedSine s;
    LfoModulator lfo (&s.instrument, "LFO", Modulation::GainMode);

    // Zero is a case of its own. The relation checked at the end of this test would give a base of
    // 1.3 for a coefficient of 0, but here the base is 1, which is full depth in a single step.
    lfo.setFadeInTime (0.0f);
    EXPECT_EQ (lfo.getFadeInCoefficient(), 0.0f);
    EXPECT_EQ (lfo.getFadeInBase(), 1.0f);

    // The coefficient counts in control steps, so the module needs a sample rate before a time
    // other than zero means anything.
    lfo.prepareToPlay (8000.0, 512);
    lfo.setFadeInTime (1.0e-7f);
    EXPECT_LT (lfo.getFadeInCoefficient(), 1.0e-6f) << "a time far below one control step fades in at once";

    lfo.setFadeInTime (100.0f);
    // Adding base x (1 + c + ... + c^(n-1)) over n steps gives 1.3 x (1 - c^n), the curve that the
    // rendered fade-in test measures. Both numbers must therefore change together.
    EXPECT_NEAR (lfo.getFadeInBase(), 1.3f * (1.0f - lfo.getFadeInCoefficient()), 1.0e-6f);
}

// The pointers themselves are compared, so a module must read the shared tables and not copies of
// them. Types 0 and 7 yield the sine as well, and type 5 yields null, which a reader of
// getCurrentWaveform has to expect.
TEST (LfoModulatorMembers, WaveformTypeSelectsItsTable)
{
    testing::ModulatedSine s;
    LfoModulator lfo (&s.instrument, "LFO", Modulation::GainMode);
    const auto& t = LfoModulator::getSharedTables();

    const struct { int type; const float* table; } cases[] = {
        { 0, t.sine.data() }, { 1, t.sine.data() }, { 2, t.triangle.data() }, { 3, t.ramp.data() },
        { 4, t.square.data() }, { 5, nullptr }, { 7, t.sine.data() },
    };

    for (const auto& c : cases)
    {
        lfo.setAttribute (LfoModulator::WaveFormType, (float) c.type, dispatch::DispatchType::ignore);
        EXPECT_EQ (lfo.getCurrentWaveform(), c.table) << "type " << c.type;
    }

    EXPECT_FLOAT_EQ (t.sine[0], 1.0f);
    EXPECT_NEAR (t.sine[256], 0.0f, 1.0e-6f);
    EXPECT_FLOAT_EQ (t.triangle[0], 1.0f);
    EXPECT_FLOAT_EQ (t.triangle[256], 0.0f);
    // The last entry is 0.996, one step short of the 1 at entry 0, so the triangle wraps around
    // without a jump.
    EXPECT_FLOAT_EQ (t.triangle[511], 511.0f / 256.0f - 1.0f);
    EXPECT_FLOAT_EQ (t.ramp[256], 0.5f);
    // The square changes exactly between entries 255 and 256, which gives both halves the same
    // length.
    EXPECT_EQ (t.square[255], 1.0f);
    EXPECT_EQ (t.square[256], 0.0f);
}

TEST (LfoModulatorMembers, WaveformDisplayHandsOutWhatTheOscillatorReads)
{
    testing::ModulatedSine s;
    LfoModulator lfo (&s.instrument, "LFO", Modulation::GainMode);

    const Table::GraphPoint peak[] = { { 0.0f, 0.0f, 0.5f }, { 0.5f, 1.0f, 0.5f }, { 1.0f, 0.0f, 0.5f } };
    lfo.getTable (0)->setGraphPoints (peak, 3, true);
    lfo.setAttribute (LfoModulator::NumSteps, 4.0f, dispatch::DispatchType::ignore);

    for (int i = 0; i < 4; ++i)
        lfo.getSliderPack (0)->setValue (i, 0.1f + 0.3f * (float) i, juce::dontSendNotification);

    const auto* custom = lfo.getTable (0)->getReadPointer();

    // The values at the four quarters of a cycle, or none for the random waveform.
    const struct { int type; bool hasTable; float quarters[4]; } cases[] = {
        { LfoModulator::Sine,     true,  { 1.0f, 0.5f, 0.0f, 0.5f } },
        { LfoModulator::Triangle, true,  { 1.0f, 0.5f, 0.0f, 0.5f } },
        { LfoModulator::Saw,      true,  { 0.0f, 0.25f, 0.5f, 0.75f } },
        { LfoModulator::Square,   true,  { 1.0f, 1.0f, 0.0f, 0.0f } },
        { LfoModulator::Random,   false, {} },
        { LfoModulator::Custom,   true,  { custom[0], custom[128], custom[256], custom[384] } },
        { LfoModulator::Steps,    true,  { 0.1f, 0.4f, 0.7f, 1.0f } },
    };

    for (const auto& c : cases)
    {
        lfo.setAttribute (LfoModulator::WaveFormType, (float) c.type, dispatch::DispatchType::ignore);

        // The display index makes no difference: both must yield the same data.
        for (const int displayIndex : { 0, 2 })
        {
            // The outputs start with values that no correct call leaves behind together, so a call
            // that does not write them is noticed. The pointer in particular starts as non-null,
            // so the random waveform has to clear it.
            const float* values = custom;
            int numValues = -1;
            float normalize = 0.0f;
            lfo.getWaveformTableValues (displayIndex, &values, numValues, normalize);

            EXPECT_EQ (normalize, 1.0f) << "type " << c.type;

            if (! c.hasTable)
            {
                EXPECT_EQ (values, nullptr) << "type " << c.type;
                EXPECT_EQ (numValues, 0) << "type " << c.type;
                continue;
            }

            ASSERT_NE (values, nullptr) << "type " << c.type;
            // The quarters are read at entries 0, 128, 256 and 384, so the size must hold before
            // they are touched. The four steps also arrive spread over the full table, with step 1
            // at entry 128.
            ASSERT_EQ (numValues, LfoModulator::tableSize) << "type " << c.type;

            for (int q = 0; q < 4; ++q)
                EXPECT_NEAR (values[q * 128], c.quarters[q], 1.0e-6f) << "type " << c.type << ", quarter " << q;
        }
    }

    // The custom case above compares the table with values taken from itself and would pass for
    // any shape. This line ties it to the peak: entry 128 is halfway up the rising side.
    EXPECT_NEAR (custom[128], 0.5f, 0.01f) << "the custom table is the peak";

    // The 0 to 1 tables are drawn around the centre line.
    EXPECT_EQ (lfo.getScaledValue (0.0f), -1.0f);
    EXPECT_EQ (lfo.getScaledValue (0.5f), 0.0f);
    EXPECT_EQ (lfo.getScaledValue (1.0f), 1.0f);
}

TEST (LfoModulatorMembers, DisplayIsToldOfEachNewWaveformAndOfEditsToItsData)
{
    testing::ModulatedSine s;
    LfoModulator lfo (&s.instrument, "LFO", Modulation::GainMode);
    // Clears whatever the construction has left in the flag, so that the next true can only come
    // from the attribute.
    lfo.getAndClearTableChangedFlag();

    lfo.setAttribute (LfoModulator::WaveFormType, (float) LfoModulator::Square, dispatch::DispatchType::ignore);
    EXPECT_TRUE (lfo.getAndClearTableChangedFlag());
    // Reading the flag resets it, so one change is reported once.
    EXPECT_FALSE (lfo.getAndClearTableChangedFlag());

    lfo.setAttribute (LfoModulator::Frequency, 3.0f, dispatch::DispatchType::ignore);
    EXPECT_FALSE (lfo.getAndClearTableChangedFlag()) << "the speed does not change the shape";

    // The synchronous notification has reached the module by the time the call returns. A queued
    // one would need a running message loop, which this test does not have.
    lfo.getSliderPack (0)->setValue (1, 0.3f, juce::sendNotificationSync);
    EXPECT_TRUE (lfo.getAndClearTableChangedFlag()) << "a step edit";

    const Table::GraphPoint ramp[] = { { 0.0f, 0.0f, 0.5f }, { 1.0f, 1.0f, 0.5f } };
    lfo.getTable (0)->setGraphPoints (ramp, 2, true);
    lfo.getTable (0)->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, 0);
    EXPECT_TRUE (lfo.getAndClearTableChangedFlag()) << "a custom table edit";

    // A linked table is followed too.
    LfoModulator other (&s.instrument, "Other", Modulation::GainMode);
    // Linking raises the flag by itself. The check after it also clears it, so that the last one
    // depends on the message from the other module's table alone.
    lfo.linkTo (kurn::ExternalData::DataType::Table, other, 0, 0);
    EXPECT_TRUE (lfo.getAndClearTableChangedFlag());

    other.getTable (0)->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, 0);
    EXPECT_TRUE (lfo.getAndClearTableChangedFlag());
}

TEST (LfoModulatorMembers, IdentityAndInternalChains)
{
    testing::ModulatedSine s;
    LfoModulator lfo (&s.instrument, "LFO", Modulation::GainMode);

    EXPECT_EQ (lfo.getType().toString(), "LFO");
    EXPECT_EQ (lfo.getName(), "LFO Modulator");
    EXPECT_EQ (lfo.getDescription(), "A LFO Modulator modulates the signal with a low frequency");
    // The ids below are read through these two pointers, so a missing chain has to end the test
    // here.
    ASSERT_NE (lfo.getChildProcessor (0), nullptr);
    ASSERT_NE (lfo.getChildProcessor (1), nullptr);
    EXPECT_EQ (lfo.getChildProcessor (0)->getId(), "LFO Intensity Mod");
    EXPECT_EQ (lfo.getChildProcessor (1)->getId(), "LFO Frequency Mod");
    // Indices on either side of the two chains yield null instead of reading past them.
    EXPECT_EQ (lfo.getChildProcessor (2), nullptr);
    EXPECT_EQ (lfo.getChildProcessor (-1), nullptr);
}

TEST (LfoModulatorMembers, OnlyAStartingTransportWithBothSyncsOnMovesThePhase)
{
    testing::ModulatedSine s;
    LfoModulator lfo (&s.instrument, "LFO", Modulation::GainMode);
    // One cycle lasts one quarter note, so a position in quarter notes has the phase as its
    // fractional part.
    lfo.setAttribute (LfoModulator::Frequency, (float) TempoSyncer::quarterIndex, dispatch::DispatchType::ignore);

    // If it were acted on, 0.5 would move the phase to 256, so a phase of 0 shows that the call
    // was ignored.
    lfo.onResync (0.5);
    EXPECT_EQ (lfo.getPhaseIndex(), 0) << "tempo sync off";

    lfo.setAttribute (LfoModulator::TempoSync, 1.0f, dispatch::DispatchType::ignore);
    lfo.onResync (0.5);
    EXPECT_EQ (lfo.getPhaseIndex(), 0) << "master-clock sync off";

    lfo.setAttribute (LfoModulator::SyncToMasterClock, 1.0f, dispatch::DispatchType::ignore);
    lfo.onTransportChange (false, 0.5);
    EXPECT_EQ (lfo.getPhaseIndex(), 0) << "a stopping transport";

    lfo.onTransportChange (true, 2.25);
    // From 2.25 the two whole cycles drop out and 0.25 x 512 = 128 remains.
    EXPECT_EQ (lfo.getPhaseIndex(), 128) << "a quarter of the quarter note";
}

TEST (LfoModulatorMembers, AReplacedCustomTableIsReadAndShowsMidiValues)
{
    testing::ModulatedSine s;
    LfoModulator lfo (&s.instrument, "LFO", Modulation::GainMode);
    LfoModulator other (&s.instrument, "Other", Modulation::GainMode);

    lfo.setAttribute (LfoModulator::Frequency, 4.0f, dispatch::DispatchType::ignore);
    lfo.setAttribute (LfoModulator::WaveFormType, (float) LfoModulator::Custom, dispatch::DispatchType::ignore);
    // At 4 Hz a cycle lasts 250 ms, and half of it is 125 ms.
    EXPECT_EQ (lfo.getTable (0)->getXValueText (0.5f), "125 ms") << "the custom table's x axis is the time into a cycle";

    lfo.linkTo (kurn::ExternalData::DataType::Table, other, 0, 0);

    EXPECT_EQ (lfo.getTable (0), other.getTable (0));
    // The waveform pointer has to move along with the link, or the oscillator would go on reading
    // the module's former table.
    EXPECT_EQ (lfo.getCurrentWaveform(), other.getTable (0)->getReadPointer());
    // The x axis now runs over 0 to 127, and 0.5 x 127 = 63.5 is shown rounded.
    EXPECT_EQ (lfo.getTable (0)->getXValueText (0.5f), "64");
}

TEST (LfoModulatorMembers, NoteOnsRestartThePhaseAsItsSwitchesSay)
{
    // A 1 Hz ramp at a 5512.5 Hz control rate: the phase index grows by about 0.093 per value.
    const auto noteOn = [] (int note) { return OrvoEvent (juce::MidiMessage::noteOn (1, note, 1.0f)); };

    const struct
    {
        const char* name;
        std::vector<std::pair<int, float>> attributes;
        bool secondNoteRestarts;
        // The 93 of the case that ignores notes is simply where the first render ended: 1000
        // values x 0.0929. An offset of 0.5 starts at 0.5 x 512 = 256.
        int phaseAfterFirstNote;
    } cases[] = {
        { "legato", { { LfoModulator::Legato, 1.0f } }, false, 0 },
        { "not legato", { { LfoModulator::Legato, 0.0f } }, true, 0 },
        { "ignoring note-ons", { { LfoModulator::Legato, 0.0f }, { LfoModulator::IgnoreNoteOn, 1.0f } }, false, 93 },
        { "phase offset", { { LfoModulator::Legato, 0.0f }, { LfoModulator::PhaseOffset, 0.5f } }, true, 256 },
    };

    for (const auto& c : cases)
    {
        testing::ModulatedSine s;
        LfoModulator lfo (&s.instrument, "LFO", Modulation::GainMode);
        lfo.setAttribute (LfoModulator::Frequency, 1.0f, dispatch::DispatchType::ignore);

        for (const auto& [index, value] : c.attributes)
            lfo.setAttribute (index, value, dispatch::DispatchType::ignore);

        // The control rate is an eighth of the sample rate, so a block of 8000 samples holds the
        // 1000 control values rendered at a time.
        lfo.prepareToPlay (44100.0, 8000);
        std::vector<float> target (1000, 1.0f), scratch (1000);

        // Moves the phase away from 0 before the first note, since a restart could not be told
        // from no restart otherwise.
        lfo.render (target.data(), scratch.data(), 0, 1000);
        lfo.handleEvent (noteOn (60));
        EXPECT_NEAR (lfo.getPhaseIndex(), c.phaseAfterFirstNote, 1) << c.name;

        lfo.render (target.data(), scratch.data(), 0, 1000);
        const auto before = lfo.getPhaseIndex();
        // No note-off was sent, so the first note is still held when this one arrives. That is
        // what makes it a legato note.
        lfo.handleEvent (noteOn (64));

        if (c.secondNoteRestarts)
            EXPECT_EQ (lfo.getPhaseIndex(), c.phaseAfterFirstNote) << c.name;
        else
            EXPECT_EQ (lfo.getPhaseIndex(), before) << c.name;
    }
}

TEST (LfoModulatorMembers, WithoutLoopingItStopsAfterOneCycle)
{
    testing::ModulatedSine s;
    LfoModulator lfo (&s.instrument, "LFO", Modulation::GainMode);
    lfo.setAttribute (LfoModulator::Frequency, 10.0f, dispatch::DispatchType::ignore);
    lfo.setAttribute (LfoModulator::FadeIn, 0.0f, dispatch::DispatchType::ignore);
    lfo.setAttribute (LfoModulator::WaveFormType, (float) LfoModulator::Saw, dispatch::DispatchType::ignore);
    lfo.setAttribute (LfoModulator::LoopEnabled, 0.0f, dispatch::DispatchType::ignore);
    lfo.prepareToPlay (44100.0, 8000);
    lfo.handleEvent (OrvoEvent (juce::MidiMessage::noteOn (1, 60, 1.0f)));

    // A cycle at 10 Hz is about 551 control values.
    std::vector<float> target (1000, 1.0f), scratch (1000);
    lfo.render (target.data(), scratch.data(), 0, 1000);

    EXPECT_NEAR (target[500], 500.0f / 551.25f, 0.01f);
    // Value 600 is past the 551 of the cycle. The ramp ends at entry 511, so the held value is 511
    // / 512 and not 1.
    EXPECT_FLOAT_EQ (target[600], 511.0f / 512.0f) << "holds the ramp's last value";
    EXPECT_FLOAT_EQ (target[999], 511.0f / 512.0f);
}

TEST (LfoModulatorMembers, ANegativeFrequencyRunsTheCycleBackwardsAndWrapsItsPhase)
{
    // -10 Hz at a 5512.5 Hz control rate: a cycle of about 551 values, read from the end.
    for (const auto loop : { true, false })
    {
        testing::ModulatedSine s;
        LfoModulator lfo (&s.instrument, "LFO", Modulation::GainMode);
        lfo.setAttribute (LfoModulator::Frequency, -10.0f, dispatch::DispatchType::ignore);
        lfo.setAttribute (LfoModulator::FadeIn, 0.0f, dispatch::DispatchType::ignore);
        lfo.setAttribute (LfoModulator::WaveFormType, (float) LfoModulator::Saw, dispatch::DispatchType::ignore);
        lfo.setAttribute (LfoModulator::LoopEnabled, loop ? 1.0f : 0.0f, dispatch::DispatchType::ignore);
        lfo.setAttribute (LfoModulator::SmoothingTime, 0.0f, dispatch::DispatchType::ignore);
        lfo.prepareToPlay (44100.0, 8000);
        lfo.resetIntensitySmoothing();
        lfo.handleEvent (OrvoEvent (juce::MidiMessage::noteOn (1, 60, 1.0f)));

        std::vector<float> target (1000, 1.0f), scratch (1000);

        // Six chunks are 6000 values, almost eleven cycles, so the phase has to wrap below zero
        // many times when looping.
        for (int chunk = 0; chunk < 6; ++chunk)
        {
            // Each chunk starts from ones again, so that it does not build on the output of the
            // chunk before.
            std::fill (target.begin(), target.end(), 1.0f);
            lfo.render (target.data(), scratch.data(), 0, 1000);

            EXPECT_GE (lfo.getPhaseIndex(), 0) << "loop " << loop << ", chunk " << chunk;
            // The bound includes the table size itself, so a phase index of 512 is accepted here.
            EXPECT_LE (lfo.getPhaseIndex(), LfoModulator::tableSize) << "loop " << loop << ", chunk " << chunk;

            // The ramp stays within 0 to 1, so a value read from outside the table would most
            // likely show. NaN fails both comparisons and is caught too.
            for (auto v : target)
                ASSERT_TRUE (v >= 0.0f && v <= 1.0f) << "loop " << loop << ", chunk " << chunk << ": " << v;

            // Only in the first chunk is the phase known from the note-on: value 56 is 56 / 551 =
            // 0.10 of a cycle back from the end, which is about 0.90.
            if (chunk == 0)
            {
                // Backwards through the ramp: after a tenth of a cycle it is near 0.9.
                EXPECT_NEAR (target[56], 0.9f, 0.02f) << "loop " << loop;
                EXPECT_LT (target[300], target[200]) << "loop " << loop;
            }
        }

        if (loop)
            EXPECT_NEAR (target[999], target[999 - 551], 0.02f) << "still cycling";
        else
            EXPECT_FLOAT_EQ (target[999], 0.0f) << "holds the ramp's first value";
    }
}

TEST (LfoModulatorMembers, ChainTextsFollowTheModulatorAndGoEmptyWithoutIt)
{
    testing::ModulatedSine s;
    auto lfo = std::make_unique<LfoModulator> (&s.instrument, "LFO", Modulation::GainMode);

    auto textOf = [] (Processor* chain)
    {
        return dynamic_cast<ModulatorChain*> (chain)->getModulatorChainHandler().getTableConverterFunction();
    };

    // The functions are copied out while the module exists and are called again after it is
    // deleted, so they must notice by themselves that it has gone.
    const auto intensityText = textOf (lfo->getChildProcessor (0));
    const auto frequencyText = textOf (lfo->getChildProcessor (1));

    lfo->setIntensity (0.5f);
    // The text is the chain value times the modulator's intensity, here 1.0 x 0.5.
    EXPECT_EQ (intensityText (1.0f), "50%");

    lfo->setAttribute (LfoModulator::Frequency, 4.0f, dispatch::DispatchType::ignore);
    EXPECT_EQ (frequencyText (0.5f), "125 ms");

    lfo->setAttribute (LfoModulator::TempoSync, 1.0f, dispatch::DispatchType::ignore);
    lfo->setAttribute (LfoModulator::Frequency, (float) TempoSyncer::quarterIndex, dispatch::DispatchType::ignore);
    // With tempo sync on there is no fixed length in milliseconds, so the text names a share of
    // the note value.
    EXPECT_EQ (frequencyText (0.5f), "50% of " + TempoSyncer::getTempoName (TempoSyncer::quarterIndex));

    lfo = nullptr;
    EXPECT_EQ (intensityText (1.0f), "");
    EXPECT_EQ (frequencyText (0.5f), "");
}

} // namespace orvo
