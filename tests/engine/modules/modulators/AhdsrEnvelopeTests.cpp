/*
 * Checks an AHDSR envelope on two levels: by the gain it puts on a rendered sine, and tick by tick
 * on the state machine behind it. The rendering tests play notes through a sine with the envelope
 * and through a plain one, then compare the two outputs. The core tests set up an ahdsr_base, turn
 * it into a voice state with startedVoice and drive that state by hand, so settings have to be
 * made before that call. The last two tests advance two copies of one state, one with tick and one
 * with tickSteadyStage, and demand exactly equal values.
 */
#include "tests/engine/modules/modulators/ModulatedSine.h"
#include "engine/modules/modulators/AhdsrEnvelope.h"

namespace orvo
{

using lattix::envelope::pimpl::ahdsr_base;
using testing::msToSamples;

namespace
{
    /** An AHDSR as the only gain envelope of the sine, and the plain sine to compare with. */
    struct AhdsrRender
    {
        /** Without keepDefaultEnvelope the AHDSR replaces the sine's default gain envelope. */
        explicit AhdsrRender (std::initializer_list<std::pair<int, float>> attributes, bool keepDefaultEnvelope = false)
        {
            auto* gain = modulated.sine->getGainChain();

            // The removal comes before the AHDSR is added, while index 0 can still only be the
            // default envelope.
            if (! keepDefaultEnvelope)
                gain->getHandler()->remove (gain->getHandler()->getProcessor (0));

            envelope = modulated.add<AhdsrEnvelope> (gain, "AHDSR", "Envelope");

            for (const auto& [index, value] : attributes)
                envelope->setAttribute (index, value, dispatch::DispatchType::ignore);
        }

        // The reference note gets no note-off, so it sounds on while the envelope releases, and
        // the comparison shows the release instead of two fading signals. The enveloped audio is
        // also kept in output, because the checks for silence need the signal itself and not the
        // gain.
        std::vector<float> gain (int noteOff, int length, int blockSize = 512)
        {
            const auto withEnvelope = modulated.render (testing::heldNote (noteOff), length, blockSize);
            const auto reference = plain.render (testing::heldNote (-1), length, blockSize);
            output = withEnvelope;
            return testing::gainOf (withEnvelope, reference);
        }

        testing::ModulatedSine modulated, plain;
        AhdsrEnvelope* envelope = nullptr;
        juce::AudioSampleBuffer output;
    };

    float dbToGain (float db)     { return juce::Decibels::decibelsToGain (db); }

    // Puts a voice at the start of its attack by copying the attack level and the stage times out
    // of the core; a later change to those core settings is not copied again. At the default rate
    // of 1000 Hz one tick is one millisecond, so tests can compare tick counts with times
    // directly. The state keeps a pointer to core, which must outlive it.
    ahdsr_base::state_base startedVoice (ahdsr_base& core, double rate = 1000.0)
    {
        core.setSampleRate (rate);
        ahdsr_base::state_base s;
        s.envelope = &core;
        s.attackLevel = core.attackLevel;
        s.applyAttackTime (core.attack);
        s.applyDecayTime (core.decay);
        s.applyReleaseTime (core.release);
        s.currentState = ahdsr_base::Attack;
        return s;
    }
}

// The attack runs to 100 ms, the hold to 150 ms and the decay to 350 ms, so the probes at 140, 170
// and 360 ms fall into hold, decay and sustain. The note-off at 600 ms plus the release of 100 ms
// gives 700 ms, which is where the check for silence starts.
TEST (AhdsrEnvelope, StageTimesAndLevelsShowOnTheRenderedGain)
{
    using A = AhdsrEnvelope;
    AhdsrRender r ({ { A::Attack, 100.0f }, { A::AttackLevel, -3.0f }, { A::Hold, 50.0f }, { A::Decay, 200.0f },
                     { A::Sustain, -12.0f }, { A::Release, 100.0f } });

    const auto noteOff = msToSamples (600);
    const auto gain = r.gain (noteOff, msToSamples (800));

    // One control-rate step of rounding, and the step over which the chain expands its
    // control values to the audio rate.
    const auto peak = testing::peakOf (gain, 16, msToSamples (140));
    EXPECT_NEAR (peak, msToSamples (100), 16) << "the attack peaks at its time";
    EXPECT_NEAR (gain[(size_t) peak], dbToGain (-3.0f), 0.005f);

    EXPECT_NEAR (testing::gainAt (gain, msToSamples (140)), dbToGain (-3.0f), 0.005f) << "hold";
    // At 170 ms the decay is 20 ms old, so the gain has to lie between the sustain level of about
    // 0.251 and the attack level of about 0.708, with a margin of 0.01 at both ends.
    EXPECT_GT (testing::gainAt (gain, msToSamples (170)), dbToGain (-12.0f) + 0.01f) << "decaying";
    EXPECT_LT (testing::gainAt (gain, msToSamples (170)), dbToGain (-3.0f) - 0.01f) << "decaying";

    for (const auto ms : { 360, 450, 590 })
        EXPECT_NEAR (testing::gainAt (gain, msToSamples (ms)), dbToGain (-12.0f), 0.002f) << "sustain at " << ms << " ms";

    const auto releasing = testing::gainAt (gain, noteOff + msToSamples (5));
    EXPECT_GT (releasing, 0.0f);
    EXPECT_LT (releasing, dbToGain (-12.0f) - 0.01f);
    EXPECT_EQ (r.output.getMagnitude (0, noteOff + msToSamples (100), msToSamples (100)), 0.0f) << "the release ends the voice";
}

// The attack level is about 0.251 and the sustain level about 0.501. A peak equal to the sustain
// level shows that the envelope neither stops at the lower level nor overshoots the higher one.
TEST (AhdsrEnvelope, AnAttackLevelBelowTheSustainLevelEndsTheAttackAtTheSustainLevel)
{
    using A = AhdsrEnvelope;
    AhdsrRender r ({ { A::Attack, 50.0f }, { A::AttackLevel, -12.0f }, { A::Sustain, -6.0f } });

    const auto gain = r.gain (-1, msToSamples (400));

    EXPECT_NEAR (gain[(size_t) testing::peakOf (gain)], dbToGain (-6.0f), 0.003f);
    EXPECT_NEAR (testing::gainAt (gain, msToSamples (300)), dbToGain (-6.0f), 0.003f);
}

// The note-off comes after 50 ms of a 200 ms attack. The value is read one millisecond earlier,
// and the allowance of 0.02 covers what the attack still gains in between.
TEST (AhdsrEnvelope, ANoteOffDuringTheAttackReleasesFromTheValueReached)
{
    using A = AhdsrEnvelope;
    AhdsrRender r ({ { A::Attack, 200.0f }, { A::AttackCurve, 0.5f }, { A::Release, 300.0f } });

    const auto gain = r.gain (msToSamples (50), msToSamples (200));
    const auto atNoteOff = testing::gainAt (gain, msToSamples (49));

    EXPECT_GT (atNoteOff, 0.05f);
    EXPECT_LT (atNoteOff, 0.6f);
    EXPECT_LT (gain[(size_t) testing::peakOf (gain)], atNoteOff + 0.02f) << "never rises after the note-off";
}

TEST (AhdsrEnvelope, AMonophonicEnvelopeRestartsForASecondKeyOnlyWithRetrigger)
{
    for (const auto retrigger : { false, true })
    {
        using A = AhdsrEnvelope;
        AhdsrRender r ({ { A::Monophonic, 1.0f }, { A::Retrigger, retrigger ? 1.0f : 0.0f }, { A::Attack, 50.0f },
                         { A::Hold, 0.0f }, { A::Decay, 20.0f }, { A::Sustain, -12.0f } }, true);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, testing::gainProbeNote, 1.0f), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, testing::gainProbeNote + 3, 1.0f), msToSamples (300));

        const auto g = testing::gainOf (r.modulated.render (midi, msToSamples (400)), r.plain.render (midi, msToSamples (400)));
        const auto afterSecondKey = testing::gainAt (g, msToSamples (330));

        if (retrigger)
            EXPECT_GT (afterSecondKey, dbToGain (-12.0f) + 0.2f) << "the attack starts again";
        else
            EXPECT_NEAR (afterSecondKey, dbToGain (-12.0f), 0.005f) << "the envelope glides on at the sustain level";
    }
}

// With the default envelope removed, no polyphonic envelope is there to keep a voice alive through
// its release. The probe 3 ms after the note-off would read silence if the voice were cut at the
// key's end, and by 400 ms the 50 ms release must be over.
TEST (AhdsrEnvelope, AMonophonicEnvelopeAloneInTheGainChainPlaysAndReleasesItsVoices)
{
    using A = AhdsrEnvelope;
    AhdsrRender r ({ { A::Monophonic, 1.0f }, { A::Attack, 10.0f }, { A::Sustain, -6.0f }, { A::Release, 50.0f } });

    const auto noteOff = msToSamples (300);
    const auto g = r.gain (noteOff, msToSamples (600));

    EXPECT_NEAR (testing::gainAt (g, msToSamples (200)), dbToGain (-6.0f), 0.005f);

    const auto releasing = testing::gainAt (g, noteOff + msToSamples (3));
    EXPECT_GT (releasing, 0.05f) << "the voice sounds on while the envelope releases";
    EXPECT_LT (releasing, dbToGain (-6.0f));
    EXPECT_EQ (r.output.getMagnitude (0, noteOff + msToSamples (100), msToSamples (100)), 0.0f) << "and ends with it";
}

TEST (AhdsrEnvelope, AKeyLetGoUnderAMonophonicEnvelopeEndsOnlyItsOwnVoice)
{
    // The envelope is shared: the key still held keeps it at its sustain level, and the voice of
    // the key let go ends, whether the monophonic envelope is alone or beside a polyphonic one.
    for (const auto withPolyphonicEnvelope : { false, true })
    {
        using A = AhdsrEnvelope;
        AhdsrRender r ({ { A::Monophonic, 1.0f }, { A::Attack, 10.0f }, { A::Sustain, -6.0f }, { A::Release, 50.0f } },
                       withPolyphonicEnvelope);

        juce::MidiBuffer midi;
        // The lower key sounds from 0 to 200 ms and the probe note from 50 ms to the end, so the
        // note-off arrives while both share the envelope.
        midi.addEvent (juce::MidiMessage::noteOn (1, testing::gainProbeNote - 12, 1.0f), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, testing::gainProbeNote, 1.0f), msToSamples (50));
        midi.addEvent (juce::MidiMessage::noteOff (1, testing::gainProbeNote - 12), msToSamples (200));

        const auto output = r.modulated.render (midi, msToSamples (400));
        // The count is taken at 400 ms, four release times after the note-off. Zero voices would
        // mean that the note-off had ended the held key too, and two that the released voice was
        // kept.
        EXPECT_EQ (r.modulated.sine->getNumActiveVoices(), 1) << "with a polyphonic envelope: " << withPolyphonicEnvelope;

        // The remaining voice is the only one in both renders from here on.
        juce::MidiBuffer held;
        // The lower key is left out of the reference, but the probe note starts at the same sample
        // as in the modulated render, so the two can be compared sample by sample.
        held.addEvent (juce::MidiMessage::noteOn (1, testing::gainProbeNote, 1.0f), msToSamples (50));
        const auto g = testing::gainOf (output, r.plain.render (held, msToSamples (400)));
        EXPECT_NEAR (testing::gainAt (g, msToSamples (350)), dbToGain (-6.0f), 0.005f)
            << "with a polyphonic envelope: " << withPolyphonicEnvelope;
    }
}

TEST (AhdsrEnvelope, AMonophonicEnvelopeStartsWithItsFirstNoteAtEveryBlockSize)
{
    // Its values are computed once per block range, before the voices: the first note's attack
    // must begin at the note, not one host block later.
    for (const auto monophonic : { 0.0f, 1.0f })
    {
        // Each call builds a new AhdsrRender, so every render starts from the same state and
        // differs in its block size alone.
        const auto renderWithBlocks = [monophonic] (int blockSize)
        {
            using A = AhdsrEnvelope;
            AhdsrRender r ({ { A::Monophonic, monophonic }, { A::Attack, 100.0f } });
            juce::MidiBuffer midi;
            // Sample 64 is a block boundary at block size 64 but lies inside the first block at
            // 128, 512 and 1024, so the test meets a note in both positions.
            midi.addEvent (juce::MidiMessage::noteOn (1, testing::gainProbeNote, 1.0f), 64);
            return r.modulated.render (midi, msToSamples (200), blockSize);
        };

        const auto expected = renderWithBlocks (512);
        // Samples 64 to 511 are the rest of the first 512-sample block, so sound there shows that
        // the attack began within that block.
        EXPECT_GT (expected.getMagnitude (0, 64, 448), 0.05f) << "monophonic " << monophonic;

        for (const auto blockSize : { 64, 128, 1024 })
        {
            const auto output = renderWithBlocks (blockSize);

            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (0, i), expected.getSample (0, i))
                    << "monophonic " << monophonic << ", block size " << blockSize << ", sample " << i;
        }
    }
}

TEST (AhdsrEnvelope, DisplayValuesFollowTheAttributes)
{
    testing::ModulatedSine s;
    // This envelope is in no chain and lives on the stack. s is declared first so that its
    // instrument is destroyed after the envelope.
    AhdsrEnvelope envelope (&s.instrument, "AHDSR", 4, Modulation::GainMode);

    using A = AhdsrEnvelope;
    // The release case goes past the range of the display: 50000 is shown as 30000, while
    // getAttribute still returns 50000. The limit therefore applies to the displayed value and not
    // to the stored attribute.
    const struct { int attribute; float value; int displayIndex; float shown; } cases[] = {
        { A::Attack, 150.0f, ahdsr_base::AttackTimeDisplay, 150.0f },
        { A::AttackLevel, -6.0f, ahdsr_base::AttackLevelDisplay, -6.0f },
        { A::Hold, 40.0f, ahdsr_base::HoldTimeDisplay, 40.0f },
        { A::Decay, 700.0f, ahdsr_base::DecayTimeDisplay, 700.0f },
        { A::Sustain, -100.0f, ahdsr_base::SustainLevelDisplay, -100.0f },
        { A::Release, 50000.0f, ahdsr_base::ReleaseTimeDisplay, 30000.0f },
        { A::AttackCurve, 0.3f, ahdsr_base::AttackCurveDisplay, 0.3f },
        { A::Retrigger, 0.0f, ahdsr_base::RetriggerDisplay, 0.0f },
    };

    for (const auto& c : cases)
    {
        envelope.setAttribute (c.attribute, c.value, dispatch::DispatchType::ignore);
        EXPECT_NEAR (envelope.getCore().displayValues[c.displayIndex], c.shown, 1.0e-3f) << "attribute " << c.attribute;
        EXPECT_EQ (envelope.getAttribute (c.attribute), c.value) << "the attribute keeps the value as set";
    }
}

//==============================================================================
TEST (AhdsrEnvelopeCore, AttackCurveMapsToTheAttackBase)
{
    const struct { float curve, base; } cases[] = {
        { 0.0f, 0.01f }, { 0.25f, 0.02f }, { 0.5f, 1.2f }, { 0.75f, 50.0f }, { 1.0f, 100.0f }, { 2.0f, 300.0f }
    };

    for (const auto& c : cases)
    {
        ahdsr_base core;
        core.setAttackCurve (c.curve);
        // The tolerance scales with the base, since the expected values reach from 0.01 to 300 and
        // a fixed one would be too loose at one end or too tight at the other.
        EXPECT_NEAR (core.attackBase, c.base, c.base * 1.0e-4f) << "curve " << c.curve;
        EXPECT_LE (core.attackCurve, 1.0f);
    }
}

TEST (AhdsrEnvelopeCore, DecayCurveSetsTheTargetRatio)
{
    ahdsr_base core;
    core.setDecayCurve (1.0f);
    EXPECT_FLOAT_EQ (core.targetRatio, 1.0e-4f);

    core.setDecayCurve (0.0f);
    EXPECT_FLOAT_EQ (core.targetRatio, 1.0e-7f);
}

TEST (AhdsrEnvelopeCore, AttackReachesItsLevelAfterItsTimeWhateverTheCurve)
{
    for (const auto curve : { 0.0f, 0.3f, 0.5f, 0.8f, 1.0f })
    {
        ahdsr_base core;
        core.setAttackTime (100.0f);
        core.setAttackCurve (curve);
        auto s = startedVoice (core);

        int ticks = 0;

        // The limit of 1000 ticks turns an attack that does not end into a failed count instead of
        // a hanging test.
        while (s.currentState == ahdsr_base::Attack && ticks < 1000)
        {
            s.tick();
            ++ticks;
        }

        EXPECT_NEAR (ticks, 100, 1) << "curve " << curve;
        // The comparison is exact: whatever step the curve takes last, the attack has to land on
        // its level without overshoot or a rounding remainder.
        EXPECT_EQ (s.currentValue, 1.0f);
    }
}

// With the attack level at 0.5 and the sustain level at 0.8, the attack has to climb to 0.8 in its
// full 100 ticks and go straight to Sustain. Hold and decay are skipped, as there is nothing to
// fall from.
TEST (AhdsrEnvelopeCore, AnAttackLevelBelowTheSustainLevelReachesTheSustainLevelInTheAttackTime)
{
    for (const auto curve : { 0.0f, 0.5f, 1.0f })
    {
        ahdsr_base core;
        core.setAttackTime (100.0f);
        core.setAttackCurve (curve);
        // The core takes this level as a linear gain, whereas the AttackLevel attribute is given
        // in decibels.
        core.attackLevel = 0.5f;
        core.setSustainLevel (0.8f);
        auto s = startedVoice (core);

        int ticks = 0;

        while (s.currentState == ahdsr_base::Attack && ticks < 1000)
        {
            s.tick();
            ++ticks;
        }

        EXPECT_NEAR (ticks, 100, 1) << "curve " << curve;
        EXPECT_EQ (s.currentState, ahdsr_base::Sustain) << "curve " << curve;
        EXPECT_FLOAT_EQ (s.currentValue, 0.8f) << "curve " << curve;
    }
}

TEST (AhdsrEnvelopeCore, StageEdgeCases)
{
    {
        ahdsr_base core;
        core.setAttackTime (0.0f);
        core.setHoldTime (10.0f);
        auto s = startedVoice (core);
        // The hold lasts 10 ticks at 1000 Hz. This one tick passes through the empty attack and
        // spends the first of them, so an attack of zero length does not delay the stages after
        // it.
        EXPECT_EQ (s.tick(), 1.0f) << "attack 0 starts at the attack level";
        EXPECT_EQ (s.holdCounter, 1) << "and has counted one hold sample";
    }
    {
        ahdsr_base core;
        core.setAttackTime (0.0f);
        core.setHoldTime (0.0f);
        core.setSustainLevel (0.5f);
        auto s = startedVoice (core);
        // Attack and hold are both empty, so a single tick has to get through both and into the
        // decay. A result of 1 would mean that an empty stage had used up a tick.
        EXPECT_LT (s.tick(), 1.0f) << "hold 0 takes the first decay step in the same tick";
        EXPECT_EQ (s.currentState, ahdsr_base::Decay);
    }
    {
        ahdsr_base core;
        core.setSustainLevel (0.0f);
        core.setHoldTime (0.0f);
        auto s = startedVoice (core);

        // Attack and decay keep their default times here, and the loop gives them up to two
        // seconds at 1000 Hz to reach Idle.
        for (int i = 0; i < 2000 && s.currentState != ahdsr_base::Idle; ++i)
            s.tick();

        EXPECT_EQ (s.currentState, ahdsr_base::Idle) << "sustain 0 ends the voice after the decay";
        EXPECT_LT (std::abs (s.currentValue), 0.001f);
    }
    {
        ahdsr_base core;
        core.setReleaseTime (100.0f);
        core.setHoldTime (0.0f);
        auto s = startedVoice (core);

        // These ticks lift the value off zero, so that the release starts from a level the
        // envelope has really reached.
        for (int i = 0; i < 50; ++i)
            s.tick();

        // No note-off exists at this level, so the release is started by setting the stage on the
        // state.
        s.currentState = ahdsr_base::Release;
        const auto start = s.currentValue;
        float last = start;
        int ticks = 0;

        while (s.currentState == ahdsr_base::Release && ticks < 1000)
        {
            const auto v = s.tick();
            EXPECT_LE (v, last);
            last = v;
            ++ticks;
        }

        EXPECT_EQ (last, 0.0f) << "the release ends on exactly 0";

        // The finished state is used again with a value and stage set by hand. A restart from zero
        // would give a value near 0 instead of one above 0.4. Retrigger takes no tick of its own,
        // since the same tick already leaves the state in Attack.
        s.currentValue = 0.4f;
        s.currentState = ahdsr_base::Retrigger;
        EXPECT_GT (s.tick(), 0.4f) << "a retrigger restarts the attack from the current value";
        EXPECT_EQ (s.currentState, ahdsr_base::Attack);
    }
}

TEST (AhdsrEnvelopeCore, DisplayPositionIsTheStagePlusItsFraction)
{
    ahdsr_base core;
    core.setAttackTime (100.0f);
    auto s = startedVoice (core);

    // The argument is the time spent in the stage: 25 of 100 ms in the attack, which is stage 0,
    // gives 0.25. Sustain has no length to take a fraction of, so 1234 ms still gives a plain 3,
    // and Idle lies outside the scale at -1.
    EXPECT_FLOAT_EQ (s.getDisplayPosition (25.0f), 0.25f);

    s.currentState = ahdsr_base::Sustain;
    EXPECT_EQ (s.getDisplayPosition (1234.0f), 3.0f);

    s.currentState = ahdsr_base::Idle;
    EXPECT_EQ (s.getDisplayPosition (0.0f), -1.0f);
}

TEST (AhdsrEnvelopeCore, TheRunOfASteadyStageGivesTheValuesAndStatesOfTickingOneByOne)
{
    struct Case { const char* name; float attack, hold, decay, sustain; double rate; int runLength; };
    const Case cases[] = {
        { "decay to a sustain", 2.0f, 3.0f, 50.0f, 0.5f, 48000.0, 64 },
        { "decay to silence ends the voice", 1.0f, 0.0f, 20.0f, 0.0f, 44100.0, 7 },
        { "the shortest decay", 0.0f, 0.0f, 1.0f, 0.25f, 1000.0, 3 },
        { "a long decay in odd runs", 5.0f, 1.0f, 900.0f, 0.8f, 8000.0, 13 },
        { "a sustain at full level", 1.0f, 1.0f, 10.0f, 1.0f, 44100.0, 512 },
    };

    for (const auto& c : cases)
    {
        ahdsr_base core;
        core.setAttackTime (c.attack);
        core.setHoldTime (c.hold);
        core.setDecayTime (c.decay);
        core.setSustainLevel (c.sustain);
        auto one = startedVoice (core, c.rate);
        // The copy gives both voices the same start. They share one core but hold their own stage
        // and value.
        auto run = one;

        constexpr int numValues = 20000;
        std::vector<float> expected ((size_t) numValues), actual ((size_t) numValues);

        for (int i = 0; i < numValues; ++i)
            expected[(size_t) i] = one.tick();

        int steadyValues = 0;

        for (int i = 0; i < numValues;)
        {
            // tickSteadyStage writes at most the requested number of values and returns how many
            // it wrote. Zero means that the current stage cannot be run this way, so one ordinary
            // tick has to move the voice on, which also keeps this loop advancing.
            const auto n = run.tickSteadyStage (actual.data() + i, juce::jmin (c.runLength, numValues - i));
            steadyValues += n;

            if (n == 0)
                actual[(size_t) i++] = run.tick();
            else
                i += n;
        }

        // Without this check the test could pass on tick alone. The first case spends about 96
        // ticks in the attack, 144 in the hold and 2400 in the decay, which leaves over 17000 of
        // 20000 values to the sustain, so more than half must come from runs. With a sustain of 0
        // the voice ends early, and one such value is enough.
        EXPECT_GT (steadyValues, c.sustain > 0.0f ? numValues / 2 : 0) << c.name;
        // The state must match as well as the values, or the two voices could drift apart on later
        // ticks.
        EXPECT_EQ (run.currentState, one.currentState) << c.name;
        EXPECT_EQ (run.currentValue, one.currentValue) << c.name;
        EXPECT_EQ (run.lastSustainValue, one.lastSustainValue) << c.name;

        for (int i = 0; i < numValues; ++i)
            ASSERT_EQ (actual[(size_t) i], expected[(size_t) i]) << c.name << ", value " << i;
    }
}

TEST (AhdsrEnvelopeCore, ChangesBetweenRunsOfASteadyStageGiveTheValuesOfTickingOneByOne)
{
    // What a block boundary may bring: a modulated sustain, a new decay time, a note's release.
    struct Case { const char* name; int runLength; int changeEvery; };
    const Case cases[] = {
        { "runs of one", 1, 97 },
        { "runs shorter than the changes", 7, 64 },
        { "runs as long as the changes", 64, 64 },
        { "runs across several changes", 1300, 113 },
    };

    for (const auto& c : cases)
    {
        ahdsr_base core;
        core.setAttackTime (1.0f);
        core.setHoldTime (2.0f);
        core.setDecayTime (200.0f);
        core.setSustainLevel (0.6f);
        core.setReleaseTime (80.0f);
        auto one = startedVoice (core, 44100.0);
        auto run = one;

        // Both voices meet every change at the same value index.
        auto change = [&] (ahdsr_base::state_base& s, int index)
        {
            const auto step = index / c.changeEvery;
            // The modulation value goes through 0.5, 0.75 and 1 as step % 3 goes through 0, 1 and
            // 2, so the sustain target moves at most changes.
            s.modValues[ahdsr_base::state_base::SustainLevelMod] = 0.5f + 0.5f * (float) (step % 3) / 2.0f;

            // Every fourth step also changes the decay time, to 60 ms at step 1 and 100 ms at step
            // 5, which may hit a voice that is already in its sustain.
            if (step % 4 == 1)
                s.applyDecayTime (50.0f + 10.0f * (float) step);

            // 30000 is a multiple of none of the change intervals, so both loops call change for
            // it separately. That call repeats the settings of the current step, and the release
            // is the one new thing. An 80 ms release takes about 3528 ticks at 44100 Hz, so it
            // fits into the 10000 values left.
            if (index == 30000)
                s.currentState = ahdsr_base::Release;
        };

        constexpr int numValues = 40000;
        std::vector<float> expected ((size_t) numValues), actual ((size_t) numValues);

        for (int i = 0; i < numValues; ++i)
        {
            // The change comes before the tick of the same index; the second loop has to keep this
            // order, or its values would shift by one.
            if (i % c.changeEvery == 0 || i == 30000)
                change (one, i);

            expected[(size_t) i] = one.tick();
        }

        for (int i = 0; i < numValues;)
        {
            if (i % c.changeEvery == 0 || i == 30000)
                change (run, i);

            // A run never crosses a change, as a block never crosses a boundary.
            const auto nextChange = juce::jmin ((i / c.changeEvery + 1) * c.changeEvery, i < 30000 ? 30000 : numValues);
            // With changes every 113 values and i at 29950, the next multiple is 30058, but the
            // release at 30000 comes first. The run is therefore cut to 50 values, although the
            // case asks for 1300.
            const auto n = run.tickSteadyStage (actual.data() + i, juce::jmin (c.runLength, nextChange - i, numValues - i));

            if (n == 0)
                actual[(size_t) i++] = run.tick();
            else
                i += n;
        }

        EXPECT_EQ (run.currentState, one.currentState) << c.name;

        for (int i = 0; i < numValues; ++i)
            ASSERT_EQ (actual[(size_t) i], expected[(size_t) i]) << c.name << ", value " << i;
    }
}

} // namespace orvo
