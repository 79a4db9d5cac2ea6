/*
 * Runs a stored function on its processor under a registry claim and turns each way of not running
 * it into a status. The controller is taken from the processor at construction, so a call can
 * reach the registry even after the processor has gone.
 */
#include "engine/main_controller/SafeFunctionCall.h"
#include "engine/main_controller/threading/LockFreeDispatcher.h"
#include "engine/main_controller/threading/ProcessorJobRegistry.h"
#include "engine/processors/base/Processor.h"

namespace orvo
{

SafeFunctionCall::SafeFunctionCall (Processor* p, const Function& f)
    : processor (p),
      controller (p != nullptr ? p->getMainController() : nullptr),
      function (f)
{
}

SafeFunctionCall::Status SafeFunctionCall::call() const
{
    if (controller == nullptr)
        return NotCalled;

    const ProcessorJobRegistry::ScopedClaim claim (controller->getProcessorJobRegistry(), processor);

    if (claim.wasDeleted())
        return ProcessorDeleted;

    auto* p = claim.getProcessor();

    if (p == nullptr || ! function)
        return NotCalled;

    // Only the dispatcher's abort signal becomes a status; any other exception passes to the
    // caller, with the claim released on the way out.
    try
    {
        return function (p);
    }
    catch (const MainController::LockFreeDispatcher::AbortSignal&)
    {
        return Aborted;
    }
}

} // namespace orvo
