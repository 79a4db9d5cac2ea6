#include "engine/neural/ONNXLoader.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

/** A folder holding a copy of the stand-in library under the name the loader opens, and a
    handle of the test's own on it to read the stand-in's call log.
*/
struct LibraryFolder
{
    LibraryFolder()
    {
        folder.createDirectory();
        EXPECT_TRUE (juce::File (ORVO_FAKE_ONNX_LIBRARY).copyFileTo (getLibraryFile()));
        // Opens the same file the loader will open, so both handles reach one loaded image and the
        // test reads the log that the loader's calls wrote.
        EXPECT_TRUE (testHandle.open (getLibraryFile().getFullPathName()));
        reset();
    }

    ~LibraryFolder()    { folder.deleteRecursively(); }

    juce::File getLibraryFile() const   { return folder.getChildFile (ONNXLoader::getLibraryFileName()); }

    juce::String getLog()
    {
        // A missing export gives a null pointer, and the text "no log" then makes a comparison
        // fail readably instead of crashing.
        auto* f = reinterpret_cast<const char* (*)()> (testHandle.getFunction ("fakeGetLog"));
        return f != nullptr ? juce::String (f()) : juce::String ("no log");
    }

    void reset()
    {
        if (auto* f = reinterpret_cast<void (*)()> (testHandle.getFunction ("fakeReset")))
            f();
    }

    // createTempFile only picks an unused name and creates nothing on disk, which is why the
    // constructor has to create the directory before it copies.
    juce::File folder = juce::File::createTempFile ("onnx");
    juce::DynamicLibrary testHandle;
};

juce::MemoryBlock bytes (const char* text)
{
    // The terminating zero is not part of the block, so "m" is a model of one byte.
    return juce::MemoryBlock (text, strlen (text));
}

TEST (ONNXLoader, MissingLibraryGivesItsFullPath)
{
    auto folder = juce::File::createTempFile ("onnx-empty");
    folder.createDirectory();
    const auto expected = "Missing dynamic library " + folder.getChildFile (ONNXLoader::getLibraryFileName()).getFullPathName();

    ONNXLoader::Ptr loader (new ONNXLoader (folder));
    EXPECT_EQ (loader->getStatus().getErrorMessage(), expected);
    // The error from construction stays in force: a later load repeats it with the full path.
    EXPECT_EQ (loader->loadModel (bytes ("model")).getErrorMessage(), expected);
    folder.deleteRecursively();
}

TEST (ONNXLoader, UnusableFolderCannotOpen)
{
    // Neither folder can be used, and both give a message other than the one for an existing
    // folder without the library.
    for (auto folder : { juce::File ("relative/folder"), juce::File ("/no/such/folder/anywhere") })
    {
        ONNXLoader::Ptr loader (new ONNXLoader (folder));
        EXPECT_EQ (loader->getStatus().getErrorMessage(), "dll could not open");
        EXPECT_EQ (loader->loadModel (bytes ("model")).getErrorMessage(), "dll could not open");
    }
}

TEST (ONNXLoader, LibraryIsOpenedOncePerProcessAndAgainAfterTheLastLoader)
{
    LibraryFolder lib;
    {
        ONNXLoader::Ptr first (new ONNXLoader (lib.folder));
        ASSERT_TRUE (first->getStatus().wasOk());

        auto copy = lib.getLibraryFile().getSiblingFile ("kept.so");
        // With the file out of the way, the second loader can only succeed by sharing the library
        // that the first one opened.
        lib.getLibraryFile().moveFileTo (copy);

        ONNXLoader::Ptr second (new ONNXLoader (lib.folder));
        EXPECT_TRUE (second->getStatus().wasOk());
        EXPECT_TRUE (second->loadModel (bytes ("m")).wasOk());
        copy.moveFileTo (lib.getLibraryFile());
    }

    // Both loaders are released by now. If the library were still held for the process, the third
    // loader would succeed without its file, so the error shows that it was let go.
    lib.getLibraryFile().deleteFile();
    ONNXLoader::Ptr third (new ONNXLoader (lib.folder));
    EXPECT_TRUE (third->getStatus().getErrorMessage().startsWith ("Missing dynamic library "));
}

TEST (ONNXLoader, LoadingASecondModelDestroysTheFirst)
{
    LibraryFolder lib;
    {
        ONNXLoader::Ptr loader (new ONNXLoader (lib.folder));
        EXPECT_TRUE (loader->loadModel (bytes ("a")).wasOk());
        EXPECT_TRUE (loader->loadModel (bytes ("b")).wasOk());
    }

    // Read after the loader's scope has closed, so destroy:2 comes from its destruction. Model 1
    // is destroyed before b is loaded, so the two never exist together.
    EXPECT_EQ (lib.getLog(), "load:a;destroy:1;load:b;destroy:2;");
}

TEST (ONNXLoader, LibraryErrorTextIsCutToItsLengthAndAtAZeroByte)
{
    LibraryFolder lib;
    ONNXLoader::Ptr loader (new ONNXLoader (lib.folder));

    // The first text ends at its reported length, the second at a zero byte that comes before it.
    EXPECT_EQ (loader->loadModel (bytes ("bad model")).getErrorMessage(), "no model");
    EXPECT_EQ (loader->loadModel (bytes ("badzero")).getErrorMessage(), "bad");
}

TEST (ONNXLoader, ProcessImageRunsOnAPngOfAnArgbImage)
{
    LibraryFolder lib;
    ONNXLoader::Ptr loader (new ONNXLoader (lib.folder));
    // -1 is none of the expected results, so an untouched value can be told from a written one.
    std::vector<float> out (3, -1.0f);

    // before any model: nothing runs, the values stay
    EXPECT_TRUE (loader->processImage (juce::Image (juce::Image::ARGB, 4, 4, true), out, true));
    EXPECT_EQ (out[0], -1.0f);

    ASSERT_TRUE (loader->loadModel (bytes ("m")).wasOk());

    EXPECT_FALSE (loader->processImage (juce::Image (juce::Image::RGB, 4, 4, true), out, true));
    EXPECT_EQ (loader->getStatus().getErrorMessage(), "The image must have ARGB pixel format to be consistent between Windows / macOS");
    EXPECT_EQ (out[0], -1.0f);

    EXPECT_TRUE (loader->processImage (juce::Image (juce::Image::ARGB, 8, 6, true), out, true));
    EXPECT_EQ (out, (std::vector<float> { 1.0f, 1.5f, 2.0f }));
    // Checked with contains because the log also holds the entry of the earlier load.
    EXPECT_TRUE (lib.getLog().contains ("run:1,3,1,png;output;"));
}

TEST (ONNXLoader, StatisticsComeFromTheModelOrTheDefaults)
{
    LibraryFolder lib;
    ONNXLoader::Ptr loader (new ONNXLoader (lib.folder));

    // Compared as one line of text, so the order of the properties is checked along with their
    // values.
    EXPECT_EQ (juce::JSON::toString (loader->getStatistics(), true),
               R"({"loaded": false, "numInputs": 1, "numParameters": 91020042, "numOutputs": 921})");

    loader->loadModel (bytes ("m"));
    EXPECT_EQ (juce::JSON::toString (loader->getStatistics(), true),
               R"({"loaded": true, "numInputs": 2, "numParameters": 1234, "numOutputs": 3})");
}

} // namespace
} // namespace orvo
