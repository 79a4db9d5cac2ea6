#pragma once

#include "engine/main_controller/audio/AudioRendererBase.h"
#include "language/interpreter/WeakCallbackHolder.h"

namespace orvo
{

/** The offline render that Engine.renderAudio() starts: renders the events of a list of
    message holders on its own thread and hands the script an object with "channels",
    "finished" and "progress" as the render goes and when it is done. The Engine object owns
    the one running renderer; deleting it stops the render.
*/
class AudioRenderer  : public AudioRendererBase
{
public:
    /** Takes the events of the message holders in the list (other elements are skipped) and
        starts the render when there is one and the instrument is prepared.
    */
    AudioRenderer (MainController* mc, ScriptEngineOwner* owner, OrvoJavascriptEngine* engine,
                   const juce::var& eventList, const juce::var& finishCallback);

    /** Stops the render thread before the callback goes. */
    ~AudioRenderer() override;

    /** Render thread: passes the progress to the script callback, with the render thread
        taken off the audio threads while the script is called.
    */
    void callUpdateCallback (bool isFinished, double progress) override;

    /** The number of event lists the holders filled (each holds at most 256 events). */
    int getNumEventLists() const noexcept                   { return eventBuffers.size(); }
    int getNumEventsInList (int index) const noexcept;

private:
    WeakCallbackHolder callback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioRenderer)
};

} // namespace orvo
