#include "tests/engine/modules/modulators/ModulatedSine.h"
#include "engine/modules/modulators/FlexAhdsrEnvelope.h"

namespace orvo
{

using lattix::envelope::flex_ahdsr;
using testing::msToSamples;

namespace
{
    /** One voice ticking at 1 kHz, so that a tick is a millisecond. */
    struct FlexVoice
    {
        FlexVoice (std::initializer_list<std::pair<int, double>> parameters)
        {
            for (const auto& [index, value] : parameters)
                engine.setParameter (index, value);

            engine.prepare (1000.0);
        }

        /** Ticks n times and answers the last value. */
        float run (int n)
        {
            float v = 0.0f;

            for (int i = 0; i < n; ++i)
                v = engine.tick (0);

            return v;
        }

        int stage() const    { return engine.getState (0).stage; }

        flex_ahdsr engine { 1 };
    };
}

TEST (FlexAhdsrEngine, HoldZeroPassesStraightFromTheAttackToTheDecay)
{
    FlexVoice f ({ { flex_ahdsr::Attack, 10.0 }, { flex_ahdsr::Hold, 0.0 }, { flex_ahdsr::Decay, 100.0 } });
    f.engine.noteOn (0);

    f.run (12);
    EXPECT_EQ (f.stage(), flex_ahdsr::DecayStage);
}

TEST (FlexAhdsrEngine, ModesDecideWhatAHeldNoteDoes)
{
    using F = flex_ahdsr;
    const std::initializer_list<std::pair<int, double>> times = { { F::Attack, 10.0 }, { F::Hold, 10.0 }, { F::Decay, 10.0 },
                                                                  { F::Sustain, 0.5 }, { F::Release, 10.0 } };
    {
        FlexVoice f (times);
        f.engine.setParameter (F::Mode, F::SustainUntilNoteOff);
        f.engine.noteOn (0);
        EXPECT_FLOAT_EQ (f.run (500), 0.5f) << "mode 1 holds the sustain level";
        EXPECT_EQ (f.stage(), F::SustainStage);

        f.engine.noteOff (0);
        f.run (20);
        EXPECT_FALSE (f.engine.isActive (0)) << "and finishes after the release";
    }
    {
        FlexVoice f (times);
        f.engine.setParameter (F::Mode, F::OneShot);
        f.engine.noteOn (0);
        f.run (60);
        EXPECT_FALSE (f.engine.isActive (0)) << "mode 0 decays and releases without a note-off";
    }
    {
        FlexVoice f (times);
        f.engine.setParameter (F::Mode, F::LoopWhileHeld);
        f.engine.noteOn (0);

        int attacks = 0, lastStage = F::AttackStage;

        for (int i = 0; i < 200; ++i)
        {
            f.run (1);

            if (f.stage() == F::AttackStage && lastStage != F::AttackStage)
                ++attacks;

            lastStage = f.stage();
        }

        EXPECT_GE (attacks, 3) << "mode 2 starts again while the note is held";

        f.engine.noteOff (0);
        f.run (60);
        EXPECT_FALSE (f.engine.isActive (0)) << "and finishes after the release once it is let go";
    }
}

TEST (FlexAhdsrEngine, ANoteOffDuringTheAttackReleasesFromTheValueReached)
{
    FlexVoice f ({ { flex_ahdsr::Attack, 100.0 }, { flex_ahdsr::Sustain, 0.2 }, { flex_ahdsr::Release, 50.0 } });
    f.engine.noteOn (0);

    const auto reached = f.run (40);
    EXPECT_NEAR (reached, 0.4f, 0.02f);

    f.engine.noteOff (0);
    EXPECT_LE (f.run (1), reached);
    EXPECT_GT (f.run (10), 0.2f) << "released from the value reached, not from the sustain level";
}

TEST (FlexAhdsrEngine, AttackCurveBendsTheAttack)
{
    const struct { double curve; float low, high; } cases[] = {
        { 0.5, 0.49f, 0.51f },      // straight
        { 0.8, 0.0f, 0.3f },        // starts slowly
        { 0.2, 0.7f, 1.0f },        // starts fast
    };

    for (const auto& c : cases)
    {
        FlexVoice f ({ { flex_ahdsr::Attack, 100.0 }, { flex_ahdsr::AttackCurve, c.curve } });
        f.engine.noteOn (0);
        const auto half = f.run (51);

        EXPECT_GE (half, c.low) << "curve " << c.curve;
        EXPECT_LE (half, c.high) << "curve " << c.curve;
    }
}

TEST (FlexAhdsrEnvelope, StagesShowOnTheRenderedGain)
{
    testing::ModulatedSine modulated, plain;
    auto* gain = modulated.sine->getGainChain();
    gain->getHandler()->remove (gain->getHandler()->getProcessor (0));
    auto* envelope = modulated.add<FlexAhdsrEnvelope> (gain, "FlexAHDSR", "Flex");

    using F = FlexAhdsrEnvelope;

    for (const auto& [index, value] : { std::pair<int, float> { F::Attack, 100.0f }, { F::Hold, 50.0f }, { F::Decay, 100.0f },
                                        { F::Sustain, 0.4f }, { F::AttackLevel, 0.9f }, { F::Release, 100.0f } })
        envelope->setAttribute (index, value, dispatch::DispatchType::ignore);

    const auto noteOff = msToSamples (500);
    const auto output = modulated.render (testing::heldNote (noteOff), msToSamples (800));
    const auto g = testing::gainOf (output, plain.render (testing::heldNote (-1), msToSamples (800)));

    // One control-rate step of rounding and one of the expansion to the audio rate.
    // The hold keeps the peak level, so the attack's end is where the gain first reaches it.
    auto peak = 16;

    while (peak < (int) g.size() && g[(size_t) peak] < 0.9f - 0.001f)
        ++peak;

    EXPECT_NEAR (peak, msToSamples (100), 16);
    EXPECT_NEAR (testing::gainAt (g, msToSamples (50)), 0.45f, 0.01f) << "a straight attack";
    EXPECT_NEAR (testing::gainAt (g, msToSamples (140)), 0.9f, 0.005f) << "hold";
    EXPECT_NEAR (testing::gainAt (g, msToSamples (200)), 0.65f, 0.01f) << "a straight decay, halfway";
    EXPECT_NEAR (testing::gainAt (g, msToSamples (400)), 0.4f, 0.005f) << "sustain";
    EXPECT_NEAR (testing::gainAt (g, noteOff + msToSamples (50)), 0.2f, 0.01f) << "a straight release, halfway";
    EXPECT_EQ (output.getMagnitude (0, noteOff + msToSamples (110), msToSamples (100)), 0.0f) << "the release ends the voice";
}

} // namespace orvo
