#include "ui/controls/MatrixModulationPopupData.h"

namespace orvo
{

MatrixModulationPopupData::MatrixModulationPopupData (GlobalContainerMatrixModulationPopupData::Ptr e)
    : entries (e)
{
    jassert (entries != nullptr);
}

MacroControlledObject::ModulationPopupData::Ptr MatrixModulationPopupData::create (GlobalModulatorContainer& container,
                                                                                   const Processor& p, int parameterIndex)
{
    return new MatrixModulationPopupData (new GlobalContainerMatrixModulationPopupData (container, p, parameterIndex));
}

void MatrixModulationPopupData::addToPopupMenu (MacroControlledObject&, juce::PopupMenu& menu)
{
    entries->addToPopupMenu (menu);
}

bool MatrixModulationPopupData::handlePopupMenuResult (MacroControlledObject&, int result)
{
    // The slider's hover popup would be refreshed here; until it exists there is none to show.
    return entries->handlePopupMenuResult (result);
}

} // namespace orvo
