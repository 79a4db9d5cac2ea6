#include "scripting/components/ScriptSliderPack.h"
#include "scripting/components/ScriptTable.h"

#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/processors/modulators/Modulation.h"
#include "engine/processors/modulators/ModulatorFactoryType.h"
#include "tests/scripting/components/InterfaceScriptFixture.h"
#include "tests/support/MessageLoop.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/LockHelpers.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

namespace orvo::testing
{

/** The audio thread reads a module's tables and slider pack, through the module and through the
    components (as a MIDI callback would), while the scripting thread moves the table component
    between the module's two tables and edits the slider pack through its component, and the
    message thread delivers the data's events. Every value read must be a finite value of the
    data's range.
*/
TEST (ComplexDataComponentsConcurrency, TheAudioThreadReadsWhileTheInterfaceEditsAndSwapsTheData)
{
    InterfaceScript s;

    ProcessorWithExternalData* tables = nullptr;
    ProcessorWithExternalData* steps = nullptr;

    for (auto [type, id, target] : { std::tuple<const char*, const char*, ProcessorWithExternalData**> { "TableEnvelope", "Tables", &tables },
                                     std::tuple<const char*, const char*, ProcessorWithExternalData**> { "ArrayModulator", "Steps", &steps } })
    {
        auto create = ModulatorFactoryType::findCreator (type);
        ASSERT_TRUE (create != nullptr) << type;
        auto m = create (&s.instrument, id, 8, Modulation::GainMode);
        *target = dynamic_cast<ProcessorWithExternalData*> (m.get());
        s.sine->getGainChain()->getHandler()->add (m.release(), nullptr);
    }

    ASSERT_TRUE (s.compileInterface ("const var T = Content.addTable(\"T\", 0, 0);\n"
                                     "T.set(\"processorId\", \"Tables\");\n"
                                     "const var P = Content.addSliderPack(\"P\", 0, 0);\n"
                                     "P.set(\"processorId\", \"Steps\");"));

    auto* t = dynamic_cast<ScriptingApi::Content::ScriptTable*> (s.content().getComponentById ("T"));
    auto* p = dynamic_cast<ScriptingApi::Content::ScriptSliderPack*> (s.content().getComponentById ("P"));
    ASSERT_TRUE (t != nullptr && p != nullptr && tables != nullptr && steps != nullptr);

    for (int i = 0; i < 2; ++i)
    {
        t->setScriptObjectPropertyWithChangeMessage ("tableIndex", i, false);
        t->addTablePoint (0.5f, 0.8f - 0.3f * (float) i);
    }

    std::atomic<bool> running { true };
    std::atomic<int> badValues { 0 };
    std::atomic<int> reads { 0 };

    const auto inRange = [] (double v) { return std::isfinite (v) && v >= -0.001 && v <= 1.001; };

    std::thread audio ([&]
    {
        while (running.load())
        {
            for (int i = 0; i < 64; ++i)
            {
                const auto x = (float) i / 64.0f;

                if (! inRange (t->getTableValue (x)) || ! inRange (p->getSliderValueAt (i % 16)))
                    badValues.fetch_add (1);

                if (auto* table = dynamic_cast<SampleLookupTable*> (tables->getTable (i % 2)))
                    if (! inRange (table->getInterpolatedValue (x, false)))
                        badValues.fetch_add (1);

                if (! inRange (steps->getSliderPack (0)->getValue (i % 16)))
                    badValues.fetch_add (1);
            }

            reads.fetch_add (1);
        }
    });

    std::thread script ([&]
    {
        for (int round = 0; round < 300; ++round)
        {
            // The table's points are edited before the readers start: its lookup is copied in
            // place, without excluding readers, by the table's own design.
            t->setScriptObjectPropertyWithChangeMessage ("tableIndex", round % 2, false);

            p->setSliderAtIndex (round % 16, (double) (round % 11) / 10.0);
            p->setAllValues (juce::var ((double) (round % 4) / 4.0));

            juce::Array<juce::var> values;

            for (int i = 0; i < 8; ++i)
                values.add ((double) ((round + i) % 5) / 5.0);

            p->setAllValues (juce::var (values));
        }

        running.store (false);
    });

    // The message thread delivers the data's events (and the control callbacks they start).
    runMessageLoopUntil ([&] { return ! running.load(); }, 60000);

    script.join();
    running.store (false);
    audio.join();
    runMessageLoopFor (100);

    EXPECT_EQ (badValues.load(), 0);
    EXPECT_GT (reads.load(), 0);
    EXPECT_TRUE (t->getCurrentData() == tables->getTable (0) || t->getCurrentData() == tables->getTable (1));
}

/** A running script holds the script lock while it moves a slider pack between data objects,
    which takes the data's listener lock. Meanwhile the message thread delivers the pack's
    content changes, written by the audio thread, and runs the control callback they start,
    which takes the script lock. Neither may wait for the other.
*/
TEST (ComplexDataComponentsConcurrency, AScriptMovingASliderPackWhileItsChangesArriveDoesNotDeadlock)
{
    InterfaceScript s;

    auto create = ModulatorFactoryType::findCreator ("ArrayModulator");
    ASSERT_TRUE (create != nullptr);
    auto module = create (&s.instrument, "Steps", 8, Modulation::GainMode);
    s.sine->getGainChain()->getHandler()->add (module.release(), nullptr);

    ASSERT_TRUE (s.compileInterface ("const var P = Content.addSliderPack(\"P\", 0, 0);\n"
                                     "const var P2 = Content.addSliderPack(\"P2\", 0, 0);\n"
                                     "var calls = 0;\nvar lastValue = 0;",
                                     "calls = calls + 1;\nlastValue = value;"));

    auto* p = dynamic_cast<ScriptingApi::Content::ScriptSliderPack*> (s.content().getComponentById ("P"));
    auto* p2 = dynamic_cast<ScriptingApi::Content::ScriptSliderPack*> (s.content().getComponentById ("P2"));
    ASSERT_TRUE (p != nullptr && p2 != nullptr);

    std::atomic<bool> running { true };

    std::thread audio ([&]
    {
        for (int i = 0; running.load(); ++i)
        {
            p->setSliderAtIndex (i % 8, (double) (i % 10) / 10.0);
            p2->setSliderAtIndex ((i + 3) % 8, 0.5);
            std::this_thread::yield();
        }
    });

    std::thread script ([&]
    {
        // Long enough for the interface's updater to deliver many times meanwhile.
        const auto end = juce::Time::getMillisecondCounter() + 1500;

        for (int round = 0; round < 200 || juce::Time::getMillisecondCounter() < end; ++round)
        {
            // As a script callback runs: under the script lock.
            const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));

            for (int i = 0; i < 20; ++i)
            {
                p->linkToData ((round + i) % 2 == 0 ? juce::var (p2) : juce::var (-1));
                p->setScriptObjectPropertyWithChangeMessage ("processorId", (round + i) % 3 == 0 ? "Steps" : "", false);
            }
        }

        running.store (false);
    });

    runMessageLoopUntil ([&] { return ! running.load(); }, 60000);

    script.join();
    audio.join();
    runMessageLoopFor (100);

    EXPECT_GT ((int) s.evaluateLocked ("calls"), 0) << "the changes still start the control callback";
    EXPECT_TRUE (juce::isPositiveAndBelow ((int) s.evaluateLocked ("lastValue"), 8));
}

/** A module is deleted on the message thread without the audio lock, after the references to it
    were cleared under that lock. The note callbacks read a component's data under the lock: once
    the module is being deleted they must find no data, whether the component shows the module's
    data itself or through another component, or they read an object that is being freed.
*/
TEST (ComplexDataComponentsConcurrency, NoteCallbacksFindNoDataOfAModuleBeingDeleted)
{
    InterfaceScript s;

    Processor* tableModule = nullptr;
    Processor* packModule = nullptr;

    for (auto [type, id, target] : { std::tuple<const char*, const char*, Processor**> { "TableEnvelope", "Tables", &tableModule },
                                     std::tuple<const char*, const char*, Processor**> { "ArrayModulator", "Steps", &packModule } })
    {
        auto create = ModulatorFactoryType::findCreator (type);
        ASSERT_TRUE (create != nullptr) << type;
        auto m = create (&s.instrument, id, 8, Modulation::GainMode);
        *target = m.get();
        s.sine->getGainChain()->getHandler()->add (m.release(), nullptr);
    }

    ASSERT_TRUE (s.compileInterface ("const var T = Content.addTable(\"T\", 0, 0);\n"
                                     "T.set(\"processorId\", \"Tables\");\n"
                                     "const var L = Content.addTable(\"L\", 0, 0);\n"
                                     "L.referToData(T);\n"
                                     "const var P = Content.addSliderPack(\"P\", 0, 0);\n"
                                     "P.set(\"processorId\", \"Steps\");"));

    auto* t = dynamic_cast<ScriptingApi::Content::ScriptTable*> (s.content().getComponentById ("T"));
    auto* l = dynamic_cast<ScriptingApi::Content::ScriptTable*> (s.content().getComponentById ("L"));
    auto* p = dynamic_cast<ScriptingApi::Content::ScriptSliderPack*> (s.content().getComponentById ("P"));
    ASSERT_TRUE (t != nullptr && l != nullptr && p != nullptr);

    auto* moduleTable = dynamic_cast<ProcessorWithExternalData*> (tableModule)->getComplexDataObject (kurn::ExternalData::DataType::Table, 0);
    ASSERT_TRUE (moduleTable != nullptr && t->getCurrentData() == moduleTable && l->getCurrentData() == moduleTable);
    ASSERT_GT (t->getTableValue (0.5f), 0.1);
    ASSERT_GT (l->getTableValue (0.5f), 0.1);
    ASSERT_GT (p->getNumSliders(), 0);

    std::atomic<bool> reading { true };
    std::atomic<int> reads { 0 };

    // A note callback: under the audio lock.
    std::thread audio ([&]
    {
        while (reading.load())
        {
            const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::AudioLock));
            t->getTableValue (0.3f);
            l->getTableValue (0.6f);
            p->setSliderAtIndex (reads.load() % 8, 0.5);
            p->getSliderValueAt (reads.load() % 8);
            reads.fetch_add (1);
        }
    });

    while (reads.load() < 100)
        std::this_thread::yield();

    // The first half of the deletion: the references are cleared under the audio lock.
    tableModule->prepareForDeletion();
    packModule->prepareForDeletion();

    EXPECT_EQ (t->getCurrentData(), nullptr);
    EXPECT_EQ (l->getCurrentData(), nullptr) << "shown through another component";
    EXPECT_EQ (p->getCurrentData(), nullptr);
    EXPECT_EQ (t->getTableValue (0.5f), 0.0);
    EXPECT_EQ (l->getTableValue (0.5f), 0.0);
    EXPECT_EQ (p->getNumSliders(), 0);

    // The second half, while the note callbacks go on.
    s.sine->getGainChain()->getHandler()->remove (tableModule, true);
    s.sine->getGainChain()->getHandler()->remove (packModule, true);

    const auto readsAfter = reads.load();

    while (reads.load() < readsAfter + 100)
        std::this_thread::yield();

    reading.store (false);
    audio.join();
    runMessageLoopFor (100);

    EXPECT_EQ (t->getCurrentData(), nullptr);
    EXPECT_EQ (p->getNumSliders(), 0);
}

/** An editor that treats the table component as a data holder asks it for its table on its own
    thread while the script refreshes the component. Both must find the table: neither may take
    the other's question for a ring of linked components and answer with no data, which would
    leave the component without its data listener and its editors without data.
*/
TEST (ComplexDataComponentsConcurrency, AHolderQuestionFromAnotherThreadDoesNotLeaveTheComponentWithoutData)
{
    InterfaceScript s;

    auto create = ModulatorFactoryType::findCreator ("TableEnvelope");
    ASSERT_TRUE (create != nullptr);
    auto m = create (&s.instrument, "Tables", 8, Modulation::GainMode);
    auto* module = dynamic_cast<ProcessorWithExternalData*> (m.get());
    s.sine->getGainChain()->getHandler()->add (m.release(), nullptr);

    ASSERT_TRUE (s.compileInterface ("const var T = Content.addTable(\"T\", 0, 0);\n"
                                     "T.set(\"processorId\", \"Tables\");"));

    auto* t = dynamic_cast<ScriptingApi::Content::ScriptTable*> (s.content().getComponentById ("T"));
    ASSERT_TRUE (t != nullptr && module != nullptr);

    auto* table = module->getTable (0);
    ASSERT_EQ (t->getCurrentData(), table);

    std::atomic<bool> running { true };
    std::atomic<int> editorMisses { 0 };
    std::atomic<int> editorQuestions { 0 };
    int scriptMisses = 0;

    std::thread editor ([&]
    {
        while (running.load())
        {
            if (t->getTable (0) != table)
                editorMisses.fetch_add (1);

            editorQuestions.fetch_add (1);
        }
    });

    while (editorQuestions.load() < 10)
        std::this_thread::yield();

    for (int round = 0; round < 3000; ++round)
    {
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
        t->refreshCurrentData();

        if (t->getDataSourceWatcher().getCurrentSource() != table)
            ++scriptMisses;
    }

    running.store (false);
    editor.join();

    EXPECT_EQ (scriptMisses, 0);
    EXPECT_EQ (editorMisses.load(), 0);
    EXPECT_EQ (t->getCurrentData(), table);
    EXPECT_EQ (t->getDataSourceWatcher().getCurrentSource(), table);
}

/** The script sets a slider pack's width array and a table's snap values and popup function
    while the message thread's wrappers read them (on the change messages these calls send, and
    while the user drags). Each read must be one whole value the script set.
*/
TEST (ComplexDataComponentsConcurrency, WrappersReadWhatTheScriptSetsAsAWholeWhileItSetsIt)
{
    InterfaceScript s;

    ASSERT_TRUE (s.compileInterface ("const var T = Content.addTable(\"T\", 0, 0);\n"
                                     "const var P = Content.addSliderPack(\"P\", 0, 0);"));

    auto* t = dynamic_cast<ScriptingApi::Content::ScriptTable*> (s.content().getComponentById ("T"));
    auto* p = dynamic_cast<ScriptingApi::Content::ScriptSliderPack*> (s.content().getComponentById ("P"));
    ASSERT_TRUE (t != nullptr && p != nullptr);

    // An array of n elements, each n: a torn read shows as another length or element.
    const auto makeArray = [] (int n)
    {
        juce::Array<juce::var> a;

        for (int i = 0; i < n; ++i)
            a.add (n);

        return juce::var (a);
    };

    const auto isWhole = [] (const juce::var& v)
    {
        if (v.isVoid() || v.isUndefined())
            return true;

        auto* a = v.getArray();

        if (a == nullptr)
            return false;

        for (const auto& e : *a)
            if ((int) e != a->size())
                return false;

        return true;
    };

    std::atomic<bool> running { true };
    std::atomic<int> reads { 0 };
    int torn = 0;

    std::thread script ([&]
    {
        for (int round = 0; round < 20000 || reads.load() < 100; ++round)
        {
            const auto n = 1 + round % 40;
            p->setWidthArray (makeArray (n));
            t->setSnapValues (makeArray (41 - n));
            t->setTablePopupFunction (makeArray (n));
        }

        running.store (false);
    });

    while (running.load())
    {
        if (! isWhole (juce::var (p->getWidthArray())) || ! isWhole (t->getSnapValues()) || ! isWhole (t->getTablePopupFunction()))
            ++torn;

        reads.fetch_add (1);
    }

    script.join();
    runMessageLoopFor (100);

    EXPECT_EQ (torn, 0);
    EXPECT_EQ (p->getWidthArray().size(), 1 + 19999 % 40);
}

/** MIDI callbacks set a slider pack from arrays that need new storage (the length changes every
    time), then single sliders, while the message thread stores the waiting arrays: each
    callback reads back what it wrote, and the pack ends as the last callback left it.
*/
TEST (ComplexDataComponentsConcurrency, SliderWritesAfterAWaitingArrayInAMidiCallbackLandAfterIt)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface ("const var P = Content.addSliderPack(\"P\", 0, 0);"));

    auto* p = dynamic_cast<ScriptingApi::Content::ScriptSliderPack*> (s.content().getComponentById ("P"));
    ASSERT_TRUE (p != nullptr && p->getSliderPackData() != nullptr);

    const auto makeArray = [] (int num)
    {
        juce::Array<juce::var> a;

        for (int i = 0; i < num; ++i)
            a.add (0.5);

        return juce::var (a);
    };

    const juce::var arrays[] = { makeArray (8), makeArray (200) };
    const auto sliderValue = [] (int round) { return (double) (float) ((double) (round % 97 + 1) / 100.0); };
    constexpr int numRounds = 2000;
    std::atomic<bool> running { true };
    std::atomic<int> numWrong { 0 };

    std::thread audio ([&]
    {
        s.instrument.getKillStateHandler().handleKillState();

        for (int round = 1; round <= numRounds; ++round)
        {
            p->setValue (arrays[round % 2]);
            p->setSliderAtIndex (0, sliderValue (round));
            p->setSliderAtIndex (7, 0.25);

            if (p->getNumSliders() != arrays[round % 2].size() || p->getSliderValueAt (0) != sliderValue (round)
                || p->getSliderValueAt (7) != 0.25 || p->getSliderValueAt (1) != 0.5)
                numWrong.fetch_add (1);

            if ((round % 16) == 0)
                std::this_thread::yield();
        }

        running.store (false);
    });

    runMessageLoopUntil ([&] { return ! running.load(); }, 60000);
    audio.join();

    auto* d = p->getSliderPackData();
    const auto endsAsTheLastCallbackLeftIt = [&]
    {
        return d->getNumSliders() == 8 && (double) d->getValue (0) == sliderValue (numRounds)
               && d->getValue (7) == 0.25f && d->getValue (1) == 0.5f;
    };

    EXPECT_TRUE (runMessageLoopUntil (endsAsTheLastCallbackLeftIt, 3000))
        << d->getNumSliders() << " sliders, the first at " << d->getValue (0);
    EXPECT_EQ (numWrong.load(), 0);
}


/** Values a MIDI callback left waiting for new storage belong to the data the pack showed then:
    a later set from the script thread overtakes them (the callback's later writes go to what
    that set stored), and a pack moved to other data leaves that data as it was.
*/
TEST (ComplexDataComponentsConcurrency, SliderValuesWaitingFromAMidiCallbackStayWithTheSetsThatFollow)
{
    const auto makeArray = [] (int num, double value)
    {
        juce::Array<juce::var> a;

        for (int i = 0; i < num; ++i)
            a.add (value);

        return juce::var (a);
    };

    struct Case
    {
        const char* name;
        bool relink;             // else the script thread sets 32 values of 0.75
        int expectedNumSliders;
        float expectedFirst;
    };

    const Case cases[] = {
        // the audio thread's single write after the script thread's set must land in it
        { "overtaken by a set from the script thread", false, 32, 0.25f },
        // the other pack's 16 sliders keep their values; the write after the move goes to them
        { "pack moved to another pack's data",         true,  16, 0.25f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        InterfaceScript s;
        ASSERT_TRUE (s.compileInterface ("const var P = Content.addSliderPack(\"P\", 0, 0);\n"
                                         "const var Q = Content.addSliderPack(\"Q\", 0, 100);"));

        auto* p = dynamic_cast<ScriptingApi::Content::ScriptSliderPack*> (s.content().getComponentById ("P"));
        auto* q = dynamic_cast<ScriptingApi::Content::ScriptSliderPack*> (s.content().getComponentById ("Q"));
        ASSERT_TRUE (p != nullptr && q != nullptr && q->getSliderPackData() != nullptr);

        const auto onAudioThread = [&s] (auto&& fn)
        {
            std::thread audio ([&] { s.instrument.getKillStateHandler().handleKillState(); fn(); });
            audio.join();
        };

        const auto othersSecond = q->getSliderPackData()->getValue (1);
        const auto eight = makeArray (8, 0.5);
        onAudioThread ([&] { p->setValue (eight); });

        if (c.relink)
            p->linkToData (juce::var (q));
        else
            p->setValue (makeArray (32, 0.75));

        auto numRead = 0;
        auto firstRead = 0.0;

        onAudioThread ([&]
        {
            p->setSliderAtIndex (0, 0.25);
            numRead = p->getNumSliders();
            firstRead = p->getSliderValueAt (0);
        });

        EXPECT_EQ (numRead, c.expectedNumSliders);
        EXPECT_EQ (firstRead, (double) c.expectedFirst);

        auto* d = p->getSliderPackData();
        ASSERT_TRUE (d != nullptr);
        runMessageLoopUntil ([] { return false; }, 200);

        EXPECT_EQ (d->getNumSliders(), c.expectedNumSliders);
        EXPECT_EQ (d->getValue (0), c.expectedFirst);
        EXPECT_EQ (d->getValue (1), c.relink ? othersSecond : 0.75f);

        if (c.relink)
            EXPECT_EQ (q->getSliderPackData()->getNumSliders(), 16);
    }
}


/** A MIDI callback reads back no more sliders than the pack will keep: a pack in a preallocated
    block of 16 stores only 16 of the 32 values it waits for.
*/
TEST (ComplexDataComponentsConcurrency, AMidiCallbackReadsBackOnlyTheWaitingValuesAPreallocatedPackKeeps)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface ("const var P = Content.addSliderPack(\"P\", 0, 0);\n"
                                     "P.setUsePreallocatedLength (16);"));

    auto* p = dynamic_cast<ScriptingApi::Content::ScriptSliderPack*> (s.content().getComponentById ("P"));
    ASSERT_TRUE (p != nullptr && p->getSliderPackData() != nullptr);

    juce::Array<juce::var> values;

    for (int i = 0; i < 32; ++i)
        values.add (0.5);

    auto numRead = 0;
    auto pastTheBlock = 0.0;

    std::thread audio ([&]
    {
        s.instrument.getKillStateHandler().handleKillState();
        p->setValue (juce::var (values));
        numRead = p->getNumSliders();
        pastTheBlock = p->getSliderValueAt (20);
    });

    audio.join();
    runMessageLoopUntil ([] { return false; }, 200);

    auto* d = p->getSliderPackData();
    EXPECT_EQ (d->getNumSliders(), 16);
    EXPECT_EQ (numRead, d->getNumSliders());
    EXPECT_EQ (pastTheBlock, d->getDefaultValue());
}

/** A MIDI callback's slider count lands in order with the values it leaves waiting: the pack
    ends as the calls would leave it one after the other, and the callback reads that back.
*/
TEST (ComplexDataComponentsConcurrency, ASliderCountSetInAMidiCallbackKeepsItsOrderWithTheWaitingValues)
{
    using Pack = ScriptingApi::Content::ScriptSliderPack;

    const auto makeArray = [] (int num, double value)
    {
        juce::Array<juce::var> a;

        for (int i = 0; i < num; ++i)
            a.add (value);

        return juce::var (a);
    };

    struct Case
    {
        const char* name;
        std::function<void (Pack&)> noteOn;
        int expectedNumSliders;
        float expectedFirst, expectedSecond, expectedLast;
        int preallocatedLength = 0;     // a block the pack keeps its values in
    };

    // The pack starts with 16 sliders at the default 1; arrays hold 0.5. A block of 32 holds
    // zeros past the 16 sliders, which come back as the count grows.
    const Case cases[] = {
        { "array, count, one slider", [&] (Pack& p) { p.setValue (makeArray (8, 0.5)); p.set ("sliderAmount", 32); p.setSliderAtIndex (0, 0.25); },
                                      32, 0.25f, 0.5f, 1.0f },
        { "array, then count",        [&] (Pack& p) { p.setValue (makeArray (8, 0.5)); p.set ("sliderAmount", 32); },
                                      32, 0.5f, 0.5f, 1.0f },
        { "array, then fewer",        [&] (Pack& p) { p.setValue (makeArray (8, 0.5)); p.set ("sliderAmount", 4); },
                                      4, 0.5f, 0.5f, 0.5f },
        // the count still waits when an array of the pack's length comes: it must not land after it
        { "count, then array",        [&] (Pack& p) { p.set ("sliderAmount", 32); p.setValue (makeArray (16, 0.5)); },
                                      16, 0.5f, 0.5f, 0.5f },
        { "count alone",              [&] (Pack& p) { p.set ("sliderAmount", 32); },
                                      32, 1.0f, 1.0f, 1.0f },
        // a slider the count adds exists for the writes after it
        { "count, then a new slider", [&] (Pack& p) { p.set ("sliderAmount", 32); p.setSliderAtIndex (31, 0.25); },
                                      32, 1.0f, 1.0f, 0.25f },
        // a count given as text counts as the number, as it does outside a callback
        { "count as text",            [&] (Pack& p) { p.set ("sliderAmount", "8"); },
                                      8, 1.0f, 1.0f, 1.0f },
        { "array, then count as text", [&] (Pack& p) { p.setValue (makeArray (8, 0.5)); p.set ("sliderAmount", "32"); },
                                      32, 0.5f, 0.5f, 1.0f },
        { "count, then a new slider, in a block", [&] (Pack& p) { p.set ("sliderAmount", 32); p.setSliderAtIndex (31, 0.25); },
                                      32, 1.0f, 1.0f, 0.25f, 32 },
        { "array, count, one slider, in a block", [&] (Pack& p) { p.setValue (makeArray (8, 0.5)); p.set ("sliderAmount", 32); p.setSliderAtIndex (0, 0.25); },
                                      32, 0.25f, 0.5f, 0.0f, 32 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        InterfaceScript s;
        ASSERT_TRUE (s.compileInterface ("const var P = Content.addSliderPack(\"P\", 0, 0);\n"
                                         "P.setUsePreallocatedLength (" + juce::String (c.preallocatedLength) + ");"));

        auto* p = dynamic_cast<Pack*> (s.content().getComponentById ("P"));
        ASSERT_TRUE (p != nullptr && p->getSliderPackData() != nullptr);

        auto numRead = 0;
        auto lastRead = 0.0;

        std::thread audio ([&]
        {
            s.instrument.getKillStateHandler().handleKillState();
            c.noteOn (*p);
            numRead = p->getNumSliders();
            lastRead = p->getSliderValueAt (c.expectedNumSliders - 1);
        });

        audio.join();
        runMessageLoopUntil ([] { return false; }, 200);

        auto* d = p->getSliderPackData();
        ASSERT_TRUE (d != nullptr);
        EXPECT_EQ (d->getNumSliders(), c.expectedNumSliders);
        EXPECT_EQ (d->getValue (0), c.expectedFirst);
        EXPECT_EQ (d->getValue (1), c.expectedSecond);
        EXPECT_EQ (d->getValue (c.expectedNumSliders - 1), c.expectedLast);
        EXPECT_EQ (numRead, c.expectedNumSliders);
        EXPECT_EQ (lastRead, (double) c.expectedLast);
    }
}

/** A write from another thread after a MIDI callback left values waiting lands after them: the
    writer stores them first (under the script lock, as the message thread would), so they are
    not stored over the write later. So it does from a thread that holds the audio lock, which
    the lock order refuses the script lock.
*/
TEST (ComplexDataComponentsConcurrency, AWriteFromAnotherThreadLandsAfterTheValuesAMidiCallbackLeftWaiting)
{
    using Pack = ScriptingApi::Content::ScriptSliderPack;

    const auto makeArray = [] (int num, double value)
    {
        juce::Array<juce::var> a;

        for (int i = 0; i < num; ++i)
            a.add (value);

        return juce::var (a);
    };

    struct Case
    {
        const char* name;
        std::function<void (Pack&, const juce::ValueTree& startState)> write;
        int expectedNumSliders;
        float expectedFirst, expectedSecond;
        int callbackCountFirst = 0;     // a slider count the callback sets before the values
    };

    // The callback sets 8 values of 0.5 on a pack of 16 sliders at the default 1.
    const Case cases[] = {
        { "one slider",         [] (Pack& p, const juce::ValueTree&) { p.setSliderAtIndex (0, 0.25); },            8, 0.25f, 0.5f },
        { "all values",         [] (Pack& p, const juce::ValueTree&) { p.setAllValues (0.125); },                  8, 0.125f, 0.125f },
        { "all values, undo",   [&] (Pack& p, const juce::ValueTree&) { p.setAllValuesWithUndo (makeArray (8, 0.125)); }, 8, 0.125f, 0.125f },
        { "reset to default",   [] (Pack& p, const juce::ValueTree&) { p.resetValueToDefault(); },                 8, 1.0f, 1.0f },
        { "restored state",     [] (Pack& p, const juce::ValueTree& v) { p.restoreState (v); },                   16, 1.0f, 1.0f },
        { "slider count",       [] (Pack& p, const juce::ValueTree&) { p.set ("sliderAmount", 32); },              32, 0.5f, 0.5f },
        { "count, then values; one slider", [] (Pack& p, const juce::ValueTree&) { p.setSliderAtIndex (0, 0.25); }, 8, 0.25f, 0.5f, 4 },
        { "count, then values; all values", [] (Pack& p, const juce::ValueTree&) { p.setAllValues (0.125); },       8, 0.125f, 0.125f, 4 },
    };

    for (const auto underAudioLock : { false, true })
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + (underAudioLock ? ", under the audio lock" : ""));

        InterfaceScript s;
        ASSERT_TRUE (s.compileInterface ("const var P = Content.addSliderPack(\"P\", 0, 0);"));

        auto* p = dynamic_cast<Pack*> (s.content().getComponentById ("P"));
        ASSERT_TRUE (p != nullptr && p->getSliderPackData() != nullptr);

        const auto startState = p->exportState();
        const auto eight = makeArray (8, 0.5);

        // The script thread writes before the message thread has had a look. The audio thread
        // lives on meanwhile, so that the writer is never given its id.
        std::atomic<bool> valuesSet { false }, written { false };

        std::thread audio ([&]
        {
            s.instrument.getKillStateHandler().handleKillState();

            if (c.callbackCountFirst > 0)
                p->set ("sliderAmount", c.callbackCountFirst);

            p->setValue (eight);
            valuesSet = true;

            while (! written)
                std::this_thread::yield();
        });

        std::thread script ([&]
        {
            while (! valuesSet)
                std::this_thread::yield();

            {
                const LockHelpers::ScopedTypeLock sl (&s.instrument, LockHelpers::AudioLock, underAudioLock);
                c.write (*p, startState);
            }

            written = true;
        });

        script.join();
        audio.join();

        runMessageLoopUntil ([] { return false; }, 200);

        auto* d = p->getSliderPackData();
        ASSERT_TRUE (d != nullptr);
        EXPECT_EQ (d->getNumSliders(), c.expectedNumSliders);
        EXPECT_EQ (d->getValue (0), c.expectedFirst);
        EXPECT_EQ (d->getValue (1), c.expectedSecond);
    }
}

/** The same while the message thread stores the waiting values at any moment: the script
    thread's write is always read back as written, whichever thread took the values first.
*/
TEST (ComplexDataComponentsConcurrency, AScriptWriteAfterWaitingValuesWinsWhileTheMessageThreadStoresThem)
{
    // Also from a thread holding the audio lock, which stores the values beside the message
    // thread without the script lock.
    for (const auto underAudioLock : { false, true })
    {
        SCOPED_TRACE (underAudioLock ? "under the audio lock" : "script lock");
        InterfaceScript s;
        ASSERT_TRUE (s.compileInterface ("const var P = Content.addSliderPack(\"P\", 0, 0);"));

        auto* p = dynamic_cast<ScriptingApi::Content::ScriptSliderPack*> (s.content().getComponentById ("P"));
        ASSERT_TRUE (p != nullptr && p->getSliderPackData() != nullptr);

        // Lengths alternate, so that every set needs new storage and waits.
        juce::Array<juce::var> eight, twelve;

        for (int i = 0; i < 12; ++i)
        {
            twelve.add (0.5);

            if (i < 8)
                eight.add (0.5);
        }

        constexpr int numRounds = 200;
        std::atomic<int> turn { 0 }, numWrong { 0 };
        std::atomic<bool> done { false };

        std::thread audio ([&]
        {
            s.instrument.getKillStateHandler().handleKillState();

            for (int i = 0; i < numRounds; ++i)
            {
                while (turn.load() != 0)
                    std::this_thread::yield();

                p->setValue (juce::var ((i % 2) == 0 ? eight : twelve));
                turn = 1;
            }
        });

        std::thread script ([&]
        {
            for (int i = 0; i < numRounds; ++i)
            {
                while (turn.load() != 1)
                    std::this_thread::yield();

                {
                    const LockHelpers::ScopedTypeLock sl (&s.instrument, LockHelpers::AudioLock, underAudioLock);
                    p->setSliderAtIndex (0, 0.25);
                    auto* d = p->getSliderPackData();

                    if (d == nullptr || d->getNumSliders() != ((i % 2) == 0 ? 8 : 12) || d->getValue (0) != 0.25f)
                        ++numWrong;
                }

                turn = 0;
            }

            done = true;
        });

        runMessageLoopUntil ([&] { return done.load(); }, 20000);
        script.join();
        audio.join();
        runMessageLoopUntil ([] { return false; }, 100);

        EXPECT_EQ (numWrong.load(), 0);
        EXPECT_EQ (p->getSliderPackData()->getNumSliders(), 12);
        EXPECT_EQ (p->getSliderPackData()->getValue (0), 0.25f);
    }
}

/** A script thread's slider count after a MIDI callback left values waiting lands after them:
    the pack ends with the count the script set last, not the waiting values' own.
*/
TEST (ComplexDataComponentsConcurrency, AScriptSliderCountAfterWaitingValuesWins)
{
    using Pack = ScriptingApi::Content::ScriptSliderPack;

    // The callback sets 8 values on a pack of 16 sliders; the script then sets the count.
    for (const auto count : { 4, 32 })
    {
        SCOPED_TRACE (count);

        InterfaceScript s;
        ASSERT_TRUE (s.compileInterface ("const var P = Content.addSliderPack(\"P\", 0, 0);"));

        auto* p = dynamic_cast<Pack*> (s.content().getComponentById ("P"));
        ASSERT_TRUE (p != nullptr && p->getSliderPackData() != nullptr);

        juce::Array<juce::var> eight;

        for (int i = 0; i < 8; ++i)
            eight.add (0.5);

        // The audio thread lives on until the script wrote, so that the writer is never given its id.
        std::atomic<bool> valuesSet { false }, written { false };

        std::thread audio ([&]
        {
            s.instrument.getKillStateHandler().handleKillState();
            p->setValue (juce::var (eight));
            valuesSet = true;

            while (! written)
                std::this_thread::yield();
        });

        std::thread script ([&]
        {
            while (! valuesSet)
                std::this_thread::yield();

            p->set ("sliderAmount", count);
            written = true;
        });

        script.join();
        audio.join();
        runMessageLoopUntil ([] { return false; }, 200);

        auto* d = p->getSliderPackData();
        ASSERT_TRUE (d != nullptr);
        EXPECT_EQ (d->getNumSliders(), count);
        EXPECT_EQ (d->getValue (0), 0.5f);
    }
}

/** A writer holding the audio lock drops the slider count a MIDI callback left waiting before
    the values set after it, also when the message thread has already taken that count and is
    storing the changes before it: the count lands neither in the data nor in the property,
    which keeps the data's count.
*/
TEST (ComplexDataComponentsConcurrency, ACountTheMessageThreadTookLandsNotAfterAWriterDroppedIt)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface ("const var P = Content.addSliderPack(\"P\", 0, 0);"));

    auto* p = dynamic_cast<ScriptingApi::Content::ScriptSliderPack*> (s.content().getComponentById ("P"));
    ASSERT_TRUE (p != nullptr && p->getSliderPackData() != nullptr);

    juce::Array<juce::var> eight;

    for (int i = 0; i < 8; ++i)
        eight.add (0.5);

    // Holds the message thread in the change stored before the count, which it has taken by
    // then, until the writer stored the values (it holds the property lock meanwhile, which the
    // writer may want afterwards). Ten seconds at most, so that a fault fails rather than hangs.
    struct HoldInTooltip  : public juce::ValueTree::Listener
    {
        explicit HoldInTooltip (SliderPackData& d) : data (d) {}

        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override
        {
            if (id.toString() != "tooltip")
                return;

            held = true;
            const auto giveUp = juce::Time::getMillisecondCounter() + 10000;

            while (data.getNumSliders() != 8 && juce::Time::getMillisecondCounter() < giveUp)
                std::this_thread::yield();
        }

        SliderPackData& data;
        std::atomic<bool> held { false };
    };

    HoldInTooltip hold (*p->getSliderPackData());
    auto tree = p->getPropertyValueTree();
    tree.addListener (&hold);

    std::atomic<bool> valuesSet { false }, written { false };

    std::thread audio ([&]
    {
        s.instrument.getKillStateHandler().handleKillState();
        p->set ("tooltip", "held");
        p->set ("sliderAmount", 32);
        p->setValue (juce::var (eight));
        valuesSet = true;

        while (! written)
            std::this_thread::yield();
    });

    std::thread writer ([&]
    {
        while (! valuesSet || ! hold.held)
            std::this_thread::yield();

        {
            const LockHelpers::ScopedTypeLock sl (&s.instrument, LockHelpers::AudioLock, true);
            p->setSliderAtIndex (0, 0.25);
        }

        written = true;
    });

    runMessageLoopUntil ([&] { return written.load(); }, 20000);
    writer.join();
    audio.join();
    runMessageLoopUntil ([] { return false; }, 200);
    tree.removeListener (&hold);

    auto* d = p->getSliderPackData();
    EXPECT_EQ (d->getNumSliders(), 8);
    EXPECT_EQ (d->getValue (0), 0.25f);
    EXPECT_EQ ((int) p->getScriptObjectProperty ("sliderAmount"), 8);
}

/** A slider count a MIDI callback left waiting belongs to the data the pack showed then: a
    script that links the pack to another pack's data before the message thread stores the
    count leaves that data at its own count.
*/
TEST (ComplexDataComponentsConcurrency, AWaitingCountStaysWithTheDataItWasSetOn)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface ("const var P = Content.addSliderPack(\"P\", 0, 0);\n"
                                     "const var Q = Content.addSliderPack(\"Q\", 0, 0);\n"
                                     "Q.set(\"sliderAmount\", 8);"));

    auto* p = dynamic_cast<ScriptingApi::Content::ScriptSliderPack*> (s.content().getComponentById ("P"));
    auto* q = dynamic_cast<ScriptingApi::Content::ScriptSliderPack*> (s.content().getComponentById ("Q"));
    ASSERT_TRUE (p != nullptr && q != nullptr && q->getSliderPackData() != nullptr);

    std::atomic<bool> countSet { false }, linked { false };

    std::thread audio ([&]
    {
        s.instrument.getKillStateHandler().handleKillState();
        p->set ("sliderAmount", 32);
        countSet = true;

        while (! linked)
            std::this_thread::yield();
    });

    std::thread script ([&]
    {
        while (! countSet)
            std::this_thread::yield();

        p->linkToData (juce::var (static_cast<juce::ReferenceCountedObject*> (q)));
        linked = true;
    });

    script.join();
    audio.join();
    runMessageLoopUntil ([] { return false; }, 200);

    ASSERT_EQ (p->getSliderPackData(), q->getSliderPackData());
    EXPECT_EQ (q->getSliderPackData()->getNumSliders(), 8);
}

/** The waiting count belongs to that data object, not to its address: a data object made
    where the one the count was set on was freed (the module's slot replaced, the pack shown
    the new one) keeps its own count.
*/
TEST (ComplexDataComponentsConcurrency, AWaitingCountStaysOffNewDataMadeWhereItsDataWas)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface ("const var P = Content.addSliderPack(\"P\", 0, 0);\n"
                                     "P.referToData(Engine.createAndRegisterSliderPackData(0));"));

    auto* p = dynamic_cast<ScriptingApi::Content::ScriptSliderPack*> (s.content().getComponentById ("P"));
    auto* slots = dynamic_cast<ProcessorWithDynamicExternalData*> (s.script);
    ASSERT_TRUE (p != nullptr && slots != nullptr && p->getSliderPackData() != nullptr);

    const void* countedData = p->getSliderPackData();
    std::atomic<bool> countSet { false }, replaced { false };
    juce::ReferenceCountedArray<SliderPackData> made;
    SliderPackData* atSameAddress = nullptr;

    std::thread audio ([&]
    {
        s.instrument.getKillStateHandler().handleKillState();
        p->set ("sliderAmount", 32);
        countSet = true;

        while (! replaced)
            std::this_thread::yield();
    });

    while (! countSet)
        std::this_thread::yield();

    // The counted data goes once the pack shows another; the next ones made on the thread that
    // made it may take its place.
    slots->replaceDataObject (kurn::ExternalData::DataType::SliderPack, 0, made.add (new SliderPackData()));
    p->refreshCurrentData();

    for (int i = 0; i < 64 && atSameAddress == nullptr; ++i)
        if (auto* d = made.add (new SliderPackData()); d == countedData)
            atSameAddress = d;

    if (atSameAddress != nullptr)
    {
        slots->replaceDataObject (kurn::ExternalData::DataType::SliderPack, 0, atSameAddress);
        p->refreshCurrentData();
    }

    replaced = true;
    audio.join();
    runMessageLoopUntil ([] { return false; }, 200);

    if (atSameAddress == nullptr)
        GTEST_SKIP() << "no data object was made where the counted one was";

    ASSERT_EQ (p->getSliderPackData(), atSameAddress);
    EXPECT_EQ (atSameAddress->getNumSliders(), SliderPackData::defaultNumSliders);
}

} // namespace orvo::testing
