/*
 * Checks the binary stream form of juce var values that hold objects, arrays and sample buffers,
 * and the text a buffer gives inside JSON. Well-formed values pass through the write and read
 * helpers, while damaged, unknown or very deep input is assembled byte by byte in a memory stream.
 * Where a reader has to skip content, a plain 7 follows in the same stream, and reading it back
 * shows that the position landed exactly after the skipped value. Kind readers are registered
 * statically, so a kind number taken by one test stays taken for later ones.
 */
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

    // The stream refers to the block without copying it, so the block has to outlive the read. A
    // temporary passed as the argument does, since it lives until the full expression ends.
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
    // The length 11 leaves out the marker 10 and counts the kind (1 byte), the compressed sample
    // count (2 bytes) and two floats (8 bytes). A compressed int starts with the number of bytes
    // that follow, so 2 becomes 0x01, 2.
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
    // The cast binds before the shift, so 1 is already 64 bits wide when moved by 40. The result
    // does not fit an int and shows that the wide integer type survives.
    root->setProperty ("big", (juce::int64) 1 << 40);
    root->setProperty ("on", true);
    root->setProperty ("child", var (child));

    const auto restored = read (write (var (root)));

    EXPECT_EQ (restored["name"], var ("root"));
    EXPECT_EQ (restored["gain"], var (0.5));
    EXPECT_EQ (restored["big"], var ((juce::int64) 1 << 40));
    EXPECT_EQ (restored["on"], var (true));

    // This is a plain pointer without a reference of its own; restored keeps the buffer alive
    // while it is used.
    auto* samples = VariantBuffer::getBuffer (restored["child"]["samples"]);
    ASSERT_NE (samples, nullptr);
    EXPECT_EQ (samples->size, 3);
    EXPECT_EQ ((float) samples->getSample (2), 0.75f);

    const auto list = restored["child"]["list"];
    ASSERT_EQ (list.size(), 3);
    EXPECT_EQ (list[1], var ("two"));
    EXPECT_TRUE (VariantBuffer::isBuffer (list[2]));
}

// The length 4 covers the kind byte 29 and the three content bytes, not the marker 10. The result
// still counts as an object but holds a null pointer, so callers have to check getObject() as well
// as isObject().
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
    // The 1000 floats take 4000 bytes and come first, so cutting the data in half ends the stream
    // inside the samples of "a". The read still has to return a buffer, but one sized by the bytes
    // present.
    data.setSize (data.getSize() / 2);

    const auto restored = read (data);
    auto* samples = VariantBuffer::getBuffer (restored["a"]);

    ASSERT_NE (samples, nullptr);
    EXPECT_LT (samples->size, 1000) << "a damaged count allocates no more than the stream holds";
}

TEST (ObjectWithJSONConverter, KindReadersAreRegisteredOncePerKind)
{
    auto reader = [] (juce::InputStream&) { return var (42); };

    // Kind 0 and the buffer's own kind are refused from the start. Kind 200 is accepted once, and
    // a second attempt returns false even with the same reader.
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

    // The buffer appears as unquoted text, so the result is meant for reading by people and is not
    // standard JSON.
    const auto text = juce::JSON::toString (var (root), true);
    EXPECT_EQ (text, "{\"data\": buffer[512], \"after\": 1}");

    juce::MemoryOutputStream direct;
    VariantBuffer (3).writeAsJSON (direct, 0, true, 2);
    EXPECT_EQ (direct.toString(), "buffer[3]");
    EXPECT_EQ (direct.getDataSize(), 9u) << "no terminating zero";
}

namespace
{
    /** Arrays nested numLevels deep, written as the binary form writes them, and a 7 after. */
    juce::MemoryBlock writeNestedArrays (int numLevels)
    {
        var value (7);

        for (int i = 0; i < numLevels; ++i)
            value = var (juce::Array<var> { value });

        juce::MemoryOutputStream output;
        ObjectWithJSONConverter::writeVarToStream (value, output);
        ObjectWithJSONConverter::writeVarToStream (7, output);
        return output.getMemoryBlock();
    }

    // Follows the first element of each array and counts the arrays that are not empty. The loop
    // keeps pointers into the value's own storage, so the value must stay alive during the walk.
    int depthOf (const var& value)
    {
        int depth = 0;

        for (auto* v = &value; v->isArray() && v->size() > 0; v = &v->getArray()->getReference (0))
            ++depth;

        return depth;
    }
}

TEST (ObjectWithJSONConverter, ValuesNestedTooDeepAreSkippedAndWhatFollowsStaysReadable)
{
    // 256 values deep are read: with the 7 at the bottom, 255 arrays keep it and 256 lose it.
    struct Case { int levels; int expectedDepth; };

    // With 300 levels the count stops at 256. Array 256 is counted only because it is not empty,
    // so the value skipped below it must still leave an element in its place.
    for (auto c : { Case { 255, 255 }, Case { 256, 256 }, Case { 300, 256 } })
    {
        juce::MemoryInputStream input (writeNestedArrays (c.levels), true);

        EXPECT_EQ (depthOf (ObjectWithJSONConverter::readVarFromStream (input)), c.expectedDepth) << c.levels;
        EXPECT_EQ (ObjectWithJSONConverter::readVarFromStream (input), var (7)) << c.levels;
    }
}

TEST (ObjectWithJSONConverter, DeeplyNestedStreamIsReadOnASmallStack)
{
    // Written by hand: writing a value this deep would itself need the stack.
    juce::MemoryOutputStream output;

    for (int i = 0; i < 200000; ++i)
    {
        output.writeCompressedInt (1);
        output.writeByte (7);         // array marker
        output.writeCompressedInt (1);
    }

    struct Reader  : public juce::Thread
    {
        // Only a reference to the block is kept, which is why the test stores the block in a local
        // declared before the reader. The 512 KB stack is too small for a read that recurses
        // through all 200000 levels.
        explicit Reader (const juce::MemoryBlock& d) : juce::Thread ("reader", 512 * 1024), data (d) {}

        void run() override
        {
            juce::MemoryInputStream input (data, false);
            result = ObjectWithJSONConverter::readVarFromStream (input);
            finished = true;
        }

        const juce::MemoryBlock& data;
        var result;
        std::atomic<bool> finished { false };
    };

    const auto data = output.getMemoryBlock();
    Reader reader (data);
    reader.startThread();
    ASSERT_TRUE (reader.waitForThreadToExit (20000));

    // The result is looked at only after the thread has ended, so the two threads never use it at
    // once.
    EXPECT_TRUE (reader.finished);
    EXPECT_TRUE (reader.result.isArray());
}

TEST (ObjectWithJSONConverter, DamagedBinaryLengthReadsOnlyWhatTheStreamHolds)
{
    juce::MemoryOutputStream output;
    // Claims about 2 GB although three bytes follow. The reader has to limit the block to those
    // three instead of trusting the length.
    output.writeCompressedInt (0x7fffffff);
    output.writeByte (8);             // binary marker
    output.write ("abc", 3);

    const auto value = read (output.getMemoryBlock());

    ASSERT_NE (value.getBinaryData(), nullptr);
    EXPECT_EQ (value.getBinaryData()->getSize(), 3u);
}

TEST (ObjectWithJSONConverter, RepeatedPropertyNameKeepsItsPlaceAndTakesTheLaterValue)
{
    juce::MemoryOutputStream content;
    content.writeByte (ObjectWithJSONConverter::dynamicObjectKind);
    // Three entries are announced, but two names remain: the second "a" goes into the existing
    // first slot, so the order stays "a", "b".
    content.writeInt (3);

    const std::pair<const char*, var> properties[] = { { "a", var (juce::MemoryBlock()) },
                                                       { "b", 2 },
                                                       { "a", var (juce::MemoryBlock()) } };

    for (auto& [name, value] : properties)
    {
        content.writeString (name);
        ObjectWithJSONConverter::writeVarToStream (value, content);
    }

    juce::MemoryOutputStream output;
    output.writeCompressedInt (1 + (int) content.getDataSize());
    output.writeByte ((char) ObjectWithJSONConverter::objectMarker);
    output << content;

    const auto restored = read (output.getMemoryBlock());
    auto* object = restored.getDynamicObject();

    ASSERT_NE (object, nullptr);
    ASSERT_EQ (object->getProperties().size(), 2);
    EXPECT_EQ (object->getProperties().getName (0).toString(), "a");
    EXPECT_TRUE (object->getProperties().getValueAt (0).isBinaryData());
    EXPECT_EQ (object->getProperties().getValueAt (1), var (2));
}
