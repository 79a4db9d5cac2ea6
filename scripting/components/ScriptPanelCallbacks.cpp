#include "scripting/components/ScriptPanel.h"

#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "scripting/api/ScriptValueConversion.h"
#include "scripting/components/PathObject.h"

#include <cmath>

#include <optional>
#include <utility>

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

/** Queues a call of the holder with the panel as "this". The panel is bound per call, not in
    the stored holder, so that a holder never keeps its own panel alive.
*/
void Content::ScriptPanel::callWithPanelAsThis (const WeakCallbackHolder& holder, const juce::Array<juce::var>& args)
{
    std::optional<WeakCallbackHolder> copy;

    {
        const juce::ScopedLock sl (callbackHolderLock);
        copy.emplace (holder);
    }

    if (! copy->isCallable())
        return;

    copy->setThisObjectRefCounted (juce::var (this));
    copy->call (args);
}

void Content::ScriptPanel::replaceCallbackHolder (WeakCallbackHolder& target, WeakCallbackHolder&& replacement)
{
    {
        const juce::ScopedLock sl (callbackHolderLock);
        std::swap (target, replacement);
    }

    // The previous holder goes here, outside the lock.
}

void Content::ScriptPanel::clearCallbackHolders()
{
    const juce::ScopedLock sl (callbackHolderLock);
    timerRoutine.clear();
    mouseRoutine.clear();
    loadRoutine.clear();
}

void Content::ScriptPanel::setMouseCallback (const juce::var& mouseCallbackFunction)
{
    replaceCallbackHolder (mouseRoutine, makeCallbackHolder (mouseCallbackFunction, 1, "mouseCallback", true));
}

void Content::ScriptPanel::setFileDropCallback (const juce::String& callbackLevel, const juce::String& wildcard, const juce::var& dropFunction)
{
    replaceViewState (fileDropLevel, callbackLevel);
    replaceViewState (fileDropExtensions, wildcard);
    replaceCallbackHolder (fileDropRoutine, makeCallbackHolder (dropFunction, 1, "fileDropCallback", true));
}

void Content::ScriptPanel::setTimerCallback (const juce::var& timerCallback)
{
    replaceCallbackHolder (timerRoutine, makeCallbackHolder (timerCallback, 0, "timerCallback", false));
}

void Content::ScriptPanel::setLoadingCallback (const juce::var& loadingCallback)
{
    auto* mc = getMainController();

    if (dynamic_cast<WeakCallbackHolder::CallableObject*> (loadingCallback.getObject()) != nullptr)
    {
        if (mc != nullptr)
            mc->getSampleManager().addPreloadListener (this);

        replaceCallbackHolder (loadRoutine, makeCallbackHolder (loadingCallback, 1, "loadingCallback", true));
    }
    else
    {
        if (mc != nullptr)
            mc->getSampleManager().removePreloadListener (this);

        replaceCallbackHolder (loadRoutine, WeakCallbackHolder (getScriptProcessor(), nullptr, nullptr, juce::var(), 1));
    }
}

void Content::ScriptPanel::startTimer (int milliseconds)
{
    // The message-thread timer runs a shorter interval at 1 ms anyway; stored as such, so that
    // -1 is not taken for "stopped" and the timer comes back after a pause of the interface.
    const auto interval = juce::jmax (1, milliseconds);
    timerInterval.store (interval);

    if (isChangedOnTheAudioThread())
        timerHandOff.triggerAsyncUpdate();
    else
        SuspendableTimer::start (interval);
}

bool Content::ScriptPanel::isChangedOnTheAudioThread() const
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return false;

    const auto thread = mc->getKillStateHandler().getCurrentThread();
    return thread == MainController::KillStateHandler::AudioThread
        || thread == MainController::KillStateHandler::AudioExportThread;
}

UpdateDispatcher* Content::ScriptPanel::TimerHandOff::findDispatcher (const ScriptPanel& p)
{
    auto* mc = p.getMainController();
    return mc != nullptr ? mc->getUpdateDispatcher() : nullptr;
}

Content::ScriptPanel::TimerHandOff::TimerHandOff (ScriptPanel& p)
    : UpdateDispatcher::Listener (findDispatcher (p)), panel (p)
{
}

void Content::ScriptPanel::TimerHandOff::handleAsyncUpdate()
{
    // The latest interval wins: a stop or start made meanwhile on another thread is kept.
    const auto interval = panel.timerInterval.load();

    if (interval > 0)
        panel.SuspendableTimer::start (interval);
    else
        panel.SuspendableTimer::stop();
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
        callWithPanelAsThis (mouseRoutine, { mouseInformation });
}

void Content::ScriptPanel::fileDropCallback (const juce::var& dropInformation)
{
    if (canSendEvents())
        callWithPanelAsThis (fileDropRoutine, { dropInformation });
}

void Content::ScriptPanel::timerCallback()
{
    // A tick holds off the panel's deletion on another thread (which holds the script lock)
    // until it returns, so it must not wait for that lock: with no audio running the call
    // runs here under it. Taken only when free; a busy script thread misses this tick.
    std::optional<LockHelpers::ScopedTryTypeLock> scriptLock;

    if (auto* mc = getMainController())
    {
        scriptLock.emplace (mc, LockHelpers::ScriptLock);

        if (! scriptLock->isLocked())
            return;
    }

    callWithPanelAsThis (timerRoutine, {});
}

void Content::ScriptPanel::preloadStateChanged (bool isPreloading)
{
    callWithPanelAsThis (loadRoutine, { isPreloading });
}

//==============================================================================
void Content::ScriptPanel::setMouseCursor (const juce::var& pathIcon, const juce::var& colour, const juce::var& hitPoint)
{
    MouseCursorInfo toSend;

    {
        const juce::ScopedLock sl (cursorLock);

        if (auto* pathObject = dynamic_cast<ScriptingObjects::PathObject*> (pathIcon.getObject()))
        {
            // The type stays as it was: the path takes over while it is not empty.
            mouseCursorInfo.path = pathObject->getPath();
            mouseCursorInfo.colour = ScriptValueConversion::toColour (colour);

            if (auto* a = hitPoint.getArray(); a != nullptr && a->size() == 2)
            {
                const auto isNumber = [] (const juce::var& v) { return v.isInt() || v.isInt64() || v.isDouble(); };
                const auto& x = a->getReference (0);
                const auto& y = a->getReference (1);

                // A hot spot that is no finite number could place the cursor's spot nowhere.
                if (isNumber (x) && isNumber (y) && std::isfinite ((double) x) && std::isfinite ((double) y))
                {
                    mouseCursorInfo.hitPointX = (float) (double) x;
                    mouseCursorInfo.hitPointY = (float) (double) y;
                }
            }
        }
        else if (pathIcon.isString())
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
