#pragma once

#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/foundation/runtime_target/NodeTraitRegistry.h"
#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/modules/stretch/DllBoundaryTempoSyncer.h"
#include "engine/modules/stretch/stretch_player.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "engine/sampler/stretch/timestretch_holder.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/VoiceIndexHandler.h"
#include "lattix/core/parameter/ParameterData.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace lattix::core
{

/** "stretch_player": loops the whole audio file of its slot, through the time stretcher
    ("Enable") at "TimeRatio" and "Pitch", or by plain resampling, and with "ClockSync" follows
    the host's tempo and transport: the file counts as a power-of-two number of quarter notes
    at the host tempo that held when it arrived.

    The engine's stretch_player template is the tempo part of the sampler's players; this node
    takes its 1-voice tempo syncer for the host's side and registers it with the network's
    tempo syncer at its first prepare. The node can't be that class itself: the sampler's
    players need the syncer in the engine, which sits below the node graph and its types
    (specs, voice handler, parameter lists), so the node keeps a name of its own.

    Two-channel blocks only. The audio thread tries the file's read lock once and passes the
    block while another thread writes the file; the buffers are made at prepare and when a
    file arrives, never while rendering.
*/
struct stretch_player_node
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = true;
    static constexpr bool isNormalisedModulation = false;
    static constexpr bool hasTail = false;
    static constexpr int numAudioFiles = 1;

    /** How far a restart from the host transport moves the play position ahead. */
    static constexpr int restartOffset = 4096;

    using Syncer = stretch_player<1>::tempo_syncer;

    static juce::Identifier getStaticId()       { return "stretch_player"; }
    static juce::String getDescription()        { return "A buffer player with timestretching"; }

    stretch_player_node()
    {
        NodeTraitRegistry::addNodeToTrait (getStaticId(), "IsPolyphonic");
        NodeTraitRegistry::addNodeToTrait (getStaticId(), "IsProcessingOrvoEvent");
        stretcher.setEnabled (true);
    }

    ~stretch_player_node()
    {
        if (tempoSyncer != nullptr)
            tempoSyncer->deregisterItem (&syncer);
    }

    //==============================================================================
    void prepare (PrepareSpecs specs)
    {
        // a load hands the file over again on its own thread, under the file's write lock, and
        // sizes the same buffers for its rate: a prepare keeps out of it
        if (auto* obj = handedObject.load (std::memory_order_acquire))
        {
            const orvo::SpinReadWriteLock::ScopedWriteLock sl (obj->getDataLock());
            applySpecs (specs);
        }
        else
        {
            applySpecs (specs);
        }

        if (tempoSyncer == nullptr && specs.voiceIndex != nullptr && specs.voiceIndex->getTempoSyncer() != nullptr)
        {
            tempoSyncer = specs.voiceIndex->getTempoSyncer();
            tempoSyncer->registerItem (&syncer);
        }
    }

    void reset() noexcept
    {
        stretcher.reset (false);
        playPosition = 0.0;
        carry = 0.0;
    }

    void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* d, int)
    {
        if (t != kurn::ExternalData::DataType::AudioFile)
            return;

        // the player loops one whole file: a sample set chosen in its slot would never play
        if (auto* file = dynamic_cast<orvo::MultiChannelAudioBuffer*> (d))
            file->setDisabledXYZProviders ({ "SampleMap", "SFZ" });

        externalData = d != nullptr ? kurn::ExternalData (d) : kurn::ExternalData();

        if (externalData.numSamples > 0 && externalData.numChannels > 0 && externalData.data != nullptr && ! externalData.isXYZ)
        {
            externalData.referBlockTo (left, 0);
            externalData.referBlockTo (right, 1);
            configureStretcher();
            updateRateRatio();
            deriveFileTempo();
        }
        else
        {
            left = {};
            right = {};
        }

        stretcher.reset();
        playPosition = 0.0;
        carry = 0.0;

        // last: the render finds the record under the lock of the object it reads here
        handedObject.store (externalData.obj, std::memory_order_release);
    }

    void handleOrvoEvent (orvo::OrvoEvent&) noexcept {}
    bool handleModulation (double&) noexcept    { return false; }
    void processMonoFrame (float&) noexcept {}
    void processStereoFrame (float&, float&) noexcept {}

    //==============================================================================
    /** Audio thread. */
    void process (BlockData& d) noexcept
    {
        // the record is rewritten under the object's write lock while the render goes on: it is
        // read only under the read lock of the object it was taken from
        auto* obj = handedObject.load (std::memory_order_acquire);

        if (d.numChannels != 2 || d.numSamples <= 0 || obj == nullptr)
            return;

        auto& lock = obj->getDataLock();
        orvo::SpinReadWriteLock::ScopedTryReadLock sl (lock);

        // a file being written passes the block instead of waiting on the audio thread
        if (! sl.isHeld() && lock.isEnabled() && ! lock.isWriteLockedByCurrentThread())
            return;

        // what setters left while a load held the file
        if (pitchPending.load (std::memory_order_relaxed) && pitchPending.exchange (false, std::memory_order_acquire))
            applyPitch();

        if (startPending.load (std::memory_order_relaxed) && startPending.exchange (false, std::memory_order_acquire) && playing)
            start();

        if (left.size <= 0 || ! isRecordCurrent())
            return;

        const auto fileLength = (double) left.size;
        bool restart = false;

        if (clockSync)
        {
            if (playing != syncer.isPlaying())
            {
                playing = syncer.isPlaying();

                if (playing)
                {
                    syncer.getVoiceState (0).resync = 1;
                    restart = enable;
                }
            }
        }

        if (! playing)
            return;

        auto& state = syncer.getVoiceState (0);

        if (clockSync && state.resync != 0)
        {
            playPosition = (double) state.position;
            state.resync = 0;
        }

        if (restart)
        {
            stretcher.reset (false);
            playPosition = std::fmod (playPosition + restartOffset, fileLength);
        }

        if (enable)
            processStretched (d, fileLength);
        else
            processResampled (d, fileLength);

        externalData.setDisplayedValue (playPosition);
        state.position = (float) playPosition;
        state.resync = 0;
    }

    //==============================================================================
    /** A start reads the file and runs the stretcher, which a load rewrites under the file's
        write lock: it runs under the read lock, or at the next block while a load holds it.
    */
    void setGate (double v)
    {
        if (v > 0.5)
        {
            if (! playing)
            {
                playing = true;
                startPending.store (false, std::memory_order_relaxed);
                runWhereTheFileIsRead (startPending, [this] { start(); });
            }
        }
        else
        {
            playing = false;
            startPending.store (false, std::memory_order_relaxed);
        }
    }

    void setTimeRatio (double v) noexcept       { timeRatio = std::isnan (v) ? 1.0 : juce::jlimit (0.5, 2.0, v); }

    void setPitch (double v) noexcept
    {
        if (std::isnan (v))
            return;

        v = juce::jlimit (-24.0, 24.0, v);

        // the stretcher is rewritten by a load, as for a start
        if (v != pitch)
        {
            pitch = v;
            runWhereTheFileIsRead (pitchPending, [this] { applyPitch(); });
        }
    }

    void setEnable (double v) noexcept          { enable = v > 0.5; }

    void setClockSync (double v) noexcept
    {
        clockSync = v > 0.5;

        if (clockSync)
            syncer.getVoiceState (0).resync = 1;
    }

    void createParameters (parameter::data::List& list)
    {
        using Self = stretch_player_node;

        parameter::data gate ("Gate", { 0.0, 1.0, 1.0 }, 1.0);
        gate.valueNames = { "Off", "On" };
        gate.callback = parameter::ParameterCallback::forMember<Self, &Self::setGate> (this);
        list.add (std::move (gate));

        // 1 in the middle of the knob
        const auto skew = std::log (0.5) / std::log ((1.0 - 0.5) / (2.0 - 0.5));
        parameter::data ratio ("TimeRatio", { 0.5, 2.0, 0.0, skew }, 1.0);
        ratio.callback = parameter::ParameterCallback::forMember<Self, &Self::setTimeRatio> (this);
        list.add (std::move (ratio));

        parameter::data p ("Pitch", { -12.0, 12.0 }, 0.0);
        p.callback = parameter::ParameterCallback::forMember<Self, &Self::setPitch> (this);
        list.add (std::move (p));

        parameter::data e ("Enable", { 0.0, 1.0, 1.0 }, 1.0);
        e.valueNames = { "Off", "On" };
        e.callback = parameter::ParameterCallback::forMember<Self, &Self::setEnable> (this);
        list.add (std::move (e));

        parameter::data c ("ClockSync", { 0.0, 1.0, 1.0 }, 0.0);
        c.valueNames = { "Off", "On" };
        c.callback = parameter::ParameterCallback::forMember<Self, &Self::setClockSync> (this);
        list.add (std::move (c));
    }

    //==============================================================================
    /** With "ClockSync" and a file tempo: host tempo / file tempo, at most 2; else "TimeRatio". */
    double getEffectiveTimeRatio() const noexcept
    {
        const auto fileTempo = syncer.getVoiceState (0).sampleTempo;

        if (clockSync && fileTempo != 0.0)
            return juce::jmin (Syncer::maxRatio, syncer.getTempo() / fileTempo);

        return timeRatio;
    }

    /** The input frames of a block of m output frames at the ratio; the fraction is carried. */
    static int getNumInputFrames (int m, double ratio, double& carry) noexcept
    {
        const auto f = (double) m * ratio + carry;
        const auto n = (int) std::round ((float) f);
        carry = f - (double) n;
        return n;
    }

    /** 4-point Catmull-Rom interpolation at x of a channel, its indexes wrapped around it. */
    static float readCubic (const float* data, int length, double x) noexcept
    {
        const auto i = (int) std::floor (x);
        const auto t = (float) (x - (double) i);
        const auto at = [&] (int k) { return data[((k % length) + length) % length]; };
        const auto y0 = at (i - 1), y1 = at (i), y2 = at (i + 1), y3 = at (i + 2);

        return y1 + 0.5f * t * (y2 - y0 + t * (2.0f * y0 - 5.0f * y1 + 4.0f * y2 - y3 + t * (3.0f * (y1 - y2) + y3 - y0)));
    }

    double getPlayPosition() const noexcept     { return playPosition; }
    double getRateRatio() const noexcept        { return rateRatio; }
    double getTimeRatio() const noexcept        { return timeRatio; }
    bool isPlaying() const noexcept             { return playing; }
    int getNumPitchChanges() const noexcept     { return numPitchChanges; }
    Syncer& getTempoPart() noexcept             { return syncer; }

private:
    struct Channel
    {
        Channel() = default;
        Channel (float* d, int n) noexcept : data (d), size (n) {}

        const float* data = nullptr;
        int size = 0;
    };

    /** The file's buffers are still those of the slot's record. */
    bool isRecordCurrent() const noexcept
    {
        auto* file = dynamic_cast<orvo::MultiChannelAudioBuffer*> (externalData.obj);

        // by the data's generation, never by addresses: a same-length load keeps the channel
        // list's address but frees the audio (see FilePlayerAudioView::isRecordCurrent)
        if (file == nullptr || file->isXYZ() || externalData.generation != file->getDataGeneration())
            return false;

        const auto& b = file->getBuffer();
        return externalData.numChannels == b.getNumChannels() && externalData.numSamples == file->getCurrentRange().getLength()
            && externalData.numSamples <= b.getNumSamples();
    }

    /** Under the file's read lock, or with no render. */
    void start()
    {
        playPosition = 0.0;

        if (! enable || left.size <= 0 || ! isRecordCurrent())
            return;

        // the stretcher's first output needs its latency of input: a shorter file starts cold
        const auto ratio = getEffectiveTimeRatio();

        if ((double) left.size < std::ceil (stretcher.getLatency (ratio)) + 1.0)
            return;

        const float* channels[2] = { left.data, right.data };
        playPosition = std::fmod (stretcher.skipLatency (channels, ratio, false), (double) left.size);
    }

    void applyPitch() noexcept
    {
        stretcher.setTransposeSemitones (pitch, tonalityLimit);
        ++numPitchChanges;
    }

    /** Runs a setter's step under the read lock of the handed file; while another thread
        writes the file, flags it for the next block, which takes the lock first.
    */
    template <typename Step>
    void runWhereTheFileIsRead (std::atomic<bool>& pending, Step&& step) noexcept
    {
        if (auto* obj = handedObject.load (std::memory_order_acquire))
        {
            auto& lock = obj->getDataLock();
            orvo::SpinReadWriteLock::ScopedTryReadLock sl (lock);

            if (! sl.isHeld() && lock.isEnabled() && ! lock.isWriteLockedByCurrentThread())
            {
                pending.store (true, std::memory_order_release);
                return;
            }

            step();
            return;
        }

        // no file yet: a first one is handed over only while no render runs
        step();
    }

    void applySpecs (PrepareSpecs specs)
    {
        lastSpecs = specs;
        configureStretcher();
        updateRateRatio();
    }

    void configureStretcher()
    {
        if (externalData.sampleRate > 0.0 && lastSpecs.numChannels > 0 && lastSpecs.blockSize > 0)
            stretcher.configure (2, externalData.sampleRate);
    }

    /** The file-to-processing rate ratio and the buffers sized for it. */
    void updateRateRatio()
    {
        if (! (lastSpecs.sampleRate > 0.0) || externalData.sampleRate == 0.0 || lastSpecs.blockSize <= 0)
            return;

        const auto r = externalData.sampleRate / lastSpecs.sampleRate;

        // a larger block at the same rates needs larger buffers as well
        if (r == rateRatio && lastSpecs.blockSize == sizedBlockSize)
            return;

        rateRatio = r;
        sizedBlockSize = lastSpecs.blockSize;
        const auto frames = (int) std::ceil ((double) lastSpecs.blockSize * rateRatio);
        inputBuffer.assign ((size_t) (2 * 4 * frames), 0.0f);
        conversionBuffer.assign (rateRatio == 1.0 ? 0 : (size_t) (2 * frames), 0.0f);
        stretcher.setResampleBuffer (rateRatio, conversionBuffer.empty() ? nullptr : conversionBuffer.data(), (int) conversionBuffer.size());
    }

    /** The file's length in quarter notes at the host tempo, rounded to a power of two, and the
        tempo at which it spans them.
    */
    void deriveFileTempo()
    {
        auto& s = syncer.getVoiceState (0);
        const auto seconds = (double) externalData.numSamples / externalData.sampleRate;

        if (! (seconds > 0.0) || ! (syncer.getTempo() > 0.0))
            return;

        const auto exponent = std::round ((float) std::log2 (seconds / (60.0 / syncer.getTempo())));
        s.numQuarters = std::pow (2.0, (double) exponent);
        s.sampleTempo = 60.0 / (seconds / s.numQuarters);
        s.sampleLength = (double) externalData.numSamples;
    }

    void processStretched (BlockData& d, double fileLength) noexcept
    {
        // the stretcher makes m frames at the file's rate and resamples them to m / rateRatio
        // output frames, which must fit the block
        auto m = (int) std::nearbyint ((double) d.numSamples * rateRatio);

        while (m > 0 && juce::roundToInt ((double) m / rateRatio) > d.numSamples)
            --m;

        const auto maxFrames = (int) inputBuffer.size() / 2;
        const auto n = juce::jlimit (0, maxFrames, getNumInputFrames (m, getEffectiveTimeRatio(), carry));
        const auto start = (int) playPosition;

        const float* input[2] = { left.data + start, right.data + start };

        if (playPosition + n > fileLength)
        {
            // the loop's end: the rest of the file, then its start (as often as a short file needs)
            float* l = inputBuffer.data();
            float* r = inputBuffer.data() + maxFrames;

            for (int i = 0; i < n; ++i)
            {
                const auto k = (start + i) % left.size;
                l[i] = left.data[k];
                r[i] = right.data[k];
            }

            input[0] = l;
            input[1] = r;
            playPosition = std::fmod (playPosition + n, fileLength);
        }
        else
        {
            playPosition += n;

            if (playPosition >= fileLength)
                playPosition -= fileLength;
        }

        stretcher.process (input, n, d.channels, rateRatio == 1.0 ? d.numSamples : m);
    }

    void processResampled (BlockData& d, double fileLength) noexcept
    {
        for (int i = 0; i < d.numSamples; ++i)
        {
            if (rateRatio == 1.0)
            {
                const auto k = juce::jlimit (0, left.size - 1, (int) playPosition);
                d.channels[0][i] = left.data[k];
                d.channels[1][i] = right.data[k];
            }
            else
            {
                d.channels[0][i] = readCubic (left.data, left.size, playPosition);
                d.channels[1][i] = readCubic (right.data, right.size, playPosition);
            }

            playPosition += rateRatio;

            if (playPosition >= fileLength)
                playPosition -= fileLength;
        }
    }

    static constexpr double tonalityLimit = 0.17;

    kurn::ExternalData externalData;
    // the object of the record, which a new object only replaces while no render runs
    std::atomic<orvo::ComplexDataUIBase*> handedObject { nullptr };
    Channel left, right;
    PrepareSpecs lastSpecs;
    kurn::Types::DllBoundaryTempoSyncer* tempoSyncer = nullptr;

    double rateRatio = 0.0;
    int sizedBlockSize = 0;         // the block size the buffers below were made for
    std::vector<float> inputBuffer, conversionBuffer;

    bool enable = true;
    double pitch = 0.0;
    double timeRatio = 1.0;
    double playPosition = 0.0;
    double carry = 0.0;
    orvo::timestretch_holder stretcher;
    bool playing = true;
    bool clockSync = false;
    int numPitchChanges = 0;
    // set where a setter met a load: the next block does the step
    std::atomic<bool> startPending { false }, pitchPending { false };

    Syncer syncer;
};

} // namespace lattix::core
