/*
 * Checks a storage that scripts and several native threads share: what store, storeWithCopy, load,
 * tryLoad and clear return, and how they behave while another thread writes. The script tests run
 * short snippets in a fresh engine and compare the printed text. The concurrency tests use the
 * storage directly, either with a helper thread that keeps the write lock or with three readers
 * that spin against one writer. The stored values carry their index twice where they can, so a
 * reader can recognise a damaged one without knowing what was stored last.
 */
#include "CoreApiScript.h"

#include "scripting/api/ScriptThreadSafeStorage.h"
#include "scripting/api/MidiList.h"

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
    // Returns only once the thread has the write lock, so a test can rely on the lock being held
    // from the next statement on.
    explicit StorageWriterHoldingTheLock (ScriptThreadSafeStorage& s)
        : thread ([this, &s]
          {
              SpinReadWriteLock::ScopedWriteLock sl (s.getLock());
              holding = true;

              while (! release)
                  std::this_thread::yield();

              // Set while the lock is still held, because sl is destroyed after this line: a
              // reader that had to wait for the lock must therefore find it true.
              released = true;
          })
    {
        while (! holding)
            std::this_thread::yield();
    }

    // Works whether or not the test has already set release. It must run before the storage is
    // destroyed, so declare the writer after the storage.
    ~StorageWriterHoldingTheLock()
    {
        release = true;
        thread.join();
    }

    // Declared before the thread, since members are initialised in this order and the thread reads
    // the flags as soon as it starts.
    std::atomic<bool> holding { false }, release { false }, released { false };
    std::thread thread;
};

} // namespace

// Each row holds a snippet and the text it prints. store keeps a reference: after a.push(2) on [1]
// the loaded length is 2. storeWithCopy is deep: changing a[1][0] to 9 and pushing a 4 afterwards
// still loads [1, [2, 3]], hence "2 2 3".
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
        // A new engine per case, so no value stored by one row is seen by the next.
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
    // juce::String shares its text between copies, so equal text alone would not show a copy; the
    // address of the characters has to differ.
    EXPECT_NE (loaded.getCharPointer().getAddress(), text.getCharPointer().getAddress());
}

// The first case is an array that contains itself, the second a loop through an object and an
// array. Both must fail with a message instead of recursing, and the 5 stored before must still
// load.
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
        // The values are reference counted, so a loop keeps itself alive; it is cut here to let
        // them be freed with the engine.
        script.engine.execute (c.breakTheLoop);
    }
}

TEST (ThreadSafeStorage, StoreWithCopyOfAScriptObjectFailsAndKeepsTheStoredValue)
{
    // A deep copy cannot copy these objects: it used to store undefined (or a plain object) in
    // their place and report success.
    struct Case { const char* value; const char* className; };

    // The object may be the value itself or lie deep inside arrays and objects; one such object
    // refuses the whole value. An empty class name marks the case whose message names no class.
    const Case cases[] = {
        { "var v = Engine.createMidiList();", "MidiList" },
        { "var v = Engine.createUnorderedStack();", "UnorderedStack" },
        { "var v = Engine.createMessageHolder();", "MessageHolder" },
        { "var v = [1, [2, Engine.createMidiList()]];", "MidiList" },
        { "var v = {list: [3], inner: {holder: Engine.createMessageHolder()}};", "MessageHolder" },
        { "var v = s;", "ThreadSafeStorage" },
        // An inline function came back as a plain object that could no longer be called.
        { "inline function f (a) { return a + 1; } var v = [1, {f: f}];", "" },
    };

    for (const auto& c : cases)
    {
        CoreApiScript script;
        ASSERT_TRUE (script.engine.execute ("const var s = Engine.createThreadSafeStorage(); s.store(5);").wasOk());
        ASSERT_TRUE (script.engine.execute (c.value).wasOk()) << c.value;

        const auto r = script.engine.execute ("s.storeWithCopy(v);");
        EXPECT_TRUE (r.failed()) << c.value;
        const auto expected = juce::String (c.className).isEmpty() ? juce::String ("Can't copy this object")
                                                                   : "Can't copy an object of class " + juce::String (c.className);
        EXPECT_TRUE (r.getErrorMessage().contains (expected)) << c.value << ": " << r.getErrorMessage();
        EXPECT_EQ (script.run ("Console.print(s.load());"), "5") << c.value;
    }

    // Values whose objects copy themselves still store as copies.
    CoreApiScript script;
    script.engine.registerNativeObject ("Buffer", new juce::VariantBuffer::Factory (0));
    // The copy of b keeps 2 although b[0] becomes 7 afterwards, and the copied function can still
    // be called: f(1) gives 2.
    EXPECT_EQ (script.run ("const var s = Engine.createThreadSafeStorage(); var b = Buffer.create(2); b[0] = 2;"
                           "s.storeWithCopy([b, {f: function (x) { return x + 1; }}]); b[0] = 7; var l = s.load();"
                           "Console.print([l[0][0], l[1].f(1)].join(\" \"));"),
               "2.0 2");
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
    // The lock is held by the helper thread for certain, so this call must return the fallback at
    // once rather than wait.
    EXPECT_EQ (storage.tryLoad ("locked").toString(), "locked");
}

// The reader notes whether the writer had finished when load returned. If load did not wait,
// loaded would be set early or writerWasDone would stay false.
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

        // Gives the reader time to reach load. A reader that starts late cannot make the check
        // below fail, only make it weaker.
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        EXPECT_FALSE (loaded.load()) << "the reader spins while the write side is held";

        // Must come before the join: the reader cannot finish while the lock is held, and the
        // writer's destructor runs only at the end of the block.
        writer.release = true;
        reader.join();
    }

    EXPECT_TRUE (writerWasDone);
}

TEST (ThreadSafeStorageConcurrency, TheWritingThreadReadsItsOwnValue)
{
    ScriptThreadSafeStorage storage (nullptr);
    storage.store (7);

    // Held on the same thread that reads below: neither call may treat its own write lock as
    // somebody else's, so tryLoad gives 7 and not the fallback -1.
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
        // Void is legitimate: it is the initial value, the fallback of tryLoad and what clear
        // leaves behind. It is not counted as a read.
        if (v.isVoid())
            return;

        numRead++;

        if (auto* a = v.getArray())
        {
            // The two elements must agree, as in [12, "12"]; a mix of two stores would not.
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

            // Reader 0 uses tryLoad and may get the fallback, the other two use load and wait for
            // the writer.
            while (! done)
                check (r == 0 ? storage.tryLoad (juce::var()) : storage.load());
        });
    }

    std::thread writer ([&]
    {
        // Without this wait the stores could be over before a reader has run.
        while (numStarted < 3)
            std::this_thread::yield();

        // Goes on until the readers have seen stored values, however the threads are scheduled.
        for (int i = 0; i < numStores || numRead < 100; ++i)
        {
            // Even indices store the array by reference, odd ones a copied string, so the value
            // changes its kind with each store and the old one is released while readers may be
            // loading it.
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

        // Cleared before done is set, which is why the storage must be void at the end.
        storage.clear();
        done = true;
    });

    // Joined first, because the writer sets the flag that ends the readers.
    writer.join();

    for (auto& t : readers)
        t.join();

    EXPECT_EQ (numBroken.load(), 0);
    EXPECT_GT (numRead.load(), 0);
    EXPECT_TRUE (storage.load().isVoid());
}

TEST (ThreadSafeStorageConcurrency, ValuesOfEveryKindSurviveBeingReplacedWhileOthersLoad)
{
    ScriptThreadSafeStorage storage (nullptr);

    // Each kind carries its index, so a reader can tell a whole value from a torn or freed one.
    auto makeValue = [] (int i) -> juce::var
    {
        // The index picks one of seven kinds: 10 gives 10 % 7 = 3, the array [10, "10"], and 13
        // gives 6, a buffer whose first sample is 13.
        switch (i % 7)
        {
            case 0:  return i;
            case 1:  return (double) i + 0.5;
            case 2:  return juce::String (i);
            case 3:  { juce::Array<juce::var> a { i, juce::String (i) }; return a; }
            case 4:  { auto* o = new juce::DynamicObject(); o->setProperty ("i", i); o->setProperty ("t", juce::String (i)); return juce::var (o); }
            case 5:  { auto* l = new ScriptingObjects::MidiList (nullptr); l->setValue (0, i); return juce::var (l); }
            default: { auto* b = new juce::VariantBuffer (4); b->buffer.setSample (0, 0, (float) i); return juce::var (b); }
        }
    };

    // Numbers and void are accepted as they are, since they carry nothing to compare. The other
    // kinds are checked against what makeValue put in, and a value of no known kind counts as
    // broken.
    auto isWhole = [] (const juce::var& v) -> bool
    {
        if (v.isVoid() || v.isInt() || v.isDouble())
            return true;

        if (v.isString())
            return v.toString().getIntValue() >= 0;

        if (auto* a = v.getArray())
            return a->size() == 2 && a->getReference (1).toString() == juce::String ((int) a->getReference (0));

        if (auto* b = juce::VariantBuffer::getBuffer (v))
            return b->size == 4 && b->buffer.getSample (0, 0) >= 0.0f;

        if (auto* l = dynamic_cast<ScriptingObjects::MidiList*> (v.getObject()))
            return l->getNumSetValues() == 1;

        if (auto* o = v.getDynamicObject())
            return o->getProperty ("t").toString() == juce::String ((int) o->getProperty ("i"));

        return false;
    };

    std::atomic<bool> done { false };
    std::atomic<int> numBroken { 0 }, numStarted { 0 };
    std::vector<std::thread> readers;

    for (int r = 0; r < 3; ++r)
    {
        readers.emplace_back ([&, r]
        {
            numStarted++;

            while (! done)
            {
                // Kept in a local so that the value stays referenced during the check, even if the
                // writer replaces it in the storage.
                const auto v = r == 0 ? storage.tryLoad (juce::var()) : storage.load();

                if (! isWhole (v))
                    numBroken++;
            }
        });
    }

    while (numStarted < 3)
        std::this_thread::yield();

    // Index 9 is copied (a string, 9 % 7 = 2); index 12 is also a multiple of 3 but makes a
    // MidiList (12 % 7 = 5), so it goes through store.
    for (int i = 0; i < 3000; ++i)
    {
        // Script objects other than plain ones cannot be deep-copied: those are stored as they are.
        if (i % 3 == 0 && i % 7 != 5)
            storage.storeWithCopy (makeValue (i));
        else
            storage.store (makeValue (i));
    }

    storage.clear();
    done = true;

    for (auto& t : readers)
        t.join();

    EXPECT_EQ (numBroken.load(), 0);
}

} // namespace orvo
