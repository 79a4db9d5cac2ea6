#pragma once

#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/parameter/ParameterData.h"

#include <atomic>
#include <cmath>
#include <memory>

namespace lattix::core
{

/** Records its input (one or two channels) into its audio-file slot: with "State" on it fills
    a buffer of "RecordingLength" milliseconds once from its start, stops by itself and the
    recording is loaded into the slot on the interface thread. The buffer is made on the
    interface thread too, never on the audio thread. The signal passes unchanged.

    The audio thread only copies samples and raises flags; while the interface thread swaps the
    buffer in, a block is not recorded (the swap starts the recording again anyway).
*/
struct recorder
{
    enum State { Idle = 0, Recording, Full };

    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;
    static constexpr int numAudioFiles = 1;

    static juce::Identifier getStaticId()       { return "recorder"; }
    static juce::String getDescription()        { return "Record the signal input into a audio file slot"; }

    /** Runs the recorder's interface work at each tick of the data object's updater. */
    struct InternalUpdater  : public orvo::PooledUIUpdater::SimpleTimer
    {
        InternalUpdater (recorder& r, orvo::PooledUIUpdater* u)  : SimpleTimer (u, true), parent (r) {}
        ~InternalUpdater() override         { detachFromUpdater(); }

        void timerCallback() override       { parent.handleUpdates(); }

        recorder& parent;
    };

    ~recorder()
    {
        updater.reset();
    }

    void prepare (PrepareSpecs specs)
    {
        sampleRate = specs.sampleRate;
        numChannels = specs.numChannels;
        resizePending = true;
    }

    void reset() noexcept                       { position = 0; }

    void handleOrvoEvent (orvo::OrvoEvent&) noexcept {}
    bool handleModulation (double&) noexcept    { return false; }

    void process (BlockData& d) noexcept
    {
        if (d.numChannels == 1 || d.numChannels == 2)
            record (d.channels, d.numChannels, d.numSamples);
    }

    void processMonoFrame (float& x) noexcept
    {
        float* c[] = { &x };
        record (c, 1, 1);
    }

    void processStereoFrame (float& l, float& r) noexcept
    {
        float* c[] = { &l, &r };
        record (c, 2, 1);
    }

    /** Takes the audio-file slot's object; the first one brings the updater. Not on the audio
        thread.
    */
    void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* data, int)
    {
        if (t != kurn::ExternalData::DataType::AudioFile)
            return;

        audioFile = dynamic_cast<orvo::MultiChannelAudioBuffer*> (data);

        // the slot holds what was recorded: no sample map or SFZ file is chosen there
        if (audioFile != nullptr)
            audioFile->setDisabledXYZProviders ({ "SampleMap", "SFZ" });

        if (updater == nullptr && data != nullptr)
            updater = std::make_unique<InternalUpdater> (*this, data->getUpdater().getGlobalUIUpdater());
    }

    //==============================================================================
    void setState (double v) noexcept
    {
        const auto on = v > 0.5;

        if (on != (state.load() == Recording))
        {
            state = on ? Recording : Idle;
            position = 0;
        }
    }

    void setRecordingLength (double ms) noexcept
    {
        if (! std::isfinite (ms) || ms == recordingLength.load())
            return;

        recordingLength = ms;
        resizePending = true;
    }

    void createParameters (parameter::data::List& list)
    {
        parameter::data s ("State", ParameterRange (0.0, 1.0, 1.0), 0.0);
        s.valueNames = { "Off", "On" };
        s.callback = parameter::ParameterCallback::forMember<recorder, &recorder::setState> (this);
        list.add (s);

        parameter::data l ("RecordingLength", ParameterRange (0.0, 2000.0, 0.1), 0.0);
        l.callback = parameter::ParameterCallback::forMember<recorder, &recorder::setRecordingLength> (this);
        l.converter = "Time";
        list.add (l);
    }

    /** The interface thread's work: a pending resize makes the new buffer, a finished
        recording goes into the audio-file slot and the recorder becomes idle.
    */
    void handleUpdates()
    {
        if (resizePending.exchange (false))
        {
            const auto frames = recordingLength.load() / 1000.0 * sampleRate;
            const auto capacity = std::isfinite (frames) ? (int) juce::jlimit (0.0, 1.0e8, frames) : 0;
            const auto channels = juce::jmax (0, numChannels);

            if (capacity != buffer.getNumSamples() || channels != buffer.getNumChannels())
            {
                juce::AudioSampleBuffer newBuffer (channels, capacity);
                newBuffer.clear();

                orvo::SpinReadWriteLock::ScopedWriteLock sl (bufferLock);
                std::swap (buffer, newBuffer);
                position = 0;
            }
        }

        if (recordingFinished.exchange (false))
        {
            {
                orvo::SpinReadWriteLock::ScopedReadLock sl (bufferLock);

                if (audioFile != nullptr)
                    audioFile->loadBuffer (buffer, sampleRate, {});
            }

            state = Idle;
        }
    }

    int getState() const noexcept               { return state.load(); }
    int getCapacity() const noexcept            { return buffer.getNumSamples(); }
    int getRecordPosition() const noexcept      { return position.load(); }

private:
    void record (float** channels, int numInputChannels, int numFrames) noexcept
    {
        if (state.load() != Recording)
            return;

        if (! bufferLock.tryEnterRead())
            return;

        const auto capacity = buffer.getNumSamples();
        const auto numToCopy = juce::jmin (numInputChannels, buffer.getNumChannels());
        auto pos = position.load();

        for (int i = 0; i < numFrames; ++i)
        {
            if (pos < capacity)
            {
                for (int c = 0; c < numToCopy; ++c)
                    buffer.setSample (c, pos, channels[c][i]);

                ++pos;
            }

            if (pos >= capacity)
            {
                pos = 0;
                state = Full;
                recordingFinished = true;
                break;
            }
        }

        position = pos;
        bufferLock.exitRead();
    }

    juce::ReferenceCountedObjectPtr<orvo::MultiChannelAudioBuffer> audioFile;
    std::atomic<int> state { Idle };
    std::atomic<int> position { 0 };
    std::atomic<double> recordingLength { 0.0 };
    double sampleRate = 0.0;
    int numChannels = 0;
    juce::AudioSampleBuffer buffer;
    orvo::SpinReadWriteLock bufferLock;
    std::atomic<bool> resizePending { false }, recordingFinished { false };
    std::unique_ptr<InternalUpdater> updater;
};

} // namespace lattix::core
