#include "scripting/processors/wrappers/TableWrapper.h"

#include "engine/main_controller/threading/LockHelpers.h"
#include "tests/scripting/processors/wrappers/InterfaceTestFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace orvo::testing
{

/** The message thread makes and deletes table wrappers (each joins and leaves the table's source
    listeners) while a running script moves the table between data objects, which tells those
    listeners on the scripting thread. The list of listeners is shared by both threads.
*/
TEST_F (InterfaceFixture, ComplexDataWrapperConcurrencyWrappersComeAndGoWhileTheScriptMovesTheirTable)
{
    build ("const var T = Content.addTable(\"T\", 0, 0);\n"
           "const var T2 = Content.addTable(\"T2\", 0, 0);");

    auto& c = *instrument.script->getScriptingContent();
    auto* t = dynamic_cast<ScriptingApi::Content::ScriptTable*> (c.getComponentById ("T"));
    auto* t2 = c.getComponentById ("T2");
    ASSERT_TRUE (t != nullptr && t2 != nullptr);

    const auto index = c.getComponentIndex (t);
    std::atomic<bool> running { true };
    std::atomic<int> moves { 0 };

    std::thread script ([&]
    {
        for (int round = 0; running.load() && round < 3000; ++round)
        {
            {
                const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
                t->linkToData (round % 2 == 0 ? juce::var (t2) : juce::var (-1));
                moves.fetch_add (1);
            }

            std::this_thread::yield();
        }

        running.store (false);
    });

    const auto end = juce::Time::getMillisecondCounter() + 1000;

    while (running.load() && juce::Time::getMillisecondCounter() < end)
    {
        std::vector<std::unique_ptr<ScriptCreatedComponentWrappers::TableWrapper>> wrappers;

        for (int i = 0; i < 24; ++i)
            wrappers.push_back (std::make_unique<ScriptCreatedComponentWrappers::TableWrapper> (content.get(), t, index));

        wrappers.clear();
    }

    running.store (false);
    script.join();
    runMessageLoopFor (200);

    EXPECT_GT (moves.load(), 0);

    // The wrapper that stays still follows the last move.
    t->linkToData (juce::var (t2));
    runMessageLoopFor (200);

    auto* w = wrapperNamed ("T");
    auto* editor = w != nullptr ? dynamic_cast<TableEditor*> (w->getComponent()) : nullptr;
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (static_cast<ComplexDataUIBase*> (editor->getEditedTable()), t->getCurrentData());
}

} // namespace orvo::testing
