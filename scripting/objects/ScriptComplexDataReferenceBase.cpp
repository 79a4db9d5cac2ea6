#include "scripting/objects/ScriptComplexDataReferenceBase.h"

#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/foundation/complex_data/Table.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "scripting/objects/ProcessorHandle.h"

#include <utility>

namespace orvo
{
namespace ScriptingObjects
{

namespace
{
    ScriptComplexDataReferenceBase& self (ApiClass* a)    { return *static_cast<ScriptComplexDataReferenceBase*> (a); }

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

ScriptComplexDataReferenceBase::~ScriptComplexDataReferenceBase()
{
    listenTo (nullptr);
}

void ScriptComplexDataReferenceBase::listenTo (ComplexDataUIBase* newData)
{
    if (listenedTo.get() == newData)
        return;

    if (auto* old = listenedTo.get())
        old->getUpdater().removeEventListener (this);

    listenedTo = newData;

    if (newData != nullptr)
        newData->getUpdater().addEventListener (this);
}

void ScriptComplexDataReferenceBase::linkTo (const juce::var& other)
{
    auto* o = dynamic_cast<ScriptComplexDataReferenceBase*> (other.getObject());

    if (o == nullptr || o == this || o->dataType != dataType)
        return;

    auto* ownHolder = holder.get();
    auto* otherHolder = o->holder.get();

    if (ownHolder == nullptr || otherHolder == nullptr || findDataObject (otherHolder, dataType, o->index) == nullptr)
        return;

    listenTo (nullptr);
    ownHolder->linkTo (dataType, *otherHolder, o->index, index);

    dataObject = findDataObject (ownHolder, dataType, index);
    dataObjectInSlot = dataObject.get();
    listenTo (dataObject.get());
}

void ScriptComplexDataReferenceBase::setCallback (std::unique_ptr<WeakCallbackHolder>& slot, const juce::var& function,
                                                  const char* sourceName)
{
    if (dynamic_cast<WeakCallbackHolder::CallableObject*> (function.getObject()) == nullptr)
        return;

    OrvoJavascriptEngine* engine = nullptr;

    if (auto* h = dynamic_cast<ApiProviderBase::Holder*> (getScriptProcessor()))
        engine = dynamic_cast<OrvoJavascriptEngine*> (h->getProviderBase());

    auto newCallback = std::make_unique<WeakCallbackHolder> (getScriptProcessor(), this, engine, function, 1);
    newCallback->refreshFunction();
    newCallback->registerSource (this, sourceName, true);

    {
        const juce::ScopedLock sl (callbackLock);
        std::swap (slot, newCallback);
    }

    listenTo (getDataObject());
}

void ScriptComplexDataReferenceBase::setContentCallback (const juce::var& function)
{
    setCallback (contentCallback, function, "onComplexDataEvent");
}

void ScriptComplexDataReferenceBase::setDisplayCallback (const juce::var& function)
{
    setCallback (displayCallback, function, "onComplexDataEvent");
}

void ScriptComplexDataReferenceBase::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var newValue)
{
    // A synchronous change sent from the audio thread: handing the call to the script thread
    // pool allocates, so it is dropped (the asynchronous events reach the message thread).
    if (ProcessorHandle::isOnAudioThread (getScriptProcessor()))
        return;

    const auto isDisplay = t == ComplexDataUIUpdaterBase::EventType::DisplayIndex;

    if (isDisplay && std::exchange (skipNextDisplayEvent, false))
        return;

    skipNextDisplayEvent = ! isDisplay;

    std::shared_ptr<WeakCallbackHolder> toCall;

    {
        const juce::ScopedLock sl (callbackLock);
        auto& slot = isDisplay ? displayCallback : contentCallback;

        if (slot == nullptr || ! slot->isCallable())
            return;

        toCall = std::make_shared<WeakCallbackHolder> (*slot);
    }

    toCall->callWithOneArgument (newValue);
}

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

void ScriptComplexDataReferenceBase::addLinkAndCallbackMethods()
{
    using V = juce::var;

    addFunction1 ("linkTo", [] (ApiClass* a, V other) -> V { self (a).linkTo (other); return V::undefined(); });
    addFunction1 ("setContentCallback", [] (ApiClass* a, V f) -> V { self (a).setContentCallback (f); return V::undefined(); });
    addFunction1 ("setDisplayCallback", [] (ApiClass* a, V f) -> V { self (a).setDisplayCallback (f); return V::undefined(); });
}

} // namespace ScriptingObjects
} // namespace orvo
