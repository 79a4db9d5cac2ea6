#include "scripting/objects/ScriptComplexDataReferenceBase.h"

#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/foundation/complex_data/Table.h"
#include "engine/processors/base/ProcessorWithExternalData.h"

namespace orvo
{
namespace ScriptingObjects
{

namespace
{
    kurn::ExternalDataHolder* ownSlotsOf (ScriptEngineOwner* owner)
    {
        return dynamic_cast<ProcessorWithDynamicExternalData*> (owner);
    }
}

ScriptComplexDataReferenceBase::ScriptComplexDataReferenceBase (ScriptEngineOwner* owner, int dataIndex, DataType t,
                                                                kurn::ExternalDataHolder* h)
    : ConstScriptingObject (owner, 0),
      dataType (t),
      index (dataIndex),
      holder (h != nullptr ? h : ownSlotsOf (owner))
{
    dataObject = findDataObject (holder.get(), dataType, index);
    module = dynamic_cast<Processor*> (holder.get());
    heldByModule = module != nullptr;
}

ComplexDataUIBase* ScriptComplexDataReferenceBase::getDataObject() const noexcept
{
    if (heldByModule && module == nullptr)
        return nullptr;

    return dataObject.get();
}

ScriptComplexDataReferenceBase::~ScriptComplexDataReferenceBase() = default;

ComplexDataUIBase* ScriptComplexDataReferenceBase::findDataObject (kurn::ExternalDataHolder* h, DataType t, int i)
{
    if (h == nullptr || i < 0)
        return nullptr;

    if (auto* module = dynamic_cast<ProcessorWithExternalData*> (h))
        return module->getComplexDataObject (t, i);

    switch (t)
    {
        case DataType::Table:               return h->getTable (i);
        case DataType::SliderPack:          return h->getSliderPack (i);
        case DataType::AudioFile:           return h->getAudioFile (i);
        case DataType::DisplayBuffer:       return h->getDisplayBuffer (i);
        case DataType::FilterCoefficients:
        case DataType::numDataTypes:
        default:                            return nullptr;
    }
}

double ScriptComplexDataReferenceBase::getCurrentlyDisplayedIndex() const noexcept
{
    if (auto* d = getDataObject())
        return (double) d->getUpdater().getLastDisplayValue();

    return 0.0;
}

void ScriptComplexDataReferenceBase::addCurrentlyDisplayedIndexMethod()
{
    addFunction0 ("getCurrentlyDisplayedIndex", [] (ApiClass* a) -> juce::var
    {
        return static_cast<ScriptComplexDataReferenceBase*> (a)->getCurrentlyDisplayedIndex();
    });
}

} // namespace ScriptingObjects
} // namespace orvo
