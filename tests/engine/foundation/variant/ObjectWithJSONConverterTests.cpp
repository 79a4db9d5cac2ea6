#include "engine/foundation/variant/ObjectWithJSONConverter.h"
#include "engine/foundation/variant/VariantBuffer.h"

#include <gtest/gtest.h>

using juce::var;
using juce::ObjectWithJSONConverter;
using juce::VariantBuffer;

namespace
{
    juce::MemoryBlock write (const var& value)
    {
        juce::MemoryOutputStream output;
        ObjectWithJSONConverter::writeVarToStream (value, output);
        return output.getMemoryBlock();
    }

    var read (const juce::MemoryBlock& data)
    {
        juce::MemoryInputStream input (data, false);
        return ObjectWithJSONConverter::readVarFromStream (input);
    }
}

TEST (ObjectWithJSONConverter, BufferIsWrittenAsMarkerTenKindThreeAndLittleEndianFloats)
{
    auto* buffer = new VariantBuffer (2);
    buffer->setSample (0, 1.0f);
    buffer->setSample (1, -2.0f);

    const auto data = write (var (buffer));
    const juce::uint8 expected[] = { 0x01, 11,                 // compressed int: 11 bytes after the marker
                                     10, 3,                    // marker, kind
                                     0x01, 2,                  // compressed sample count
                                     0x00, 0x00, 0x80, 0x3f,   // 1.0f
                                     0x00, 0x00, 0x00, 0xc0 }; // -2.0f

    EXPECT_EQ (data, juce::MemoryBlock (expected, sizeof (expected)));
}

TEST (ObjectWithJSONConverter, NestedObjectsBuffersAndArraysRoundTrip)
{
    auto* inner = new VariantBuffer (3);
    inner->setSample (2, 0.75f);

    auto* child = new juce::DynamicObject();
    child->setProperty ("samples", var (inner));
    child->setProperty ("list", juce::Array<var> { 1, "two", var (new VariantBuffer (1)) });

    auto* root = new juce::DynamicObject();
    root->setProperty ("name", "root");
    root->setProperty ("gain", 0.5);
    root->setProperty ("big", (juce::int64) 1 << 40);
    root->setProperty ("on", true);
    root->setProperty ("child", var (child));

    const auto restored = read (write (var (root)));

    EXPECT_EQ (restored["name"], var ("root"));
    EXPECT_EQ (restored["gain"], var (0.5));
    EXPECT_EQ (restored["big"], var ((juce::int64) 1 << 40));
    EXPECT_EQ (restored["on"], var (true));

    auto* samples = VariantBuffer::getBuffer (restored["child"]["samples"]);
    ASSERT_NE (samples, nullptr);
    EXPECT_EQ (samples->size, 3);
    EXPECT_EQ ((float) samples->getSample (2), 0.75f);

    const auto list = restored["child"]["list"];
    ASSERT_EQ (list.size(), 3);
    EXPECT_EQ (list[1], var ("two"));
    EXPECT_TRUE (VariantBuffer::isBuffer (list[2]));
}

TEST (ObjectWithJSONConverter, UnknownKindReadsAsNullObjectAndSkipsItsContent)
{
    juce::MemoryOutputStream output;
    output.writeCompressedInt (4);
    output.writeByte (10);
    output.writeByte (29);
    output.writeByte (1);
    output.writeByte (2);
    output.writeByte (3);
    ObjectWithJSONConverter::writeVarToStream (7, output);

    juce::MemoryInputStream input (output.getMemoryBlock(), true);
    const auto unknown = ObjectWithJSONConverter::readVarFromStream (input);

    EXPECT_TRUE (unknown.isObject());
    EXPECT_EQ (unknown.getObject(), nullptr);
    EXPECT_EQ (ObjectWithJSONConverter::readVarFromStream (input), var (7));
}

TEST (ObjectWithJSONConverter, TruncatedStreamsEndTheRead)
{
    auto* root = new juce::DynamicObject();
    root->setProperty ("a", var (new VariantBuffer (1000)));
    root->setProperty ("b", 2);

    auto data = write (var (root));
    data.setSize (data.getSize() / 2);

    const auto restored = read (data);
    auto* samples = VariantBuffer::getBuffer (restored["a"]);

    ASSERT_NE (samples, nullptr);
    EXPECT_LT (samples->size, 1000) << "a damaged count allocates no more than the stream holds";
}

TEST (ObjectWithJSONConverter, KindReadersAreRegisteredOncePerKind)
{
    auto reader = [] (juce::InputStream&) { return var (42); };

    EXPECT_FALSE (ObjectWithJSONConverter::registerKindReader (0, reader));
    EXPECT_FALSE (ObjectWithJSONConverter::registerKindReader (ObjectWithJSONConverter::variantBufferKind, reader));
    EXPECT_TRUE (ObjectWithJSONConverter::registerKindReader (200, reader));
    EXPECT_FALSE (ObjectWithJSONConverter::registerKindReader (200, reader));

    juce::MemoryOutputStream output;
    output.writeCompressedInt (1);
    output.writeByte (10);
    output.writeByte ((char) 200);

    juce::MemoryInputStream input (output.getMemoryBlock(), true);
    EXPECT_EQ (ObjectWithJSONConverter::readVarFromStream (input), var (42));
}

TEST (ObjectWithJSONConverter, BufferJSONIsItsSizeInsideTheObjectText)
{
    auto* root = new juce::DynamicObject();
    root->setProperty ("data", var (new VariantBuffer (512)));
    root->setProperty ("after", 1);

    const auto text = juce::JSON::toString (var (root), true);
    EXPECT_EQ (text, "{\"data\": buffer[512], \"after\": 1}");

    juce::MemoryOutputStream direct;
    VariantBuffer (3).writeAsJSON (direct, 0, true, 2);
    EXPECT_EQ (direct.toString(), "buffer[3]");
    EXPECT_EQ (direct.getDataSize(), 9u) << "no terminating zero";
}
