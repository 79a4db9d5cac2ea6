#pragma once

#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "lattix/core/VoiceIndexHandler.h"
#include "lattix/core/containers/BlockSizeHelpers.h"
#include "lattix/core/containers/FixedParameterList.h"

#include <juce_dsp/juce_dsp.h>

namespace lattix
{

/** oversample2x ... oversample16x (Factor 2 to 16) and "oversample" (Factor -1, the factor
    chosen by the "Oversampling" parameter): the children run at a multiple of the sample rate
    between JUCE's up- and down-sampling filters.

    A filter rebuild makes the new `juce::dsp::Oversampling` object outside the lock and swaps
    it in under the write side; the old one is freed afterwards, off the audio thread.
*/
template <int Factor>
class OversampleNode  : public SerialNode
{
public:
    OversampleNode (DspNetwork* n, const juce::ValueTree& d) : SerialNode (n, d) {}

    ~OversampleNode() override
    {
        orvo::SpinReadWriteLock::ScopedWriteLock sl (lock);
        oversampler.reset();
    }

    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id (Factor > 0 ? "oversample" + juce::String (Factor) + "x" : juce::String ("oversample"));
        return id;
    }

    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)
    {
        auto* c = new OversampleNode (n, d);
        c->initListeners (false);
        c->createFixedParameters();
        return c;
    }

    parameter::ParameterInfo::List createFixedParameterList() override
    {
        parameter::ParameterInfo::List list;

        // both rebuild the filters and prepare the children again under the holder's write lock
        if (Factor < 0)
            list.add (fixedParameterWithNames ("Oversampling", { "None", "2x", "4x", "8x", "16x" }, 1.0,
                                               parameter::ParameterCallback::forMember<OversampleNode, &OversampleNode::setOversamplingFactor> (this)
                                                   .appliedOnCallingThread()));

        list.add (fixedParameterWithNames ("FilterType", { "Polyphase", "FIR" }, 0.0,
                                           parameter::ParameterCallback::forMember<OversampleNode, &OversampleNode::setFilterType> (this)
                                               .appliedOnCallingThread()));
        return list;
    }

    /** An empty header: the oversampling containers show no tools there. */
    std::unique_ptr<juce::Component> createToolbarComponent() override
    {
        auto empty = std::make_unique<juce::Component>();
        empty->setSize (0, 0);
        return empty;
    }

    juce::String getNodeDescription() const override    { return "Processes the child nodes with a higher samplerate"; }
    bool hasFixedParameters() const override            { return true; }

    int getFactor() const noexcept                      { return factor.load(); }

    int getChildBlockSize() const override
    {
        checkValid();
        return isBypassed() ? containerSpecs.blockSize : containerSpecs.blockSize * getFactor();
    }

    double getChildSampleRate() const override
    {
        checkValid();
        return isBypassed() ? containerSpecs.sampleRate : containerSpecs.sampleRate * (double) getFactor();
    }

    void prepare (PrepareSpecs specs) override
    {
        checkNotFrameContext (specs);

        checkSampleRate (*this, specs.sampleRate);

        NodeBase::prepare (specs);
        preparedBypassed = isBypassed();
        prepareContainer (specs);

        if (! isBypassed())
        {
            if (specs.voiceIndex != nullptr && specs.voiceIndex->isEnabled())
                Error::throwError (Error::IllegalPolyphony);

            wrapperSpecs = specs;
            rebuildOversampler();
        }
    }

    void process (BlockData& d) override
    {
        blocksize::noteAudioThread();

        if (preparedBypassed)
        {
            obj.process (d);
            return;
        }

        orvo::SpinReadWriteLock::ScopedReadLock sl (lock);

        if (oversampler == nullptr || d.numSamples <= 0 || d.numChannels > BlockData::maxChannels
            || d.numChannels != (int) oversampler->numChannels || d.numSamples > wrapperSpecs.blockSize)
            return;

        juce::dsp::AudioBlock<const float> input (d.channels, (size_t) d.numChannels, (size_t) d.numSamples);
        auto up = oversampler->processSamplesUp (input);

        float* pointers[BlockData::maxChannels];

        for (int c = 0; c < d.numChannels; ++c)
            pointers[c] = up.getChannelPointer ((size_t) c);

        BlockData ud { pointers, d.events, (int) up.getNumSamples(), d.numEvents, d.numChannels };
        obj.process (ud);

        juce::dsp::AudioBlock<float> output (d.channels, (size_t) d.numChannels, (size_t) d.numSamples);
        oversampler->processSamplesDown (output);
    }

    void processFrame (FrameSamples&) override          {}
    void handleOrvoEvent (orvo::OrvoEvent& e) override  { obj.handleOrvoEvent (e); }

    void reset() override
    {
        {
            orvo::SpinReadWriteLock::ScopedReadLock sl (lock);

            if (oversampler != nullptr)
                oversampler->reset();
        }

        obj.reset();
    }

    void setBypassed (bool shouldBeBypassed) override
    {
        const bool changed = shouldBeBypassed != isBypassed();
        NodeBase::setBypassed (shouldBeBypassed);

        if (changed && containerSpecs.sampleRate > 0.0)
            blocksize::rePrepare (*this, lastSpecs);
    }

    bool bypassChangeReprepares() const noexcept override   { return true; }

    void setNumChannels (int numChannels) override
    {
        NodeBase::setNumChannels (numChannels);

        if (containerSpecs.sampleRate > 0.0)
            blocksize::rePrepare (*this, lastSpecs);
    }

    /** "Oversampling": 0 to 4 for the factors 1 to 16. */
    void setOversamplingFactor (double v)
    {
        const int newFactor = 1 << juce::jlimit (0, 4, juce::roundToInt (v));

        if (Factor < 0 && newFactor != factor.load())
        {
            factor.store (newFactor);
            applyFilterChange();
        }
    }

    /** "FilterType": 0 the polyphase IIR filter, 1 the equiripple FIR filter. */
    void setFilterType (double v)
    {
        const int newType = juce::jlimit (0, 1, juce::roundToInt (v));

        if (newType != filterType.load())
        {
            filterType.store (newType);
            applyFilterChange();
        }
    }

    /** The latency of the current filters in samples at the container's rate (0 without). */
    float getLatencyInSamples() const noexcept
    {
        return oversampler != nullptr ? oversampler->getLatencyInSamples() : 0.0f;
    }

private:
    /** Rebuilding allocates: on a thread that processes networks (host automation) the new
        factor or filter waits for the next preparation, and until then the children stay
        prepared for the filters that run. Elsewhere the container is prepared again under the
        holder's lock, which rebuilds the filters while no block runs.
    */
    void applyFilterChange()
    {
        if (! blocksize::mayPrepareOnThisThread())
            return;

        if (lastSpecs.sampleRate > 0.0 && lastSpecs.blockSize > 0 && lastSpecs.numChannels > 0)
            blocksize::rePrepare (*this, lastSpecs);
    }

    void rebuildOversampler()
    {
        if (wrapperSpecs.blockSize <= 0 || wrapperSpecs.numChannels <= 0)
            return;

        const auto type = filterType.load() == 0 ? juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR
                                                 : juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple;

        auto next = std::make_unique<juce::dsp::Oversampling<float>> ((size_t) wrapperSpecs.numChannels,
                                                                       (size_t) juce::roundToInt (std::log2 ((double) getFactor())),
                                                                       type, false, false);
        next->initProcessing ((size_t) wrapperSpecs.blockSize);

        {
            orvo::SpinReadWriteLock::ScopedWriteLock sl (lock);
            std::swap (next, oversampler);
        }
    }

    std::atomic<int> factor { Factor > 0 ? Factor : 2 };
    std::atomic<int> filterType { 0 };
    bool preparedBypassed = false;
    PrepareSpecs wrapperSpecs;
    orvo::SpinReadWriteLock lock;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
};

} // namespace lattix
