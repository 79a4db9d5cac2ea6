/*
 * Switches the controller's soft bypass ramps off for its own lifetime; the destructor writes back
 * the constant true, not the state found at construction.
 */
#include "engine/main_controller/services/ScopedSoftBypassDisabler.h"

#include "engine/main_controller/MainController.h"

namespace orvo
{

ScopedSoftBypassDisabler::ScopedSoftBypassDisabler (MainController* mc)
    : ControlledObject (mc),
      valueToRestore (true)
{
    getMainController()->setAllowSoftBypassRamps (false);
}

ScopedSoftBypassDisabler::~ScopedSoftBypassDisabler()
{
    getMainController()->setAllowSoftBypassRamps (valueToRestore);
}

} // namespace orvo
