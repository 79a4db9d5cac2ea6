/*
 * Exercises the controller's script services: looking up embedded scripts, telling listeners about
 * compiles, reading the compile settings, and pooling external script files. Most tests build a
 * controller, register listeners or files with it, and compare a log or the files on disk after
 * one call. Listeners sit in two lists that are told one after the other, and those lists may
 * change during a broadcast, both from within a listener and from another thread. Script files are
 * edited as documents in memory and reach the disk only when the pool is written.
 */
#include "engine/foundation/helpers/DeviceType.h"
#include "tests/engine/main_controller/support/ServicesTestModules.h"
#include "tests/support/FullDisk.h"

#include <gtest/gtest.h>

#include <thread>

namespace orvo
{

using testing::ServicesCompileListener;
using testing::ServicesScriptProcessor;
using testing::ServicesTestController;
using testing::ServicesTestInstrument;

namespace
{
    // Builds the tree that setEmbeddedScripts takes, with one "Script" child for each pair of name
    // and content. The children keep the order of the pairs and equal names are not merged, which
    // the "Twice.js" case relies on.
    juce::ValueTree makeEmbeddedScripts (std::initializer_list<std::pair<const char*, const char*>> scripts)
    {
        juce::ValueTree tree ("ExternalScripts");

        for (const auto& s : scripts)
        {
            juce::ValueTree child ("Script");
            child.setProperty ("FileName", s.first, nullptr);
            child.setProperty ("Content", s.second, nullptr);
            tree.appendChild (child, nullptr);
        }

        return tree;
    }
}

//==============================================================================
TEST (ScriptCompileBroadcaster, EmbeddedScriptsAreFoundByNameWithSlashesAndDevice)
{
    // The {DEVICE} request depends on the device type, so that is set up before any lookup. Here
    // it resolves to Desktop and picks "Layout_Desktop.js", not "Layout_iPad.js".
    DeviceType::initialise();
    ServicesTestController mc;

    mc.setEmbeddedScripts (makeEmbeddedScripts ({ { "Scripts\\Sub\\A.js", "stored with back slashes" },
                                                  { "Layout_Desktop.js", "desktop layout" },
                                                  { "Layout_iPad.js", "tablet layout" },
                                                  { "Twice.js", "first" },
                                                  { "Twice.js", "second" } }));

    struct Case { const char* request; const char* expected; };

    // Back slashes are turned round in the stored name only, so the script is found with forward
    // slashes and not under the spelling it was stored with. Of two scripts with one name the
    // first wins, and a name without a match gives an empty string instead of an error.
    const Case cases[] = {
        { "Scripts/Sub/A.js",   "stored with back slashes" },
        { "Scripts\\Sub\\A.js", "" },                          // requests are not converted
        { "Layout_{DEVICE}.js", "desktop layout" },
        { "Twice.js",           "first" },
        { "Missing.js",         "" },
        { "",                   "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (mc.getEmbeddedScript (c.request), juce::String (c.expected)) << c.request;
}

//==============================================================================
TEST (ScriptCompileBroadcaster, ListenersAreToldInListOrderAndDeadOnesAreDropped)
{
    ServicesTestController mc;
    juce::StringArray log;

    ServicesCompileListener second (log, "second"), firstA (log, "firstA"), firstB (log, "firstB"), front (log, "front");
    auto gone = std::make_unique<ServicesCompileListener> (log, "gone");

    // The second argument picks the list: true joins the list that is told first, false the one
    // told after it. This listener is added before the others and still ends up last in the log.
    mc.addScriptCompileListener (&second, false);
    mc.addScriptCompileListener (&firstA, true);
    mc.addScriptCompileListener (gone.get(), true);
    mc.addScriptCompileListener (&firstB, true);
    mc.addScriptCompileListener (&firstA, true);           // already there: not added again
    mc.addScriptCompileListener (&front, false, true);     // at front of the first list
    mc.addScriptCompileListener (&front, false, true);     // duplicates allowed at front

    // Deleted without being removed first, so the broadcast itself has to pass over the entry that
    // no longer has a listener.
    gone.reset();

    mc.sendScriptCompileMessage (nullptr);
    EXPECT_EQ (log.joinIntoString (","), "front,front,firstA,firstB,second");

    log.clear();
    // One call takes out both entries of this listener, since the next log does not show it at
    // all.
    mc.removeScriptCompileListener (&front);
    mc.sendScriptCompileMessage (nullptr);
    EXPECT_EQ (log.joinIntoString (","), "firstA,firstB,second");
}

TEST (ScriptCompileBroadcaster, ListenersMayChangeTheListsDuringTheBroadcast)
{
    ServicesTestController mc;
    juce::StringArray log;

    ServicesCompileListener a (log, "a"), b (log, "b"), c (log, "c"), late (log, "late");
    a.onCall = [&] { mc.removeScriptCompileListener (&a); };
    // Clears itself after one run, so "late" is added just once. Adding at the front allows
    // duplicates, and the second broadcast would otherwise insert it again.
    b.onCall = [&] { mc.addScriptCompileListener (&late, true, true); b.onCall = nullptr; };

    mc.addScriptCompileListener (&a);
    mc.addScriptCompileListener (&b);
    mc.addScriptCompileListener (&c);

    mc.sendScriptCompileMessage (nullptr);
    mc.sendScriptCompileMessage (nullptr);

    // b moved into a's place and is not skipped; the listener b put in front is told from
    // the next broadcast on, and b is not told twice.
    EXPECT_EQ (log.joinIntoString (","), "a,b,c,late,b,c");
}

TEST (ScriptCompileBroadcaster, CompileSwitchSilencesListenersButNotTheInterfaceHook)
{
    ServicesTestController mc;
    juce::StringArray log;
    ServicesCompileListener l (log, "l");
    mc.addScriptCompileListener (&l);

    // The last argument marks this processor as the interface script. After one message from each
    // processor the hook's counter is 1, so it reacts to this one alone and does so even with the
    // switch off.
    ServicesScriptProcessor interfaceScript (&mc, "Interface", {}, true);
    ServicesScriptProcessor otherScript (&mc, "Other");

    EXPECT_TRUE (mc.isScriptCompilationEnabled());
    mc.setScriptCompilationEnabled (false);

    mc.sendScriptCompileMessage (&interfaceScript);
    mc.sendScriptCompileMessage (&otherScript);
    EXPECT_TRUE (log.isEmpty());
    EXPECT_EQ (mc.numInterfaceCompiles, 1);

    mc.setScriptCompilationEnabled (true);
    mc.sendScriptCompileMessage (&interfaceScript);
    // Messages sent while the switch was off are lost, not queued: the log holds just the one sent
    // after it was turned on again.
    EXPECT_EQ (log.size(), 1);
    EXPECT_EQ (mc.numInterfaceCompiles, 2);
}

//==============================================================================
TEST (ScriptCompileBroadcaster, CompileTimeoutAndCallStackComeFromTheSettings)
{
    ServicesTestController mc;

    struct Case { juce::var timeout; double expected; };

    const Case timeouts[] = {
        { juce::var(),   2.0 },     // no setting
        { 5.0,           5.0 },
        { 0.5,           2.0 },     // never below two seconds
        { "7",           7.0 },     // typed into the settings window
    };

    for (const auto& c : timeouts)
    {
        // The setting is changed on the same controller before each check, so the timeout has to
        // be read from the settings on request and not kept from an earlier call.
        mc.settings.values["CompileTimeout"] = c.timeout;
        EXPECT_DOUBLE_EQ (mc.getCompileTimeout(), c.expected) << c.timeout.toString();
    }

    struct StackCase { juce::var value; bool expected; };

    // The value may be a word or a real boolean. "Yes" and true switch the call stack on, while
    // "No", false and a missing setting leave it off.
    const StackCase stacks[] = {
        { juce::var(), false }, { "No", false }, { "Yes", true }, { true, true }, { false, false },
    };

    for (const auto& c : stacks)
    {
        mc.settings.values["EnableCallstack"] = c.value;
        EXPECT_EQ (mc.isCallStackEnabled(), c.expected) << c.value.toString();
    }
}

TEST (ScriptCompileBroadcaster, CallStackSettingReachesEveryScriptProcessorOfTheMainChain)
{
    ServicesTestInstrument instrument;
    auto* a = instrument.addScriptProcessor ("A");
    auto* b = instrument.addScriptProcessor ("B");

    instrument.settings.values["EnableCallstack"] = "Yes";
    instrument.applyCallStackSetting();
    EXPECT_TRUE (a->callStackEnabled);
    EXPECT_TRUE (b->callStackEnabled);

    // Applying works in both directions, so "No" has to clear the flags that the earlier "Yes"
    // set.
    instrument.settings.values["EnableCallstack"] = "No";
    instrument.applyCallStackSetting();
    EXPECT_FALSE (a->callStackEnabled);
    EXPECT_FALSE (b->callStackEnabled);
}

TEST (ScriptCompileBroadcaster, CollectedScriptFilesAppearOnceWithTheFirstProcessorThatWatchesThem)
{
    ServicesTestInstrument instrument;
    const juce::File x ("/tmp/x.js"), y ("/tmp/y.js"), z ("/tmp/z.js");

    instrument.addScriptProcessor ("A", { x, y });
    instrument.addScriptProcessor ("B", { y, z });

    // Both arrays start with an entry, because the call appends to what the caller has and treats
    // files already listed as duplicates.
    juce::Array<juce::File> files { z };
    juce::StringArray ids { "Earlier" };

    instrument.collectExternalScriptFiles (files, ids);

    // The arrays run in parallel, so index 2 pairs y with "A". Processor B adds nothing: y was
    // already taken from A, and z was in the list before the call.
    EXPECT_EQ (files, (juce::Array<juce::File> { z, x, y }));
    EXPECT_EQ (ids, (juce::StringArray { "Earlier", "A", "A" }));
}

//==============================================================================
TEST (ScriptCompileBroadcaster, ExternalScriptFilesAreCreatedOnceOnRequest)
{
    ServicesTestController mc;
    const juce::File f ("/tmp/services_script.js");

    // With false the call only looks the file up and leaves the pool alone. The count of 1 checked
    // below comes from the creating call.
    EXPECT_EQ (mc.getExternalScriptFile (f, false), nullptr);

    auto created = mc.getExternalScriptFile (f, true);
    ASSERT_NE (created, nullptr);
    EXPECT_EQ (created->getResourceType(), ExternalScriptFile::FileBased);
    EXPECT_EQ (mc.getExternalScriptFile (f, true), created);
    EXPECT_EQ (mc.getNumExternalScriptFiles(), 1);
    EXPECT_EQ (mc.getExternalScriptFile (0), created);
    // An index past the end gives null, so callers have to check the result.
    EXPECT_EQ (mc.getExternalScriptFile (5), nullptr);

    mc.removeExternalScriptFile (0);
    EXPECT_EQ (mc.getNumExternalScriptFiles(), 0);
}

TEST (ScriptCompileBroadcaster, WritingScriptFilesDropsEntriesWhoseFileWasDeleted)
{
    ServicesTestController mc;
    juce::TemporaryFile kept (".js"), deleted (".js");
    // Both files have to exist at first, because the write drops an entry whose file is gone, and
    // only the second one is meant to go that way.
    ASSERT_TRUE (kept.getFile().replaceWithText ("old"));
    ASSERT_TRUE (deleted.getFile().replaceWithText ("old"));

    auto keptScript = mc.getExternalScriptFile (kept.getFile(), true);
    keptScript->getScriptDocument().replaceAllContent ("line1\r\nline2");

    mc.getExternalScriptFile (deleted.getFile(), true);
    ASSERT_TRUE (deleted.getFile().deleteFile());

    mc.writeExternalScriptFiles();

    ASSERT_EQ (mc.getNumExternalScriptFiles(), 1);
    EXPECT_EQ (mc.getExternalScriptFile (0), keptScript);
    // The document's CR LF is written as plain LF.
    EXPECT_EQ (kept.getFile().loadFileAsString(), "line1\nline2");
    // A successful write also moves the document's save point, so the script no longer counts as
    // edited.
    EXPECT_FALSE (keptScript->getScriptDocument().hasChangedSinceSavePoint());
    // The write must not bring back a file that the user deleted.
    EXPECT_FALSE (deleted.getFile().exists());
}

TEST (ScriptCompileBroadcaster, ScriptFilesThatDoNotFitOnTheDiskKeepTheirTextAndAreNamedInTheFailure)
{
    ServicesTestController mc;
    juce::TemporaryFile small (".js"), large (".js");
    ASSERT_TRUE (small.getFile().replaceWithText ("old"));
    ASSERT_TRUE (large.getFile().replaceWithText ("old"));

    mc.getExternalScriptFile (small.getFile(), true)->getScriptDocument().replaceAllContent ("short");
    auto largeScript = mc.getExternalScriptFile (large.getFile(), true);
    // 500 lines of 11 characters make 5500 bytes, while "short" has 5. The limit of 1024 used
    // below therefore stops this file and lets the other one through.
    largeScript->getScriptDocument().replaceAllContent (juce::String::repeatedString ("var x = 1;\n", 500));

    juce::Result r = juce::Result::ok();

    {
        // The limit ends with this block, so the checks below and the clean-up of the temporary
        // files run without it.
        const testing::ScopedFullDisk fullDisk (1024);
        r = mc.writeExternalScriptFiles();
    }

    EXPECT_TRUE (r.failed());
    EXPECT_TRUE (r.getErrorMessage().contains (large.getFile().getFullPathName())) << r.getErrorMessage();
    EXPECT_FALSE (r.getErrorMessage().contains (small.getFile().getFullPathName())) << r.getErrorMessage();

    // One file that fails does not undo the other: the small script is on disk although the call
    // as a whole reports a failure.
    EXPECT_EQ (small.getFile().loadFileAsString(), "short");
    // The old content survives the failed write, and the document still counts as changed. The new
    // text therefore stays in memory and can be written again later.
    EXPECT_EQ (large.getFile().loadFileAsString(), "old");
    EXPECT_TRUE (largeScript->getScriptDocument().hasChangedSinceSavePoint());
}

} // namespace orvo

namespace orvo
{

TEST (ScriptCompileBroadcasterConcurrency, ListenersComeAndGoWhileACompileThreadBroadcasts)
{
    testing::ServicesTestController mc;
    // Shared by the lasting listener and the short-lived ones, which may be called too before they
    // are removed. The check at the end can therefore only ask for at least 2000 calls, not for an
    // exact number.
    std::atomic<int> calls { 0 };

    struct CountingListener  : public GlobalScriptCompileListener
    {
        explicit CountingListener (std::atomic<int>& c) : counter (c) {}
        void onScriptCompiled (JavascriptProcessorBase*) override  { counter.fetch_add (1); }
        std::atomic<int>& counter;
    };

    CountingListener stays (calls);
    mc.addScriptCompileListener (&stays);

    std::atomic<bool> done { false };

    std::thread compileThread ([&]
    {
        for (int i = 0; i < 2000; ++i)
            mc.sendScriptCompileMessage (nullptr);

        done.store (true);
    });

    // Removed listeners stay alive until the end: a broadcast that already picked one may
    // still be calling it.
    std::vector<std::unique_ptr<CountingListener>> removed;

    while (! done.load())
    {
        removed.push_back (std::make_unique<CountingListener> (calls));
        // The size decides which list is used: 1 gives false, 2 gives true, and so on in turn.
        // Both lists are thus changed while the other thread walks through them.
        mc.addScriptCompileListener (removed.back().get(), (removed.size() & 1) == 0);
        mc.removeScriptCompileListener (removed.back().get());
    }

    // The thread uses the controller and the flag by reference, so it has to end before they are
    // destroyed. Destroying a std::thread that was not joined would also terminate the program.
    compileThread.join();

    // The listener that stayed registered heard every broadcast.
    EXPECT_GE (calls.load(), 2000);
}

} // namespace orvo
