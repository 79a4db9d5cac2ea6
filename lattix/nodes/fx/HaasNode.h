/*
 * Delays one side of a stereo signal against the other, using a left and a right delay line for
 * each voice. The position is one value for the whole node; applyPosition turns it into two delay
 * times and writes them to the lines. Processing then just runs the current voice's lines in
 * place. prepare must come before audio, since it gives the lines their sample rate and applies
 * the stored position again.
 */
#pragma once

#include "engine/modules/dsp/DelayLine.h"
#include "lattix/core/ParameterHolder.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/control/ControlNodeBases.h"
#include "lattix/nodes/voices/VoiceData.h"

#include <cmath>

namespace lattix::fx
{

/** Places a stereo signal by delaying one side up to 20 ms: a positive "Position" delays the
    left channel, a negative one the right. The delays change at once (no crossfade). With
    fewer than two channels the signal passes. Audio-thread code neither allocates nor locks.
*/
template <int NV>
struct haas  : public OrvoDspBase,
              public polyphonic_base
{
    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;

    using Line = orvo::DelayLine<2048>;

    static juce::Identifier getStaticId()       { return "haas"; }
    static juce::String getDescription()        { return "A Haas effect (simulate stereo position using delay)"; }

    struct Lines
    {
        Line left, right;
    };

    haas() : polyphonic_base (getStaticId()) {}

    void prepare (PrepareSpecs specs) noexcept
    {
        lines.prepare (specs.voiceIndex);

        for (auto& v : lines.getAll())
        {
            for (auto* l : { &v.left, &v.right })
            {
                // Without a valid rate the line keeps the one it has.
                if (specs.sampleRate > 0.0)
                    l->setSampleRate (specs.sampleRate);

                // A fade length of 0 is what makes a new delay time take effect at once.
                l->setFadeLength (0);
            }
        }

        // This comes after the sample rate is set because the delay is given in seconds and must
        // be turned into samples. It covers all voices, so a position set earlier reaches each of
        // them.
        applyPosition (true);
    }

    void reset() noexcept
    {
        for (auto& v : lines)
        {
            v.left.clear();
            v.right.clear();
        }
    }

    void process (BlockData& d) noexcept
    {
        // Channels beyond the second are left untouched.
        if (d.numChannels < 2)
            return;

        auto& v = lines.get();
        v.left.processBlock (d.channels[0], d.numSamples);
        v.right.processBlock (d.channels[1], d.numSamples);
    }

    void processMonoFrame (float&) noexcept     {}

    void processStereoFrame (float& l, float& r) noexcept
    {
        auto& v = lines.get();
        l = v.left.getDelayedValue (l);
        r = v.right.getDelayedValue (r);
    }

    void handleOrvoEvent (orvo::OrvoEvent&) noexcept   {}
    bool handleModulation (double&) noexcept            { return false; }

    void setPosition (double v) noexcept
    {
        if (std::isnan (v))
            return;

        position = juce::jlimit (-1.0, 1.0, v);
        applyPosition (false);
    }

    void createParameters (parameter::data::List& list) override
    {
        parameter::data p ("Position", { -1.0, 1.0, 0.1 }, 0.0);
        p.callback = parameter::ParameterCallback::forMember<haas, &haas::setPosition> (this);
        list.add (std::move (p));
    }

    VoiceData<Lines, NV> lines;
    double position = 0.0;

private:
    void applyPosition (bool allVoices) noexcept
    {
        // A position of 0.5 gives 0.01 s, which is 480 samples at 48 kHz, on the left line. At 192
        // kHz the full 20 ms would be 3840 samples, so the line's cap shortens it to 2047, about
        // 10.7 ms.
        const auto seconds = std::abs (position) * 0.02;

        const auto apply = [&] (Lines& v)
        {
            // DelayLine truncates and caps at 2047 samples
            v.left.setDelayTimeSeconds (position > 0.0 ? seconds : 0.0);
            // Both tests are strict, so position 0 leaves both sides undelayed, and at no position
            // are both delayed.
            v.right.setDelayTimeSeconds (position < 0.0 ? seconds : 0.0);
        };

        if (allVoices)
            for (auto& v : lines.getAll())
                apply (v);
        else
            for (auto& v : lines)
                apply (v);
    }
};

} // namespace lattix::fx
