/*
 * Checks the paths tool at two levels: most tests call PathsTool's functions inside the test
 * process, and the last one runs the built program through the shell. The fixture gives a test its
 * own random temporary folder, and the folder lookup is passed in as a function, so in-process
 * tests choose which folder is recorded. Expected file contents come from expectedFileBytes, which
 * spells out the text and its UTF-16 little-endian bytes separately from the tool. The tests fix a
 * contract of two modes: --prepare with a path creates a new empty file, and a lone path writes
 * into a file that already exists. Refused calls are also checked for leaving files as they were.
 */
#include "paths_tool/PathsTool.h"

#include <gtest/gtest.h>

#include <random>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

using orvo::PathsTool;

namespace
{
    using Bytes = std::vector<unsigned char>;

    // The file as the outside reader expects it, built from the text itself rather than
    // from the tool's constants.
    Bytes expectedFileBytes (const std::u16string& folder)
    {
        // The text has 27 units besides the folder: 1 for the byte order mark, 7 for [Paths], 2
        // for its line end, 15 for the key with its equals sign and 2 for the last line end.
        const auto text = std::u16string (u"\uFEFF[Paths]\r\nRoamingAppData=") + folder + u"\r\n";
        Bytes bytes;

        for (auto unit : text)
        {
            // Low byte first, whatever the byte order of the machine: the mark U+FEFF becomes FF
            // FE, and "[" becomes 5B 00.
            bytes.push_back ((unsigned char) (unit & 0xff));
            bytes.push_back ((unsigned char) (unit >> 8));
        }

        return bytes;
    }

    Bytes readBytes (const juce::File& file)
    {
        // A file that cannot be read leaves the block empty and gives an empty vector. That can't
        // pass for a written file, whose expected form has at least 54 bytes.
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        auto* data = static_cast<const unsigned char*> (block.getData());
        return Bytes (data, data + block.getSize());
    }

    // Temporary folders are ASCII here, so widening each byte gives their UTF-16 form.
    std::u16string asciiToUtf16 (const juce::String& text)
    {
        std::u16string result;

        for (auto c : text.toStdString())
        {
            // An EXPECT, because gtest's ASSERT macros return without a value and so can't be used
            // in a function that returns one. The test goes on with a wrong text but is still
            // reported as failed.
            EXPECT_LT ((unsigned char) c, 0x80u) << "the temporary folder is not ASCII";
            result.push_back ((char16_t) c);
        }

        return result;
    }

    // Only 15 bytes, shorter than any expected paths file. A successful write therefore covers it
    // completely, and the result can be compared with the expected bytes without a leftover tail.
    const juce::String keptContent ("keep me as I am");

    class PathsToolFiles : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Tests run in parallel processes: a random name keeps their folders apart.
            root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("orvo_paths_tool_" + juce::String::toHexString ((juce::int64) std::random_device{}()));
            // A fatal failure here makes gtest skip the test body, so no test works in a folder
            // that was not created.
            ASSERT_TRUE (root.createDirectory());
        }

        void TearDown() override
        {
            root.deleteRecursively();
        }

        // A folder of its own with a roaming folder, an existing file, a sub-folder and
        // a dangling symbolic link.
        juce::File makeCaseFolder (const juce::String& name)
        {
            // Drops spaces and other characters, so "prepare a new file" becomes
            // "prepareanewfile". Case names must still differ after this, or two cases would share
            // a folder and see each other's files.
            auto folder = root.getChildFile (name.retainCharacters ("abcdefghijklmnopqrstuvwxyz"));
            folder.createDirectory();
            folder.getChildFile ("Roaming").createDirectory();
            folder.getChildFile ("existing").replaceWithText (keptContent);
            folder.getChildFile ("folder").createDirectory();
            // The link points to "target", which is never created here. A tool that followed the
            // link while creating a file would make "target" appear, and the table checks for
            // that.
            folder.getChildFile ("target").createSymbolicLink (folder.getChildFile ("link"), true);
            return folder;
        }

        static PathsTool::FolderLookup lookupOf (const juce::File& folder)
        {
            // Captures the File by value, so the returned lookup stays valid after the argument is
            // gone.
            return [folder] { return folder; };
        }

        juce::File root;
    };
}

//==============================================================================
TEST_F (PathsToolFiles, EveryArgumentFormGivesItsExitCodeAndTouchesOnlyWhatItShould)
{
    // One row of the table. A null file name means that check is left out, while the "existing"
    // file is compared in every row, either with the new contents or with its old text.
    struct Case
    {
        const char* name;
        std::vector<std::string> arguments;   // "@x" is the file x of the case's folder
        bool folderFound;
        int expectedCode;
        const char* createdEmptyFile;         // must exist, empty, after the run
        const char* absentFile;               // must not exist after the run
        bool existingRewritten;
    };

    // With two arguments the first must be exactly --prepare; other spellings and a pair of plain
    // paths are usage errors. Prepare refuses whatever already has the name, including a folder or
    // a dangling link, and does not create missing parent folders. Write refuses a missing file
    // instead of creating it. The last row relies on Linux's /dev/full, which opens normally but
    // fails each write with "no space left", so it reaches the write error rather than the open
    // error.
    const Case cases[] =
    {
        { "no argument",                   {},                                  true,  PathsTool::usageError,         nullptr, nullptr, false },
        { "three arguments",               { "--prepare", "@new", "@other" },   true,  PathsTool::usageError,         nullptr, "new",   false },
        { "longer option",                 { "--prepared", "@new" },            true,  PathsTool::usageError,         nullptr, "new",   false },
        { "option in another case",        { "--Prepare", "@new" },             true,  PathsTool::usageError,         nullptr, "new",   false },
        { "single dash option",            { "-prepare", "@new" },              true,  PathsTool::usageError,         nullptr, "new",   false },
        { "two paths",                     { "@existing", "@new" },             true,  PathsTool::usageError,         nullptr, "new",   false },
        { "prepare a new file",            { "--prepare", "@new" },             true,  PathsTool::success,            "new",   nullptr, false },
        { "prepare an existing file",      { "--prepare", "@existing" },        true,  PathsTool::createFailed,       nullptr, nullptr, false },
        { "prepare in a missing folder",   { "--prepare", "@missing/new" },     true,  PathsTool::createFailed,       nullptr, "missing", false },
        { "prepare over a dangling link",  { "--prepare", "@link" },            true,  PathsTool::createFailed,       nullptr, "target", false },
        { "prepare a folder",              { "--prepare", "@folder" },          true,  PathsTool::createFailed,       nullptr, nullptr, false },
        { "write an existing file",        { "@existing" },                     true,  PathsTool::success,            nullptr, nullptr, true },
        { "write without the user folder", { "@existing" },                     false, PathsTool::folderLookupFailed, nullptr, nullptr, false },
        { "write a missing file",          { "@new" },                          true,  PathsTool::openFailed,         nullptr, "new",   false },
        { "write a folder",                { "@folder" },                       true,  PathsTool::openFailed,         nullptr, nullptr, false },
        { "write a device that is full",   { "/dev/full" },                     true,  PathsTool::writeFailed,        nullptr, nullptr, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = makeCaseFolder (c.name);
        // "NotThere" is never created, so the lookup then returns a path without a folder behind
        // it. The tool must report this as a failed lookup and leave the file unchanged.
        const auto roaming = folder.getChildFile (c.folderFound ? "Roaming" : "NotThere");

        std::vector<std::string> arguments;

        // "@missing/new" becomes the path missing/new inside the case's folder, while "--prepare"
        // and "/dev/full" are passed on unchanged.
        for (const auto& a : c.arguments)
            arguments.push_back (a[0] == '@' ? folder.getChildFile (a.substr (1)).getFullPathName().toStdString() : a);

        EXPECT_EQ (PathsTool::run (arguments, lookupOf (roaming)), c.expectedCode);

        if (c.createdEmptyFile != nullptr)
        {
            const auto created = folder.getChildFile (c.createdEmptyFile);
            EXPECT_TRUE (created.existsAsFile());
            EXPECT_EQ (created.getSize(), 0);
        }

        if (c.absentFile != nullptr)
        {
            EXPECT_FALSE (folder.getChildFile (c.absentFile).exists());
        }

        const auto existing = folder.getChildFile ("existing");

        if (c.existingRewritten)
        {
            EXPECT_EQ (readBytes (existing), expectedFileBytes (asciiToUtf16 (roaming.getFullPathName())));
        }
        else
        {
            EXPECT_EQ (existing.loadFileAsString(), keptContent);
        }
    }
}

// A umask of 0077 would cut a plain creation with mode 0644 down to 0600, so the test passes only
// if the tool makes the final mode independent of the mask.
TEST_F (PathsToolFiles, PreparedFileHasFixedPermissionsWhateverTheUmask)
{
    const auto file = root.getChildFile ("paths");
    // The umask belongs to the whole process. The exit code is kept in a variable and asserted
    // only after the mask is restored, because a failing ASSERT would leave the function with the
    // strict mask still set.
    const auto previousMask = ::umask (0077);
    const auto code = PathsTool::prepareFile (file.getFullPathName().toStdString());
    ::umask (previousMask);

    ASSERT_EQ (code, PathsTool::success);

    struct stat info {};
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
    // The mask 07777 removes the file type bits but keeps the set-user-ID, set-group-ID and sticky
    // bits, so none of those may be set either.
    EXPECT_EQ (info.st_mode & 07777, 0644u);
    EXPECT_EQ (info.st_uid, ::geteuid());
    EXPECT_EQ (info.st_size, 0);
}

TEST_F (PathsToolFiles, WrittenFileIsTheExactUtf16TextOfTheFolderPath)
{
    struct Case { const char* folderName; std::u16string folderNameUnits; };

    // Each name is given as UTF-8 bytes for the file system and as the UTF-16 units expected in
    // the file. The third literal is split before its "e", which would otherwise be read as part
    // of the hex escape. In the last row U+1D11E needs two units, D834 DD1E, stored as 34 D8 1E
    // DD, so that name counts 7 units.
    const Case cases[] =
    {
        { "Roaming",                           u"Roaming" },
        { "With space",                        u"With space" },
        { "Gr\xC3\xBC\xC3\x9F" "e",            u"Gr\u00FC\u00DFe" },
        { "\xF0\x9D\x84\x9E clef",             u"\U0001D11E clef" },   // a surrogate pair
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.folderName);
        const auto folder = root.getChildFile (juce::String::fromUTF8 (c.folderName));
        ASSERT_TRUE (folder.createDirectory());

        const auto file = root.getChildFile ("paths");
        // Each round needs an empty file, because writing does not shorten an old one. "With
        // space" has 10 units and the next name 5, so reusing the file would leave 10 old bytes at
        // its end.
        file.deleteFile();
        ASSERT_TRUE (file.create());

        ASSERT_EQ (PathsTool::writePathsFile (file.getFullPathName().toStdString(), lookupOf (folder)),
                   PathsTool::success);

        // Only the root's path goes through the ASCII helper; the folder name may hold other
        // characters and is appended from the table.
        const auto expected = expectedFileBytes (asciiToUtf16 (root.getFullPathName() + "/") + c.folderNameUnits);
        const auto written = readBytes (file);
        EXPECT_EQ (written, expected);

        // The reader's view: 2 x (27 + n) bytes, "[" after FF FE, CR LF last.
        const auto n = asciiToUtf16 (root.getFullPathName() + "/").size() + c.folderNameUnits.size();
        // Fatal, because the next two checks step 4 bytes in from either end and need the file to
        // be that long.
        ASSERT_EQ (written.size(), 2 * (27 + n));
        EXPECT_EQ (Bytes (written.begin(), written.begin() + 4), (Bytes { 0xff, 0xfe, 0x5b, 0x00 }));
        EXPECT_EQ (Bytes (written.end() - 4, written.end()), (Bytes { 0x0d, 0x00, 0x0a, 0x00 }));
    }
}

// Pins down that writing replaces bytes from the start of the file and does not truncate it: old
// bytes beyond the new text remain.
TEST_F (PathsToolFiles, WritingOverALongerFileKeepsItsTail)
{
    const auto file = root.getChildFile ("paths");
    const juce::String oldContent = juce::String::repeatedString ("x", 400);
    file.replaceWithText (oldContent);

    ASSERT_EQ (PathsTool::writePathsFile (file.getFullPathName().toStdString(), lookupOf (root)),
               PathsTool::success);

    auto expected = expectedFileBytes (asciiToUtf16 (root.getFullPathName()));
    // Makes sure there is a tail to check. The new text takes 2 x (27 + n) bytes, so the root path
    // must stay below 173 characters; with 40 characters it takes 134 bytes and 266 old ones
    // remain.
    ASSERT_LT (expected.size(), 400u);
    expected.resize (400, (unsigned char) 'x');
    EXPECT_EQ (readBytes (file), expected);
}

TEST_F (PathsToolFiles, WriteCannotOpenAFileAnotherWriterHolds)
{
    const auto file = root.getChildFile ("paths");
    file.replaceWithText (keptContent);

    // flock locks belong to the open file description, not to the process, so this descriptor
    // conflicts with the one the tool opens even though both are in the same process. The tool
    // must give up with openFailed rather than wait, or the test would hang, as the lock is
    // released only afterwards.
    const int holder = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY);
    ASSERT_GE (holder, 0);
    ASSERT_EQ (::flock (holder, LOCK_EX | LOCK_NB), 0);

    EXPECT_EQ (PathsTool::writePathsFile (file.getFullPathName().toStdString(), lookupOf (root)),
               PathsTool::openFailed);
    ::close (holder);

    EXPECT_EQ (file.loadFileAsString(), keptContent);
}

//==============================================================================
TEST_F (PathsToolFiles, ProgramRecordsTheUsersApplicationDataFolder)
{
    // The program gets no lookup from the test, so HOME steers it: "home" has a .config folder to
    // be found, and "bare" has none, which must make the lookup fail.
    const auto home = root.getChildFile ("home");
    const auto homeWithoutConfig = root.getChildFile ("bare");
    ASSERT_TRUE (home.getChildFile (".config").createDirectory());
    ASSERT_TRUE (homeWithoutConfig.createDirectory());

    const auto quoted = [] (const juce::String& s) { return "'" + s + "'"; };
    const auto console = home.getChildFile ("stdout");
    const auto errors = home.getChildFile ("stderr");

    // Run in sequence in the case folder, so that relative names land there.
    struct Step { const char* arguments; bool withConfigFolder; int expectedCode; };

    // The order matters, since each step meets the files left by earlier ones. The lone --prepare
    // first fails because no file has that name, and succeeds once "--prepare --prepare" has
    // created one. Likewise "paths" is created once, refused the second time, left alone by the
    // failed lookup and then written.
    const Step steps[] =
    {
        { "",                        true,  PathsTool::usageError },
        { "--prepare",               true,  PathsTool::openFailed },   // write mode on a file named --prepare
        { "--prepare paths",         true,  PathsTool::success },
        { "--prepare paths",         true,  PathsTool::createFailed },
        { "paths",                   false, PathsTool::folderLookupFailed },
        { "paths",                   true,  PathsTool::success },
        { "--prepare --prepare",     true,  PathsTool::success },
        { "--prepare",               true,  PathsTool::success },
        { "--prepare paths extra",   true,  PathsTool::usageError },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.arguments);
        // Paths are quoted, but the step's arguments are not, so the shell splits "--prepare
        // paths" into two. Both streams are appended to, so the size checks at the end cover the
        // output of all steps and not just the last.
        const auto command = "cd " + quoted (root.getFullPathName())
                           + " && HOME=" + quoted ((step.withConfigFolder ? home : homeWithoutConfig).getFullPathName())
                           + " " + quoted (ORVO_PATHS_TOOL_EXECUTABLE) + " " + step.arguments
                           + " >>" + quoted (console.getFullPathName()) + " 2>>" + quoted (errors.getFullPathName());

        const int status = std::system (command.toRawUTF8());
        // The exit code is meaningful only if the shell ended normally, so this is checked before
        // it is read.
        ASSERT_TRUE (WIFEXITED (status));
        EXPECT_EQ (WEXITSTATUS (status), step.expectedCode);
    }

    const auto expected = expectedFileBytes (asciiToUtf16 (home.getChildFile (".config").getFullPathName()));
    EXPECT_EQ (readBytes (root.getChildFile ("paths")), expected);
    EXPECT_EQ (readBytes (root.getChildFile ("--prepare")), expected);

    // The exit code is the only report: nothing on either stream.
    EXPECT_EQ (console.getSize(), 0);
    EXPECT_EQ (errors.getSize(), 0);
}
