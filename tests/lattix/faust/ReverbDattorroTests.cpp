// The generated plate reverb against a direct model of its bandwidth filter, input diffusers
// and cross-coupled tank, its lengths following the rate above 48 kHz, and its decay and damping ends.
#include "lattix/faust/_reverbDattorro.h"
#include "tests/lattix/faust/FaustControls.h"

#include <gtest/gtest.h>

#include <cmath>

namespace reverb_dattorro_tests
{
using orvo::testing::FaustControls;
using orvo::testing::renderFaust;

// Raw control values; the model clamps the diffusions to 0.95 and the others to 1, with 0 as the
// lower end for all.
struct DattorroSettings { float bw = 1, dampings = 0.5f, decayrate = 0.5f, diffusion1 = 0.5f, diffusion2 = 0.5f,
                          diffusiond1 = 0.5f, diffusiond2 = 0.5f, predelay = 0.5f; };

/** A ring written and then read at a delay of whole samples. */
struct Ring
{
    // One cell more than the delay: after the write the position steps on to the oldest cell. With
    // a delay of 3 there are four cells, and a value comes back three calls later.
    explicit Ring (int delaySamples) : delay (delaySamples), data ((size_t) delaySamples + 1, 0.0f) {}

    float writeAndRead (float v)
    {
        data[(size_t) pos] = v;
        pos = (pos + 1) % (int) data.size();
        return data[(size_t) pos]; // written delay samples ago
    }

    int delay;
    std::vector<float> data;
    int pos = 0;
};

/** An allpass that uses the read of the preceding sample. */
struct Allpass
{
    // r1 adds one sample to the ring's delay, because it is used one call after it was read.
    explicit Allpass (int delay) : ring (delay) {}
    Ring ring;
    float r1 = 0;
};

// Left and right halves form one loop, each fed by the other's preceding output plus the diffused
// input.
struct DattorroModel
{
    explicit DattorroModel (int rate)
        : k (44.1f / std::min (192000.0f, std::max (1.0f, (float) rate))),
          scale (lengthScale (std::min (192000.0f, std::max (1.0f, (float) rate)))),
          in1 (len (142)), in2 (len (107)), in3 (len (379)), in4 (len (277)),
          left (len (908), len (4217), len (2656), len (2656)),
          right (len (672), len (4453), len (1800), len (1800))
    {}

    // the lengths are sample counts between 44.1 and 48 kHz and follow the rate outside
    static float lengthScale (float sr) { return sr > 48000.0f ? sr / 48000.0f : (sr < 44100.0f ? sr / 44100.0f : 1.0f); }
    // Rounds to the nearest sample. The initialisers of the allpasses and halves call this, so
    // scale must already be set by then.
    int len (int d) const { return (int) ((float) d * scale + 0.5f); }

    static float clampF (float x, float lo, float hi) { return std::max (lo, std::min (hi, x)); }

    float input (Allpass& a, float x, float g)
    {
        const auto v = x - g * a.r1;
        const auto out = g * v + a.r1;
        a.r1 = a.ring.writeAndRead (v);
        return out;
    }

    // The same allpass as input with the sign of g reversed.
    float decay1 (Allpass& a, float x, float g)
    {
        const auto v = x + g * a.r1;
        const auto out = a.r1 - g * v;
        a.r1 = a.ring.writeAndRead (v);
        return out;
    }

    // One side of the tank in signal order: allpass, long ring, damping, allpass, last ring. final
    // is the side's output and also what the other side receives.
    struct Half
    {
        Half (int a, int b, int c, int d) : diffuser1 (a), tank (b), diffuser2 (c), last (d) {}
        Allpass diffuser1;
        Ring tank;
        Allpass diffuser2;
        Ring last;
        float damped = 0, final = 0;
    };

    // The decay factor applies twice on the way through. The diffused input t joins only after it,
    // so it reaches the output at once and the other half one sample later.
    float half (Half& h, float in, float t)
    {
        const auto a = decay1 (h.diffuser1, in, dd1);
        const auto y = h.tank.writeAndRead (a);
        h.damped = (1.0f - dmp) * y + dmp * h.damped;
        const auto a2 = input (h.diffuser2, dec * h.damped, dd2);
        return dec * h.last.writeAndRead (a2) + t;
    }

    void render (const DattorroSettings& s, const float* inL, const float* inR, float* outL, float* outR, int count)
    {
        const auto bw = clampF (s.bw, 0, 1);
        // Truncation makes this a switch: 0.5 and 0.9 give no pre-delay, and only 1 or more gives
        // one sample.
        const auto pd = (int) clampF (s.predelay, 0, 1);

        for (int i = 0; i < count; ++i)
        {
            // The diffusions are smoothed at a speed that follows the rate, while decay and
            // damping move by a fixed 0.01 per sample at any rate.
            d1 = (1.0f - k) * d1 + k * clampF (s.diffusion1, 0, 0.95f);
            d2 = (1.0f - k) * d2 + k * clampF (s.diffusion2, 0, 0.95f);
            dd1 = (1.0f - k) * dd1 + k * clampF (s.diffusiond1, 0, 0.95f);
            dd2 = (1.0f - k) * dd2 + k * clampF (s.diffusiond2, 0, 0.95f);
            dec = 0.99f * dec + 0.01f * clampF (s.decayrate, 0, 1);
            dmp = 0.99f * dmp + 0.01f * clampF (s.dampings, 0, 1);

            const auto mono = inR[i] + inL[i];
            const auto x = pd == 0 ? mono : previousMono;
            previousMono = mono;

            // The feedback comes from two samples back, so b2 takes b1 before b1 takes b. With bw
            // 0 nothing gets in and b stays 0.
            const auto b = (1.0f - bw) * b2 + bw * 0.5f * x;
            b2 = b1;
            b1 = b;

            auto t = input (in1, b, d1);
            t = input (in2, t, d1);
            t = input (in3, t, d2);
            t = input (in4, t, d2);

            // Both inputs are taken before either half runs; otherwise the right half would see
            // the left one's new output and the loop would be a sample shorter.
            const auto leftIn = right.final, rightIn = left.final;
            left.final = half (left, leftIn, t);
            right.final = half (right, rightIn, t);
            outL[i] = left.final;
            outR[i] = right.final;
        }
    }

    // k and scale stand ahead of the allpasses and halves because members are initialised in
    // declaration order and the lengths depend on scale.
    float k, scale, d1 = 0, d2 = 0, dd1 = 0, dd2 = 0, dec = 0, dmp = 0, previousMono = 0, b1 = 0, b2 = 0;
    Allpass in1, in2, in3, in4;
    Half left, right;
};

void apply (FaustControls& c, const DattorroSettings& s)
{
    c.set ("bw", s.bw);
    c.set ("dampings", s.dampings);
    c.set ("decayrate", s.decayrate);
    c.set ("diffusion1", s.diffusion1);
    c.set ("diffusion2", s.diffusion2);
    c.set ("diffusiond1", s.diffusiond1);
    c.set ("diffusiond2", s.diffusiond2);
    c.set ("predelay", s.predelay);
}

TEST (ReverbDattorro, MatchesTheDirectModelOfItsTank)
{
    const DattorroSettings cases[] = {
        {},
        { 0.3f, 0.0f, 1.0f, 0.95f, 0.2f, 0.7f, 0.95f, 1.0f },   // lossless recirculation, one-sample pre-delay
        { 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f },     // bandwidth 0 blocks the input
        { 2.0f, -1.0f, 0.0f, 2.0f, -1.0f, 0.0f, 0.3f, 0.9f },   // clamped at both ends, no tank
    };

    for (int rate : { 44100, 96000 })
    {
        for (const auto& s : cases)
        {
            SCOPED_TRACE (juce::String (rate) + " decay " + juce::String (s.decayrate) + " bw " + juce::String (s.bw));
            project::_reverbDattorro reverb;
            reverb.init (rate);
            FaustControls controls (reverb);
            apply (controls, s);

            // long enough for several trips round the tank
            const int length = 40000;
            auto left = orvo::testing::noiseBursts (length, 51, 0.5f), right = orvo::testing::noiseBursts (length, 52, 0.5f);
            // The shortest way through a half, past its allpasses, is 4453 + 1800 = 6253 samples
            // at 44100 Hz, so the input has stopped before the tank first returns anything.
            std::fill (left.begin() + 6000, left.end(), 0.0f);
            std::fill (right.begin() + 6000, right.end(), 0.0f);

            std::vector<float> m0 (length), m1 (length);
            DattorroModel model (rate);
            model.render (s, left.data(), right.data(), m0.data(), m1.data(), length);

            const auto out = renderFaust (reverb, { left, right }, 300);
            orvo::testing::expectClose (out[0], m0, 1e-3f, 2e-5f, "left");
            orvo::testing::expectClose (out[1], m1, 1e-3f, 2e-5f, "right");
        }
    }
}

TEST (ReverbDattorro, WithoutDecayBothOutputsAreTheDiffusedInputAlone)
{
    // both halves add the same diffused input; only the tank's recirculation tells them apart
    for (float decay : { 0.0f, 0.5f })
    {
        // A new reverb for each decay, so no tail from the first run reaches the second.
        project::_reverbDattorro reverb;
        reverb.init (48000);
        FaustControls controls (reverb);
        controls.set ("decayrate", decay);

        // Different levels and seeds on the two sides show that the input is summed to mono; 20000
        // samples leave time for the tank's first return.
        const auto left = orvo::testing::noiseBursts (20000, 53, 0.5f), right = orvo::testing::noiseBursts (20000, 54, 0.1f);
        const auto out = renderFaust (reverb, { left, right }, 256);

        // With decay 0 each half adds 0 to the same t, so the outputs match bit for bit. The other
        // branch shows that the match comes from the decay and is not there at every setting.
        if (decay == 0.0f)
            EXPECT_EQ (out[0], out[1]);
        else
            EXPECT_NE (out[0], out[1]);
    }
}

} // namespace reverb_dattorro_tests
