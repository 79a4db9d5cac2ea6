/*
 * Stores the tables, slider packs, audio files, filter data and display buffers of modules in
 * reference-counted lists, looked up by kind and index. createDataObject() builds and wires a new
 * object. The constructors put such objects straight into their lists, while later changes go
 * through replaceObject(), which swaps a slot under the audio lock and notifies the module. In the
 * holders with lists, linkTo() makes two slots share one object and records a colour for the link.
 * Storage is either one list of a single kind, a starting count per kind, or lists that grow on
 * request.
 */
#include "engine/processors/base/ProcessorWithExternalData.h"

#include "engine/foundation/complex_data/FilterDataObject.h"
#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/project/pools/PooledAudioFileDataProvider.h"

#include <atomic>

namespace orvo
{

namespace
{
    using DataType = kurn::ExternalData::DataType;

    bool isValidIndex (const juce::ReferenceCountedArray<ComplexDataUIBase>* list, int index) noexcept
    {
        return list != nullptr && juce::isPositiveAndBelow (index, list->size());
    }

    std::atomic<ProcessorWithExternalData::AudioFileSlotInitialiser> audioFileSlotInitialiser { nullptr };

    // The raw pointer: voices ask for it on the audio thread, where a counted copy would take
    // two atomic read-modify-writes (and could free the object there).
    ComplexDataUIBase* getFrom (const juce::ReferenceCountedArray<ComplexDataUIBase>* list, int index) noexcept
    {
        // Null has two meanings here, an index out of range or a slot that is still empty; the
        // unchecked access relies on the range test before it.
        return isValidIndex (list, index) ? list->getObjectPointerUnchecked (index) : nullptr;
    }
}

//==============================================================================
ProcessorWithExternalData::ProcessorWithExternalData (MainController* controller)
    : mainController (controller)
{
    jassert (mainController != nullptr);
}

ProcessorWithExternalData::~ProcessorWithExternalData() = default;

// Hands back a counted pointer, so an object that no list takes up is freed by itself. The updater
// and undo manager are set before the return, hence no caller sees a new object without them.
ComplexDataUIBase::Ptr ProcessorWithExternalData::createDataObject (DataType t)
{
    ComplexDataUIBase::Ptr object;

    switch (t)
    {
        case DataType::Table:
            object = new SampleLookupTable();
            break;

        case DataType::SliderPack:
            object = new SliderPackData();
            break;

        case DataType::FilterCoefficients:
            object = new FilterDataObject();
            break;

        case DataType::DisplayBuffer:
            object = new SimpleRingBuffer();
            break;

        case DataType::AudioFile:
        {
            // References resolve through the project's (or an expansion's) audio-file pool,
            // so that every slot naming one file shares its pool entry.
            MultiChannelAudioBuffer::Ptr b (new MultiChannelAudioBuffer());
            b->setProvider (new PooledAudioFileDataProvider (mainController));
            initialiseAudioFileSlot (*b);
            object = b.get();
            break;
        }

        case DataType::numDataTypes:
        default:
            jassertfalse;   // only the five kinds can be created
            return nullptr;
    }

    object->setGlobalUIUpdater (getUpdater());
    object->setUndoManager (getUndoManager());
    return object;
}

// Records the link and notifies, but moves no object; the overrides in the holders with lists swap
// the slot through replaceObject(), which sends the notification itself.
void ProcessorWithExternalData::linkTo (DataType t, kurn::ExternalDataHolder& other, int otherIndex, int ownIndex)
{
    recordLink (t, other, otherIndex, ownIndex);
    onDataObjectChanged (t, ownIndex);
}

void ProcessorWithExternalData::replaceObject (juce::ReferenceCountedArray<ComplexDataUIBase>& list, DataType t,
                                               int index, ComplexDataUIBase* newObject)
{
    // Declared before the lock, so that it is released after the lock: the audio thread may
    // still have been reading it until the lock was taken.
    ComplexDataUIBase::Ptr previous;

    {
        LockHelpers::ScopedTypeLock sl (mainController, LockHelpers::AudioLock);

        previous = list[index];
        // set() takes its own reference to the new object and drops the list's reference to the
        // old one; previous still holds the old object, so it cannot be destroyed inside the lock.
        // An index equal to the size appends, which getComplexDataObject() uses to grow a list.
        list.set (index, newObject);

        // Modules keep a plain pointer to their object for the audio thread: it must change
        // before the previous object can go.
        onDataObjectChanged (t, index);
    }
}

// Both ends are offered the same random colour. If the other holder is not a
// ProcessorWithExternalData, only the own end gets a record.
void ProcessorWithExternalData::recordLink (DataType t, kurn::ExternalDataHolder& other, int otherIndex, int ownIndex)
{
    juce::Random r;
    r.setSeedRandomly();
    const auto colour = juce::Colour ((juce::uint32) r.nextInt());

    if (auto* otherHolder = dynamic_cast<ProcessorWithExternalData*> (&other))
        otherHolder->addLinkRecord (t, otherIndex, colour);

    addLinkRecord (t, ownIndex, colour);
}

juce::Colour ProcessorWithExternalData::getLinkColour (DataType t, int index) const
{
    for (const auto& l : links)
        if (l.type == t && l.index == index)
            return l.colour;

    return juce::Colour (0x00000000);
}

void ProcessorWithExternalData::setAudioFileSlotInitialiser (AudioFileSlotInitialiser f) noexcept
{
    audioFileSlotInitialiser.store (f);
}

void ProcessorWithExternalData::initialiseAudioFileSlot (MultiChannelAudioBuffer& b) const
{
    // Loaded once into a local, so the pointer that was tested is the one that is called, even if
    // setAudioFileSlotInitialiser() stores another in between.
    if (auto f = audioFileSlotInitialiser.load())
        f (b, mainController);
}

PooledUIUpdater* ProcessorWithExternalData::getUpdater() const
{
    return mainController->getGlobalUIUpdater();
}

juce::UndoManager* ProcessorWithExternalData::getUndoManager() const
{
    return mainController->getControlUndoManager();
}

// Holders of this family answer for the kinds they store, while another ExternalDataHolder is
// asked for tables only and yields null for the remaining kinds. With a
// ProcessorWithDynamicExternalData the lookup may create the object.
ComplexDataUIBase* ProcessorWithExternalData::getObjectOf (kurn::ExternalDataHolder& holder, DataType t, int index)
{
    if (auto* p = dynamic_cast<ProcessorWithExternalData*> (&holder))
        return p->getComplexDataObject (t, index);

    return t == DataType::Table ? holder.getTable (index) : nullptr;
}

Table* ProcessorWithExternalData::asTable (ComplexDataUIBase* object) noexcept
{
    return dynamic_cast<Table*> (object);
}

// The first record of a slot wins: once table 0 has a colour, a second link of table 0 adds
// nothing and getLinkColour() keeps returning the first.
void ProcessorWithExternalData::addLinkRecord (DataType t, int index, juce::Colour c)
{
    for (const auto& l : links)
        if (l.type == t && l.index == index)
            return;

    links.add ({ t, index, c });
}

//==============================================================================
ProcessorWithSingleStaticExternalData::ProcessorWithSingleStaticExternalData (MainController* controller,
                                                                              DataType t, int numObjects)
    : ProcessorWithExternalData (controller),
      dataType (t)
{
    // Objects go in directly, with neither the audio lock nor onDataObjectChanged(): a derived
    // module is not constructed yet, and a virtual call from here would not reach its override.
    for (int i = 0; i < numObjects; ++i)
        objects.add (createDataObject (t));
}

int ProcessorWithSingleStaticExternalData::getNumDataObjects (DataType t) const
{
    return t == dataType ? objects.size() : 0;
}

Table* ProcessorWithSingleStaticExternalData::getTable (int index)
{
    return dataType == DataType::Table ? asTable (getFrom (&objects, index)) : nullptr;
}

SliderPackData* ProcessorWithSingleStaticExternalData::getSliderPack (int index)
{
    return dataType == DataType::SliderPack ? dynamic_cast<SliderPackData*> (getFrom (&objects, index)) : nullptr;
}

MultiChannelAudioBuffer* ProcessorWithSingleStaticExternalData::getAudioFile (int index)
{
    return dataType == DataType::AudioFile ? dynamic_cast<MultiChannelAudioBuffer*> (getFrom (&objects, index)) : nullptr;
}

FilterDataObject* ProcessorWithSingleStaticExternalData::getFilterData (int index)
{
    return dataType == DataType::FilterCoefficients ? FilterDataObject::fromComplexData (getFrom (&objects, index)) : nullptr;
}


SimpleRingBuffer* ProcessorWithSingleStaticExternalData::getDisplayBuffer (int index)
{
    return dataType == DataType::DisplayBuffer ? SimpleRingBuffer::fromComplexData (getFrom (&objects, index)) : nullptr;
}

ComplexDataUIBase* ProcessorWithSingleStaticExternalData::getComplexDataObject (DataType t, int index)
{
    return t == dataType ? getFrom (&objects, index) : nullptr;
}

void ProcessorWithSingleStaticExternalData::linkTo (DataType t, kurn::ExternalDataHolder& other, int otherIndex, int ownIndex)
{
    if (! juce::isPositiveAndBelow (otherIndex, other.getNumDataObjects (dataType)))
        return;

    // The counted pointer keeps the object alive until the own list holds its reference. The link
    // is recorded before the swap, so onDataObjectChanged() can already read its colour.
    ComplexDataUIBase::Ptr shared (getObjectOf (other, dataType, otherIndex));

    recordLink (t, other, otherIndex, ownIndex);
    replaceObject (objects, t, ownIndex, shared.get());
}

//==============================================================================
ProcessorWithListedExternalData::ProcessorWithListedExternalData (MainController* controller)
    : ProcessorWithExternalData (controller)
{
}

juce::ReferenceCountedArray<ComplexDataUIBase>* ProcessorWithListedExternalData::getList (DataType t) noexcept
{
    switch (t)
    {
        case DataType::Table:               return &tables;
        case DataType::SliderPack:          return &sliderPacks;
        case DataType::AudioFile:           return &audioFiles;
        case DataType::FilterCoefficients:  return &filters;
        case DataType::DisplayBuffer:       return &displayBuffers;
        case DataType::numDataTypes:
        default:                            return nullptr;
    }
}

const juce::ReferenceCountedArray<ComplexDataUIBase>* ProcessorWithListedExternalData::getList (DataType t) const noexcept
{
    return const_cast<ProcessorWithListedExternalData*> (this)->getList (t);
}

int ProcessorWithListedExternalData::getNumDataObjects (DataType t) const
{
    auto* list = getList (t);
    // Counts slots, not objects: empty slots that pad a list are included.
    return list != nullptr ? list->size() : 0;
}

// None of these four getters creates a slot, in contrast to
// ProcessorWithDynamicExternalData::getTable(), which goes through the creating
// getComplexDataObject().
SliderPackData* ProcessorWithListedExternalData::getSliderPack (int index)     { return dynamic_cast<SliderPackData*> (getFrom (&sliderPacks, index)); }
MultiChannelAudioBuffer* ProcessorWithListedExternalData::getAudioFile (int index)   { return dynamic_cast<MultiChannelAudioBuffer*> (getFrom (&audioFiles, index)); }
FilterDataObject* ProcessorWithListedExternalData::getFilterData (int index)   { return FilterDataObject::fromComplexData (getFrom (&filters, index)); }
SimpleRingBuffer* ProcessorWithListedExternalData::getDisplayBuffer (int index)  { return SimpleRingBuffer::fromComplexData (getFrom (&displayBuffers, index)); }

void ProcessorWithListedExternalData::linkTo (DataType t, kurn::ExternalDataHolder& other, int otherIndex, int ownIndex)
{
    auto* list = getList (t);

    // The own slot must exist already, for linking does not grow the list. A null from the other
    // holder is stored as well and leaves the own slot empty.
    if (! isValidIndex (list, ownIndex))
        return;

    ComplexDataUIBase::Ptr shared (getObjectOf (other, t, otherIndex));

    recordLink (t, other, otherIndex, ownIndex);
    replaceObject (*list, t, ownIndex, shared.get());
}

//==============================================================================
ProcessorWithStaticExternalData::ProcessorWithStaticExternalData (MainController* controller, int numTables,
                                                                  int numSliderPacks, int numAudioFiles,
                                                                  int numDisplayBuffers)
    : ProcessorWithListedExternalData (controller)
{
    for (int i = 0; i < numTables; ++i)
        tables.add (createDataObject (DataType::Table));

    for (int i = 0; i < numSliderPacks; ++i)
        sliderPacks.add (createDataObject (DataType::SliderPack));

    for (int i = 0; i < numAudioFiles; ++i)
        audioFiles.add (createDataObject (DataType::AudioFile));

    for (int i = 0; i < numDisplayBuffers; ++i)
        displayBuffers.add (createDataObject (DataType::DisplayBuffer));
}

ProcessorWithStaticExternalData::~ProcessorWithStaticExternalData()
{
    // Clearing releases references, not necessarily objects: one that is linked into another
    // holder lives on there.
    displayBuffers.clear();
    filters.clear();
    audioFiles.clear();
    sliderPacks.clear();
    tables.clear();
}

Table* ProcessorWithStaticExternalData::getTable (int index)
{
    return asTable (getFrom (&tables, index));
}

ComplexDataUIBase* ProcessorWithStaticExternalData::getComplexDataObject (DataType t, int index)
{
    return getFrom (getList (t), index);
}

//==============================================================================
ProcessorWithDynamicExternalData::ProcessorWithDynamicExternalData (MainController* controller)
    : ProcessorWithListedExternalData (controller)
{
}

ProcessorWithDynamicExternalData::~ProcessorWithDynamicExternalData()
{
    // Turns weak references to this holder null before the base class destroys the lists.
    masterReference.clear();
}

Table* ProcessorWithDynamicExternalData::getTable (int index)
{
    return asTable (getComplexDataObject (DataType::Table, index));
}

// A getter that creates: a missing or empty slot below the cap gets a new object on first request,
// so null means a kind without a list or an index out of range.
ComplexDataUIBase* ProcessorWithDynamicExternalData::getComplexDataObject (DataType t, int index)
{
    auto* list = getList (t);

    if (list == nullptr || ! juce::isPositiveAndBelow (index, maxNumRestoredDataObjects))
        return nullptr;

    if (auto* existing = getFrom (list, index))
        return existing;

    // Built before replaceObject() takes the audio lock, so the construction does not hold up the
    // audio thread.
    auto newObject = createDataObject (t);

    // Script objects in note callbacks read these lists under the audio lock: they grow and
    // change under it too.
    while (list->size() < index)
        replaceObject (*list, t, list->size(), nullptr);

    // With an empty list and index 2, the loop has appended empty slots 0 and 1, so this call
    // appends at exactly 2. The list's reference keeps the returned raw pointer valid after
    // newObject goes.
    replaceObject (*list, t, index, newObject.get());
    return newObject.get();
}

void ProcessorWithDynamicExternalData::saveDataObjectCounts (juce::ValueTree& v) const
{
    kurn::ExternalData::forEachType ([&] (DataType t)
    {
        // Kinds without slots write no property, which restoreDataObjectCounts() reads as 0. Only
        // the counts are stored here, not the contents of the objects.
        if (const auto num = getNumDataObjects (t); num > 0)
            v.setProperty (kurn::ExternalData::getNumIdentifier (t), num, nullptr);
    });
}

void ProcessorWithDynamicExternalData::restoreDataObjectCounts (const juce::ValueTree& v)
{
    kurn::ExternalData::forEachType ([&] (DataType t)
    {
        const int num = juce::jmin ((int) v.getProperty (kurn::ExternalData::getNumIdentifier (t), 0),
                                    maxNumRestoredDataObjects);

        // Grows the lists but never shrinks them: with 1 table present and 3 stored, table 0 is
        // kept while 1 and 2 are created. A negative count skips the loop.
        for (int i = 0; i < num; ++i)
            getComplexDataObject (t, i);
    });
}

void ProcessorWithDynamicExternalData::replaceDataObject (DataType t, int index, ComplexDataUIBase* newObject)
{
    // The object is stored as the kind's class: anything else leaves the slot empty.
    if (t == DataType::Table && asTable (newObject) == nullptr)
        newObject = nullptr;

    // A null object empties the slot; a negative index or a kind without a list is ignored.
    if (auto* list = getList (t); list != nullptr && index >= 0)
        replaceObject (*list, t, index, newObject);
}

} // namespace orvo
