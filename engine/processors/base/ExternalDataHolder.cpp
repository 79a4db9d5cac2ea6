/*
 * Builds the small records through which node code sees tables, slider packs, audio files, filters
 * and display buffers, and maps those kinds to names and back. A holder's getData() picks the
 * typed getter for the kind, and the object it answers goes to the record's constructor, which
 * works out the kind from the class and copies pointers and sizes under the object's read lock.
 * The lock is released once the constructor returns, so later reads rely on the object keeping its
 * buffers; for slider packs a stored generation number tells whether it did.
 */
#include "engine/processors/base/ExternalDataHolder.h"

#include "engine/foundation/complex_data/FilterDataObject.h"
#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/foundation/complex_data/Table.h"

namespace kurn
{

namespace
{
/** Takes a read count unless the lock is off or this thread writes; releases what it took. */
struct ScopedDataReadLock
{
    explicit ScopedDataReadLock (orvo::SpinReadWriteLock& l) noexcept  : lock (l), taken (l.enterRead()) {}
    ~ScopedDataReadLock() noexcept      { if (taken) lock.exitRead(); }

    orvo::SpinReadWriteLock& lock;
    // Result of enterRead(), kept so that the destructor gives back a count only when this object
    // took one.
    const bool taken;
};
}

ExternalData::ExternalData (orvo::ComplexDataUIBase* object)
    : dataType (getDataTypeForObject (object)), obj (object)
{
    // A null object fails every cast in getDataTypeForObject(), so the type is already
    // numDataTypes and the record equals a default one. The return has to come before the lock,
    // which is reached through the object.
    if (object == nullptr)
        return;

    // Held to the end of the constructor, so that pointer, sizes and generation come from one
    // state of the object; otherwise a new length could be paired with an old pointer.
    ScopedDataReadLock sl (object->getDataLock());

    switch (dataType)
    {
        case DataType::Table:
        {
            auto t = static_cast<orvo::Table*> (object);
            data = t->getWritePointer();
            numSamples = t->getTableSize();
            numChannels = 1;
            break;
        }
        case DataType::SliderPack:
        {
            auto sp = static_cast<orvo::SliderPackData*> (object);
            data = const_cast<float*> (sp->getCachedData());
            numSamples = sp->getNumSliders();
            // Read under the same lock as the pointer: refersToCurrentStorage() later compares
            // this number with the pack's, which only means something if number and pointer
            // describe the same storage.
            generation = sp->getStorageGeneration();
            numChannels = 1;
            break;
        }
        case DataType::AudioFile:
        {
            auto af = static_cast<orvo::MultiChannelAudioBuffer*> (object);
            generation = af->getDataGeneration();

            if (af->isXYZ())
            {
                auto& items = af->getXYZItems();
                isXYZ = true;
                // For a sample set the pointer leads to items, not to floats, and numSamples
                // counts those items: a set of 12 gives 12. hasSampleData() therefore rejects such
                // records before they are read as audio.
                data = const_cast<orvo::MultiChannelAudioBuffer::XYZItem*> (items.begin());
                numSamples = items.size();

                if (auto first = af->getFirstXYZData())
                {
                    sampleRate = first->sampleRate;
                    numChannels = first->buffer.getNumChannels();
                }
                else
                {
                    sampleRate = 44100.0;
                    numChannels = 0;
                }
            }
            else
            {
                auto& b = af->getBuffer();
                data = const_cast<float**> (b.getArrayOfReadPointers());
                numChannels = b.getNumChannels();
                numSamples = af->getCurrentRange().getLength();
                sampleRate = af->getSampleRate();
            }
            break;
        }
        case DataType::DisplayBuffer:
        {
            auto& b = const_cast<juce::AudioSampleBuffer&> (static_cast<orvo::SimpleRingBuffer*> (object)->getWriteBuffer());
            // asking for the write pointers marks the buffer as holding data
            data = const_cast<float**> (b.getArrayOfWritePointers());
            numChannels = b.getNumChannels();
            numSamples = b.getNumSamples();
            break;
        }
        // Filters get only their type and object, so data stays null. An object of an unknown
        // class also ends here: it is kept in obj although isEmpty() answers true.
        case DataType::FilterCoefficients:
        case DataType::numDataTypes:
        case DataType::ConstantLookup:
        default:
            break;
    }
}

bool ExternalData::hasSampleData() const noexcept
{
    return (int) dataType >= 0 && dataType != DataType::FilterCoefficients && (int) dataType < numDataTypes
        && numSamples > 0 && numChannels > 0 && data != nullptr && ! isXYZ;
}

float* ExternalData::getChannelPointer (int channelIndex) const noexcept
{
    // Needs a record that passed hasSampleData(): with no channels the index would become -1. A
    // stereo record asked for channel 3 answers channel jmin (3, 1) = 1.
    if (dataType == DataType::AudioFile || dataType == DataType::DisplayBuffer)
        return static_cast<float* const*> (data)[juce::jmin (channelIndex, numChannels - 1)];

    return static_cast<float*> (data);
}

juce::AudioBuffer<float> ExternalData::toAudioSampleBuffer() const
{
    if (! hasSampleData())
        return {};

    if (dataType == DataType::AudioFile || dataType == DataType::DisplayBuffer)
        return { static_cast<float* const*> (data), numChannels, numSamples };

    auto d = static_cast<float*> (data);
    // AudioBuffer copies the channel pointers into its own list, so the local d may go out of
    // scope here; the floats themselves still belong to the object.
    return { &d, 1, numSamples };
}

bool ExternalData::refersToCurrentStorage() const noexcept
{
    if (dataType != DataType::SliderPack || obj == nullptr)
        return true;

    return static_cast<const orvo::SliderPackData*> (obj)->getStorageGeneration() == generation;
}

void ExternalData::setDisplayedValue (double value) const noexcept
{
    if (obj != nullptr)
        obj->setDisplayedValue ((float) value);
}

void ExternalData::forEachType (const std::function<void (DataType)>& f)
{
    for (int i = 0; i < numDataTypes; ++i)
        f ((DataType) i);
}

juce::Identifier ExternalData::getNumDataTypeId (DataType t)
{
    // Built once, on the first call: creating an Identifier looks its text up in JUCE's shared
    // string pool, which later calls avoid.
    static const juce::Identifier num ("Num");
    static const juce::Identifier numTables ("NumTables");
    static const juce::Identifier numSliderPacks ("NumSliderPacks");
    static const juce::Identifier numAudioFiles ("NumAudioFiles");
    static const juce::Identifier numFilters ("NumFilters");
    static const juce::Identifier numDisplayBuffers ("NumDisplayBuffers");
    static const juce::Identifier numConstantLookup ("NumConstantLookup");

    switch (t)
    {
        case DataType::Table:               return numTables;
        case DataType::SliderPack:          return numSliderPacks;
        case DataType::AudioFile:           return numAudioFiles;
        case DataType::FilterCoefficients:  return numFilters;
        case DataType::DisplayBuffer:       return numDisplayBuffers;
        case DataType::ConstantLookup:      return numConstantLookup;
        case DataType::numDataTypes:        return num;
        default:                            return {};
    }
}

juce::String ExternalData::getDataTypeName (DataType t, bool plural)
{
    // ValueTreeDataCountProvider uses the plural forms as property names, so changing a text here
    // changes which property it reads.
    juce::String name;

    switch (t)
    {
        case DataType::Table:               name = "Table"; break;
        case DataType::SliderPack:          name = "SliderPack"; break;
        case DataType::AudioFile:           name = "AudioFile"; break;
        case DataType::FilterCoefficients:  name = "Filter"; break;
        case DataType::DisplayBuffer:       name = "DisplayBuffer"; break;
        case DataType::ConstantLookup:      return "ConstantLookup";
        case DataType::numDataTypes:
        default:                            return {};
    }

    return plural ? name + "s" : name;
}

ExternalData::DataType ExternalData::getDataTypeFromId (const juce::Identifier& id, bool plural)
{
    // The loop ends before ConstantLookup, so that name answers numDataTypes, as does a singular
    // name looked up with plural set: "Table" is compared with "Tables".
    for (int i = 0; i < numDataTypes; ++i)
        if (getDataTypeName ((DataType) i, plural) == id.toString())
            return (DataType) i;

    return DataType::numDataTypes;
}

ExternalData::DataType ExternalData::getDataTypeForObject (const orvo::ComplexDataUIBase* object)
{
    if (dynamic_cast<const orvo::SliderPackData*> (object) != nullptr)          return DataType::SliderPack;
    if (dynamic_cast<const orvo::Table*> (object) != nullptr)                   return DataType::Table;
    if (dynamic_cast<const orvo::MultiChannelAudioBuffer*> (object) != nullptr) return DataType::AudioFile;
    if (dynamic_cast<const orvo::FilterDataObject*> (object) != nullptr)        return DataType::FilterCoefficients;
    if (dynamic_cast<const orvo::SimpleRingBuffer*> (object) != nullptr)        return DataType::DisplayBuffer;

    return DataType::numDataTypes;
}

//==============================================================================
ExternalData ExternalDataHolder::getData (ExternalData::DataType t, int index)
{
    orvo::ComplexDataUIBase* o = nullptr;

    switch (t)
    {
        case ExternalData::DataType::Table:                 o = getTable (index); break;
        case ExternalData::DataType::SliderPack:            o = getSliderPack (index); break;
        case ExternalData::DataType::AudioFile:             o = getAudioFile (index); break;
        case ExternalData::DataType::FilterCoefficients:    o = getFilterData (index); break;
        case ExternalData::DataType::DisplayBuffer:         o = getDisplayBuffer (index); break;
        case ExternalData::DataType::numDataTypes:
        case ExternalData::DataType::ConstantLookup:
        default:                                            break;
    }

    return o != nullptr ? ExternalData (o) : ExternalData();
}

int ExternalDataHolder::getAbsoluteIndex (ExternalData::DataType t, int relativeIndex) const
{
    auto offset = 0;

    // With 2 tables and 1 slider pack, audio file 0 gets 0 + 2 + 1 = 3. jmin keeps ConstantLookup
    // (6) from counting past the fifth kind.
    for (int i = 0; i < juce::jmin ((int) t, ExternalData::numDataTypes); ++i)
        offset += getNumDataObjects ((ExternalData::DataType) i);

    return relativeIndex + offset;
}

void ExternalDataHolder::removeDeadFilterSources()
{
    // The count is asked for again on each pass, and an index without an object is skipped.
    for (int i = 0; i < getNumDataObjects (ExternalData::DataType::FilterCoefficients); ++i)
        if (auto* filter = getFilterData (i))
            filter->removeDeadSources();
}

} // namespace kurn
