/*
 * Pins down how a VariableStorage lays out its record in memory, converts it to a number, hands it
 * out as a block and prints it as a C++ literal, and how an ExternalData points a block at a
 * buffer's samples. The tests are independent of each other and need no network.
 */
#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "lattix/nodes/types/VariableStorage.h"

#include <gtest/gtest.h>

#include <cstring>

using kurn::block;
using kurn::Types;
using kurn::VariableStorage;

TEST (VariableStorage, FloatRecordsAreZeroFilledAroundTheirPayload)
{
    // The record is copied out as raw bytes: the type word comes first, the float takes bytes 8 to
    // 11, and the eleven remaining bytes must be zero, so that equal values also have equal bytes.
    const VariableStorage v (0.25f);
    uint8_t bytes[16];
    std::memcpy (bytes, &v, 16);

    EXPECT_EQ (bytes[0], 16);
    for (int i : { 1, 2, 3, 4, 5, 6, 7, 12, 13, 14, 15 })
        EXPECT_EQ (bytes[i], 0) << i;

    float f;
    std::memcpy (&f, bytes + 8, 4);
    EXPECT_EQ (f, 0.25f);
}

TEST (VariableStorage, ToFloatReadsNumberTypesOnly)
{
    float samples[4] {};

    struct Case { VariableStorage v; float expected; };
    const Case cases[] = {
        { VariableStorage (2.5f), 2.5f },
        { VariableStorage (0.1), 0.1f },
        { VariableStorage ((int64_t) -7), -7.0f },
        { VariableStorage (block (samples, 4)), 0.0f },
        { VariableStorage(), 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.v.toFloat(), c.expected);

    // Built by hand with a real address as payload, so the 0 must come from the type check and not
    // from an empty payload.
    VariableStorage pointer;
    pointer.type = (uint32_t) Types::ID::Pointer;
    pointer.payload.p = samples;
    EXPECT_EQ (pointer.toFloat(), 0.0f);

    // only the type word's low byte counts
    VariableStorage tagged (3.0f);
    // The float type 0x10 becomes 0x1210, whose low byte is still 0x10.
    tagged.type |= 0x1200;
    EXPECT_EQ (tagged.toFloat(), 3.0f);
}

TEST (VariableStorage, BlocksComeBackAsViewsAndOtherRecordsAsEmptyBlocks)
{
    float samples[8] {};
    const VariableStorage v (block (samples, 8));
    EXPECT_EQ (v.getType(), Types::ID::Block);

    const auto b = v.getDataPointer();
    // The same address shows that the block is a view: it copies no samples and is valid only as
    // long as the array.
    EXPECT_EQ (b.begin(), samples);
    EXPECT_EQ (b.getSize(), 8);

    const auto empty = VariableStorage (1.0f).getDataPointer();
    EXPECT_EQ (empty.type, 128u);
    EXPECT_EQ (empty.getSize(), 0);
    EXPECT_EQ (empty.begin(), nullptr);
}

TEST (VariableStorage, NumberLiteralsKeepThePointAndMarkFloats)
{
    struct RecordCase { VariableStorage v; const char* text; };
    const RecordCase records[] = {
        { VariableStorage (5.0f), "5.f" },
        { VariableStorage (0.5), "0.5" },
        { VariableStorage (0.0f), "0.f" },
        { VariableStorage (100.0), "100." },
        { VariableStorage (0.25f), "0.25f" },
        { VariableStorage (12.0004), "12.0004" },
        { VariableStorage (1.5e-10), "1.5e-10" },    // the exponent keeps its zero
        { VariableStorage (1.0e20), "1e+20" },
    };

    for (const auto& c : records)
        EXPECT_EQ (VariableStorage::getCppValueString (c.v), c.text);

    struct VariantCase { double value; Types::ID type; const char* text; };
    // Here the type is passed in and decides the form: 3.7 as Integer is cut to 3, not rounded,
    // and 20.0 as Float gets its f.
    const VariantCase variants[] = {
        { 12.0004, Types::ID::Double, "12." },
        { 12.5, Types::ID::Double, "12.5" },
        { -12.5, Types::ID::Double, "-12." },
        { 3.0004, Types::ID::Double, "3.0004" },
        { 3.7, Types::ID::Integer, "3" },
        { 20.0, Types::ID::Float, "20.f" },
    };

    for (const auto& c : variants)
        EXPECT_EQ (VariableStorage::getCppValueString (juce::var (c.value), c.type), c.text) << c.value;
}

TEST (VariableStorage, ADataSlotRecordRefersABlockToItsLastChannelAndEmptiesItWithoutSamples)
{
    orvo::MultiChannelAudioBuffer file;
    juce::AudioSampleBuffer audio (2, 32);
    audio.clear();
    audio.setSample (1, 3, 0.25f);
    file.loadBuffer (audio, 44100.0, {});

    kurn::block b;
    // Channel 7 doesn't exist in a buffer of two, so the block refers to channel 1, where the
    // sample 0.25 was set; channel 0 is silent there.
    kurn::ExternalData (&file).referBlockTo (b, 7);
    ASSERT_EQ (b.getSize(), 32);
    EXPECT_EQ (b[3], 0.25f);

    orvo::MultiChannelAudioBuffer empty;
    // The block still points at the first buffer's samples, so the call has to reset it rather
    // than leave it alone.
    kurn::ExternalData (&empty).referBlockTo (b, 0);
    EXPECT_TRUE (b.isEmpty());
    EXPECT_EQ (b.begin(), nullptr);
    EXPECT_EQ (b.type, (uint32_t) kurn::Types::ID::Block);
}
