/*
 * Turns incoming samples into a smoothed level and hands it on as modulation, to a display and, if
 * asked, over the audio itself. Block and frame entry points run a step function on the current
 * voice's follower, and each step ends by storing the envelope and raising modChanged. A later
 * handleModulation call picks these up, clears the flag and writes the display. Attack and release
 * times are kept beside the followers so that a reset can rebuild them.
 */
#pragma once

#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/modules/dsp/EnvelopeFollowerCore.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/data/display_buffer_base.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/core/ModulationPlot.h"
#include "lattix/nodes/voices/VoiceData.h"

namespace lattix::dynamics
{

/** Follows the level of its signal (the larger magnitude of one or two channels) with the
    engine's attack/release follower, one per voice in the 256-voice form, and reports the
    envelope as modulation and into its display buffer. With "ProcessSignal" on, every channel
    becomes the envelope. Blocks of other than 1 or 2 channels pass and leave the follower as
    it was. Audio-thread code neither allocates nor locks.
*/
template <int NV>
struct envelope_follower  : public data::display_buffer_base<1>
{
    // the per-voice followers serve polyphonic networks without making the type polyphonic
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = true;
    static constexpr int numDisplayBuffers = 1;

    static juce::Identifier getStaticId()       { return "envelope_follower"; }
    static juce::String getDescription()        { return {}; }

    // Starts with the same 20 and 50 ms as attackMs and releaseMs, so a fresh follower agrees with
    // the stored times before any setter runs.
    struct Follower  : public orvo::EnvelopeFollowerCore
    {
        Follower() noexcept : orvo::EnvelopeFollowerCore (20.0f, 50.0f) {}
    };

    void prepare (PrepareSpecs specs) override
    {
        display_buffer_base<1>::prepare (specs);
        sampleRate = specs.sampleRate;
        followers.prepare (specs.voiceIndex);

        for (auto& f : followers)
            f.setSampleRate (specs.sampleRate);
    }

    /** A modulation plot: one channel, whatever the network's channel count. */
    void initialiseRingBuffer (orvo::SimpleRingBuffer::Ptr b) override
    {
        lattix::core::registerModulationPlotProperties();
        display_buffer_base<1>::initialiseRingBuffer (b);
    }

    void reset() noexcept
    {
        for (auto& f : followers)
        {
            // back to 0: a step from a level of 0 with an instant coefficient
            f = Follower();
            // The new follower knows only its constructor's times, so the current ones are put
            // back, and the rate too once prepare() has supplied one.
            f.setAttack (attackMs);
            f.setRelease (releaseMs);

            if (sampleRate > 0.0)
                f.setSampleRate (sampleRate);
        }
    }

    void handleOrvoEvent (orvo::OrvoEvent&) noexcept    {}

    // Returns true once after new samples were followed and leaves v alone otherwise. The display
    // is written on every call, so a call with nothing new passes a count of 0.
    bool handleModulation (double& v) noexcept
    {
        writeDisplayValue ((double) modValue, displayCount);

        displayCount = 0;

        if (! modChanged)
            return false;

        modChanged = false;
        v = (double) modValue;
        return true;
    }

    void process (BlockData& d) noexcept
    {
        if (d.numChannels != 1 && d.numChannels != 2)
            return;

        auto& f = followers.get();

        if (d.numChannels == 1)
            for (int i = 0; i < d.numSamples; ++i)
                stepMono (f, d.channels[0][i]);
        else
            for (int i = 0; i < d.numSamples; ++i)
                stepStereo (f, d.channels[0][i], d.channels[1][i]);

        // The display gets one value for the whole block, its last envelope, lasting numSamples
        // samples.
        displayCount = d.numSamples;
    }

    void processMonoFrame (float& s) noexcept               { stepMono (followers.get(), s); displayCount = 1; }
    void processStereoFrame (float& l, float& r) noexcept   { stepStereo (followers.get(), l, r); displayCount = 1; }

    void setAttack (double ms) noexcept
    {
        // Negative, NaN and infinite times become 0; without the finite check an infinity would
        // pass jmax. The result is stored as well as applied, for reset() to use.
        attackMs = std::isfinite (ms) ? (float) juce::jmax (0.0, ms) : 0.0f;

        for (auto& f : followers)
            f.setAttack (attackMs);
    }

    void setRelease (double ms) noexcept
    {
        releaseMs = std::isfinite (ms) ? (float) juce::jmax (0.0, ms) : 0.0f;

        for (auto& f : followers)
            f.setRelease (releaseMs);
    }

    void setProcessSignal (double v) noexcept   { processSignal = v > 0.5; }

    void createParameters (parameter::data::List& list)
    {
        using Self = envelope_follower;

        parameter::data attack ("Attack", ParameterRange (0.0, 1000.0, 0.1, skewForCentre (0.0, 1000.0, 50.0)), 20.0);
        attack.callback = parameter::ParameterCallback::forMember<Self, &Self::setAttack> (this);
        attack.converter = "Time";
        list.add (attack);

        parameter::data release ("Release", ParameterRange (0.0, 1000.0, 0.1, skewForCentre (0.0, 1000.0, 50.0)), 20.0);
        release.callback = parameter::ParameterCallback::forMember<Self, &Self::setRelease> (this);
        release.converter = "Time";
        list.add (release);

        parameter::data process ("ProcessSignal", ParameterRange (0.0, 1.0, 1.0), 0.0);
        process.callback = parameter::ParameterCallback::forMember<Self, &Self::setProcessSignal> (this);
        process.valueNames = { "Off", "On" };
        list.add (process);
    }

    float getModValue() const noexcept          { return modValue; }

private:
    static double skewForCentre (double start, double end, double centre) noexcept
    {
        // Solves p to the power skew = 0.5, where p is the centre's place in the range: for 50 in
        // 0 to 1000, p is 0.05 and the skew about 0.231. The centre must lie strictly between
        // start and end.
        return (double) (float) (std::log (0.5) / std::log ((centre - start) / (end - start)));
    }

    void stepMono (Follower& f, float& x) noexcept
    {
        const auto env = (float) f.process ((double) std::abs (x));

        if (processSignal)
            x = env;

        report (env);
    }

    void stepStereo (Follower& f, float& l, float& r) noexcept
    {
        // Both channels share one detector: l = -0.8 and r = 0.3 feed it 0.8.
        const auto env = (float) f.process ((double) juce::jmax (std::abs (l), std::abs (r)));

        if (processSignal)
            l = r = env;

        report (env);
    }

    // The flag marks a processed sample, not a different value, so a steady envelope still counts
    // as new modulation.
    void report (float env) noexcept
    {
        modValue = env;
        modChanged = true;
    }

    VoiceData<Follower, NV> followers;
    double sampleRate = 0.0;
    float attackMs = 20.0f, releaseMs = 50.0f;
    bool modChanged = false;
    float modValue = 0.0f;
    int displayCount = 0;
    bool processSignal = false;
};

} // namespace lattix::dynamics
