/*
 * Runs file tasks against real files in temporary folders and compares the task's last result, the
 * global state and the disk. A FileAction waits for perform(), whereas the RelativeFileLoader and
 * the AppDataFileWriter have their result as soon as the fixture has made them. Cases that work in
 * the user's own folders first put a ScopedHome in place, so that the paths derived from the home
 * folder end up in the temporary one.
 */
#include "ui/multipage/elements/FileActions.h"

#include "ui/multipage/PropertyIds.h"
#include "TaskFixture.h"

namespace orvo::multipage::factory
{

using testing::TaskFixture;
using testing::TemporaryFolder;
using testing::ScopedHome;

namespace
{
    // Puts a FileAction description together as plain JSON text. The operands go in unescaped, so
    // they must not contain quotes or backslashes. With the trigger OnCall nothing happens until
    // the test calls perform().
    juce::String action (const juce::String& type, const juce::String& source, const juce::String& target, bool simulate = false)
    {
        return R"({"Type": "FileAction", "EventTrigger": "OnCall", "ActionType": ")" + type + R"(", "Source": ")" + source
               + R"(", "Target": ")" + target + R"(", "SimulateFileAction": )" + (simulate ? "true" : "false") + "}";
    }
}

// A simulated delete must succeed, leave the file alone and log the target with its variables
// already resolved, so that the log names the path a real run would touch.
TEST (FileAction, ASimulationOnlyLogsWhatItWouldDo)
{
    TemporaryFolder folder;
    const auto victim = folder.folder.getChildFile ("keep.txt");
    victim.replaceWithText ("x");

    TaskFixture f (R"({"dir": ")" + folder.path() + "\"}");
    auto& a = f.make<FileAction> (action ("DeleteFile", "", "$dir/keep.txt", true));
    a.perform();

    EXPECT_TRUE (a.getLastResult().wasOk());
    EXPECT_TRUE (victim.existsAsFile());
    EXPECT_TRUE (f.log.contains ("SIMULATE File Action: DeleteFile, Target: " + victim.getFullPathName()
                                 + " - File to delete: " + victim.getFullPathName())) << f.log.joinIntoString ("\n");
}

// The steps build on each other and on the same files: the move leaves "alpha" in b.txt and
// removes a.txt, and the delete at the end takes the moved file. Keep their order when adding a
// step.
TEST (FileAction, RunsEachOperationOnItsOperands)
{
    TemporaryFolder folder;
    const auto a = folder.folder.getChildFile ("a.txt");
    const auto b = folder.folder.getChildFile ("b.txt");
    const auto json = folder.folder.getChildFile ("o.json");
    a.replaceWithText ("alpha");
    b.replaceWithText ("old");
    json.replaceWithText (R"({"k": [1, 2]})");

    TaskFixture f (R"({"dir": ")" + folder.path() + "\"}");

    // Each call makes a new element in the same fixture, so the results accumulate in one global
    // state. The fixture keeps the element; the result is returned as a copy.
    const auto run = [&] (const juce::String& description)
    {
        auto& element = f.make<FileAction> (description);
        element.perform();
        return element.getLastResult();
    };

    // For the check and the two loads the target is the name of a state variable, not a path. A
    // missing file is stored as false rather than leaving the variable unset.
    EXPECT_TRUE (run (action ("CheckIfExists", "$dir/a.txt", "exists")).wasOk());
    EXPECT_EQ (f.global ("exists"), juce::var (true));
    run (action ("CheckIfExists", "$dir/none.txt", "missing"));
    EXPECT_EQ (f.global ("missing"), juce::var (false));

    EXPECT_TRUE (run (action ("LoadAsString", "$dir/a.txt", "text")).wasOk());
    EXPECT_EQ (f.global ("text").toString(), "alpha");
    run (action ("LoadAsObject", "$dir/o.json", "obj"));
    EXPECT_EQ (juce::JSON::toString (f.global ("obj"), true), R"({"k": [1, 2]})");

    // The target exists already with the content "old", so this also shows that a move replaces
    // it.
    EXPECT_TRUE (run (action ("MoveFile", "$dir/a.txt", "$dir/b.txt")).wasOk());
    EXPECT_FALSE (a.exists());
    EXPECT_EQ (b.loadFileAsString(), "alpha");
    EXPECT_EQ (run (action ("CopyFile", "$dir/none.txt", "$dir/c.txt")).getErrorMessage(), "Couldn't copy file");

    // WriteObject stores JSON, which puts the string in quotes, while WriteString writes the bare
    // characters.
    run (action ("WriteObject", "abc", "$dir/w.json"));
    EXPECT_EQ (folder.folder.getChildFile ("w.json").loadFileAsString(), "\"abc\"");
    run (action ("WriteString", "line", "$dir/w.txt"));
    EXPECT_EQ (folder.folder.getChildFile ("w.txt").loadFileAsString(), "line");

    EXPECT_TRUE (run (action ("DeleteFile", "", "$dir/b.txt")).wasOk());
    EXPECT_FALSE (b.exists());
}

// A file is outside bytes: one nested a hundred thousand deep loads as nothing.
TEST (FileAction, LoadingAnObjectNestedAHundredThousandDeepGivesNothing)
{
    TemporaryFolder folder;
    folder.folder.getChildFile ("deep.json").replaceWithText (juce::String::repeatedString ("[", 100000));

    TaskFixture f (R"({"dir": ")" + folder.path() + "\"}");
    auto& element = f.make<FileAction> (action ("LoadAsObject", "$dir/deep.json", "obj"));
    element.perform();
    // The variable stays void, so a script that reads it finds no half-built object.
    EXPECT_TRUE (f.global ("obj").isVoid());
}

TEST (FileAction, NeverDeletesARootOrAWellKnownFolder)
{
    // Asked without deleting: a fault here must not cost the machine its home folder.
    TemporaryFolder folder;
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    struct Case { juce::File f; bool isProtected; };
    // Protection applies to the exact folder and not to what lies below it: the root is protected,
    // yet a folder and a file somewhere beneath it are not.
    const Case cases[] = {
        { juce::File ("/"), true }, { home, true }, { home.getParentDirectory(), true },
        { juce::File::getSpecialLocation (juce::File::tempDirectory), true },
        { folder.folder, false }, { folder.folder.getChildFile ("file.txt"), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (FileAction::isProtectedFolder (c.f), c.isProtected) << c.f.getFullPathName();
}

TEST (FileAction, ADeletePathWithDotsOrDoubledSeparatorsStillFindsTheHomeFolderProtected)
{
    // A stand-in home, so that a fault costs only a temporary folder.
    TemporaryFolder folder;
    const auto home = folder.folder.getChildFile ("home");
    home.getChildFile ("sub").createDirectory();
    home.getChildFile ("keep.txt").replaceWithText ("x");
    // Must be in place before any action performs, for the home folder is what the targets below
    // are compared with.
    const ScopedHome scopedHome (home);

    const auto homePath = home.getFullPathName();
    // Each spelling leads to the home folder but differs from its plain path as text:
    // "home/sub/.." steps down and up again, and the others add a dot or a doubled separator. A
    // comparison of the unnormalised strings would miss them.
    const juce::String targets[] = { homePath + "/sub/..", homePath + "/.", "/" + homePath, homePath + "//sub/../." };

    TaskFixture f;

    for (const auto& target : targets)
    {
        auto& element = f.make<FileAction> (action ("DeleteFile", "", target));
        element.perform();

        EXPECT_TRUE (element.getLastResult().failed()) << target;
        EXPECT_TRUE (home.getChildFile ("keep.txt").existsAsFile()) << target;
        // Restores the folder and the file after each target, so that one failing spelling does
        // not make the next ones fail as well.
        home.getChildFile ("sub").createDirectory();
        home.getChildFile ("keep.txt").replaceWithText ("x");
    }
}

TEST (RelativeFileLoader, StoresTheLocationPathUnlessAValueIsSet)
{
    TemporaryFolder folder;
    ScopedHome home (folder.folder);

    struct Case { const char* state; const char* relative; bool required; const char* stored; bool fails; };
    // The three rows are: a path that does not exist is stored all the same, the same path fails
    // when it is required, and a value already in the state is kept instead of the path.
    const Case cases[] = {
        { "{}", "docs/x", false, "docs/x", false },
        { "{}", "docs/x", true, nullptr, true },
        { R"({"p": "mine"})", "docs/x", false, "mine", false },
    };

    for (const auto& c : cases)
    {
        TaskFixture f (c.state);
        auto& a = f.make<RelativeFileLoader> (juce::String (R"({"Type": "RelativeFileLoader", "ID": "p", "SpecialLocation": "userHomeDirectory", "RelativePath": ")")
                                              + c.relative + R"(", "Required": )" + (c.required ? "true" : "false") + "}");

        EXPECT_EQ (a.getLastResult().failed(), c.fails) << c.relative;

        // The failing case goes first because it has no stored value to compare. The other paths
        // are expected below the temporary folder, which acts as the home folder here.
        if (c.fails)
            EXPECT_EQ (a.getLastResult().getErrorMessage(), "Can't find " + folder.folder.getChildFile (c.relative).getFullPathName());
        else if (juce::String (c.stored) == "mine")
            EXPECT_EQ (f.global ("p").toString(), "mine");
        else
            EXPECT_EQ (f.global ("p").toString(), folder.folder.getChildFile (c.stored).getFullPathName());
    }

    TaskFixture f;
    auto& unknown = f.make<RelativeFileLoader> (R"({"Type": "RelativeFileLoader", "ID": "q", "SpecialLocation": "nowhere"})");
    EXPECT_EQ (unknown.getLastResult().getErrorMessage(), "Can't parse location type");
}

TEST (AppDataFileWriter, WritesTheLinkFileOfTheProjectFolder)
{
    TemporaryFolder folder;
    ScopedHome home (folder.folder);

    // The first argument is the state and the second the project's properties. The value of
    // "samples" contains a variable itself, so $root/Samples has to be written as /data/Samples.
    TaskFixture f (R"({"samples": "$root/Samples", "root": "/data"})", R"({"Company": "Acme", "ProjectName": "Synth"})");
    auto& writer = f.make<AppDataFileWriter> (R"({"Type": "AppDataFileWriter", "ID": "samples", "Target": "LinkFile"})");

    // The expected path is asked for while the home folder is replaced: the application data
    // folder, then company, project name and the link file. The last check of this test confirms
    // that it lies in the temporary folder.
    const auto link = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Acme/Synth/LinkWindows");
    EXPECT_EQ (writer.getTargetFile(), link);
    EXPECT_TRUE (writer.getLastResult().wasOk()) << writer.getLastResult().getErrorMessage();
    EXPECT_EQ (link.loadFileAsString(), "/data/Samples");
    EXPECT_TRUE (link.isAChildOf (folder.folder));
}

TEST (AppDataFileWriter, AProjectNameCannotLeadOutOfTheApplicationDataFolder)
{
    TemporaryFolder folder;
    ScopedHome home (folder.folder);

    // A parent step as the company, parent steps within the project name, and an empty company,
    // which would drop one level of the path. Each must fail the task and not be turned into some
    // other folder.
    const char* names[] = { R"({"Company": "..", "ProjectName": "x"})", R"({"Company": "Acme", "ProjectName": "../../escape"})",
                            R"({"Company": "", "ProjectName": "x"})" };

    for (const auto* properties : names)
    {
        TaskFixture f (R"({"s": "text"})", properties);
        auto& writer = f.make<AppDataFileWriter> (R"({"Type": "AppDataFileWriter", "ID": "s", "Target": "LinkFile"})");
        EXPECT_TRUE (writer.getLastResult().failed()) << properties;
        // No link file anywhere below the folder above the fake home (the desktop's own caches
        // may appear in the home).
        EXPECT_TRUE (folder.folder.getParentDirectory().findChildFiles (juce::File::findFiles, false, "LinkWindows").isEmpty()) << properties;
        // The home is searched through all its levels, while the folder above it is searched only
        // at its top.
        EXPECT_TRUE (folder.folder.findChildFiles (juce::File::findFiles, true, "LinkWindows").isEmpty()) << properties;
    }
}

} // namespace orvo::multipage::factory
