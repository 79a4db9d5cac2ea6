/*
 * Exercises the FileSystem object that scripts see, from folder lookup, reference strings and file
 * searches to preset import, RSA texts and file browsers. Most checks run a line of script and
 * compare the text it printed, which is empty when it printed nothing. Tests that need an
 * instrument's folders use the InstrumentFiles fixture; the others run a FileScript without one,
 * whose temporary folder the script knows as dir. Script variables last from one run to the next,
 * so several tests build on earlier lines. Browser tests swap the opener through BrowserCatcher
 * and drive the message loop themselves.
 */
#include "tests/scripting/objects/ScriptFileFixture.h"

#include "engine/main_controller/services/SampleManager.h"
#include "engine/project/files/FileHandlerBase.h"
#include "tests/engine/main_controller/support/SettingsTestController.h"
#include "tests/scripting/api/CoreApiScript.h"
#include "tests/support/MessageLoop.h"

#include <juce_cryptography/juce_cryptography.h>

namespace orvo
{
namespace file_system_tests
{

using testing::FileScript;
using ScriptingApi::FileSystem;

/** An instrument whose application-data folder is a fresh one. */
struct InstrumentFiles  : public ::testing::Test
{
    juce::File subDirectory (FileHandlerBase::SubDirectories type)
    {
        return mc.getSampleManager().getFileHandler().getSubDirectory (type);
    }

    // The order of these members matters: the settings folder has to be in place before the
    // controller is built, and the script takes the controller's address. Destruction runs in
    // reverse, so the script goes first.
    testing::ScopedSettingsFolder settingsFolder;
    testing::SettingsTestController mc { false };
    FileScript script { &mc };
};

TEST_F (InstrumentFiles, LocationConstantsGiveTheirFoldersWhenTheyExist)
{
    const auto presets = subDirectory (FileHandlerBase::UserPresets);
    // The folder is removed first so that the same call can be seen giving undefined without it
    // and a File object once it exists.
    presets.deleteRecursively();

    EXPECT_EQ (script.run ("Console.print(typeof FileSystem.getFolder(FileSystem.UserPresets));"), "undefined");
    ASSERT_TRUE (presets.createDirectory());
    EXPECT_EQ (script.run ("Console.print(FileSystem.getFolder(FileSystem.UserPresets).toString(0));"), presets.getFullPathName());

    struct Case { int location; juce::File folder; };

    // These rows call getLocation() directly with plain numbers. 99 and -1 belong to no constant
    // and must give an empty File; the script call with 99 further down shows that as undefined.
    const Case cases[] = {
        { FileSystem::Temp,         juce::File::getSpecialLocation (juce::File::tempDirectory) },
        { FileSystem::Downloads,    juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Downloads") },
        { FileSystem::Documents,    juce::File::getSpecialLocation (juce::File::userDocumentsDirectory) },
        { FileSystem::Desktop,      juce::File::getSpecialLocation (juce::File::userDesktopDirectory) },
        { FileSystem::AudioFiles,   subDirectory (FileHandlerBase::AudioFiles) },
        { FileSystem::Samples,      subDirectory (FileHandlerBase::Samples) },
        { FileSystem::AppData,      mc.getSampleManager().getFileHandler().getRootFolder() },
        { 99,                       juce::File() },
        { -1,                       juce::File() },
    };

    for (const auto& c : cases)
        EXPECT_EQ (FileSystem::getLocation (c.location, &mc), c.folder) << c.location;

    EXPECT_EQ (FileSystem::Downloads, 8);
    EXPECT_EQ (script.run ("Console.print(typeof FileSystem.getFolder(99));"), "undefined");
    EXPECT_EQ (script.run ("Console.print(FileSystem.getFolder(FileSystem.Temp).isDirectory());"), "1");
}

TEST_F (InstrumentFiles, ReferenceStringsResolveOnlyInsideTheLocation)
{
    const auto audio = subDirectory (FileHandlerBase::AudioFiles);
    ASSERT_TRUE (audio.createDirectory());

    struct Case { const char* reference; juce::File expected; };

    // An empty File stands for a refused reference. The prefix is optional, so b.wav lands in the
    // same folder as a prefixed name. "loops/../../escape.wav" goes down one level and up two,
    // ending beside the audio folder, so it is refused although it starts inside. The prefix
    // without its closing brace is refused too, not taken as a file name.
    const Case cases[] = {
        { "{PROJECT_FOLDER}loops/a.wav",   audio.getChildFile ("loops/a.wav") },
        { "b.wav",                         audio.getChildFile ("b.wav") },
        { "{PROJECT_FOLDER}../escape.wav", juce::File() },
        { "../escape.wav",                 juce::File() },
        { "loops/../../escape.wav",        juce::File() },
        { "/etc/passwd",                   juce::File() },
        { "~/secret",                      juce::File() },
        { "{PROJECT_FOLDER",               juce::File() },
        { "",                              juce::File() },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (FileSystem::resolveReference (c.reference, FileSystem::AudioFiles, &mc), c.expected) << c.reference;

        // The same reference goes through the script call as well, to show that a refusal arrives
        // there as something other than an object. It is pasted between single quotes, so a new
        // row with a quote or backslash would need escaping first.
        const auto printed = script.run (juce::String ("var r = FileSystem.fromReferenceString('") + c.reference
                                         + "', FileSystem.AudioFiles); Console.print(typeof r == 'object' ? r.toString(0) : 'none');");
        EXPECT_EQ (printed, c.expected == juce::File() ? juce::String ("none") : c.expected.getFullPathName()) << c.reference;
    }

    // A location that is no constant is refused with the report.
    EXPECT_EQ (script.run ("Console.print(typeof FileSystem.fromReferenceString('a.wav', 'AudioFiles'));"), "undefined");
    EXPECT_EQ (script.fileSystem->getLastReport(), "You need to pass in a constant from FileSystem (eg. FileSystem.AudioFiles) as locationType)");
}

TEST_F (InstrumentFiles, FileObjectsLoadAndSaveUserPresets)
{
    const auto presets = subDirectory (FileHandlerBase::UserPresets);
    ASSERT_TRUE (presets.createDirectory());
    // This lies in the script's own folder and not in the user preset folder, so the test shows
    // that a File object is used where it points.
    const auto elsewhere = script.folder.getChildFile ("Saved.preset");

    // Built on the fixture's controller, so what Engine does in this script can be read from mc.
    CoreApiScript core (&mc);
    ASSERT_EQ (core.run ("Engine.saveUserPreset(FileSystem.fromAbsolutePath('" + elsewhere.getFullPathName() + "'));"), "");
    EXPECT_TRUE (elsewhere.existsAsFile());

    ASSERT_EQ (core.run ("Engine.loadUserPreset(FileSystem.fromAbsolutePath('" + elsewhere.getFullPathName() + "'));"), "");
    // This also sets up the last step: the load of a missing file must leave this path as the
    // current preset.
    EXPECT_EQ (mc.getUserPresetHandler().getCurrentPresetFile(), elsewhere);

    // A missing file changes nothing.
    ASSERT_EQ (core.run ("Engine.loadUserPreset(FileSystem.fromAbsolutePath('" + script.folder.getChildFile ("none.preset").getFullPathName() + "'));"), "");
    EXPECT_EQ (mc.getUserPresetHandler().getCurrentPresetFile(), elsewhere);
}

TEST_F (InstrumentFiles, PresetFilesAreImportedUnderNamesNotYetTaken)
{
    const auto presets = subDirectory (FileHandlerBase::UserPresets);
    ASSERT_TRUE (presets.createDirectory());
    script.folder.getChildFile ("Warm.preset").replaceWithText ("<Preset/>");
    script.folder.getChildFile ("notes.txt").replaceWithText ("x");

    CoreApiScript core (&mc);
    // This is script source, not a path: an expression that yields the folder as a File object,
    // pasted into each row below.
    const auto dir = "FileSystem.fromAbsolutePath('" + script.folder.getFullPathName() + "')";

    struct Case { juce::String files; const char* printed; };

    // Order matters, since each import leaves its file behind. The first row takes the name Warm
    // and skips the text file and the number, so its count is 1; the second finds Warm taken and
    // gets Warm2. With nothing imported, firstPreset is empty and the text is "0 " with its
    // trailing space. A path given as a string is not imported, even though the file exists.
    const Case cases[] = {
        { "[" + dir + ".getChildFile('Warm.preset'), " + dir + ".getChildFile('notes.txt'), 5]", "1 Imported Presets/Warm" },
        { dir + ".getChildFile('Warm.preset')",                                                    "1 Imported Presets/Warm2" },
        { dir + ".getChildFile('missing.preset')",                                                 "0 " },
        { "'" + script.folder.getChildFile ("Warm.preset").getFullPathName() + "'",                "0 " },
    };

    for (const auto& c : cases)
        EXPECT_EQ (core.run ("var r = Engine.importUserPresetFiles(" + c.files + "); Console.print(r.count + ' ' + r.firstPreset);"),
                   juce::String (c.printed)) << c.files;

    EXPECT_TRUE (presets.getChildFile ("Imported Presets/Warm.preset").existsAsFile());
    EXPECT_TRUE (presets.getChildFile ("Imported Presets/Warm2.preset").existsAsFile());
    EXPECT_FALSE (presets.getChildFile ("Imported Presets/notes.txt").exists());
}

TEST (FileSystem, FromAbsolutePathTakesOnlyThisPlatformsAbsolutePaths)
{
    FileScript s;

    struct Case { const char* path; bool object; };

    // The rows expect a platform whose absolute paths start with a slash, so a path with a drive
    // letter counts as relative here.
    const Case cases[] = {
        { "/tmp/x.txt",     true },
        { "folder/x.txt",   false },
        { "x.txt",          false },
        { "",               false },
        { "C:\\x.txt",      false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (s.run (juce::String ("Console.print(typeof FileSystem.fromAbsolutePath('") + juce::String (c.path).replace ("\\", "\\\\") + "'));"),
                   c.object ? "object" : "undefined") << c.path;

    EXPECT_EQ (s.run ("Console.print(typeof FileSystem.fromAbsolutePath(5));"), "undefined");

    // Without an instrument its folders are unknown.
    EXPECT_EQ (s.run ("Console.print(typeof FileSystem.getFolder(FileSystem.UserPresets));"), "undefined");
}

TEST (FileSystem, FindFilesListsMatchingChildrenWithoutHiddenOnes)
{
    FileScript s;
    s.folder.getChildFile ("a.txt").create();
    s.folder.getChildFile ("b.wav").create();
    s.folder.getChildFile (".hidden.txt").create();
    s.folder.getChildFile (".DS_Store").create();
    // DS holds nothing but a hidden file: the folder itself must be listed, its content must not.
    s.folder.getChildFile ("DS/.DS_Store").create();
    s.folder.getChildFile ("sub/c.txt").create();

    // Evaluates the call and joins the found paths, relative to the test folder. Anything that is
    // not a File object is left out, and a result that is no array gives an empty string.
    auto names = [&s] (const juce::String& call)
    {
        juce::StringArray result;
        const auto list = s.evaluate (call);

        if (auto* a = list.getArray())
            for (const auto& v : *a)
                if (auto* f = ScriptingObjects::ScriptFile::getFileOf (v))
                    result.add (f->getRelativePathFrom (s.folder));

        // Sorting makes the comparison independent of the order in which files are found. It is
        // case-sensitive, which puts DS before a.txt.
        result.sort (false);
        return result.joinIntoString (",");
    };

    // The search enters sub although that name does not match the wildcard; the pattern decides
    // what is listed, not where the search goes.
    EXPECT_EQ (names ("FileSystem.findFiles(dir, '*.txt', true)"), "a.txt,sub/c.txt");
    EXPECT_EQ (names ("FileSystem.findFiles(dir, '*.txt', false)"), "a.txt");
    EXPECT_EQ (names ("FileSystem.findFiles(dir, '*', false)"), "DS,a.txt,b.wav,sub");
    EXPECT_EQ (names ("FileSystem.findFiles(dir, '*', true)"), "DS,a.txt,b.wav,sub,sub/c.txt");
    // A start that is a file, or a path string instead of a File object, gives an empty array, so
    // length can still be read.
    EXPECT_EQ (s.run ("Console.print(FileSystem.findFiles(dir.getChildFile('a.txt'), '*', true).length);"), "0");
    EXPECT_EQ (s.run ("Console.print(FileSystem.findFiles(dir.toString(0), '*', true).length);"), "0");
    EXPECT_GT ((int) s.evaluate ("FileSystem.findFileSystemRoots().length"), 0);
}

TEST (FileSystem, FindFilesDoesNotGoRoundALinkBackToAFolderItIsIn)
{
    // An extracted archive may hold such links; two of them would double the search at every
    // level, so the search would not end.
    FileScript s;
    s.folder.getChildFile ("sub/c.txt").create();
    // sub/up leads back to the test folder, so following it would find sub/up/sub/up and so on.
    ASSERT_TRUE (juce::File::createSymbolicLink (s.folder.getChildFile ("sub/up"), s.folder.getFullPathName(), true));

    juce::StringArray paths;
    const auto list = s.evaluate ("FileSystem.findFiles(dir, '*', true)");

    if (auto* a = list.getArray())
        for (const auto& v : *a)
            if (auto* f = ScriptingObjects::ScriptFile::getFileOf (v))
                paths.add (f->getRelativePathFrom (s.folder));

    paths.sort (false);
    // The link is listed once like any other child, but nothing below it appears.
    EXPECT_EQ (paths.joinIntoString (","), "sub,sub/c.txt,sub/up");
}

TEST (FileSystem, FreeBytesAreThoseOfTheLocationsOrTheFilesVolume)
{
    FileScript s;
    const auto tempFree = juce::File::getSpecialLocation (juce::File::tempDirectory).getBytesFreeOnVolume();

    // Free space changes while tests run beside: only its presence and rough size are compared.
    EXPECT_GT ((double) s.evaluate ("FileSystem.getBytesFreeOnVolume(FileSystem.Temp)"), 0.0);
    // Half of the measured value is allowed either way: with 100 GB free, 50 to 150 GB would pass.
    // This relies on dir being on the same volume as the temporary folder.
    EXPECT_NEAR ((double) s.evaluate ("FileSystem.getBytesFreeOnVolume(dir)"), (double) tempFree, (double) tempFree * 0.5);
    // An argument that is neither a location nor a File object gives what JUCE reports for an
    // empty File.
    EXPECT_EQ ((juce::int64) s.evaluate ("FileSystem.getBytesFreeOnVolume('text')"), juce::File().getBytesFreeOnVolume());
}

TEST (FileSystem, RsaTextsComeBackWithTheMatchingKeyOnly)
{
    FileScript s;
    juce::RSAKey publicKey, privateKey;
    juce::Random random (42);
    juce::RSAKey::createKeyPair (publicKey, privateKey, 256, nullptr, 0);

    // The keys become script constants in their text form, two hex numbers joined by a comma, so
    // the later runs can name them.
    s.run ("const var pub = '" + publicKey.toString() + "'; const var priv = '" + privateKey.toString() + "';");

    EXPECT_EQ (s.run ("var c = FileSystem.encryptWithRSA('Licence 1234', priv); Console.print(FileSystem.decryptWithRSA(c, pub));"), "Licence 1234");
    EXPECT_NE (s.run ("Console.print(c);"), "Licence 1234");

    struct Case { const char* code; const char* printed; };

    // The c inside these strings is the script variable encrypted above, not the loop variable.
    // '1,0' has the form of a key, but its second number is zero, so it cannot be applied. Failed
    // decryption prints an empty text. Encryption prints the number in hex: empty text is 0, and
    // with a key that cannot be applied 'A' stays 41, its character code in hex.
    const Case cases[] = {
        { "FileSystem.decryptWithRSA(c, 'broken')",        "" },
        { "FileSystem.decryptWithRSA(c, '')",              "" },
        { "FileSystem.decryptWithRSA('0', pub)",           "" },
        { "FileSystem.decryptWithRSA(c, '1,0')",           "" },
        { "FileSystem.encryptWithRSA('', priv)",           "0" },
        { "FileSystem.encryptWithRSA('A', 'broken')",      "41" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (s.run (juce::String ("Console.print(") + c.code + ");"), c.printed) << c.code;
}

TEST (FileSystem, SizesAreDescribedAsJuceDoes)
{
    FileScript s;

    // 3000000000 is above 2147483647, so the last size shows that the value is not cut to a 32-bit
    // integer on its way through the script.
    for (const juce::int64 bytes : { (juce::int64) 0, (juce::int64) 1, (juce::int64) 1500, (juce::int64) 5000000, (juce::int64) 3000000000 })
        EXPECT_EQ (s.run ("Console.print(FileSystem.descriptionOfSizeInBytes(" + juce::String (bytes) + "));"),
                   juce::File::descriptionOfSizeInBytes (bytes));
}

/** Takes the browser requests instead of opening a chooser. */
struct BrowserCatcher
{
    // The opener is shared by all of FileSystem and captures this object, so it must be taken out
    // again before the object goes.
    BrowserCatcher()    { FileSystem::setBrowserOpener ([this] (FileSystem::BrowserRequest r) { requests.push_back (std::move (r)); }); }
    ~BrowserCatcher()
    {
        // Requests still pending are finished with an empty choice, as if cancelled. Otherwise
        // FileSystem would go on counting a browser as open, and a later test's call would be
        // ignored.
        for (auto& r : requests)
            if (r.finish != nullptr)
                r.finish ({});

        FileSystem::setBrowserOpener ({});
    }

    /** Closes the oldest browser with that choice and forgets it. */
    void close (const juce::Array<juce::File>& chosen)
    {
        // The callback is moved out and its request erased before the call, so a request added
        // during the call cannot move or destroy the function that is running. There must be at
        // least one request; callers assert that first.
        auto finish = std::move (requests.front().finish);
        requests.erase (requests.begin());
        finish (chosen);
    }

    std::vector<FileSystem::BrowserRequest> requests;
};

TEST (FileSystem, OneBrowserOpensAtATimeAndHandsTheChoiceToTheCallback)
{
    // Declared first so that the message manager outlives the script and the catcher, whose
    // destructor may still finish a browser.
    const juce::ScopedJuceInitialiser_GUI gui;
    FileScript s;
    BrowserCatcher catcher;
    s.folder.getChildFile ("x.txt").create();

    // 'none' marks that no callback has run yet. toString(3) gives the file name alone, where
    // toString(0) gives the full path.
    ASSERT_EQ (s.run ("reg got = 'none'; FileSystem.browse(dir, false, '*.txt', function(f) { got = f.toString(3); });"), "");
    testing::runMessageLoopFor (50);
    ASSERT_EQ (catcher.requests.size(), 1u);
    EXPECT_EQ (catcher.requests[0].startFile, s.folder);
    EXPECT_EQ (catcher.requests[0].wildcard, "*.txt");
    EXPECT_FALSE (catcher.requests[0].directories);
    EXPECT_TRUE (FileSystem::isBrowserOpen());

    // A second call while the first browser is open is ignored.
    s.run ("FileSystem.browseForDirectory(dir, function(f) { got = 'second'; });");
    // Nothing is expected to arrive, so the loop runs for a fixed time to give a wrongly accepted
    // request the chance to show up.
    testing::runMessageLoopFor (50);
    EXPECT_EQ (catcher.requests.size(), 1u);

    catcher.close ({ s.folder.getChildFile ("x.txt") });
    // The callback may run only after close() has returned, so the loop runs until got changes.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&s] { return s.evaluate ("got").toString() != "none"; }));
    EXPECT_EQ (s.evaluate ("got").toString(), "x.txt");
    EXPECT_FALSE (FileSystem::isBrowserOpen());

    // A cancelled browser calls nothing; the next call opens a new one.
    s.run ("got = 'none'; FileSystem.browseForMultipleFiles(dir.toString(0), '*', function(list) { got = list.length; });");
    testing::runMessageLoopFor (50);
    ASSERT_EQ (catcher.requests.size(), 1u);
    // Unlike browse() below, this call accepts a path string as its start folder.
    EXPECT_EQ (catcher.requests[0].startFile, s.folder);
    EXPECT_TRUE (catcher.requests[0].multiple);
    catcher.close ({});
    testing::runMessageLoopFor (50);
    EXPECT_EQ (s.evaluate ("got").toString(), "none");

    // A string start folder opens browse() without one.
    s.run ("FileSystem.browse(dir.toString(0), true, '*', function(f) {});");
    testing::runMessageLoopFor (50);
    ASSERT_EQ (catcher.requests.size(), 1u);
    EXPECT_EQ (catcher.requests[0].startFile, juce::File());
    // This browser is left open on purpose of the test's end; the catcher's destructor finishes it
    // while the script still exists.
    EXPECT_TRUE (catcher.requests[0].forSaving);
}

TEST (FileSystem, IsAGlobalOfTheScriptProcessors)
{
    CoreApiScript core;
    EXPECT_EQ (core.run ("Console.print(FileSystem.Downloads + ' ' + FileSystem.Temp + ' ' + typeof FileSystem.fromAbsolutePath('/tmp'));"), "8 7 object");

    FileScript s;
    EXPECT_EQ (s.fileSystem->getObjectName().toString(), "FileSystem");

    // The debugger lists the location constants as children.
    ASSERT_EQ (s.fileSystem->getNumChildElements(), (int) FileSystem::numSpecialLocations);
    // The constant doubles as the child's index, so the children must stay in the order of the
    // constants: index 8 has to be Downloads with the value 8. %PARENT% is expected literally in
    // the name.
    auto child = s.fileSystem->getChildElement (FileSystem::Downloads);
    ASSERT_NE (child, nullptr);
    EXPECT_EQ (child->getTextForName(), "%PARENT%.Downloads");
    EXPECT_EQ (child->getTextForValue(), "8");
}

} // namespace file_system_tests
} // namespace orvo
