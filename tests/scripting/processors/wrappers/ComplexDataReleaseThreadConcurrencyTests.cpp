#include "scripting/processors/wrappers/TableWrapper.h"

#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "tests/scripting/processors/wrappers/InterfaceTestFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo::testing
{

namespace
{
    /** Counts where tables die: the message thread may show one, so it must never free one. */
    struct FreeCounts
    {
        std::atomic<int> onMessageThread { 0 }, elsewhere { 0 };
    };

    struct CountedTable  : public SampleLookupTable
    {
        explicit CountedTable (FreeCounts& c) : counts (c) {}

        ~CountedTable() override
        {
            auto* mm = juce::MessageManager::getInstanceWithoutCreating();
            (mm != nullptr && mm->isThisTheMessageThread() ? counts.onMessageThread : counts.elsewhere).fetch_add (1);
        }

        FreeCounts& counts;
    };
}

TEST_F (InterfaceFixture, ComplexDataReleaseConcurrencyNoTableAnEditorShowedIsFreedOnTheMessageThread)
{
    build ("const var D = Content.addTable(\"D\", 0, 0);\n"
           "D.set(\"processorId\", \"Script\");\n"
           "D.set(\"tableIndex\", 0);");

    auto& c = *instrument.script->getScriptingContent();
    auto* d = dynamic_cast<ScriptingApi::Content::ScriptTable*> (c.getComponentById ("D"));
    auto* slots = dynamic_cast<ProcessorWithDynamicExternalData*> (instrument.script);
    ASSERT_TRUE (d != nullptr && slots != nullptr);

    // Outlives the fixture, which frees the last table the module holds when it goes.
    static FreeCounts counts;
    counts.onMessageThread = 0;
    counts.elsewhere = 0;
    const auto index = c.getComponentIndex (d);
    std::atomic<bool> running { true };

    std::thread script ([&]
    {
        for (int round = 0; running.load() && round < 1500; ++round)
        {
            {
                const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
                slots->replaceDataObject (kurn::ExternalData::DataType::Table, 0, new CountedTable (counts));
                d->setScriptObjectPropertyWithChangeMessage ("tableIndex", 0, true);
            }

            std::this_thread::yield();
        }

        running.store (false);
    });

    const auto end = juce::Time::getMillisecondCounter() + 1500;

    while (running.load() && juce::Time::getMillisecondCounter() < end)
    {
        ScriptCreatedComponentWrappers::TableWrapper w (content.get(), d, index);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    running.store (false);
    script.join();
    runMessageLoopFor (200);

    // What the editors let go of last waits for the next move on the scripting thread.
    std::thread ([&]
    {
        const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
        d->setScriptObjectPropertyWithChangeMessage ("tableIndex", 0, true);
    }).join();

    EXPECT_GT (counts.elsewhere.load(), 0);
    EXPECT_EQ (counts.onMessageThread.load(), 0);
}

/** A host saves and restores the interface on the message thread while a running script fills
    the module slot its table shows and moves the table to it.
*/
TEST_F (InterfaceFixture, ComplexDataReleaseConcurrencyTheStateIsSavedWhileTheScriptRelinksTheTable)
{
    build ("const var D = Content.addTable(\"D\", 0, 0);\n"
           "D.set(\"processorId\", \"Script\");\n"
           "D.set(\"tableIndex\", 0);");

    auto& c = *instrument.script->getScriptingContent();
    auto* d = dynamic_cast<ScriptingApi::Content::ScriptTable*> (c.getComponentById ("D"));
    auto* slots = dynamic_cast<ProcessorWithDynamicExternalData*> (instrument.script);
    ASSERT_TRUE (d != nullptr && slots != nullptr);

    std::atomic<bool> running { true };

    std::thread script ([&]
    {
        for (int round = 0; running.load(); ++round)
        {
            // Many points: the text of each takes a while to make, while the next ones come.
            auto* t = new SampleLookupTable();

            for (int i = 1; i < 256; ++i)
                t->addTablePoint ((float) i / 256.0f, 0.25f);

            {
                const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
                slots->replaceDataObject (kurn::ExternalData::DataType::Table, round % 2, t);
                d->setScriptObjectPropertyWithChangeMessage ("tableIndex", round % 2, true);
            }
        }
    });

    const auto end = juce::Time::getMillisecondCounter() + 1500;
    int withData = 0;

    while (juce::Time::getMillisecondCounter() < end)
    {
        const auto state = d->exportState();
        d->restoreState (state);
        withData += state.hasProperty (ScriptingApi::Content::ComplexDataScriptComponent::dataId) ? 1 : 0;
    }

    running.store (false);
    script.join();

    EXPECT_GT (withData, 0);
}

} // namespace orvo::testing
