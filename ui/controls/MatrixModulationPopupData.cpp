/*
 * Connects the matrix modulation entries of one parameter to a control's assignment menu, by
 * forwarding both the building of items and the handling of results to a shared entries object.
 */
#include "ui/controls/MatrixModulationPopupData.h"
#include "ui/controls/OvSlider.h"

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

bool MatrixModulationPopupData::handlePopupMenuResult (MacroControlledObject& control, int result)
{
    // The callback holds a safe pointer in case it runs after the slider is deleted. For a control
    // that is not an OvSlider the pointer is null, so the hover popup step is skipped.
    juce::Component::SafePointer<OvSlider> slider (dynamic_cast<OvSlider*> (&control));

    return entries->handlePopupMenuResult (result, [slider] (bool show)
    {
        if (auto* s = slider.getComponent())
            s->updateHoverPopup (show, false);
    });
}

} // namespace orvo
