/*
 * Writes value trees to files, plain or compressed, and reads them back from memory. The reader is
 * told which form the data has, so both sides must use the same flag. Broken, truncated or empty
 * input must come back as an invalid tree, and a write that can't succeed must return false.
 */
#include "engine/project/files/ValueTreeFile.h"

#include <gtest/gtest.h>

#include <functional>

namespace orvo
{
namespace
{
// The tree has a text property on the root and a number on a child, so a round trip covers nesting
// and two value types.
juce::ValueTree makeTree()
{
    juce::ValueTree tree ("Preset");
    tree.setProperty ("Version", "1.0.0", nullptr);

    juce::ValueTree child ("Modules");
    child.setProperty ("Gain", 0.5, nullptr);
    tree.appendChild (child, nullptr);
    return tree;
}
}

TEST (ValueTreeFile, WrittenTreeReadsBackEqualInBothForms)
{
    // Both passes write to this one file, so the second write has to replace what the first left.
    juce::TemporaryFile temp;

    for (auto compress : { false, true })
    {
        const auto tree = makeTree();
        ASSERT_TRUE (ValueTreeFile::writeToFile (tree, temp.getFile(), compress));

        juce::MemoryBlock mb;
        ASSERT_TRUE (temp.getFile().loadFileAsData (mb));

        const auto restored = ValueTreeFile::readFromData (mb.getData(), mb.getSize(), compress);
        EXPECT_TRUE (restored.isEquivalentTo (tree)) << "compress " << compress;
    }
}

TEST (ValueTreeFile, CompressedFileIsAZlibStream)
{
    juce::TemporaryFile temp;
    ASSERT_TRUE (ValueTreeFile::writeToFile (makeTree(), temp.getFile(), true));

    juce::MemoryBlock mb;
    temp.getFile().loadFileAsData (mb);

    // A zlib header: deflate with a 32 KB window, and a check value that makes it divisible by 31.
    ASSERT_GE (mb.getSize(), 2u);
    // In 0x78 the low digit 8 means deflate and the high digit 7 a window of 2^(7+8) bytes, which
    // is 32 KB. With a second byte of 0x9C, for example, 120 * 256 + 156 = 30876 = 31 * 996.
    const auto cmf = (uint8_t) mb[0];
    const auto flg = (uint8_t) mb[1];
    EXPECT_EQ (cmf, 0x78);
    EXPECT_EQ ((cmf * 256 + flg) % 31, 0);
}

TEST (ValueTreeFile, FailedWriteIsReported)
{
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());

    // A target inside a missing folder cannot be written: the answer says so.
    const auto missing = folder.getFile().getChildFile ("missing").getChildFile ("x.dat");
    EXPECT_FALSE (ValueTreeFile::writeToFile (makeTree(), missing, false));

    // The failed write left no half-written file behind.
    EXPECT_FALSE (missing.getParentDirectory().exists());

    folder.getFile().deleteRecursively();
}

TEST (ValueTreeFile, DataThatClaimsMoreThanItHoldsGivesAnInvalidTreeInBothForms)
{
    struct Case
    {
        const char* what;
        std::function<void (juce::OutputStream&)> write;
    };

    const Case cases[] = {
        { "a megabyte of nested trees", [] (juce::OutputStream& out)
          {
              // Each round writes five bytes: "a" with its terminator, a one-byte zero for no
              // properties and a two-byte 1 for one child. That nests 209715 trees, and the
              // innermost announces a child that never follows.
              for (int i = 0; i < 1024 * 1024 / 5; ++i)
              {
                  out.writeString ("a");
                  out.writeCompressedInt (0);
                  out.writeCompressedInt (1);
              }
          } },
        { "a property count of 0x0fffffff", [] (juce::OutputStream& out)
          {
              // The data ends right after a count of 268435455 properties, so a reader can't rely
              // on the count to size or loop.
              out.writeString ("Preset");
              out.writeCompressedInt (0x0fffffff);
          } },
    };

    for (const auto& c : cases)
    {
        juce::MemoryOutputStream plain, compressed;
        c.write (plain);

        {
            // The inner scope destroys the compressor before its output is read, because it writes
            // its remaining data when it goes.
            juce::GZIPCompressorOutputStream zipper (compressed);
            c.write (zipper);
        }

        EXPECT_FALSE (ValueTreeFile::readFromData (plain.getData(), plain.getDataSize(), false).isValid()) << c.what;
        EXPECT_FALSE (ValueTreeFile::readFromData (compressed.getData(), compressed.getDataSize(), true).isValid()) << c.what;
    }
}

TEST (ValueTreeFile, DataWithoutATreeGivesAnInvalidTree)
{
    // The size includes the terminating zero, so 11 bytes are offered as compressed data.
    const char garbage[] = "not a tree";
    EXPECT_FALSE (ValueTreeFile::readFromData (garbage, sizeof (garbage), true).isValid());
    EXPECT_FALSE (ValueTreeFile::readFromData (nullptr, 0, false).isValid());
}

} // namespace orvo
