#include "scripting/processors/wrappers/AudioWaveformWrapper.h"
#include "scripting/processors/wrappers/SliderPackWrapper.h"
#include "scripting/processors/wrappers/TableWrapper.h"

#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "tests/scripting/processors/wrappers/InterfaceTestFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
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

//==============================================================================
namespace
{
    using DataType = kurn::ExternalData::DataType;
    using Wrappers = std::function<std::unique_ptr<ScriptCreatedComponentWrapper> (ScriptContentComponent*, ScriptingApi::Content::ScriptComponent*, int)>;

    struct ShownDataCase
    {
        const char* name;
        DataType type;
        const char* addCall;
        const char* indexProperty;
        std::function<ComplexDataUIBase*()> makeData;
        Wrappers makeWrapper;
        std::function<ComplexDataUIBase* (juce::Component*)> editedData;
    };

    template <typename WrapperType, typename ComponentType>
    Wrappers wrapperOf()
    {
        return [] (ScriptContentComponent* content, ScriptingApi::Content::ScriptComponent* c, int index) -> std::unique_ptr<ScriptCreatedComponentWrapper>
        {
            return std::make_unique<WrapperType> (content, dynamic_cast<ComponentType*> (c), index);
        };
    }

    const std::vector<ShownDataCase>& shownDataCases()
    {
        using namespace ScriptCreatedComponentWrappers;
        using C = ScriptingApi::Content;

        static const std::vector<ShownDataCase> cases {
            { "table",      DataType::Table,      "addTable",         "tableIndex",
              [] { auto* t = new SampleLookupTable(); t->addTablePoint (0.5f, 0.7f); return static_cast<ComplexDataUIBase*> (t); },
              wrapperOf<TableWrapper, C::ScriptTable>(),
              [] (juce::Component* e) -> ComplexDataUIBase* { auto* t = dynamic_cast<TableEditor*> (e); return t != nullptr ? t->getEditedTable() : nullptr; } },
            { "sliderPack", DataType::SliderPack, "addSliderPack",    "SliderPackIndex",
              [] { auto* p = new SliderPackData(); p->setNumSliders (12); return static_cast<ComplexDataUIBase*> (p); },
              wrapperOf<SliderPackWrapper, C::ScriptSliderPack>(),
              [] (juce::Component* e) -> ComplexDataUIBase* { auto* p = dynamic_cast<SliderPack*> (e); return p != nullptr ? p->getData() : nullptr; } },
            { "waveform",   DataType::AudioFile,  "addAudioWaveform", "sampleIndex",
              [] { return static_cast<ComplexDataUIBase*> (new MultiChannelAudioBuffer()); },
              wrapperOf<AudioWaveformWrapper, C::ScriptAudioWaveform>(),
              [] (juce::Component* e) -> ComplexDataUIBase* { auto* b = dynamic_cast<MultiChannelAudioBufferDisplay*> (e); return b != nullptr ? b->getConnectedBuffer() : nullptr; } },
        };

        return cases;
    }
}

/** The message thread shows editors of a complex-data component (one made and dropped again and
    again, and the interface's own, which follows each move) while a running script links the
    component to one module slot and then the other, after filling the slot with a new object:
    each fill frees the object the slot held, which an editor may still show.
*/
class ComplexDataShownDataConcurrency  : public InterfaceFixture,
                                         public ::testing::WithParamInterface<ShownDataCase>
{
};

TEST_P (ComplexDataShownDataConcurrency, ConcurrencyAnEditorIsShownWhileTheScriptRelinksItsComponent)
{
    const auto& param = GetParam();

    build (juce::String ("const var D = Content.") + param.addCall + "(\"D\", 0, 0);\n"
           "D.set(\"processorId\", \"Script\");\n"
           "D.set(\"" + param.indexProperty + "\", 0);");

    auto& c = *instrument.script->getScriptingContent();
    auto* d = dynamic_cast<ScriptingApi::Content::ComplexDataScriptComponent*> (c.getComponentById ("D"));
    auto* slots = dynamic_cast<ProcessorWithDynamicExternalData*> (instrument.script);
    ASSERT_TRUE (d != nullptr && slots != nullptr);

    const auto index = c.getComponentIndex (d);
    const juce::Identifier indexId (param.indexProperty);
    std::atomic<bool> running { true };
    std::atomic<int> moves { 0 };

    std::thread script ([&]
    {
        for (int round = 0; running.load() && round < 2000; ++round)
        {
            {
                const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
                const auto slot = round % 2;
                slots->replaceDataObject (param.type, slot, param.makeData());
                d->setScriptObjectPropertyWithChangeMessage (indexId, slot, true);
                moves.fetch_add (1);
            }

            std::this_thread::yield();
        }

        running.store (false);
    });

    const auto end = juce::Time::getMillisecondCounter() + 1500;
    int shown = 0;

    while (running.load() && juce::Time::getMillisecondCounter() < end)
    {
        auto w = param.makeWrapper (content.get(), d, index);
        w->getComponent()->setSize (120, 60);
        juce::Image image (juce::Image::ARGB, 120, 60, true);
        juce::Graphics g (image);
        w->getComponent()->paintEntireComponent (g, false);
        content->paintEntireComponent (g, false);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        ++shown;
    }

    running.store (false);
    script.join();
    runMessageLoopFor (200);

    EXPECT_GT (moves.load(), 0);
    EXPECT_GT (shown, 0);

    // The interface's editor ends on what the script linked last.
    d->setScriptObjectPropertyWithChangeMessage (indexId, 1, true);
    runMessageLoopFor (200);

    auto* expected = slots->getComplexDataObject (param.type, 1);
    ASSERT_NE (expected, nullptr);
    EXPECT_EQ (param.editedData (componentNamed ("D")), expected) << param.name;
}

/** The script moves its component on while the interface's editor shows the data; the editor
    follows on the message thread and lets go of the old object last: the scripting thread
    frees it soon after, without waiting for the script to move the component again. Before,
    it stayed until the next relink.
*/
TEST_P (ComplexDataShownDataConcurrency, DataAnEditorLetGoOfLastIsFreedWithoutAnotherRelink)
{
    const auto& param = GetParam();

    build (juce::String ("const var D = Content.") + param.addCall + "(\"D\", 0, 0);\n"
           "D.set(\"processorId\", \"Script\");\n"
           "D.set(\"" + param.indexProperty + "\", 0);");

    auto& c = *instrument.script->getScriptingContent();
    auto* d = dynamic_cast<ScriptingApi::Content::ComplexDataScriptComponent*> (c.getComponentById ("D"));
    auto* slots = dynamic_cast<ProcessorWithDynamicExternalData*> (instrument.script);
    ASSERT_TRUE (d != nullptr && slots != nullptr);

    const juce::Identifier indexId (param.indexProperty);
    const auto relink = [&]
    {
        const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
        slots->replaceDataObject (param.type, 0, param.makeData());
        d->setScriptObjectPropertyWithChangeMessage (indexId, 0, true);
    };

    relink();
    runMessageLoopFor (100);

    juce::WeakReference<ComplexDataUIBase> shown (slots->getComplexDataObject (param.type, 0));
    ASSERT_NE (shown.get(), nullptr);
    ASSERT_EQ (param.editedData (componentNamed ("D")), shown.get()) << param.name;

    // The slot's new object replaces it: only the editor held it then.
    relink();

    // The scripting thread frees it under the script lock, which also guards this weak
    // reference: JUCE's weak references are not safe to read beside their object's end.
    const auto wasFreed = [&]
    {
        const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
        return shown.get() == nullptr;
    };

    EXPECT_TRUE (runMessageLoopUntil (wasFreed, 2000)) << param.name;
    EXPECT_EQ (param.editedData (componentNamed ("D")), slots->getComplexDataObject (param.type, 0)) << param.name;
}

/** As above, but the job that would free the old object is dropped unrun: a shutdown's end
    empties the queues while it waits behind another job. The object still goes (under the
    script lock, on the pool's thread). Before, it stayed, and no later release tried again.
*/
TEST_P (ComplexDataShownDataConcurrency, DataAnEditorLetGoOfLastIsFreedWhenTheFreeingJobIsDroppedUnrun)
{
    const auto& param = GetParam();

    build (juce::String ("const var D = Content.") + param.addCall + "(\"D\", 0, 0);\n"
           "D.set(\"processorId\", \"Script\");\n"
           "D.set(\"" + param.indexProperty + "\", 0);");

    auto& c = *instrument.script->getScriptingContent();
    auto* d = dynamic_cast<ScriptingApi::Content::ComplexDataScriptComponent*> (c.getComponentById ("D"));
    auto* slots = dynamic_cast<ProcessorWithDynamicExternalData*> (instrument.script);
    auto* pool = instrument.instrument.getJavascriptThreadPool();
    ASSERT_TRUE (d != nullptr && slots != nullptr && pool != nullptr);

    const juce::Identifier indexId (param.indexProperty);
    const auto relink = [&]
    {
        const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
        slots->replaceDataObject (param.type, 0, param.makeData());
        d->setScriptObjectPropertyWithChangeMessage (indexId, 0, true);
    };

    relink();
    runMessageLoopFor (100);

    juce::WeakReference<ComplexDataUIBase> shown (slots->getComplexDataObject (param.type, 0));
    ASSERT_NE (shown.get(), nullptr);
    ASSERT_EQ (param.editedData (componentNamed ("D")), shown.get()) << param.name;

    // Only the editor holds it now; it lets go once the message thread runs.
    relink();

    // The pool's thread waits in a job, so that the freeing job stays queued behind it.
    std::atomic<bool> blocking { false }, unblock { false };

    ASSERT_TRUE (instrument.script->queueScriptThreadJob ([&]
    {
        blocking.store (true);

        while (! unblock.load())
            juce::Thread::sleep (1);

        return juce::Result::ok();
    }));

    ASSERT_TRUE (runMessageLoopUntil ([&] { return blocking.load(); }, 5000));

    // The editor follows the relink and lets go of the old object: its freeing job is queued.
    runMessageLoopFor (200);
    ASSERT_EQ (param.editedData (componentNamed ("D")), slots->getComplexDataObject (param.type, 0)) << param.name;

    pool->clearQueues();
    unblock.store (true);

    const auto wasFreed = [&]
    {
        const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
        return shown.get() == nullptr;
    };

    EXPECT_TRUE (runMessageLoopUntil (wasFreed, 2000)) << param.name;
}

INSTANTIATE_TEST_SUITE_P (DataTypes, ComplexDataShownDataConcurrency, ::testing::ValuesIn (shownDataCases()),
                          [] (const ::testing::TestParamInfo<ShownDataCase>& info) { return juce::String (info.param.name).toStdString(); });

} // namespace orvo::testing
