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
        explicit AhdsrRender (std::initializer_list<std::pair<int, float>> attributes)
        {
            auto* gain = modulated.sine->getGainChain();
            gain->getHandler()->remove (gain->getHandler()->getProcessor (0));
            envelope = modulated.add<AhdsrEnvelope> (gain, "AHDSR", "Envelope");

            for (const auto& [index, value] : attributes)
                envelope->setAttribute (index, value, dispatch::DispatchType::ignore);
        }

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
    EXPECT_GT (testing::gainAt (gain, msToSamples (170)), dbToGain (-12.0f) + 0.01f) << "decaying";
    EXPECT_LT (testing::gainAt (gain, msToSamples (170)), dbToGain (-3.0f) - 0.01f) << "decaying";

    for (const auto ms : { 360, 450, 590 })
        EXPECT_NEAR (testing::gainAt (gain, msToSamples (ms)), dbToGain (-12.0f), 0.002f) << "sustain at " << ms << " ms";

    const auto releasing = testing::gainAt (gain, noteOff + msToSamples (5));
    EXPECT_GT (releasing, 0.0f);
    EXPECT_LT (releasing, dbToGain (-12.0f) - 0.01f);
    EXPECT_EQ (r.output.getMagnitude (0, noteOff + msToSamples (100), msToSamples (100)), 0.0f) << "the release ends the voice";
}

TEST (AhdsrEnvelope, AnAttackLevelBelowTheSustainLevelEndsTheAttackAtTheSustainLevel)
{
    using A = AhdsrEnvelope;
    AhdsrRender r ({ { A::Attack, 50.0f }, { A::AttackLevel, -12.0f }, { A::Sustain, -6.0f } });

    const auto gain = r.gain (-1, msToSamples (400));

    EXPECT_NEAR (gain[(size_t) testing::peakOf (gain)], dbToGain (-6.0f), 0.003f);
    EXPECT_NEAR (testing::gainAt (gain, msToSamples (300)), dbToGain (-6.0f), 0.003f);
}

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

        while (s.currentState == ahdsr_base::Attack && ticks < 1000)
        {
            s.tick();
            ++ticks;
        }

        EXPECT_NEAR (ticks, 100, 1) << "curve " << curve;
        EXPECT_EQ (s.currentValue, 1.0f);
    }
}

TEST (AhdsrEnvelopeCore, AnAttackLevelBelowTheSustainLevelReachesTheSustainLevelInTheAttackTime)
{
    for (const auto curve : { 0.0f, 0.5f, 1.0f })
    {
        ahdsr_base core;
        core.setAttackTime (100.0f);
        core.setAttackCurve (curve);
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
        EXPECT_EQ (s.tick(), 1.0f) << "attack 0 starts at the attack level";
        EXPECT_EQ (s.holdCounter, 1) << "and has counted one hold sample";
    }
    {
        ahdsr_base core;
        core.setAttackTime (0.0f);
        core.setHoldTime (0.0f);
        core.setSustainLevel (0.5f);
        auto s = startedVoice (core);
        EXPECT_LT (s.tick(), 1.0f) << "hold 0 takes the first decay step in the same tick";
        EXPECT_EQ (s.currentState, ahdsr_base::Decay);
    }
    {
        ahdsr_base core;
        core.setSustainLevel (0.0f);
        core.setHoldTime (0.0f);
        auto s = startedVoice (core);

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

        for (int i = 0; i < 50; ++i)
            s.tick();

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

    EXPECT_FLOAT_EQ (s.getDisplayPosition (25.0f), 0.25f);

    s.currentState = ahdsr_base::Sustain;
    EXPECT_EQ (s.getDisplayPosition (1234.0f), 3.0f);

    s.currentState = ahdsr_base::Idle;
    EXPECT_EQ (s.getDisplayPosition (0.0f), -1.0f);
}

} // namespace orvo
