#pragma once

#include "ui/controls/MacroControlledObject.h"

#include "engine/modules/modulators/GlobalContainerMatrixModulationPopupData.h"

namespace orvo
{

/** Puts the modulation matrix's entries (assign a global modulator, remove a connection, the
    script's edit items) into the assignment menu of a control whose attribute the matrix can
    drive. The entries and their handling are the container's; this joins them to the control.
    Message thread only.
*/
class MatrixModulationPopupData  : public MacroControlledObject::ModulationPopupData
{
public:
    explicit MatrixModulationPopupData (GlobalContainerMatrixModulationPopupData::Ptr entries);

    /** For an attribute of a processor: its parameter id is the matrix target. */
    static Ptr create (GlobalModulatorContainer& container, const Processor& p, int parameterIndex);

    void addToPopupMenu (MacroControlledObject& control, juce::PopupMenu& menu) override;
    bool handlePopupMenuResult (MacroControlledObject& control, int result) override;

    GlobalContainerMatrixModulationPopupData& getEntries() const noexcept   { return *entries; }

private:
    GlobalContainerMatrixModulationPopupData::Ptr entries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MatrixModulationPopupData)
};

} // namespace orvo
