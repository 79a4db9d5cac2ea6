#pragma once

#include "lattix/core/ParameterHolder.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/parameter/ParameterData.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace lattix::fx
{

/** JUCE's reverb as a node that outputs the reverberated signal only (dry level 0), with
    damping, width and room size. One or two channels; others pass unchanged. Audio thread.
*/
struct reverb  : public OrvoDspBase
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;

    static juce::Identifier getStaticId()       { return "reverb"; }
    static juce::String getDescription()        { return "The default JUCE reverb implementation"; }

    reverb();

    void prepare (PrepareSpecs specs)           { if (specs.sampleRate > 0.0) r.setSampleRate (specs.sampleRate); }
    void reset() noexcept                       { r.reset(); quiet = {}; }
    void process (BlockData& d) noexcept;
    void processMonoFrame (float& s) noexcept;
    void processStereoFrame (float& l, float& rr) noexcept;
    void handleOrvoEvent (orvo::OrvoEvent&) noexcept        {}
    bool handleModulation (double&) noexcept                { return false; }

    void createParameters (parameter::data::List& list) override;

    /** Each limited to 0..1. */
    void setDamping (double v) noexcept;
    void setWidth (double v) noexcept;
    void setSize (double v) noexcept;

    juce::Reverb r;

private:
    /** JUCE's reverb rounds its comb states to the resolution of 0.1, which at a large size
        keeps a tail near -100 dB circling for ever. After a stretch of silent input whose
        output stayed below that level the reverb is cleared, so silence in ends in silence.
    */
    struct QuietWatch
    {
        static constexpr int stretch = 4096;
        static constexpr float threshold = 1.0e-5f;

        int samples = 0;
        bool silentIn = true;
        float peakOut = 0.0f;
    };

    void watch (bool silentIn, float peakOut, int numSamples) noexcept;

    QuietWatch quiet;
};

} // namespace lattix::fx
