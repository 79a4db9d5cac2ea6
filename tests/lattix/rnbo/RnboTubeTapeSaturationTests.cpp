// The tape saturation patch on its runtime layer: its shaper's worked values, its saturators
// against a direct model, the equal-power crossfade and its 10 ms ramp, its parameter
// interface, its mix on controller 10, and what a reset and an overflowing sample leave in its
// filters.
#include "lattix/rnbo/CoreObject.h"
#include "lattix/rnbo/RnboTubeTapeSaturation.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace rnbo_tape_tests
{
using Patch = RNBO::RnboTubeTapeSaturation;

std::unique_ptr<RNBO::CoreObject> makeCore (double rate, int blockSize)
{
    auto core = std::make_unique<RNBO::CoreObject>();
    core->setPatcher (std::make_unique<Patch>());
    core->prepareToProcess (rate, blockSize, true);
    return core;
}

Patch& patchOf (RNBO::CoreObject& core) { return *static_cast<Patch*> (core.getPatcher()); }

TEST (RnboTubeTapeSaturation, TheShaperGivesItsWorkedValues)
{
    RNBO::TapeSaturator s;
    s.drive = 5.0f;
    s.blendOffset = 0.0f;
    s.updateBlockConstants (44100.0);

    struct Point { float x, y; };

    for (auto [x, y] : { Point { 0.1f, 0.1344f }, Point { 1, 0.7832f }, Point { 2, 0.9988f }, Point { 4, 0.2916f },
                         Point { -0.1f, -0.1415f }, Point { -1, -1.0485f }, Point { -4, -2.2098f }, Point { 0, 0 } })
        EXPECT_NEAR (s.shape (x), y, 2e-4f) << x;

    // drive 1 and blend 0: nearly linear
    s.drive = 0.1f;
    s.blendOffset = -10.0f;
    s.updateBlockConstants (44100.0);
    EXPECT_NEAR (s.shape (1.0f), 0.9967f, 2e-4f);
    EXPECT_NEAR (s.shape (-1.0f), -0.9982f, 2e-4f);
}

/** One saturator channel written out from its description, in double where it says so. */
struct SaturatorModel
{
    static float root (float v) { return v > 1e-9f ? std::sqrt (v) : (v < -1e-9f ? std::sqrt (-v) : 0.0f); }

    SaturatorModel (float inputDb, float driveKnob, float blendKnob, float outputDb, double rate)
    {
        gIn = (float) std::pow (10.0, (double) juce::jlimit (-48.0f, 48.0f, inputDb) * 0.05);
        gOut = (float) std::pow (10.0, (double) juce::jlimit (-24.0f, 12.0f, outputDb) * 0.05);
        const double drive = driveKnob / 10.0f;
        const double l = drive > 10 ? 10 : std::max (0.1, drive);
        const double m = 12.0 / l;
        const double k = juce::jlimit (-10.0f, 10.0f, blendKnob * 0.2f - 10.0f);
        const auto w = (float) (m / (10.5 - k) * 780.0 / 33.0);
        R = (float) (0.1 * rate / (0.1 * rate + 1.0));
        const auto mf = (float) m;
        const auto s = root (2 * mf * mf - 1);
        K = 1 + s;
        c1 = (2 - K) * 0.5f;
        c2 = (mf * mf - K + 1) * 0.5f;
        const auto q = K / root (2 * s - 2 * mf * mf);
        const auto u = q * q + 1;
        nOff = -w / root (u);
        p = 2 * q * w / root (u);
        r = w * w / u;
        g = 2 / (2 * nOff + root (2 * p + 4 * r - 1) + 1);
    }

    float step (float in)
    {
        const auto X = gIn * in;
        const auto Y = X >= 0 ? g * (root ((K - X) * X + c2) + c1) : -g * (root (r - (X + p) * X) + nOff);
        auto H = std::max (R * (Y - x1 + y1), -1.0f);
        x1 = std::abs (Y) > 1e-9f ? Y : 0.0f;
        y1 = std::abs (H) > 1e-9f ? H : 0.0f;
        const auto Z = H * gOut;
        const auto O = (float) ((double) (Z - z1) + 0.9997 * (double) o1);
        z1 = Z;
        o1 = O;
        return O;
    }

    float gIn, gOut, R, K, c1, c2, nOff, p, r, g, x1 = 0, y1 = 0, z1 = 0, o1 = 0;
};

TEST (RnboTubeTapeSaturation, FullyWetItIsTheSaturatorOfEachChannel)
{
    struct Case { float input, drive, blend, output; };

    for (auto c : { Case { 0, 50, 50, 0 }, Case { 12, 100, 0, -6 }, Case { -60, 0, 100, 20 }, Case { 6, 7, 80, -24 } })
    {
        auto core = makeCore (48000.0, 256);
        core->setParameterValue (Patch::KnbDryWet, 100.0);
        core->setParameterValue (Patch::KnbInput, c.input);
        core->setParameterValue (Patch::KnbDrive, c.drive);
        core->setParameterValue (Patch::KnbBlend, c.blend);
        core->setParameterValue (Patch::KnbOutput, c.output);

        SaturatorModel left (c.input, juce::jlimit (0.1f, 100.0f, c.drive), c.blend, c.output, 48000.0);
        SaturatorModel right = left;
        juce::Random rnd (5);
        float l[256], r[256];

        // after the 10 ms ramp to fully wet, in place
        for (int block = 0; block < 20; ++block)
        {
            float expectedL[256], expectedR[256];

            for (int i = 0; i < 256; ++i)
            {
                l[i] = (rnd.nextFloat() - 0.5f) * 3.0f;
                r[i] = (rnd.nextFloat() - 0.5f) * 0.5f;
                expectedL[i] = left.step (l[i]);
                expectedR[i] = right.step (r[i]);
            }

            float* channels[2] = { l, r };
            core->process (channels, 2, channels, 2, 256);

            if (block >= 2)
            {
                for (int i = 0; i < 256; ++i)
                {
                    ASSERT_NEAR (l[i], expectedL[i], 1e-5f + 1e-4f * std::abs (expectedL[i])) << block << " " << i;
                    ASSERT_NEAR (r[i], expectedR[i], 1e-5f + 1e-4f * std::abs (expectedR[i])) << block << " " << i;
                }
            }
        }
    }
}

TEST (RnboTubeTapeSaturation, TheMixIsAnEqualPowerCrossfadeOnATenMillisecondRamp)
{
    // three patches on the same signal: dry, wet and half way, each ramping from 0 at start-up
    std::vector<float> l (4096), r (4096);
    juce::Random rnd (6);

    for (size_t i = 0; i < l.size(); ++i)
    {
        l[i] = rnd.nextFloat() - 0.5f;
        r[i] = (rnd.nextFloat() - 0.5f) * 0.2f;
    }

    const auto render = [&] (double mix, std::vector<float>& outL, std::vector<float>& outR)
    {
        auto core = makeCore (44100.0, 512);
        core->setParameterValue (Patch::KnbDryWet, mix);
        outL = l;
        outR = r;
        float* channels[2] = { outL.data(), outR.data() };
        core->process (channels, 2, channels, 2, (int) l.size());
    };

    std::vector<float> dryL, dryR, wetL, wetR, halfL, halfR;
    render (0.0, dryL, dryR);
    render (100.0, wetL, wetR);
    render (50.0, halfL, halfR);

    EXPECT_EQ (dryL, l);
    EXPECT_EQ (dryR, r);

    // both factors are cos(pi/4) once the ramp has run its 441 samples, and not before
    const auto c = 0.70710677f;

    for (size_t i = 441; i < l.size(); ++i)
    {
        ASSERT_NEAR (halfL[i], c * l[i] + c * wetL[i], 1e-6f) << i;
        ASSERT_NEAR (halfR[i], c * r[i] + c * wetR[i], 1e-6f) << i;
    }

    EXPECT_GT (std::abs (halfL[100] - (c * l[100] + c * wetL[100])), 1e-3f);
}

TEST (RnboTubeTapeSaturation, SilenceGivesSilence)
{
    auto core = makeCore (48000.0, 128);
    std::vector<float> l (4096, 0.0f), r (4096, 0.0f);
    float* channels[2] = { l.data(), r.data() };
    core->process (channels, 2, channels, 2, 4096);

    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_EQ (l[i], 0.0f);
        ASSERT_EQ (r[i], 0.0f);
    }
}

/** Runs numSamples of a two-tone signal (times `level`) through a core in blocks, in place;
    `bad` replaces the left channel's sample at `badAt` when that lies in the range. Returns
    both channels one after the other.
*/
std::vector<float> renderTones (RNBO::CoreObject& core, int numSamples, int blockSize, float level,
                                int badAt = -1, float bad = 0.0f)
{
    std::vector<float> l ((size_t) numSamples), r ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        l[(size_t) i] = i == badAt ? bad : level * std::sin ((float) i * 0.031f);
        r[(size_t) i] = level * std::sin ((float) i * 0.017f + 1.0f);
    }

    for (int pos = 0; pos < numSamples; pos += blockSize)
    {
        float* channels[2] = { l.data() + pos, r.data() + pos };
        core.process (channels, 2, channels, 2, std::min (blockSize, numSamples - pos));
    }

    l.insert (l.end(), r.begin(), r.end());
    return l;
}

// A patch that has heard a loud tone and is then reset sounds exactly like one that heard
// silence all along: both saturators start again from cleared filters, and the mix and the
// parameters stay where they were.
TEST (RnboTubeTapeSaturation, AResetMessageClearsTheFiltersOfBothSaturators)
{
    auto heard = makeCore (48000.0, 256);
    auto quiet = makeCore (48000.0, 256);

    for (auto* core : { heard.get(), quiet.get() })
    {
        core->setParameterValue (Patch::KnbDrive, 80.0);
        core->setParameterValue (Patch::KnbInput, 6.0);
    }

    renderTones (*heard, 2048, 256, 0.9f);
    renderTones (*quiet, 2048, 256, 0.0f);

    heard->scheduleMessage (RNBO::tag ("reset"), 0, 0.0);
    EXPECT_EQ (heard->getParameterValue (Patch::KnbDrive), 80.0);
    EXPECT_EQ (heard->getParameterValue (Patch::KnbDryWet), 50.0);
    EXPECT_EQ (patchOf (*heard).getMixRamp().getValue(), patchOf (*quiet).getMixRamp().getValue());

    const auto a = renderTones (*heard, 1024, 256, 0.5f);
    const auto b = renderTones (*quiet, 1024, 256, 0.5f);
    EXPECT_EQ (a, b);
}

// One sample that overflows the shaper (or no number at all) spoils at most the rest of its
// block: no infinity or NaN is kept in the filters for the blocks after it, with no reset.
TEST (RnboTubeTapeSaturation, AnOverflowingSampleLeavesNoNonFiniteStateBehind)
{
    const auto inf = std::numeric_limits<float>::infinity();

    for (const auto bad : { 1.0e30f, -1.0e30f, 1.0e20f, inf, -inf, std::numeric_limits<float>::quiet_NaN() })
    {
        for (const auto mix : { 100.0, 50.0 })
        {
            auto core = makeCore (44100.0, 128);
            core->setParameterValue (Patch::KnbDryWet, mix);
            const auto out = renderTones (*core, 2048, 128, 0.5f, 700, bad);

            // the left channel from the block after the bad sample on, the right one throughout
            for (size_t i = 768; i < out.size(); ++i)
                ASSERT_TRUE (std::isfinite (out[i])) << bad << " at mix " << mix << ", sample " << i;
        }
    }
}

TEST (RnboTubeTapeSaturation, ItsParametersClampAndNormaliseAsDeclared)
{
    auto core = makeCore (44100.0, 64);
    auto& patch = patchOf (*core);

    ASSERT_EQ (core->getNumParameters(), 5);
    const char* names[] = { "KnbDryWet", "KnbInput", "KnbDrive", "KnbBlend", "KnbOutput" };

    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ (core->getParameterName (i), names[i]);

    EXPECT_STREQ (core->getParameterName (5), "bogus");
    EXPECT_EQ (core->getParameterValue (7), 0.0);

    RNBO::ParameterInfo info;
    core->getParameterInfo (0, &info);
    EXPECT_TRUE (info.visible);
    EXPECT_EQ (info.min, 0.0);
    EXPECT_EQ (info.max, 100.0);
    EXPECT_EQ (info.initialValue, 50.0);
    EXPECT_STREQ (info.displayName, "Mix");
    EXPECT_STREQ (info.unit, "%");

    core->setParameterValue (Patch::KnbDrive, 0.0);
    EXPECT_FLOAT_EQ ((float) core->getParameterValue (Patch::KnbDrive), 0.1f);
    core->setParameterValue (Patch::KnbDrive, 150.0);
    EXPECT_EQ (core->getParameterValue (Patch::KnbDrive), 100.0);
    core->setParameterValue (Patch::KnbInput, -60.0);
    EXPECT_EQ (core->getParameterValue (Patch::KnbInput), -48.0);

    EXPECT_EQ (patch.convertToNormalizedParameterValue (Patch::KnbInput, 0.0), 0.5);
    EXPECT_EQ (patch.convertFromNormalizedParameterValue (Patch::KnbOutput, 0.5), -6.0);
    EXPECT_EQ (patch.convertFromNormalizedParameterValue (Patch::KnbOutput, 3.0), 12.0);

    // set and read as 0 .. 1 of the range, through the same clamp
    core->setParameterValueNormalized (Patch::KnbOutput, 0.5);
    EXPECT_EQ (core->getParameterValue (Patch::KnbOutput), -6.0);
    EXPECT_EQ (core->getParameterNormalized (Patch::KnbOutput), 0.5);
    core->setParameterValueNormalized (Patch::KnbDrive, -1.0);
    EXPECT_FLOAT_EQ ((float) core->getParameterValue (Patch::KnbDrive), 0.1f);
    EXPECT_NEAR (core->getParameterNormalized (Patch::KnbDrive), 0.0, 1e-7);
}

TEST (RnboTubeTapeSaturation, ControllerTenSweepsTheMixAndNothingElseDoes)
{
    auto core = makeCore (44100.0, 64);

    const std::uint8_t cc10[] = { 0xB4, 10, 127 }, cc11[] = { 0xB4, 11, 0 }, note[] = { 0x94, 10, 0 };
    core->scheduleMidiEvent (cc11, 3);
    core->scheduleMidiEvent (note, 3);
    EXPECT_EQ (core->getParameterValue (Patch::KnbDryWet), 50.0);

    core->scheduleMidiEvent (cc10, 3);
    EXPECT_EQ (core->getParameterValue (Patch::KnbDryWet), 100.0);
}

TEST (RnboTubeTapeSaturation, TagsAreTheSdbmHashesOfTheirTexts)
{
    EXPECT_EQ (RNBO::tag ("setup"), 0x17F32C7Du);
    EXPECT_EQ (RNBO::tag ("valin"), 0x25A08786u);
    EXPECT_EQ (RNBO::tag ("number_obj-12"), 0xCB3AC0CDu);
    EXPECT_EQ (RNBO::tag ("Mix~/number_obj-5"), 0xF04FB6F6u);

    // the patch gives back the text of each tag it defines, and nothing for others
    const Patch patch;
    const struct { std::uint32_t tag; const char* text; } table[] = {
        { 0x17F32C7D, "setup" }, { 0x25A08786, "valin" }, { 0xCD02B92D, "valout" }, { 0x374297D7, "format" },
        { 0x3E8468AB, "number_obj-7" }, { 0x3E8468AC, "number_obj-8" }, { 0x3E8468AD, "number_obj-9" },
        { 0xCB3AC0CD, "number_obj-12" }, { 0xCB3AC0D0, "number_obj-15" },
        { 0xF04FB6F6, "Mix~/number_obj-5" }, { 0xF04FB6F9, "Mix~/number_obj-8" },
        { RNBO::tag ("blocksize"), "" }, { 0, "" },
    };

    for (const auto& t : table)
        EXPECT_STREQ (patch.resolveTag (t.tag), t.text) << std::hex << t.tag;
}

} // namespace rnbo_tape_tests
