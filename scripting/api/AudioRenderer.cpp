/*
 * Turns a script's list of message holders into time-ordered event buffers and passes render
 * progress back to a script function. The constructor fills the buffers and then lets the base
 * class begin. From then on the render thread reports through callUpdateCallback, until the
 * destructor stops it. Buffers and callback must therefore be ready before the start and outlive
 * the thread.
 */
#include "scripting/api/AudioRenderer.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/dialogs/CooperativeThreadStop.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "scripting/api/ScriptingMessageHolder.h"

#include <algorithm>
#include <vector>

namespace orvo
{

namespace
{
    constexpr int threadStopTimeoutMs = 2000;
}

AudioRenderer::AudioRenderer (MainController* mc, ScriptEngineOwner* owner, OrvoJavascriptEngine* engine,
                              const juce::var& eventList, const juce::var& finishCallback)
    : AudioRendererBase (mc),
      callback (owner, engine, finishCallback, 1)
{
    callback.refreshFunction();
    callback.setHighPriority();

    if (auto* list = eventList.getArray())
    {
        std::vector<OrvoEvent> held;
        held.reserve ((size_t) list->size());

        for (const auto& element : *list)
            if (auto* holder = dynamic_cast<ScriptingObjects::ScriptingMessageHolder*> (element.getObject()))
                held.push_back (holder->getMessageCopy());

        // The render's length is the last list's latest timestamp, so the lists are filled
        // in time order: a script's list need not be.
        std::stable_sort (held.begin(), held.end(), [] (const OrvoEvent& a, const OrvoEvent& b)
                          { return a.getTimeStamp() < b.getTimeStamp(); });

        // Added before the loop, so an array without holders still gives one empty list, while a
        // value that is no array gives none.
        auto* events = eventBuffers.add (new OrvoEventBuffer());

        for (const auto& e : held)
        {
            // A new list is begun only when another event waits: with room for 256, 600 events
            // make lists of 256, 256 and 88, and 256 events make just one.
            if (events->getNumUsed() >= OrvoEventBuffer::bufferSize)
                events = eventBuffers.add (new OrvoEventBuffer());

            events->addEvent (e);
        }
    }

    // Comes last because the render can start here.
    initAfterFillingEventBuffer();
}

AudioRenderer::~AudioRenderer()
{
    // Done here and not left to the base class: the thread calls this class's override and uses
    // the callback, which is destroyed right after this body.
    stopThreadCooperatively (*this, threadStopTimeoutMs);
}

int AudioRenderer::getNumEventsInList (int index) const noexcept
{
    if (auto* events = eventBuffers[index])
        return events->getNumUsed();

    return 0;
}

void AudioRenderer::callUpdateCallback (bool isFinished, double progress)
{
    if (! callback.isCallable())
        return;

    juce::Array<juce::var> channelList;

    // The var shares ownership of the channel object, which so lives as long as the script keeps
    // the list.
    for (const auto& channel : getChannels())
        channelList.add (juce::var (channel.get()));

    auto* result = new juce::DynamicObject();
    result->setProperty ("channels", channelList);
    result->setProperty ("finished", isFinished);
    result->setProperty ("progress", progress);

    auto& killState = getMainController()->getKillStateHandler();

    // Script code may run on this thread only while it does not count as an audio thread.
    killState.removeThreadIdFromAudioThreadList();
    callback.call ({ juce::var (result) });

    // After the final call the thread's id stays off the list.
    if (! isFinished)
        killState.addThreadIdToAudioThreadList();
}

} // namespace orvo
