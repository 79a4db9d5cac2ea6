#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <functional>

namespace orvo
{
class ComplexDataUIBase;
class Table;
class SliderPackData;
class MultiChannelAudioBuffer;
class FilterDataObject;
class SimpleRingBuffer;
}

namespace kurn
{

/** The slot record through which processing code sees one editable data object: a plain
    value of a few words, copied into node state, that does not own the object.

    It is a snapshot: it stays valid while the object lives and keeps its buffers. Whoever
    replaces or resizes an object builds the record again and hands it over anew.
*/
struct ExternalData
{
    /** The icon of each data type; made on the interface side, which holds the paths. */
    struct Factory;

    enum class DataType
    {
        Table = 0,
        SliderPack,
        AudioFile,
        FilterCoefficients,
        DisplayBuffer,
        numDataTypes,
        ConstantLookup      ///< names only: no object or slot is ever of this type
    };

    static constexpr int numDataTypes = (int) DataType::numDataTypes;

    /** The empty record: type numDataTypes and every other field zero. */
    ExternalData() noexcept = default;

    /** Reads the object's buffers under its read lock (waiting for a writer on another thread). */
    explicit ExternalData (orvo::ComplexDataUIBase* object);

    /** Points a sample block (any type constructible from a float pointer and a size) at one
        channel of the data; an audio file or display buffer clamps the channel to its last one.
        Filter data, empty records and records without samples give an empty block.
    */
    template <typename BlockType>
    void referBlockTo (BlockType& b, int channelIndex) const noexcept
    {
        if (hasSampleData())
            b = BlockType (getChannelPointer (channelIndex), numSamples);
        else
            b = BlockType();
    }

    /** A buffer that refers to the data without copying it; empty for filter data and empty records. */
    juce::AudioBuffer<float> toAudioSampleBuffer() const;

    /** Hands the value to the object's display position (lock-free); nothing without object. */
    void setDisplayedValue (double value) const noexcept;

    bool isEmpty() const noexcept   { return dataType == DataType::numDataTypes; }

    /** False when the record's slider pack has moved its samples to other storage since the
        record was made: its pointer may then point at freed memory, or at another buffer of
        another length at the same address. Called under the object's read (or write) lock;
        true for the other kinds and for empty records.
    */
    bool refersToCurrentStorage() const noexcept;

    //==============================================================================
    /** Calls the function for each of the five kinds, in order. */
    static void forEachType (const std::function<void (DataType)>& f);

    /** "Num" followed by the kind's plural name ("NumTables" ...): the property under which a
        holder saves how many objects of the kind it has; "Num" alone for numDataTypes.
    */
    static juce::Identifier getNumDataTypeId (DataType t);

    /** The same as getNumDataTypeId(). */
    static juce::Identifier getNumIdentifier (DataType t)   { return getNumDataTypeId (t); }

    /** "Table", "SliderPack", "AudioFile", "Filter", "DisplayBuffer" (with an "s" when plural
        is set), "ConstantLookup" either way; empty for other values.
    */
    static juce::String getDataTypeName (DataType t, bool plural);

    /** The first of the five kinds whose singular or plural name (by the flag) is the id;
        numDataTypes when none is.
    */
    static DataType getDataTypeFromId (const juce::Identifier& id, bool plural);

    /** The kind of the object's class; numDataTypes for other classes and null. */
    static DataType getDataTypeForObject (const orvo::ComplexDataUIBase* object);

    //==============================================================================
    DataType dataType = DataType::numDataTypes;
    int32_t numSamples = 0;
    int32_t numChannels = 0;
    bool isXYZ = false;         ///< an audio file that holds a sample set instead of one buffer
    void* data = nullptr;       ///< float array, channel pointer array or sample set items; null for filters
    orvo::ComplexDataUIBase* obj = nullptr;
    double sampleRate = 0.0;
    std::uint64_t generation = 0;   ///< an audio file's data or a slider pack's storage generation when the record was made

private:
    bool hasSampleData() const noexcept;
    float* getChannelPointer (int channelIndex) const noexcept;
};

//==============================================================================
/** Tells how many data objects of a kind something has, without handing out the objects
    (see DataCountProvider.h for the ones that read a tree or ask another provider).
*/
class DataCountProvider
{
public:
    // Weak references read empty before anything of a derived class goes.
    virtual ~DataCountProvider()            { masterReference.clear(); }

    virtual int getNumDataObjects (ExternalData::DataType t) const = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (DataCountProvider)
};

//==============================================================================
/** The interface through which node networks reach the data objects of their host.

    Modules implement it through orvo::ProcessorWithExternalData; the typed getters answer
    null for an index the holder has no object at.
*/
class ExternalDataHolder  : public DataCountProvider
{
public:
    ~ExternalDataHolder() override          { masterReference.clear(); }

    virtual orvo::Table* getTable (int index) = 0;
    virtual orvo::SliderPackData* getSliderPack (int index) = 0;
    virtual orvo::MultiChannelAudioBuffer* getAudioFile (int index) = 0;
    virtual orvo::FilterDataObject* getFilterData (int index) = 0;
    virtual orvo::SimpleRingBuffer* getDisplayBuffer (int index) = 0;

    /** Makes the object at ownIndex the other holder's object at otherIndex; nothing here. */
    virtual void linkTo (ExternalData::DataType t, ExternalDataHolder& other, int otherIndex, int ownIndex)
    {
        juce::ignoreUnused (t, other, otherIndex, ownIndex);
    }

    /** True for holders that are modules of the instrument's tree. */
    virtual bool isProcessorHolder() const    { return false; }

    /** Called after the object of the kind at the index was replaced or linked. */
    virtual void onDataObjectChanged (ExternalData::DataType t, int index)    { juce::ignoreUnused (t, index); }

    /** The record of the object of the kind at the index; the empty record without one. */
    ExternalData getData (ExternalData::DataType t, int index);

    /** The index counted over the objects of all kinds before this one, in forEachType order. */
    int getAbsoluteIndex (ExternalData::DataType t, int relativeIndex) const;

    /** Lets each filter data object drop the sources that no longer exist (each under its own
        write lock), so that graphs stop listing filters that are gone.
    */
    void removeDeadFilterSources();

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (ExternalDataHolder)
};

} // namespace kurn
