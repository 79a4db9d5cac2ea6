#include "CoreApiScript.h"

#include "scripting/api/ScriptThreadSafeStorage.h"

#include <atomic>
#include <thread>
#include <vector>

namespace orvo
{

using ScriptingObjects::ScriptThreadSafeStorage;

namespace
{

/** Holds the write side of a storage's lock on a thread of its own until released. */
struct StorageWriterHoldingTheLock
{
    explicit StorageWriterHoldingTheLock (ScriptThreadSafeStorage& s)
        : thread ([this, &s]
          {
              SpinReadWriteLock::ScopedWriteLock sl (s.getLock());
              holding = true;

              while (! release)
                  std::this_thread::yield();

              released = true;
          })
    {
        while (! holding)
            std::this_thread::yield();
    }

    ~StorageWriterHoldingTheLock()
    {
        release = true;
        thread.join();
    }

    std::atomic<bool> holding { false }, release { false }, released { false };
    std::thread thread;
};

} // namespace

const ApiCase storageCases[] = {
    { "Console.print(typeof(s.load()));", "void" },
    { "s.store(5); Console.print(s.load());", "5" },
    { "s.storeWithCopy(\"abc\"); Console.print(s.load());", "abc" },
    { "var a = [1, [2, 3]]; s.storeWithCopy(a); a[1][0] = 9; a.push(4); var l = s.load(); Console.print([l.length, l[1][0], l[1][1]].join(\" \"));", "2 2 3" },
    { "var a = [1]; s.store(a); a.push(2); Console.print(s.load().length);", "2" },
    { "var o = {x: 1}; s.storeWithCopy(o); o.x = 2; Console.print(s.load().x);", "1" },
    { "s.store(3); s.clear(); Console.print(typeof(s.load()));", "void" },
    { "s.store(\"v\"); Console.print(s.tryLoad(\"locked\"));", "v" },
};

TEST (ThreadSafeStorage, ScriptsStoreLoadAndCopy)
{
    for (const auto& c : storageCases)
    {
        CoreApiScript script;
        ASSERT_TRUE (script.engine.execute ("const var s = Engine.createThreadSafeStorage();").wasOk());
        EXPECT_EQ (script.run (c.code), juce::String (c.printed)) << c.code;
    }
}

TEST (ThreadSafeStorage, StoreWithCopyMakesAStringOfItsOwn)
{
    ScriptThreadSafeStorage storage (nullptr);
    const juce::String text ("shared text");
    storage.storeWithCopy (text);

    const auto loaded = storage.load().toString();
    EXPECT_EQ (loaded, text);
    EXPECT_NE (loaded.getCharPointer().getAddress(), text.getCharPointer().getAddress());
}

TEST (ThreadSafeStorage, StoreWithCopyOfAValueThatHoldsItselfFailsAndKeepsTheStoredValue)
{
    // Copying such a value used to recurse until the thread's stack ran out.
    struct Case { const char* value; const char* breakTheLoop; };

    const Case cases[] = {
        { "var v = [1]; v.push(v);", "v.pop();" },
        { "var v = {}; v.inner = [v];", "v.inner = 0;" },
    };

    for (const auto& c : cases)
    {
        const auto* value = c.value;
        CoreApiScript script;
        ASSERT_TRUE (script.engine.execute ("const var s = Engine.createThreadSafeStorage(); s.store(5);").wasOk());
        ASSERT_TRUE (script.engine.execute (value).wasOk());

        const auto r = script.engine.execute ("s.storeWithCopy(v);");
        EXPECT_TRUE (r.failed()) << value;
        EXPECT_TRUE (r.getErrorMessage().contains ("The value holds itself")) << r.getErrorMessage();
        EXPECT_EQ (script.run ("Console.print(s.load());"), "5") << value;
        script.engine.execute (c.breakTheLoop);
    }
}

TEST (ThreadSafeStorage, TypeNameAndEngineFactory)
{
    CoreApiScript script;
    ASSERT_TRUE (script.engine.execute ("const var s = Engine.createThreadSafeStorage();").wasOk());
    auto* s = dynamic_cast<ScriptThreadSafeStorage*> (script.engine.evaluate ("s").getObject());
    ASSERT_NE (s, nullptr);
    EXPECT_EQ (s->getObjectName().toString(), "ThreadSafeStorage");
    EXPECT_EQ (s->getScriptProcessor(), &script.owner);
}

TEST (ThreadSafeStorageConcurrency, TryLoadGivesTheFallbackWhileAnotherThreadWrites)
{
    ScriptThreadSafeStorage storage (nullptr);
    storage.store ("stored");

    StorageWriterHoldingTheLock writer (storage);
    EXPECT_EQ (storage.tryLoad ("locked").toString(), "locked");
}

TEST (ThreadSafeStorageConcurrency, LoadWaitsUntilTheWriterIsDone)
{
    ScriptThreadSafeStorage storage (nullptr);
    storage.store ("stored");

    std::atomic<bool> loaded { false };
    bool writerWasDone = false;

    {
        StorageWriterHoldingTheLock writer (storage);

        std::thread reader ([&]
        {
            juce::ignoreUnused (storage.load());
            writerWasDone = writer.released.load();
            loaded = true;
        });

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        EXPECT_FALSE (loaded.load()) << "the reader spins while the write side is held";

        writer.release = true;
        reader.join();
    }

    EXPECT_TRUE (writerWasDone);
}

TEST (ThreadSafeStorageConcurrency, TheWritingThreadReadsItsOwnValue)
{
    ScriptThreadSafeStorage storage (nullptr);
    storage.store (7);

    SpinReadWriteLock::ScopedWriteLock sl (storage.getLock());
    EXPECT_EQ ((int) storage.tryLoad (-1), 7);
    EXPECT_EQ ((int) storage.load(), 7) << "no wait for itself";
}

TEST (ThreadSafeStorageConcurrency, ReadersOnOtherThreadsOnlySeeWholeStoredValues)
{
    ScriptThreadSafeStorage storage (nullptr);
    storage.store (juce::var());

    constexpr int numStores = 4000;
    std::atomic<bool> done { false };
    std::atomic<int> numBroken { 0 }, numRead { 0 }, numStarted { 0 };

    // Every stored value is an array [i, "i"] or a string "i": a torn or freed value shows
    // as a mismatch (or as a sanitizer report).
    auto check = [&] (const juce::var& v)
    {
        if (v.isVoid())
            return;

        numRead++;

        if (auto* a = v.getArray())
        {
            if (a->size() != 2 || a->getReference (1).toString() != juce::String ((int) a->getReference (0)))
                numBroken++;
        }
        else if (! v.isString() || v.toString().getIntValue() < 0)
        {
            numBroken++;
        }
    };

    std::vector<std::thread> readers;

    for (int r = 0; r < 3; ++r)
    {
        readers.emplace_back ([&, r]
        {
            numStarted++;

            while (! done)
                check (r == 0 ? storage.tryLoad (juce::var()) : storage.load());
        });
    }

    std::thread writer ([&]
    {
        while (numStarted < 3)
            std::this_thread::yield();

        // Goes on until the readers have seen stored values, however the threads are scheduled.
        for (int i = 0; i < numStores || numRead < 100; ++i)
        {
            if (i % 2 == 0)
            {
                juce::Array<juce::var> a { i, juce::String (i) };
                storage.store (a);
            }
            else
            {
                storage.storeWithCopy (juce::String (i));
            }
        }

        storage.clear();
        done = true;
    });

    writer.join();

    for (auto& t : readers)
        t.join();

    EXPECT_EQ (numBroken.load(), 0);
    EXPECT_GT (numRead.load(), 0);
    EXPECT_TRUE (storage.load().isVoid());
}

} // namespace orvo
