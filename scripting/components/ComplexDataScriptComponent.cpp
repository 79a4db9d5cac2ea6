#include "scripting/components/ComplexDataScriptComponent.h"

#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/processors/base/Processor.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/project/pools/PooledAudioFileDataProvider.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "scripting/components/ContentOwner.h"
#include "scripting/components/ScriptComponentHelpers.h"
#include "scripting/objects/ScriptAudioFile.h"
#include "scripting/objects/ScriptComplexDataReferenceBase.h"
#include "scripting/objects/ScriptSliderPackData.h"
#include "scripting/objects/ScriptTableData.h"

#include <array>
#include <memory>

namespace orvo
{
namespace ScriptingApi
{

namespace
{
    using V = juce::var;
    using DataType = kurn::ExternalData::DataType;

    ComplexDataUIBase* createOwnData (DataType t)
    {
        switch (t)
        {
            case DataType::Table:       return new SampleLookupTable();
            case DataType::SliderPack:  return new SliderPackData();
            case DataType::AudioFile:   return new MultiChannelAudioBuffer();
            case DataType::FilterCoefficients:
            case DataType::DisplayBuffer:
            case DataType::numDataTypes:
            default:                    return nullptr;
        }
    }

    // What a module's slot holds now, without creating anything: a note callback asks.
    ComplexDataUIBase* objectInSlot (kurn::ExternalDataHolder* h, DataType t, int i) noexcept
    {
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

    /** The components this thread is asking for their data, innermost last. Two components
        linked to each other would ask each other for ever: a component asked again on the same
        thread answers no data. Per thread, so that an editor asking on its own thread while a
        script refreshes the component is no ring.
    */
    struct ResolvingOnThisThread
    {
        static constexpr int maxDepth = 32;

        bool contains (const void* c) const noexcept
        {
            for (int i = 0; i < num; ++i)
                if (items[(size_t) i] == c)
                    return true;

            return false;
        }

        std::array<const void*, maxDepth> items {};
        int num = 0;
    };

    thread_local ResolvingOnThisThread resolvingNow;

    struct ScopedResolving
    {
        explicit ScopedResolving (const void* c) noexcept
        {
            // A chain deeper than the list counts as a ring too.
            entered = ! resolvingNow.contains (c) && resolvingNow.num < ResolvingOnThisThread::maxDepth;

            if (entered)
                resolvingNow.items[(size_t) resolvingNow.num++] = c;
        }

        ~ScopedResolving()
        {
            if (entered)
                --resolvingNow.num;
        }

        bool entered = false;

        JUCE_DECLARE_NON_COPYABLE (ScopedResolving)
    };

    Content::ComplexDataScriptComponent& dataComponent (ApiClass* c)
    {
        return *static_cast<Content::ComplexDataScriptComponent*> (static_cast<Content::ScriptComponent*> (c));
    }
}

//==============================================================================
Content::ComplexDataScriptComponent::ComplexDataScriptComponent (ContentOwner* contentOwner, const juce::Identifier& componentName, DataType type)
    : ScriptComponent (contentOwner, componentName, 0),
      dataType (type),
      ownData (createOwnData (type))
{
    if (ownData != nullptr)
    {
        if (auto* mc = getMainControllerOf (*this))
        {
            ownData->setGlobalUIUpdater (mc->getGlobalUIUpdater());
            ownData->setUndoManager (mc->getControlUndoManager());

            // Files load through the audio pool, as a module's audio files do.
            if (auto* buffer = dynamic_cast<MultiChannelAudioBuffer*> (ownData.get()))
                buffer->setProvider (new PooledAudioFileDataProvider (mc));
        }
    }
}

Content::ComplexDataScriptComponent::~ComplexDataScriptComponent()
{
    if (auto* d = getResolvedData())
        d->getUpdater().removeEventListener (this);

    ComplexDataUIBase::Ptr last;

    {
        const juce::SpinLock::ScopedLockType sl (dataLock);
        std::swap (last, currentData);
    }

    last = nullptr;
    freeReleasedData();
    ownData = nullptr;
}

void Content::ComplexDataScriptComponent::addDataLinkMethods()
{
    addFunction1 ("referToData", [] (ApiClass* c, V d) -> V { dataComponent (c).linkToData (d); return V::undefined(); });
    addFunction1 ("registerAtParent", [] (ApiClass* c, V i) -> V { return dataComponent (c).registerDataAtProcessor (toWholeNumber (i)); });
}

//==============================================================================
ComplexDataUIBase* Content::ComplexDataScriptComponent::getCurrentData() const noexcept
{
    const juce::SpinLock::ScopedLockType sl (dataLock);

    // Data no module holds: the own data (or another component's) lives as long as its
    // component.
    if (currentSlot.holder == nullptr)
        return currentData.get();

    // Held, but no longer shown once the module let it go.
    if (currentSlot.module.get() == nullptr)
        return nullptr;

    auto* d = currentSlot.object;
    return d != nullptr && objectInSlot (currentSlot.holder, dataType, currentSlot.index) == d ? d : nullptr;
}

ComplexDataUIBase* Content::ComplexDataScriptComponent::getResolvedData() const noexcept
{
    const juce::SpinLock::ScopedLockType sl (dataLock);
    return currentData.get();
}

Content::ComplexDataScriptComponent::ModuleSlot Content::ComplexDataScriptComponent::getModuleSlot() const
{
    const juce::SpinLock::ScopedLockType sl (dataLock);
    return currentSlot;
}

kurn::ExternalDataHolder* Content::ComplexDataScriptComponent::getLinkedHolder() const
{
    if (auto* h = linkedHolder.get())
        return h;

    return dynamic_cast<kurn::ExternalDataHolder*> (getConnectedProcessor());
}

ComplexDataUIBase* Content::ComplexDataScriptComponent::getDataFrom (kurn::ExternalDataHolder* holder, DataType t, int index)
{
    // Modules create their data on demand through their own side; other holders answer
    // through the typed getters.
    return ScriptingObjects::ScriptComplexDataReferenceBase::findDataObject (holder, t, index);
}

ComplexDataUIBase* Content::ComplexDataScriptComponent::resolveDataObject (DataType type)
{
    if (type != dataType)
        return nullptr;

    // Asked again while asking its holder: the links form a ring, which holds no data.
    ComplexDataUIBase* resolved = nullptr;
    ModuleSlot slot;

    {
        const ScopedResolving scope (this);

        if (! scope.entered)
            return nullptr;

        resolved = ownData.get();

        if (auto* holder = getLinkedHolder(); holder != nullptr && holder != static_cast<kurn::ExternalDataHolder*> (this))
        {
            const auto index = toWholeNumber (getScriptObjectPropertyByIndex (getDataIndexProperty()));
            resolved = getDataFrom (holder, dataType, index);

            // Another component's data lives where that component found it.
            if (auto* other = dynamic_cast<ComplexDataScriptComponent*> (holder))
                slot = other->getModuleSlot();
            else if (auto* module = dynamic_cast<Processor*> (holder))
                slot = { module, holder, index, resolved };
        }
    }

    // Let go of after the lock: the last reference frees it.
    ComplexDataUIBase::Ptr previous (resolved);

    {
        const juce::SpinLock::ScopedLockType sl (dataLock);
        std::swap (previous, currentData);
        // The own data lives as long as this component, in a module's slot or not.
        currentSlot = resolved != nullptr && resolved != ownData.get() ? slot : ModuleSlot();

        if (previous != currentData)
            numCurrentDataChanges.fetch_add (1);
    }

    return resolved;
}

Table* Content::ComplexDataScriptComponent::getTable (int)
{
    return dynamic_cast<Table*> (resolveDataObject (DataType::Table));
}

SliderPackData* Content::ComplexDataScriptComponent::getSliderPack (int)
{
    return dynamic_cast<SliderPackData*> (resolveDataObject (DataType::SliderPack));
}

MultiChannelAudioBuffer* Content::ComplexDataScriptComponent::getAudioFile (int)
{
    return dynamic_cast<MultiChannelAudioBuffer*> (resolveDataObject (DataType::AudioFile));
}

void Content::ComplexDataScriptComponent::refreshCurrentData()
{
    // Kept until the watcher moved on: it must not refer to data freed meanwhile.
    const ComplexDataUIBase::Ptr previous (getResolvedData());

    if (previous != nullptr)
        previous->getUpdater().removeEventListener (this);

    freeReleasedData();

    // Through the own holder side, as every other reader of the component does.
    ComplexDataUIBase* newData = nullptr;

    switch (dataType)
    {
        case DataType::Table:       newData = getTable (0); break;
        case DataType::SliderPack:  newData = getSliderPack (0); break;
        case DataType::AudioFile:   newData = getAudioFile (0); break;
        case DataType::FilterCoefficients:
        case DataType::DisplayBuffer:
        case DataType::numDataTypes:
        default:                    break;
    }

    if (newData != nullptr)
        newData->getUpdater().addEventListener (this);

    const juce::ScopedLock sl (sourceLock);
    dataSourceWatcher.setNewSource (newData);
}

void Content::ComplexDataScriptComponent::releaseFromMessageThread (ComplexDataUIBase::Ptr& d) const
{
    auto* object = d.get();

    if (object == nullptr)
        return;

    // Counted down without deleting: a last reference goes to the scripting thread instead.
    object->incReferenceCount();
    d = nullptr;

    if (! object->decReferenceCountWithoutDeleting())
        return;

    bool first = false;

    {
        const juce::ScopedLock sl (releasedLock);
        releasedData.add (object);
        first = ! freeJobQueued;
        freeJobQueued = true;
    }

    if (! first)
        return;

    // Freed soon on the scripting thread: waiting for the next relink would keep a large
    // audio file alive for as long as the script leaves the component alone.
    juce::WeakReference<ScriptComponent> weakThis (const_cast<ComplexDataScriptComponent*> (this));
    auto* contentOwner = getContentOwner();

    if (contentOwner == nullptr)
    {
        // Without a scripting thread the next relink frees it; a later release tries again.
        const juce::ScopedLock sl (releasedLock);
        freeJobQueued = false;
        return;
    }

    // A job the queue refuses or drops unrun still frees the data where its last copy goes:
    // here, or on the pool's thread under the script lock when a compile or shutdown empties
    // the queue. Otherwise the flag would stay set and no later release would try again.
    auto freeing = std::make_shared<FreeReleasedDataJob> (weakThis);

    contentOwner->queueScriptThreadJob ([freeing]
    {
        freeing->run();
        return juce::Result::ok();
    });
}

Content::ComplexDataScriptComponent::FreeReleasedDataJob::~FreeReleasedDataJob()
{
    run();
}

void Content::ComplexDataScriptComponent::FreeReleasedDataJob::run()
{
    if (done.exchange (true))
        return;

    if (auto* c = dynamic_cast<ComplexDataScriptComponent*> (component.get()))
        c->freeReleasedData();
}

void Content::ComplexDataScriptComponent::freeReleasedData()
{
    juce::ReferenceCountedArray<ComplexDataUIBase> toFree;

    {
        const juce::ScopedLock sl (releasedLock);
        toFree.swapWith (releasedData);
        freeJobQueued = false;
    }
}

//==============================================================================
Content::ComplexDataScriptComponent::ShownData::~ShownData()
{
    if (auto* c = dynamic_cast<ComplexDataScriptComponent*> (owner.get()))
        c->releaseFromMessageThread (data);

    data = nullptr;
    owner = nullptr;
}

ComplexDataUIBase::Ptr Content::ComplexDataScriptComponent::ShownData::fetch (ComplexDataScriptComponent* c)
{
    if (c == nullptr)
        return {};

    const juce::SpinLock::ScopedLockType sl (c->dataLock);
    return c->currentData;
}

void Content::ComplexDataScriptComponent::ShownData::hold (ComplexDataScriptComponent* c, ComplexDataUIBase::Ptr newData)
{
    if (c == nullptr || newData == nullptr || newData == data)
        return;

    std::swap (data, newData);

    if (auto* previousOwner = dynamic_cast<ComplexDataScriptComponent*> (owner.get()))
        previousOwner->releaseFromMessageThread (newData);

    owner = c;
}

//==============================================================================
void Content::ComplexDataScriptComponent::addDataSourceListener (ComplexDataUIBase::SourceListener* l)
{
    const juce::ScopedLock sl (sourceLock);
    dataSourceWatcher.addSourceListener (l);
}

void Content::ComplexDataScriptComponent::removeDataSourceListener (ComplexDataUIBase::SourceListener* l)
{
    const juce::ScopedLock sl (sourceLock);
    dataSourceWatcher.removeSourceListener (l);
}

//==============================================================================
void Content::ComplexDataScriptComponent::linkToData (const juce::var& v)
{
    if (auto* reference = dynamic_cast<ScriptingObjects::ScriptComplexDataReferenceBase*> (v.getObject()))
    {
        // Another kind is linked all the same; the holder then has none of this kind.
        if (reference->getDataType() != dataType)
            reportSoftError ("Data Type mismatch");

        linkedHolder = reference->getHolder();
        setScriptObjectPropertyWithChangeMessage (getIdFor (getDataIndexProperty()), reference->getIndex(), true);
        refreshCurrentData();
        return;
    }

    if (auto* other = dynamic_cast<ComplexDataScriptComponent*> (v.getObject()))
    {
        if (other->getDataType() != dataType)
            reportSoftError ("Data Type mismatch");

        // Linking to itself would make it its own holder: it keeps its own data then.
        linkedHolder = other != this ? static_cast<kurn::ExternalDataHolder*> (other) : nullptr;
        refreshCurrentData();
        return;
    }

    if ((v.isInt() || v.isInt64()) && (juce::int64) v == -1)
    {
        linkedHolder = nullptr;
        refreshCurrentData();
    }
}

juce::var Content::ComplexDataScriptComponent::registerDataAtProcessor (int index)
{
    auto* processor = dynamic_cast<ProcessorWithDynamicExternalData*> (getScriptProcessor());

    if (processor == nullptr)
        return juce::var::undefined();

    linkedHolder = static_cast<kurn::ExternalDataHolder*> (processor);
    processor->replaceDataObject (dataType, index, ownData.get());

    setScriptObjectPropertyByIndex (getDataIndexProperty(), index, true);
    refreshCurrentData();

    auto* owner = getScriptProcessor();

    switch (dataType)
    {
        case DataType::Table:       return juce::var (new ScriptingObjects::ScriptTableData (owner, index));
        case DataType::SliderPack:  return juce::var (new ScriptingObjects::ScriptSliderPackData (owner, index));
        case DataType::AudioFile:   return juce::var (new ScriptingObjects::ScriptAudioFile (owner, index));
        case DataType::FilterCoefficients:
        case DataType::DisplayBuffer:
        case DataType::numDataTypes:
        default:                    return juce::var::undefined();
    }
}

//==============================================================================
juce::ValueTree Content::ComplexDataScriptComponent::exportState() const
{
    auto v = ScriptComponent::exportState();

    // A host saves on its own thread: what the component holds and its editors show, not the
    // module's slot, which the script thread may refill and free meanwhile.
    auto d = ShownData::fetch (const_cast<ComplexDataScriptComponent*> (this));

    if (d != nullptr)
        v.setProperty (dataId, d->toBase64String(), nullptr);

    releaseFromMessageThread (d);
    return v;
}

void Content::ComplexDataScriptComponent::restoreState (const juce::ValueTree& v)
{
    ScriptComponent::restoreState (v);

    // As for saving: a host restores on its own thread too.
    auto d = ShownData::fetch (this);

    if (d != nullptr)
        d->fromBase64String (v.getProperty (dataId, juce::String()).toString());

    releaseFromMessageThread (d);
}

juce::StringArray Content::ComplexDataScriptComponent::getDataHolderIds() const
{
    juce::StringArray ids;
    auto* start = dynamic_cast<Processor*> (getScriptProcessor());
    auto* root = start != nullptr ? start->findParentProcessor (true) : nullptr;

    if (root == nullptr)
        return ids;

    ProcessorIterator<Processor> it (root);

    while (auto* p = it.next())
        if (auto* holder = dynamic_cast<kurn::ExternalDataHolder*> (p))
            if (holder->getNumDataObjects (dataType) >= 1)
                ids.add (p->getId());

    return ids;
}

juce::StringArray Content::ComplexDataScriptComponent::getOptionsForProperty (const juce::Identifier& id) const
{
    if (id == getIdFor (Properties::processorId))
        return getDataHolderIds();

    return ScriptComponent::getOptionsForProperty (id);
}

void Content::ComplexDataScriptComponent::setScriptObjectPropertyWithChangeMessage (const juce::Identifier& id, const juce::var& newValue, bool notify)
{
    ScriptComponent::setScriptObjectPropertyWithChangeMessage (id, newValue, notify);

    if (id == getIdFor (Properties::processorId) || id == getIdFor (getDataIndexProperty()))
        refreshCurrentData();
}

void Content::ComplexDataScriptComponent::handleDefaultDeactivatedProperties()
{
    for (auto index : { Properties::macroControl, Properties::parameterId, Properties::linkedTo, Properties::isMetaParameter,
                        Properties::isPluginParameter, Properties::pluginParameterName, Properties::automationID })
        deactivatedProperties.addIfNotAlreadyThere (getIdFor (index));
}

void Content::ComplexDataScriptComponent::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType, juce::var)
{
}

} // namespace ScriptingApi
} // namespace orvo
