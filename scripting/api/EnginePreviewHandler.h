#pragma once

#include "scripting/api/Engine.h"
#include "language/interpreter/WeakCallbackHolder.h"

#include "engine/foundation/notification/PooledUIUpdater.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace orvo
{
namespace ScriptingApi
{

/** The Engine's one buffer preview for playBuffer and playBufferDry: it keeps the current job
    and swaps it under its lock, so that a new preview reports the end of the one before.
*/
class Engine::PreviewHandler
{
public:
    /** One preview of script buffers. Its timer ticks on the message thread and tells the
        callback (isPlaying, progress 0..1) while the buffer plays; the end is reported once,
        as (false, 1.0).
    */
    class Job  : public PooledUIUpdater::SimpleTimer
    {
    public:
        /** What the audio side tells the job; shared, as the preview may end after the job. */
        struct TransportState
        {
            std::atomic<bool> playing { false };
            std::atomic<bool> finished { false };
        };

        Job (MainController& mc, const juce::var& bufferData, WeakCallbackHolder callback,
             double sampleRate, int previewMode);
        ~Job() override;

        /** One or two buffers of equal, positive length and a finite rate above 0. */
        bool isValid() const noexcept;

        int getNumChannels() const noexcept     { return numChannels; }
        int getNumSamples() const noexcept      { return length; }

        void start();
        void finish();

        void timerCallback() override;

    private:
        void send (bool isPlaying, double progress);

        MainController& mc;
        const juce::var bufferData;
        WeakCallbackHolder callback;
        const double sampleRate;
        const int previewMode;

        int numChannels = 0;
        int length = -1;
        float* channels[2] = { nullptr, nullptr };
        juce::AudioSampleBuffer buffer;

        std::shared_ptr<TransportState> state = std::make_shared<TransportState>();
        std::atomic<bool> finishReported { false };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Job)
    };

    PreviewHandler() = default;
    ~PreviewHandler();

    /** Stops the current preview, reports its end and starts the new job when it is valid;
        an invalid job reports its end at once.
    */
    void play (MainController& mc, std::unique_ptr<Job> newJob);

private:
    juce::CriticalSection lock;
    std::unique_ptr<Job> currentJob;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreviewHandler)
};

} // namespace ScriptingApi
} // namespace orvo
