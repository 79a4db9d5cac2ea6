/*
 * Checks where the product metadata and the expansion key come from, and that the key stays out of
 * stored settings and logs. The metadata is one record shared by the whole process, so a test that
 * changes it puts the earlier values back before it ends. Reading the key from the environment
 * needs a process that hasn't read it yet, so that test starts this same executable again as a
 * child. The storage tests set a random key, let the settings or the debug log write into a
 * temporary folder, then search the text of all files there for it.
 */
#include "engine/main_controller/debug/DebugLogger.h"
#include "engine/main_controller/settings/GlobalSettingManager.h"
#include "engine/project/files/ProjectInfo.h"
#include "tests/engine/main_controller/support/SettingsTestController.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace orvo;
using namespace orvo::OrvoSettings;
using orvo::testing::ScopedSettingsFolder;
using orvo::testing::SettingsTestController;

namespace
{

/** The child test's own variable: it holds the key the child must see. */
constexpr const char* expectedKeyVariable = "ORVO_TEST_EXPECTED_EXPANSION_KEY";

/** Puts a record with a random expansion key in place and the previous one back afterwards. */
struct ScopedExpansionKey
{
    // The initialiser of previousKey has run before this body, so it holds the key from before the
    // change. The random part rules out a chance match when files are searched for the key.
    ScopedExpansionKey()
    {
        auto info = ProjectInfo::get();
        info.expansionKey = "secret-" + juce::Uuid().toString();
        ProjectInfo::set (info);
    }

    ~ScopedExpansionKey()
    {
        // The record is read again here, so only the key goes back and changes made to other
        // fields in the meantime stay.
        auto info = ProjectInfo::get();
        info.expansionKey = previousKey;
        ProjectInfo::set (info);
    }

    juce::String key() const    { return ProjectInfo::getExpansionKey(); }

    juce::String previousKey { ProjectInfo::getExpansionKey() };
};

/** The text of every file below the folder. */
juce::String readAllFiles (const juce::File& folder)
{
    // A missing or empty folder gives an empty string, in which no key is found either. Callers
    // therefore also check that something was written.
    juce::String text;

    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true))
        text << f.loadFileAsString();

    return text;
}

//==============================================================================
TEST (ProjectInfo, AccessorsAnswerTheProductsMetadata)
{
    const ProjectInfo defaults;

    EXPECT_EQ (ProjectInfo::getProductName(), defaults.productName);
    EXPECT_EQ (ProjectInfo::getCompanyName(), defaults.companyName);
    EXPECT_EQ (ProjectInfo::getVersionString(), juce::String ("1.0.0"));
    EXPECT_EQ (ProjectInfo::getFrameworkVersion(), juce::String ("4.1.0"));
    EXPECT_EQ (GlobalSettingManager::getFrameworkVersion(), juce::String ("4.1.0"));
}

TEST (ProjectInfo, AccessorsFollowARecordThatIsSet)
{
    const auto previous = ProjectInfo::get();

    // The whole record is copied, so fields the test doesn't touch keep their values. The checks
    // below don't abort on failure, so the restore at the end is reached.
    auto info = previous;
    info.productName = "Other Product";
    info.expansionKey = "other key";
    ProjectInfo::set (info);

    EXPECT_EQ (ProjectInfo::getProductName(), juce::String ("Other Product"));
    EXPECT_EQ (ProjectInfo::getExpansionKey(), juce::String ("other key"));

    ProjectInfo::set (previous);
}

TEST (ProjectInfo, NoExpansionKeyIsCompiledIn)
{
    // A freshly built record is asked, not the shared one, so a key from the environment or
    // another test can't affect the answer.
    EXPECT_TRUE (ProjectInfo().expansionKey.isEmpty());
}

// Run by ExpansionKeyComesFromTheEnvironmentOnce in a fresh process whose environment holds
// the key; disabled in ordinary runs, and skipped when run on its own.
TEST (ProjectInfoChildProcess, DISABLED_ReadsTheExpansionKeyFromTheEnvironmentOnce)
{
    const auto expected = juce::SystemStats::getEnvironmentVariable (expectedKeyVariable, {});

    if (expected.isEmpty())
        GTEST_SKIP() << "runs only as the child of ExpansionKeyComesFromTheEnvironmentOnce";

    // This read must come before the variable changes, because it is the one that takes the value
    // from the environment.
    EXPECT_EQ (ProjectInfo::getExpansionKey(), expected);

    ::setenv (ProjectInfo::expansionKeyVariable, "changed later", 1);
    // The variable now says something else, so the old answer shows that the first value was kept.
    EXPECT_EQ (ProjectInfo::getExpansionKey(), expected);
}

TEST (ProjectInfo, ExpansionKeyComesFromTheEnvironmentOnce)
{
    const auto key = "env-" + juce::Uuid().toString();
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);

    juce::ChildProcess child;
    // The env tool sets both variables for the child alone and leaves this process unchanged. The
    // filter keeps the child to the one suite, so it doesn't start children of its own.
    ASSERT_TRUE (child.start (juce::StringArray { "/usr/bin/env",
                                                  juce::String (ProjectInfo::expansionKeyVariable) + "=" + key,
                                                  juce::String (expectedKeyVariable) + "=" + key,
                                                  self.getFullPathName(),
                                                  "--gtest_also_run_disabled_tests",
                                                  "--gtest_filter=ProjectInfoChildProcess.*" }));

    // The output is read to its end before the wait, as a child that fills the pipe would
    // otherwise block and never finish.
    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (10000));

    // An exit code of 0 also follows a run that skipped its test, so the output must name one
    // passed test and no skipped one.
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    EXPECT_FALSE (output.contains ("SKIPPED")) << output;
}

//==============================================================================
TEST (ProjectInfo, TheSettingsShowTheKeyButNeverStoreIt)
{
    // The locals are destroyed in reverse: the controller goes first, while the key and the
    // temporary folder are still in place.
    ScopedSettingsFolder folder;
    ScopedExpansionKey secret;
    SettingsTestController mc (false);
    auto& data = mc.createData();
    data.loadProjectGroups();

    EXPECT_EQ (data.getSetting (KeyIds::EncryptionKey).toString(), secret.key());

    auto projectXml = Data::getGroupAsXml (data.getSettingsRoot().getChildWithName (GroupIds::ProjectSettings));
    ASSERT_NE (projectXml, nullptr);
    EXPECT_FALSE (projectXml->toString().contains (secret.key()));
    // The version shows that the exported group has content, so the absence of the key above means
    // something.
    EXPECT_NE (projectXml->getChildByName (KeyIds::Version), nullptr);

    // Every group that has a file is written; the others fail and write nothing.
    for (const auto& group : data.getSettingsRoot())
        data.saveGroupToFile (group.getType());

    mc.saveSettingsAsXml();

    const auto stored = readAllFiles (folder.companyFolder);
    EXPECT_TRUE (stored.isNotEmpty());
    EXPECT_FALSE (stored.contains (secret.key()));
}

TEST (ProjectInfo, TheDebugLogNeverWritesTheKey)
{
    /** The machine's real values (which read the project's metadata) and a temporary folder. */
    struct TemporaryFolderEnvironment  : public DebugLogger::Environment
    {
        explicit TemporaryFolderEnvironment (const juce::File& f) : folder (f) {}
        juce::File getApplicationDataFolder() const override   { return folder; }
        juce::File folder;
    };

    ScopedExpansionKey secret;
    juce::TemporaryFile tempFolder;
    const auto folder = tempFolder.getFile();

    {
        SettingsTestController mc (false);
        auto& logger = mc.getDebugLogger();
        // The environment must be replaced before logging starts, so that the log goes to the
        // temporary folder.
        logger.setEnvironment (std::make_unique<TemporaryFolderEnvironment> (folder));

        logger.startLogging();
        logger.flush();
        logger.stopLogging();
    }

    const auto log = readAllFiles (folder);
    // The product name proves that the log was written with the project's metadata in it.
    EXPECT_TRUE (log.contains (ProjectInfo::getProductName()));
    EXPECT_FALSE (log.contains (secret.key()));

    folder.deleteRecursively();
}

} // namespace
