#include "scripting/components/ScriptedLookAndFeelDrawLocks.h"

#include "engine/main_controller/MainController.h"

namespace orvo::ScriptingObjects
{

ScriptedLookAndFeelDrawLocks::ScriptedLookAndFeelDrawLocks (MainController* mc) noexcept
{
    auto* queue = mc != nullptr ? mc->getJavascriptThreadPool() : nullptr;

    if (queue == nullptr)
    {
        recordingsReadable = true;
        held = true;
        return;
    }

    renderLock = queue->getLookAndFeelRenderLock();
    scriptLock = queue->getScriptLock();

    if (renderLock != nullptr)
    {
        readCountTaken = renderLock->tryEnterRead();

        // The thread that writes (a compile, a style sheet being parsed) may read its own data.
        if (! readCountTaken && ! renderLock->isWriteLockedByCurrentThread())
            return;

        // Recordings are made where components paint; another thread that asks (a thumbnail
        // rebuilding its paths) could meet one being added.
        recordingsReadable = juce::MessageManager::existsAndIsCurrentThread();
    }

    if (scriptLock != nullptr)
    {
        // A script thread that waits for this paint lends its lock to it.
        scriptLockTry.emplace (*scriptLock);

        if (! scriptLockTry->isLocked())
            return;
    }

    recordingsReadable = true;
    held = true;
}

ScriptedLookAndFeelDrawLocks::~ScriptedLookAndFeelDrawLocks() noexcept
{
    scriptLockTry.reset();

    if (readCountTaken)
        renderLock->exitRead();
}

SpinReadWriteLock* ScriptedLookAndFeelDrawLocks::getRenderLock (MainController* mc) noexcept
{
    auto* queue = mc != nullptr ? mc->getJavascriptThreadPool() : nullptr;
    return queue != nullptr ? queue->getLookAndFeelRenderLock() : nullptr;
}

} // namespace orvo::ScriptingObjects
