/*
 * Lists the processors that hold data of one type, names their objects and creates the editor for
 * the chosen one. The type is fixed at construction, and all three methods use it, so the module
 * list, the index list and the editor agree on what is being counted.
 */
#include "ui/floating_tiles/panels/ComplexDataEditorPanel.h"

#include "engine/main_controller/MainController.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "ui/data_editors/SliderPack.h"
#include "ui/data_editors/TableEditor.h"

namespace orvo
{

ComplexDataEditorPanel::ComplexDataEditorPanel (FloatingTile* parentTile, kurn::ExternalData::DataType typeToEdit)
    : PanelWithProcessorConnection (parentTile),
      dataType (typeToEdit)
{
}

void ComplexDataEditorPanel::fillModuleList (juce::StringArray& moduleList)
{
    auto* chain = getMainSynthChain();

    if (chain == nullptr)
        return;

    ProcessorIterator<Processor> iter (chain);

    // A processor that could hold such data but has no object of this type at present is left out,
    // as there would be nothing to choose.
    while (auto* p = iter.getNextProcessor())
        if (auto* h = dynamic_cast<kurn::ExternalDataHolder*> (p))
            if (h->getNumDataObjects (dataType) > 0)
                moduleList.add (p->getId());
}

void ComplexDataEditorPanel::fillIndexList (juce::StringArray& indexList)
{
    auto* h = dynamic_cast<kurn::ExternalDataHolder*> (getConnectedProcessor());

    if (h == nullptr)
        return;

    const auto name = kurn::ExternalData::getDataTypeName (dataType, false);

    // Labels count from 1 but positions from 0: "Table1" stands for index 0.
    for (int i = 0; i < h->getNumDataObjects (dataType); ++i)
        indexList.add (name + juce::String (i + 1));
}

juce::Component* ComplexDataEditorPanel::createContentComponent (int index)
{
    auto* h = dynamic_cast<kurn::ExternalDataHolder*> (getConnectedProcessor());

    // The index may not suit the processor connected now: with two tables, 2 or -1 gives no
    // editor.
    if (h == nullptr || ! juce::isPositiveAndBelow (index, h->getNumDataObjects (dataType)))
        return nullptr;

    if (dataType == kurn::ExternalData::DataType::Table)
    {
        // Without a controller the table editor is created with a null undo manager.
        auto* mc = getMainController();
        return new TableEditor (mc != nullptr ? mc->getControlUndoManager() : nullptr, h->getTable (index));
    }

    if (dataType == kurn::ExternalData::DataType::SliderPack)
        return new SliderPack (h->getSliderPack (index));

    // Other data types have no editor here, so the panel stays without content.
    return nullptr;
}

} // namespace orvo
