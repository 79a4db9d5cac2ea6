/*
 * Checks elements that fill the global state while they are made: constants of the system and
 * project, a directory listing, and settings kept in a file. The fixture's second argument
 * supplies the project data, such as the company that names the settings folder.
 * PersistentSettings starts from the defaults in Items, lets values from a readable file replace
 * them, and writes the file in check(). In those tests the temporary folder and ScopedHome are
 * declared first, so they are in place before the file is located and outlive the fixture.
 */
#include "ui/multipage/elements/Constants.h"

#include "ui/multipage/PropertyIds.h"
#include "tests/support/EndsWithin.h"
#include "TaskFixture.h"

namespace orvo::multipage::factory
{

using testing::ScopedHome;
using testing::TaskFixture;
using testing::TemporaryFolder;

TEST (Constants, WriteTheSystemAndTheProject)
{
    TaskFixture f ("{}", R"({"Company": "Acme", "ProjectName": "Synth", "Version": "1.2"})");
    f.make<OperatingSystem> (R"({"Type": "OperatingSystem"})");
    f.make<ProjectInfo> (R"({"Type": "ProjectInfo"})");
    f.make<PluginDirectories> (R"({"Type": "PluginDirectories"})");

    // These expectations hold on Linux only. No click or check() comes before them, as making the
    // element is enough to write its constants.
    EXPECT_EQ (f.global ("LINUX"), juce::var (true));
    EXPECT_EQ (f.global ("NOT_WINDOWS"), juce::var (true));
    EXPECT_EQ (f.global ("WINDOWS"), juce::var (false));
    EXPECT_EQ (f.global ("product").toString(), "Synth");
    EXPECT_EQ (f.global ("company").toString(), "Acme");
    EXPECT_EQ (f.global ("version").toString(), "1.2");
    // Only the ending is compared, because the path before it depends on the machine and user.
    EXPECT_TRUE (f.global ("vst3Directory").toString().endsWith ("VST3"));
    EXPECT_TRUE (f.logContains ("Load constant product = \"Synth\""));
}

TEST (DirectoryScanner, ListsVisibleEntriesInFileOrder)
{
    TemporaryFolder folder;
    // The names differ in case to pin down the order: by character code "B" (66) sorts before "a"
    // (97), while an order that ignores case would put "a" first. The hidden folder and the plain
    // file must both be missing from the list.
    folder.folder.getChildFile ("B").createDirectory();
    folder.folder.getChildFile ("a").createDirectory();
    folder.folder.getChildFile (".hidden").createDirectory();
    folder.folder.getChildFile ("file.txt").create();

    TaskFixture f (R"({"dir": ")" + folder.path() + "\"}");
    // "$dir" is replaced by the path from the global state, and RelativePath reduces the entries
    // to their names below it.
    f.make<DirectoryScanner> (R"({"Type": "DirectoryScanner", "ID": "list", "Source": "$dir", "Directory": true, "RelativePath": true})");
    EXPECT_EQ (juce::JSON::toString (f.global ("list"), true), R"(["B", "a"])");

    // A source that isn't an absolute path yields no entries and no failure. size() is also 0 for
    // a var that is no array, so this doesn't tell an empty list from a missing one.
    f.make<DirectoryScanner> (R"({"Type": "DirectoryScanner", "ID": "none", "Source": "relative"})");
    EXPECT_EQ (f.global ("none").size(), 0);
}

TEST (PersistentSettings, StartFromTheirDefaultsAndWriteChildElements)
{
    TemporaryFolder folder;
    ScopedHome home (folder.folder);

    TaskFixture f ("{}", R"({"Company": "Acme", "ProjectName": "Synth"})");
    // Items take a bare value or one in double or single quotes, and the quotes are not part of
    // the value. UseChildState shapes the file here, one child element per value; the values
    // themselves still sit at the top level of the global state.
    auto& settings = f.make<PersistentSettings> (R"({"Type": "PersistentSettings", "ID": "Settings", "Filename": "prefs", "UseChildState": true,
                                                     "Items": ["volume: 0.5", "name: \"quoted\"", "other: 'single'"]})");

    EXPECT_EQ (f.global ("volume").toString(), "0.5");
    EXPECT_EQ (f.global ("name").toString(), "quoted");
    EXPECT_EQ (f.global ("other").toString(), "single");

    // Changes the state behind the element's back, so the 0.75 in the file shows that check()
    // reads the current state and not the value it started with.
    f.state->getGlobalState().getDynamicObject()->setProperty ("volume", 0.75);
    EXPECT_TRUE (settings.check (f.state->getGlobalState()).wasOk());

    const auto file = settings.getSettingFile();
    // The path is made of company and file name; the project name has no part in it.
    EXPECT_EQ (file, juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Acme/prefs.xml"));

    auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Settings");
    ASSERT_NE (xml->getChildByName ("volume"), nullptr);
    EXPECT_EQ (xml->getChildByName ("volume")->getStringAttribute ("value"), "0.75");

    // Read back by the next run.
    TaskFixture next ("{}", R"({"Company": "Acme", "ProjectName": "Synth"})");
    // The home is still the same folder, so this run finds the file written above, and its 0.75
    // wins over the default 0.5.
    next.make<PersistentSettings> (R"({"Type": "PersistentSettings", "ID": "Settings", "Filename": "prefs", "UseChildState": true,
                                       "Items": ["volume: 0.5"]})");
    EXPECT_EQ (next.global ("volume").toString(), "0.75");
}

TEST (PersistentSettings, NeedACompanyAndWriteNothingWithoutValues)
{
    TemporaryFolder folder;
    ScopedHome home (folder.folder);

    // Without project data there is no company to name the folder, so check() has to fail instead
    // of writing elsewhere.
    TaskFixture without;
    auto& noCompany = without.make<PersistentSettings> (R"({"Type": "PersistentSettings", "Filename": "prefs", "Items": "a: 1"})");
    EXPECT_EQ (noCompany.check (without.state->getGlobalState()).getErrorMessage(), "Can't write setting file");

    // This company would lead out of the application data folder, and the element answers with an
    // empty File.
    TaskFixture escaping ("{}", R"({"Company": "../.."})");
    auto& outside = escaping.make<PersistentSettings> (R"({"Type": "PersistentSettings", "Filename": "prefs", "Items": "a: 1"})");
    EXPECT_EQ (outside.getSettingFile(), juce::File());

    TaskFixture empty ("{}", R"({"Company": "Acme"})");
    // With no Items there are no values to save. That counts as success: check() passes, creates
    // no file and leaves a log line.
    auto& nothing = empty.make<PersistentSettings> (R"({"Type": "PersistentSettings", "Filename": "prefs", "ParseJSON": true})");
    EXPECT_TRUE (nothing.check (empty.state->getGlobalState()).wasOk());
    EXPECT_FALSE (nothing.getSettingFile().exists());
    EXPECT_TRUE (empty.logContains ("Skip writing empty setting file"));
}

// A settings file is outside bytes: one nested a hundred thousand deep leaves the defaults.
TEST (PersistentSettings, AJsonFileNestedAHundredThousandDeepLeavesTheDefaults)
{
    TemporaryFolder folder;
    ScopedHome home (folder.folder);
    const auto file = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Acme/prefs.json");
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    // Each repeat is 11 characters and opens an object that is never closed, about 1.1 million
    // characters in all.
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("{\"volume\": ", 100000)));

    TaskFixture f ("{}", R"({"Company": "Acme", "ProjectName": "Synth"})");
    auto& settings = f.make<PersistentSettings> (R"({"Type": "PersistentSettings", "ID": "Settings", "Filename": "prefs", "ParseJSON": true,
                                                     "Items": ["volume: 0.5"]})");
    // Makes sure the element looks at the file prepared above. With another path the default would
    // appear simply because no file was found.
    ASSERT_EQ (settings.getSettingFile(), file);
    EXPECT_EQ (f.global ("volume").toString(), "0.5");
}

// An XML settings file is outside bytes too: JUCE's parser never returns from a processing
// instruction followed by text inside an element, and reads the files a document type names.
TEST (PersistentSettings, AnXmlFileThatIsNoSafeXmlLeavesTheDefaults)
{
    struct Case { const char* what; const char* text; };
    const Case cases[] = {
        { "a processing instruction before text", "<Settings><?x?>t<volume value=\"0.75\"/></Settings>" },
        { "an entity read from another file",     "<!DOCTYPE Settings [<!ENTITY v SYSTEM \"other.txt\">]><Settings volume=\"&v;\"/>" },
    };

    for (const auto& c : cases)
    {
        TemporaryFolder folder;
        ScopedHome home (folder.folder);
        const auto file = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Acme/prefs.xml");
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithText (c.text));
        // Holds the value the second case's entity points to: had the entity been expanded, volume
        // would be 0.75 and not the default 0.5.
        ASSERT_TRUE (file.getSiblingFile ("other.txt").replaceWithText ("0.75"));

        TaskFixture f ("{}", R"({"Company": "Acme", "ProjectName": "Synth"})");

        {
            // Covers only the loading, which is where a parser could hang, and ends with the scope
            // before the value is compared.
            const orvo::testing::EndsWithin guard (2000, std::string ("reading a settings file with ") + c.what);
            f.make<PersistentSettings> (R"({"Type": "PersistentSettings", "ID": "Settings", "Filename": "prefs", "Items": ["volume: 0.5"]})");
        }

        EXPECT_EQ (f.global ("volume").toString(), "0.5") << c.what;
    }
}

} // namespace orvo::multipage::factory
