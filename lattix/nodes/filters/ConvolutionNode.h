#pragma once

#include "engine/modules/dsp/ConvolutionEffectBase.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/parameter/ParameterData.h"

namespace lattix::filters
{

/** The engine's convolution reverb as a node: the impulse is the audio file of the node's one
    data slot, with a gate, a predelay, damping, a high cut and the switch that moves the tail
    blocks to the effect's background thread.

    Blocks only: it can't be prepared inside a frame container. One or two channels.
*/
struct convolution  : public orvo::ConvolutionEffectBase
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;
    static constexpr int numAudioFiles = 1;

    static juce::Identifier getStaticId()       { return "convolution"; }
    static juce::String getDescription()        { return "A convolution reverb node"; }

    convolution();
    ~convolution() override;

    /** Throws the illegal frame call error for a block size of 1. */
    void prepare (PrepareSpecs specs);
    void reset() noexcept                                   { ConvolutionEffectBase::reset(); }
    void process (BlockData& d) noexcept                    { processBlock (d.channels, d.numChannels, d.numSamples); }
    void processMonoFrame (float&) noexcept                 {}
    void processStereoFrame (float&, float&) noexcept       {}
    void handleOrvoEvent (orvo::OrvoEvent&) noexcept        {}
    bool handleModulation (double&) noexcept                { return false; }

    void createParameters (parameter::data::List& list);

    /** Binds the audio file slot; an audio file with samples becomes the impulse at once when
        the node is prepared. The file refuses sample maps and SFZ sets as impulses.
    */
    void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* d, int index);

    orvo::MultiChannelAudioBuffer& getImpulseBufferBase() override;
    const orvo::MultiChannelAudioBuffer& getImpulseBufferBase() const override;

    //==============================================================================
    /** On at 0.5 and above: the wet path fades in or out. */
    void setGate (double v);

    /** Milliseconds, both channels; an unchanged value changes nothing. */
    void setPredelay (double v);

    /** Decibels of the impulse's end gain (-100 and below: silence); a change rebuilds the impulse. */
    void setDamping (double v);

    /** Hz; a change rebuilds the impulse. */
    void setHighCut (double v);

    /** On above 0.5: the tails are computed on the background thread (never while rendering offline). */
    void setMultithread (double v);

    const kurn::ExternalData& getExternalData() const noexcept     { return externalData; }

private:
    kurn::ExternalData externalData;
    orvo::MultiChannelAudioBuffer::Ptr boundFile;
    orvo::MultiChannelAudioBuffer::Ptr emptyFile { new orvo::MultiChannelAudioBuffer() };
};

} // namespace lattix::filters
