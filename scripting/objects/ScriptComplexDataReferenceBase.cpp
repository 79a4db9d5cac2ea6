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

    // What a module's slot holds now, without creating anything (the note callbacks ask).
    ComplexDataUIBase* currentInSlot (kurn::ExternalDataHolder* h, kurn::ExternalData::DataType t, int i) noexcept
    {
        using DataType = kurn::ExternalData::DataType;

        if (auto* listed = dynamic_cast<ProcessorWithListedExternalData*> (h))
        {
            if (! juce::isPositiveAndBelow (i, listed->getNumDataObjects (t)))
                return nullptr;

            switch (t)
            {
                case DataType::Table:           return listed->getTableUnchecked (i);
                case DataType::SliderPack:      return listed->getSliderPack (i);
                case DataType::AudioFile:       return listed->getAudioFile (i);
                case DataType::DisplayBuffer:   return listed->getDisplayBuffer (i);
                case DataType::FilterCoefficients:
                case DataType::numDataTypes:
                default:                        return nullptr;
            }
        }

        if (auto* module = dynamic_cast<ProcessorWithExternalData*> (h))
            return module->getComplexDataObject (t, i);

        return nullptr;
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
    dataObjectInSlot = dataObject.get();
    module = dynamic_cast<Processor*> (holder.get());
    heldByModule = module != nullptr;
}

ComplexDataUIBase* ScriptComplexDataReferenceBase::getDataObject() const noexcept
{
    if (heldByModule)
    {
        if (module == nullptr)
            return nullptr;

        // A module replaces a data object under the audio lock and deletes it after that,
        // without it: its weak reference may be cleared while a note callback reads it. The
        // slot is what the lock guards, so the object counts only while the slot holds it;
        // the pointer is compared, never followed, before that.
        auto* current = currentInSlot (holder.get(), dataType, index);
        return current != nullptr && current == dataObjectInSlot ? current : nullptr;
    }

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
