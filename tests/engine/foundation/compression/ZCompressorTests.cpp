/*
 * Checks that zstd::ZCompressor turns JUCE strings, value trees, memory blocks and files into zstd
 * frames and back, with and without a built-in dictionary. Random content comes from seeded
 * generators, so each run sees the same data, while broken or hostile-sized input is built by
 * hand, byte by byte. Errors come back as a juce::Result, and many tests fill the target
 * beforehand to prove that a failed call leaves it alone. The limits on content size and on the
 * number of tree items are tested from both the frame and the content side.
 */
#include "engine/foundation/compression/BuiltInDictionaryProviders.h"
#include "engine/foundation/compression/ZCompressor.h"
#include "engine/foundation/valuetree/ValueTreeReader.h"
#include "tests/support/FullDisk.h"

#include <gtest/gtest.h>

namespace
{
    using NoDictionaryCompressor = zstd::ZCompressor<zstd::NoDictionaryProvider<void>>;
    using PresetCompressor = zstd::ZCompressor<orvo::PresetDictionaryProvider>;
    using SampleMapCompressor = zstd::ZCompressor<orvo::SampleMapDictionaryProvider>;

    // Letters from a to z take one byte each in UTF-8, so the text has as many bytes as
    // characters, plus the terminating zero when stored.
    juce::String randomLetters (juce::Random& random, int length)
    {
        juce::String text;

        for (int i = 0; i < length; ++i)
            text << juce::String::charToString (static_cast<juce::juce_wchar> ('a' + random.nextInt (26)));

        return text;
    }

    // Each node above depth 0 gets one to three children, so the tree always has depth + 1 levels.
    // Depth 4 gives between 5 nodes (a single chain) and 121 (1 + 3 + 9 + 27 + 81).
    juce::ValueTree randomTree (juce::Random& random, int depth)
    {
        juce::ValueTree tree (juce::Identifier ("Node" + juce::String (random.nextInt (5))));

        // Counts down, so a draw of 3 sets p2, p1 and p0. The names within a node differ, and no
        // property overwrites another.
        for (int i = random.nextInt (6); --i >= 0;)
        {
            const juce::Identifier name ("p" + juce::String (i));

            switch (random.nextInt (4))
            {
                case 0:  tree.setProperty (name, random.nextInt(), nullptr); break;
                case 1:  tree.setProperty (name, random.nextDouble(), nullptr); break;
                case 2:  tree.setProperty (name, randomLetters (random, 12), nullptr); break;
                default: tree.setProperty (name, random.nextBool(), nullptr); break;
            }
        }

        if (depth > 0)
            for (int i = 1 + random.nextInt (3); --i >= 0;)
                tree.appendChild (randomTree (random, depth - 1), nullptr);

        return tree;
    }

    // Evenly spread random bits leave zstd nothing to shorten, so the frame comes out slightly
    // larger than the content.
    juce::MemoryBlock randomBytes (juce::Random& random, size_t size)
    {
        juce::MemoryBlock block (size);
        random.fillBitsRandomly (block.getData(), block.getSize());
        return block;
    }

    // Compresses and expands with one compressor, whose mode 2 sets up both directions. A failed
    // ASSERT returns from this helper only; the caller goes on with its next object.
    template <typename Compressor, typename Object>
    void expectRoundTrip (const Object& original)
    {
        Compressor compressor (2, 19);
        juce::MemoryBlock frame;
        Object restored;

        ASSERT_TRUE (compressor.compress (original, frame).wasOk());
        const auto result = compressor.expand (frame, restored);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

        // operator== on two ValueTrees asks whether they share the same underlying node, which a
        // restored copy never does, so trees are compared by content.
        if constexpr (std::is_same_v<Object, juce::ValueTree>)
        {
            EXPECT_TRUE (restored.isEquivalentTo (original));
        }
        else
        {
            EXPECT_EQ (restored, original);
        }
    }

    // The fixed seed gives each compressor type the same string, tree and block, so a failure with
    // just one of them points to its dictionary handling.
    template <typename Compressor>
    void expectEveryObjectKindRoundTrips()
    {
        juce::Random random (42);
        expectRoundTrip<Compressor> (randomLetters (random, 2048));
        expectRoundTrip<Compressor> (randomTree (random, 4));
        expectRoundTrip<Compressor> (randomBytes (random, 5000));
    }

    /** A frame header that states its content size in eight bytes, then one empty last block:
        a few bytes that claim any size.
    */
    juce::MemoryBlock frameClaiming (juce::uint64 contentSize)
    {
        // The zstd frame magic number. writeInt stores it in little-endian order, as the format
        // demands: 28 b5 2f fd.
        constexpr juce::uint32 magic = 0xFD2FB528;
        // The top two bits (3) select an eight-byte content size and the next bit marks a single
        // segment, which leaves out the window byte. The low bits are 0: no checksum and no
        // dictionary ID.
        constexpr juce::uint8 singleSegmentWithEightByteSize = 0xe0;
        // A three-byte little-endian block header: bit 0 marks the last block, the type bits 0
        // mean raw, and the size is 0. The whole frame is 4 + 1 + 8 + 3 = 16 bytes.
        constexpr juce::uint8 lastEmptyRawBlock[] = { 1, 0, 0 };

        juce::MemoryOutputStream out;
        out.writeInt ((int) magic);
        out.writeByte ((char) singleSegmentWithEightByteSize);
        out.writeInt64 ((juce::int64) contentSize);
        out.write (lastEmptyRawBlock, sizeof (lastEmptyRawBlock));
        return out.getMemoryBlock();
    }

    // Gives a test its own directory and deletes it with all its contents at the end of the scope,
    // also after a failed ASSERT.
    struct TemporaryFolder
    {
        TemporaryFolder()    { folder.createDirectory(); }
        ~TemporaryFolder()   { folder.deleteRecursively(); }

        juce::File folder = juce::File::createTempFile ("zcompressor");
    };
}

//==============================================================================
TEST (ZCompressor, StringsTreesAndBlocksRoundTripWithAndWithoutDictionary)
{
    expectEveryObjectKindRoundTrips<NoDictionaryCompressor>();
    expectEveryObjectKindRoundTrips<PresetCompressor>();
}

TEST (ZCompressor, FilesRoundTripThroughFilesAndBlocks)
{
    TemporaryFolder temp;
    juce::Random random (7);
    const auto content = randomLetters (random, 3000);

    const auto source = temp.folder.getChildFile ("source.txt");
    const auto frameFile = temp.folder.getChildFile ("sub/folder/frame.zst");
    const auto fileFromFile = temp.folder.getChildFile ("fromFile.txt");
    const auto fileFromBlock = temp.folder.getChildFile ("fromBlock.txt");
    ASSERT_TRUE (source.replaceWithText (content));

    // One compressor does all four operations below, so they also show that it can be used again
    // after each call.
    PresetCompressor compressor (2, 19);

    // File to file: the target's missing parent folders are created.
    ASSERT_TRUE (compressor.compress (source, frameFile).wasOk());
    ASSERT_TRUE (compressor.expand (frameFile, fileFromFile).wasOk());
    EXPECT_EQ (fileFromFile.loadFileAsString(), content);

    // File to block and block to file.
    juce::MemoryBlock frame;
    ASSERT_TRUE (compressor.compress (source, frame).wasOk());
    ASSERT_TRUE (compressor.expand (frame, fileFromBlock).wasOk());
    EXPECT_EQ (fileFromBlock.loadFileAsString(), content);
}

// A frame made with a dictionary carries that dictionary's ID. zstd compares it with the ID of the
// loaded dictionary, or with 0 when there is none, and stops before it decodes any content.
TEST (ZCompressor, FrameOfOneDictionaryDoesNotExpandWithAnotherOrWithNone)
{
    juce::Random random (3);
    const auto tree = randomTree (random, 3);

    juce::MemoryBlock frame;
    ASSERT_TRUE (PresetCompressor (2, 19).compress (tree, frame).wasOk());

    juce::ValueTree target;
    const auto withOther = SampleMapCompressor (2, 19).expand (frame, target);
    const auto withNone = NoDictionaryCompressor (2, 19).expand (frame, target);

    EXPECT_EQ (withOther.getErrorMessage(), "Dictionary mismatch");
    EXPECT_EQ (withNone.getErrorMessage(), "Dictionary mismatch");
    // A default ValueTree is invalid, so this shows that neither failed call assigned anything.
    EXPECT_FALSE (target.isValid());
}

TEST (ZCompressor, ExpandingSomethingThatIsNoFrameFailsWithoutThrowing)
{
    juce::Random random (11);
    juce::MemoryBlock validFrame;
    ASSERT_TRUE (NoDictionaryCompressor (2, 19).compress (randomLetters (random, 500), validFrame).wasOk());

    struct Case
    {
        const char* name;
        juce::MemoryBlock input;
        const char* expectedError;
    };

    // The first three inputs have no valid frame header, so no content size can be read. The
    // truncated frame keeps its header and passes that step; it fails later, when zstd finds the
    // last five bytes gone.
    const Case cases[] = {
        { "empty block",     {},                                                        "Can't resolve content size" },
        { "plain text",      juce::MemoryBlock ("not a zstd frame at all", 23),         "Can't resolve content size" },
        { "random bytes",    randomBytes (random, 100),                                 "Can't resolve content size" },
        { "truncated frame", juce::MemoryBlock (validFrame.getData(), validFrame.getSize() - 5), "Src size is incorrect" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The target has content beforehand, so a failed expand that cleared or partly filled it
        // would show.
        juce::String target ("unchanged");
        juce::Result result = juce::Result::ok();

        ASSERT_NO_THROW (result = NoDictionaryCompressor (2, 19).expand (c.input, target));
        EXPECT_TRUE (result.failed());
        EXPECT_EQ (target, "unchanged");

        EXPECT_EQ (result.getErrorMessage(), c.expectedError);
    }
}

TEST (ZCompressor, FramesClaimingMoreThanTheLimitAreRefusedBeforeAnythingIsAllocated)
{
    constexpr auto limit = (juce::uint64) zstd::ZCompressorBase::maxContentSize;

    struct Case
    {
        const char* name;
        juce::uint64 claimedSize;
        bool refusedForItsSize;
    };

    // zstd reserves the two highest 64-bit values for "size unknown" and "error", so 2^64 - 3 is
    // the largest number that still counts as a size. The last two cases fix the boundary: the
    // limit itself is allowed.
    const Case cases[] = {
        { "2^62 bytes",                (juce::uint64) 1 << 62,  true },
        { "the largest size a header can state", ~(juce::uint64) 0 - 2, true },
        { "one byte past the limit",   limit + 1,               true },
        { "exactly the limit",         limit,                   false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MemoryBlock target ("unchanged", 9);
        const auto result = NoDictionaryCompressor (2, 19).expand (frameClaiming (c.claimedSize), target);

        // Either way the frame holds nothing, so it fails; only the reason differs.
        EXPECT_TRUE (result.failed());
        // Compares two booleans, so the size error must appear for the refused claims and must not
        // appear for a claim of exactly the limit.
        EXPECT_EQ (result.getErrorMessage() == "Content size is too large", c.refusedForItsSize) << result.getErrorMessage();
        EXPECT_EQ (target, juce::MemoryBlock ("unchanged", 9));
    }
}

// The zeros would shrink to a tiny frame, so the check has to look at the size of the source and
// not at that of the result. Otherwise a frame could be written that expand refuses.
TEST (ZCompressor, SourcesLargerThanTheLimitAreNotCompressed)
{
    // What is written must expand again.
    const juce::MemoryBlock tooLarge (zstd::ZCompressorBase::maxContentSize + 1, true);
    juce::MemoryBlock frame;

    EXPECT_EQ (NoDictionaryCompressor (2, 19).compress (tooLarge, frame).getErrorMessage(), "Content size is too large");
    EXPECT_TRUE (frame.isEmpty());
}

// The order matters: the 20,000 bytes come first, so any left behind them would show after the
// 300. MemoryBlock's comparison covers the size as well as the bytes.
TEST (ZCompressor, ExpandAfterALargerFrameGivesExactlyTheSmallerContent)
{
    juce::Random random (5);
    const auto large = randomBytes (random, 20000);
    const auto small = randomBytes (random, 300);

    NoDictionaryCompressor compressor (2, 19);
    juce::MemoryBlock largeFrame, smallFrame, target;
    ASSERT_TRUE (compressor.compress (large, largeFrame).wasOk());
    ASSERT_TRUE (compressor.compress (small, smallFrame).wasOk());

    ASSERT_TRUE (compressor.expand (largeFrame, target).wasOk());
    ASSERT_TRUE (compressor.expand (smallFrame, target).wasOk());
    EXPECT_EQ (target, small);
}

// For random bytes the frame headers come on top of the content, so an output buffer of just the
// source size would be too small. The second call repeats this with a dictionary, which does not
// help such data either.
TEST (ZCompressor, IncompressibleInputLargerThanTheMinimumBufferStillCompresses)
{
    juce::Random random (9);
    expectRoundTrip<NoDictionaryCompressor> (randomBytes (random, 100000));
    expectRoundTrip<SampleMapCompressor> (randomBytes (random, 1000));
}

// A string is stored with its terminating zero, so an empty one becomes a single byte. Expanding
// that byte into a String is reported as a failure, so a caller that may store empty text has to
// handle it separately.
TEST (ZCompressor, EmptyStringCompressesButCannotBecomeAStringAgain)
{
    NoDictionaryCompressor compressor (2, 19);
    juce::MemoryBlock frame, content;

    ASSERT_TRUE (compressor.compress (juce::String(), frame).wasOk());

    // Only the terminating zero was stored.
    ASSERT_TRUE (compressor.expand (frame, content).wasOk());
    EXPECT_EQ (content, juce::MemoryBlock (1, true));

    juce::String text ("unchanged");
    EXPECT_EQ (compressor.expand (frame, text).getErrorMessage(), "Creation from memory failed");
}

// A missing source is not reported as an error: the result is a valid frame with no content. A
// caller that needs to tell a missing file from an empty one must check for the file first.
TEST (ZCompressor, MissingSourceFileCompressesLikeAnEmptyFile)
{
    TemporaryFolder temp;
    NoDictionaryCompressor compressor (2, 19);
    // The ten bytes show that expanding an empty frame clears the target instead of leaving it as
    // it was.
    juce::MemoryBlock frame, content (10, true);

    ASSERT_TRUE (compressor.compress (temp.folder.getChildFile ("missing.bin"), frame).wasOk());
    ASSERT_TRUE (compressor.expand (frame, content).wasOk());
    EXPECT_TRUE (content.isEmpty());
}

TEST (ZCompressor, ExpandingAFrameThatIsNotATreeFailsAndKeepsTheTarget)
{
    NoDictionaryCompressor compressor (2, 19);
    juce::MemoryBlock frame;
    // The frame itself is valid, so decompression succeeds and the failure comes from reading the
    // tree: a stored tree begins with its type name, and a zero byte there is an empty name.
    ASSERT_TRUE (compressor.compress (juce::MemoryBlock (16, true), frame).wasOk());

    juce::ValueTree target ("Kept");
    EXPECT_EQ (compressor.expand (frame, target).getErrorMessage(), "Creation from memory failed");
    EXPECT_EQ (target.getType().toString(), "Kept");
}

TEST (ZCompressor, ExpandingIntoATreeRefusesCountsItsContentCannotHold)
{
    // A tree whose one property is an array that claims 2^31 - 1 elements and holds none.
    juce::MemoryOutputStream content;
    // The following lines write JUCE's binary tree form by hand: type name, number of properties,
    // then name and value of the property, and last the number of children.
    content.writeString ("T");
    content.writeCompressedInt (1);
    content.writeString ("p");
    // The length of the value in bytes: one for the type marker and five for the compressed count,
    // which is a length byte followed by four bytes for 0x7fffffff.
    content.writeCompressedInt (6);
    // JUCE's marker for an array value.
    content.writeByte (7);
    content.writeCompressedInt (0x7fffffff);
    // The tree has no children. The array's elements would have to start here, so a reader that
    // trusted the count would reserve room for about two billion of them.
    content.writeCompressedInt (0);

    NoDictionaryCompressor compressor (2, 19);
    juce::MemoryBlock frame;
    ASSERT_TRUE (compressor.compress (content.getMemoryBlock(), frame).wasOk());

    juce::ValueTree target ("Kept");
    EXPECT_TRUE (compressor.expand (frame, target).failed());
    EXPECT_EQ (target.getType().toString(), "Kept");
}

// New content must not be written straight over the old file, because a write that stops halfway
// would then destroy both.
TEST (ZCompressor, ExpandingIntoAFileKeepsTheOldFileWhenTheDiskIsFullAndEmptiesItForNoContent)
{
    TemporaryFolder temp;
    const auto target = temp.folder.getChildFile ("target.bin");
    NoDictionaryCompressor compressor (2, 19);

    struct Case { size_t contentSize; bool fullDisk; bool expectedOk; juce::int64 expectedSize; };
    const Case cases[] = { { 20000, true, false, 30000 },   // cut short by the disk: the old file stays
                           { 0, false, true, 0 } };         // no content: an empty file, not a deleted one

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.contentSize) + " bytes");

        // Each case starts again from the same 30,000 bytes, so the outcome of one does not affect
        // the next.
        const auto old = orvo::testing::makeDistinctBytes (30000, 5);
        ASSERT_TRUE (target.replaceWithData (old.getData(), old.getSize()));

        juce::MemoryBlock frame;
        ASSERT_TRUE (compressor.compress (orvo::testing::makeDistinctBytes (c.contentSize, 9), frame).wasOk());

        juce::Result r = juce::Result::ok();

        {
            // The pointer lets one case run with the full disk and the other without. The guard
            // ends with this block, before the file is checked and before the next case writes its
            // old content.
            std::unique_ptr<orvo::testing::ScopedFullDisk> fullDisk;

            if (c.fullDisk)
                fullDisk = std::make_unique<orvo::testing::ScopedFullDisk> (4096);

            r = compressor.expand (frame, target);
        }

        EXPECT_EQ (r.wasOk(), c.expectedOk) << r.getErrorMessage();
        // File::getSize gives 0 for a missing file too, so only this check tells an emptied file
        // from a deleted one.
        ASSERT_TRUE (target.existsAsFile());
        EXPECT_EQ (target.getSize(), c.expectedSize);

        if (c.fullDisk)
        {
            juce::MemoryBlock now;
            target.loadFileAsData (now);
            EXPECT_EQ (now, old);
        }
    }
}

TEST (ZCompressor, ConvertCopiesWithoutCompressing)
{
    NoDictionaryCompressor compressor (2, 19);

    juce::String copy;
    EXPECT_TRUE (compressor.convert (juce::String ("text"), copy).wasOk());
    EXPECT_EQ (copy, "text");

    juce::String fromTree ("unchanged");
    // A tree has no conversion to text here: the call fails and leaves the target string as it
    // was.
    EXPECT_EQ (compressor.convert (juce::ValueTree ("Tree"), fromTree).getErrorMessage(), "Can't use String as target for Value");
    EXPECT_EQ (fromTree, "unchanged");

    // Across types the bytes are the object's stream form, uncompressed.
    juce::MemoryBlock block;
    EXPECT_TRUE (compressor.convert (juce::String ("abc"), block).wasOk());
    // Four bytes, because the stream form of a string includes its terminating zero.
    EXPECT_EQ (block, juce::MemoryBlock ("abc", 4));

    juce::ValueTree tree;
    juce::MemoryBlock treeBytes;
    ASSERT_TRUE (compressor.convert (juce::ValueTree ("Tree").setProperty ("a", 1, nullptr), treeBytes).wasOk());
    // The way back reads the tree from its plain binary form, so neither direction involves a zstd
    // frame.
    ASSERT_TRUE (compressor.convert (treeBytes, tree).wasOk());
    EXPECT_EQ (static_cast<int> (tree["a"]), 1);
}

// Mode 0 sets up compression only, mode 1 expansion only; the other tests pass 2 for both. The
// unavailable direction has to return a failed Result.
TEST (ZCompressor, DirectionNotSetUpByTheModeFailsInsteadOfCrashing)
{
    juce::MemoryBlock frame, content;
    ASSERT_TRUE (NoDictionaryCompressor (0, 19).compress (juce::String ("x"), frame).wasOk());

    EXPECT_TRUE (NoDictionaryCompressor (0, 19).expand (frame, content).failed());
    // This failed call gets the good frame as its target and must leave it intact, since the next
    // line expands it.
    EXPECT_TRUE (NoDictionaryCompressor (1, 19).compress (juce::String ("x"), frame).failed());
    EXPECT_TRUE (NoDictionaryCompressor (1, 19).expand (frame, content).wasOk());
}

TEST (ZCompressor, ASmallFrameThatExpandsIntoMoreTreesThanTheReaderMakesIsRefused)
{
    // Within the content limit, four bytes a child and a thousandfold compression: without a
    // bound on what the reader makes, a few hundred kilobytes of frame make gigabytes of trees.
    juce::MemoryOutputStream content;
    content.writeString ("T");
    content.writeCompressedInt (0);
    // The root comes on top of its maxItems children, so the content describes one tree more than
    // maxItems.
    content.writeCompressedInt (orvo::ValueTreeReader::maxItems);

    for (int i = 0; i < orvo::ValueTreeReader::maxItems; ++i)
    {
        // Each child takes four bytes: the letter, its terminating zero, and one byte each for no
        // properties and no children.
        content.writeString ("c");
        content.writeCompressedInt (0);
        content.writeCompressedInt (0);
    }

    NoDictionaryCompressor compressor (2, 19);
    juce::MemoryBlock frame;
    ASSERT_TRUE (compressor.compress (content.getMemoryBlock(), frame).wasOk());
    // Proves that the input is as extreme as intended: the same four bytes repeat throughout, so
    // the frame is less than a thousandth of the content.
    EXPECT_LT (frame.getSize(), content.getDataSize() / 1000);

    juce::ValueTree target ("Kept");
    // The content is a well-formed tree and passes the size limit, so the refusal comes from the
    // reader's own item count.
    EXPECT_TRUE (compressor.expand (frame, target).failed());
    EXPECT_EQ (target.getType().toString(), "Kept");
}

// A String source is treated as a possible frame and not parsed as a tree description, so JSON
// text ends with the same error as any other text.
TEST (ZCompressor, ATextThatHoldsNoFrameDoesNotExpandIntoATree)
{
    for (const auto* text : { "", "not a frame", "{\"x\": 1}" })
    {
        SCOPED_TRACE (text);
        juce::ValueTree target ("Kept");
        juce::Result result = juce::Result::ok();

        ASSERT_NO_THROW (result = NoDictionaryCompressor (2, 19).expand (juce::String (text), target));
        EXPECT_EQ (result.getErrorMessage(), "Can't resolve content size");
        EXPECT_EQ (target.getType().toString(), "Kept");
    }
}
