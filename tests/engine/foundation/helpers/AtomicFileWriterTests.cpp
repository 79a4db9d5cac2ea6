/*
 * Checks that AtomicFileWriter either replaces a file completely or leaves the old one untouched,
 * with no stray files beside it. Failures are provoked by a simulated full disk, a writer callback
 * that returns false and a folder at the target path. Successful writes are compared byte for byte
 * with what JUCE's own functions produce, and an empty write must still leave a file. The tests
 * work inside temporary folders that are removed when they go out of scope.
 */
#include "engine/foundation/helpers/AtomicFileWriter.h"
#include "tests/support/FullDisk.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
    using testing::ScopedFullDisk;
    using testing::listFileNames;
    using testing::makeDistinctBytes;

    struct TempFolder
    {
        TempFolder()    { folder.createDirectory(); }
        ~TempFolder()   { folder.deleteRecursively(); }

        // Only picks an unused name. Members are initialised before the constructor's body runs,
        // so the path is set when createDirectory uses it.
        juce::File folder { juce::File::createTempFile ("atomicwriter") };
    };
}

TEST (AtomicFileWriter, AFullDiskKeepsTheOldFileAndReportsFailure)
{
    // The new content is larger than the limit in every case; the ones below the stream's
    // buffer are cut short by the last flush, which sets no error on the stream.
    struct Case { const char* form; size_t newSize; };
    const Case cases[] = { { "data", 53780 }, { "data", 10000 }, { "text", 10000 }, { "text", 53780 },
                           { "stream", 9000 }, { "xml", 20000 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.form) + " of " + juce::String ((int) c.newSize) + " bytes");

        // A new folder for each case, so the listing at the end can only show what this case left
        // behind.
        TempFolder temp;
        const auto target = temp.folder.getChildFile ("file.txt");
        const auto old = makeDistinctBytes (53780, 1);
        ASSERT_TRUE (target.replaceWithData (old.getData(), old.getSize()));

        const auto bytes = makeDistinctBytes (c.newSize, 2);
        // "line\n" has five characters, so 10000 gives 2000 lines and 10000 characters again. The
        // XML below comes out larger than newSize, as the attribute value alone has that length.
        const auto text = juce::String::repeatedString ("line\n", (int) c.newSize / 5);
        juce::XmlElement xml ("Root");
        xml.setAttribute ("Value", juce::String::repeatedString ("x", (int) c.newSize));

        // Starts as a success, so the check for failure can pass only if the writer reports one.
        juce::Result r = juce::Result::ok();

        {
            // Must end with this block: the checks below and the next case's 53780-byte file come
            // after it, and that file has to be written in full.
            const ScopedFullDisk fullDisk (4096);
            const juce::String form (c.form);

            if (form == "data")
                r = AtomicFileWriter::writeData (target, bytes);
            else if (form == "text")
                r = AtomicFileWriter::writeText (target, text);
            else if (form == "xml")
                r = AtomicFileWriter::writeXml (target, xml, {});
            else
                r = AtomicFileWriter::write (target, [&] (juce::OutputStream& out) { return out.write (bytes.getData(), bytes.getSize()); });
        }

        EXPECT_TRUE (r.failed());
        EXPECT_TRUE (r.getErrorMessage().contains (target.getFullPathName())) << r.getErrorMessage();

        juce::MemoryBlock now;
        target.loadFileAsData (now);
        EXPECT_EQ (now, old);
        EXPECT_EQ (listFileNames (temp.folder), juce::StringArray { "file.txt" }) << "no temporary file is left";
    }
}

// juce::File::replaceWithData deletes the file when it is given no bytes. writeData has to differ
// there, and has to accept a null pointer along with the zero size.
TEST (AtomicFileWriter, NoBytesGiveAnEmptyFileInsteadOfDeletingIt)
{
    TempFolder temp;
    const auto target = temp.folder.getChildFile ("file.bin");
    target.replaceWithText ("old content");

    EXPECT_TRUE (AtomicFileWriter::writeData (target, nullptr, 0).wasOk());

    EXPECT_TRUE (target.existsAsFile());
    EXPECT_EQ (target.getSize(), 0);
}

TEST (AtomicFileWriter, TextAndXmlBytesEqualThoseOfJuceFileFunctions)
{
    struct Case { juce::String text; bool asUnicode; bool header; const char* lineFeed; };
    // The cases vary line feeds to convert, characters outside ASCII, and UTF-16 with a byte order
    // mark. Both files are reused, so later cases also replace existing content.
    const Case cases[] = { { "plain\nlines\r\nmixed\n", false, false, "\n" },
                           { juce::String::fromUTF8 ("\xc3\xa4\xc3\xb6\xc3\xbc \xe2\x82\xac\n"), false, false, "\r\n" },
                           { juce::String::fromUTF8 ("wide \xe2\x82\xac\n"), true, true, "\n" } };

    TempFolder temp;
    const auto ours = temp.folder.getChildFile ("ours.txt");
    const auto juces = temp.folder.getChildFile ("juce.txt");

    for (const auto& c : cases)
    {
        ASSERT_TRUE (AtomicFileWriter::writeText (ours, c.text, c.asUnicode, c.header, c.lineFeed).wasOk());
        ASSERT_TRUE (juces.replaceWithText (c.text, c.asUnicode, c.header, c.lineFeed));
        EXPECT_TRUE (ours.hasIdenticalContentTo (juces)) << c.text;
    }

    juce::XmlElement xml ("Settings");
    // The ampersand and the angle brackets need escaping and the umlaut depends on the encoding,
    // so a difference in either would show in the bytes.
    xml.setAttribute ("Name", juce::String::fromUTF8 ("\xc3\xa4 & <b>"));
    xml.createNewChildElement ("Child")->setAttribute ("Value", 1.5);

    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 60;

    ASSERT_TRUE (AtomicFileWriter::writeXml (ours, xml, format).wasOk());
    ASSERT_TRUE (xml.writeTo (juces, format));
    EXPECT_TRUE (ours.hasIdenticalContentTo (juces));
}

TEST (AtomicFileWriter, AWriterThatGivesUpOrAFolderInTheWayLeaveEverythingAsItWas)
{
    TempFolder temp;
    const auto target = temp.folder.getChildFile ("file.txt");
    target.replaceWithText ("old");

    // Returning false is how the callback reports failure. Some text has already gone to the
    // stream by then, and none of it may reach the target.
    const auto r = AtomicFileWriter::write (target, [] (juce::OutputStream& out)
    {
        out << "half of it";
        return false;
    });

    EXPECT_TRUE (r.failed());
    EXPECT_EQ (target.loadFileAsString(), "old");

    const auto folder = temp.folder.getChildFile ("Folder");
    // create also makes the missing parent folder. The file inside shows that the writer didn't
    // delete the folder to make room for its own file.
    folder.getChildFile ("kept.txt").create();

    EXPECT_TRUE (AtomicFileWriter::writeText (folder, "text").failed());
    EXPECT_TRUE (folder.getChildFile ("kept.txt").existsAsFile());

    // Covers both failed writes at once: neither may leave a temporary file behind.
    EXPECT_EQ (listFileNames (temp.folder), (juce::StringArray { "Folder", "file.txt" }));
}

} // namespace orvo
