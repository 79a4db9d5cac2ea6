/*
 * Checks how an ExternalData record describes each kind of complex data, and how an
 * ExternalDataHolder counts and hands out such records. A typical test builds a real data object,
 * wraps its address in a record and compares type, sizes and pointers with what the object itself
 * reports. Equal pointers show that the record refers to the object's samples and does not copy
 * them. TestBlock is the view that referBlockTo fills in, and CountingHolder supplies fixed counts
 * plus one slider pack that a test can swap in.
 */
#include "engine/foundation/complex_data/FilterDataObject.h"
#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/processors/base/ExternalDataHolder.h"

#include <gtest/gtest.h>

namespace
{
using kurn::ExternalData;
using DataType = ExternalData::DataType;

/** A view of samples as the node library's blocks are: built from a pointer and a size. */
struct TestBlock
{
    TestBlock() = default;
    TestBlock (float* d, int n) : data (d), size (n) {}
    // Not owned: whoever hands in the pointer keeps the memory alive.
    float* data = nullptr;
    int size = 0;
};

/** Hands out nothing; only its counts matter. */
struct CountingHolder  : public kurn::ExternalDataHolder
{
    int getNumDataObjects (DataType t) const override
    {
        // Different counts per kind make a wrong offset visible: 3 tables, 1 slider pack and 4
        // audio files put the first index after the audio files at 3 + 1 + 4 = 8.
        return t == DataType::Table ? 3 : t == DataType::SliderPack ? 1 : t == DataType::AudioFile ? 4 : 0;
    }

    orvo::Table* getTable (int) override                        { return nullptr; }
    orvo::SliderPackData* getSliderPack (int) override          { return sliderPack; }
    orvo::MultiChannelAudioBuffer* getAudioFile (int) override  { return nullptr; }
    orvo::FilterDataObject* getFilterData (int) override        { return nullptr; }
    orvo::SimpleRingBuffer* getDisplayBuffer (int) override     { return nullptr; }

    // Null until a test sets it, so one holder can show both the empty and the filled record. Not
    // owned.
    orvo::SliderPackData* sliderPack = nullptr;
};

juce::AudioSampleBuffer makeStereo (int numSamples)
{
    juce::AudioSampleBuffer b (2, numSamples);

    // The value encodes channel and position, so a single sample tells where it was read: channel
    // 1, sample 10 holds 1 * 1000 + 10 = 1010.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, (float) (c * 1000 + i));

    return b;
}
}

TEST (ExternalData, NamesCountKeysAndIdsFollowTheTypeTable)
{
    struct Case { DataType t; const char* singular; const char* plural; const char* countKey; };

    const Case cases[] = {
        { DataType::Table,              "Table",          "Tables",          "NumTables" },
        { DataType::SliderPack,         "SliderPack",     "SliderPacks",     "NumSliderPacks" },
        { DataType::AudioFile,          "AudioFile",      "AudioFiles",      "NumAudioFiles" },
        { DataType::FilterCoefficients, "Filter",         "Filters",         "NumFilters" },
        { DataType::DisplayBuffer,      "DisplayBuffer",  "DisplayBuffers",  "NumDisplayBuffers" },
        { DataType::numDataTypes,       "",               "",                "Num" },
        { DataType::ConstantLookup,     "ConstantLookup", "ConstantLookup",  "NumConstantLookup" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.countKey);
        EXPECT_EQ (ExternalData::getDataTypeName (c.t, false), c.singular);
        EXPECT_EQ (ExternalData::getDataTypeName (c.t, true), c.plural);
        EXPECT_EQ (ExternalData::getNumDataTypeId (c.t).toString(), c.countKey);

        // The reverse lookup knows only the kinds below numDataTypes. ConstantLookup has a name
        // but lies outside them, and asking for it gives numDataTypes, as checked after the loop.
        if ((int) c.t < ExternalData::numDataTypes)
        {
            EXPECT_EQ (ExternalData::getDataTypeFromId (juce::Identifier (c.singular), false), c.t);
            EXPECT_EQ (ExternalData::getDataTypeFromId (juce::Identifier (c.plural), true), c.t);
        }
    }

    // 9 has no row in the table above; an unknown value gives an empty name.
    EXPECT_EQ (ExternalData::getDataTypeName ((DataType) 9, false), "");
    EXPECT_EQ (ExternalData::getDataTypeFromId ("ConstantLookup", false), DataType::numDataTypes);
    // The flag selects the singular or the plural form and the match is strict, so a plural is
    // unknown when the singular is asked for.
    EXPECT_EQ (ExternalData::getDataTypeFromId ("Tables", false), DataType::numDataTypes);
}

TEST (ExternalData, EmptyRecordHasNoTypeAndGivesEmptyViews)
{
    ExternalData e;
    EXPECT_EQ (e.dataType, DataType::numDataTypes);
    EXPECT_EQ (e.numSamples, 0);
    EXPECT_EQ (e.numChannels, 0);
    EXPECT_EQ (e.data, nullptr);
    EXPECT_EQ (e.obj, nullptr);
    EXPECT_EQ (e.sampleRate, 0.0);

    // The block starts with a non-null pointer and a size of 5, so the zero and null below prove
    // that referBlockTo overwrites it. A default block would pass even if nothing were written.
    TestBlock b (reinterpret_cast<float*> (&e), 5);
    e.referBlockTo (b, 0);
    EXPECT_EQ (b.size, 0);
    EXPECT_EQ (b.data, nullptr);
    EXPECT_EQ (e.toAudioSampleBuffer().getNumChannels(), 0);
    e.setDisplayedValue (0.5);  // no object: nothing happens

    EXPECT_EQ (ExternalData::getDataTypeForObject (nullptr), DataType::numDataTypes);
    EXPECT_EQ (ExternalData (nullptr).dataType, DataType::numDataTypes);
}

TEST (ExternalData, TableAndSliderPackRecordsReferToTheirValues)
{
    orvo::SampleLookupTable table;
    ExternalData t (&table);
    EXPECT_EQ (t.dataType, DataType::Table);
    EXPECT_EQ (t.numChannels, 1);
    EXPECT_EQ (t.numSamples, table.getTableSize());
    EXPECT_EQ (t.data, table.getWritePointer());

    TestBlock b;
    t.referBlockTo (b, 3);   // a one-channel kind ignores the channel
    EXPECT_EQ (b.data, table.getWritePointer());
    EXPECT_EQ (b.size, table.getTableSize());

    orvo::SliderPackData sp;
    sp.setNumSliders (7);
    ExternalData s (&sp);
    EXPECT_EQ (s.dataType, DataType::SliderPack);
    EXPECT_EQ (s.numSamples, 7);
    EXPECT_EQ (s.data, sp.getCachedData());

    auto buffer = s.toAudioSampleBuffer();
    ASSERT_EQ (buffer.getNumChannels(), 1);
    EXPECT_EQ (buffer.getNumSamples(), 7);
    // The buffer points into the pack's own array, so it must not be used after the pack is gone.
    EXPECT_EQ (buffer.getReadPointer (0), sp.getCachedData());
}

TEST (ExternalData, AudioFileRecordClampsTheChannelAndCoversTheCurrentRange)
{
    orvo::MultiChannelAudioBuffer af;
    af.loadBuffer (makeStereo (100), 48000.0, {});
    // The end is exclusive: 60 - 10 = 50 samples are reported, although 100 were loaded.
    af.setRange ({ 10, 60 });

    ExternalData e (&af);
    EXPECT_EQ (e.dataType, DataType::AudioFile);
    EXPECT_FALSE (e.isXYZ);
    EXPECT_EQ (e.numChannels, 2);
    EXPECT_EQ (e.numSamples, 50);
    EXPECT_EQ (e.sampleRate, 48000.0);

    TestBlock b;
    // A two-channel file has no channel 7, so the request is clamped to the last one, index 1. Its
    // first sample in the range is 1 * 1000 + 10 = 1010.
    e.referBlockTo (b, 7);
    ASSERT_EQ (b.size, 50);
    EXPECT_EQ (b.data, af.getBuffer().getReadPointer (1));
    EXPECT_EQ (b.data[0], 1010.0f);

    auto buffer = e.toAudioSampleBuffer();
    ASSERT_EQ (buffer.getNumChannels(), 2);
    EXPECT_EQ (buffer.getNumSamples(), 50);
    EXPECT_EQ (buffer.getReadPointer (0), af.getBuffer().getReadPointer (0));   // no copy
}

TEST (ExternalData, AnAudioFileWithoutSamplesGivesAnEmptyBlock)
{
    orvo::MultiChannelAudioBuffer af;
    ExternalData e (&af);
    // The type is set even without samples, so a valid type alone does not mean that there is data
    // to read.
    EXPECT_EQ (e.dataType, DataType::AudioFile);

    TestBlock b;
    e.referBlockTo (b, 0);
    EXPECT_EQ (b.size, 0);
    EXPECT_EQ (b.data, nullptr);
    EXPECT_EQ (e.toAudioSampleBuffer().getNumSamples(), 0);
}

TEST (ExternalData, FilterRecordCarriesOnlyItsObject)
{
    orvo::FilterDataObject f;
    ExternalData e (&f);
    EXPECT_EQ (e.dataType, DataType::FilterCoefficients);
    // Filters bring no sample array: a reader has to go through obj, since data stays null.
    EXPECT_EQ (e.obj, &f);
    EXPECT_EQ (e.data, nullptr);
    EXPECT_EQ (e.numSamples, 0);
    EXPECT_EQ (e.toAudioSampleBuffer().getNumChannels(), 0);
}

TEST (ExternalData, DisplayBufferRecordReferToTheRingBufferAndMarksItUsed)
{
    orvo::SimpleRingBuffer rb;
    rb.setRingBufferSize (2, 256);
    ExternalData e (&rb);
    EXPECT_EQ (e.dataType, DataType::DisplayBuffer);
    // Compared with the write buffer itself and not with 2 and 256, so the test does not depend on
    // how the ring buffer turns the request into its real size.
    EXPECT_EQ (e.numChannels, rb.getWriteBuffer().getNumChannels());
    EXPECT_EQ (e.numSamples, rb.getWriteBuffer().getNumSamples());
    // A JUCE buffer remembers that it was cleared and then skips further clear calls. If the flag
    // survived while samples were written through the record's pointer, a later clear would leave
    // them in place.
    EXPECT_FALSE (rb.getWriteBuffer().hasBeenCleared());

    TestBlock b;
    e.referBlockTo (b, 5);
    // Channel 5 is out of range and falls back to the last channel, as with audio files.
    EXPECT_EQ (b.data, rb.getWriteBuffer().getReadPointer (e.numChannels - 1));
}

TEST (ExternalData, HolderCountsAbsoluteIndexesAndBuildsRecords)
{
    CountingHolder h;
    // An absolute index adds the counts of the kinds before it: audio file 2 gives 3 + 1 + 2 = 6,
    // table 2 gives 0 + 2 = 2, and filter 0 gives 3 + 1 + 4 = 8.
    EXPECT_EQ (h.getAbsoluteIndex (DataType::AudioFile, 2), 6);
    EXPECT_EQ (h.getAbsoluteIndex (DataType::Table, 2), 2);
    EXPECT_EQ (h.getAbsoluteIndex (DataType::FilterCoefficients, 0), 8);

    EXPECT_TRUE (h.getData (DataType::SliderPack, 0).isEmpty());   // the getter gives null

    orvo::SliderPackData sp;
    h.sliderPack = &sp;
    EXPECT_EQ (h.getData (DataType::SliderPack, 0).obj, &sp);
    // The holder has no getter for these two, so the record is empty whatever the index.
    EXPECT_TRUE (h.getData (DataType::numDataTypes, 0).isEmpty());
    EXPECT_TRUE (h.getData (DataType::ConstantLookup, 0).isEmpty());
}

TEST (ExternalData, ForEachTypeVisitsTheFiveKindsInOrder)
{
    juce::Array<int> seen;
    ExternalData::forEachType ([&] (DataType t) { seen.add ((int) t); });
    EXPECT_EQ (seen, juce::Array<int> ({ 0, 1, 2, 3, 4 }));
}
