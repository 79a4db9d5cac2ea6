#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace orvo
{
class Table;
class SliderPackData;
class MultiChannelAudioBuffer;
class FilterDataObject;
class SimpleRingBuffer;
}

namespace kurn
{

/** The kinds of editable data objects that modules own and node networks read. */
struct ExternalData
{
    enum class DataType
    {
        Table = 0,
        SliderPack,
        AudioFile,
        FilterCoefficients,
        DisplayBuffer,
        numDataTypes
    };

    static constexpr int numDataTypes = (int) DataType::numDataTypes;

    /** Calls the function for each of the five kinds, in order. */
    static void forEachType (const std::function<void (DataType)>& f);

    /** "Num" followed by the kind's plural name ("NumTables" ...): the property under which a
        module saves how many objects of the kind it has. Empty for other values.
    */
    static juce::Identifier getNumIdentifier (DataType t);

    /** "Table", "SliderPack", "AudioFile", "Filter" or "DisplayBuffer", with an "s" when
        plural is set; empty for other values.
    */
    static juce::String getDataTypeName (DataType t, bool plural);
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

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (ExternalDataHolder)
};

} // namespace kurn
