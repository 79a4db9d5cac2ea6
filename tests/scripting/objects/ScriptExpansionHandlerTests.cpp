/*
 * Checks what scripts can do with expansions, using real folders on disk and a real compiled
 * script. The fixture writes a temporary expansions folder, points the instrument's expansion
 * handler at it, scans it and compiles a script whose callbacks record into two script arrays. The
 * tests then evaluate script expressions, mostly compared as text, and look at the C++ objects or
 * files behind them. Callbacks arrive through the message loop, so a test waits for the arrays to
 * change before it reads them. The file object reader is static state shared between tests and is
 * reset with the fixture. Two final tests run notifications against handler deletion on other
 * threads.
 */
#include "scripting/objects/ScriptExpansionHandler.h"
#include "scripting/objects/ScriptExpansionReference.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/project/expansions/ExpansionDataArchive.h"
#include "engine/project/expansions/ScriptEncryptedExpansion.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"
#include "tests/engine/sampler/archive/support/ArchiveTestWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

namespace orvo
{
namespace expansion_handler_tests
{

using testing::ScriptProcessorInstrument;

/** Stands in for the script's file object: a text "file:" + absolute path. */
bool readTestFileObject (const juce::var& value, juce::File& result)
{
    // A value of another kind, such as the number 5, is refused and leaves result untouched.
    if (! value.isString() || ! value.toString().startsWith ("file:"))
        return false;

    // The prefix is five characters long, so "file:/tmp/a" becomes "/tmp/a".
    result = juce::File (value.toString().substring (5));
    return true;
}

// The quotes are part of the result, which makes it a string literal that can be joined straight
// into the text of a script expression.
juce::String fileValue (const juce::File& f)    { return "\"file:" + f.getFullPathName() + "\""; }

/** An instrument whose expansions folder holds "Brass" (a plain folder) and "Strings" (with a
    description, user presets and a data file), and whose script made the handler "eh" with
    an error function and an expansion callback that record what they hear.
*/
struct ExpansionScript
{
    // The order matters: the folders must be on disk before the scan, and the scan comes before
    // the script that asks for them. onInit is added to the end of the script text, so it can use
    // eh, errors and loaded.
    explicit ExpansionScript (const juce::String& onInit = {})
    {
        // Brass gets no info file, yet the tests expect its properties to give the name "Brass".
        folder.getChildFile ("Brass").createDirectory();

        strings.createDirectory();
        // Version and Tags are here to be read back through getProperties(), as "2" and "warm".
        strings.getChildFile (Expansion::fileBasedInfoFileName).replaceWithText ("<ExpansionInfo Name=\"Strings\" Version=\"2\" Tags=\"warm\"/>");
        strings.getChildFile ("UserPresets/Pads").createDirectory();
        // The two presets lie at different depths. The expected list "Lead,Pads/Soft Pad" shows
        // that a subfolder stays in the name while the extension is dropped.
        strings.getChildFile ("UserPresets/Pads/Soft Pad.preset").replaceWithText ("<Preset/>");
        strings.getChildFile ("UserPresets/Lead.preset").replaceWithText ("<Preset/>");
        // Must not turn up in the user preset list, which has room for preset files only.
        strings.getChildFile ("UserPresets/notes.txt").replaceWithText ("not a preset");
        strings.getChildFile ("AdditionalSourceCode").createDirectory();
        strings.getChildFile ("AdditionalSourceCode/config.json").replaceWithText ("{ \"volume\": 0.5, \"names\": [\"a\", \"b\"] }");
        // The text ends right after the colon, so parsing it has to fail. It serves the test of
        // the script error for bad JSON.
        strings.getChildFile ("AdditionalSourceCode/broken.json").replaceWithText ("{ \"volume\": ");

        handler().setExpansionFolder (folder);
        handler().createAvailableExpansions();

        // Tests count on both arrays being empty after this, since they wait for a length of 1
        // after their first action. A critical message gets a "!" at its end, so one string
        // carries both text and flag, and an undefined expansion is recorded as "none".
        const auto r = s.compile (ScriptProcessorInstrument::makeScript (R"(
            const var eh = Engine.createExpansionHandler();
            reg errors = [];
            reg loaded = [];
            eh.setErrorFunction(function(message, isCritical)
            {
                errors.push(message + (isCritical ? "!" : ""));
            });
            eh.setExpansionCallback(function(e)
            {
                loaded.push(isDefined(e) ? e.getProperties().Name : "none");
            });
        )" + onInit));

        // GoogleTest's fatal assertions return from the function and can't be used in a
        // constructor, so a failed compile is only recorded here and the test body still runs.
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    ~ExpansionScript()
    {
        // The reader is static and would outlive this fixture. Without the reset, a later test
        // would start with "file:" strings already accepted as files.
        ScriptExpansionHandler::setFileObjectReader (nullptr);
        root.deleteRecursively();
    }

    ExpansionHandler& handler()                         { return s.instrument.getExpansionHandler(); }

    juce::var get (const juce::String& expression)      { return s.evaluateLocked (expression); }

    // Text lets one table hold names, numbers and flags side by side; a bool var reads "1" or "0".
    juce::String text (const juce::String& expression)  { return get (expression).toString(); }

    // Takes the script lock itself and hands back the Result, so a test can expect a script error.
    // What a statement declares stays in the engine: a const made here can be read later through
    // get().
    juce::Result run (const juce::String& statement)
    {
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
        return s.script->getScriptEngine()->execute (statement, false);
    }

    /** Runs the message loop until the expression is true. */
    // Callbacks wait behind every job queued before them, which on a loaded machine (or after
    // a flood of notifications) takes far longer than it usually does.
    bool waitFor (const juce::String& condition)
    {
        // The condition may be evaluated many times before it holds, so it should only read script
        // state. A false return means that the limit ran out.
        return testing::runMessageLoopUntil ([&] { return (bool) get (condition); }, 30000);
    }

    // Only names an unused path; the directories appear when the constructor creates Brass below
    // it. The members are initialised in the order of their declaration, so root has to come
    // before folder, and folder before strings.
    juce::File root { juce::File::createTempFile ("script_expansions") };
    juce::File folder { root.getChildFile ("Expansions") };
    juce::File strings { folder.getChildFile ("Strings") };
    ScriptProcessorInstrument s;
};

//==============================================================================
TEST (ScriptExpansionHandler, ScriptsListFindAndDescribeTheInstalledExpansions)
{
    ExpansionScript f;

    struct Case { const char* expression; juce::String expected; };
    // The list has a fixed order here, Brass at 0 and Strings at 1. Type "0" belongs to these
    // plain folders. The last row shows that two calls of getExpansion() give two different
    // objects, so comparing references doesn't tell whether they mean the same expansion.
    const Case cases[] = {
        { "eh.getExpansionList().length", "2" },
        { "eh.getExpansionList()[0].getProperties().Name", "Brass" },
        { "eh.getExpansionList()[1].getProperties().Name", "Strings" },
        { "Engine.getExpansionList().length", "2" },
        { "Engine.getExpansionList()[1].getProperties().Tags", "warm" },
        { "eh.getExpansion(\"Strings\").getProperties().Version", "2" },
        { "eh.getExpansion(\"Strings\").getExpansionType()", "0" },
        { "eh.getExpansion(\"Strings\").getWildcardReference(\"Loops/a.wav\")", "{EXP::Strings}Loops/a.wav" },
        { "eh.getExpansion(\"Strings\").getUserPresetList().join(\",\")", "Lead,Pads/Soft Pad" },
        { "eh.getExpansion(\"Brass\").getUserPresetList().length", "0" },
        { "eh.getExpansion(\"Strings\").getAudioFileList().length", "0" },
        { "eh.getExpansion(\"Strings\").getSampleMapList().length", "0" },
        { "eh.getExpansion(\"Strings\").rebuildUserPresets()", "0" },
        { "isDefined(eh.getExpansion(\"does not exist\"))", "0" },
        { "isDefined(eh.getCurrentExpansion())", "0" },
        { "isDefined(eh.getExpansionForInstallPackage(5))", "0" },
        { "eh.getExpansion(\"Strings\") == eh.getExpansion(\"Strings\")", "0" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (f.text (c.expression), c.expected) << c.expression;

    // The raw pointer stays valid after the temporary var is gone, because the script's constant
    // eh still holds the object.
    auto* handlerObject = dynamic_cast<ScriptExpansionHandler*> (f.get ("eh").getObject());
    ASSERT_NE (handlerObject, nullptr);
    // The report stems from getExpansionForInstallPackage(5) in the table, as 5 is no file object.
    // The getExpansion() calls in the row after it leave the report in place.
    EXPECT_EQ (handlerObject->getLastReport(), ScriptExpansionHandler::packageArgumentText);
    EXPECT_EQ (handlerObject->getObjectName().toString(), "ExpansionHandler");
    EXPECT_EQ (handlerObject->getDebugName(), "ExpansionHandler");

    // Nothing in the script holds this reference, so the var has to stay in scope for as long as
    // the raw pointer below is used.
    const auto brass = f.get ("eh.getExpansion(\"Brass\")");
    auto* reference = dynamic_cast<ScriptExpansionReference*> (brass.getObject());
    ASSERT_NE (reference, nullptr);
    EXPECT_EQ (reference->getObjectName().toString(), "Expansion");
    EXPECT_EQ (reference->getDebugName(), "Expansion");
    EXPECT_TRUE (reference->checkObjectExists());
}

TEST (ScriptExpansionHandler, TheExpansionCallbackHearsEachNewCurrentExpansionOrUndefined)
{
    ExpansionScript f;

    // The return value is there at once, while the callback has to be waited for. The test never
    // empties loaded, so its length counts the notifications: 1, 2, then 3.
    EXPECT_TRUE ((bool) f.get ("eh.setCurrentExpansion(\"Strings\")"));
    ASSERT_TRUE (f.waitFor ("loaded.length == 1"));
    EXPECT_EQ (f.text ("loaded[0]"), "Strings");
    EXPECT_EQ (f.text ("eh.getCurrentExpansion().getProperties().Name"), "Strings");

    // An empty name is a valid request that clears the current expansion: it returns true and the
    // callback gets undefined, recorded as "none".
    EXPECT_TRUE ((bool) f.get ("eh.setCurrentExpansion(\"\")"));
    ASSERT_TRUE (f.waitFor ("loaded.length == 2"));
    EXPECT_EQ (f.text ("loaded[1]"), "none");
    EXPECT_EQ (f.text ("isDefined(eh.getCurrentExpansion())"), "0");

    // The Engine's own setter goes through the same handler.
    EXPECT_TRUE ((bool) f.get ("Engine.setCurrentExpansion(\"Brass\")"));
    ASSERT_TRUE (f.waitFor ("loaded.length == 3"));
    EXPECT_EQ (f.text ("loaded[2]"), "Brass");
}

TEST (ScriptExpansionHandler, AnUnknownNameReachesTheErrorFunctionAndChangesNothing)
{
    ExpansionScript f;
    // Makes an expansion current first, so that the failed switch below has something it could
    // wrongly change.
    EXPECT_TRUE ((bool) f.get ("eh.setCurrentExpansion(\"Strings\")"));
    ASSERT_TRUE (f.waitFor ("loaded.length == 1"));

    // The false return and the message are two separate answers; the message reaches the error
    // function later, through the message loop.
    EXPECT_FALSE ((bool) f.get ("eh.setCurrentExpansion(\"Organ\")"));
    ASSERT_TRUE (f.waitFor ("errors.length == 1"));
    EXPECT_EQ (f.text ("errors[0]"), "can't find expansion");
    EXPECT_EQ (f.text ("eh.getCurrentExpansion().getProperties().Name"), "Strings");

    // The expansion system's own messages arrive with their critical flag.
    f.handler().sendLogMessage ("The expansion archive could not be installed completely.", true);
    ASSERT_TRUE (f.waitFor ("errors.length == 2"));
    // The full stop belongs to the message, and the "!" was added by the script function because
    // isCritical was true.
    EXPECT_EQ (f.text ("errors[1]"), "The expansion archive could not be installed completely.!");

    // A message set by the script arrives without the "!", so it isn't flagged as critical.
    ASSERT_TRUE (f.run ("eh.setErrorMessage(\"Custom trouble\");").wasOk());
    ASSERT_TRUE (f.waitFor ("errors.length == 3"));
    EXPECT_EQ (f.text ("errors[2]"), "Custom trouble");
}

TEST (ScriptExpansionHandler, CallbacksThatCannotBeCalledAreNotInstalledButTheirFlagsAreSet)
{
    ExpansionScript f;
    auto* fresh = new ScriptExpansionHandler (f.s.script, f.s.script->getScriptEngine());
    // Script objects are reference counted. This var owns the new handler and keeps it alive until
    // the test ends.
    const juce::var keep (fresh);

    struct Case { juce::var value; };
    // A number, a string that merely reads "function", and undefined: none of them can be called.
    const Case cases[] = { { 5 }, { "function" }, { juce::var() } };

    for (const auto& c : cases)
    {
        fresh->setErrorFunction (c.value);
        fresh->setExpansionCallback (c.value);
        fresh->setInstallCallback (c.value);
    }

    // The flags don't all mean the same. For the error and expansion callbacks the flag is true
    // although no value given could be called, while the install flag stays false until it gets a
    // real function.
    EXPECT_TRUE (fresh->isErrorFunctionSet());
    EXPECT_TRUE (fresh->isExpansionCallbackSet());
    EXPECT_FALSE (fresh->isInstallCallbackSet());

    // With nothing installed an error reaches no function and nothing breaks.
    fresh->setErrorMessage ("nobody listens");

    auto* scripted = dynamic_cast<ScriptExpansionHandler*> (f.get ("eh").getObject());
    ASSERT_NE (scripted, nullptr);
    // The fixture's script sets the other two callbacks but no install callback, so this flag
    // changes only with the statement below.
    EXPECT_FALSE (scripted->isInstallCallbackSet());
    ASSERT_TRUE (f.run ("eh.setInstallCallback(function(state) {});").wasOk());
    EXPECT_TRUE (scripted->isInstallCallbackSet());
}

TEST (ScriptExpansionHandler, AnExpansionWithADataArchiveRebuildsItsUserPresetsFromIt)
{
    ExpansionScript f;

    // An intermediate expansion that carries its presets in its archive only.
    const auto source = f.root.getChildFile ("source");
    // Lies beside the expansions folder, not in it, so the scan doesn't meet it as an expansion.
    ASSERT_TRUE (source.createDirectory().wasOk());
    source.getChildFile ("Breath.preset").replaceWithText ("<Preset Shipped=\"yes\"/>");

    // The archive is a tree with the name as a property and the packed presets as a child.
    // Shipped="yes" marks the content that came from it.
    auto archive = juce::ValueTree (Expansion::expansionInfoId);
    archive.setProperty (Expansion::nameId, "Winds", nullptr);
    archive.appendChild (ExpansionDataArchive::createUserPresetData (source), nullptr);

    const auto winds = f.folder.getChildFile ("Winds");
    const auto bytes = ExpansionDataArchive::write (archive, nullptr);
    ASSERT_TRUE (winds.createDirectory().wasOk());
    // Writing the bytes under the name of the intermediate info file is what makes the folder an
    // intermediate expansion for the scan that follows.
    ASSERT_TRUE (Expansion::getExpansionInfoFile (winds, Expansion::Intermediate).replaceWithData (bytes.getData(), bytes.getSize()));
    ASSERT_TRUE (f.handler().createAvailableExpansions());

    const auto preset = winds.getChildFile ("UserPresets/Breath.preset");
    ASSERT_TRUE (preset.existsAsFile()) << "a first load writes the presets";
    // Replaces the mark "yes" with "edited", so finding "yes" again later proves that the file was
    // written anew.
    ASSERT_TRUE (preset.replaceWithText ("<Preset Shipped=\"edited\"/>"));

    struct Case { const char* expression; juce::String expected; };
    // Only Winds has an archive to rebuild from; the two plain folders answer "0".
    const Case cases[] = {
        { "eh.getExpansion(\"Winds\").rebuildUserPresets()", "1" },
        { "eh.getExpansion(\"Strings\").rebuildUserPresets()", "0" },
        { "eh.getExpansion(\"Brass\").rebuildUserPresets()", "0" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (f.text (c.expression), c.expected) << c.expression;

    EXPECT_TRUE (preset.loadFileAsString().contains ("yes")) << "the rebuild writes over the folder's file";

    // An archive that can no longer be read rebuilds nothing.
    ASSERT_TRUE (Expansion::getExpansionInfoFile (winds, Expansion::Intermediate).replaceWithText ("damaged"));
    // No new scan has run since the file was damaged, so the "0" shows that a rebuild goes back to
    // the file on disk and not to data kept from the first load.
    EXPECT_EQ (f.text ("eh.getExpansion(\"Winds\").rebuildUserPresets()"), "0");
}

TEST (ScriptExpansionHandler, OnlyAnExpansionOfTheEncryptedKindRebuildsItsUserPresets)
{
    ExpansionScript f;

    // An intermediate folder outside the handler's folder, so that each class can be tried on it.
    const auto source = f.root.getChildFile ("source");
    ASSERT_TRUE (source.createDirectory().wasOk());
    source.getChildFile ("Breath.preset").replaceWithText ("<Preset Shipped=\"yes\"/>");

    auto archive = juce::ValueTree (Expansion::expansionInfoId);
    archive.setProperty (Expansion::nameId, "Winds", nullptr);
    archive.appendChild (ExpansionDataArchive::createUserPresetData (source), nullptr);

    // Created under root and not under the handler's folder, so no expansion object but the one
    // made by the case works on it.
    const auto winds = f.root.getChildFile ("Winds");
    const auto bytes = ExpansionDataArchive::write (archive, nullptr);
    ASSERT_TRUE (winds.createDirectory().wasOk());
    ASSERT_TRUE (Expansion::getExpansionInfoFile (winds, Expansion::Intermediate).replaceWithData (bytes.getData(), bytes.getSize()));

    struct Case
    {
        const char* what;
        // A function and not a ready object, so each expansion is created in its own round and is
        // gone before the next one opens the same folder.
        std::function<std::unique_ptr<Expansion>()> create;
        bool rebuilds;
    };

    auto* mc = &f.s.instrument;
    const Case cases[] = {
        { "a plain expansion", [&] { return std::make_unique<Expansion> (mc, winds); }, false },
        { "an expansion of the encrypted kind", [&] { return std::make_unique<ScriptEncryptedExpansion> (mc, winds); }, true },
    };

    const auto preset = winds.getChildFile ("UserPresets/Breath.preset");

    for (const auto& c : cases)
    {
        auto e = c.create();
        ASSERT_TRUE (e->initialise ({}).wasOk()) << c.what;
        // Has to follow initialise(), since a first load can write the presets itself and would
        // wipe out the mark.
        ASSERT_TRUE (preset.replaceWithText ("<Preset Shipped=\"edited\"/>")) << c.what;

        // The unique_ptr stays the owner of the expansion. The reference is declared after it and
        // is therefore destroyed first.
        const juce::var reference (new ScriptExpansionReference (f.s.script, e.get()));
        auto* r = dynamic_cast<ScriptExpansionReference*> (reference.getObject());
        ASSERT_NE (r, nullptr);

        EXPECT_EQ (r->rebuildUserPresets(), c.rebuilds) << c.what;
        // Checks the file as well as the return value: "yes" is back after a true answer, and the
        // edit is still there after a false one.
        EXPECT_EQ (preset.loadFileAsString().contains ("yes"), c.rebuilds) << c.what;
    }
}

TEST (ScriptExpansionHandler, AnUnloadedExpansionAnswersNothingThroughItsOldObjects)
{
    ExpansionScript f;
    // The constant keeps the reference object alive after its expansion is unloaded, and that is
    // the state the rest of the test examines.
    ASSERT_TRUE (f.run ("const var gone = eh.getExpansion(\"Strings\"); gone.unloadExpansion();").wasOk());
    EXPECT_EQ (f.handler().getNumExpansions(), 1);

    struct Case { const char* expression; juce::String expected; };
    // Each call on the gone expansion gives the empty value of its kind instead of a script error:
    // an empty text, -1 for the type, undefined for lists and objects, false for actions. The last
    // row asks the handler, which now lists Brass alone.
    const Case cases[] = {
        { "gone.getWildcardReference(\"a.wav\")", "" },
        { "gone.getExpansionType()", "-1" },
        { "isDefined(gone.getProperties())", "0" },
        { "isDefined(gone.getAudioFileList())", "0" },
        { "isDefined(gone.getImageList())", "0" },
        { "isDefined(gone.getMidiFileList())", "0" },
        { "isDefined(gone.getDataFileList())", "0" },
        { "isDefined(gone.getSampleMapList())", "0" },
        { "isDefined(gone.getUserPresetList())", "0" },
        { "isDefined(gone.loadDataFile(\"config.json\"))", "0" },
        { "gone.writeDataFile(\"config.json\", {})", "0" },
        { "gone.rebuildUserPresets()", "0" },
        { "isDefined(gone.getRootFolder())", "0" },
        { "isDefined(gone.getSampleFolder())", "0" },
        { "eh.getExpansionList().length", "1" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (f.text (c.expression), c.expected) << c.expression;

    auto* reference = dynamic_cast<ScriptExpansionReference*> (f.get ("gone").getObject());
    ASSERT_NE (reference, nullptr);
    // The calls above failed quietly for the script, but they left their reason on the reference
    // object.
    EXPECT_EQ (reference->getLastReport(), "Expansion was deleted");
    EXPECT_TRUE (reference->objectDeleted());
    EXPECT_FALSE (reference->checkObjectExists());

    // Unloading again, or switching duplicates on a gone expansion, does nothing.
    EXPECT_TRUE (f.run ("gone.unloadExpansion(); gone.setAllowDuplicateSamples(true);").wasOk());
    // Still 1: a second unload through the old object must not take Brass away.
    EXPECT_EQ (f.handler().getNumExpansions(), 1);
}

TEST (ScriptExpansionHandler, DataFilesAreReadAndWrittenAsJsonInsideTheDataFolderOnly)
{
    ExpansionScript f;
    const auto dataFolder = f.strings.getChildFile ("AdditionalSourceCode");

    EXPECT_EQ (f.text ("eh.getExpansion(\"Strings\").loadDataFile(\"config.json\").volume"), "0.5");
    EXPECT_EQ (f.text ("eh.getExpansion(\"Strings\").loadDataFile(\"config.json\").names[1]"), "b");
    // A missing file gives undefined, whereas a file with bad JSON stops the script with an error,
    // as checked further down.
    EXPECT_EQ (f.text ("isDefined(eh.getExpansion(\"Strings\").loadDataFile(\"missing.json\"))"), "0");

    // The folder "saved" doesn't exist yet, so the write has to create it.
    EXPECT_TRUE ((bool) f.get ("eh.getExpansion(\"Strings\").writeDataFile(\"saved/state.json\", { \"gain\": 0.125, \"list\": [1, 2] })"));
    const auto written = dataFolder.getChildFile ("saved/state.json").loadFileAsString();
    // Lines end in a bare line feed, whatever the platform's own line ending is.
    EXPECT_FALSE (written.containsChar ('\r'));
    EXPECT_TRUE (written.containsChar ('\n'));
    EXPECT_FALSE (written.startsWithChar ((juce::juce_wchar) 0xfeff));
    EXPECT_EQ (f.text ("eh.getExpansion(\"Strings\").loadDataFile(\"saved/state.json\").list[1]"), "2");

    // Uses run() and not get(), because the script error itself is what the test wants to see.
    const auto broken = f.run ("eh.getExpansion(\"Strings\").loadDataFile(\"broken.json\");");
    EXPECT_TRUE (broken.failed());
    EXPECT_TRUE (broken.getErrorMessage().contains ("Error at parsing JSON: ")) << broken.getErrorMessage();

    // Script paths never reach past the data folder.
    const auto outside = f.root.getChildFile ("outside.json");
    outside.replaceWithText ("{ \"secret\": 1 }");

    // From Expansions/Strings/AdditionalSourceCode, three steps up lead to root, where
    // outside.json really exists. One step up leads to the Strings folder, and the last path is
    // absolute.
    const juce::String escapes[] = { "../../../outside.json", "../config.json", outside.getFullPathName() };

    for (const auto& path : escapes)
    {
        const auto quoted = "\"" + path + "\"";
        EXPECT_EQ (f.text ("isDefined(eh.getExpansion(\"Strings\").loadDataFile(" + quoted + "))"), "0") << path;
        EXPECT_EQ (f.text ("eh.getExpansion(\"Strings\").writeDataFile(" + quoted + ", { \"x\": 1 })"), "0") << path;
    }

    // The refused writes must have left no trace either: the existing file keeps its text, and no
    // config.json appears one folder up.
    EXPECT_EQ (outside.loadFileAsString(), "{ \"secret\": 1 }");
    EXPECT_FALSE (f.strings.getChildFile ("config.json").exists());

    // A value that holds itself is refused as a script error instead of writing forever.
    const auto cyclic = f.run ("var loop = {}; loop.self = loop; eh.getExpansion(\"Strings\").writeDataFile(\"loop.json\", loop);");
    EXPECT_TRUE (cyclic.failed());
    EXPECT_FALSE (dataFolder.getChildFile ("loop.json").exists());
    // Breaks the cycle. A reference counted object that holds itself would never be freed.
    ASSERT_TRUE (f.run ("loop.self = 0;").wasOk());
}

TEST (ScriptExpansionHandler, ScanningTypesAndDynamicsGoToTheEnginesHandler)
{
    ExpansionScript f;

    f.folder.getChildFile ("Keys").createDirectory();
    // True means that something new was found. The first call picks up Keys, and the second finds
    // the folder unchanged.
    EXPECT_TRUE ((bool) f.get ("eh.refreshExpansions()"));
    EXPECT_FALSE ((bool) f.get ("eh.refreshExpansions()"));
    EXPECT_EQ (f.text ("eh.getExpansionList().length"), "3");

    // Numbers are cut to whole ones, so 2.7 becomes 2 and isn't rounded to 3.
    ASSERT_TRUE (f.run ("eh.setAllowedExpansionTypes([1, 2.7]);").wasOk());
    EXPECT_EQ (f.handler().getAllowedExpansionTypes(), juce::Array<int> ({ 1, 2 }));

    // Neither value is an array, so both calls leave the earlier list of 1 and 2 standing without
    // a script error.
    ASSERT_TRUE (f.run ("eh.setAllowedExpansionTypes(0); eh.setAllowedExpansionTypes(\"1\");").wasOk());
    EXPECT_EQ (f.handler().getAllowedExpansionTypes(), juce::Array<int> ({ 1, 2 }));

    // Only the dynamics flag is read back; for the key, the test checks just that the call runs
    // without a script error.
    ASSERT_TRUE (f.run ("eh.setInstallFullDynamics(true); eh.setEncryptionKey(\"1234\");").wasOk());
    EXPECT_TRUE (f.handler().getInstallFullDynamics());
    ASSERT_TRUE (f.run ("eh.setInstallFullDynamics(false);").wasOk());
    EXPECT_FALSE (f.handler().getInstallFullDynamics());
}

TEST (ScriptExpansionHandler, TheSampleFolderMovesOnlyToAnotherExistingFolder)
{
    ExpansionScript f;
    ScriptExpansionHandler::setFileObjectReader (readTestFileObject);

    const auto ownSamples = f.strings.getChildFile ("Samples");
    ownSamples.createDirectory();
    const auto elsewhere = f.root.getChildFile ("Big Drive");
    elsewhere.createDirectory();
    // This file records a move: it must be absent until a folder is accepted, and then holds the
    // path of the new one.
    const auto link = FileHandlerBase::getLinkFile (ownSamples);

    struct Case { juce::String argument; bool expected; };
    // The rows run in order and build on each other. The fourth moves the samples, so the same
    // argument is refused in the fifth.
    const Case cases[] = {
        { "5", false },                                                         // no file object
        { fileValue (ownSamples), false },                                      // already the sample folder
        { fileValue (f.root.getChildFile ("Not There")), false },               // no folder
        { fileValue (elsewhere), true },
        { fileValue (elsewhere), false },                                       // now the current one
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ ((bool) f.get ("eh.getExpansion(\"Strings\").setSampleFolder(" + c.argument + ")"), c.expected) << c.argument;

        // The address comparison picks rows 0 to 2, those before the move. Row 4 is refused too,
        // but by then the link file rightly exists.
        if (! c.expected && &c < &cases[3])
        {
            EXPECT_FALSE (link.exists()) << c.argument;
        }
    }

    EXPECT_EQ (link.loadFileAsString().trim(), elsewhere.getFullPathName());
    EXPECT_EQ (f.handler().getExpansionFromName ("Strings")->getSubDirectory (FileHandlerBase::Samples), elsewhere);
}

TEST (ScriptExpansionHandler, TheFoldersAreScriptFileObjectsThatItsMethodsTakeBack)
{
    ExpansionScript f;
    const auto elsewhere = f.root.getChildFile ("Big Drive");
    ASSERT_TRUE (elsewhere.createDirectory());

    EXPECT_EQ (f.text ("eh.getExpansion(\"Strings\").getRootFolder().toString(0)"), f.strings.getFullPathName());
    EXPECT_EQ (f.text ("eh.getExpansion(\"Strings\").getSampleFolder().toString(0)"),
               f.handler().getExpansionFromName ("Strings")->getSubDirectory (FileHandlerBase::Samples).getFullPathName());

    // No reader is installed in this test, so the method has to recognise the script's own file
    // object.
    EXPECT_EQ (f.text ("eh.getExpansion(\"Strings\").setSampleFolder(FileSystem.fromAbsolutePath(\"" + elsewhere.getFullPathName() + "\"))"), "1");
    EXPECT_EQ (f.handler().getExpansionFromName ("Strings")->getSubDirectory (FileHandlerBase::Samples), elsewhere);
}

TEST (ScriptExpansionHandler, PackagesAreOnlyInstalledFromAnArchiveIntoAFolder)
{
    ExpansionScript f;
    auto* h = dynamic_cast<ScriptExpansionHandler*> (f.get ("eh").getObject());
    ASSERT_NE (h, nullptr);

    EXPECT_EQ (h->getSampleTargetFolder (ScriptExpansionHandler::ExpansionFolder), f.folder);
    EXPECT_EQ (h->getSampleTargetFolder (ScriptExpansionHandler::ProjectSampleFolder),
               f.s.instrument.getSampleManager().getFileHandler().getSubDirectory (FileHandlerBase::Samples));
    // A number that stands for no target gives an empty File instead of some default folder.
    EXPECT_EQ (h->getSampleTargetFolder (3), juce::File());

    // Without the script's file object nothing is a package; with it, a missing archive or a
    // folder that doesn't exist still starts nothing.
    EXPECT_FALSE ((bool) f.get ("eh.installExpansionFromPackage(\"file:/nowhere.lwz\", 1)"));

    // From here on the "file:" strings count as file objects, so the calls below get past the
    // point where the one above stopped.
    ScriptExpansionHandler::setFileObjectReader (readTestFileObject);
    const auto notAnArchive = f.root.getChildFile ("package.lwz");
    // Unlike missing.lwz this file exists, so the two calls that pass it for installing vary the
    // second argument: a folder that isn't there, and the number 7.
    notAnArchive.replaceWithText ("not an archive");

    EXPECT_FALSE ((bool) f.get ("eh.installExpansionFromPackage(" + fileValue (f.root.getChildFile ("missing.lwz")) + ", 1)"));
    EXPECT_FALSE ((bool) f.get ("eh.installExpansionFromPackage(" + fileValue (notAnArchive) + ", " + fileValue (f.root.getChildFile ("No Folder")) + ")"));
    EXPECT_FALSE ((bool) f.get ("eh.installExpansionFromPackage(" + fileValue (notAnArchive) + ", 7)"));

    // An archive without metadata names no expansion.
    EXPECT_EQ (f.text ("isDefined(eh.getExpansionForInstallPackage(" + fileValue (notAnArchive) + "))"), "0");
    // The report tells this case from a wrong argument: the file was accepted as a file, but no
    // metadata could be read from it.
    EXPECT_EQ (h->getLastReport(), ScriptExpansionHandler::unreadablePackageText);
}

TEST (ScriptExpansionHandler, AnArchiveInstallsThroughTheEnginesInstallerAndNamesItsExpansion)
{
    ExpansionScript f;
    ScriptExpansionHandler::setFileObjectReader (readTestFileObject);

    juce::ValueTree header ("Expansion");
    juce::ValueTree info ("ExpansionInfo");
    info.setProperty ("Name", "Horns", nullptr);
    header.appendChild (info, nullptr);
    juce::MemoryOutputStream headerBytes;
    header.writeToStream (headerBytes);

    const auto archive = f.root.getChildFile ("Horns.lwz");
    // Both the metadata and the header name "Horns", and the end marker closes the archive after
    // its one extra file.
    testing::ArchiveTestWriter().metadata ("{\"VxiName\": \"Horns\"}")
        .headerFile (headerBytes.getMemoryBlock())
        .extraFile ("Horns.ch1", testing::ArchiveTestWriter::bytesOf ("samples"))
        .marker (pemra::PemraArchiver::Marker::EndOfArchive)
        .writeTo (archive);

    // Not installed yet: the archive names an expansion that isn't there.
    EXPECT_EQ (f.text ("isDefined(eh.getExpansionForInstallPackage(" + fileValue (archive) + "))"), "0");

    // True only says that the installation began. The expansion appears later, so the next line
    // runs the message loop until the handler knows its name.
    EXPECT_TRUE ((bool) f.get ("eh.installExpansionFromPackage(" + fileValue (archive) + ", 1)"));
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return f.handler().getExpansionFromName ("Horns") != nullptr; }, 10000));

    EXPECT_EQ (f.text ("eh.getExpansionForInstallPackage(" + fileValue (archive) + ").getProperties().Name"), "Horns");
    // Type "1" goes with the intermediate info file checked below; the plain folders of the
    // fixture give "0".
    EXPECT_EQ (f.text ("eh.getExpansionForInstallPackage(" + fileValue (archive) + ").getExpansionType()"), "1");
    EXPECT_TRUE (f.folder.getChildFile ("Horns").getChildFile (Expansion::intermediateInfoFileName).existsAsFile());

    // The new expansion reaches the expansion callback.
    EXPECT_TRUE (f.waitFor ("loaded.indexOf(\"Horns\") != -1"));
}

//==============================================================================
TEST (ScriptExpansionHandlerConcurrency, NotificationsRacingTheScriptsTeardownReachNoDeletedObject)
{
    ExpansionScript f;
    auto& handler = f.handler();
    // The thread below uses this pointer directly. That holds because nothing in the test unloads
    // Brass before the thread is joined.
    auto* brass = handler.getExpansionFromName ("Brass");
    ASSERT_NE (brass, nullptr);

    std::atomic<bool> stop { false };

    // The loading thread's side: synchronous load notifications and error messages.
    std::thread notifier ([&]
    {
        // Runs without a pause, so notifications keep arriving at whatever point the script's side
        // has reached.
        while (! stop.load())
        {
            handler.setCurrentExpansion (brass, juce::sendNotificationSync);
            handler.sendLogMessage ("The expansion folder doesn't exist.", false);
        }
    });

    // The script's side: handler objects die as their variable is replaced, and the whole
    // script engine is rebuilt by recompiling.
    for (int round = 0; round < 4; ++round)
    {
        // Over the four rounds this makes 100 short-lived handlers and four rebuilt engines.
        for (int i = 0; i < 25; ++i)
        {
            // The last statement drops the only script reference, so the handler dies inside
            // run(), with the script lock held, while the other thread may be notifying it.
            const auto r = f.run ("var h = Engine.createExpansionHandler();"
                                  "h.setErrorFunction(function(m, c) {});"
                                  "h.setExpansionCallback(function(e) {});"
                                  "h = 0;");
            EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
        }

        // The new engine replaces the old one under the script lock, as on the script thread.
        std::atomic<bool> compiled { false }, compiledOk { false };

        {
            // The braces end the lock before the message loop is run below, so the wait doesn't
            // hold the script lock against other threads.
            const LockHelpers::ScopedTypeLock sl (&f.s.instrument, LockHelpers::ScriptLock);
            f.s.script->compileScript ([&] (const JavascriptProcessor::SnippetResult& r)
            {
                // Stored before compiled, so once the waiting side sees compiled as true, it also
                // reads the final result.
                compiledOk.store (r.r.wasOk());
                compiled.store (true);
            });
        }

        ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return compiled.load(); }, 10000));
        EXPECT_TRUE (compiledOk.load());
    }

    // The thread refers to handler, brass and stop, all of which end with this test, so it has to
    // be finished before they go.
    stop.store (true);
    notifier.join();

    // The script's own handler still hears about the expansions. Without audio this call
    // from the message thread runs before the loading thread's calls still queued for the
    // script thread, so the answer need not come last.
    handler.setCurrentExpansion (nullptr, juce::sendNotificationSync);
    // The thread sent nothing but Brass, so "none" can be traced to the nullptr call above.
    EXPECT_TRUE (f.waitFor ("loaded.indexOf(\"none\") != -1"));
}

TEST (ScriptExpansionHandlerConcurrency, AHandlerDeletedUnderTheScriptLockDoesNotWaitForeverForTheMessageThread)
{
    // Without audio the message thread runs a script function at once, under the script lock.
    // A thread that holds that lock and deletes the handler must not wait for that delivery.
    ScriptProcessorInstrument s;
    const auto r = s.compile (ScriptProcessorInstrument::makeScript (R"(
        var h = Engine.createExpansionHandler();
        reg heard = 0;
        h.setExpansionCallback(function(e) { heard = heard + 1; });
    )"));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    std::atomic<bool> locked { false }, deleted { false };

    // A deadlock would leave the joins below hanging forever, so this thread turns it into a
    // failed run. It looks 600 times at intervals of 50 ms, about 30 seconds, and stops early once
    // the handler is deleted.
    std::thread watchdog ([&]
    {
        for (int i = 0; i < 600 && ! deleted.load(); ++i)
            juce::Thread::sleep (50);

        if (! deleted.load())
        {
            std::fputs ("The handler's deletion waits for the message thread, which waits for the script lock.\n", stderr);
            // Ends the process at once, without running destructors or exit handlers, which could
            // block on the same stuck threads.
            std::_Exit (1);
        }
    });

    std::thread scriptSide ([&]
    {
        // Locked before the flag is set, so the main thread can't send its notification until the
        // lock is really held.
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
        locked.store (true);

        // Long enough for the message thread to be inside the handler's notification.
        juce::Thread::sleep (300);
        // Drops the script's only reference to the handler while this thread still holds the lock;
        // that deletion is the moment under test.
        EXPECT_TRUE (s.script->getScriptEngine()->execute ("h = 0;", false).wasOk());
        deleted.store (true);
    });

    // Without this wait the notification could be delivered before the lock is taken, and the two
    // sides would never meet.
    while (! locked.load())
        juce::Thread::yield();

    s.instrument.getExpansionHandler().setCurrentExpansion (nullptr, juce::sendNotificationSync);

    // The script's side sets deleted before it ends, so the watchdog joined after it leaves its
    // loop at its next look.
    scriptSide.join();
    watchdog.join();
    EXPECT_TRUE (deleted.load());

    // The handler is gone; the function it had handed on still runs once.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("heard") == 1; }, 5000));
}

} // namespace expansion_handler_tests
} // namespace orvo
