#include "engine/main_controller/scripts/JavascriptProcessorBase.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/LockHelpers.h"

namespace orvo
{

namespace
{
    /** The innermost compile that runs on this thread; each one links to the compile it runs
        inside (a script that builds a module compiles it at once, however deep). The runs live
        on the thread's stack, so the chain needs no storage of its own.
    */
    thread_local const JavascriptProcessorBase::ScopedCompileRun* innermostCompileHere = nullptr;
}

//==============================================================================
JavascriptProcessorBase::ScopedCompileRun::ScopedCompileRun (JavascriptProcessorBase& processor) noexcept
    : owner (processor)
{
    owner.numRunningCompiles.fetch_add (1);

    if (owner.compilingStopped.load())
    {
        owner.numRunningCompiles.fetch_sub (1);
        return;
    }

    counted = true;
    enclosing = innermostCompileHere;
    innermostCompileHere = this;
}

JavascriptProcessorBase::ScopedCompileRun::~ScopedCompileRun()
{
    if (! counted)
        return;

    innermostCompileHere = enclosing;
    owner.numRunningCompiles.fetch_sub (1);
}

int JavascriptProcessorBase::getNumCompilesOnThisThread() const noexcept
{
    int num = 0;

    for (auto* run = innermostCompileHere; run != nullptr; run = run->enclosing)
        if (&run->owner == this)
            ++num;

    return num;
}

void JavascriptProcessorBase::stopCompilingForDeletion (MainController* mc)
{
    compilingStopped.store (true);

    if (mc != nullptr && mc->getKillStateHandler().isLockedByCurrentThread (LockHelpers::ScriptLock))
        return;

    const auto ownCompiles = getNumCompilesOnThisThread();

    LockHelpers::waitUntil (mc, [this, ownCompiles] { return numRunningCompiles.load() <= ownCompiles; });
}

} // namespace orvo
