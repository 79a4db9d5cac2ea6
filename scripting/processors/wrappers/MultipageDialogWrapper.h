#pragma once

#include "scripting/components/ScriptMultipageDialogBackdrop.h"
#include "scripting/processors/wrappers/ScriptCreatedComponentWrapper.h"

namespace orvo::ScriptCreatedComponentWrappers
{

/** Shows a script multipage dialog: its component is the dialog's backdrop, which builds the
    dialog whenever the script shows it. A value means nothing to it. Message thread only.
*/
class MultipageDialogWrapper  : public ScriptCreatedComponentWrapper
{
public:
    using ScriptMultipageDialog = ScriptingApi::Content::ScriptMultipageDialog;

    MultipageDialogWrapper (ScriptContentComponent* contentComponent, ScriptMultipageDialog* dialog, int index);
    ~MultipageDialogWrapper() override;

    void refreshComponent() override                        {}

    ScriptMultipageDialog::Backdrop* getBackdrop() const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultipageDialogWrapper)
};

} // namespace orvo::ScriptCreatedComponentWrappers
