#include "engine/processors/base/DeferredAttribute.h"

#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/LockFreeDispatcher.h"
#include "engine/processors/base/Processor.h"

namespace orvo
{

DeferredAttribute::DeferredAttribute (Processor& o, int attributeIndex, float initialValue) noexcept
    : owner (o),
      index (attributeIndex),
      value (initialValue)
{
}

bool DeferredAttribute::mustDefer (Processor& p) noexcept
{
    auto* mc = p.getMainController();
    return mc != nullptr && mc->getKillStateHandler().getCurrentThread() == MainController::KillStateHandler::AudioThread;
}

bool DeferredAttribute::set (float newValue) noexcept
{
    if (! mustDefer (owner))
    {
        // The queued change passes the latest value back in: storing it again could undo a
        // newer one that the audio thread set meanwhile.
        if (applyingThread.load (std::memory_order_acquire) != juce::Thread::getCurrentThreadId())
            value.store (newValue, std::memory_order_release);

        return true;
    }

    value.store (newValue, std::memory_order_release);

    // One change at a time: a queued one applies whatever value is the latest when it runs.
    if (pending.exchange (true, std::memory_order_acq_rel))
        return false;

    // The job holds one pointer, which std::function keeps without allocating; the dispatcher
    // drops it when the module is deleted first.
    owner.getMainController()->getLockFreeDispatcher().enqueueForMessageThread (&owner, [this] (Dispatchable*)
    {
        pending.store (false, std::memory_order_release);
        applyingThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_release);
        owner.applyAttribute (index, getValue());
        applyingThread.store (nullptr, std::memory_order_release);
        return Dispatchable::Status::OK;
    });

    return false;
}

} // namespace orvo
