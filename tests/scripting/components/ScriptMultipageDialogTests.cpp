#include "scripting/components/ScriptMultipageDialog.h"
#include "scripting/components/ScriptMultipageDialogBackdrop.h"

#include "ui/multipage/Dialog.h"
#include "ui/multipage/PageBase.h"
#include "ui/multipage/State.h"
#include "ui/multipage/elements/TextInput.h"

#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/scripting/processors/ScriptThreadLendingItsLock.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace orvo::testing
{
namespace
{

using MultipageDialog = ScriptingApi::Content::ScriptMultipageDialog;

/** A script with the multipage dialog "Dlg" and the statements after it. */
struct ScriptMultipageDialogRig  : public ::testing::Test
{
    // A retry of a user's edit may still be due (the script held its lock at the last edit):
    // it runs now, while the dialog exists, so that no timer outlives the test.
    void TearDown() override    { runMessageLoopFor (50); }

    void compileInterface (const juce::String& more = {})
    {
        const auto r = instrument.compile (ScriptProcessorInstrument::makeScript ("const var dlg = Content.addMultipageDialog (\"Dlg\", 3, 4);\n" + more,
                                                                                  {}, {}, {}, {}, {}));
        ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    MultipageDialog* dialog()
    {
        auto* content = instrument.script->getContent();
        return content != nullptr ? dynamic_cast<MultipageDialog*> (content->getComponentById ("Dlg")) : nullptr;
    }

    void run (const juce::String& statements)
    {
        const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
        const auto r = instrument.script->getScriptEngine()->execute (statements, false, "test");
        EXPECT_TRUE (r.wasOk()) << statements << ": " << r.getErrorMessage();
    }

    juce::var eval (const juce::String& expression)     { return instrument.evaluateLocked (expression); }

    ScriptProcessorInstrument instrument;
};

} // namespace

TEST_F (ScriptMultipageDialogRig, HasItsPropertiesDefaultsAndConstants)
{
    compileInterface();
    auto* d = dialog();
    ASSERT_NE (d, nullptr);

    EXPECT_EQ (d->getObjectName().toString(), "ScriptMultipageDialog");
    EXPECT_EQ ((int) eval ("dlg.get(\"x\")"), 3);
    EXPECT_EQ ((int) eval ("dlg.get(\"width\")"), 600);
    EXPECT_EQ ((int) eval ("dlg.get(\"height\")"), 500);
    EXPECT_EQ (eval ("dlg.get(\"Font\")").toString(), "Default");
    EXPECT_DOUBLE_EQ ((double) eval ("dlg.get(\"FontSize\")"), 16.0);
    EXPECT_EQ ((int) eval ("dlg.get(\"DialogWidth\")"), 500);
    EXPECT_EQ ((int) eval ("dlg.get(\"DialogHeight\")"), 400);
    EXPECT_TRUE ((bool) eval ("dlg.get(\"UseViewport\")"));
    EXPECT_EQ (eval ("dlg.get(\"StyleSheet\")").toString(), "Dark");
    EXPECT_FALSE ((bool) eval ("dlg.get(\"ConfirmClose\")"));
    EXPECT_EQ ((juce::int64) eval ("dlg.get(\"bgColour\")"), (juce::int64) 0x88111111);

    // The constants name every registered element type and property id after itself.
    EXPECT_EQ (eval ("dlg.types.Button").toString(), "Button");
    EXPECT_EQ (eval ("dlg.ids.ID").toString(), "ID");
    EXPECT_TRUE (eval ("dlg.getValue()").isUndefined());
}

TEST_F (ScriptMultipageDialogRig, BuildsPagesAndElementsAsSharedObjects)
{
    compileInterface ("const var p = dlg.addPage();\n"
                      "const var b = dlg.add(p, \"Button\", { \"Text\": \"Go\", \"ID\": \"go\" });\n"
                      "const var m = dlg.addModalPage();\n"
                      "const var bad = dlg.add(7, \"Button\", {});\n"
                      "const var noProps = dlg.add(p, \"Button\", 5);\n");

    EXPECT_EQ ((int) eval ("p"), 0);
    EXPECT_EQ ((int) eval ("b"), 1);
    EXPECT_EQ ((int) eval ("m"), 2);
    EXPECT_EQ ((int) eval ("bad"), -1);
    EXPECT_EQ ((int) eval ("noProps"), -1);

    auto* d = dialog();
    ASSERT_EQ (d->getNumElements(), 3);

    const auto page = d->getElement (0);
    EXPECT_EQ (page["Type"].toString(), "List");
    ASSERT_EQ (page["Children"].size(), 1);

    const auto child = page["Children"][0];
    EXPECT_EQ (child["Text"].toString(), "Go");
    EXPECT_EQ (child["Type"].toString(), "Button");

    // A later change to the element shows in its page's children.
    run ("dlg.setElementProperty(b, \"Text\", \"Stop\");");
    EXPECT_EQ (page["Children"][0]["Text"].toString(), "Stop");

    // Modal pages stay out of the dialog's page list.
    const auto data = d->createDialogData ({});
    EXPECT_EQ (data["Children"].size(), 1);
    EXPECT_EQ ((int) data["LayoutData"]["DialogWidth"], 500);
    EXPECT_EQ (data["StyleData"]["Font"].toString(), "Default");
    EXPECT_FALSE ((bool) data["Properties"]["UseGlobalAppData"]);

    run ("dlg.resetDialog();");
    EXPECT_EQ ((int) eval ("dlg.addPage()"), 0);
}

TEST_F (ScriptMultipageDialogRig, TheLocalLookAndFeelsStyleSheetStylesTheDialogUnlessAStyleIsGiven)
{
    compileInterface ("const var p = dlg.addPage();\n"
                      "const var laf = Content.createLocalLookAndFeel();\n"
                      "laf.setInlineStyleSheet (\"body { background-color: #ff0000; }\");\n"
                      "dlg.setLocalLookAndFeel (laf);\n");

    auto* d = dialog();
    EXPECT_EQ (d->createDialogData ({})["LayoutData"]["Style"].toString(), "body { background-color: #ff0000; }");
    EXPECT_EQ (d->createDialogData ("div {}")["LayoutData"]["Style"].toString(), "div {}");

    // Without a local look-and-feel there is no style at all.
    compileInterface ("const var p = dlg.addPage();\n");
    EXPECT_FALSE (dialog()->createDialogData ({})["LayoutData"].hasProperty ("Style"));
}

TEST_F (ScriptMultipageDialogRig, OffersTheInstrumentsOwnFontsBetweenTheBuiltInAndTheSystemOnes)
{
    const juce::File fontFile ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

    if (! fontFile.existsAsFile())
        GTEST_SKIP() << "no system font to register";

    juce::MemoryBlock data;
    fontFile.loadFileAsData (data);
    instrument.instrument.registerCustomFont ("Own.ttf", data.getData(), data.getSize(), "OwnFont");

    compileInterface();
    const auto fonts = dialog()->getOptionsForProperty ("Font");
    ASSERT_GE (fonts.size(), 3);
    EXPECT_EQ (fonts[0], "Oxygen");
    EXPECT_EQ (fonts[1], "Source Code Pro");
    EXPECT_EQ (fonts[2], "OwnFont");
}

TEST_F (ScriptMultipageDialogRig, ACallbackPropertyBindsTheFunctionUnderItsName)
{
    compileInterface ("function onGo (id, value) { }\n"
                      "const var p = dlg.addPage();\n"
                      "const var b = dlg.add(p, \"Button\", { \"ID\": \"go\", \"Callback\": onGo });\n");

    auto* d = dialog();
    const auto element = d->getElement (1);
    EXPECT_FALSE (element.hasProperty ("Callback"));
    EXPECT_EQ (element["Code"].toString(), "{BIND::onGo}");
    ASSERT_EQ (d->getNumBoundCallbacks(), 1);
    EXPECT_EQ (d->getBoundCallback (0)->id, "onGo");
    EXPECT_EQ (d->getBoundCallback (0)->delivery, MultipageDialog::Delivery::Async);
}

TEST_F (ScriptMultipageDialogRig, ChoosesTheDeliveryOfABoundCallback)
{
    compileInterface ("function f (id, value) { }\n"
                      "const var r1 = dlg.bindCallback(\"a\", f, SyncNotification);\n"
                      "dlg.bindCallback(\"b\", f, AsyncNotification);\n"
                      "dlg.bindCallback(\"c\", f, AsyncHiPriorityNotification);\n"
                      "dlg.bindCallback(\"d\", f, true);\n"
                      "dlg.bindCallback(\"e\", f, false);\n");

    EXPECT_EQ (eval ("r1").toString(), "{BIND::a}");

    using D = MultipageDialog::Delivery;
    const D expected[] = { D::Sync, D::Async, D::HighPriority, D::Sync, D::Async };
    auto* d = dialog();
    ASSERT_EQ (d->getNumBoundCallbacks(), 5);

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (d->getBoundCallback (i)->delivery, expected[i]) << i;
}

TEST_F (ScriptMultipageDialogRig, ABoundFunctionRunsThroughTheDialogState)
{
    compileInterface ("var got = \"\";\n"
                      "dlg.bindCallback(\"hit\", function (id, value) { got = id + \":\" + value; }, SyncNotification);\n");

    auto* d = dialog();
    d->createDialogData ({});

    juce::var args[] = { "go", 5 };
    {
        const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
        EXPECT_TRUE (d->getOrCreateState().callNativeFunction ("hit", juce::var::NativeFunctionArgs (juce::var(), args, 2)));
    }

    EXPECT_EQ (eval ("got").toString(), "go:5");
}

// The dialog calls an asynchronously bound function with its state object, which the script
// runs later on its own thread while the message thread goes on writing that object. Before,
// the script got the message thread's object itself and saw the later write.
TEST_F (ScriptMultipageDialogRig, ConcurrencyAnAsynchronousCallbackGetsTheStateAsItWasAtTheCall)
{
    compileInterface ("var kept = 0;\n"
                      "dlg.bindCallback(\"hit\", function (id, value) { kept = value; }, AsyncNotification);\n");

    auto* d = dialog();
    d->createDialogData ({});
    auto& state = d->getOrCreateState();
    auto live = state.getGlobalState();
    live.getDynamicObject()->setProperty ("user", "first");

    juce::var args[] = { "hit", live };
    EXPECT_TRUE (state.callNativeFunction ("hit", juce::var::NativeFunctionArgs (live, args, 2)));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return eval ("kept").isObject(); }, 5000));

    live.getDynamicObject()->setProperty ("user", "changed");
    EXPECT_EQ (eval ("kept.user").toString(), "first");
}

// The script thread gives a new finish callback with each modal page while the message thread
// calls the one the shown page's check finds: a call never reaches a callback being replaced.
TEST_F (ScriptMultipageDialogRig, ConcurrencyTheModalFinishCallbackIsReplacedWhileTheMessageThreadCallsIt)
{
    compileInterface ("const var m = dlg.addModalPage();\n"
                      "function onModal (index, state) {}\n");

    auto* d = dialog();
    ASSERT_NE (d, nullptr);
    const auto page = (int) eval ("m");
    const auto callback = eval ("onModal");
    std::atomic<bool> done { false };

    std::thread scriptThread ([&]
    {
        for (int i = 0; i < 2000; ++i)
        {
            const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
            d->showModalPage (page, juce::var(), callback);
        }

        done = true;
    });

    int calls = 0;

    for (; ! done.load(); ++calls)
        d->callModalFinishCallback (page, juce::var());

    scriptThread.join();

    // The posted pages find no open dialog and show nothing.
    runMessageLoopFor (100);
    EXPECT_GT (calls, 0);
}

// A shown modal page is checked on the message thread (its OK) while the script thread lets the
// component go. Before, the check reached the component through a weak reference that the
// deleting thread cleared while it was read (ThreadSanitizer: data race between
// WeakReference::get in the check and the component's master reference being cleared).
TEST_F (ScriptMultipageDialogRig, ConcurrencyAShownModalPageIsCheckedWhileTheComponentGoes)
{
    compileInterface ("function onModal (index, state) {}\n");
    const auto callback = eval ("onModal");

    MultipageDialog::Ptr component (new MultipageDialog (instrument.script, instrument.script->getContent(), "Extra", 0, 0, 0, 0));
    const auto pageIndex = component->addModalPage();
    const auto page = component->getElement (pageIndex);
    multipage::State::Ptr state (&component->getOrCreateState());
    multipage::Dialog shown (component->createDialogData ({}), *state, true);
    shown.setSize (500, 400);

    component->showModalPage (pageIndex, juce::var (new juce::DynamicObject()), callback);
    runMessageLoopFor (20);
    ASSERT_NE (shown.getModalPopup(), nullptr);
    auto* check = multipage::Dialog::findPageBaseForInfoObject (shown, page);
    ASSERT_NE (check, nullptr);

    std::atomic<bool> gone { false };

    std::thread scriptThread ([&]
    {
        juce::Thread::sleep (5);
        const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
        component = nullptr;
        gone = true;
    });

    int numChecks = 0;

    do
        numChecks += check->check (juce::var()).wasOk() ? 1 : 0;
    while (! gone.load());

    scriptThread.join();

    // The callback went with the component: checking again calls nothing.
    EXPECT_TRUE (check->check (juce::var()).wasOk());
    runMessageLoopFor (50);
    EXPECT_GT (numChecks, 0);
}

// The user types into a shown modal page while the script goes on using the object it gave as
// the page's state; the finish callback then gets the user's entry. Before, the page wrote the
// script's own object (ThreadSanitizer: data race in that object's property set between the
// element's write on the message thread and the script's on its thread).
TEST_F (ScriptMultipageDialogRig, ConcurrencyTheUserTypesIntoAModalPageWhileTheScriptUsesItsState)
{
    compileInterface ("const var m = dlg.addModalPage();\n"
                      "const var t = dlg.add(m, \"TextInput\", { \"ID\": \"user\" });\n"
                      "var modalState = { \"count\": 0 };\n"
                      "var got = \"\";\n"
                      "function onModal (index, state) { got = state.user; }\n");

    auto* d = dialog();
    ASSERT_NE (d, nullptr);
    runMessageLoopFor (20);

    multipage::Dialog shown (d->createDialogData ({}), d->getOrCreateState(), true);
    shown.setSize (500, 400);
    run ("dlg.showModalPage(m, modalState, onModal);");
    runMessageLoopFor (20);
    ASSERT_NE (shown.getModalPopup(), nullptr);

    auto* pageComponent = multipage::Dialog::findPageBaseForInfoObject (shown, d->getElement ((int) eval ("m")));
    auto* input = multipage::Dialog::findPageBaseForInfoObject (shown, d->getElement ((int) eval ("t")));
    ASSERT_NE (pageComponent, nullptr);
    ASSERT_NE (input, nullptr);

    constexpr int numEdits = 200;
    std::atomic<bool> done { false };

    std::thread scriptThread ([&]
    {
        while (! done.load())
            run ("modalState.count = modalState.count + 1; modalState.seen = modalState.user;");
    });

    for (int i = 1; i <= numEdits; ++i)
    {
        input->writeState ("typed " + juce::String (i));
        runMessageLoopFor (0);
    }

    done = true;
    scriptThread.join();

    EXPECT_TRUE (pageComponent->check (juce::var()).wasOk());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return eval ("got").toString().isNotEmpty(); }, 5000));
    EXPECT_EQ (eval ("got").toString(), "typed " + juce::String (numEdits));
    EXPECT_GT ((int) eval ("modalState.count"), 0);
}

// The script exports the monolith while the user types into the open dialog. Before, the export
// read the open dialog and the state it writes on the script thread (ThreadSanitizer: data race
// in the state object's property set between the element's write and the export's read).
TEST_F (ScriptMultipageDialogRig, ConcurrencyTheScriptExportsAMonolithWhileAUserTypesIntoTheDialog)
{
    compileInterface ("const var p = dlg.addPage();\n"
                      "const var t = dlg.add(p, \"TextInput\", { \"ID\": \"user\" });\n"
                      "var exported = \"\";\n");

    auto* d = dialog();
    ASSERT_NE (d, nullptr);
    runMessageLoopFor (20);

    multipage::Dialog shown (d->createDialogData ({}), d->getOrCreateState(), true);
    shown.setSize (500, 400);
    shown.refreshCurrentPage();
    auto* input = multipage::Dialog::findPageBaseForInfoObject (shown, d->getElement ((int) eval ("t")));
    ASSERT_NE (input, nullptr);

    std::atomic<bool> stop { false }, finished { false };
    std::atomic<int> numExports { 0 };

    std::thread scriptThread ([&]
    {
        while (! stop.load())
        {
            run ("exported = dlg.exportAsMonolith(0);");
            ++numExports;
        }

        finished = true;
    });

    const auto end = juce::Time::getMillisecondCounter() + 10000;

    for (int i = 1; (i <= 200 || numExports.load() < 3) && juce::Time::getMillisecondCounter() < end; ++i)
    {
        input->writeState ("typed " + juce::String (i));
        runMessageLoopFor (1);
    }

    // The last export waits for this thread to let it in.
    stop = true;
    runMessageLoopUntil ([&] { return finished.load(); }, 5000);
    scriptThread.join();

    EXPECT_GE (numExports.load(), 3);
    EXPECT_GT (eval ("exported").toString().length(), 2);
}

// The script thread builds the description (pages, elements, bound functions) and starts over
// while the message thread turns it into a dialog's data, as a view showing the dialog does:
// the message thread never reads the lists or the element objects as they are being written.
TEST_F (ScriptMultipageDialogRig, ConcurrencyTheDialogDataIsMadeWhileTheScriptThreadBuildsTheDescription)
{
    compileInterface ("function onGo (id, value) {}\n");

    auto* d = dialog();
    ASSERT_NE (d, nullptr);
    const auto callback = eval ("onGo");
    std::atomic<bool> done { false };

    std::thread scriptThread ([&]
    {
        for (int i = 0; i < 300; ++i)
        {
            const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));

            if (i % 50 == 0)
                d->resetDialog();

            auto* props = new juce::DynamicObject();
            props->setProperty ("Text", "Go " + juce::String (i));
            const auto page = d->addPage();
            d->add (page, "Button", juce::var (props));
            d->bindCallback ("cb" + juce::String (i), callback, juce::var (false));
        }

        done = true;
    });

    int made = 0;

    while (! done.load())
        if (d->createDialogData ({}).isObject())
            ++made;

    scriptThread.join();
    EXPECT_GT (made, 0);

    // the last start-over left the pages after it
    EXPECT_EQ (d->createDialogData ({})["Children"].size(), 50);
}

// The message thread reads an element's description (as its page does while the dialog
// shows) while the script thread sets its properties. Before, the write went into the shared
// object from the script thread (ThreadSanitizer: data race in the element's property set).
TEST_F (ScriptMultipageDialogRig, ConcurrencyElementPropertiesSetOnTheScriptThreadReachTheShownElementSafely)
{
    compileInterface ("const var p = dlg.addPage();\n"
                      "const var b = dlg.add(p, \"Button\", { \"Text\": \"Go\" });\n");

    auto* d = dialog();
    ASSERT_NE (d, nullptr);
    const auto element = d->createDialogData ({})["Children"][0]["Children"][0];
    ASSERT_TRUE (element.isObject());
    const auto index = (int) eval ("b");
    constexpr int numWrites = 200;
    std::atomic<bool> done { false };

    std::thread scriptThread ([&]
    {
        for (int i = 1; i <= numWrites; ++i)
        {
            const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
            d->setElementProperty (index, "Text", "Go " + juce::String (i));
            d->setElementProperty (index, "Tooltip", juce::String (i));
        }

        done = true;
    });

    int numReads = 0;

    // At least one read: the script thread may be done before this thread first looks.
    do
    {
        numReads += element["Text"].toString().startsWith ("Go") ? 1 : 0;
        runMessageLoopFor (0);
    }
    while (! done.load());

    scriptThread.join();
    runMessageLoopFor (20);

    EXPECT_GT (numReads, 0);
    EXPECT_EQ (element["Text"].toString(), "Go " + juce::String (numWrites));
    EXPECT_EQ (element["Tooltip"].toString(), juce::String (numWrites));
}

// A change the script thread handed to the message thread is still waiting there when the
// message thread makes one of its own to the same property: the later one must win. Before, the
// message thread's change was made at once and the earlier one overwrote it when it ran.
TEST_F (ScriptMultipageDialogRig, ConcurrencyChangesFromBothThreadsKeepTheirOrder)
{
    compileInterface ("const var p = dlg.addPage();\n"
                      "const var b = dlg.add(p, \"Button\", { \"Text\": \"Go\" });\n");

    auto* d = dialog();
    ASSERT_NE (d, nullptr);
    runMessageLoopFor (20);
    const auto element = d->createDialogData ({})["Children"][0]["Children"][0];
    ASSERT_TRUE (element.isObject());
    const auto index = (int) eval ("b");

    std::thread scriptThread ([&]
    {
        const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
        d->setElementProperty (index, "Text", "from the script thread");
    });

    scriptThread.join();
    d->setElementProperty (index, "Text", "from the message thread");
    runMessageLoopFor (20);

    EXPECT_EQ (element["Text"].toString(), "from the message thread");
}

// The script clears the state with a show, which the message thread makes, and reads the state
// right after, as a script does: the read takes the state object while the message thread may
// be replacing it. Before, it copied the value unguarded (ThreadSanitizer: data race on the
// state's value between getGlobalState and setGlobalState).
TEST_F (ScriptMultipageDialogRig, ConcurrencyTheStateReadRightAfterAShowIsAWholeObject)
{
    compileInterface ("const var p = dlg.addPage();\n");

    auto* d = dialog();
    ASSERT_NE (d, nullptr);
    std::atomic<bool> done { false };
    std::atomic<int> numObjects { 0 };
    constexpr int numShows = 200;

    std::thread scriptThread ([&]
    {
        for (int i = 0; i < numShows; ++i)
        {
            const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
            d->show (true);
            numObjects += d->getState().isObject() ? 1 : 0;
        }

        done = true;
    });

    do
        runMessageLoopFor (0);
    while (! done.load());

    scriptThread.join();
    runMessageLoopFor (20);
    EXPECT_EQ (numObjects.load(), numShows);
}

// The same for an element's value, which goes into the dialog's state, and for the page the
// dialog is to show: the message thread reads both while the dialog shows. Before, the script
// thread wrote them unguarded (ThreadSanitizer: data races in the state's property set and
// on its page index).
TEST_F (ScriptMultipageDialogRig, ConcurrencyElementValuesAndPagesSetOnTheScriptThreadReachTheShownDialogSafely)
{
    compileInterface ("const var p = dlg.addPage();\n"
                      "const var q = dlg.addPage();\n"
                      "const var t = dlg.add(p, \"TextInput\", { \"ID\": \"user\" });\n");

    auto* d = dialog();
    ASSERT_NE (d, nullptr);
    const auto index = (int) eval ("t");
    auto& state = d->getOrCreateState();
    constexpr int numWrites = 200;
    std::atomic<bool> done { false };

    std::thread scriptThread ([&]
    {
        for (int i = 1; i <= numWrites; ++i)
        {
            const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
            d->setElementValue (index, "ann " + juce::String (i));
            d->navigate (i % 2, false);
        }

        done = true;
    });

    int numReads = 0;

    // At least one read: the script thread may be done before this thread first looks.
    do
    {
        numReads += state.getGlobalState()["user"].toString().length() > 0 ? 1 : 0;
        numReads += state.getCurrentPageIndex() >= 0 ? 1 : 0;
        runMessageLoopFor (0);
    }
    while (! done.load());

    scriptThread.join();
    runMessageLoopFor (20);

    EXPECT_GT (numReads, 0);
    EXPECT_EQ (state.getGlobalState()["user"].toString(), "ann " + juce::String (numWrites));
    EXPECT_EQ (state.getCurrentPageIndex(), numWrites % 2);
}

// The script thread adds elements to a shown page, clears the state with a show and starts
// the dialog over, while the message thread reads the page's children and the state as a shown
// dialog does. Before, each wrote there from the script thread (ThreadSanitizer: data races in
// the page's children array, on the state's global object and in its reset).
TEST_F (ScriptMultipageDialogRig, ConcurrencyDescriptionAndStateChangesReachAShownDialogSafely)
{
    struct Case
    {
        const char* name;
        std::function<void (MultipageDialog&, int page, int i)> scriptSide;
    };

    const Case cases[] = {
        { "add",   [] (MultipageDialog& d, int page, int i) { d.add (page, "Button", juce::JSON::parse ("{ \"Text\": \"b" + juce::String (i) + "\" }")); } },
        { "show",  [] (MultipageDialog& d, int, int) { d.show (true); } },
        { "reset", [] (MultipageDialog& d, int, int i) { if (i % 10 == 0) d.resetDialog(); } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        compileInterface ("const var p = dlg.addPage();\n"
                          "const var t = dlg.add(p, \"TextInput\", { \"ID\": \"user\" });\n");

        auto* d = dialog();
        ASSERT_NE (d, nullptr);
        const auto page = d->createDialogData ({})["Children"][0];
        const auto pageIndex = (int) eval ("p");
        auto& state = d->getOrCreateState();
        std::atomic<bool> done { false };

        std::thread scriptThread ([&]
        {
            for (int i = 1; i <= 100; ++i)
            {
                const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
                c.scriptSide (*d, pageIndex, i);
            }

            done = true;
        });

        int numReads = 0;

        do
        {
            numReads += page["Children"].size() > 0 ? 1 : 0;
            numReads += state.getGlobalState()["user"].isVoid() ? 1 : 0;
            runMessageLoopFor (0);
        }
        while (! done.load());

        scriptThread.join();
        runMessageLoopFor (20);
        EXPECT_GT (numReads, 0);
    }

    // The adds arrived in their order, after the element the script added first.
    compileInterface ("const var p = dlg.addPage();\n");
    auto* d = dialog();
    const auto page = d->createDialogData ({})["Children"][0];

    std::thread scriptThread ([&]
    {
        for (int i = 0; i < 20; ++i)
        {
            const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
            d->add (0, "Button", juce::JSON::parse ("{ \"Text\": \"b" + juce::String (i) + "\" }"));
        }
    });

    EXPECT_TRUE (runMessageLoopUntil ([&] { return page["Children"].size() >= 20; }, 10000));
    scriptThread.join();
    ASSERT_EQ (page["Children"].size(), 20);

    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (page["Children"][i]["Text"].toString(), "b" + juce::String (i));
}

// A script sets a value (or clears the state) and reads the state back in the same callback,
// on its own thread, before the message thread has made the change on the dialog's state.
// Before, it read the dialog's state, which still held the old value.
TEST_F (ScriptMultipageDialogRig, ConcurrencyTheScriptReadsBackWhatItHasJustSet)
{
    compileInterface ("const var p = dlg.addPage();\n"
                      "const var t = dlg.add(p, \"TextInput\", { \"ID\": \"user\" });\n");

    auto* d = dialog();
    ASSERT_NE (d, nullptr);
    const auto index = (int) eval ("t");
    juce::StringArray seen;

    std::thread scriptThread ([&]
    {
        const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
        d->setElementValue (index, "ann");
        seen.add (d->getState()["user"].toString());
        d->show (true);
        seen.add (d->getState()["user"].toString());
        d->setElementValue (index, "bob");
        seen.add (d->getState()["user"].toString());
    });

    scriptThread.join();
    EXPECT_EQ (seen.joinIntoString (","), "ann,,bob");

    // The dialog's state gets it on the message thread.
    runMessageLoopFor (20);
    EXPECT_EQ (d->getOrCreateState().getGlobalState()["user"].toString(), "bob");
}

// A user types into the shown dialog (the message thread writes the dialog's state) while the
// script reads the state on its thread; the script then sees the user's last entry. Before, the
// script read the message thread's object (ThreadSanitizer: data race in the state object's
// property set between the element's write and the script's read).
TEST_F (ScriptMultipageDialogRig, ConcurrencyTheScriptReadsTheStateWhileAUserTypesIntoTheDialog)
{
    compileInterface ("const var p = dlg.addPage();\n"
                      "const var t = dlg.add(p, \"TextInput\", { \"ID\": \"user\" });\n");

    auto* d = dialog();
    ASSERT_NE (d, nullptr);
    runMessageLoopFor (20);

    multipage::Dialog shown (d->createDialogData ({}), d->getOrCreateState(), true);
    shown.setSize (500, 400);
    shown.refreshCurrentPage();
    const auto element = d->getElement ((int) eval ("t"));
    auto* input = multipage::Dialog::findPageBaseForInfoObject (shown, element);
    ASSERT_NE (input, nullptr);

    constexpr int numEdits = 200;
    std::atomic<bool> done { false };
    std::atomic<int> numReads { 0 };

    std::thread scriptThread ([&]
    {
        while (! done.load())
        {
            const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
            numReads += d->getState()["user"].toString().length() >= 0 ? 1 : 0;
        }
    });

    for (int i = 1; i <= numEdits; ++i)
    {
        input->writeState ("typed " + juce::String (i));
        runMessageLoopFor (0);
    }

    runMessageLoopFor (20);
    done = true;
    scriptThread.join();

    EXPECT_GT (numReads.load(), 0);
    EXPECT_EQ (d->getState()["user"].toString(), "typed " + juce::String (numEdits));
}

/** The text the shown dialog's text input for the element displays, or "<none>". */
static juce::String shownText (MultipageDialog::Backdrop& backdrop, const juce::var& element)
{
    if (auto* dialog = backdrop.getDialog())
        if (auto* input = dynamic_cast<multipage::factory::TextInput*> (multipage::Dialog::findPageBaseForInfoObject (*dialog, element)))
            return input->getTextEditor()->getText();

    return "<none>";
}

// A script fills in the state before it shows the dialog, and the dialog's element shows that
// value. Before, the script wrote into its own copy of the state, which the dialog never read.
TEST_F (ScriptMultipageDialogRig, AValueWrittenIntoTheStateBeforeTheShowIsWhatTheDialogShows)
{
    compileInterface ("const var p = dlg.addPage();\n"
                      "const var t = dlg.add(p, \"TextInput\", { \"ID\": \"user\" });\n");

    auto* d = dialog();
    ASSERT_NE (d, nullptr);
    MultipageDialog::Backdrop backdrop (*d);
    backdrop.setSize (600, 500);
    const auto element = d->getElement ((int) eval ("t"));

    run ("dlg.getState().user = \"prefilled\"; dlg.show(false);");
    runMessageLoopFor (50);

    ASSERT_NE (backdrop.getDialog(), nullptr);
    EXPECT_EQ (shownText (backdrop, element), "prefilled");
}

// The user enters a value and the dialog closes; the script then reads what the user entered
// and fills in the state for the next show. Before, the script kept writing into its copy after
// the close, and the next dialog showed the user's old entry.
TEST_F (ScriptMultipageDialogRig, AfterTheDialogClosesTheScriptReadsAndWritesTheStateItself)
{
    compileInterface ("const var p = dlg.addPage();\n"
                      "const var t = dlg.add(p, \"TextInput\", { \"ID\": \"user\" });\n");

    auto* d = dialog();
    ASSERT_NE (d, nullptr);
    MultipageDialog::Backdrop backdrop (*d);
    backdrop.setSize (600, 500);
    const auto element = d->getElement ((int) eval ("t"));

    run ("dlg.show(false);");
    runMessageLoopFor (50);
    ASSERT_NE (backdrop.getDialog(), nullptr);
    auto* input = multipage::Dialog::findPageBaseForInfoObject (*backdrop.getDialog(), element);
    ASSERT_NE (input, nullptr);
    input->writeState ("typed by the user");

    // As the dialog's own finish does.
    d->cancel();
    runMessageLoopFor (50);
    ASSERT_EQ (backdrop.getDialog(), nullptr);

    EXPECT_EQ (eval ("dlg.getState().user").toString(), "typed by the user");

    run ("dlg.getState().user = \"next\"; dlg.show(false);");
    runMessageLoopFor (50);
    EXPECT_EQ (shownText (backdrop, element), "next");
}

// While the dialog is shown the script writes into the state object it got, and the user then
// types into another element, which gives the script a fresh copy of the state: the script's
// write must reach the dialog's state and stay in what the script reads. Once the refresh
// finds the script running (it holds its lock on its own thread), the script's next read
// hands the write over. Before, the fresh copy replaced the script's, and the write was lost.
TEST_F (ScriptMultipageDialogRig, ConcurrencyAWriteIntoTheStateWhileTheDialogIsShownSurvivesARefresh)
{
    compileInterface ("const var p = dlg.addPage();\n"
                      "const var t = dlg.add(p, \"TextInput\", { \"ID\": \"user\" });\n"
                      "const var o = dlg.add(p, \"TextInput\", { \"ID\": \"other\" });\n");

    auto* d = dialog();
    ASSERT_NE (d, nullptr);
    MultipageDialog::Backdrop backdrop (*d);
    backdrop.setSize (600, 500);
    const auto userElement = d->getElement ((int) eval ("t"));
    const auto otherElement = d->getElement ((int) eval ("o"));

    run ("dlg.show(false);");
    runMessageLoopFor (50);
    ASSERT_NE (backdrop.getDialog(), nullptr);
    auto* other = multipage::Dialog::findPageBaseForInfoObject (*backdrop.getDialog(), otherElement);
    ASSERT_NE (other, nullptr);

    const auto live = [d] (const char* key) { return d->getOrCreateState().getGlobalState()[key].toString(); };

    // The script is not running when the refresh comes.
    run ("var s = dlg.getState(); s.user = \"written\";");
    other->writeState ("typed");
    runMessageLoopFor (50);

    EXPECT_EQ (eval ("s.user + \"|\" + dlg.getState().user + \"|\" + dlg.getState().other").toString(), "written|written|typed");
    EXPECT_EQ (live ("user"), "written");

    backdrop.getDialog()->refreshCurrentPage();
    runMessageLoopFor (20);
    EXPECT_EQ (shownText (backdrop, userElement), "written");

    // The page's elements were made anew.
    other = multipage::Dialog::findPageBaseForInfoObject (*backdrop.getDialog(), otherElement);
    ASSERT_NE (other, nullptr);

    // The script runs on its own thread through the refresh.
    std::atomic<bool> wrote { false }, refreshed { false };

    std::thread scriptThread ([&]
    {
        const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));

        if (auto* state = d->getState().getDynamicObject())
            state->setProperty ("user", "second");

        wrote = true;

        while (! refreshed)
            juce::Thread::sleep (1);

        d->getState();
    });

    while (! wrote)
        runMessageLoopFor (1);

    other->writeState ("typed again");
    runMessageLoopFor (30);
    refreshed = true;
    scriptThread.join();
    runMessageLoopFor (50);

    EXPECT_EQ (live ("user"), "second");
    EXPECT_EQ (live ("other"), "typed again");
    EXPECT_EQ (eval ("dlg.getState().user + \"|\" + dlg.getState().other").toString(), "second|typed again");
}

// A user's edit settles the script's copy on the message thread inside a call that the script
// thread waits for while it holds and lends the script lock: the settle must take the lent
// lock. Before, its plain try was refused every time, and the retries with it, so the script's
// write never reached the dialog while the script thread waited.
TEST_F (ScriptMultipageDialogRig, ConcurrencyAUserEditSettlesTheScriptsWritesUnderTheLentScriptLock)
{
    compileInterface ("const var p = dlg.addPage();\n"
                      "const var t = dlg.add(p, \"TextInput\", { \"ID\": \"user\" });\n"
                      "const var o = dlg.add(p, \"TextInput\", { \"ID\": \"other\" });\n");

    auto* d = dialog();
    ASSERT_NE (d, nullptr);
    MultipageDialog::Backdrop backdrop (*d);
    backdrop.setSize (600, 500);
    const auto otherElement = d->getElement ((int) eval ("o"));

    run ("dlg.show(false);");
    runMessageLoopFor (50);
    ASSERT_NE (backdrop.getDialog(), nullptr);
    auto* other = multipage::Dialog::findPageBaseForInfoObject (*backdrop.getDialog(), otherElement);
    ASSERT_NE (other, nullptr);

    run ("var s = dlg.getState(); s.user = \"written\";");

    EXPECT_TRUE (callWhileTheScriptThreadLendsItsLock (instrument.instrument, [&]
    {
        other->writeState ("typed");

        // Retries come every few milliseconds: a refused settle would still be refused here.
        return runMessageLoopUntil ([d] { return d->getOrCreateState().getGlobalState()["user"].toString() == "written"; }, 200);
    }));

    EXPECT_EQ (d->getOrCreateState().getGlobalState()["other"].toString(), "typed");
}

// A script keeps the state object it got in a variable while the dialog is shown, and writes
// into it again after the user's typing has refreshed what the script reads: those later writes
// must reach the dialog's state too. Before, the refresh gave the
// script a new object, so what it wrote into the one it kept was never compared, and was lost.
TEST_F (ScriptMultipageDialogRig, WritesIntoAStateObjectTheScriptKeptReachTheDialogAfterRefreshes)
{
    compileInterface ("const var p = dlg.addPage();\n"
                      "const var t = dlg.add(p, \"TextInput\", { \"ID\": \"user\" });\n"
                      "const var o = dlg.add(p, \"TextInput\", { \"ID\": \"other\" });\n");

    auto* d = dialog();
    ASSERT_NE (d, nullptr);
    MultipageDialog::Backdrop backdrop (*d);
    backdrop.setSize (600, 500);
    const auto otherElement = d->getElement ((int) eval ("o"));

    run ("dlg.show(false);");
    runMessageLoopFor (50);
    ASSERT_NE (backdrop.getDialog(), nullptr);
    auto* other = multipage::Dialog::findPageBaseForInfoObject (*backdrop.getDialog(), otherElement);
    ASSERT_NE (other, nullptr);

    const auto live = [d] (const char* key) { return d->getOrCreateState().getGlobalState()[key]; };

    run ("var kept = dlg.getState(); kept.user = \"first\"; kept.extra = 1;");
    other->writeState ("typed");
    runMessageLoopFor (50);
    ASSERT_EQ (live ("user").toString(), "first");

    // After the refresh: the same object, written again.
    run ("kept.user = \"second\"; kept.extra = 2;");
    other->writeState ("typed again");
    runMessageLoopFor (50);

    EXPECT_EQ (live ("user").toString(), "second");
    EXPECT_EQ ((int) live ("extra"), 2);
    EXPECT_EQ (live ("other").toString(), "typed again");
    EXPECT_EQ (eval ("kept.user + \"|\" + kept.other + \"|\" + dlg.getState().user").toString(), "second|typed again|second");
}

// A script writes values nested deeper than any page description goes into the state it
// kept, then changes their innermost value: both writes must reach the dialog's state whole.
// Before, copies stopped at 64 levels, so the value arrived cut off, and a deep value counted
// as changed by the dialog at every refresh, so the script's later write of it was dropped.
TEST_F (ScriptMultipageDialogRig, DeeplyNestedWritesReachTheDialogsStateWhole)
{
    compileInterface ("const var p = dlg.addPage();\n"
                      "const var o = dlg.add(p, \"TextInput\", { \"ID\": \"other\" });\n");

    auto* d = dialog();
    ASSERT_NE (d, nullptr);
    MultipageDialog::Backdrop backdrop (*d);
    backdrop.setSize (600, 500);
    const auto otherElement = d->getElement ((int) eval ("o"));

    run ("dlg.show(false);");
    runMessageLoopFor (50);
    ASSERT_NE (backdrop.getDialog(), nullptr);
    auto* other = multipage::Dialog::findPageBaseForInfoObject (*backdrop.getDialog(), otherElement);
    ASSERT_NE (other, nullptr);

    // The levels below the state's key, and the innermost value.
    const auto innermost = [d] (const char* key, int& levels)
    {
        auto v = d->getOrCreateState().getGlobalState()[key];
        levels = 0;

        while (v.isObject() || v.isArray())
        {
            v = v.isArray() ? v[0] : v["inner"];
            ++levels;
        }

        return v;
    };

    struct Case { const char* key; int depth; bool arrays; };

    for (const auto& c : { Case { "objects", 200, false }, Case { "arrays", 200, true }, Case { "shallow", 3, false } })
    {
        SCOPED_TRACE (c.key);
        const juce::String wrap (c.arrays ? "v = [v];" : "v = { \"inner\": v };");
        const juce::String walk (c.arrays ? "n = n[0];" : "n = n.inner;");
        const juce::String last (c.arrays ? "n[0] = 2;" : "n.inner = 2;");

        run ("var kept = dlg.getState(); var v = 1; for (i = 0; i < " + juce::String (c.depth) + "; i++) { " + wrap + " }\n"
             "kept." + c.key + " = v;");
        other->writeState (juce::String ("typed ") + c.key);
        runMessageLoopFor (50);

        int levels = 0;
        EXPECT_EQ ((int) innermost (c.key, levels), 1);
        EXPECT_EQ (levels, c.depth);

        run ("var n = kept." + juce::String (c.key) + "; for (i = 1; i < " + juce::String (c.depth) + "; i++) { " + walk + " }\n" + last);
        other->writeState (juce::String ("typed again ") + c.key);
        runMessageLoopFor (50);

        EXPECT_EQ ((int) innermost (c.key, levels), 2);
        EXPECT_EQ (levels, c.depth);
    }
}

// The script writes a value into its copy of the state, and then the user types into the
// element of that same value before the script's write has reached the dialog: the later
// typing must win, in the state as in what the script reads; a write of another value still
// arrives. Before, the script's older write replaced what the user had typed.
TEST_F (ScriptMultipageDialogRig, AUserEditAfterTheScriptsWriteOfTheSameValueWins)
{
    compileInterface ("const var p = dlg.addPage();\n"
                      "const var t = dlg.add(p, \"TextInput\", { \"ID\": \"user\" });\n"
                      "const var o = dlg.add(p, \"TextInput\", { \"ID\": \"other\" });\n");

    auto* d = dialog();
    ASSERT_NE (d, nullptr);
    MultipageDialog::Backdrop backdrop (*d);
    backdrop.setSize (600, 500);
    const auto userElement = d->getElement ((int) eval ("t"));

    run ("dlg.show(false);");
    runMessageLoopFor (50);
    ASSERT_NE (backdrop.getDialog(), nullptr);
    auto* user = multipage::Dialog::findPageBaseForInfoObject (*backdrop.getDialog(), userElement);
    ASSERT_NE (user, nullptr);

    run ("var s = dlg.getState(); s.user = \"scripted\"; s.other = \"also scripted\";");
    user->writeState ("typed");
    runMessageLoopFor (50);

    const auto& live = d->getOrCreateState().getGlobalState();
    EXPECT_EQ (live["user"].toString(), "typed");
    EXPECT_EQ (live["other"].toString(), "also scripted") << "a write without a conflict still arrives";
    EXPECT_EQ (eval ("dlg.getState().user + \"|\" + s.user").toString(), "typed|typed");
}

// A script keeps in the state (or gives to an element) an object that refers to one object
// twice on each of many levels, or to itself twice: every copy and depth check of it must
// take each object once per level, not once per path. Before, each went down every path
// (2^22 objects here; the cycle never ended), holding the script thread or the message thread.
TEST_F (ScriptMultipageDialogRig, ObjectsReachedByManyPathsAreCopiedAndMeasuredOnce)
{
    struct Case
    {
        const char* name;
        const char* statements;
        const char* cleanUp;
    };

    const Case cases[] = {
        { "state value", "var s = dlg.getState(); s.big = shared; dlg.setElementValue(t, \"x\"); dlg.getState().user; dlg.resetDialog();", "" },
        { "property",    "dlg.setElementProperty(t, \"Data\", shared);", "" },
        // The reset reports the state, cycle and all, to the log.
        { "cycle",       "var c = {}; c.a = c; c.b = c; var s = dlg.getState(); s.loop = c; dlg.setElementValue(t, \"x\"); dlg.getState().user; dlg.resetDialog();",
                         "c.a = 0; c.b = 0;" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        compileInterface ("const var p = dlg.addPage();\n"
                          "const var t = dlg.add(p, \"TextInput\", { \"ID\": \"user\" });\n"
                          "var shared = {};\n"
                          "for (i = 0; i < 22; i++) shared = { \"l\": shared, \"r\": shared };\n");
        runMessageLoopFor (20);

        const auto started = juce::Time::getMillisecondCounter();
        run (c.statements);
        runMessageLoopFor (20);
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 1000u);
        run (c.cleanUp);
    }
}

// With no dialog shown the script writes the state itself, while a cancel it sent earlier
// reaches the message thread, which hands the state to the finish (and to the log). Before, the
// message thread read the state there without the script lock (ThreadSanitizer: data race in
// the state object's property set between the script's write and the finish's log).
TEST_F (ScriptMultipageDialogRig, ConcurrencyTheFinishOfACancelReadsTheStateWhileTheScriptWritesIt)
{
    compileInterface ("const var p = dlg.addPage();\n");

    auto* d = dialog();
    ASSERT_NE (d, nullptr);
    runMessageLoopFor (20);
    std::atomic<bool> done { false };

    std::thread scriptThread ([&]
    {
        for (int i = 0; i < 200; ++i)
        {
            const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
            d->cancel();

            if (auto* state = d->getState().getDynamicObject())
                state->setProperty ("n" + juce::String (i % 7), i);
        }

        done = true;
    });

    do
        runMessageLoopFor (0);
    while (! done.load());

    scriptThread.join();
    runMessageLoopFor (20);
    EXPECT_EQ ((int) d->getState()["n3"], 199 - (199 - 3) % 7);
}

TEST_F (ScriptMultipageDialogRig, ShowAndCancelDriveVisibilityThroughTheMessageThread)
{
    compileInterface ("dlg.set(\"visible\", false);\n");
    auto* d = dialog();
    EXPECT_FALSE (d->isShown());

    // Hidden, a repaint sends nothing.
    run ("dlg.sendRepaintMessage();");
    EXPECT_FALSE (d->isShown());

    run ("dlg.getState().name = \"kept\"; dlg.show(false);");
    EXPECT_TRUE (d->isShown());
    runMessageLoopFor (50);
    EXPECT_TRUE ((bool) eval ("dlg.get(\"visible\")"));
    EXPECT_EQ (eval ("dlg.getState().name").toString(), "kept");

    run ("dlg.show(true);");
    const auto cleared = eval ("dlg.getState().name");
    EXPECT_TRUE (cleared.isVoid() || cleared.isUndefined());

    run ("dlg.cancel();");
    runMessageLoopFor (50);
    EXPECT_FALSE (d->isShown());
    EXPECT_FALSE ((bool) eval ("dlg.get(\"visible\")"));
}

TEST_F (ScriptMultipageDialogRig, ElementValuesGoToTheGlobalStateAndInvalidIdsDoNothing)
{
    compileInterface ("const var p = dlg.addPage();\n"
                      "const var t = dlg.add(p, \"TextInput\", { \"ID\": \"user\" });\n"
                      "dlg.setElementValue(t, \"ann\");\n"
                      "dlg.setElementValue(9, \"bob\");\n"
                      "dlg.setElementProperty(9, \"Text\", 1);\n");

    EXPECT_EQ (eval ("dlg.getState().user").toString(), "ann");
    EXPECT_TRUE (eval ("dlg.getElementProperty(t, \"ID\")").isUndefined());
    EXPECT_TRUE ((bool) eval ("dlg.navigate(42, false)"));
    runMessageLoopFor (20);
}

TEST_F (ScriptMultipageDialogRig, ExportWithoutAnOpenDialogGivesAnEmptyMonolith)
{
    // The monolith is written from the open dialog: with none there is nothing to write,
    // in the byte-count-and-point text form.
    compileInterface ("const var p = dlg.addPage();\n");
    EXPECT_EQ (eval ("dlg.exportAsMonolith(0)").toString(), "0.");
}

TEST_F (ScriptMultipageDialogRig, RecompileCallsOnFinishAndDropsTheDescription)
{
    compileInterface ("const var p = dlg.addPage();\n"
                      "dlg.bindCallback(\"onFinish\", function (id, value) { }, SyncNotification);\n");
    ASSERT_EQ (dialog()->getNumElements(), 1);

    compileInterface();
    EXPECT_EQ (dialog()->getNumElements(), 0);
    EXPECT_EQ (dialog()->getNumBoundCallbacks(), 0);
}

TEST (ScriptMultipageDialogBackdrop, ReadsTheBackgroundColourFromIntegersAndTexts)
{
    using Backdrop = ScriptingApi::Content::ScriptMultipageDialog::Backdrop;

    const std::pair<juce::var, juce::uint32> cases[] = {
        { juce::var (0x7f102030), 0x7f102030 },
        { juce::var ((juce::int64) 0xff00ff00), 0xff00ff00 },
        { juce::var ("0x88111111"), 0x88111111 },
        { juce::var ("0XFF0000FF"), 0xff0000ff },
        { juce::var ("4278190335"), 0xff0000ff },
        { juce::var (1.5), 0 },
        { juce::var (true), 0 },
        { juce::var(), 0 } };

    for (const auto& [value, expected] : cases)
        EXPECT_EQ (Backdrop::readColour (value).getARGB(), expected) << value.toString();
}

} // namespace orvo::testing
