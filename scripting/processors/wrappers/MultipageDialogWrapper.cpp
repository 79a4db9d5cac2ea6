/*
 * Builds the on-screen side of a script's multipage dialog by handing a new backdrop to the shared
 * wrapper base.
 */
#include "scripting/processors/wrappers/MultipageDialogWrapper.h"

#include "scripting/processors/ScriptContentComponent.h"

namespace orvo::ScriptCreatedComponentWrappers
{

MultipageDialogWrapper::MultipageDialogWrapper (ScriptContentComponent* contentComponent, ScriptMultipageDialog* d, int index)
    : ScriptCreatedComponentWrapper (contentComponent, index)
{
    auto* backdrop = new ScriptMultipageDialog::Backdrop (*d);

    // A dialog that is already shown appears in a view made later, too.
    if (d->isShown())
        backdrop->showDialog ({});

    // applyInitialProperties works on realComponent and returns at once without one, so the
    // backdrop is stored first.
    realComponent.reset (backdrop);
    applyInitialProperties();
}

MultipageDialogWrapper::~MultipageDialogWrapper() = default;

ScriptingApi::Content::ScriptMultipageDialog::Backdrop* MultipageDialogWrapper::getBackdrop() const
{
    // Gives null while no component is set.
    return dynamic_cast<ScriptMultipageDialog::Backdrop*> (realComponent.get());
}

} // namespace orvo::ScriptCreatedComponentWrappers
