#include "engine/main_controller/SafeFunctionCall.h"
#include "engine/main_controller/threading/LockFreeDispatcher.h"
#include "engine/processors/base/Processor.h"

namespace orvo
{

SafeFunctionCall::SafeFunctionCall (Processor* p, const Function& f)
    : processor (p),
      hadProcessor (p != nullptr),
      function (f)
{
}

SafeFunctionCall::Status SafeFunctionCall::call() const
{
    if (auto* p = processor.get())
    {
        if (! p->isPendingDelete() && function)
        {
            try
            {
                return function (p);
            }
            catch (const MainController::LockFreeDispatcher::AbortSignal&)
            {
                return Aborted;
            }
        }

        return NotCalled;
    }

    return hadProcessor ? ProcessorDeleted : NotCalled;
}

} // namespace orvo
