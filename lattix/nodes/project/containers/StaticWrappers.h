#pragma once

#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "lattix/core/Error.h"
#include "lattix/core/VoiceIndexHandler.h"
#include "lattix/nodes/project/containers/StaticMembers.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

namespace lattix::wrap
{

/** Runs T over chunks of at most N samples (of 1 when prepared for frames). The events of a
    chunk go with it, their timestamps moved to the chunk's start for the call.
*/
template <int N, typename T>
struct fix_block
{
    void initialise (NodeBase* n)                   { container::members::initialise (obj, n); }

    void prepare (PrepareSpecs specs)
    {
        specs.blockSize = specs.blockSize == 1 ? 1 : N;
        obj.prepare (specs);
    }

    void reset() noexcept                           { container::members::reset (obj); }
    void handleOrvoEvent (orvo::OrvoEvent& e) noexcept  { container::members::handleOrvoEvent (obj, e); }
    void processStereoFrame (float& l, float& r) noexcept  { container::members::processStereoFrame (obj, l, r); }
    void processMonoFrame (float& s) noexcept       { container::members::processMonoFrame (obj, s); }

    void process (BlockData& d) noexcept
    {
        float* pointers[BlockData::maxChannels];
        int firstEvent = 0;

        for (int offset = 0; offset < d.numSamples; offset += N)
        {
            const auto length = juce::jmin (N, d.numSamples - offset);
            auto chunk = d.withOffset (pointers, offset, length);

            auto lastEvent = firstEvent;

            while (lastEvent < d.numEvents && d.events[lastEvent].getTimeStamp() < offset + length)
                ++lastEvent;

            chunk.events = d.events != nullptr ? d.events + firstEvent : nullptr;
            chunk.numEvents = lastEvent - firstEvent;

            for (int i = firstEvent; i < lastEvent; ++i)
                d.events[i].addToTimeStamp (-offset);

            obj.process (chunk);

            for (int i = firstEvent; i < lastEvent; ++i)
                d.events[i].addToTimeStamp (offset);

            firstEvent = lastEvent;
        }
    }

    T obj;
};

/** Runs a control chain T once per block on its own one-channel buffer of an eighth of the
    block, at an eighth of the sample rate; the audio is left alone. The samples a block leaves
    over (its length modulo 8) count towards the next block, so that every block length keeps
    the rate, and a block that completes no control step leaves T alone. Prepared for frames
    it runs T on one sample of its own per frame or per sample of a block, at the full rate.
*/
template <typename T>
struct control_rate
{
    static constexpr int factor = 8;

    void initialise (NodeBase* n)                   { container::members::initialise (obj, n); }

    void prepare (PrepareSpecs specs)
    {
        specs.numChannels = 1;
        divided = specs.blockSize != 1;

        if (divided)
        {
            // rounded up: with the samples left over, a full block can make one step more
            specs.blockSize = juce::jmax (1, (specs.blockSize + factor - 1) / factor);
            specs.sampleRate *= 1.0 / (double) factor;
        }

        if ((int) buffer.size() < specs.blockSize)
            buffer.resize ((size_t) specs.blockSize, 0.0f);

        leftOver = 0;
        obj.prepare (specs);
    }

    void reset() noexcept                           { container::members::reset (obj); }
    void handleOrvoEvent (orvo::OrvoEvent& e) noexcept  { container::members::handleOrvoEvent (obj, e); }

    void process (BlockData& d) noexcept
    {
        if (! divided)
        {
            for (int i = 0; i < d.numSamples; ++i)
                runSteps (1);

            return;
        }

        const auto total = leftOver + juce::jmax (0, d.numSamples);
        const auto n = juce::jmin ((int) buffer.size(), total / factor);
        leftOver = juce::jmin (factor - 1, total - n * factor);

        if (n > 0)
            runSteps (n);
    }

    void processStereoFrame (float&, float&) noexcept
    {
        float s = 0.0f;
        float* channels[1] = { &s };
        BlockData b;
        b.channels = channels;
        b.numChannels = 1;
        b.numSamples = 1;
        obj.process (b);
    }

    T obj;

private:
    void runSteps (int n) noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);

        float* channels[1] = { buffer.data() };
        BlockData b;
        b.channels = channels;
        b.numChannels = 1;
        b.numSamples = n;
        obj.process (b);
    }

    std::vector<float> buffer;
    int leftOver = 0;
    bool divided = false;
};

/** Runs T at F times the sample rate through JUCE's half-band polyphase oversampler. Prepare
    holds the wrapper's lock for writing, a block or a reset takes a read count; a block that
    does not fit what was prepared passes unprocessed. Frames pass untouched. Monophonic only.
*/
template <int F, typename T>
struct oversample
{
    static_assert (F == 2 || F == 4 || F == 8 || F == 16);

    void initialise (NodeBase* n)                   { container::members::initialise (obj, n); }

    void prepare (PrepareSpecs specs)
    {
        orvo::SpinReadWriteLock::ScopedWriteLock sl (lock);

        if (specs.voiceIndex != nullptr && specs.voiceIndex->isEnabled())
            Error::throwError (Error::IllegalPolyphony);

        preparedSpecs = specs;

        auto inner = specs;
        inner.sampleRate *= (double) F;
        inner.blockSize *= F;
        obj.prepare (inner);

        if (specs.blockSize != 0)
        {
            // the lighter filters, with a fractional latency: not JUCE's maximum-quality default
            oversampler = std::make_unique<juce::dsp::Oversampling<float>> ((size_t) specs.numChannels, (size_t) numStages(),
                                                                          juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                                          false, false);
            oversampler->initProcessing ((size_t) juce::jmax (1, specs.blockSize));
        }
    }

    void reset() noexcept
    {
        const auto counted = lock.enterRead();

        if (oversampler != nullptr)
            oversampler->reset();

        container::members::reset (obj);

        if (counted)
            lock.exitRead();
    }

    void handleOrvoEvent (orvo::OrvoEvent& e) noexcept  { container::members::handleOrvoEvent (obj, e); }
    void processStereoFrame (float&, float&) noexcept {}

    void process (BlockData& d) noexcept
    {
        orvo::SpinReadWriteLock::ScopedReadLock sl (lock);

        if (oversampler == nullptr || d.numSamples <= 0 || d.numChannels != (int) oversampler->numChannels
            || d.numSamples > preparedSpecs.blockSize)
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

    /** The samples the oversampler delays the signal by, at the outer rate. */
    float getLatencyInSamples() const noexcept      { return oversampler != nullptr ? oversampler->getLatencyInSamples() : 0.0f; }

    orvo::SpinReadWriteLock& getLock() noexcept     { return lock; }

    T obj;

private:
    static constexpr int numStages()                { return F == 2 ? 1 : F == 4 ? 2 : F == 8 ? 3 : 4; }

    orvo::SpinReadWriteLock lock;
    PrepareSpecs preparedSpecs;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
};

} // namespace lattix::wrap
