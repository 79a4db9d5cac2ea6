/*
 * Sets the user preset tag list, first by script calls and then from a second thread, and checks
 * what UserPresetHandler gives back. The script test compares the handler's list after each call.
 * The other reads it on the test thread while the writer keeps replacing it, and expects one of
 * the lists exactly as it was set.
 */
#include "CoreApiScript.h"

#include "engine/main_controller/presets/UserPresetHandler.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <atomic>
#include <thread>

namespace orvo
{
namespace
{

TEST (EngineUserPresetTags, AnArrayOfTagsBecomesTheHandlersListAndAnythingElseIsIgnored)
{
    testing::TestInstrumentProcessor mc;
    CoreApiScript script { &mc };

    struct Case { const char* code; const char* list; };

    // Rows share one handler and depend on their order: the second and third expect the list the
    // first one left. In the fourth, the repeat and the empty tag drop out, leaving just Keys.
    const Case cases[] =
    {
        { "Engine.setUserPresetTagList ([\"Pad\", \"Lead\", 5]);",   "Pad,Lead,5" },
        { "Engine.setUserPresetTagList (\"Bass\");",                 "Pad,Lead,5" },
        { "Engine.setUserPresetTagList ({ tags: [\"Bass\"] });",     "Pad,Lead,5" },
        { "Engine.setUserPresetTagList ([\"Keys\", \"Keys\", \"\"]);", "Keys" },
        { "Engine.setUserPresetTagList ([]);",                       "" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (script.run (c.code), "") << c.code;
        EXPECT_EQ (mc.getUserPresetHandler().getTagList().joinIntoString (","), c.list) << c.code;
    }

    EXPECT_TRUE (script.errors.isEmpty()) << script.errors.joinIntoString ("|");
}

TEST (EngineUserPresetTagsConcurrency, TheBrowserReadsWholeListsWhileAScriptSetsThem)
{
    testing::TestInstrumentProcessor mc;
    auto& handler = mc.getUserPresetHandler();

    const juce::StringArray lists[] = { { "Pad", "Lead" }, { "Bass", "Keys", "Drums" }, {} };
    std::atomic<bool> stop { false };

    std::thread script ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
            handler.setTagList (lists[i % 3]);
    });

    int reads = 0;

    for (const auto deadline = juce::Time::getMillisecondCounter() + 300; juce::Time::getMillisecondCounter() < deadline; ++reads)
    {
        const auto read = handler.getTagList();
        // Non-fatal on purpose of control flow: returning from here would destroy a thread that is
        // still joinable, which ends the program.
        EXPECT_TRUE (read == lists[0] || read == lists[1] || read == lists[2]) << read.joinIntoString (",");

        // The listeners' updates are delivered here meanwhile.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    stop.store (true);
    script.join();
    EXPECT_GT (reads, 0);
}

} // namespace
} // namespace orvo
