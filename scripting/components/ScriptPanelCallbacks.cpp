#include "scripting/components/ScriptPanel.h"

#include "scripting/api/ScriptValueConversion.h"

namespace orvo::ScriptingApi
{

// The mouse, timer, file-drop and loading callbacks of a panel, and its mouse cursor.

WeakCallbackHolder Content::ScriptPanel::makeCallbackHolder (const juce::var& function, int numArgs,
                                                             const juce::Identifier& sourceId, bool highPriority)
{
    WeakCallbackHolder holder (getScriptProcessor(), this, getScriptEngine(), function, numArgs);
    holder.refreshFunction();

    if (highPriority)
        holder.setHighPriority();

    holder.registerSource (this, sourceId, true);
    return holder;
}

namespace
{
    /** Queues a call of the holder with the panel as "this". The panel is bound per call, not
        in the stored holder, so that a holder never keeps its own panel alive.
    */
    void callWithPanelAsThis (const WeakCallbackHolder& holder, Content::ScriptPanel* panel, const juce::Array<juce::var>& args)
    {
        if (! holder.isCallable())
            return;

        WeakCallbackHolder copy (holder);
        copy.setThisObjectRefCounted (juce::var (panel));
        copy.call (args);
    }
}

void Content::ScriptPanel::setMouseCallback (const juce::var& mouseCallbackFunction)
{
    mouseRoutine = makeCallbackHolder (mouseCallbackFunction, 1, "mouseCallback", true);
}

void Content::ScriptPanel::setFileDropCallback (const juce::String& callbackLevel, const juce::String& wildcard, const juce::var& dropFunction)
{
    fileDropLevel = callbackLevel;
    fileDropExtensions = wildcard;
    fileDropRoutine = makeCallbackHolder (dropFunction, 1, "fileDropCallback", true);
}

void Content::ScriptPanel::setTimerCallback (const juce::var& timerCallback)
{
    timerRoutine = makeCallbackHolder (timerCallback, 0, "timerCallback", false);
}

void Content::ScriptPanel::setLoadingCallback (const juce::var& loadingCallback)
{
    auto* mc = getMainController();

    if (dynamic_cast<WeakCallbackHolder::CallableObject*> (loadingCallback.getObject()) != nullptr)
    {
        if (mc != nullptr)
            mc->getSampleManager().addPreloadListener (this);

        loadRoutine = makeCallbackHolder (loadingCallback, 1, "loadingCallback", true);
    }
    else
    {
        if (mc != nullptr)
            mc->getSampleManager().removePreloadListener (this);

        loadRoutine = WeakCallbackHolder (getScriptProcessor(), nullptr, nullptr, juce::var(), 1);
    }
}

void Content::ScriptPanel::startTimer (int milliseconds)
{
    // The message-thread timer runs a shorter interval at 1 ms anyway; stored as such, so that
    // -1 is not taken for "stopped" and the timer comes back after a pause of the interface.
    const auto interval = juce::jmax (1, milliseconds);
    timerInterval.store (interval);
    SuspendableTimer::start (interval);
}

//==============================================================================
bool Content::ScriptPanel::canSendEvents() const
{
    auto* content = getParentContent();

    if (content == nullptr)
        return false;

    if (! attached && content->getComponentIndex (this) == -1)
        return false;

    return content->isInitialised();
}

void Content::ScriptPanel::mouseCallback (const juce::var& mouseInformation)
{
    if (canSendEvents())
        callWithPanelAsThis (mouseRoutine, this, { mouseInformation });
}

void Content::ScriptPanel::fileDropCallback (const juce::var& dropInformation)
{
    if (canSendEvents())
        callWithPanelAsThis (fileDropRoutine, this, { dropInformation });
}

void Content::ScriptPanel::timerCallback()
{
    callWithPanelAsThis (timerRoutine, this, {});
}

void Content::ScriptPanel::preloadStateChanged (bool isPreloading)
{
    callWithPanelAsThis (loadRoutine, this, { isPreloading });
}

//==============================================================================
void Content::ScriptPanel::setMouseCursor (const juce::var& pathIcon, const juce::var& colour, const juce::var& hitPoint)
{
    // A cursor drawn from a path needs the script path object, which the graphics objects
    // bring; until then a path argument is one that is neither a path nor a name.
    juce::ignoreUnused (colour, hitPoint);

    MouseCursorInfo toSend;

    {
        const juce::ScopedLock sl (cursorLock);

        if (pathIcon.isString())
        {
            const auto index = MouseCursorInfo::getCursorNames().indexOf (pathIcon.toString(), false);

            mouseCursorInfo.type = index == -1 ? MouseCursorInfo::normalCursor : index;
            mouseCursorInfo.path = {};
            mouseCursorInfo.colour = 0xFFFFFFFF;
            mouseCursorInfo.hitPointX = 0.0f;
            mouseCursorInfo.hitPointY = 0.0f;
        }

        toSend = mouseCursorInfo;
    }

    // Sent outside the lock: a listener may read the cursor back at once.
    cursorBroadcaster.sendMessage (juce::sendNotificationAsync, toSend);
}

} // namespace orvo::ScriptingApi
