#include "engine/foundation/variant/GlobalVariableObject.h"
#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/foundation/threading/AudioThreadMark.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

namespace orvo
{
namespace
{

/** An object that tells which thread destroyed it. */
struct DestructionProbe  : public juce::DynamicObject
{
    explicit DestructionProbe (std::atomic<juce::Thread::ThreadID>& where) : destroyedOn (where) {}
    ~DestructionProbe() override    { destroyedOn.store (juce::Thread::getCurrentThreadId()); }

    std::atomic<juce::Thread::ThreadID>& destroyedOn;
};

struct LiveCountedObject  : public juce::DynamicObject
{
    explicit LiveCountedObject (std::atomic<int>& c) : live (c)   { live.fetch_add (1); }
    ~LiveCountedObject() override                                 { live.fetch_sub (1); }

    std::atomic<int>& live;
};

struct ReplacedValueCase
{
    const char* name;
    std::function<juce::var (juce::DynamicObject*)> wrap;     // the stored value around the probe
};

class AReplacedValueAReaderStillHolds  : public ::testing::TestWithParam<ReplacedValueCase> {};

/** A reader thread copies "v", this thread replaces it with replacement, then the reader lets
    its copy go. Returns the reader's thread.
*/
juce::Thread::ThreadID replaceWhileAReaderHoldsIt (GlobalVariableObject& globals, const juce::var& replacement)
{
    std::atomic<bool> copied { false }, replaced { false };
    juce::Thread::ThreadID readerId = nullptr;

    std::thread reader ([&]
    {
        readerId = juce::Thread::getCurrentThreadId();
        juce::var copy;
        globals.readProperty ("v", copy);
        copied.store (true);

        while (! replaced.load())
            std::this_thread::yield();
    });

    while (! copied.load())
        std::this_thread::yield();

    globals.setProperty ("v", replacement);
    replaced.store (true);
    reader.join();
    return readerId;
}

/** Runs the function on a fresh thread marked as rendering audio. */
void runOnAnAudioThread (const std::function<void()>& f)
{
    std::thread audio ([&]
    {
        AudioThreadMark::setCallingThreadRendersAudio (true);
        f();
        AudioThreadMark::setCallingThreadRendersAudio (false);
    });

    audio.join();
}

/** The text of a file below /proc, whose size reads as 0 so juce::File would read nothing. */
juce::String readProcFile (const juce::String& path)
{
    std::ifstream in (path.toStdString());
    return juce::String (std::string (std::istreambuf_iterator<char> (in), {}));
}

/** The ids of this process's threads (Linux). */
std::vector<juce::String> findThreads()
{
    std::vector<juce::String> found;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
        found.push_back (entry.getFile().getFileName());

    return found;
}

/** How often the thread went to sleep of its own accord since it started (Linux). */
int countWakeUps (const juce::String& threadId)
{
    const auto status = readProcFile ("/proc/self/task/" + threadId + "/status");
    return status.fromFirstOccurrenceOf ("voluntary_ctxt_switches:", false, false).trim().getIntValue();
}

} // namespace

// A reader (the audio thread) copies a value, a writer replaces it, then the reader lets its
// copy go: that copy must not be the last holder, or the reader's thread frees the value. The
// writer's next write frees it instead.
TEST_P (AReplacedValueAReaderStillHolds, IsFreedByTheNextWriteNotByTheReader)
{
    juce::ReferenceCountedObjectPtr<GlobalVariableObject> globals (new GlobalVariableObject());

    std::atomic<juce::Thread::ThreadID> destroyedOn { nullptr };
    globals->setProperty ("v", GetParam().wrap (new DestructionProbe (destroyedOn)));

    const auto readerId = replaceWhileAReaderHoldsIt (*globals, 1);
    EXPECT_EQ (destroyedOn.load(), nullptr) << "freed by the reader letting its copy go";

    globals->setProperty ("other", juce::var (new juce::DynamicObject()));
    EXPECT_EQ (destroyedOn.load(), juce::Thread::getCurrentThreadId());
    EXPECT_NE (destroyedOn.load(), readerId);
}

INSTANTIATE_TEST_SUITE_P (Values, AReplacedValueAReaderStillHolds, ::testing::Values (
    ReplacedValueCase { "Object", [] (juce::DynamicObject* probe) { return juce::var (probe); } },
    ReplacedValueCase { "ListHoldingIt", [] (juce::DynamicObject* probe)
    {
        juce::Array<juce::var> list;
        list.add (juce::var (probe));
        return juce::var (list);
    } },
    ReplacedValueCase { "ObjectHoldingIt", [] (juce::DynamicObject* probe)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("p", juce::var (probe));
        return juce::var (o);
    } }),
    [] (const auto& info) { return std::string (info.param.name); });

// Every way a value leaves the globals keeps it while a reader's copy lives: replacing it by
// name or by index, removing the name, clearing the values and emptying the set. A number
// frees nothing, so it is not kept.
TEST (GlobalVariableObject, EveryWayAValueLeavesKeepsItWhileAReaderHoldsIt)
{
    struct Case
    {
        const char* name;
        std::function<void (GlobalVariableObject&)> letGo;
    };

    const Case cases[] = {
        { "assignProperty", [] (GlobalVariableObject& g) { g.assignProperty ("v", 2); } },
        { "assignValueAt", [] (GlobalVariableObject& g) { g.assignValueAt (0, 2); } },
        { "removeProperty", [] (GlobalVariableObject& g) { g.removeProperty ("v"); } },
        { "clearValues", [] (GlobalVariableObject& g) { g.clearValues(); } },
        { "clearAll", [] (GlobalVariableObject& g) { g.clearAll(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        juce::ReferenceCountedObjectPtr<GlobalVariableObject> globals (new GlobalVariableObject());
        std::atomic<juce::Thread::ThreadID> destroyedOn { nullptr };
        globals->setProperty ("v", juce::var (new DestructionProbe (destroyedOn)));
        globals->setProperty ("n", 1);

        juce::var readerCopy;
        globals->readProperty ("v", readerCopy);
        c.letGo (*globals);

        EXPECT_EQ (globals->getNumRetiredValues(), 1);
        readerCopy = juce::var();
        EXPECT_EQ (destroyedOn.load(), nullptr);

        globals->releaseRetiredValues();
        EXPECT_NE (destroyedOn.load(), nullptr);
        EXPECT_EQ (globals->getNumRetiredValues(), 0);
    }
}

// Values held elsewhere for good (a script variable) must not make the list grow without end:
// it stays at its bound, and each value goes once its last other holder lets go.
TEST (GlobalVariableObject, TheRetireListStaysBoundedAndFreesEachValueOnceOnlyItHoldsIt)
{
    juce::ReferenceCountedObjectPtr<GlobalVariableObject> globals (new GlobalVariableObject());

    constexpr int numValues = GlobalVariableObject::maxRetiredValues + 50;
    std::atomic<int> numAlive { 0 };

    struct Counted  : public juce::DynamicObject
    {
        explicit Counted (std::atomic<int>& n) : alive (n)  { alive.fetch_add (1); }
        ~Counted() override                                 { alive.fetch_sub (1); }
        std::atomic<int>& alive;
    };

    juce::Array<juce::var> heldElsewhere;

    for (int i = 0; i < numValues; ++i)
    {
        juce::var v (new Counted (numAlive));
        heldElsewhere.add (v);
        globals->setProperty ("v", v);
        globals->setProperty ("s", juce::String ("text ") + juce::String (i));
    }

    EXPECT_LE (globals->getNumRetiredValues(), GlobalVariableObject::maxRetiredValues);
    EXPECT_EQ (numAlive.load(), numValues);

    heldElsewhere.clearQuick();
    globals->setProperty ("v", 0);
    globals->setProperty ("s", 0);

    EXPECT_EQ (numAlive.load(), 0);
    EXPECT_EQ (globals->getNumRetiredValues(), 0);
}

// With no further write, the updater's ticks on the message thread free what a reader on
// another thread let go.
TEST (GlobalVariableObject, TheUpdaterTicksFreeAReplacedValueWithoutAnotherWrite)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    PooledUIUpdater updater;

    std::atomic<juce::Thread::ThreadID> destroyedOn { nullptr };

    {
        juce::ReferenceCountedObjectPtr<GlobalVariableObject> globals (new GlobalVariableObject());
        globals->setRetiredValueUpdater (&updater);
        globals->setProperty ("v", juce::var (new DestructionProbe (destroyedOn)));

        replaceWhileAReaderHoldsIt (*globals, 0);

        EXPECT_EQ (destroyedOn.load(), nullptr) << "freed by the reader letting its copy go";
        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return destroyedOn.load() != nullptr; }, 1000));
        EXPECT_EQ (globals->getNumRetiredValues(), 0);
    }

    EXPECT_EQ (destroyedOn.load(), juce::Thread::getCurrentThreadId());
}

// A replaced value that something else keeps for good (a pooled name, a script literal) must
// not keep the updater's ticks going: they stop, and a value retired later starts them again,
// and once its holder lets go a tick frees it.
TEST (GlobalVariableObject, TheUpdaterTicksStopWhileOnlyValuesHeldElsewhereWaitAndStartForANewOne)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    PooledUIUpdater updater;

    juce::ReferenceCountedObjectPtr<GlobalVariableObject> globals (new GlobalVariableObject());
    globals->setRetiredValueUpdater (&updater);

    const juce::var heldForGood (new juce::DynamicObject());
    globals->setProperty ("v", heldForGood);
    globals->setProperty ("v", 0);

    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return globals->isRetiredValueTimerRunning(); }, 5000));
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return ! globals->isRetiredValueTimerRunning(); }, 5000))
        << "still ticking for a value held elsewhere";

    std::atomic<juce::Thread::ThreadID> destroyedOn { nullptr };

    {
        juce::var heldForNow (new DestructionProbe (destroyedOn));
        globals->setProperty ("w", heldForNow);
        globals->setProperty ("w", 0);
    }

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return destroyedOn.load() != nullptr; }, 5000));
    EXPECT_EQ (destroyedOn.load(), juce::Thread::getCurrentThreadId());
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return ! globals->isRetiredValueTimerRunning(); }, 5000));
    EXPECT_EQ (heldForGood.getDynamicObject()->getReferenceCount(), 2);
}

// getProperty() gives a reference to a copy: two reads in one expression must not share it.
TEST (GlobalVariableObject, TwoReadsOnOneThreadKeepTheirOwnValues)
{
    juce::ReferenceCountedObjectPtr<GlobalVariableObject> globals (new GlobalVariableObject());
    globals->setProperty ("a", 1);
    globals->setProperty ("b", 2);

    const juce::DynamicObject& asBase = *globals;
    const auto& a = asBase.getProperty ("a");
    const auto& b = asBase.getProperty ("b");

    EXPECT_EQ ((int) a, 1);
    EXPECT_EQ ((int) b, 2);
    EXPECT_FALSE (a == b);
    EXPECT_TRUE (asBase.getProperty ("missing").isVoid());
}

// Clearing the values keeps every name, now holding undefined (not void, which a script
// reads as "no such property").
TEST (GlobalVariableObject, ClearingTheValuesLeavesEveryNameUndefined)
{
    juce::ReferenceCountedObjectPtr<GlobalVariableObject> globals (new GlobalVariableObject());
    globals->setProperty ("n", 3);
    globals->setProperty ("o", juce::var (new juce::DynamicObject()));

    globals->clearValues();

    for (auto* name : { "n", "o" })
    {
        juce::var v;
        EXPECT_TRUE (globals->readProperty (name, v)) << name;
        EXPECT_TRUE (v.isUndefined()) << name;
    }
}

// One value can leave the globals more than once while it waits: stored under two names, or
// stored again under the name it already has (a script that keeps one state object in a global
// and assigns it at every call). Each departure must not count as a holder of its own, or the
// value waits for good and the list fills up with it.
TEST (GlobalVariableObject, AValueThatLeavesMoreThanOnceIsStillFreedOnceNothingElseHoldsIt)
{
    struct Case
    {
        const char* name;
        std::function<juce::var (juce::DynamicObject*)> wrap;
    };

    const Case cases[] = {
        { "Object", [] (juce::DynamicObject* probe) { return juce::var (probe); } },
        { "List", [] (juce::DynamicObject* probe)
          {
              juce::Array<juce::var> list;
              list.add (juce::var (probe));
              return juce::var (list);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        juce::ReferenceCountedObjectPtr<GlobalVariableObject> globals (new GlobalVariableObject());
        std::atomic<juce::Thread::ThreadID> destroyedOn { nullptr };

        {
            auto value = c.wrap (new DestructionProbe (destroyedOn));

            for (int i = 0; i < 3 * GlobalVariableObject::maxRetiredValues; ++i)
                globals->setProperty ("state", value);

            globals->setProperty ("copy", value);
        }

        EXPECT_LE (globals->getNumRetiredValues(), 1);

        globals->setProperty ("state", 0);
        globals->setProperty ("copy", 0);
        globals->releaseRetiredValues();

        EXPECT_EQ (destroyedOn.load(), juce::Thread::getCurrentThreadId());
        EXPECT_EQ (globals->getNumRetiredValues(), 0);
    }

    // A string shares its text between its copies in the same way.
    juce::ReferenceCountedObjectPtr<GlobalVariableObject> globals (new GlobalVariableObject());
    globals->setProperty ("a", juce::String ("shared ") + juce::String (7));

    {
        juce::var text;
        globals->readProperty ("a", text);
        globals->setProperty ("b", text);
    }

    globals->setProperty ("a", 0);
    globals->setProperty ("b", 0);
    globals->releaseRetiredValues();
    EXPECT_EQ (globals->getNumRetiredValues(), 0);
}

// Some values are held elsewhere for good: a name's text is kept by the string pool for as long
// as the program runs (a script that stores the keys of an object it walks), and a script's
// literal text lives until the next compile. Once such values fill the list, a replaced object
// a reader still holds must still be kept, so that the reader's thread never frees it.
TEST (GlobalVariableObject, ValuesHeldElsewhereForGoodNeverCrowdOutAnObjectAReaderHolds)
{
    struct Case
    {
        const char* name;
        std::function<juce::var (int, juce::StringArray&)> makeText;
    };

    const Case cases[] = {
        { "PooledNames", [] (int i, juce::StringArray&)
          {
              return juce::var (juce::Identifier ("pooledKey" + juce::String (i)).toString());
          } },
        { "TextAScriptHolds", [] (int i, juce::StringArray& literals)
          {
              literals.add ("literal " + juce::String (i));
              return juce::var (literals[i]);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        juce::ReferenceCountedObjectPtr<GlobalVariableObject> globals (new GlobalVariableObject());
        juce::StringArray heldForGood;

        for (int i = 0; i < GlobalVariableObject::maxRetiredValues + 44; ++i)
            globals->setProperty ("key", c.makeText (i, heldForGood));

        std::atomic<juce::Thread::ThreadID> destroyedOn { nullptr };
        globals->setProperty ("v", juce::var (new DestructionProbe (destroyedOn)));

        const auto readerId = replaceWhileAReaderHoldsIt (*globals, 1);

        EXPECT_EQ (destroyedOn.load(), nullptr) << "freed by the reader letting its copy go";

        globals->setProperty ("key", 0);
        EXPECT_EQ (destroyedOn.load(), juce::Thread::getCurrentThreadId());
        EXPECT_NE (destroyedOn.load(), readerId);
        EXPECT_LE (globals->getNumRetiredValues(), GlobalVariableObject::maxRetiredValues);
    }
}

// A reader on the audio thread keeps an object it read while another thread replaces it, and
// that thread goes on storing values held elsewhere (names the pool keeps, text a script holds)
// until the list has been full many times over. The object must wait for the reader however
// long, or the reader letting go frees it on the audio thread; once nothing else holds what
// waits, the next write frees it.
TEST (GlobalVariableObject, AnObjectAnAudioThreadReaderHoldsWaitsForItHoweverFullTheListGets)
{
    struct Case
    {
        const char* name;
        std::function<juce::var (int, juce::StringArray&)> makeText;
    };

    const Case cases[] = {
        { "PooledNames", [] (int i, juce::StringArray&)
          {
              return juce::var (juce::Identifier ("heldName" + juce::String (i)).toString());
          } },
        { "TextAScriptHolds", [] (int i, juce::StringArray& literals)
          {
              literals.add ("held text " + juce::String (i));
              return juce::var (literals[i]);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        juce::ReferenceCountedObjectPtr<GlobalVariableObject> globals (new GlobalVariableObject());
        juce::StringArray heldForGood;
        int numTexts = 0;

        for (; numTexts < GlobalVariableObject::maxRetiredValues + 10; ++numTexts)
            globals->setProperty ("key", c.makeText (numTexts, heldForGood));

        std::atomic<juce::Thread::ThreadID> destroyedOn { nullptr };
        globals->setProperty ("v", juce::var (new DestructionProbe (destroyedOn)));

        std::atomic<bool> copied { false }, replaced { false };
        juce::Thread::ThreadID audioId = nullptr;

        std::thread audio ([&]
        {
            AudioThreadMark::setCallingThreadRendersAudio (true);
            audioId = juce::Thread::getCurrentThreadId();

            {
                juce::var copy;
                globals->readProperty ("v", copy);
                copied.store (true);

                while (! replaced.load())
                    std::this_thread::yield();
            }

            AudioThreadMark::setCallingThreadRendersAudio (false);
        });

        while (! copied.load())
            std::this_thread::yield();

        globals->setProperty ("v", 0);

        for (const int end = numTexts + 3 * GlobalVariableObject::maxRetiredValues; numTexts < end; ++numTexts)
            globals->setProperty ("key", c.makeText (numTexts, heldForGood));

        replaced.store (true);
        audio.join();

        EXPECT_EQ (destroyedOn.load(), nullptr) << "freed by the audio thread letting its copy go";

        globals->setProperty ("key", 0);
        EXPECT_EQ (destroyedOn.load(), juce::Thread::getCurrentThreadId());
        EXPECT_NE (destroyedOn.load(), audioId);
        EXPECT_LE (globals->getNumRetiredValues(), GlobalVariableObject::maxRetiredValues);

        // Text that nothing holds any more goes too, wherever it waited.
        heldForGood.clear();
        globals->setProperty ("key", 1);

        if (juce::String (c.name) == "TextAScriptHolds")
            EXPECT_EQ (globals->getNumRetiredValues() + globals->getNumValuesWaitingOffTheList(), 0);
    }
}

// A reader on the audio thread holds each object it reads for a while, as a callback keeping it
// in a variable does, while another thread keeps replacing it and fills the list with text held
// elsewhere, and a third frees what waits: no object may be freed on the audio thread, and each
// goes exactly once.
TEST (GlobalVariableObject, ConcurrencyAnAudioThreadReaderNeverFreesWhatTheGlobalsReplacedWhileTheyFillUp)
{
    struct AudioFreeCounted  : public juce::DynamicObject
    {
        AudioFreeCounted (std::atomic<int>& l, std::atomic<int>& onAudio) : live (l), freedOnAudio (onAudio)   { live.fetch_add (1); }

        ~AudioFreeCounted() override
        {
            if (AudioThreadMark::doesCallingThreadRenderAudio())
                freedOnAudio.fetch_add (1);

            live.fetch_sub (1);
        }

        std::atomic<int>& live;
        std::atomic<int>& freedOnAudio;
    };

    std::atomic<int> live { 0 }, freedOnAudio { 0 };

    {
        juce::ReferenceCountedObjectPtr<GlobalVariableObject> globals (new GlobalVariableObject());
        juce::StringArray heldText;

        for (int i = 0; i < 8 * GlobalVariableObject::maxRetiredValues; ++i)
            heldText.add ("held text " + juce::String (i));

        globals->setProperty ("v", juce::var (new AudioFreeCounted (live, freedOnAudio)));
        std::atomic<bool> stop { false };

        std::thread audio ([&]
        {
            AudioThreadMark::setCallingThreadRendersAudio (true);

            while (! stop.load())
            {
                juce::var copy;
                globals->readProperty ("v", copy);
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
            }

            AudioThreadMark::setCallingThreadRendersAudio (false);
        });

        std::thread drainer ([&]
        {
            while (! stop.load())
            {
                globals->releaseRetiredValues();
                std::this_thread::yield();
            }
        });

        for (int round = 0; round < 1000; ++round)
        {
            globals->setProperty ("v", juce::var (new AudioFreeCounted (live, freedOnAudio)));

            for (int i = 0; i < 16; ++i)
                globals->setProperty ("key", heldText[(round * 16 + i) % heldText.size()]);
        }

        stop.store (true);
        audio.join();
        drainer.join();

        globals->setProperty ("v", 0);
        heldText.clear();
        globals->setProperty ("key", 0);
        EXPECT_EQ (live.load(), 0);
        globals->letGoOfRetiredValues();
    }

    EXPECT_EQ (freedOnAudio.load(), 0);
    EXPECT_EQ (live.load(), 0);
}

// The thread that keeps room for audio-thread writers must cost next to nothing while no
// audio-thread writer uses the list: each globals object has one, and a session may hold many.
TEST (GlobalVariableObject, TheThreadKeepingRoomForTheAudioThreadRarelyWakesWhileNoAudioThreadWrites)
{
   #if ! JUCE_LINUX
    GTEST_SKIP() << "counts the thread's sleeps through /proc";
   #endif

    const auto before = findThreads();

    juce::ReferenceCountedObjectPtr<GlobalVariableObject> globals (new GlobalVariableObject());
    globals->setProperty ("v", juce::var ("text"));
    globals->setProperty ("v", 0);

    // The object's own thread is the one its constructor started.
    juce::String keeper;

    for (auto& t : findThreads())
        if (std::find (before.begin(), before.end(), t) == before.end())
            keeper = t;

    ASSERT_TRUE (keeper.isNotEmpty());

    // A loaded machine only makes a sleeping thread wake less often.
    const auto start = countWakeUps (keeper);
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    const auto numWakeUps = countWakeUps (keeper) - start;

    EXPECT_LT (numWakeUps, 60) << numWakeUps << " wake-ups in half a second with no audio-thread writer";
}

// An audio-thread writer never frees: once the list is full of objects other holders keep, they
// make room by moving to the heap store, holds and all, instead of the replaced value being let
// go on its thread or an entry dropping a hold that another holder may turn into the last one.
TEST (GlobalVariableObject, AnAudioThreadWriterFindsRoomInAListFullOfValuesHeldElsewhere)
{
    juce::ReferenceCountedObjectPtr<GlobalVariableObject> globals (new GlobalVariableObject());

    std::atomic<juce::Thread::ThreadID> destroyedOn { nullptr };
    globals->setProperty ("v", juce::var (new DestructionProbe (destroyedOn)));

    juce::Array<juce::var> heldElsewhere;

    for (int i = 0; i <= GlobalVariableObject::maxRetiredValues; ++i)
    {
        heldElsewhere.add (juce::var (new juce::DynamicObject()));
        globals->setProperty ("fill", heldElsewhere.getLast());
    }

    ASSERT_EQ (globals->getNumRetiredValues(), GlobalVariableObject::maxRetiredValues);

    // The places kept for the audio thread are taken by its own writes of values held elsewhere.
    runOnAnAudioThread ([&]
    {
        for (int i = 0; i < GlobalVariableObject::numPlacesKeptForTheAudioThread; ++i)
        {
            heldElsewhere.add (juce::var (new juce::DynamicObject()));
            globals->setProperty ("fill", heldElsewhere.getLast());
        }
    });

    // Each is kept once by the globals, in the list or (moved to make room) the heap store.
    for (auto& v : heldElsewhere)
        ASSERT_EQ (v.getDynamicObject()->getReferenceCount(), 2);

    juce::Thread::ThreadID audioId = nullptr;

    std::thread audio ([&]
    {
        AudioThreadMark::setCallingThreadRendersAudio (true);
        audioId = juce::Thread::getCurrentThreadId();
        globals->setProperty ("v", 1);
        AudioThreadMark::setCallingThreadRendersAudio (false);
    });

    audio.join();

    // The thread keeping room may free it as soon as it is retired; the audio thread never.
    EXPECT_NE (destroyedOn.load(), audioId) << "freed by the audio thread's write";

    // Every entry held elsewhere is still kept once by the globals.
    for (auto& v : heldElsewhere)
        EXPECT_EQ (v.getDynamicObject()->getReferenceCount(), 2);

    // This write frees it, unless the thread keeping room for the audio thread did already.
    globals->setProperty ("fill", 0);
    EXPECT_NE (destroyedOn.load(), nullptr);
    EXPECT_NE (destroyedOn.load(), audioId);

    heldElsewhere.clear();
    globals->setProperty ("fill", 1);
    EXPECT_EQ (globals->getNumRetiredValues(), 0);
}

// An audio-thread writer finds room in a list full of entries other holders keep while those
// holders copy and let go of them, and a second writer drains: every object goes exactly once.
TEST (GlobalVariableObject, ConcurrencyEntriesGivingUpTheirPlaceAreFreedExactlyOnce)
{
    std::atomic<int> live { 0 };
    constexpr int numHeld = GlobalVariableObject::maxRetiredValues;

    // Objects and lists both keep their count in a counted holder the writer drops by hand.
    const std::function<juce::var (juce::DynamicObject*)> wrappers[] =
    {
        [] (juce::DynamicObject* o) { return juce::var (o); },
        [] (juce::DynamicObject* o) { return juce::var (juce::Array<juce::var> { juce::var (o) }); }
    };

    for (int round = 0; round < 40; ++round)
    {
        const auto& wrap = wrappers[round % 2];
        juce::ReferenceCountedObjectPtr<GlobalVariableObject> globals (new GlobalVariableObject());
        std::vector<juce::var> held;

        for (int i = 0; i < numHeld; ++i)
        {
            held.push_back (wrap (new LiveCountedObject (live)));
            globals->setProperty ("fill", held.back());
        }

        globals->setProperty ("fill", juce::var (new LiveCountedObject (live)));
        ASSERT_EQ (globals->getNumRetiredValues(), numHeld);

        // The places kept for the audio thread are taken too, so that every place it wants
        // must be made by moving entries held elsewhere off the list.
        runOnAnAudioThread ([&]
        {
            for (int i = 0; i < GlobalVariableObject::numPlacesKeptForTheAudioThread; ++i)
            {
                held.push_back (wrap (new LiveCountedObject (live)));
                globals->setProperty ("fill", held.back());
            }
        });

        std::atomic<bool> go { false };

        std::thread audio ([&]
        {
            AudioThreadMark::setCallingThreadRendersAudio (true);
            while (! go.load()) {}

            for (int i = 0; i < numHeld; ++i)
                globals->setProperty ("a", juce::var (new LiveCountedObject (live)));

            AudioThreadMark::setCallingThreadRendersAudio (false);
        });

        std::thread holder ([&]
        {
            while (! go.load()) {}

            for (auto& v : held)
            {
                juce::var copy (v);
                v = juce::var();
                copy = juce::var();
            }
        });

        std::thread writer ([&]
        {
            while (! go.load()) {}

            for (int i = 0; i < numHeld; ++i)
                globals->setProperty ("n", i);
        });

        go.store (true);
        audio.join();
        holder.join();
        writer.join();

        globals->setProperty ("a", 0);
        globals->setProperty ("fill", 0);
        globals->letGoOfRetiredValues();
        EXPECT_EQ (globals->getNumRetiredValues(), 0);
    }

    EXPECT_EQ (live.load(), 0);
}

// An audio-thread writer far past its places, with the keeping thread making room, while another
// thread adds names and replaces values and readers copy and let go: every object goes once,
// none on the audio thread.
TEST (GlobalVariableObject, ConcurrencyAnAudioWriterPastItsPlacesBesideANameAdderAndReadersFreesEachObjectOnceOffItsThread)
{
    std::atomic<int> live { 0 };
    std::atomic<bool> freedOnTheAudioThread { false };

    struct Probe  : public juce::DynamicObject
    {
        Probe (std::atomic<int>& l, std::atomic<bool>& f) : live (l), onAudio (f)   { live.fetch_add (1); }
        ~Probe() override
        {
            if (AudioThreadMark::doesCallingThreadRenderAudio())
                onAudio.store (true);

            live.fetch_sub (1);
        }

        std::atomic<int>& live;
        std::atomic<bool>& onAudio;
    };

    {
        juce::ReferenceCountedObjectPtr<GlobalVariableObject> globals (new GlobalVariableObject());
        globals->setProperty ("a", 0);
        globals->setProperty ("m", 0);

        constexpr int numAudioWrites = 3000;
        std::vector<juce::var> audioValues;

        for (int i = 0; i < numAudioWrites; ++i)
            audioValues.push_back (juce::var (new Probe (live, freedOnTheAudioThread)));

        std::atomic<bool> done { false };

        std::thread audio ([&]
        {
            AudioThreadMark::setCallingThreadRendersAudio (true);
            juce::var copy;

            for (auto& v : audioValues)
            {
                globals->setProperty ("a", v);
                v = juce::var();                        // the globals hold it alone now
                globals->readProperty ("m", copy);      // a copy of the other writer's value
            }

            copy = juce::var();
            AudioThreadMark::setCallingThreadRendersAudio (false);
            done.store (true);
        });

        std::thread other ([&]
        {
            for (int i = 0; ! done.load(); ++i)
            {
                globals->setProperty ("m", juce::var (new Probe (live, freedOnTheAudioThread)));

                if (i % 8 == 0 && i < 800)
                    globals->setProperty (juce::Identifier ("n" + juce::String (i)), i);
            }
        });

        std::vector<std::thread> readers;

        for (int r = 0; r < 2; ++r)
            readers.emplace_back ([&]
            {
                juce::var copy;

                while (! done.load())
                {
                    globals->readProperty ("a", copy);
                    globals->readProperty ("m", copy);
                    copy = juce::var();
                }
            });

        audio.join();
        other.join();

        for (auto& t : readers)
            t.join();

        globals->clearAll();
        globals->releaseRetiredValues();
    }

    EXPECT_FALSE (freedOnTheAudioThread.load());
    EXPECT_EQ (live.load(), 0);
}

} // namespace orvo
