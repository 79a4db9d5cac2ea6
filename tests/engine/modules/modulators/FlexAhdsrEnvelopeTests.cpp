/*
 * Checks a multi-stage envelope on two levels. The core is ticked directly at 1 kHz, which makes
 * stage changes, modes and odd parameters countable in milliseconds. The module around it is then
 * rendered in a sine synth, where gain curves, block sizes, voice endings and voice reuse can be
 * seen in the audio. In both, parameters are set before the note starts, and a note-off leads a
 * held voice through its release to an inactive state.
 */
#include "tests/engine/modules/modulators/ModulatedSine.h"
#include "engine/modules/modulators/FlexAhdsrEnvelope.h"

#include <cmath>
#include <atomic>
#include <limits>
#include <memory>
#include <thread>

namespace orvo
{

using testing::msToSamples;

namespace
{
    /** One voice ticking at 1 kHz, so that a tick is a millisecond. */
    struct FlexVoice
    {
        // Parameters are applied in the order of the list, so a later pair for the same index
        // replaces an earlier one. The stage time test relies on this to overwrite one of its good
        // times.
        FlexVoice (std::initializer_list<std::pair<int, double>> parameters)
        {
            for (const auto& [index, value] : parameters)
                engine.setParameter (index, value);

            engine.prepare (1000.0);
        }

        /** Ticks n times and answers the last value. */
        float run (int n)
        {
            // With n at 0 nothing is ticked and the answer is 0, not the voice's current value.
            float v = 0.0f;

            for (int i = 0; i < n; ++i)
                v = engine.tick (0);

            return v;
        }

        int stage() const    { return engine.getState (0).stage; }

        FlexAhdsrCore engine { 1 };
    };
}

TEST (FlexAhdsrEngine, HoldZeroPassesStraightFromTheAttackToTheDecay)
{
    FlexVoice f ({ { FlexAhdsrCore::Attack, 10.0 }, { FlexAhdsrCore::Hold, 0.0 }, { FlexAhdsrCore::Decay, 100.0 } });
    f.engine.noteOn (0);

    // The attack is over after about 10 ticks, and the decay lasts 100, so tick 12 falls early in
    // the decay. The spare ticks allow for rounding at the stage change.
    f.run (12);
    EXPECT_EQ (f.stage(), FlexAhdsrCore::DecayStage);
}

TEST (FlexAhdsrEngine, ModesDecideWhatAHeldNoteDoes)
{
    using F = FlexAhdsrCore;
    // The mode is left out because each block below sets its own, on a new voice, so that no state
    // carries over from one mode to the next.
    const std::initializer_list<std::pair<int, double>> times = { { F::Attack, 10.0 }, { F::Hold, 10.0 }, { F::Decay, 10.0 },
                                                                  { F::Sustain, 0.5 }, { F::Release, 10.0 } };
    {
        FlexVoice f (times);
        f.engine.setParameter (F::Mode, F::SustainUntilNoteOff);
        f.engine.noteOn (0);
        // Attack, hold and decay take about 30 ticks together; the remaining ticks show that the
        // voice stays at the sustain level without drifting or ending.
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
        // Four stages of 10 ms need about 40 ticks, so 60 leave room for rounding at each change.
        f.run (60);
        EXPECT_FALSE (f.engine.isActive (0)) << "mode 0 decays and releases without a note-off";
    }
    {
        FlexVoice f (times);
        f.engine.setParameter (F::Mode, F::LoopWhileHeld);
        f.engine.noteOn (0);

        // Starting from AttackStage keeps the note's first attack out of the count, so only
        // returns to the attack are counted.
        int attacks = 0, lastStage = F::AttackStage;

        for (int i = 0; i < 200; ++i)
        {
            f.run (1);

            if (f.stage() == F::AttackStage && lastStage != F::AttackStage)
                ++attacks;

            lastStage = f.stage();
        }

        // Even a round through four stages of 10 ms takes about 40 ticks, which gives at least
        // four restarts in 200. Asking for three leaves slack for rounding.
        EXPECT_GE (attacks, 3) << "mode 2 starts again while the note is held";

        // The loop may be in any stage at this point, and the release has to follow from there
        // without another round.
        f.engine.noteOff (0);
        f.run (60);
        EXPECT_FALSE (f.engine.isActive (0)) << "and finishes after the release once it is let go";
    }
}

TEST (FlexAhdsrEngine, AModeOutsideItsRangeTakesTheNearestModeAndNaNTheFirst)
{
    using F = FlexAhdsrCore;
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    // Converting a double that does not fit into an int is undefined in C++, so the value has to
    // be limited while it is still a double. 5.0e9 is beyond 32 bits, and NaN passes no comparison
    // and needs a case of its own. Within the range the fraction is dropped: 1.7 is mode 1.
    const struct { double value; int expected; } cases[] = {
        { 1.7, F::SustainUntilNoteOff }, { nan, F::OneShot }, { -1.0e30, F::OneShot }, { -inf, F::OneShot },
        { 1.0e30, F::LoopWhileHeld }, { inf, F::LoopWhileHeld }, { 5.0e9, F::LoopWhileHeld },
    };

    for (const auto& c : cases)
    {
        FlexVoice f ({ { F::Mode, c.value } });
        EXPECT_EQ (f.engine.getState (0).mode, c.expected) << c.value;
    }
}

TEST (FlexAhdsrEnvelope, AModeThatIsNoNumberReadsAsTheFirstMode)
{
    testing::ModulatedSine s;
    auto* envelope = s.add<FlexAhdsrEnvelope> (s.sine->getGainChain(), "FlexAHDSR", "Flex");
    // The attribute is a float and is read back through the module, so this covers the path the
    // core test above does not take.
    envelope->setAttribute (FlexAhdsrEnvelope::Mode, std::numeric_limits<float>::quiet_NaN(), dispatch::DispatchType::ignore);

    EXPECT_EQ (envelope->getAttribute (FlexAhdsrEnvelope::Mode), (float) FlexAhdsrCore::OneShot);
}

TEST (FlexAhdsrEngine, AStageTimeThatIsNoLengthPassesOverItsStage)
{
    // A negative, infinite or NaN time passes over its stage like 0 ms; the voice must still
    // reach its end and never put out anything but finite values.
    using F = FlexAhdsrCore;
    const double badTimes[] = { -10.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() };

    for (const auto stageTime : { F::Attack, F::Hold, F::Decay, F::Release })
    {
        for (const auto bad : badTimes)
        {
            for (const auto mode : { F::OneShot, F::SustainUntilNoteOff, F::LoopWhileHeld })
            {
                // The bad time comes last and replaces the 10 ms given for the same stage; the
                // other three stages keep their length.
                FlexVoice f ({ { F::Attack, 10.0 }, { F::Hold, 10.0 }, { F::Decay, 10.0 }, { F::Release, 10.0 },
                               { F::Mode, (double) mode }, { stageTime, bad } });
                f.engine.noteOn (0);

                bool finite = true;

                float held = 0.0f;

                // The value is assigned inside the check. Once a value is not finite, the short
                // circuit stops the ticking, and held keeps the bad value, which also fails the
                // sustain check below.
                for (int i = 0; i < 100; ++i)
                    finite = finite && std::isfinite (held = f.run (1));

                // Only this mode has a level to rest on after 100 ticks. No sustain is set, so 0.5
                // is the core's initial value.
                if (mode == F::SustainUntilNoteOff)
                {
                    EXPECT_FLOAT_EQ (held, 0.5f) << "parameter " << stageTime << " at " << bad << " holds the sustain level";
                }

                // A one-shot voice has already run out by now. The note-off must not wake it
                // again, while the other two modes need it to finish.
                f.engine.noteOff (0);

                for (int i = 0; i < 100; ++i)
                    finite = finite && std::isfinite (f.run (1));

                EXPECT_FALSE (f.engine.isActive (0)) << "parameter " << stageTime << " at " << bad << ", mode " << mode;
                EXPECT_TRUE (finite) << "parameter " << stageTime << " at " << bad << ", mode " << mode;
            }
        }
    }
}

TEST (FlexAhdsrEngine, ALoopingVoiceWithNoStageOfAnyLengthEndsInsteadOfCirclingForEver)
{
    // With every time at 0 a held loop finds no stage to stay in. The note runs on a thread of
    // its own, so that an endless search fails the test instead of hanging it.
    using F = FlexAhdsrCore;

    struct Case { double attack, hold, decay, release; };

    // The second case mixes a negative time and NaN with zeros, since each of them counts as no
    // length and must lead to the same end.
    const Case cases[] = { { 0.0, 0.0, 0.0, 0.0 }, { -1.0, 0.0, std::numeric_limits<double>::quiet_NaN(), 0.0 } };

    for (const auto& c : cases)
    {
        // The voice and the flag are shared with the thread, which is detached. If the test gives
        // up and returns, the thread still owns both and does not run on freed memory.
        auto f = std::make_shared<FlexVoice> (std::initializer_list<std::pair<int, double>> {
            { F::Attack, c.attack }, { F::Hold, c.hold }, { F::Decay, c.decay }, { F::Release, c.release },
            { F::Mode, (double) F::LoopWhileHeld } });

        auto finished = std::make_shared<std::atomic<bool>> (false);

        std::thread ([f, finished]
        {
            f->engine.noteOn (0);
            f->run (10);
            finished->store (true);
        }).detach();

        // The thread has only ten ticks to do, so two seconds allow for a busy machine and are not
        // a measure of speed.
        const auto giveUp = juce::Time::getMillisecondCounter() + 2000;

        while (! finished->load() && juce::Time::getMillisecondCounter() < giveUp)
            juce::Thread::sleep (1);

        // This has to stop the test before the engine is read below: a thread that has not
        // finished would still be changing it. Once the atomic flag is seen as true, the thread's
        // writes are visible here.
        ASSERT_TRUE (finished->load()) << "attack " << c.attack << ", decay " << c.decay;
        EXPECT_FALSE (f->engine.isActive (0));
        // Ticking an ended voice stays allowed and gives exact silence.
        EXPECT_EQ (f->run (1), 0.0f);
    }
}

TEST (FlexAhdsrEngine, ANoteOffDuringTheAttackReleasesFromTheValueReached)
{
    FlexVoice f ({ { FlexAhdsrCore::Attack, 100.0 }, { FlexAhdsrCore::Sustain, 0.2 }, { FlexAhdsrCore::Release, 50.0 } });
    f.engine.noteOn (0);

    const auto reached = f.run (40);
    // 40 of 100 ticks on a straight attack to 1 give 0.4; the tolerance covers a tick more or
    // less.
    EXPECT_NEAR (reached, 0.4f, 0.02f);

    f.engine.noteOff (0);
    EXPECT_LE (f.run (1), reached);
    // After 11 of 50 ticks a straight release from 0.4 has come down to about 0.31. Starting from
    // the sustain level of 0.2 it would be near 0.16, so the limit of 0.2 separates the two.
    EXPECT_GT (f.run (10), 0.2f) << "released from the value reached, not from the sustain level";
}

TEST (FlexAhdsrEngine, TheAttackAimsAtTheGreaterOfAttackLevelAndSustain)
{
    // In the second case the attack level lies below the sustain. Aiming at 0.3 would make the
    // decay rise to 0.6, so the attack goes to 0.6 directly.
    const struct { double attackLevel, sustain; float peak; } cases[] = {
        { 0.9, 0.4, 0.9f },
        { 0.3, 0.6, 0.6f },
    };

    for (const auto& c : cases)
    {
        FlexVoice f ({ { FlexAhdsrCore::Attack, 20.0 }, { FlexAhdsrCore::Hold, 10.0 },
                       { FlexAhdsrCore::AttackLevel, c.attackLevel }, { FlexAhdsrCore::Sustain, c.sustain } });
        f.engine.noteOn (0);

        // Tick 25 lies in the middle of the hold, which lasts from about tick 20 to tick 30, so
        // the peak is read before the decay can lower it.
        EXPECT_FLOAT_EQ (f.run (25), c.peak) << "attack level " << c.attackLevel << ", sustain " << c.sustain;
    }
}

TEST (FlexAhdsrEngine, AttackCurveBendsTheAttack)
{
    // At half the attack time a straight line has reached about 0.5. The bent curves get wide
    // bands, because the test fixes the direction of the bend and not its exact shape.
    const struct { double curve; float low, high; } cases[] = {
        { 0.5, 0.49f, 0.51f },      // straight
        { 0.8, 0.0f, 0.3f },        // starts slowly
        { 0.2, 0.7f, 1.0f },        // starts fast
    };

    for (const auto& c : cases)
    {
        FlexVoice f ({ { FlexAhdsrCore::Attack, 100.0 }, { FlexAhdsrCore::AttackCurve, c.curve } });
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
    // The synth's own gain envelope has to go, or its attack and release would be multiplied into
    // the measured curve and could end the voice early.
    gain->getHandler()->remove (gain->getHandler()->getProcessor (0));
    auto* envelope = modulated.add<FlexAhdsrEnvelope> (gain, "FlexAHDSR", "Flex");

    using F = FlexAhdsrEnvelope;

    for (const auto& [index, value] : { std::pair<int, float> { F::Attack, 100.0f }, { F::Hold, 50.0f }, { F::Decay, 100.0f },
                                        { F::Sustain, 0.4f }, { F::AttackLevel, 0.9f }, { F::Release, 100.0f } })
        envelope->setAttribute (index, value, dispatch::DispatchType::ignore);

    const auto noteOff = msToSamples (500);
    const auto output = modulated.render (testing::heldNote (noteOff), msToSamples (800));
    // The same note through an untouched synth serves as the reference, so the sine's own waveform
    // drops out and the envelope's gain remains.
    const auto g = testing::gainOf (output, plain.render (testing::heldNote (-1), msToSamples (800)));

    // One control-rate step of rounding and one of the expansion to the audio rate.
    // The hold keeps the peak level, so the attack's end is where the gain first reaches it.
    auto peak = 16;

    // The small margin lets rounding just below 0.9 count as the peak. The size check ends the
    // search if the level is never reached, and the position check below then fails.
    while (peak < (int) g.size() && g[(size_t) peak] < 0.9f - 0.001f)
        ++peak;

    EXPECT_NEAR (peak, msToSamples (100), 16);
    // Halfway through the attack: 0.9 / 2 = 0.45.
    EXPECT_NEAR (testing::gainAt (g, msToSamples (50)), 0.45f, 0.01f) << "a straight attack";
    EXPECT_NEAR (testing::gainAt (g, msToSamples (140)), 0.9f, 0.005f) << "hold";
    // The decay runs from 150 ms, after attack and hold, to 250 ms. Its middle is at 200 ms, with
    // (0.9 + 0.4) / 2 = 0.65.
    EXPECT_NEAR (testing::gainAt (g, msToSamples (200)), 0.65f, 0.01f) << "a straight decay, halfway";
    EXPECT_NEAR (testing::gainAt (g, msToSamples (400)), 0.4f, 0.005f) << "sustain";
    // The release starts from the sustain level, so its middle is 0.4 / 2 = 0.2.
    EXPECT_NEAR (testing::gainAt (g, noteOff + msToSamples (50)), 0.2f, 0.01f) << "a straight release, halfway";
    EXPECT_EQ (output.getMagnitude (0, noteOff + msToSamples (110), msToSamples (100)), 0.0f) << "the release ends the voice";
}

TEST (FlexAhdsrEnvelope, BentStagesRenderTheSameSamplesAtEveryBlockSize)
{
    using F = FlexAhdsrEnvelope;

    const struct
    {
        const char* name;
        float attackCurve, decayCurve, releaseCurve;
    } cases[] = {
        { "straight", 0.5f, 0.5f, 0.5f },
        { "attack curve 0.8", 0.8f, 0.5f, 0.5f },
        { "attack curve 0.2", 0.2f, 0.5f, 0.5f },
        { "bent decay and release", 0.5f, 0.9f, 0.1f },
    };

    // Each call builds a new synth, so a render starts from the same state whatever block size
    // came before it. The parameter is generic because the case struct has no name.
    const auto render = [] (const auto& c, int blockSize)
    {
        testing::ModulatedSine modulated;
        auto* gain = modulated.sine->getGainChain();
        gain->getHandler()->remove (gain->getHandler()->getProcessor (0));
        auto* envelope = modulated.add<F> (gain, "FlexAHDSR", "Flex");

        for (const auto& [index, value] : { std::pair<int, float> { F::Attack, 120.0f }, { F::Decay, 80.0f }, { F::Sustain, 0.4f },
                                            { F::Release, 90.0f }, { F::AttackCurve, c.attackCurve },
                                            { F::DecayCurve, c.decayCurve }, { F::ReleaseCurve, c.releaseCurve } })
            envelope->setAttribute (index, value, dispatch::DispatchType::ignore);

        // Attack and decay take 200 ms together, the note-off comes at 300 ms and the release
        // needs 90 ms more, so the 450 ms contain the bent stages from beginning to end.
        return modulated.render (testing::heldNote (msToSamples (300)), msToSamples (450), blockSize);
    };

    for (const auto& c : cases)
    {
        const auto expected = render (c, 512);
        // Two silent renders would also be equal, so the reference has to contain sound before the
        // comparison says anything.
        ASSERT_GT (expected.getMagnitude (0, 0, expected.getNumSamples()), 0.1f) << c.name;

        // Control steps are 8 samples long. Blocks of 1 and 7 samples split them at changing
        // places, so the envelope must carry its position inside a step from block to block; 64
        // divides evenly.
        for (const auto blockSize : { 1, 7, 64 })
        {
            const auto output = render (c, blockSize);
            int firstDifference = -1;
            float largestDifference = 0.0f;

            // The comparison is exact, without a tolerance. The first and the largest difference
            // are gathered only to make a failure readable.
            for (int i = 0; i < expected.getNumSamples(); ++i)
            {
                const auto d = std::abs (output.getSample (0, i) - expected.getSample (0, i));

                if (d > 0.0f && firstDifference < 0)
                    firstDifference = i;

                largestDifference = juce::jmax (largestDifference, d);
            }

            EXPECT_EQ (firstDifference, -1) << c.name << " at blocks of " << blockSize << ": differs by up to " << largestDifference << " from sample " << firstDifference;
        }
    }
}

TEST (FlexAhdsrEnvelope, OddAttributeValuesStillRenderFiniteSoundThatEnds)
{
    using F = FlexAhdsrEnvelope;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    // Each case spoils a single attribute and leaves the rest at their defaults, so a failure
    // points at one value. Times, levels, curves and the mode each get values outside their range.
    const struct { int index; float value; } cases[] = {
        { F::Attack, -5.0f }, { F::Attack, nan }, { F::Hold, inf }, { F::Decay, -1.0f }, { F::Decay, nan },
        { F::Release, -5.0f }, { F::Release, nan }, { F::Release, inf }, { F::Release, 1.0e30f },
        { F::Sustain, nan }, { F::Sustain, -3.0f }, { F::Sustain, 7.0f }, { F::AttackLevel, nan },
        { F::AttackLevel, inf }, { F::AttackCurve, nan }, { F::DecayCurve, -40.0f }, { F::ReleaseCurve, 40.0f },
        { F::Mode, nan }, { F::Mode, -1.0f }, { F::Mode, 9.0f },
    };

    for (const auto& c : cases)
    {
        // On the gain chain a bad value would go straight into the samples; on the pitch chain it
        // would reach the oscillator's frequency, where one NaN could spoil what follows. The
        // synth's own gain envelope stays in place for both.
        for (const auto onPitch : { false, true })
        {
            testing::ModulatedSine s;
            auto* envelope = s.add<F> (onPitch ? s.sine->getPitchChain() : s.sine->getGainChain(), "FlexAHDSR", "Flex");
            envelope->setAttribute (c.index, c.value, dispatch::DispatchType::ignore);

            // The note-off comes at 100 ms, which leaves 900 ms for the voice to end. A release of
            // 1.0e30 ms or infinity therefore cannot be taken as a real length.
            const auto output = s.render (testing::heldNote (msToSamples (100)), msToSamples (1000));
            bool finite = true;

            for (int i = 0; i < output.getNumSamples(); ++i)
                finite = finite && std::isfinite (output.getSample (0, i));

            EXPECT_TRUE (finite) << "attribute " << c.index << " at " << c.value << (onPitch ? " on the pitch" : " on the gain");
            EXPECT_EQ (s.sine->getNumActiveVoices(), 0) << "attribute " << c.index << " at " << c.value << (onPitch ? " on the pitch" : " on the gain");
        }
    }
}

TEST (FlexAhdsrEnvelope, AVoiceReusedAfterBeingKilledStartsItsAttackFromSilence)
{
    testing::ModulatedSine modulated, plain;
    auto* gain = modulated.sine->getGainChain();
    gain->getHandler()->remove (gain->getHandler()->getProcessor (0));
    auto* envelope = modulated.add<FlexAhdsrEnvelope> (gain, "FlexAHDSR", "Flex");
    envelope->setAttribute (FlexAhdsrEnvelope::Attack, 100.0f, dispatch::DispatchType::ignore);
    // With the sustain at 1 and 300 ms before the theft, the killed voice has reached full level.
    // If that level were left behind for the next note, it would be plain to see.
    envelope->setAttribute (FlexAhdsrEnvelope::Sustain, 1.0f, dispatch::DispatchType::ignore);

    // The limit is set on both synths so that the reference differs only in its envelope and its
    // notes.
    for (auto* s : { modulated.sine, plain.sine })
        s->setAttribute (ModulatorSynth::VoiceLimit, 2.0f, dispatch::DispatchType::ignore);

    // Three held notes in a synth of two voices: the third steals the first; a fourth note
    // after the kill fade reuses a killed voice.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 40, 1.0f), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 45, 1.0f), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 50, 1.0f), msToSamples (300));
    // These releases empty the synth before the last note, so that the window measured below
    // contains that note alone.
    midi.addEvent (juce::MidiMessage::noteOff (1, 45), msToSamples (300));
    midi.addEvent (juce::MidiMessage::noteOff (1, 50), msToSamples (300));
    midi.addEvent (juce::MidiMessage::noteOn (1, testing::gainProbeNote, 1.0f), msToSamples (600));

    const auto output = modulated.render (midi, msToSamples (700));

    // The reference plays only the last note, at the same position, so both windows lie at the
    // same distance from its start.
    juce::MidiBuffer alone;
    alone.addEvent (juce::MidiMessage::noteOn (1, testing::gainProbeNote, 1.0f), msToSamples (600));
    const auto reference = plain.render (alone, msToSamples (700));

    // The other notes' releases are over by then; 5 ms into a 100 ms straight attack.
    const auto level = output.getMagnitude (0, msToSamples (604), msToSamples (2));
    // Between 4 and 6 ms a 100 ms attack from silence has reached 4 to 6 percent of full level,
    // below the limit of 10. A voice that kept its old value would be near 100 percent.
    EXPECT_LT (level, 0.1f * reference.getMagnitude (0, msToSamples (604), msToSamples (2)));
}

} // namespace orvo
