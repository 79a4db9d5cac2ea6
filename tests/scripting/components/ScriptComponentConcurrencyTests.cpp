#include "engine/main_controller/threading/KillStateHandler.h"
#include "tests/scripting/components/InterfaceScriptFixture.h"

#include <atomic>
#include <functional>
#include <thread>

namespace orvo
{
namespace
{

using testing::InterfaceScript;
using Component = ScriptingApi::Content::ScriptComponent;

// State that the script sets on its own thread and that other threads read without the script
// lock: the control path asks whether the callback is deferred on any thread, the wrapper reads
// the style-sheet pseudo state on the message thread.
TEST (ScriptComponentConcurrency, StateTheScriptSetsIsReadWholeOnOtherThreads)
{
    struct Case
    {
        const char* name;
        std::function<void (Component&, int)> write;
        std::function<int (const Component&)> read;
    };

    const Case cases[] = {
        { "deferControlCallback",
          [] (Component& c, int i) { c.set ("deferControlCallback", i % 2 == 0); },
          [] (const Component& c) { return c.isControlCallbackDeferred() ? 1 : 0; } },
        { "pseudo state",
          [] (Component& c, int i) { c.setStyleSheetPseudoState (i % 2 == 0 ? ":hover" : ""); },
          [] (const Component& c) { return c.getStyleSheetPseudoState(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        InterfaceScript s;
        ASSERT_TRUE (s.compileInterface ("const var a = Content.addTestComponent(\"A\", 0, 0);"));
        auto* a = s.component ("A");
        ASSERT_NE (a, nullptr);

        // The two sides overlap for a while: the writer goes on until the reader has read
        // many times after the writer's first thousand writes.
        std::atomic<int> numWrites { 0 };
        std::atomic<bool> stop { false };

        std::thread scriptSide ([&]
        {
            for (int i = 1; ! stop.load(); ++i)
            {
                c.write (*a, i);
                numWrites.store (i, std::memory_order_relaxed);
            }
        });

        int numReadsWhileWriting = 0;

        while (numReadsWhileWriting < 20000)
        {
            c.read (*a);

            if (numWrites.load (std::memory_order_relaxed) > 1000)
                ++numReadsWhileWriting;
        }

        stop.store (true);
        scriptSide.join();

        const auto lastWrite = numWrites.load();

        // The last write is the one every thread sees in the end.
        InterfaceScript reference;
        ASSERT_TRUE (reference.compileInterface ("const var a = Content.addTestComponent(\"A\", 0, 0);"));
        auto* expected = reference.component ("A");
        c.write (*expected, lastWrite);
        EXPECT_EQ (c.read (*a), c.read (*expected));
        testing::runMessageLoopFor (0);
    }
}

// The view adds and removes its z-level and sub-component listeners on the message thread
// while the script sets a z-level, and a panel's sub-component update reaches them: both lists
// are read whole, and a listener that was added once is told the last level.
TEST (ScriptComponentConcurrency, ListenersAddedOnTheMessageThreadWhileTheScriptTellsThem)
{
    struct Listener  : public Component::ZLevelListener,
                       public Component::SubComponentListener
    {
        void zLevelChanged (int newLevel) override                   { level.store (newLevel); }
        void subComponentAdded (Component*) override                 {}
        void subComponentRemoved (Component*) override               {}

        std::atomic<int> level { -1 };
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface ("const var a = Content.addTestComponent(\"A\", 0, 0);"));
    auto* a = s.component ("A");
    ASSERT_NE (a, nullptr);

    Listener kept;
    a->addZLevelListener (&kept);
    a->addSubComponentListener (&kept);

    std::atomic<bool> stop { false };
    std::atomic<int> numSets { 0 };
    const juce::StringArray levels { "Back", "Default", "Front", "AlwaysOnTop" };

    std::thread scriptSide ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            a->setZLevel (levels[i % 4]);
            a->loseFocus();
            numSets.store (i + 1);
        }

        a->setZLevel ("Back");
        a->setZLevel ("Front");
    });

    for (int i = 0; i < 3000 || numSets.load() < 1000; ++i)
    {
        // Enough of them that the lists grow and shrink their storage.
        std::vector<std::unique_ptr<Listener>> added;

        for (int j = 0; j < 9; ++j)
        {
            added.push_back (std::make_unique<Listener>());
            a->addZLevelListener (added.back().get());
            a->addSubComponentListener (added.back().get());
        }

        for (auto& l : added)
        {
            a->removeZLevelListener (l.get());
            a->removeSubComponentListener (l.get());
        }
    }

    stop.store (true);
    scriptSide.join();

    EXPECT_EQ (kept.level.load(), levels.indexOf ("Front"));
    a->removeZLevelListener (&kept);
    a->removeSubComponentListener (&kept);
}

// A note callback (a thread in the audio thread's place running the script) sets an array
// property and changes the array at once, again and again, while the message thread takes the
// hand-over and stores it: what is stored is each time a whole array as it was set, never the
// script's own that it goes on changing (ThreadSanitizer: the tree's store and this read of the
// array against the script's writes).
TEST (ScriptComponentConcurrency, AnArrayPropertySetInANoteCallbackAndChangedAfterIsStoredWhole)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (R"(
        const var a = Content.addTestComponent("A", 0, 0);
        const var list = [0, 0, 0];
        reg i = 0;
        inline function note(i)
        {
            list[0] = i; list[1] = i; list[2] = i;
            a.set("tooltip", list);
            list[0] = -1; list[1] = -1; list[2] = -1;
        }
        function play()
        {
            for (i = 1; i <= 1500; i++)
                note(i);
        }
    )"));
    auto* a = s.component ("A");
    ASSERT_NE (a, nullptr);

    std::atomic<bool> done { false };
    auto result = juce::Result::ok();

    std::thread audio ([&]
    {
        s.instrument.getKillStateHandler().handleKillState();
        auto r = juce::Result::ok();
        s.script->getScriptEngine()->evaluate ("play()", &r);
        result = r;
        done.store (true);
    });

    int numBroken = 0;

    const auto check = [&]
    {
        const auto stored = a->getScriptObjectProperty ("tooltip");

        if (auto* items = stored.getArray())
            if (items->size() != 3 || (int) (*items)[0] <= 0 || (*items)[1] != (*items)[0] || (*items)[2] != (*items)[0])
                ++numBroken;
    };

    while (! done.load())
    {
        testing::runMessageLoopFor (0);
        check();
    }

    audio.join();
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    EXPECT_TRUE (testing::runMessageLoopUntil ([&]
    {
        const auto stored = a->getScriptObjectProperty ("tooltip");
        return stored.isArray() && stored.getArray()->getFirst() == juce::var (1500);
    }))
        << juce::JSON::toString (a->getScriptObjectProperty ("tooltip"), true);
    check();
    EXPECT_EQ (numBroken, 0);
}

} // namespace
} // namespace orvo
