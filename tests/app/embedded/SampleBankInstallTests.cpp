/*
 * Runs the project's sample install script against throwaway configuration folders and compares
 * the result byte for byte with the bank in the default project. A table of starting states drives
 * one test body: each case prepares a folder, runs the script twice and checks the bank and a
 * foreign file after both runs.
 */
#include "tests/support/DefaultProject.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace orvo
{
namespace sample_bank_install_tests
{
/** Runs the set-up's sample-bank step with its configuration folder in a test folder. */
int runInstallScript (const juce::File& configFolder, juce::String& output)
{
    const auto script = testing::getDefaultProjectFolder().getSiblingFile ("scripts").getChildFile ("install-samples.sh");
    juce::ChildProcess process;

    // env sets the variable for the child process alone, and passing the arguments as an array
    // keeps paths with spaces intact. The -1 for a failed start can't be mistaken for a script's
    // exit code, which lies between 0 and 255.
    if (! process.start (juce::StringArray { "env", "XDG_CONFIG_HOME=" + configFolder.getFullPathName(), "bash", script.getFullPathName() }))
        return -1;

    // Reading comes before waiting: it drains the pipe until the script closes it, so a long
    // output can't block the script.
    output = process.readAllProcessOutput();
    return process.waitForProcessToFinish (30000) ? (int) process.getExitCode() : -1;
}

bool sameBytes (const juce::File& a, const juce::File& b)
{
    juce::MemoryBlock x, y;
    // A file that can't be read counts as different, even when both are missing, so an absent copy
    // fails the comparison.
    return a.loadFileAsData (x) && b.loadFileAsData (y) && x == y;
}

TEST (SampleBankInstall, EveryRunLeavesTheProjectsBankInTheSampleFolderAndKeepsOtherFiles)
{
    enum class Before { nothing, staleBank, sameBank, linkedFolder };

    const struct { const char* name; Before before; } cases[] {
        { "an empty configuration", Before::nothing },
        { "a bank of an earlier sample map", Before::staleBank },
        { "the bank installed already", Before::sameBank },
        { "a sample folder linked elsewhere", Before::linkedFolder },
    };

    const auto bank = testing::getDefaultProjectFolder().getChildFile ("Samples").findChildFiles (juce::File::findFiles, false, "*.ch*");
    // With an empty bank the loops below would check nothing and the test would pass.
    ASSERT_FALSE (bank.isEmpty());

    for (const auto& c : cases)
    {
        const juce::TemporaryFile temporary;
        // TemporaryFile reserves a unique name without creating anything; the name is used for a
        // folder here.
        const auto config = temporary.getFile();
        const auto defaultFolder = config.getChildFile ("Varno Audio/Varno Audio Instrument/Samples");
        auto folder = defaultFolder;
        ASSERT_TRUE (defaultFolder.createDirectory()) << c.name;

        if (c.before == Before::linkedFolder)
        {
            folder = config.getChildFile ("Elsewhere");
            ASSERT_TRUE (folder.createDirectory());
            // The link file ends in a carriage return and a line feed, so the script finds the
            // target folder only if it strips both.
            ASSERT_TRUE (defaultFolder.getChildFile ("LinkWindows").replaceWithText (folder.getFullPathName() + "\r\n"));
        }

        // A file of the user's own stays whatever happens.
        ASSERT_TRUE (folder.getChildFile ("Other.ch1").replaceWithText ("the user's own"));

        for (const auto& f : bank)
        {
            if (c.before == Before::staleBank)
            {
                ASSERT_TRUE (folder.getChildFile (f.getFileName()).replaceWithText ("an older monolith"));
            }
            else if (c.before == Before::sameBank)
            {
                ASSERT_TRUE (f.copyFileTo (folder.getChildFile (f.getFileName())));
            }
        }

        // Twice: a set-up run again changes nothing and succeeds.
        for (int run = 0; run < 2; ++run)
        {
            juce::String output;
            EXPECT_EQ (runInstallScript (config, output), 0) << c.name << ", run " << run << ": " << output;

            // For a linked folder this looks in the target, since folder was redirected above.
            for (const auto& f : bank)
                EXPECT_TRUE (sameBytes (f, folder.getChildFile (f.getFileName()))) << c.name << ", run " << run << ": " << f.getFileName();

            // The foreign file has a monolith's extension, so a script that cleared the folder by
            // pattern would be caught here.
            EXPECT_EQ (folder.getChildFile ("Other.ch1").loadFileAsString(), "the user's own") << c.name;
        }

        if (c.before == Before::linkedFolder)
        {
            // The one file is LinkWindows; a second would mean that part of the bank was copied
            // beside the link.
            EXPECT_EQ (defaultFolder.getNumberOfChildFiles (juce::File::findFiles), 1) << "only the link file stays there";
        }

        // The folder has to be removed with its contents, because TemporaryFile's own clean-up
        // doesn't delete a filled folder.
        config.deleteRecursively();
    }
}

} // namespace sample_bank_install_tests
} // namespace orvo
