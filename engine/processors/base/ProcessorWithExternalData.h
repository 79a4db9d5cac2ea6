#pragma once

#include "engine/foundation/complex_data/ComplexDataUIBase.h"
#include "engine/processors/base/ExternalDataHolder.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace orvo
{

class MainController;
class PooledUIUpdater;

/** The module side of the data objects that modules own and node networks read: lookup
    tables, slider packs, audio files, filter curves and display buffers.

    It creates data objects with the engine's updater and undo manager attached and records
    which of its objects are shared with other holders (each link gets a colour for the
    editors). The variants below decide how many objects of which kind a module has.
*/
class ProcessorWithExternalData  : public kurn::ExternalDataHolder
{
public:
    using DataType = kurn::ExternalData::DataType;

    explicit ProcessorWithExternalData (MainController* controller);
    ~ProcessorWithExternalData() override;

    /** A new data object of the kind, prepared for the engine; null for a kind whose data
        class this engine does not have.
    */
    ComplexDataUIBase::Ptr createDataObject (DataType t);

    /** The object of the kind at the index (creating it in holders that create on demand), or null. */
    virtual ComplexDataUIBase* getComplexDataObject (DataType t, int index) = 0;

    /** Records a link of the own object at ownIndex to the other holder's object at
        otherIndex; the variants share the object first.
    */
    void linkTo (DataType t, kurn::ExternalDataHolder& other, int otherIndex, int ownIndex) override;

    bool isProcessorHolder() const override    { return true; }

    /** The colour of the first link of that slot, transparent black when it has none. */
    juce::Colour getLinkColour (DataType t, int index) const;

    PooledUIUpdater* getUpdater() const;
    juce::UndoManager* getUndoManager() const;

    //==============================================================================
    /** What an audio-file slot registers on its buffer: the multi-sample providers, which
        live in an area above this one. A plain function, so that it holds no controller.
    */
    using AudioFileSlotInitialiser = void (*) (MultiChannelAudioBuffer&, MainController*);

    /** Installs the function every audio-file slot created afterwards calls; the module
        area does so when it registers its module types.
    */
    static void setAudioFileSlotInitialiser (AudioFileSlotInitialiser f) noexcept;

    /** Lets the installed function register its providers on a slot's buffer for this
        holder's controller. Not on the audio thread.
    */
    void initialiseAudioFileSlot (MultiChannelAudioBuffer& b) const;

protected:
    /** Puts the object into the list at the index (appending beyond the end, nothing for a
        negative index) and lets onDataObjectChanged pick it up, both while the audio thread
        is locked out. The object that was there is released afterwards on the calling thread,
        so the audio thread never frees one and never reads one that is gone. Message thread.
    */
    void replaceObject (juce::ReferenceCountedArray<ComplexDataUIBase>& list, DataType t, int index,
                        ComplexDataUIBase* newObject);

    /** Gives the own slot and the other holder's slot the colour of a new link. */
    void recordLink (DataType t, kurn::ExternalDataHolder& other, int otherIndex, int ownIndex);

    /** The object of the kind at the index of another holder, through its own getters. */
    static ComplexDataUIBase* getObjectOf (kurn::ExternalDataHolder& holder, DataType t, int index);

    /** The base data object as a table; null for other kinds. */
    static Table* asTable (ComplexDataUIBase* object) noexcept;

private:
    struct LinkRecord
    {
        DataType type;
        int index;
        juce::Colour colour;
    };

    void addLinkRecord (DataType t, int index, juce::Colour c);

    juce::Array<LinkRecord> links;
    MainController* const mainController;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorWithExternalData)
};

//==============================================================================
/** A fixed number of objects of one kind, created at construction. */
class ProcessorWithSingleStaticExternalData  : public ProcessorWithExternalData
{
public:
    ProcessorWithSingleStaticExternalData (MainController* controller, DataType t, int numObjects);

    int getNumDataObjects (DataType t) const override;

    Table* getTable (int index) override;
    SliderPackData* getSliderPack (int index) override;
    MultiChannelAudioBuffer* getAudioFile (int index) override;
    FilterDataObject* getFilterData (int index) override;
    SimpleRingBuffer* getDisplayBuffer (int index) override;

    ComplexDataUIBase* getComplexDataObject (DataType t, int index) override;

    /** Shares the other holder's object; the caller passes this holder's own kind. */
    void linkTo (DataType t, kurn::ExternalDataHolder& other, int otherIndex, int ownIndex) override;

    /** The table at a valid index, for the module's own use. */
    Table* getTableUnchecked (int index) const noexcept    { return asTable (objects.getUnchecked (index).get()); }

    DataType getDataType() const noexcept                   { return dataType; }

protected:
    const DataType dataType;
    juce::ReferenceCountedArray<ComplexDataUIBase> objects;
};

//==============================================================================
/** One list of objects per kind: what the holders with fixed and with growing numbers of
    objects share. Only tables are handed out through their own accessor.
*/
class ProcessorWithListedExternalData  : public ProcessorWithExternalData
{
public:
    int getNumDataObjects (DataType t) const override;

    SliderPackData* getSliderPack (int index) override;
    MultiChannelAudioBuffer* getAudioFile (int index) override;
    FilterDataObject* getFilterData (int index) override;
    SimpleRingBuffer* getDisplayBuffer (int index) override;

    /** Shares the other holder's object in an existing slot of this holder's list. */
    void linkTo (DataType t, kurn::ExternalDataHolder& other, int otherIndex, int ownIndex) override;

    Table* getTableUnchecked (int index) const noexcept    { return asTable (tables.getUnchecked (index).get()); }

protected:
    explicit ProcessorWithListedExternalData (MainController* controller);

    juce::ReferenceCountedArray<ComplexDataUIBase>* getList (DataType t) noexcept;
    const juce::ReferenceCountedArray<ComplexDataUIBase>* getList (DataType t) const noexcept;

    juce::ReferenceCountedArray<ComplexDataUIBase> sliderPacks, tables, audioFiles, displayBuffers, filters;
};

//==============================================================================
/** Fixed numbers of tables, slider packs, audio files and display buffers; no filter data. */
class ProcessorWithStaticExternalData  : public ProcessorWithListedExternalData
{
public:
    ProcessorWithStaticExternalData (MainController* controller, int numTables, int numSliderPacks,
                                     int numAudioFiles, int numDisplayBuffers);

    /** Releases the display buffers, filter data, audio files, slider packs and tables, in
        this order.
    */
    ~ProcessorWithStaticExternalData() override;

    Table* getTable (int index) override;
    ComplexDataUIBase* getComplexDataObject (DataType t, int index) override;
};

//==============================================================================
/** Objects of all five kinds, created on demand when they are first asked for (the scripted
    modules use it). Its lists only grow.
*/
class ProcessorWithDynamicExternalData  : public ProcessorWithListedExternalData
{
public:
    explicit ProcessorWithDynamicExternalData (MainController* controller);
    ~ProcessorWithDynamicExternalData() override;

    Table* getTable (int index) override;

    /** The object at the index, created when the slot is empty or beyond the list (the gap
        is filled with empty slots). Null for a negative index or one of
        maxNumRestoredDataObjects or more: scripts name the index, and a gap that large would
        exhaust memory.
    */
    ComplexDataUIBase* getComplexDataObject (DataType t, int index) override;

    /** Writes "Num..." = count for every kind that has objects. */
    void saveDataObjectCounts (juce::ValueTree& v) const;

    /** Creates the objects that the stored counts name, at most maxNumRestoredDataObjects of
        each kind.
    */
    void restoreDataObjectCounts (const juce::ValueTree& v);

    /** The most objects of one kind that stored counts create: the counts come from saved
        state, and a damaged one must not exhaust memory.
    */
    static constexpr int maxNumRestoredDataObjects = 1024;

    /** Stores the object at the index of the kind's list (replacing, or appending at the end). */
    void replaceDataObject (DataType t, int index, ComplexDataUIBase* newObject);

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (ProcessorWithDynamicExternalData)
};

} // namespace orvo
