/*
 * Checks a polyphonic waveshaper voice by voice against curves worked out in the tests. The
 * rendering tests set attributes on a Polyshaper, send blocks through one voice and look at the
 * output; the table tests ask the shapers for single values instead. With g as the drive's linear
 * factor, the input is scaled by 1 + g (at 0 dB the Sin and TanCos modes take it unscaled),
 * shaped, then divided by 0.03162 g + 1. A voice keeps filter state between blocks, so the number
 * of blocks and a new note start affect the result.
 */
#include "engine/modules/effects/PolyshapeFX.h"
#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace orvo
{
namespace polyshape_fx_tests
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
// The output compensation at 0 dB, where g is 1: 1 / (0.03162 * 1 + 1), about 0.969. Another drive
// needs its own divisor.
constexpr float compensation = 1.0f / 1.03162f;

struct Polyshaper
{
    explicit Polyshaper (int numVoices = 8) : effect (&mc, "Polyshape", numVoices)
    {
        effect.prepareToPlay (sampleRate, blockSize);
    }

    void set (int index, float value)   { effect.setAttribute (index, value, dispatch::DispatchType::ignore); }

    /** One voice block of a constant input; returns the last sample pair. */
    std::pair<float, float> renderVoice (int voiceIndex, float left, float right, int numBlocks = 1)
    {
        juce::AudioSampleBuffer b (2, blockSize);

        for (int i = 0; i < numBlocks; ++i)
        {
            // applyEffect() overwrites the buffer, so the constant is written again for each
            // block; otherwise the second block would shape the output of the first.
            juce::FloatVectorOperations::fill (b.getWritePointer (0), left, blockSize);
            juce::FloatVectorOperations::fill (b.getWritePointer (1), right, blockSize);
            effect.applyEffect (voiceIndex, b, 0, blockSize);
        }

        return { b.getSample (0, blockSize - 1), b.getSample (1, blockSize - 1) };
    }

    // Must stay declared before the effect, which takes its address on construction: members are
    // destroyed in reverse order, so the controller outlives the effect.
    testing::TestMainController mc;
    PolyshapeFX effect;
};

TEST (PolyshapeFX, AtZeroDecibelsEveryModeShapesTheDoubledInputOrForSinAndTanCosTheInput)
{
    using F = ShapeFX::ShapeFunctions;

    struct Case { int mode; const char* name; std::function<float (float)> f; };

    // The mode is also the index into the shaper names. Slots named unused still shape, as Linear
    // does. For 0.3, Linear gives 0.6 * 0.969, about 0.582, while Sin gives sin (0.3) * 0.969,
    // about 0.286.
    const Case cases[] = {
        { 0,  "unused",     [] (float x) { return 2.0f * x; } },
        { 1,  "Linear",     [] (float x) { return 2.0f * x; } },
        { 2,  "Atan",       [] (float x) { return std::atan (2.0f * x); } },
        { 3,  "unused",     [] (float x) { return 2.0f * x; } },
        { 4,  "Sin",        [] (float x) { return std::sin (x); } },
        { 5,  "Asinh",      [] (float x) { return std::asinh (2.0f * x); } },
        { 6,  "unused",     [] (float x) { return 2.0f * x; } },
        { 9,  "TanCos",     [] (float x) { return F::TanCos::f (x); } },
        { 10, "Chebichev1", [] (float x) { return F::Chebichev1::f (2.0f * x); } },
        { 11, "Chebichev2", [] (float x) { return F::Chebichev2::f (2.0f * x); } },
        { 12, "Chebichev3", [] (float x) { return F::Chebichev3::f (2.0f * x); } },
        { 20, "unused",     [] (float x) { return 2.0f * x; } },
    };

    for (const auto& c : cases)
    {
        Polyshaper p;
        p.set (PolyshapeFX::Mode, (float) c.mode);
        EXPECT_EQ (p.effect.getShaperNames()[c.mode], juce::String (c.name));

        const auto [l, r] = p.renderVoice (0, 0.3f, -0.2f);
        EXPECT_NEAR (l, c.f (0.3f) * compensation, 1.0e-5f) << c.name;
        EXPECT_NEAR (r, c.f (-0.2f) * compensation, 1.0e-5f) << c.name;
    }
}

TEST (PolyshapeFX, TheTableShapersReadTheirCurves)
{
    testing::TestMainController mc;
    PolyshapeFX effect (&mc, "Polyshape", 4);
    auto* curve = effect.getTableUnchecked (0)->getWritePointer();
    auto* asym = effect.getTableUnchecked (1)->getWritePointer();

    for (int i = 0; i < 512; ++i)
    {
        curve[i] = 0.9f * std::sqrt ((float) i / 511.0f);
        asym[i] = 0.1f + 0.8f * (float) i / 511.0f;
    }

    auto* odd = effect.getShaper (PolyshapeFX::CurveMode);
    auto* asymmetric = effect.getShaper (PolyshapeFX::AsymetricalCurveMode);

    struct Case { ShapeFX::ShaperBase* shaper; float x, expected; };

    // The odd shaper reads at |x| * 512 and puts the sign back: -50.5 / 512 falls halfway between
    // entries 50 and 51, so their negated mean is expected. At 0.999 the position is 511.49, past
    // the last entry, which is held. The asymmetric shaper spreads -1 to 1 over the table, so 0
    // reads entry 256, and inputs beyond either end stay at entry 0 or 511.
    const Case cases[] = {
        { odd,        0.999f,            curve[511] },
        { odd,        -0.999f,           -curve[511] },
        { odd,        100.0f / 512.0f,   curve[100] },
        { odd,        -(50.5f / 512.0f), -(curve[50] + curve[51]) * 0.5f },
        { odd,        0.0f,              0.0f },
        { asymmetric, -1.0f,             2.0f * asym[0] - 1.0f },
        { asymmetric, 1.0f,              2.0f * asym[511] - 1.0f },
        { asymmetric, 0.0f,              2.0f * asym[256] - 1.0f },
        { asymmetric, -3.0f,             2.0f * asym[0] - 1.0f },
        { asymmetric, 3.0f,              2.0f * asym[511] - 1.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (c.shaper->getSingleValue (c.x), c.expected, 1.0e-5f) << c.x;
}

TEST (PolyshapeFX, TheTableShapersStayInsideTheirTablesAtNonFiniteInputs)
{
    testing::TestMainController mc;
    PolyshapeFX effect (&mc, "Polyshape", 4);
    auto* curve = effect.getTableUnchecked (0)->getWritePointer();
    auto* asym = effect.getTableUnchecked (1)->getWritePointer();

    for (int i = 0; i < 512; ++i)
    {
        // Starts at 0.5 and not at 0, so that the 0 expected for a NaN can't be mistaken for a
        // read of entry 0.
        curve[i] = 0.5f + 0.25f * (float) i / 511.0f;
        asym[i] = 0.25f + 0.5f * (float) i / 511.0f;
    }

    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    auto* odd = effect.getShaper (PolyshapeFX::CurveMode);
    auto* asymmetric = effect.getShaper (PolyshapeFX::AsymetricalCurveMode);

    struct Case { ShapeFX::ShaperBase* shaper; float x, expected; };

    // Infinities land on the end entries. A NaN compares false with every limit, so it needs a
    // defined result of its own: 0 from the odd shaper, and entry 0 from the asymmetric one, 2 *
    // 0.25 - 1 = -0.5.
    const Case cases[] = {
        { odd,        inf,  curve[511] },
        { odd,        -inf, -curve[511] },
        { odd,        nan,  0.0f },
        { asymmetric, inf,  2.0f * asym[511] - 1.0f },
        { asymmetric, -inf, 2.0f * asym[0] - 1.0f },
        { asymmetric, nan,  2.0f * asym[0] - 1.0f },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.shaper->getSingleValue (c.x), c.expected) << c.x;
}

TEST (PolyshapeFX, TheDriveRaisesTheGainAndItsCompensation)
{
    Polyshaper p;
    p.set (PolyshapeFX::Drive, 6.0f);
    p.set (PolyshapeFX::Mode, (float) PolyshapeFX::AtanMode);
    // The constructor of Polyshaper prepared the effect at its default drive; preparing again with
    // 6 dB set keeps a change of drive out of the single block rendered below.
    p.effect.prepareToPlay (sampleRate, blockSize);

    // An empty drive chain modulates by 1: g is the drive's linear factor.
    const auto g = juce::Decibels::decibelsToGain (6.0f);
    // g is about 1.995, so the left input becomes 0.3 * 2.995 = 0.899, its arc tangent 0.732, and
    // dividing by 1.063 gives about 0.689.
    const auto [l, r] = p.renderVoice (0, 0.3f, -0.2f);
    EXPECT_NEAR (l, std::atan (0.3f * (1.0f + g)) / (0.03162f * g + 1.0f), 1.0e-5f);
    EXPECT_NEAR (r, std::atan (-0.2f * (1.0f + g)) / (0.03162f * g + 1.0f), 1.0e-5f);
}

TEST (PolyshapeFX, BiasAndTheAsymmetricalCurveRunTheVoicesDcFilter)
{
    struct Case { int mode; float bias; bool filtered; };
    // The cases separate the two triggers: Linear is filtered only once it has a bias, while mode
    // 33, the asymmetrical curve, is filtered even without one.
    const Case cases[] = { { 1, 0.0f, false }, { 1, 0.2f, true }, { 33, 0.0f, true } };

    for (const auto& c : cases)
    {
        Polyshaper p;
        p.set (PolyshapeFX::Mode, (float) c.mode);
        p.set (PolyshapeFX::Bias, c.bias);

        // A constant input decays under a 20 Hz high-pass within a second.
        const auto [l, r] = p.renderVoice (1, 0.25f, 0.25f, (int) sampleRate / blockSize);
        // The level before any decay; the 750 blocks above make up one second. The bias is added
        // before the doubling: 2 * (0.25 + 0.2) = 0.9, about 0.872 after compensation, so the
        // filtered output must end below about 0.044.
        const auto unfiltered = p.effect.getShaper (c.mode)->getSingleValue (2.0f * (0.25f + c.bias)) * compensation;

        if (c.filtered)
            EXPECT_LT (std::abs (l), 0.05f * std::abs (unfiltered)) << c.mode << " " << c.bias;
        else
            EXPECT_NEAR (l, unfiltered, 1.0e-6f) << c.mode;
    }
}

TEST (PolyshapeFX, VoicesBeyondTheRampsPassAndVoicesBeyondTheOversamplersShapeAtTheNormalRate)
{
    Polyshaper p (4);
    p.set (PolyshapeFX::Mode, (float) PolyshapeFX::AtanMode);

    // Voice 256 has no gain ramp, so its block is left untouched: neither shaped nor compensated,
    // hence the exact comparison.
    const auto [l256, r256] = p.renderVoice (256, 0.3f, -0.2f);
    EXPECT_EQ (l256, 0.3f);
    EXPECT_EQ (r256, -0.2f);

    p.set (PolyshapeFX::Oversampling, 1.0f);
    // The effect was built for 4 voices, so voice 10 has no oversampler. It must still be shaped,
    // and it meets the tight tolerance within one block.
    const auto [l, r] = p.renderVoice (10, 0.3f, -0.2f);
    EXPECT_NEAR (l, std::atan (0.6f) * compensation, 1.0e-5f);
    EXPECT_NEAR (r, std::atan (-0.4f) * compensation, 1.0e-5f);

    // A voice with an oversampler of its own is shaped at four times the rate (so slightly off).
    const auto [lo, ro] = p.renderVoice (2, 0.3f, -0.2f, 8);
    // The eight blocks, 512 samples, give the oversampling filters time to settle on the constant
    // before the last sample is read.
    EXPECT_NEAR (lo, std::atan (0.6f) * compensation, 1.0e-2f);
    EXPECT_NEAR (ro, std::atan (-0.4f) * compensation, 1.0e-2f);
}

TEST (PolyshapeFX, ANewNoteStartsWithoutTheFilterStateOfTheVoicesLastNote)
{
    const OrvoEvent noteOn (OrvoEvent::Type::NoteOn, 60, 100, 1);

    auto setUp = [] (Polyshaper& p)
    {
        p.set (PolyshapeFX::Mode, (float) PolyshapeFX::AtanMode);
        p.set (PolyshapeFX::Oversampling, 1.0f);
        p.set (PolyshapeFX::Bias, 0.2f);
    };

    Polyshaper used, fresh;
    setUp (used);
    setUp (fresh);

    // The voice's last note leaves its DC filter and oversampler charged.
    used.effect.startVoiceInChains (0, noteOn);
    used.renderVoice (0, 0.6f, -0.6f, 40);

    // This second start has to clear what the 40 blocks left in voice 0. Both effects get the same
    // event, so only their past differs.
    used.effect.startVoiceInChains (0, noteOn);
    fresh.effect.startVoiceInChains (0, noteOn);

    juce::AudioSampleBuffer a (2, blockSize), b (2, blockSize);

    for (int i = 0; i < blockSize; ++i)
        for (auto* buffer : { &a, &b })
        {
            buffer->setSample (0, i, std::sin ((float) i * 0.3f) * 0.5f);
            buffer->setSample (1, i, std::cos ((float) i * 0.3f) * 0.5f);
        }

    used.effect.applyEffect (0, a, 0, blockSize);
    fresh.effect.applyEffect (0, b, 0, blockSize);

    // Compared exactly: from equal state both voices do the same arithmetic, so even a tiny
    // leftover shows as a difference.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << c << " " << i;
}

TEST (PolyshapeFX, TheDisplayBufferDrawsTheCurveOfTheCurrentMode)
{
    Polyshaper p;
    auto* display = p.effect.getDisplayBuffer (0);
    ASSERT_NE (display, nullptr);

    auto properties = display->getPropertyObject();
    ASSERT_NE (dynamic_cast<WaveformComponent::Broadcaster::BroadcasterPropertyObject*> (properties.get()), nullptr);

    // The linear curve at 0 dB rises from -1 to almost 1; the sine mode bends it.
    p.set (PolyshapeFX::Mode, (float) PolyshapeFX::LinearMode);
    const auto linear = properties->createPath ({ 0, 512 }, { -1.0f, 1.0f }, {}, 0.0);
    // The property object isn't fetched again: it has to follow the effect's current mode each
    // time createPath() is called.
    p.set (PolyshapeFX::Mode, (float) PolyshapeFX::SinMode);
    const auto sine = properties->createPath ({ 0, 512 }, { -1.0f, 1.0f }, {}, 0.0);

    EXPECT_FALSE (linear.isEmpty());
    EXPECT_NE (linear.toString(), sine.toString());
}

TEST (PolyshapeFX, ModesOutsideTheSlotsAreLimited)
{
    struct Case { float value, stored; };
    // Values beyond an int are limited before their truncation, which is undefined for them.
    const auto infinity = std::numeric_limits<float>::infinity();
    // Slots run from 0 to 33. Within them a value is truncated, not rounded, so 12.9 becomes 12.
    // 1.0e20 and -3.0e9 both lie outside a 32-bit int.
    const Case cases[] = { { 40.0f, 33.0f }, { -1.0f, 0.0f }, { 12.9f, 12.0f },
                           { infinity, 33.0f }, { -infinity, 0.0f }, { 1.0e20f, 33.0f }, { -3.0e9f, 0.0f } };

    for (const auto& c : cases)
    {
        Polyshaper p;
        p.set (PolyshapeFX::Mode, c.value);
        EXPECT_EQ (p.effect.getAttribute (PolyshapeFX::Mode), c.stored) << c.value;

        const auto [l, r] = p.renderVoice (0, 0.3f, -0.3f);
        EXPECT_TRUE (std::isfinite (l) && std::isfinite (r));
    }
}

TEST (PolyshapeFX, BiasSurvivesASaveAndReload)
{
    testing::TestMainController mc;
    PolyshapeFX original (&mc, "Polyshape", 4);
    original.setAttribute (PolyshapeFX::Bias, 0.35f, dispatch::DispatchType::ignore);

    PolyshapeFX restored (&mc, "Polyshape", 4);
    restored.restoreState (original.exportState());
    EXPECT_FLOAT_EQ (restored.getAttribute (PolyshapeFX::Bias), 0.35f);
}

TEST (PolyshapeFX, ARestoreWithoutKeysTakesTheDefaults)
{
    testing::TestMainController mc;
    PolyshapeFX original (&mc, "Polyshape", 4);
    auto state = original.exportState();

    for (const auto* id : { "Drive", "Mode", "Oversampling", "Bias" })
        state.removeProperty (id, nullptr);

    PolyshapeFX restored (&mc, "Polyshape", 4);
    // Set away from the defaults first, so that a restore which skipped absent keys and kept the
    // current values would fail below.
    restored.setAttribute (PolyshapeFX::Mode, 4.0f, dispatch::DispatchType::ignore);
    restored.setAttribute (PolyshapeFX::Bias, 0.5f, dispatch::DispatchType::ignore);
    restored.restoreState (state);

    for (int i = 0; i < PolyshapeFX::numParameters; ++i)
        EXPECT_FLOAT_EQ (restored.getAttribute (i), restored.getDefaultValue (i)) << i;

    // The loop accepts whatever getDefaultValue() returns; this pins the default mode to 1, the
    // linear slot.
    EXPECT_EQ (restored.getAttribute (PolyshapeFX::Mode), 1.0f);
}

} // namespace polyshape_fx_tests
} // namespace orvo
