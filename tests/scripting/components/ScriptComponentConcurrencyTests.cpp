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

} // namespace
} // namespace orvo
