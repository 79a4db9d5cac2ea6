#include "scripting/components/ScriptedLookAndFeelDrawLocks.h"

#include "engine/main_controller/MainController.h"

namespace orvo::ScriptingObjects
{

ScriptedLookAndFeelDrawLocks::ScriptedLookAndFeelDrawLocks (MainController* mc) noexcept
{
    auto* queue = mc != nullptr ? mc->getJavascriptThreadPool() : nullptr;

    if (queue == nullptr)
    {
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
    }

    if (scriptLock != nullptr)
    {
        scriptLockTaken = scriptLock->tryEnter();

        if (! scriptLockTaken)
            return;
    }

    held = true;
}

ScriptedLookAndFeelDrawLocks::~ScriptedLookAndFeelDrawLocks() noexcept
{
    if (scriptLockTaken)
        scriptLock->exit();

    if (readCountTaken)
        renderLock->exitRead();
}

SpinReadWriteLock* ScriptedLookAndFeelDrawLocks::getRenderLock (MainController* mc) noexcept
{
    auto* queue = mc != nullptr ? mc->getJavascriptThreadPool() : nullptr;
    return queue != nullptr ? queue->getLookAndFeelRenderLock() : nullptr;
}

} // namespace orvo::ScriptingObjects
