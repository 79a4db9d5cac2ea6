/*
 * Feeds ValueTreeReader with bytes from JUCE's writer, with bytes crafted by hand, and with
 * written bytes that are cut, extended or edited. Accepted data is mostly judged by writing the
 * resulting tree out again and comparing bytes, either with what JUCE's reader makes of the same
 * data or with the input. Refused data must give an invalid tree, and several tests also bound the
 * time, because a refusal has to come before the work that the data asks for. The cases around a
 * limit are computed from the reader's own constants, so they move along when a limit changes.
 */
#include "engine/foundation/valuetree/ValueTreeReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>

using orvo::ValueTreeReader;

namespace
{
    juce::MemoryBlock toBytes (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    }

    juce::MemoryBlock toGZIPBytes (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;

        {
            // The compressor writes the end of its stream when it is destroyed. The inner block
            // makes that happen before out is read; without it the returned bytes would be cut
            // short.
            juce::GZIPCompressorOutputStream zipper (out);
            tree.writeToStream (zipper);
        }

        return out.getMemoryBlock();
    }

    /** Bytes written by hand, for data that JUCE's writer never makes. */
    juce::MemoryBlock craft (const std::function<void (juce::MemoryOutputStream&)>& write)
    {
        juce::MemoryOutputStream out;
        write (out);
        return out.getMemoryBlock();
    }

    // At depth 0 the draw is from 0 to 7, which leaves out the array case and so ends the
    // recursion. A call with depth 3 gives arrays nested at most three deep.
    juce::var randomValue (juce::Random& random, int depth)
    {
        switch (random.nextInt (depth > 0 ? 9 : 8))
        {
            case 0:  return random.nextInt();
            case 1:  return random.nextInt64();
            case 2:  return random.nextDouble() * 1.0e6 - 5.0e5;
            case 3:  return random.nextBool();
            // The hex digits are followed by characters outside ASCII, so the string's size in
            // bytes differs from its number of characters.
            case 4:  return juce::String::toHexString (random.nextInt64()) + juce::String (juce::CharPointer_UTF8 ("\xc3\xa4\xe2\x82\xac"));
            case 5:  return juce::var();
            case 6:
            {
                // The size is drawn from 0 to 39, so empty blocks occur among the values too.
                juce::MemoryBlock block ((size_t) random.nextInt (40));
                random.fillBitsRandomly (block.getData(), block.getSize());
                return block;
            }
            case 7:  return juce::String();
            default:
            {
                juce::Array<juce::var> elements;

                for (int i = random.nextInt (5); --i >= 0;)
                    elements.add (randomValue (random, depth - 1));

                return elements;
            }
        }
    }

    // Depth counts the levels below this node, so a call with 4 gives at most five levels, with up
    // to three children per node.
    juce::ValueTree randomTree (juce::Random& random, int depth)
    {
        // Types come from four names and properties from nine, so siblings often share a type. A
        // property name drawn twice overwrites its earlier value, which leaves fewer properties
        // than draws.
        juce::ValueTree tree ("T" + juce::String (random.nextInt (4)));

        for (int i = random.nextInt (7); --i >= 0;)
            tree.setProperty ("p" + juce::String (random.nextInt (9)), randomValue (random, 3), nullptr);

        if (depth > 0)
            for (int i = random.nextInt (4); --i >= 0;)
                tree.appendChild (randomTree (random, depth - 1), nullptr);

        return tree;
    }

    /** A tree with a value of each kind that the binary form knows, including undefined,
        which JUCE reads back as void.
    */
    juce::ValueTree treeOfEveryValueType()
    {
        juce::ValueTree tree ("Every");
        juce::Array<juce::var> nested { 1, "two", juce::Array<juce::var> { 3.5, juce::Array<juce::var>() } };
        // The array starts with a zero byte and is passed with its size, so a reader that took
        // binary data for a terminated string would lose bytes. The cast is needed where char is
        // signed, since 0xff does not fit it and braces forbid narrowing.
        const char binaryBytes[] = { 0, 1, 2, (char) 0xff };

        tree.setProperty ("int", -123456, nullptr);
        tree.setProperty ("int64", (juce::int64) 0x123456789abcLL, nullptr);
        tree.setProperty ("double", 0.1, nullptr);
        // NaN is not equal to itself, so comparing property values would fail here even after a
        // correct read. Comparing the written bytes avoids that.
        tree.setProperty ("nan", std::numeric_limits<double>::quiet_NaN(), nullptr);
        tree.setProperty ("infinity", -std::numeric_limits<double>::infinity(), nullptr);
        tree.setProperty ("true", true, nullptr);
        tree.setProperty ("false", false, nullptr);
        // The literal is split before the "e" because that letter is also a hex digit and would
        // otherwise be taken into the escape in front of it.
        tree.setProperty ("text", juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x8e\xb9")), nullptr);
        tree.setProperty ("empty", juce::String(), nullptr);
        tree.setProperty ("binary", juce::MemoryBlock (binaryBytes, sizeof (binaryBytes)), nullptr);
        tree.setProperty ("emptyBinary", juce::MemoryBlock(), nullptr);
        tree.setProperty ("array", nested, nullptr);
        tree.setProperty ("void", juce::var(), nullptr);
        tree.setProperty ("undefined", juce::var::undefined(), nullptr);

        juce::ValueTree child ("Child");
        child.setProperty ("int", 1, nullptr);
        child.appendChild (juce::ValueTree ("Grandchild"), nullptr);
        tree.appendChild (child, nullptr);
        // A second child of the same type but without content shows that siblings are kept apart
        // and in order.
        tree.appendChild (juce::ValueTree ("Child"), nullptr);
        return tree;
    }

    /** Both readers' trees written out again give the same bytes: types, order and NaNs too. */
    void expectReadAsJuceReads (const juce::MemoryBlock& bytes, bool compressed)
    {
        const auto expected = compressed ? juce::ValueTree::readFromGZIPData (bytes.getData(), bytes.getSize())
                                         : juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
        const auto actual = compressed ? ValueTreeReader::readFromGZIPData (bytes.getData(), bytes.getSize())
                                       : ValueTreeReader::readFromData (bytes.getData(), bytes.getSize());

        // Validity comes first because two invalid trees would write the same bytes and pass the
        // comparison. A failed ASSERT leaves just this helper, so a caller's loop goes on with its
        // next tree.
        ASSERT_TRUE (expected.isValid());
        ASSERT_TRUE (actual.isValid());
        EXPECT_EQ (toBytes (actual), toBytes (expected));
    }

    juce::ValueTree nestedTrees (int depth)
    {
        juce::ValueTree root ("Level");
        // A ValueTree is a handle to shared data, so deepest can move down a level at a time while
        // root keeps hold of the whole chain. The root counts as a level: depth 1 gives the root
        // alone, depth 3 a root with a child and a grandchild.
        auto deepest = root;

        for (int i = 1; i < depth; ++i)
        {
            juce::ValueTree child ("Level");
            deepest.appendChild (child, nullptr);
            deepest = child;
        }

        return root;
    }

    /** A tree whose one property holds arrays nested this deep. */
    juce::ValueTree nestedArrays (int depth)
    {
        // The innermost array counts as the first level, so depth 1 gives [1] and depth 2 gives
        // [[1]]. The tree that holds the property is not counted here.
        juce::var value = juce::Array<juce::var> { 1 };

        for (int i = 1; i < depth; ++i)
            value = juce::Array<juce::var> { value };

        juce::ValueTree tree ("Arrays");
        tree.setProperty ("a", value, nullptr);
        return tree;
    }
}

//==============================================================================
TEST (ValueTreeReader, TreesOfEveryValueTypeReadAsJuceReadsThem)
{
    expectReadAsJuceReads (toBytes (treeOfEveryValueType()), false);
    expectReadAsJuceReads (toGZIPBytes (treeOfEveryValueType()), true);

    // The fixed seed gives the same 200 trees on every run, so a failure can be repeated.
    juce::Random random (1234);

    for (int i = 0; i < 200; ++i)
    {
        const auto tree = randomTree (random, 4);
        expectReadAsJuceReads (toBytes (tree), false);
        expectReadAsJuceReads (toGZIPBytes (tree), true);
    }
}

TEST (ValueTreeReader, BytesAfterTheTreeAreIgnored)
{
    auto bytes = toBytes (treeOfEveryValueType());
    // Copied before the extra bytes are appended, so JUCE reads the plain tree and ours reads the
    // longer data.
    const auto expected = bytes;
    bytes.append ("\x07garbage", 8);

    EXPECT_EQ (toBytes (ValueTreeReader::readFromData (bytes.getData(), bytes.getSize())),
               toBytes (juce::ValueTree::readFromData (expected.getData(), expected.getSize())));
}

TEST (ValueTreeReader, EveryTruncationOfAValidTreeIsRefused)
{
    const auto bytes = toBytes (treeOfEveryValueType());

    // The sizes run from 0 to one byte less than the whole. The last byte written is the child
    // count of the second Child, so even the longest cut leaves a tree without its end.
    for (size_t size = 0; size < bytes.getSize(); ++size)
        EXPECT_FALSE (ValueTreeReader::readFromData (bytes.getData(), size).isValid()) << size << " bytes";
}

TEST (ValueTreeReader, CountsAndSizesTheDataCannotHoldAreRefusedAtOnce)
{
    constexpr int huge = 0x7fffffff;

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };

    // A tree is laid out as its type with a terminating zero, the property count, the properties,
    // the child count and the children. A property is a name, then a value made of its size, a
    // marker byte and the data, where the size includes the marker. A compressed int is a length
    // byte followed by that many bytes, so 0 takes one byte and 1 takes two. Most cases break one
    // of these rules and keep the rest in order, so that a particular check has to catch them.
    const Case cases[] = {
        { "property count of 2^31 - 1", craft ([] (auto& out) { out.writeString ("Expansion"); out.writeCompressedInt (huge); out.writeCompressedInt (0); }) },
        { "property count of 0x0fffffff", craft ([] (auto& out) { out.writeString ("T"); out.writeCompressedInt (0x0fffffff); }) },
        { "child count of 2^31 - 1", craft ([] (auto& out) { out.writeString ("T"); out.writeCompressedInt (0); out.writeCompressedInt (huge); }) },
        { "negative property count", craft ([] (auto& out) { out.writeString ("T"); out.writeCompressedInt (-1); out.writeCompressedInt (0); }) },
        { "negative child count", craft ([] (auto& out) { out.writeString ("T"); out.writeCompressedInt (0); out.writeCompressedInt (-5); }) },
        { "array of 2^31 - 1 elements", craft ([] (auto& out) {
              // The size of 6 is right: one byte for the marker and five for the compressed count.
              // The fault lies in the count alone, as no element follows.
              out.writeString ("T"); out.writeCompressedInt (1); out.writeString ("p");
              out.writeCompressedInt (6); out.writeByte (7); out.writeCompressedInt (huge);
              out.writeCompressedInt (0); }) },
        { "binary value of 2^31 - 2 bytes", craft ([] (auto& out) {
              out.writeString ("T"); out.writeCompressedInt (1); out.writeString ("p");
              out.writeCompressedInt (huge); out.writeByte (8); out.writeCompressedInt (0); }) },
        { "string value longer than the data", craft ([] (auto& out) {
              // The size promises 999 bytes after the marker, but the text with its terminator has
              // 6 and the child count adds one more.
              out.writeString ("T"); out.writeCompressedInt (1); out.writeString ("p");
              out.writeCompressedInt (1000); out.writeByte (5); out.writeString ("short"); out.writeCompressedInt (0); }) },
        { "value size that disagrees with its marker", craft ([] (auto& out) {
              // An int value needs 5 bytes, the marker and four of data, but the size says 3.
              out.writeString ("T"); out.writeCompressedInt (1); out.writeString ("p");
              out.writeCompressedInt (3); out.writeByte (1); out.writeInt (5); out.writeCompressedInt (0); }) },
        { "array element that runs past its array", craft ([] (auto& out) {
              // The marker and the two-byte count use up the array's 3 bytes. The element after
              // them is complete and inside the data, so the check has to be against the end of
              // the array and not of the data.
              out.writeString ("T"); out.writeCompressedInt (1); out.writeString ("p");
              out.writeCompressedInt (3); out.writeByte (7); out.writeCompressedInt (1); out.writeCompressedInt (5); out.writeByte (1); out.writeInt (5);
              out.writeCompressedInt (0); }) },
        { "compressed int of five bytes", craft ([] (auto& out) { out.writeString ("T"); out.writeByte (5); out.writeInt (1); out.writeByte (0); out.writeCompressedInt (0); }) },
        { "lowest int as a negated count", craft ([] (auto& out) { out.writeString ("T"); out.writeByte ((char) 0x84); out.writeInt (std::numeric_limits<int>::min()); out.writeCompressedInt (0); }) },
        { "property without a name", craft ([] (auto& out) { out.writeString ("T"); out.writeCompressedInt (1); out.writeString (""); out.writeCompressedInt (0); out.writeCompressedInt (0); }) },
        { "child without a type", craft ([] (auto& out) { out.writeString ("T"); out.writeCompressedInt (0); out.writeCompressedInt (1); out.writeString (""); out.writeCompressedInt (0); out.writeCompressedInt (0); }) },
        { "type without its terminator", craft ([] (auto& out) { out.write ("Type", 4); }) },
        { "type that is no UTF-8", craft ([] (auto& out) { out.write ("T\xf0\0", 3); out.writeCompressedInt (0); out.writeCompressedInt (0); }) },
        { "property name in an overlong form", craft ([] (auto& out) {
              out.writeString ("T"); out.writeCompressedInt (1); out.write ("p\xc0\x81\0", 4);
              out.writeCompressedInt (0); out.writeCompressedInt (0); }) },
        { "string value with bytes after its terminator", craft ([] (auto& out) {
              // The size of 5 fits the marker and four bytes, but the terminator is already the
              // second of those four.
              out.writeString ("T"); out.writeCompressedInt (1); out.writeString ("p");
              out.writeCompressedInt (5); out.writeByte (5); out.write ("a\0bc", 4); out.writeCompressedInt (0); }) },
        { "string value without a terminator", craft ([] (auto& out) {
              // The size covers the marker and "ab". The next byte is the child count, a zero,
              // which would pass for a terminator if the reader looked beyond the end of the
              // value.
              out.writeString ("T"); out.writeCompressedInt (1); out.writeString ("p");
              out.writeCompressedInt (3); out.writeByte (5); out.write ("ab", 2); out.writeCompressedInt (0); }) },
    };

    // One clock covers all the cases, both plain and compressed.
    const auto start = std::chrono::steady_clock::now();

    for (const auto& c : cases)
    {
        EXPECT_FALSE (ValueTreeReader::readFromData (c.bytes.getData(), c.bytes.getSize()).isValid()) << c.what;

        // The same bytes behind zlib reach the same checks.
        juce::MemoryOutputStream zipped;

        {
            juce::GZIPCompressorOutputStream zipper (zipped);
            zipper.write (c.bytes.getData(), c.bytes.getSize());
        }

        EXPECT_FALSE (ValueTreeReader::readFromGZIPData (zipped.getData(), zipped.getDataSize()).isValid()) << c.what;
    }

    // JUCE's reader spends minutes on the large counts, or exhausts the memory.
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (5));
}

TEST (ValueTreeReader, ManyPropertiesAreReadAsJuceReadsThemOrRefusedQuickly)
{
    // A tree's properties as JUCE writes them: names "p0", "p1", ... (or one name for all).
    const auto treeWithProperties = [] (int numProperties, bool distinctNames)
    {
        return craft ([=] (auto& out)
        {
            out.writeString ("Info");
            // The count matches the number of properties written below, so the data is well formed
            // and a refusal can come from the limit alone.
            out.writeCompressedInt (numProperties);

            for (int i = 0; i < numProperties; ++i)
            {
                out.writeString (distinctNames ? "p" + juce::String (i) : juce::String ("p"));
                juce::var (i).writeToStream (out);
            }

            out.writeCompressedInt (0);
        });
    };

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool accepted;
    };

    // The cases at the limit and just past it differ by a single property, so a check that is off
    // by one fails in one of them.
    const Case cases[] = {
        { "distinct names at the limit",     treeWithProperties (ValueTreeReader::maxProperties, true),      true },
        { "one name, the last value wins",   treeWithProperties (ValueTreeReader::maxProperties, false),     true },
        { "distinct names past the limit",   treeWithProperties (ValueTreeReader::maxProperties + 1, true),  false },
        { "40,000 distinct names",           treeWithProperties (40000, true),                               false },
    };

    for (const auto& c : cases)
    {
        // The bytes were made along with the table of cases, so the clock measures the reading and
        // not the writing.
        const auto start = std::chrono::steady_clock::now();
        const auto read = ValueTreeReader::readFromData (c.bytes.getData(), c.bytes.getSize());

        // JUCE's reader takes more than ten seconds for the 40,000 names; the bound leaves room
        // for the sanitizer trees on a loaded machine (2.8 s seen for the limit under asan).
        EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (5000)) << c.what;
        EXPECT_EQ (read.isValid(), c.accepted) << c.what;

        if (c.accepted)
        {
            EXPECT_EQ (toBytes (read), toBytes (juce::ValueTree::readFromData (c.bytes.getData(), c.bytes.getSize()))) << c.what;
        }
    }
}

TEST (ValueTreeReader, TreesAndArraysNestAtMostTheMaximumDepth)
{
    struct Case
    {
        const char* what;
        juce::ValueTree tree;
        bool accepted;
    };

    // The tree that holds the arrays takes up one level itself. If the limit were 4, a tree with
    // three nested arrays would pass and one with four would not.
    const Case cases[] = {
        { "trees at the limit", nestedTrees (ValueTreeReader::maxDepth), true },
        { "trees past the limit", nestedTrees (ValueTreeReader::maxDepth + 1), false },
        { "arrays at the limit", nestedArrays (ValueTreeReader::maxDepth - 1), true },
        { "arrays past the limit", nestedArrays (ValueTreeReader::maxDepth), false },
    };

    for (const auto& c : cases)
    {
        const auto bytes = toBytes (c.tree);
        const auto read = ValueTreeReader::readFromData (bytes.getData(), bytes.getSize());

        EXPECT_EQ (read.isValid(), c.accepted) << c.what;

        if (c.accepted)
        {
            // JUCE's writer made the input, so writing the tree again has to give exactly the same
            // bytes.
            EXPECT_EQ (toBytes (read), bytes) << c.what;
        }
    }
}

TEST (ValueTreeReader, AMegabyteOfNestedTreesIsRefusedWithoutOverflowingTheStack)
{
    // Each level: the type "a", no properties, one child. JUCE's reader recurses once per level.
    juce::MemoryOutputStream out;

    // Each pass adds 5 bytes, two for the type, one for the property count and two for the child
    // count. A megabyte therefore nests more than 200,000 levels deep, and a reader that followed
    // them all by recursion would run out of stack before it could refuse.
    while (out.getDataSize() < 1024 * 1024)
    {
        out.writeString ("a");
        out.writeCompressedInt (0);
        out.writeCompressedInt (1);
    }

    EXPECT_FALSE (ValueTreeReader::readFromData (out.getData(), out.getDataSize()).isValid());
}

TEST (ValueTreeReader, CompressedDataThatExpandsPastTheLimitIsRefused)
{
    // A valid tree whose one string expands to more than the limit: zlib squeezes the spaces.
    juce::MemoryOutputStream zipped;

    {
        // Level 1 is the fastest compression, and a run of equal bytes still shrinks to a small
        // fraction of its size.
        juce::GZIPCompressorOutputStream zipper (zipped, 1);
        // The loop below writes textSize - 1 spaces, which is maxExpandedSize + 1, so the text
        // alone already exceeds the limit. The limit plus 2 has to fit an int for this cast to
        // hold.
        const auto textSize = (int) ValueTreeReader::maxExpandedSize + 2;
        zipper.writeString ("T");
        zipper.writeCompressedInt (1);
        zipper.writeString ("p");
        zipper.writeCompressedInt (textSize);
        zipper.writeByte (5);

        // The text goes out in pieces from one block of 2^20 spaces, so it is not held in memory
        // as a whole.
        juce::HeapBlock<char> spaces (1 << 20);
        std::memset (spaces.get(), ' ', 1 << 20);

        for (int written = 0; written < textSize - 1;)
        {
            // The last piece is shortened, so that the count of spaces comes out exactly.
            const auto n = juce::jmin (1 << 20, textSize - 1 - written);
            zipper.write (spaces.get(), (size_t) n);
            written += n;
        }

        zipper.writeByte (0);
        zipper.writeCompressedInt (0);
    }

    EXPECT_FALSE (ValueTreeReader::readFromGZIPData (zipped.getData(), zipped.getDataSize()).isValid());
}

TEST (ValueTreeReader, TreesWithMoreNamesThanTheLimitAreRefusedQuickly)
{
    // A root "Info" and children of one name each, "c0", "c1", ... or "c" for all.
    const auto treeWithChildren = [] (int numChildren, bool distinctNames)
    {
        return craft ([=] (auto& out)
        {
            out.writeString ("Info");
            out.writeCompressedInt (0);
            out.writeCompressedInt (numChildren);

            for (int i = 0; i < numChildren; ++i)
            {
                out.writeString (distinctNames ? "c" + juce::String (i) : juce::String ("c"));
                out.writeCompressedInt (0);
                out.writeCompressedInt (0);
            }
        });
    };

    // The root's name is one of them.
    const auto atTheLimit = ValueTreeReader::maxNames - 1;

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool accepted;
    };

    // The 40,000 children of one name bring just two names into the tree, "Info" and "c", so they
    // must pass however many nodes there are.
    const Case cases[] = {
        { "distinct names at the limit",    treeWithChildren (atTheLimit, true),      true },
        { "one name for 40,000 children",   treeWithChildren (40000, false),          true },
        { "distinct names past the limit",  treeWithChildren (atTheLimit + 1, true),  false },
        { "50,000 distinct names",          treeWithChildren (50000, true),           false },
    };

    for (const auto& c : cases)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto read = ValueTreeReader::readFromData (c.bytes.getData(), c.bytes.getSize());

        // Taken before the checks, so that writing the tree out again for the comparison does not
        // count as reading time.
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ (read.isValid(), c.accepted) << c.what;

        // Without the limit the 50,000 names take many seconds.
        if (! c.accepted)
        {
            EXPECT_LT (elapsed, std::chrono::milliseconds (2000)) << c.what;
        }
        else
        {
            // The crafted bytes have the form that JUCE's writer gives, so they can be compared
            // with directly, without a second reader.
            EXPECT_EQ (toBytes (read), c.bytes) << c.what;
        }
    }
}

TEST (ValueTreeReader, TreesOfMoreItemsThanTheLimitAreRefusedBeforeTheyAreMade)
{
    // A root with one property holding an array of voids (one byte each), and children.
    const auto tree = [] (int numElements, int numChildren)
    {
        return craft ([=] (auto& out)
        {
            out.writeString ("Info");
            out.writeCompressedInt (1);
            out.writeString ("a");

            // The array is built in a stream of its own because its size in bytes has to be
            // written in front of it.
            juce::MemoryOutputStream array;
            array.writeByte (7);
            array.writeCompressedInt (numElements);

            for (int i = 0; i < numElements; ++i)
                array.writeCompressedInt (0);

            out.writeCompressedInt ((int) array.getDataSize());
            out << array.getMemoryBlock();
            out.writeCompressedInt (numChildren);

            for (int i = 0; i < numChildren; ++i)
            {
                out.writeString ("c");
                out.writeCompressedInt (0);
                out.writeCompressedInt (0);
            }
        });
    };

    // The root and its property count as well.
    const auto atTheLimit = ValueTreeReader::maxItems - 2;

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool accepted;
    };

    // The cases without elements still write the property with an empty array, so the two items
    // taken off above are there as well. In the last case neither part exceeds the limit alone:
    // were atTheLimit 10, it would have 5 elements and 6 children, 11 in all. This shows that
    // elements and children are added to one count.
    const Case cases[] = {
        { "array elements at the limit",    tree (atTheLimit, 0),         true },
        { "array elements past the limit",  tree (atTheLimit + 1, 0),     false },
        { "children past the limit",        tree (0, atTheLimit + 1),     false },
        { "both together past the limit",   tree (atTheLimit / 2, atTheLimit / 2 + 1),  false },
    };

    for (const auto& c : cases)
    {
        const auto read = ValueTreeReader::readFromData (c.bytes.getData(), c.bytes.getSize());
        EXPECT_EQ (read.isValid(), c.accepted) << c.what;

        if (c.accepted)
        {
            // This relies on the one accepted case being the one with atTheLimit elements.
            EXPECT_EQ (read["a"].size(), atTheLimit) << c.what;
        }
    }
}

TEST (ValueTreeReader, ARepeatedPropertyNameKeepsTheLastValueEvenForEmptyBinaryData)
{
    struct Case { juce::var first; juce::var second; };

    // The cases replace an empty block by another, a value by one of a different type, and a
    // filled block by an empty one. In the last, bytes left over from the first value would show
    // up in the result.
    const Case cases[] = {
        { juce::var (juce::MemoryBlock()), juce::var (juce::MemoryBlock()) },
        { juce::var (1), juce::var ("two") },
        { juce::var (juce::MemoryBlock ("ab", 2)), juce::var (juce::MemoryBlock()) },
    };

    for (const auto& c : cases)
    {
        // Written with two names of one length, then the second renamed to the first.
        juce::ValueTree tree ("T");
        tree.setProperty ("pa", c.first, nullptr);
        tree.setProperty ("pb", c.second, nullptr);

        auto bytes = toBytes (tree);
        auto* data = static_cast<char*> (bytes.getData());

        // The terminator is part of the match, so the name "pb" is found as a whole. The new name
        // has the same length, so no size in the data changes. Adding 2 to i, instead of
        // subtracting it from the size, avoids unsigned wrap-around for a block shorter than that.
        for (size_t i = 0; i + 2 < bytes.getSize(); ++i)
            if (data[i] == 'p' && data[i + 1] == 'b' && data[i + 2] == 0)
                data[i + 1] = 'a';

        const auto read = ValueTreeReader::readFromData (bytes.getData(), bytes.getSize());
        ASSERT_TRUE (read.isValid());
        EXPECT_EQ (read.getNumProperties(), 1);

        // JUCE compares two empty blocks through a null pointer, so binary values are
        // compared by their bytes here.
        const auto value = read.getProperty ("pa");

        if (auto* expectedBlock = c.second.getBinaryData())
        {
            auto* block = value.getBinaryData();
            // This has to stop the test, as the next lines use the pointer.
            ASSERT_NE (block, nullptr);
            EXPECT_EQ (block->getSize(), expectedBlock->getSize());
            EXPECT_EQ (block->toBase64Encoding(), expectedBlock->toBase64Encoding());
        }
        else
        {
            // The stricter comparison also requires the same type, since a plain == between vars
            // may convert, for example between a number and its text.
            EXPECT_TRUE (value.equalsWithSameType (c.second));
        }
    }
}
