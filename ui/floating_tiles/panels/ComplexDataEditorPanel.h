#pragma once

#include "engine/processors/base/ExternalDataHolder.h"
#include "ui/floating_tiles/PanelWithProcessorConnection.h"

namespace orvo
{

/** A panel that shows the editor of one complex data object (a table or a slider pack) of
    its processor, chosen by index; the index list names the objects "Table1", "Table2", ...
*/
class ComplexDataEditorPanel  : public PanelWithProcessorConnection
{
public:
    ComplexDataEditorPanel (FloatingTile* parentTile, kurn::ExternalData::DataType typeToEdit);

    bool hasSubIndex() const override                          { return true; }
    void fillModuleList (juce::StringArray& moduleList) override;
    void fillIndexList (juce::StringArray& indexList) override;
    juce::Component* createContentComponent (int index) override;

    kurn::ExternalData::DataType getDataType() const noexcept  { return dataType; }

private:
    const kurn::ExternalData::DataType dataType;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComplexDataEditorPanel)
};

//==============================================================================
/** The panel type "TableEditor": the editor of one table of its processor. */
class TableEditorPanel  : public ComplexDataEditorPanel
{
public:
    ORVO_PANEL_TYPE_ID ("TableEditor")

    explicit TableEditorPanel (FloatingTile* parentTile)
        : ComplexDataEditorPanel (parentTile, kurn::ExternalData::DataType::Table) {}
};

/** The panel type "SliderPackEditor": the editor of one slider pack of its processor. */
class SliderPackPanel  : public ComplexDataEditorPanel
{
public:
    ORVO_PANEL_TYPE_ID ("SliderPackEditor")

    explicit SliderPackPanel (FloatingTile* parentTile)
        : ComplexDataEditorPanel (parentTile, kurn::ExternalData::DataType::SliderPack) {}
};

} // namespace orvo
