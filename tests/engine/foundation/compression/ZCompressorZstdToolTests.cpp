/*
 * Exchanges files with the installed zstd program to show that both sides read each other's
 * frames, with and without a dictionary. The fixture gives a test its own temporary folder, and
 * runTool reduces a run of the program to a string that is empty on success, so a failed
 * comparison with "" shows the program's own message. The test at the end stands apart: it changes
 * the CI environment variable for a moment to check how a missing tool is reported.
 */
#include "engine/foundation/compression/BuiltInDictionaryProviders.h"
#include "engine/foundation/compression/ZCompressor.h"
#include "tests/engine/foundation/compression/DictionaryTrainingData.h"

#include "tests/support/MissingTool.h"

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

namespace
{
    const juce::File zstdTool ("/usr/bin/zstd");

    /** Frames checked against the standard zstd command-line tool, in both directions. */
    class ZCompressorWithZstdTool  : public ::testing::Test
    {
    protected:
        // GoogleTest calls TearDown even when this ends early, so the folder may not exist when it
        // is deleted.
        void SetUp() override
        {
            if (! zstdTool.existsAsFile())
                ORVO_END_TEST_WITHOUT_TOOL ("The zstd command-line tool is not installed at " << zstdTool.getFullPathName()
                                            << ": install Debian's zstd package to check frames against it.");

            folder.createDirectory();
        }

        void TearDown() override
        {
            folder.deleteRecursively();
        }

        /** Runs the tool with the arguments; returns its output when it fails. */
        static juce::String runTool (juce::StringArray arguments)
        {
            arguments.insert (0, zstdTool.getFullPathName());
            juce::ChildProcess process;

            if (! process.start (arguments))
                return "could not start the tool";

            // Reading comes before waiting because it drains the pipe until the process closes it.
            // A process with much to say could otherwise block on a full pipe until the wait times
            // out.
            const auto output = process.readAllProcessOutput();

            // The exit code is only known once the process has been reaped.
            if (! process.waitForProcessToFinish (10000))
                return "the tool did not finish";

            if (process.getExitCode() == 0)
                return {};

            return output.isNotEmpty() ? output : juce::String ("failed without output");
        }

        juce::File writeDictionary (const juce::MemoryBlock& dictionary) const
        {
            auto file = folder.getChildFile ("dictionary");
            file.replaceWithData (dictionary.getData(), dictionary.getSize());
            return file;
        }

        // createTempFile only picks an unused name; nothing exists on disk until SetUp creates the
        // directory.
        juce::File folder = juce::File::createTempFile ("zstdtool");
    };

    juce::MemoryBlock presetSample()
    {
        juce::Random random (1234);
        return orvo::testing::DictionaryTrainingData::createSample (orvo::testing::DictionaryTrainingData::Kind::modulePreset, random);
    }
}

TEST_F (ZCompressorWithZstdTool, DecodesFramesWrittenWithoutDictionary)
{
    const auto content = presetSample();
    const auto frame = folder.getChildFile ("content.zst");
    const auto decoded = folder.getChildFile ("decoded");

    ASSERT_TRUE (zstd::ZCompressor<zstd::NoDictionaryProvider<void>> (2, 19).compress (content, frame).wasOk());
    ASSERT_EQ (runTool ({ "-d", "-q", "-f", frame.getFullPathName(), "-o", decoded.getFullPathName() }), "");

    juce::MemoryBlock result;
    decoded.loadFileAsData (result);
    EXPECT_EQ (result, content);
}

TEST_F (ZCompressorWithZstdTool, DecodesFramesWrittenWithABuiltInDictionaryGivenThatDictionary)
{
    const auto content = presetSample();
    const auto dictionary = writeDictionary (orvo::PresetDictionaryProvider().createDictionary());
    const auto frame = folder.getChildFile ("content.zst");
    const auto decoded = folder.getChildFile ("decoded");

    ASSERT_TRUE (zstd::ZCompressor<orvo::PresetDictionaryProvider> (2, 19).compress (content, frame).wasOk());

    // Without the dictionary the tool must refuse the frame.
    EXPECT_NE (runTool ({ "-d", "-q", "-f", frame.getFullPathName(), "-o", decoded.getFullPathName() }), "");

    // The same frame and options as in the refused run, with -D added, so the dictionary alone
    // makes the difference.
    ASSERT_EQ (runTool ({ "-d", "-q", "-f", "-D", dictionary.getFullPathName(), frame.getFullPathName(),
                          "-o", decoded.getFullPathName() }), "");

    juce::MemoryBlock result;
    decoded.loadFileAsData (result);
    EXPECT_EQ (result, content);
}

TEST_F (ZCompressorWithZstdTool, ExpandsFramesTheToolWroteWithABuiltInDictionary)
{
    const auto content = presetSample();
    const auto dictionary = writeDictionary (orvo::PresetDictionaryProvider().createDictionary());
    const auto source = folder.getChildFile ("content");
    const auto frame = folder.getChildFile ("content.zst");
    ASSERT_TRUE (source.replaceWithData (content.getData(), content.getSize()));

    // The tool reads a regular file, so it knows the length and records it in the frame header;
    // expand fails on a frame without it.
    ASSERT_EQ (runTool ({ "-q", "-f", "-19", "-D", dictionary.getFullPathName(), source.getFullPathName(),
                          "-o", frame.getFullPathName() }), "");

    juce::MemoryBlock result;
    const auto expanded = zstd::ZCompressor<orvo::PresetDictionaryProvider> (2, 19).expand (frame, result);
    ASSERT_TRUE (expanded.wasOk()) << expanded.getErrorMessage();
    EXPECT_EQ (result, content);
}

namespace
{
    // EXPECT_FATAL_FAILURE runs its statement in a static function, so the macro is wrapped in a
    // free function that needs no locals or fixture.
    void endForMissingTool()
    {
        ORVO_END_TEST_WITHOUT_TOOL ("the stand-in tool is not installed");
    }
}

TEST (MissingOutsideTool, FailsTheTestUnderContinuousIntegration)
{
    // The variable belongs to the whole process, so its value is kept and put back for tests that
    // run later.
    const auto previous = juce::SystemStats::getEnvironmentVariable ("CI", {});
    ::setenv ("CI", "true", 1);

    // A mismatch is reported without leaving the test, so the restoring lines below run either
    // way.
    EXPECT_FATAL_FAILURE (endForMissingTool(), "the stand-in tool is not installed");

    if (previous.isEmpty())
        ::unsetenv ("CI");
    else
        ::setenv ("CI", previous.toRawUTF8(), 1);
}
