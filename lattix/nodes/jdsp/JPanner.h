/*
 * Pans a stereo pair in place with one JUCE panner per voice. Blocks and single frames both reach
 * the panner as a two-channel AudioBlock laid over the caller's own samples, so no audio is
 * copied. Parameter callbacks limit their value first and then pass it to the panners through one
 * helper, whose reach depends on whether prepare has run.
 */
#pragma once

#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/PropertyHelpers.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/voices/VoiceData.h"

#include <juce_dsp/juce_dsp.h>

namespace lattix::jdsp
{

/** JUCE's stereo panner per voice: "Pan" -1..1 and one of seven panning rules. It works only
    on two channels; other channel counts pass unchanged.
*/
template <int NV>
struct jpanner
{
    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;

    static juce::Identifier getStaticId()       { return "jpanner"; }
    static juce::String getDescription()        { return {}; }

    void prepare (PrepareSpecs specs)
    {
        // The voice handler has to be in place before the flag is set, because the flag makes
        // parameter changes loop over the voices.
        objects.prepare (specs.voiceIndex);
        prepared = true;

        for (auto& p : objects.getAll())
            p.prepare ({ specs.sampleRate > 0.0 ? specs.sampleRate : 44100.0, (juce::uint32) juce::jmax (1, specs.blockSize), 2 });
    }

    void reset() noexcept
    {
        for (auto& p : objects)
            p.reset();
    }

    void process (BlockData& d) noexcept
    {
        if (d.numChannels < 2)
            return;

        // Wraps the first two channels only: in a wider block, channel 2 and up keep their
        // samples.
        juce::dsp::AudioBlock<float> block (d.channels, 2, 0, (size_t) d.numSamples);
        objects.get().process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    void processMonoFrame (float&) noexcept {}

    void processStereoFrame (float& l, float& r) noexcept
    {
        // A block of length 1 over the two references, so each frame moves the panner's gain
        // smoothing on by one sample, as a longer block does per sample.
        float* channels[2] = { &l, &r };
        juce::dsp::AudioBlock<float> block (channels, 2, 0, 1);
        objects.get().process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    void handleOrvoEvent (orvo::OrvoEvent&) noexcept    {}
    bool handleModulation (double&) noexcept            { return false; }

    void setPan (double value) noexcept
    {
        // NaN and infinity become the centre, while a finite 1.5 becomes 1.
        const auto pan = std::isfinite (value) ? (float) juce::jlimit (-1.0, 1.0, value) : 0.0f;
        forEachPanner ([pan] (auto& p) { p.setPan (pan); });
    }

    void setRule (double value) noexcept
    {
        // The clamp keeps the cast within the seven enum values: 9 becomes 6.
        const auto rule = (juce::dsp::PannerRule) juce::jlimit (0, 6, PropertyHelpers::toIntClamped (value, 1));
        forEachPanner ([rule] (auto& p) { p.setRule (rule); });
    }

    void createParameters (parameter::data::List& list)
    {
        parameter::data pan ("Pan", ParameterRange (-1.0, 1.0), 0.0);
        pan.callback = parameter::ParameterCallback::forMember<jpanner, &jpanner::setPan> (this);

        parameter::data rule ("Rule", ParameterRange (0.0, 6.0, 1.0), 1.0);
        rule.callback = parameter::ParameterCallback::forMember<jpanner, &jpanner::setRule> (this);
        // The names follow the order of juce::dsp::PannerRule, as the chosen index is cast
        // straight to it.
        rule.valueNames = { "Linear", "Balanced", "Sine3dB", "Sine4.5dB", "Sine6dB", "Sqrt3dB", "Sqrt4p5dB" };

        list.add (pan);
        list.add (rule);
    }

    VoiceData<juce::dsp::Panner<float>, NV> objects;

private:
    template <typename F>
    void forEachPanner (F&& f) noexcept
    {
        // before a prepare there is no voice handler: only the first panner is set
        if (! prepared)
        {
            f (objects.getFirst());
            return;
        }

        for (auto& p : objects)
            f (p);
    }

    bool prepared = false;
};

} // namespace lattix::jdsp
