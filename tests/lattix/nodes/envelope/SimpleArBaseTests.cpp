/*
 * Tests the core of an attack / release envelope sample by sample, and the curve it draws for a
 * display. A voice state takes its rate, times and curve first and then a gate; each tick moves a
 * linear ramp and a smoother, and the curve value decides how they are blended. The display tests
 * use the core object instead, whose stored values reach an attached ring buffer through a
 * property object that renders the shape.
 */
#include "lattix/nodes/envelope/SimpleArBase.h"

#include <gtest/gtest.h>

#include <cmath>

using lattix::envelope::pimpl::simple_ar_base;

namespace
{
simple_ar_base::State voiceAt (double rate, float attackMs, float releaseMs, float curve)
{
    simple_ar_base::State s;
    s.setSampleRate (rate);
    s.setAttackTime (attackMs);
    s.setReleaseTime (releaseMs);
    // Written straight to the field, so no setter limits the value here.
    s.curve = curve;
    return s;
}
}

TEST (SimpleArEnvelope, AVoiceWhoseGateNeverChangedReturnsItsTarget)
{
    auto s = voiceAt (1000.0, 10.0f, 10.0f, 0.0f);

    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (s.tick(), 0.0f);

    EXPECT_EQ (s.smoother.value, 0.0);
    EXPECT_FALSE (s.running);
}

TEST (SimpleArEnvelope, ALinearCurveRisesByTheAttackStepAndFallsAtNineTenthsOfTheReleaseRate)
{
    // 8 ms at 1000 Hz are 8 samples, so each tick adds 0.125. A curve of 0.5 returns the plain
    // ramp, with no share of the smoother or the power.
    auto s = voiceAt (1000.0, 8.0f, 10.0f, 0.5f);
    s.setGate (1.0);

    for (int n = 1; n <= 8; ++n)
        EXPECT_NEAR (s.tick(), 0.125 * n, 1e-6) << n;

    EXPECT_EQ (s.lastValue, 1.0f);
    // active ends when the target is reached, while running lasts until the release is over too.
    EXPECT_FALSE (s.active);
    EXPECT_TRUE (s.running);
    EXPECT_EQ (s.tick(), 1.0f);

    s.setGate (0.0);
    int n = 0;

    // The limit of 100 ends the loop should the release never finish. With 0.9 / 10 = 0.09 per
    // tick, 0.01 is left after 11 ticks and the twelfth ends it.
    while (s.active && n < 100)
    {
        ++n;
        const auto v = s.tick();

        // The last tick clears active and is left out, as 1 - 0.09 * 12 would lie below zero.
        if (s.active)
        {
            EXPECT_NEAR (v, 1.0 - 0.09 * n, 1e-6) << n;
        }
    }

    EXPECT_EQ (n, 12);      // 1 / 0.09 steps: about 1.11 times the release time
    EXPECT_FALSE (s.running);
}

TEST (SimpleArEnvelope, CurvesBlendTheExponentialAndThePowerOfTheRamp)
{
    struct Case { float curve; double (*expected) (double ramp, double smoothed); };
    // Up to 0.5 the ramp has the weight 2 * curve against the smoother; above it the power has 2 *
    // curve - 1 against the ramp. That makes 0.25 and 0.75 even halves.
    const Case cases[] = {
        { 0.0f, [] (double, double smoothed) { return smoothed; } },
        { 0.25f, [] (double ramp, double smoothed) { return 0.5 * smoothed + 0.5 * ramp; } },
        { 1.0f, [] (double ramp, double) { return std::pow (ramp, 3.1415927); } },
        { 0.75f, [] (double ramp, double) { return 0.5 * std::pow (ramp, 3.1415927) + 0.5 * ramp; } },
    };

    for (const auto& c : cases)
    {
        auto s = voiceAt (44100.0, 20.0f, 50.0f, c.curve);
        s.setGate (1.0);

        // 600 ticks stay inside the 882 samples of the 20 ms attack, so the ramp is still moving
        // at each check.
        for (int n = 0; n < 600; ++n)
        {
            const auto v = s.tick();
            ASSERT_NEAR (v, c.expected (s.linearRamp, s.smoother.value), 1e-6) << c.curve << " " << n;
        }
    }

    // the smoother covers 99 % of the way in the attack time
    auto s = voiceAt (44100.0, 20.0f, 50.0f, 0.0f);
    s.setGate (1.0);

    for (int n = 0; n < 882; ++n)
        s.tick();

    EXPECT_NEAR (s.smoother.value, 0.99, 1e-3);
}

TEST (SimpleArEnvelope, AnAttackOfZeroJumpsInOneSample)
{
    auto s = voiceAt (44100.0, 0.0f, 50.0f, 0.2f);
    EXPECT_EQ (s.attackDelta, 1.0);
    EXPECT_EQ (s.smoother.attackCoefficient, 0.0);

    // 0.9 opens the gate fully: the voice heads for 1, not for the value passed in.
    s.setGate (0.9);
    EXPECT_EQ (s.tick(), 1.0f);
    EXPECT_FALSE (s.active);
}

TEST (SimpleArEnvelope, DisplayValuesAreStoredButTheGateIsNot)
{
    simple_ar_base core;
    core.setDisplayValue (simple_ar_base::AttackTimeDisplay, 12.0);
    core.setDisplayValue (simple_ar_base::CurveDisplay, 0.3);
    core.setDisplayValue (simple_ar_base::GateDisplay, 1.0);
    EXPECT_EQ (core.displayValues[0], 12.0);
    // Index 0 holds the attack and index 2 the curve. Index 1 was not given a value and keeps its
    // 0, so the gate did not land there.
    EXPECT_EQ (core.displayValues[1], 0.0);
    EXPECT_EQ (core.displayValues[2], 0.3);

    orvo::SimpleRingBuffer::Ptr buffer (new orvo::SimpleRingBuffer());
    core.setDisplayBuffer (buffer.get());
    EXPECT_EQ (buffer->propertyObjectClassIndex, simple_ar_base::displayPropertyClassIndex);
    EXPECT_EQ (buffer->getCurrentWriter(), &core);

    core.setDisplayBuffer (nullptr);
    EXPECT_EQ (buffer->getCurrentWriter(), nullptr);
}

TEST (SimpleArEnvelope, TheDisplayBufferGetsOneChannelOf1024SamplesOfTheRenderedCurve)
{
    simple_ar_base core;
    core.setDisplayValue (simple_ar_base::AttackTimeDisplay, 100.0);
    core.setDisplayValue (simple_ar_base::ReleaseTimeDisplay, 100.0);
    core.setDisplayValue (simple_ar_base::CurveDisplay, 0.5);

    orvo::SimpleRingBuffer::Ptr buffer (new orvo::SimpleRingBuffer());
    core.setDisplayBuffer (buffer.get());

    auto properties = buffer->getPropertyObject();
    ASSERT_NE (dynamic_cast<simple_ar_base::PropertyObject*> (properties.get()), nullptr);
    EXPECT_EQ (properties->getClassIndex(), 2001);
    EXPECT_EQ (properties->createComponent(), nullptr);

    // A length or channel count is overwritten with the fixed 1024 or 1 and reported as true; an
    // unknown name gives false and its value stays.
    int length = 4096, channels = 2, untouched = 7;
    EXPECT_TRUE (properties->validateInt ("BufferLength", length));
    EXPECT_TRUE (properties->validateInt ("NumChannels", channels));
    EXPECT_FALSE (properties->validateInt ("Other", untouched));
    EXPECT_EQ (length, 1024);
    EXPECT_EQ (channels, 1);
    EXPECT_EQ (untouched, 7);

    // 100 + 100 + 100 ms over 512 samples: a linear rise over 170.67 samples, a fall at nine
    // tenths of the rate that would cover the release
    juce::AudioSampleBuffer b (1, 1024);
    b.clear();
    properties->transformReadBuffer (b);
    const auto* d = b.getReadPointer (0);
    const auto rate = 512.0 / 0.3;
    const auto rise = 0.1 * rate;

    for (int i = 0; i < 170; ++i)
        EXPECT_NEAR (d[i], (i + 1) / rise, 1.0e-4) << i;

    // The rise passes 170.67 steps at index 170, index 171 still holds the gate, and the fall
    // starts at index 172.
    EXPECT_FLOAT_EQ (d[171], 1.0f);
    const auto fallStep = 0.9 / rise;
    // Index 200 is the 29th falling sample: 29 * 0.9 / 170.67 is about 0.153, which leaves 0.847.
    // The whole fall takes about 190 samples, so the curve is at 0 well before index 400.
    EXPECT_NEAR (d[200], 1.0 - (200 - 172 + 1) * fallStep, 1.0e-4);
    EXPECT_EQ (d[400], 0.0f);
    EXPECT_EQ (d[1023], 0.0f);

    core.setDisplayBuffer (nullptr);
}

TEST (SimpleArEnvelope, ADisplayWithoutTimesJumpsUpAndBackWithinAFewSamples)
{
    float d[1024] {};
    simple_ar_base::PropertyObject::renderCurve (d, 1024, 0.0, 0.0, 0.5);
    EXPECT_EQ (d[0], 1.0f);
    EXPECT_EQ (d[1], 1.0f);     // the sample after the rise still holds the gate
    EXPECT_EQ (d[3], 0.0f);
    EXPECT_EQ (d[1023], 0.0f);
}
