#include "engine/main_controller/scripts/JavascriptProcessorBase.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/LockHelpers.h"

#include <array>

namespace orvo
{

namespace
{
    /** The processors whose compiles run on this thread, innermost last. A compile may start
        another one on its thread (a script that builds a module compiles it at once); deeper
        nests than this are not recorded, and a deletion on that thread would wait for them.
    */
    struct CompilesOnThisThread
    {
        static constexpr int maxDepth = 16;

        std::array<const JavascriptProcessorBase*, maxDepth> processors {};
        int depth = 0;
    };

    thread_local CompilesOnThisThread compilesOnThisThread;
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
    auto& here = compilesOnThisThread;

    if (here.depth < CompilesOnThisThread::maxDepth)
        here.processors[(size_t) here.depth] = &owner;

    ++here.depth;
}

JavascriptProcessorBase::ScopedCompileRun::~ScopedCompileRun()
{
    if (! counted)
        return;

    auto& here = compilesOnThisThread;
    --here.depth;

    if (here.depth < CompilesOnThisThread::maxDepth)
        here.processors[(size_t) here.depth] = nullptr;

    owner.numRunningCompiles.fetch_sub (1);
}

int JavascriptProcessorBase::getNumCompilesOnThisThread() const noexcept
{
    const auto& here = compilesOnThisThread;
    const auto recorded = juce::jmin (here.depth, CompilesOnThisThread::maxDepth);
    int num = 0;

    for (int i = 0; i < recorded; ++i)
        if (here.processors[(size_t) i] == this)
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
