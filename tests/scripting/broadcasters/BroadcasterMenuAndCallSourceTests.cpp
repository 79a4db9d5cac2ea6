/*
 * Checks two kinds of broadcaster sources: context menus attached to script components, and the
 * record of script places that send a message or assign an argument. The menu tests share the
 * MenuScript fixture, attach a menu by script and then read either the source itself or the mouse
 * listener entry it put on the component. An entry carries three functions for ticked, enabled and
 * text, which is how an interface would read the menu. Script code runs under the script lock,
 * while menu states and call records are also read from other threads without it. The concurrency
 * tests repeat such overlaps many times and check the state after all threads have been joined.
 */
#include "scripting/broadcasters/BroadcasterItems.h"
#include "scripting/broadcasters/ScriptBroadcaster.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>

namespace orvo
{
namespace broadcaster_menu_and_call_source_tests
{

using ScriptingObjects::ScriptBroadcaster;
using testing::ScriptProcessorInstrument;
using ContextMenu = ScriptBroadcaster::ContextMenuListener;

/** A script with the knob K1, the button B1, the broadcaster "b" of (component,
    menuItemIndex) whose listener keeps what it hears in "calls", and the state function
    "state": item "ticked" is ticked, item 2 is disabled, item 1 has the dynamic text "Dynamic".
*/
struct MenuScript
{
    // A failed compilation is reported with EXPECT because the ASSERT macros return from the
    // function, which a constructor does not allow. The test then goes on and fails at its first
    // use of the script.
    MenuScript()
    {
        const auto r = s.compile (ScriptProcessorInstrument::makeScript (
            "const var k1 = Content.addKnob(\"K1\", 0, 0);\n"
            "const var b1 = Content.addButton(\"B1\", 0, 50);\n"
            "const var b = Engine.createBroadcaster({ id: \"Menu\", args: [\"component\", \"menuItemIndex\"] });\n"
            "const var calls = [];\n"
            "reg ticked = 0;\n"
            "b.addListener(\"\", \"L\", function(c, i) { calls.push((c == k1 ? \"k1:\" : \"other:\") + i); });\n"
            "inline function state(type, index) {\n"
            "    if (type == \"active\") return index == ticked;\n"
            "    if (type == \"enabled\") return index != 2;\n"
            "    if (type == \"text\") return index == 1 ? \"Dynamic\" : undefined;\n"
            "    return false;\n"
            "}\n"));
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    juce::var get (const juce::String& expression)      { return s.evaluateLocked (expression); }

    // Runs statements in the engine that is already compiled, so variables such as "ticked" keep
    // their values between calls. An empty result means success, otherwise it is the error
    // message.
    juce::String run (const juce::String& statements)
    {
        // The engine must not be entered by two threads at once. The remover thread further down
        // calls this method too, so the lock is taken here and not by the callers.
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
        const auto r = s.script->getScriptEngine()->execute (statements, false);
        return r.failed() ? r.getErrorMessage() : juce::String();
    }

    // Everything the listener heard, in order and joined by a bar: two messages could read
    // "k1:1|other:0".
    juce::String calls()                                { return get ("calls.join(\"|\")").toString(); }
    ScriptBroadcaster* broadcaster()                    { return dynamic_cast<ScriptBroadcaster*> (get ("b").getObject()); }

    // The index counts the broadcaster's sources of every kind, and the result is null if that
    // source is no context menu. The pointer is not owning and ends with the source.
    ContextMenu* menu (int sourceIndex = 0)
    {
        return dynamic_cast<ContextMenu*> (broadcaster()->getSource (sourceIndex).get());
    }

    ScriptingApi::Content::ScriptComponent* component (const char* name)
    {
        return s.script->getScriptingContent()->getComponentById (name);
    }

    /** What the menu entry's functions answer for the item: ticked, enabled, text. */
    static juce::String readEntry (const ScriptingApi::Content::ScriptComponent::MouseListenerEntry& e, int index)
    {
        // The native arguments only point to this var, so it has to outlive the three calls. With
        // the usual script and index 0 the result is "1,1,One".
        juce::var arg (index);
        const juce::var::NativeFunctionArgs a ({}, &arg, 1);
        return juce::String ((int) (bool) e.functions[0].getNativeFunction() (a)) + ","
             + juce::String ((int) (bool) e.functions[1].getNativeFunction() (a)) + ","
             + e.functions[2].getNativeFunction() (a).toString();
    }

    ScriptProcessorInstrument s;
};

TEST (BroadcasterContextMenuSource, EveryItemTakesItsStateFromTheStateFunction)
{
    MenuScript f;
    // The item "{DYNAMIC}" has no text of its own to show; the state function delivers "Dynamic"
    // for index 1.
    ASSERT_TRUE (f.run ("b.attachToContextMenu(\"K1\", state, [\"One\", \"{DYNAMIC}\", \"Three\"], \"menu\", false);").isEmpty());

    auto* m = f.menu();
    ASSERT_NE (m, nullptr);
    EXPECT_EQ (m->getItemType().toString(), "ContextMenu");

    struct Case { int index; bool ticked, enabled; const char* text; };
    // "ticked" is still 0 here. For index 3 the state function would answer enabled, as 3 is not
    // 2, so the expected false shows that an index past the items is answered without it.
    const Case cases[] = {
        { 0, true, true, "One" },       // no text from the function: the item's own
        { 1, false, true, "Dynamic" },
        { 2, false, false, "Three" },
        { 3, false, false, "" },        // past the items
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (m->isTicked (c.index), c.ticked) << c.index;
        EXPECT_EQ (m->isEnabled (c.index), c.enabled) << c.index;
        EXPECT_EQ (m->getItemText (c.index), juce::String (c.text)) << c.index;
    }

    // The kept states change only when they are asked for again.
    f.run ("ticked = 2;");
    EXPECT_TRUE (m->isTicked (0));
    // Without this call the menu would still show item 0 as ticked, although the script variable
    // has been 2 since the previous line.
    f.run ("b.refreshContextMenuState();");
    EXPECT_FALSE (m->isTicked (0));
    EXPECT_TRUE (m->isTicked (2));

    // A delivered message asks again as well.
    f.run ("ticked = 1; b.sendSyncMessage([k1, 5]);");
    EXPECT_TRUE (m->isTicked (1));
}

// Headers and separators are no items: the state function is asked by the index among the
// items, and the item after a separator is the third item, not the fifth entry.
TEST (BroadcasterContextMenuSource, HeadersAndSeparatorsAreNotCountedAsItems)
{
    MenuScript f;
    // "ticked" is set before the menu is attached, because the states are asked for at that point
    // and then kept. The five entries give three items: One is 0, the dynamic one is 1 and Three
    // is 2, so Three is both ticked and disabled.
    ASSERT_TRUE (f.run ("ticked = 2; b.attachToContextMenu(\"K1\", state, [\"**Head**\", \"One\", \"{DYNAMIC}\", \"___\", \"Three\"], \"menu\", false);").isEmpty());

    auto* m = f.menu();
    ASSERT_NE (m, nullptr);
    EXPECT_EQ (m->getNumItems(), 3);
    EXPECT_EQ (m->getItemText (1), "Dynamic");
    EXPECT_EQ (m->getItemText (2), "Three");
    EXPECT_TRUE (m->isTicked (2));
    EXPECT_FALSE (m->isEnabled (2));
}

TEST (BroadcasterContextMenuSource, AStateFunctionThatCannotBeCalledLeavesItemsUntickedAndDisabled)
{
    MenuScript f;
    // The number 0 takes the place of the state function. Attaching still succeeds, and the items
    // fall back to their own texts.
    ASSERT_TRUE (f.run ("b.attachToContextMenu(\"K1\", 0, [\"One\", \"Two\"], \"menu\", false);").isEmpty());

    auto* m = f.menu();
    ASSERT_NE (m, nullptr);

    for (int i = 0; i < 2; ++i)
    {
        EXPECT_FALSE (m->isTicked (i));
        EXPECT_FALSE (m->isEnabled (i));
    }

    EXPECT_EQ (m->getItemText (1), "Two");
}

TEST (BroadcasterContextMenuSource, EachComponentGetsOneMenuEntryOpenedByTheChosenButton)
{
    struct Case { const char* leftClick; int trigger; };
    // The first member is pasted into the script as its last argument, so it is a text and not a
    // bool.
    const Case cases[] = { { "false", ContextMenu::rightClickTrigger }, { "true", ContextMenu::leftClickTrigger } };

    for (const auto& c : cases)
    {
        MenuScript f;
        // Components can be given by id or by reference, here one of each in the same array.
        ASSERT_TRUE (f.run (juce::String ("b.attachToContextMenu([\"K1\", b1], state, [\"One\", \"{DYNAMIC}\"], \"menu\", ") + c.leftClick + ");").isEmpty());
        // Attaching a menu turns on the broadcaster's queue.
        EXPECT_TRUE (f.broadcaster()->isQueueEnabled());

        for (auto* name : { "K1", "B1" })
        {
            const auto& entries = f.component (name)->getMouseListeners();
            ASSERT_EQ (entries.size(), 1) << name;
            // The entry calls the broadcaster back itself, not the menu source. The cast brings
            // both sides of the comparison to the same base class pointer.
            EXPECT_EQ (entries[0].listener.get(), static_cast<ConstScriptingObject*> (f.broadcaster()));
            EXPECT_EQ (entries[0].callbackLevel, 1);
            EXPECT_EQ (entries[0].settings[0], c.trigger) << c.leftClick;
            EXPECT_EQ (entries[0].settings[1], ContextMenu::menuDelayMs);
            EXPECT_EQ (MenuScript::readEntry (entries[0], 0), "1,1,One");
            // "ticked" is 0 and only item 2 is disabled, so item 1 reads as not ticked, enabled
            // and with its dynamic text.
            EXPECT_EQ (MenuScript::readEntry (entries[0], 1), "0,1,Dynamic");
        }
    }
}

TEST (BroadcasterContextMenuSource, ASecondMenuReplacesTheFirstAndRemovalKeepsTheMouseEntries)
{
    MenuScript f;
    ASSERT_TRUE (f.run ("b.attachToComponentMouseEvents(\"K1\", \"Clicks Only\", \"mouse\");"
                        "b.attachToContextMenu(\"K1\", state, [\"One\"], \"first\", false);"
                        "b.attachToContextMenu(\"K1\", state, [\"Other\"], \"second\", false);").isEmpty());

    auto* k1 = f.component ("K1");
    // Counts only the menu entries, so the entry of the mouse-event source on the same knob can be
    // told apart from them.
    auto countMenus = [k1]
    {
        int n = 0;

        for (const auto& e : k1->getMouseListeners())
            n += ContextMenu::isContextMenuEntry (e) ? 1 : 0;

        return n;
    };

    // Three sources were attached, but the knob holds two entries: one for the mouse events and
    // one for the menus, since the second menu took the place of the first.
    ASSERT_EQ (k1->getMouseListeners().size(), 2);
    EXPECT_EQ (countMenus(), 1);

    for (const auto& e : k1->getMouseListeners())
        if (ContextMenu::isContextMenuEntry (e))
        {
            EXPECT_EQ (MenuScript::readEntry (e, 0), "1,1,Other");
        }

    // Both menu sources gone: the mouse-event entry stays.
    EXPECT_TRUE ((bool) f.get ("b.removeSource(\"second\")"));
    EXPECT_TRUE ((bool) f.get ("b.removeSource(\"first\")"));
    ASSERT_EQ (k1->getMouseListeners().size(), 1);
    // The level tells which entry is left: 2 belongs to the mouse events asked for above, whereas
    // a menu entry has level 1.
    EXPECT_EQ (k1->getMouseListeners()[0].callbackLevel, 2);

    // And the mouse-event source going leaves a menu in place.
    f.run ("b.attachToContextMenu(\"K1\", state, [\"One\"], \"third\", false); b.removeSource(\"mouse\");");
    ASSERT_EQ (k1->getMouseListeners().size(), 1);
    EXPECT_EQ (countMenus(), 1);
}

TEST (BroadcasterContextMenuSource, RemovingOneMenuSourceLeavesTheOtherMenusOfTheBroadcaster)
{
    // "first" covers K1 and B1; "second" then takes K1 over. Whichever goes first, the
    // menus of the one left stay on every component it still covers.
    struct Case { const char* removed; const char* k1Menu; const char* b1Menu; };
    // The texts are what each component's menus answer for item 0, and an empty one means no menu.
    // With "second" gone K1 has none, because the menu of "first" was replaced there and does not
    // come back, while B1 still shows One.
    const Case cases[] = {
        { "first", "1,1,Other", "" },
        { "second", "", "1,1,One" },
    };

    for (const auto& c : cases)
    {
        MenuScript f;
        ASSERT_TRUE (f.run ("b.attachToContextMenu([\"K1\", b1], state, [\"One\"], \"first\", false);"
                            "b.attachToContextMenu(\"K1\", state, [\"Other\"], \"second\", true);").isEmpty());

        EXPECT_TRUE ((bool) f.get (juce::String ("b.removeSource(\"") + c.removed + "\")")) << c.removed;

        for (auto* name : { "K1", "B1" })
        {
            // All menu entries are collected, so a leftover would show up as a second text after a
            // bar.
            juce::StringArray menus;

            for (const auto& e : f.component (name)->getMouseListeners())
                if (ContextMenu::isContextMenuEntry (e))
                    menus.add (MenuScript::readEntry (e, 0));

            const juce::String expected (juce::String (name) == "K1" ? c.k1Menu : c.b1Menu);
            EXPECT_EQ (menus.joinIntoString ("|"), expected) << c.removed << " removed, " << name;
        }
    }
}

TEST (BroadcasterContextMenuSource, ABroadcasterThatGoesTakesOnlyItsOwnMenusOffTheComponents)
{
    MenuScript f;
    ASSERT_TRUE (f.run ("b.attachToContextMenu(\"K1\", state, [\"Kept\"], \"menu\", false);").isEmpty());

    {
        // This broadcaster is made here and not in the script, so that the local pointer is its
        // only owner and the end of the block deletes it.
        ScriptBroadcaster::Ptr other (new ScriptBroadcaster (f.s.script, f.s.script->getScriptEngine(),
                                                             juce::JSON::parse ("[\"component\", \"index\"]")));
        // Declared after the pointer, so the lock is released first and the broadcaster is deleted
        // without this scope holding it.
        const juce::ScopedLock sl (f.s.instrument.getLockForType (LockHelpers::ScriptLock));
        // The items can also be given as one plain string instead of an array.
        other->attachToContextMenu (juce::Array<juce::var> { "K1", "B1" }, f.get ("state"), "Gone", "other", true);
        // Menus replace each other only within one broadcaster, so the knob now carries one entry
        // of each.
        EXPECT_EQ (f.component ("K1")->getMouseListeners().size(), 2);
    }

    // The other broadcaster was held by nothing else: its menus went with it.
    EXPECT_EQ (f.component ("B1")->getMouseListeners().size(), 0);

    const auto& k1 = f.component ("K1")->getMouseListeners();
    ASSERT_EQ (k1.size(), 1);
    EXPECT_EQ (k1[0].listener.get(), static_cast<ConstScriptingObject*> (f.broadcaster()));
    // The text proves that the surviving entry still reaches its own source and was not just left
    // in the list.
    EXPECT_EQ (MenuScript::readEntry (k1[0], 0), "1,1,Kept");
}

TEST (BroadcasterContextMenuSource, AChosenItemArrivesWithItsComponent)
{
    MenuScript f;
    // The record is emptied after attaching, so whatever the listener may have heard before does
    // not count.
    ASSERT_TRUE (f.run ("b.attachToContextMenu(\"K1\", state, [\"One\", \"Two\"], \"menu\", false); calls.clear();").isEmpty());

    // What the interface does with the chosen item: it calls the entry's listener back.
    juce::var args[2] = { juce::var (f.component ("K1")), 1 };
    auto* callable = dynamic_cast<WeakCallbackHolder::CallableObject*> (f.broadcaster());
    ASSERT_NE (callable, nullptr);

    {
        const juce::ScopedLock sl (f.s.instrument.getLockForType (LockHelpers::ScriptLock));
        // The call itself only has to report success; the listener is waited for separately.
        EXPECT_TRUE (callable->call (f.s.script->getScriptEngine(), juce::var::NativeFunctionArgs ({}, args, 2), nullptr).wasOk());
    }

    // The message may arrive later, so the loop runs until it was heard, for at most five seconds.
    // The text "k1:1" confirms both the component and the index, and that it came once.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return f.calls() == "k1:1"; }, 5000)) << f.calls();
}

TEST (BroadcasterContextMenuSourceConcurrency, TheMenuReadsItsStatesWhileTheScriptRefreshesThem)
{
    MenuScript f;
    ASSERT_TRUE (f.run ("b.attachToContextMenu(\"K1\", state, [\"One\", \"{DYNAMIC}\", \"Three\"], \"menu\", false);").isEmpty());
    auto* m = f.menu();
    ASSERT_NE (m, nullptr);

    std::atomic<bool> stop { false };
    std::atomic<int> wrongTexts { 0 };

    // Reads as a menu on another thread would, without the script lock. Only the texts are judged
    // here, since ticks may change between two reads.
    std::thread reader ([&]
    {
        while (! stop.load())
        {
            for (int i = 0; i < 3; ++i)
            {
                juce::ignoreUnused (m->isTicked (i), m->isEnabled (i));
                const auto t = m->getItemText (i);

                // Each of the three texts is accepted for each index: the check is for empty or
                // damaged strings, not for a certain order.
                if (t != "One" && t != "Dynamic" && t != "Three")
                    ++wrongTexts;
            }
        }
    });

    // Each round moves the tick to the next item and asks for the states again, so the kept states
    // are rewritten while the reader uses them.
    for (int i = 0; i < 200; ++i)
        f.run ("ticked = " + juce::String (i % 3) + "; b.refreshContextMenuState();");

    // The reader must have ended before the counter is judged and before the locals it refers to
    // go out of scope.
    stop = true;
    reader.join();
    EXPECT_EQ (wrongTexts.load(), 0);
    // The last round had i = 199, and 199 % 3 is 1, so the tick ends on the dynamic item.
    EXPECT_TRUE (m->isTicked (199 % 3));
}

// The interface keeps a copy of each menu entry and builds the menu from it on the message
// thread, without the script lock, while the script may remove the source at the same time:
// the entry's functions must never read the state of a source that is being deleted. Once the
// source is gone they answer with no items.
TEST (BroadcasterContextMenuSourceConcurrency, AMenuBuiltWhileTheScriptRemovesItsSourceReadsLiveState)
{
    MenuScript f;
    int emptyAfterRemoval = 0;

    for (int round = 0; round < 100; ++round)
    {
        ASSERT_TRUE (f.run ("b.attachToContextMenu(\"K1\", state, [\"One\", \"{DYNAMIC}\", \"Three\"], \"menu\", false);").isEmpty());

        // The copy lives outside the locked block and outlasts the source it was taken from, like
        // the one an interface holds.
        ScriptingApi::Content::ScriptComponent::MouseListenerEntry entry;

        {
            // The component's listener list belongs to the script side, so it is copied under the
            // lock. The reads further down are made without it.
            const juce::ScopedLock sl (f.s.instrument.getLockForType (LockHelpers::ScriptLock));

            for (const auto& e : f.component ("K1")->getMouseListeners())
                if (ContextMenu::isContextMenuEntry (e))
                    entry = e;
        }

        // Checked before the thread is started: a failing ASSERT returns at once, and destroying a
        // thread that was not joined would end the whole program.
        ASSERT_TRUE (entry.functions[2].isMethod());

        std::atomic<bool> go { false };
        // The thread is started first and held back by the flag, so the removal overlaps with the
        // reads instead of coming after the start-up time of a thread.
        std::thread remover ([&]
        {
            while (! go.load())
                std::this_thread::yield();

            f.run ("b.removeAllSources();");
        });

        go = true;

        // Ten reads of each item. The answers are ignored, because both the live state and the
        // empty one are right while the removal is running.
        for (int k = 0; k < 30; ++k)
            juce::ignoreUnused (MenuScript::readEntry (entry, k % 3));

        remover.join();

        // After the join the source is certainly gone, so from here on the copied entry has just
        // one right answer: an undefined text.
        juce::var arg (0);
        if (entry.functions[2].getNativeFunction() (juce::var::NativeFunctionArgs ({}, &arg, 1)).isUndefined())
            ++emptyAfterRemoval;
    }

    // One for each round; a smaller number means that a copied entry still answered with items
    // after its source was removed.
    EXPECT_EQ (emptyAfterRemoval, 100);
}

//==============================================================================
TEST (BroadcasterScriptCallSource, EachPlaceThatSendsOrAssignsIsRecordedOnce)
{
    ScriptProcessorInstrument s;
    // Four calls run, but they come from two places in the script: the sendMessage inside send()
    // and the assignment inside assign(). setBypassed is neither of the two and must leave no
    // trace.
    const auto r = s.compile (ScriptProcessorInstrument::makeScript (
        "const var b = Engine.createBroadcaster({ x: 0 });\n"
        "function send(v) { b.sendMessage(v, true); }\n"
        "function assign(v) { b.x = v; }\n"
        "send(1); send(2); assign(3); assign(4);\n"
        "b.setBypassed(false, false, false);\n"));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    auto* b = dynamic_cast<ScriptBroadcaster*> (s.evaluateLocked ("b").getObject());
    ASSERT_NE (b, nullptr);
    // The record is a single source that was created by the calls themselves; the script attaches
    // nothing.
    ASSERT_EQ (b->getNumSources(), 1);

    auto* calls = dynamic_cast<ScriptBroadcaster::ScriptCallListener*> (b->getSource (0).get());
    ASSERT_NE (calls, nullptr);
    EXPECT_EQ (calls->getItemType().toString(), "ScriptFunctionCalls");
    EXPECT_EQ (calls->metadata.colour, juce::Colour (0xffc65638));
    ASSERT_EQ (calls->items.size(), 2);
    EXPECT_EQ (calls->items[0]->methodName, "sendMessage");
    // An assignment is recorded under the name of the argument, here x.
    EXPECT_EQ (calls->items[1]->methodName, "x");
    // The places are in script order: send() stands before assign() in the text, so its character
    // number is smaller.
    EXPECT_LT (calls->items[0]->location.charNumber, calls->items[1]->location.charNumber);
    EXPECT_EQ (calls->getDebugChildren().size(), 2);

    // The same place again, or a member that is no argument, adds nothing.
    DebugableObjectBase::Location again = calls->items[0]->location;
    EXPECT_FALSE (b->addLocationForFunctionCall ("sendMessage", again));
    // The location is new, so it is the member name that makes the broadcaster refuse this one.
    EXPECT_FALSE (b->addLocationForFunctionCall ("setBypassed", { "other", 5 }));
    EXPECT_EQ (calls->items.size(), 2);
}

TEST (BroadcasterScriptCallSource, ATargetAddedAfterARecordedPlaceStillHearsTheLastValues)
{
    ScriptProcessorInstrument s;
    // The message is sent before the listener exists, so the listener can only hear 7 if the last
    // values are passed on when it is added.
    const auto r = s.compile (ScriptProcessorInstrument::makeScript (
        "const var b = Engine.createBroadcaster({ x: 0 });\n"
        "const var heard = [];\n"
        "b.sendMessage(7, true);\n"
        "b.addListener(\"\", \"L\", function(x) { heard.push(x); });\n"));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    auto* b = dynamic_cast<ScriptBroadcaster*> (s.evaluateLocked ("b").getObject());
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (b->getNumSources(), 1);
    // The record of call places counts as a source but not as a message source. The two numbers
    // have to differ here, and the listener added later is still called with the last value,
    // exactly once.
    EXPECT_EQ (b->getNumMessageSources(), 0);
    EXPECT_EQ (s.evaluateLocked ("heard.join(\",\")").toString(), "7");
}

// Call places are told by whichever thread binds a call first: two threads telling their
// first places at once while the debugger reads the record leave one record holding every place.
TEST (BroadcasterScriptCallSourceConcurrency, PlacesToldFromTwoThreadsEndUpInOneRecord)
{
    ScriptProcessorInstrument s;
    // The script does nothing; compiling it provides the engine that the broadcasters below are
    // created with.
    const auto r = s.compile (ScriptProcessorInstrument::makeScript ("const var unused = 0;\n"));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    // The first place of a broadcaster is the one both threads may tell at once: many rounds.
    constexpr int numRounds = 100, placesPerThread = 20;

    for (int round = 0; round < numRounds; ++round)
    {
        // A fresh broadcaster for each round, as only one without a record can show two threads
        // creating it at the same time. The var owns it until the round ends.
        juce::var held (new ScriptBroadcaster (s.script, s.script->getScriptEngine(), juce::JSON::parse (R"({"x": 0})")));
        auto* b = dynamic_cast<ScriptBroadcaster*> (held.getObject());
        ASSERT_NE (b, nullptr);

        // Counts the two telling threads and the reader, so the telling starts when all three are
        // running.
        std::atomic<int> ready { 0 };
        std::atomic<bool> stop { false };

        auto tell = [&] (int first)
        {
            ++ready;

            while (ready.load() < 3)
                std::this_thread::yield();

            // Each place has its own character number: one thread tells 0 to 19 and the other 20
            // to 39. None is a repeat, so all of them must be kept.
            for (int i = 0; i < placesPerThread; ++i)
                b->addLocationForFunctionCall (i % 2 == 0 ? "sendMessage" : "x", { "Script.js", first + i });
        };

        std::thread reader ([&]
        {
            ++ready;

            // The number of sources may grow from 0 to 1 during the loop, and a source is used
            // only if one was returned. The local variable holds it while its children are
            // counted.
            while (! stop.load())
                for (int i = 0; i < b->getNumSources(); ++i)
                    if (auto source = b->getSource (i))
                        juce::ignoreUnused (source->getDebugChildren().size());
        });

        std::thread a (tell, 0), c (tell, placesPerThread);
        a.join();
        c.join();
        // Set after both telling threads have ended, so the reader is active during the whole time
        // of writing.
        stop = true;
        reader.join();

        // All threads are joined before this ASSERT, which may leave the test. Two records would
        // mean that both threads created one for their first place.
        ASSERT_EQ (b->getNumSources(), 1) << "round " << round;
        auto* calls = dynamic_cast<ScriptBroadcaster::ScriptCallListener*> (b->getSource (0).get());
        ASSERT_NE (calls, nullptr);
        // Twenty places from each thread make 40 children; a smaller number would mean that a
        // place was lost.
        EXPECT_EQ (calls->getDebugChildren().size(), 2 * placesPerThread);
    }
}

} // namespace broadcaster_menu_and_call_source_tests
} // namespace orvo
