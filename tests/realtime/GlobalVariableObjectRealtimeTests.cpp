#include "engine/foundation/threading/AudioThreadMark.h"
#include "engine/foundation/variant/GlobalVariableObject.h"
#include "tests/realtime/support/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace orvo
{

namespace
{

// Shared with the allocation observer, which takes no captures.
std::atomic<int> numWritesAsked { 0 }, numWritesDone { 0 }, numAllocationsAWriteWaitedFor { 0 };

/** At each allocation of the copying thread: asks the writing thread for a write and gives it
    time to finish. A write that cannot finish meanwhile waits for this allocation.
*/
void askForAWriteAndWaitForIt() noexcept
{
    const auto asked = numWritesAsked.fetch_add (1) + 1;
    const auto start = juce::Time::getMillisecondCounter();

    while (numWritesDone.load() < asked)
    {
        if (juce::Time::getMillisecondCounter() - start > 250)
        {
            numAllocationsAWriteWaitedFor.fetch_add (1);
            return;
        }

        std::this_thread::yield();
    }
}

/** The values an audio-thread writer stores that free something when they go. */
struct Kind
{
    const char* name;
    std::function<juce::var (int)> make;
};

const Kind kinds[] = {
    { "Object", [] (int i) { auto* o = new juce::DynamicObject(); o->setProperty ("i", i); return juce::var (o); } },
    { "String", [] (int i) { return juce::var ("text " + juce::String (i)); } },
    { "List",   [] (int i) { return juce::var (juce::Array<juce::var> { i, i + 1 }); } },
};

} // namespace

// Walks over the globals (a debugger's view, a cloned or stringified object holding them) copy
// their names and values. An audio-thread writer storing a number waits for the readers inside,
// so no copying thread may allocate while it holds its read: at each of its allocations, a write
// asked for must get through.
TEST (GlobalVariableObjectRealtime, CopyingTheGlobalsNeverMakesAnAudioThreadWriterWaitForAnAllocation)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    struct Way
    {
        const char* name;
        std::function<int (GlobalVariableObject&)> copy;      // the number of names copied
    };

    const Way ways[] = {
        { "PropertiesCopy", [] (GlobalVariableObject& g) { return g.getPropertiesCopy().size(); } },
        { "WalkableValue",  [] (GlobalVariableObject& g)
          {
              return GlobalVariableObject::getWalkableValue (juce::var (&g)).getDynamicObject()->getProperties().size();
          } },
        { "Clone",          [] (GlobalVariableObject& g) { return g.clone()->getProperties().size(); } },
    };

    constexpr int numNames = 2000;

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.name);

        juce::ReferenceCountedObjectPtr<GlobalVariableObject> globals (new GlobalVariableObject());
        globals->setProperty ("x", 0);

        for (int i = 1; i < numNames; ++i)
            globals->setProperty (juce::Identifier ("name" + juce::String (i)), i % 3 == 0 ? juce::var ("text " + juce::String (i))
                                                                                          : juce::var (i));

        numWritesAsked.store (0);
        numWritesDone.store (0);
        numAllocationsAWriteWaitedFor.store (0);
        std::atomic<bool> stop { false };

        std::thread audio ([&]
        {
            AudioThreadMark::setCallingThreadRendersAudio (true);
            const juce::Identifier x ("x");

            while (! stop.load())
            {
                if (const auto asked = numWritesAsked.load(); asked > numWritesDone.load())
                {
                    globals->setProperty (x, asked);
                    numWritesDone.store (asked);
                }

                std::this_thread::yield();
            }

            AudioThreadMark::setCallingThreadRendersAudio (false);
        });

        int numCopied = 0;

        {
            const testing::RealtimeWatch watch;
            testing::RealtimeWatch::setAllocationObserver (askForAWriteAndWaitForIt);
            numCopied = way.copy (*globals);
            testing::RealtimeWatch::setAllocationObserver (nullptr);
        }

        stop.store (true);
        audio.join();

        EXPECT_EQ (numCopied, numNames);
        EXPECT_GT (numWritesAsked.load(), 0);
        EXPECT_EQ (numAllocationsAWriteWaitedFor.load(), 0);
    }
}

// An audio-thread writer (a MIDI callback storing into the globals) replaces values before any
// other thread comes by, into a list that other threads have filled with text held for good
// (pooled names) or that only its own entries fill. Each value it stores is held by the
// globals alone once stored, so a replaced one that finds no place would be freed on the audio
// thread: within the places kept for it none may be, strings no more than objects and lists.
// Past them every write must still land: a script's value is never dropped to spare a free.
TEST (GlobalVariableObjectRealtime, AnAudioThreadWriterFreesNoReplacedValueWithinItsPlacesAndLosesNoWritePastThem)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    constexpr int numWrites = GlobalVariableObject::maxRetiredValues + GlobalVariableObject::numPlacesKeptForTheAudioThread + 100;

    for (const bool filledWithPooledNames : { true, false })
    {
        for (const auto& kind : kinds)
        {
            SCOPED_TRACE (juce::String (kind.name) + (filledWithPooledNames ? ", list full of pooled names" : ", list full of its own entries"));

            juce::ReferenceCountedObjectPtr<GlobalVariableObject> globals (new GlobalVariableObject());

            if (filledWithPooledNames)
                for (int i = 0; i < GlobalVariableObject::maxRetiredValues + 20; ++i)
                    globals->setProperty ("key", juce::Identifier ("pooledName" + juce::String (i)).toString());

            std::vector<juce::var> values;

            for (int i = 0; i < numWrites; ++i)
                values.push_back (kind.make (i));

            globals->setProperty ("v", kind.make (-1));

            const juce::Identifier v ("v");
            testing::RealtimeCounts counts;
            int numStored = 0;
            testing::RealtimeWatch::forgetCallSites();

            std::thread audio ([&]
            {
                AudioThreadMark::setCallingThreadRendersAudio (true);

                auto store = [&] (juce::var& value)
                {
                    globals->setProperty (v, value);

                    // Stored, the globals hold it alone; a lost change leaves it here.
                    juce::var now;

                    if (globals->readProperty (v, now) && now == value)
                    {
                        value = juce::var();
                        ++numStored;
                    }
                };

                {
                    const testing::RealtimeWatch watch;

                    for (int i = 0; i < GlobalVariableObject::numPlacesKeptForTheAudioThread; ++i)
                        store (values[(size_t) i]);

                    counts = watch.getCounts();
                }

                for (size_t i = GlobalVariableObject::numPlacesKeptForTheAudioThread; i < values.size(); ++i)
                    store (values[i]);

                AudioThreadMark::setCallingThreadRendersAudio (false);
            });

            audio.join();

            EXPECT_EQ (counts.deallocations, 0) << testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
            EXPECT_EQ (counts.allocations, 0);
            EXPECT_EQ (numStored, numWrites);

            // Another thread's next write frees what the audio thread kept.
            globals->setProperty (v, 0);
            EXPECT_LE (globals->getNumRetiredValues(), filledWithPooledNames ? GlobalVariableObject::maxRetiredValues : 0);
        }
    }
}

// Adding a name grows the set. A reader on the audio thread (a MIDI callback reading a global)
// must never wait for that allocation: at each allocation of the adding thread, a read asked for
// must get through.
TEST (GlobalVariableObjectRealtime, AddingANameNeverMakesAnAudioThreadReaderWaitForAnAllocation)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    struct Way
    {
        const char* name;
        std::function<void (GlobalVariableObject&, const juce::Identifier&)> add;
    };

    const Way ways[] = {
        { "SetProperty",          [] (GlobalVariableObject& g, const juce::Identifier& n) { g.setProperty (n, 1); } },
        { "AddPropertyIfMissing", [] (GlobalVariableObject& g, const juce::Identifier& n) { g.addPropertyIfMissing (n, 1); } },
    };

    constexpr int numNames = 200, numAdded = 40;

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.name);

        juce::ReferenceCountedObjectPtr<GlobalVariableObject> globals (new GlobalVariableObject());
        globals->setProperty ("x", 0);

        for (int i = 1; i < numNames; ++i)
            globals->setProperty (juce::Identifier ("name" + juce::String (i)), i);

        // Made beforehand: a name's text is pooled when it is first made.
        std::vector<juce::Identifier> added;

        for (int i = 0; i < numAdded; ++i)
            added.emplace_back ("added" + juce::String (i));

        numWritesAsked.store (0);
        numWritesDone.store (0);
        numAllocationsAWriteWaitedFor.store (0);
        std::atomic<bool> stop { false };

        std::thread audio ([&]
        {
            AudioThreadMark::setCallingThreadRendersAudio (true);
            const juce::Identifier x ("x");
            juce::var value;

            while (! stop.load())
            {
                if (const auto asked = numWritesAsked.load(); asked > numWritesDone.load())
                {
                    globals->readProperty (x, value);
                    numWritesDone.store (asked);
                }

                std::this_thread::yield();
            }

            AudioThreadMark::setCallingThreadRendersAudio (false);
        });

        {
            const testing::RealtimeWatch watch;
            testing::RealtimeWatch::setAllocationObserver (askForAWriteAndWaitForIt);

            for (auto& n : added)
                way.add (*globals, n);

            testing::RealtimeWatch::setAllocationObserver (nullptr);
        }

        stop.store (true);
        audio.join();

        EXPECT_EQ (globals->getNumProperties(), numNames + numAdded);
        EXPECT_GT (numWritesAsked.load(), 0);
        EXPECT_EQ (numAllocationsAWriteWaitedFor.load(), 0);
    }
}

// An offline bounce renders on a thread of its own while the message thread waits, so the
// updater never ticks between two blocks. An audio-thread writer storing thousands of distinct
// values there (each held by the globals alone once stored, the first one also by the writer's
// own earlier read) must free nothing and allocate nothing on its thread however far it goes
// past its places, and every write must land.
TEST (GlobalVariableObjectRealtime, AnAudioThreadWriterFreesNothingAndLosesNoWriteWithoutTheUpdater)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    constexpr int numWrites = 2000;

    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.name);

        juce::ReferenceCountedObjectPtr<GlobalVariableObject> globals (new GlobalVariableObject());
        std::vector<juce::var> values;

        for (int i = 0; i < numWrites; ++i)
            values.push_back (kind.make (i));

        globals->setProperty ("v", kind.make (-1));

        const juce::Identifier v ("v");
        testing::RealtimeCounts counts;
        int numStored = 0;
        testing::RealtimeWatch::forgetCallSites();

        std::thread audio ([&]
        {
            AudioThreadMark::setCallingThreadRendersAudio (true);

            {
                const testing::RealtimeWatch watch;
                juce::var readEarlier;
                globals->readProperty (v, readEarlier);

                for (auto& value : values)
                {
                    globals->setProperty (v, value);

                    juce::var now;

                    if (globals->readProperty (v, now) && now == value)
                    {
                        value = juce::var();
                        ++numStored;
                    }
                }

                readEarlier = juce::var();
                counts = watch.getCounts();
            }

            AudioThreadMark::setCallingThreadRendersAudio (false);
        });

        audio.join();

        EXPECT_EQ (counts.deallocations, 0) << testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        EXPECT_EQ (counts.allocations, 0);
        EXPECT_EQ (numStored, numWrites);

        // Off the audio thread all of it goes; the thread keeping room may be in a pass still.
        globals->setProperty (v, 0);
        auto numLeft = [&] { return globals->getNumRetiredValues() + globals->getNumValuesWaitingOffTheList(); };

        for (int i = 0; i < 10000 && numLeft() > 0; ++i)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
            globals->releaseRetiredValues();
        }

        EXPECT_EQ (numLeft(), 0);
    }
}

} // namespace orvo
