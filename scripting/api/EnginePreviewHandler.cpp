/*
 * Plays script buffers through the controller's preview and tells a script callback how far it has
 * got. A job turns the script's value into two channel pointers and hands them to the controller
 * together with a pair of shared flags. The audio side only sets those flags; the job's timer
 * reads them and does the calls into the script. The handler swaps jobs under its lock, but
 * reports the end of the old one outside it.
 */
#include "scripting/api/EnginePreviewHandler.h"

#include "engine/foundation/variant/VariantBuffer.h"
#include "engine/main_controller/MainController.h"

namespace orvo
{
namespace ScriptingApi
{

Engine::PreviewHandler::Job::Job (MainController& controller, const juce::var& data, WeakCallbackHolder cb,
                                  double rate, int mode)
    : SimpleTimer (controller.getGlobalUIUpdater(), false),
      mc (controller),
      bufferData (data),
      callback (std::move (cb)),
      sampleRate (rate),
      previewMode (mode)
{
    callback.refreshFunction();

    auto isPlayable = [] (juce::VariantBuffer* b) { return b != nullptr && b->size > 0; };

    if (auto* list = bufferData.getArray())
    {
        // A list of one uses its buffer for both sides. Lists of another size, empty buffers or
        // unequal lengths leave numChannels at 0 and length at -1, which isValid() turns down.
        if (list->size() == 1 || list->size() == 2)
        {
            auto* first = juce::VariantBuffer::getBuffer (list->getReference (0));
            auto* second = list->size() == 2 ? juce::VariantBuffer::getBuffer (list->getReference (1)) : first;

            if (isPlayable (first) && isPlayable (second) && first->size == second->size)
            {
                numChannels = list->size();
                length = first->size;
                channels[0] = first->buffer.getWritePointer (0);
                channels[1] = second->buffer.getWritePointer (0);
            }
        }
    }
    else if (auto* single = juce::VariantBuffer::getBuffer (bufferData); isPlayable (single))
    {
        numChannels = 1;
        length = single->size;
        channels[0] = single->buffer.getWritePointer (0);
        channels[1] = channels[0];
    }

    // One channel plays on both sides.
    if (numChannels == 1)
        numChannels = 2;

    // The buffer refers to the script's samples without copying them; bufferData holds the script
    // value for the job's lifetime, so the pointers stay valid.
    if (numChannels > 0)
        buffer.setDataToReferTo (channels, 2, length);
}

Engine::PreviewHandler::Job::~Job()
{
    // The script may let go of it on its own thread while the message thread ticks it.
    detachFromUpdater();
}

bool Engine::PreviewHandler::Job::isValid() const noexcept
{
    // Infinity would pass the comparison with 0, so it needs the isfinite test.
    return numChannels > 0 && length > 0 && std::isfinite (sampleRate) && sampleRate > 0.0;
}

void Engine::PreviewHandler::Job::start()
{
    // The lambda holds its own reference to the flags and not the job, so a late call still writes
    // to live memory.
    mc.setBufferToPlay (buffer, sampleRate, {}, previewMode, [s = state] (juce::int64, bool started)
    {
        // Any thread, the audio thread too: only flags.
        if (started)
            s->playing.store (true);
        else
            s->finished.store (true);
    });

    SimpleTimer::start();
}

void Engine::PreviewHandler::Job::finish()
{
    // The timer and play() may both get here, perhaps on different threads; the exchange lets just
    // the first one send the end.
    if (! finishReported.exchange (true))
        send (false, 1.0);
}

void Engine::PreviewHandler::Job::timerCallback()
{
    // The end is tested first because "playing" is never reset: after the last sample both flags
    // are true.
    if (state->finished.load())
    {
        finish();
        return;
    }

    if (state->playing.load())
    {
        const auto position = mc.getPreviewBufferPosition (&buffer);

        // Position 22050 of 44100 samples gives 0.5. The cast to double avoids an integer
        // division, which would give 0 until the end.
        if (position >= 0)
            send (true, juce::jlimit (0.0, 1.0, (double) position / (double) length));
    }
}

void Engine::PreviewHandler::Job::send (bool isPlaying, double progress)
{
    if (callback.isCallable())
        callback.call ({ isPlaying, progress });

    // The timer stops even when there is no callable function to tell.
    if (! isPlaying)
        stop();
}

//==============================================================================
Engine::PreviewHandler::~PreviewHandler() = default;

void Engine::PreviewHandler::play (MainController& mc, std::unique_ptr<Job> newJob)
{
    mc.stopBufferToPlay();

    const auto valid = newJob != nullptr && newJob->isValid();
    std::unique_ptr<Job> previous;

    {
        const juce::ScopedLock sl (lock);
        // Moving the old job out leaves the slot empty, which is its final state when the new job
        // is invalid. The old job's callback can then run without the lock held.
        previous = std::move (currentJob);

        if (valid)
            currentJob = std::move (newJob);
    }

    if (previous != nullptr)
        previous->finish();

    if (! valid)
    {
        if (newJob != nullptr)
            newJob->finish();

        return;
    }

    // The lock was released for the callback, so the slot may have changed meanwhile and is read
    // again, with a test for null.
    const juce::ScopedLock sl (lock);

    if (currentJob != nullptr)
        currentJob->start();
}

} // namespace ScriptingApi
} // namespace orvo
