#pragma once

#include "engine/sampler/stretch/timestretch_holder.h"
#include "lattix/core/ParameterHolder.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/control/ControlNodeBases.h"
#include "lattix/nodes/voices/VoiceData.h"

#include <cmath>
#include <memory>
#include <vector>

namespace lattix::fx
{

/** Shifts the pitch of channels 0 and 1 by "FreqRatio" without changing the length: each block
    is resampled by the ratio, then time-stretched back to the block's length. Audio-thread code
    neither allocates nor locks (the stretcher only try-locks); the scratch buffer grows at
    prepare only.
*/
template <int NV>
struct pitch_shift  : public OrvoDspBase,
                     public polyphonic_base
{
    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;

    static juce::Identifier getStaticId()       { return "pitch_shift"; }
    static juce::String getDescription()        { return "A pitch shifting node using the signalsmith timestretcher"; }

    struct Voice
    {
        Voice() : stretcher (std::make_unique<orvo::timestretch_holder> (false)) {}

        double ratio = 1.0;
        double position = 0.0;
        float lastSample[2] {};
        std::unique_ptr<orvo::timestretch_holder> stretcher;
    };

    pitch_shift() : polyphonic_base (getStaticId()) {}

    /** Not on the audio thread: the stretchers are made and configured here. */
    void prepare (PrepareSpecs specs)
    {
        lastSpecs = specs;
        voices.prepare (specs.voiceIndex);

        // two channels of a block resampled at the smallest ratio, whatever the prepared channel count
        const auto needed = (size_t) (2 * juce::jmax (0, 4 * specs.blockSize + 2));

        if (scratch.size() < needed)
            scratch.resize (needed, 0.0f);

        for (auto& v : voices.getAll())
        {
            v.stretcher->setEnabled (true);
            v.stretcher->configure (juce::jlimit (1, 2, specs.numChannels), specs.sampleRate);
            v.ratio = 1.0;
        }

        if (ratio != 0.0)
            applyRatio (ratio, true);

        reset();
    }

    void reset() noexcept
    {
        for (auto& v : voices)
        {
            v.stretcher->reset (false);
            v.position = 0.0;
            v.lastSample[0] = v.lastSample[1] = 0.0f;
        }
    }

    void process (BlockData& d) noexcept
    {
        const auto numChannels = juce::jmin (2, d.numChannels);
        const auto n = d.numSamples;

        if (! isPrepared() || numChannels < 1 || n < 1)
            return;

        auto& v = voices.get();
        const auto perChannel = (int) scratch.size() / 2;

        // the points at position, position + ratio ... that fall in this block (none when a high
        // ratio steps over a short block); more than the scratch holds are not made (a block
        // longer than prepared)
        const auto count = juce::jlimit (0, perChannel, (int) std::ceil (((double) n - v.position) / v.ratio));
        double s = v.position;

        const float* resampled[2] = { scratch.data(), scratch.data() + count };

        for (int c = 0; c < numChannels; ++c)
        {
            s = resample (d.channels[c], n, v.lastSample[c], v.position, v.ratio, scratch.data() + c * count, count);
            v.lastSample[c] = d.channels[c][n - 1];
        }

        // one sample that is not a number or infinite would stay in the stretcher's history and
        // silence the voice until it is reset
        for (int i = 0; i < numChannels * count; ++i)
            if (! std::isfinite (scratch[(size_t) i]))
                scratch[(size_t) i] = 0.0f;

        for (int c = 0; c < numChannels; ++c)
            if (! std::isfinite (v.lastSample[c]))
                v.lastSample[c] = 0.0f;

        v.stretcher->process (resampled, count, d.channels, n);
        // where the next point falls in the next block
        v.position = juce::jmax (0.0, s - (double) n);
    }

    void processMonoFrame (float&) noexcept                 {}
    void processStereoFrame (float&, float&) noexcept      {}
    void handleOrvoEvent (orvo::OrvoEvent&) noexcept        {}
    bool handleModulation (double&) noexcept                { return false; }

    /** Limited to 0.25 ... 4; 0 and values that are not numbers are ignored. Remembered for the
        next prepare, applied to the voices once prepared.
    */
    void setFreqRatio (double value) noexcept
    {
        if (value == 0.0 || std::isnan (value))
            return;

        ratio = juce::jlimit (0.25, 4.0, value);

        if (isPrepared())
            applyRatio (ratio, false);
    }

    void createParameters (parameter::data::List& list) override
    {
        // 1 in the middle of the knob
        const auto skew = std::log (0.5) / std::log ((1.0 - 0.25) / (4.0 - 0.25));
        parameter::data p ("FreqRatio", { 0.25, 4.0, 0.0, skew }, 1.0);
        p.callback = parameter::ParameterCallback::forMember<pitch_shift, &pitch_shift::setFreqRatio> (this);
        list.add (std::move (p));
    }

    /** Linear interpolation of the block at position + i * ratio for i below count, each point
        between the sample before and the one at it (x[-1] is the previous block's last sample).
        Returns the position after the last point.
    */
    static double resample (const float* x, int n, float lastSample, double position, double ratio, float* out, int count) noexcept
    {
        auto s = position;

        for (int i = 0; i < count; ++i)
        {
            s = position + i * ratio;
            const auto k = (int) s;

            // a position past the block (a fraction carried in) holds its last sample
            if (k >= n)
            {
                out[i] = x[n - 1];
                continue;
            }

            const auto w = (float) (s - (double) k);
            const auto before = k > 0 ? x[k - 1] : lastSample;
            out[i] = w * x[k] + (1.0f - w) * before;
        }

        return position + count * ratio;
    }

    bool isPrepared() const noexcept
    {
        return ! scratch.empty() && lastSpecs.numChannels > 0 && lastSpecs.sampleRate > 0.0 && lastSpecs.blockSize > 0;
    }

    VoiceData<Voice, NV> voices;
    double ratio = 1.0;

private:
    void applyRatio (double r, bool allVoices) noexcept
    {
        if (allVoices)
            for (auto& v : voices.getAll())
                v.ratio = r;
        else
            for (auto& v : voices)
                v.ratio = r;
    }

    PrepareSpecs lastSpecs;
    std::vector<float> scratch;
};

} // namespace lattix::fx
