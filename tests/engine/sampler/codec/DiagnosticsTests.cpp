/*
 * Writes test signals to audio files, loads them back and measures them, and checks that missing,
 * broken or crafted files are turned away. Loading reports failure by throwing a juce::String,
 * while the FLAC measurement returns 0 for a file it refuses. Each test that needs files works in
 * a temporary folder of its own. Buffer comparison is tested in memory alone.
 */
#include "engine/sampler/codec/Diagnostics.h"
#include "engine/sampler/codec/Int16Channel.h"

#include "tests/engine/sampler/codec/CodecATestSignals.h"
#include "tests/support/FullDisk.h"

#include <gtest/gtest.h>

using namespace pemra;

namespace
{
    // Creates a folder with a random name, so that test runs at the same time do not meet, and
    // deletes it with its contents at the end of the scope, even when an ASSERT leaves the test
    // early.
    struct TemporaryFolder
    {
        TemporaryFolder()
            : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("codecA_diagnostics_" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())))
        {
            folder.createDirectory();
        }

        ~TemporaryFolder() { folder.deleteRecursively(); }

        juce::File folder;
    };
}

TEST (Diagnostics, ADumpThatDoesNotFitOnTheDiskKeepsTheOldFile)
{
    TemporaryFolder temp;
    const auto file = temp.folder.getChildFile ("dump.wav");
    const auto old = orvo::testing::makeDistinctBytes (30000, 4);
    ASSERT_TRUE (file.replaceWithData (old.getData(), old.getSize()));

    {
        // The samples alone need 2 * 3000 * 2 = 12000 bytes, more than the 4096 given here. The
        // scope must end before the checks, and the old file has to be written before it begins.
        const orvo::testing::ScopedFullDisk fullDisk (4096);
        Diagnostics::dumpToFile (pemra_test::makeSignal (pemra_test::Signal::sine, 2, 3000), file.getFullPathName(), 48000.0, 16);
    }

    juce::MemoryBlock now;
    file.loadFileAsData (now);
    EXPECT_EQ (now, old);
    EXPECT_EQ (temp.folder.findChildFiles (juce::File::findFiles, false).size(), 1) << "no temporary file is left";
}

TEST (Diagnostics, DumpedBuffersLoadBackWithTheirRate)
{
    TemporaryFolder temp;
    const auto file = temp.folder.getChildFile ("dump.wav");
    const auto buffer = pemra_test::makeSignal (pemra_test::Signal::sine, 2, 3000);

    Diagnostics::dumpToFile (buffer, file.getFullPathName(), 48000.0, 16);
    ASSERT_TRUE (file.existsAsFile());

    double speed = 0.0, rate = 0.0;
    // The rate is an optional output; other tests leave the pointer out.
    const auto loaded = Diagnostics::loadFile (file, speed, &rate);

    EXPECT_EQ (rate, 48000.0);
    EXPECT_EQ (loaded.getNumChannels(), 2);
    EXPECT_EQ (loaded.getNumSamples(), 3000);
    // Saving at 16 bits costs precision, so one step of that resolution is allowed.
    EXPECT_NEAR (loaded.getSample (1, 100), buffer.getSample (1, 100), 1.0f / 32767.0f);
    EXPECT_GE (speed, 0.0);
}

TEST (Diagnostics, LoadingReportsMissingAndUnreadableFiles)
{
    TemporaryFolder temp;
    const auto missing = temp.folder.getChildFile ("missing.wav");
    double speed = 0.0;

    try
    {
        Diagnostics::loadFile (missing, speed);
        // FAIL() returns from the test and does not throw, so it cannot end up in the handler
        // below.
        FAIL() << "no exception";
    }
    catch (const juce::String& message)
    {
        EXPECT_EQ (message, "File " + missing.getFullPathName() + " does not exist");
    }

    const auto garbage = temp.folder.getChildFile ("garbage.wav");
    garbage.replaceWithText ("not audio");

    try
    {
        Diagnostics::loadFile (garbage, speed);
        FAIL() << "no exception";
    }
    catch (const juce::String& message)
    {
        // An unreadable file is reported by its name only, a missing one with its full path.
        EXPECT_EQ (message, "File garbage.wav can not be opened");
    }
}

TEST (Diagnostics, AFileWithACraftedCommentCountIsRefusedQuickly)
{
    // The 51-byte AIFF whose comment chunk claims 65535 comments kept the framework's reader
    // busy for 34 s; both tools that open a file refuse it before a reader sees it.
    TemporaryFolder temp;
    const auto crafted = temp.folder.getChildFile ("crafted.aif");
    ASSERT_TRUE (juce::File (ORVO_TEST_DATA_DIR).getChildFile ("audio/comment-count.aif").copyFileTo (crafted));
    double speed = 0.0;

    auto start = juce::Time::getMillisecondCounterHiRes();

    try
    {
        Diagnostics::loadFile (crafted, speed);
        // Unlike FAIL(), this carries on, so the time limit and the second tool are still checked.
        ADD_FAILURE() << "no exception";
    }
    catch (const juce::String& message)
    {
        EXPECT_EQ (message, "File crafted.aif can not be opened");
    }

    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);

    start = juce::Time::getMillisecondCounterHiRes();
    // The measurement signals the refusal with a ratio of 0 and no exception.
    EXPECT_EQ (Diagnostics::measureFlacDecoding (crafted, speed), 0.0);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
}

TEST (Diagnostics, FlacMeasurementReturnsTheCompressionRatio)
{
    TemporaryFolder temp;
    const auto file = temp.folder.getChildFile ("sine.wav");
    Diagnostics::dumpToFile (pemra_test::makeSignal (pemra_test::Signal::sine, 1, 20000), file.getFullPathName(), 44100.0, 16);

    // Starts at -1 so that the check for a value of at least 0 also proves that the call has set
    // it.
    double speed = -1.0;
    const auto ratio = Diagnostics::measureFlacDecoding (file, speed);

    EXPECT_GT (ratio, 0.0);
    EXPECT_LT (ratio, 1.0);
    EXPECT_GE (speed, 0.0);
}

TEST (Diagnostics, ComparingForgivesDifferencesBelowSixteenBitsOnTheFirstChannel)
{
    auto a = pemra_test::makeSignal (pemra_test::Signal::sine, 1, 500);
    const auto b = a;
    EXPECT_EQ (Diagnostics::compareBuffers (a, b), 0);

    auto louder = b;
    louder.applyGain (1.01f);
    // The comparison overwrites its first argument, so it gets a copy and louder stays available
    // for the check below.
    auto copy = louder;
    EXPECT_GT (Diagnostics::compareBuffers (copy, b), 0);

    // The difference replaced the first buffer.
    EXPECT_NEAR (copy.getSample (0, 10), louder.getSample (0, 10) - b.getSample (0, 10), 1.0e-7f);

    // Two values a 16-bit step apart but only 1.0e-5 in floats: forgiven.
    juce::AudioBuffer<float> x (1, 1), y (1, 1);
    // x is half a 16-bit step and y about 0.467 of one, so they lie on different sides of the
    // rounding point although they differ by only 1.0e-6.
    x.setSample (0, 0, 0.5f / 32767.0f);
    y.setSample (0, 0, 0.5f / 32767.0f - 1.0e-6f);
    EXPECT_EQ (Diagnostics::compareBuffers (x, y), 0);
}
