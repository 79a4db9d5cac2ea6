#include "language/interpreter/tree/ScopedStatementNodes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace orvo
{
namespace
{

/** An owner whose thread pool queues the jobs until the test runs them. */
struct QueueingOwner  : public ScriptEngineOwner
{
    bool addCallbackJob (std::function<juce::Result()> job, bool) override    { jobs.push_back (std::move (job)); return true; }

    std::vector<std::function<juce::Result()>> jobs;
};

/** An owner whose full pool refuses jobs while told to, and keeps the refused calls listed. */
struct RefusingOwner  : public QueueingOwner
{
    bool addCallbackJob (std::function<juce::Result()> job, bool highPriority) override
    {
        return ! refuse && QueueingOwner::addCallbackJob (std::move (job), highPriority);
    }

    void addWaitingCallback (PendingCallbackCall& call) override     { waiting.add (call); ++numListed; }

    /** Queues the listed calls again, as the owner does once the pool has room; answers the
        number of calls refused meanwhile.
    */
    int queueListedCallsAgain()     { return PendingCallbackCall::queueCalls (waiting.takeAll(), *this); }

    bool refuse = true;
    std::atomic<int> numListed { 0 };
    PendingCallbackCall::List waiting;
};

/** A refusing owner whose calling thread counts as the audio thread. */
struct AudioThreadQueueingOwner  : public RefusingOwner
{
    bool isOnAudioThread() const override   { return true; }
};

/** An owner whose every thread counts as the audio thread. */
struct AudioThreadOwner  : public ScriptEngineOwner
{
    bool isOnAudioThread() const override   { return true; }
};

} // namespace

TEST (WeakCallbackHolder, CallsTheFunctionSynchronouslyWithItsArguments)
{
    QueueingOwner owner;
    OrvoJavascriptEngine engine (&owner);
    ASSERT_TRUE (engine.execute ("var sum = 0; function add(a, b) { sum = a + b; return sum; }").wasOk());

    WeakCallbackHolder holder (&owner, &engine, engine.getRootObject()->getProperty ("add"), 2);
    juce::var args[] = { 2, 3 }, result;

    EXPECT_TRUE (holder.callSync (args, 2, &result).wasOk());
    EXPECT_EQ ((int) result, 5);
    EXPECT_TRUE (holder.matches (engine.getRootObject()->getProperty ("add")));
}

TEST (WeakCallbackHolder, DoesNothingOnceTheEngineIsGone)
{
    QueueingOwner owner;
    auto engine = std::make_unique<OrvoJavascriptEngine> (&owner);
    ASSERT_TRUE (engine->execute ("function f() { return 1; }").wasOk());

    WeakCallbackHolder holder (&owner, engine.get(), engine->getRootObject()->getProperty ("f"), 0);
    engine.reset();

    EXPECT_TRUE (holder.callSync (nullptr, 0).wasOk());
    EXPECT_FALSE (holder.matches (juce::var()));
}

TEST (WeakCallbackHolder, AsynchronousCallsAddTheirArgumentsToTheStoredOnes)
{
    QueueingOwner owner;
    OrvoJavascriptEngine engine (&owner);
    ASSERT_TRUE (engine.execute ("var got = 0; function f(a, b) { got = a * 10 + b; }").wasOk());

    WeakCallbackHolder holder (&owner, &engine, engine.getRootObject()->getProperty ("f"), 2);
    holder.call ({ 4, 2 });

    ASSERT_EQ (owner.jobs.size(), 1u);
    EXPECT_GT (holder.getCallNumber(), 0);
    EXPECT_TRUE (owner.jobs[0]().wasOk());
    EXPECT_EQ ((int) engine.evaluate ("got"), 42);
}

TEST (WeakCallbackHolder, OneArgumentCallsQueueTheValueOrTheTextAsTheOnlyArgument)
{
    QueueingOwner owner;
    OrvoJavascriptEngine engine (&owner);
    ASSERT_TRUE (engine.execute ("var got = []; function f(a, b) { got.push(a); got.push(isDefined(b)); }").wasOk());

    WeakCallbackHolder holder (&owner, &engine, engine.getRootObject()->getProperty ("f"), 1);
    holder.callWithOneArgument (7);
    holder.callWithOneArgument (juce::String ("text"));

    ASSERT_EQ (owner.jobs.size(), 2u);
    EXPECT_TRUE (owner.jobs[0]().wasOk());
    EXPECT_TRUE (owner.jobs[1]().wasOk());
    EXPECT_EQ (engine.evaluate ("got.join(\",\")").toString(), "7,0,text,0");
}

TEST (WeakCallbackHolder, ArgumentArrayCallsQueueTheValuesWithoutAThisValue)
{
    QueueingOwner owner;
    OrvoJavascriptEngine engine (&owner);
    ASSERT_TRUE (engine.execute ("var got = \"\"; function f(a, b, c) { got = a + \"|\" + b + \"|\" + isDefined(c); }").wasOk());

    WeakCallbackHolder holder (&owner, &engine, engine.getRootObject()->getProperty ("f"), 3);
    const juce::var values[] = { 1, "two" };
    holder.callWithArgumentArray (values, 2);
    holder.callWithArgumentArray (nullptr, 0);

    ASSERT_EQ (owner.jobs.size(), 2u);
    EXPECT_TRUE (owner.jobs[0]().wasOk());
    EXPECT_EQ (engine.evaluate ("got").toString(), "1|two|0");
}

// Calls the pool refuses wait for room in the slots the holder's copies share: one listing, and
// the jobs in the order of the calls, and the next refusal lists the callback again.
TEST (WeakCallbackHolder, RefusedCallsWaitInTheirOrderUntilTheOwnerQueuesThemAgain)
{
    RefusingOwner owner;
    OrvoJavascriptEngine engine (&owner);
    ASSERT_TRUE (engine.execute ("var got = []; function f(a) { got.push(a); }").wasOk());

    WeakCallbackHolder holder (&owner, &engine, engine.getRootObject()->getProperty ("f"), 1);
    const WeakCallbackHolder copy (holder);

    holder.callWithOneArgument (1);
    WeakCallbackHolder (copy).callWithOneArgument (2);
    holder.callWithOneArgument (3);

    EXPECT_EQ (owner.numListed, 1);
    EXPECT_TRUE (owner.jobs.empty());

    owner.refuse = false;
    EXPECT_EQ (owner.queueListedCallsAgain(), 0);
    ASSERT_EQ (owner.jobs.size(), 3u);

    for (auto& job : owner.jobs)
        EXPECT_TRUE (job().wasOk());

    EXPECT_EQ (engine.evaluate ("got.join(\",\")").toString(), "1,2,3");

    // nothing waits any more; a later refusal lists the call again
    owner.queueListedCallsAgain();
    EXPECT_EQ (owner.jobs.size(), 3u);

    owner.refuse = true;
    holder.callWithOneArgument (4);
    EXPECT_EQ (owner.numListed, 2);
}

// On the audio thread the calls never reach the pool there: they wait in the slots. Beyond the
// slots the newest plain call takes the place of the newest waiting one, so that the last call
// still runs last; a call that would release a value there (a text over a text), or one with
// more arguments than a slot carries, is refused and counted for the owner's report.
TEST (WeakCallbackHolder, AudioThreadCallsWaitInTheSlotsAndBeyondThemTheNewestPlainCallReplacesTheNewestWaiting)
{
    AudioThreadQueueingOwner owner;
    owner.refuse = false;
    OrvoJavascriptEngine engine (&owner);
    ASSERT_TRUE (engine.execute ("var got = []; function f(a, b) { got.push(isDefined(b) ? a + \":\" + b : \"\" + a); }").wasOk());

    WeakCallbackHolder holder (&owner, &engine, engine.getRootObject()->getProperty ("f"), 2);
    constexpr int numSlots = PendingCallbackCall::numSlots;

    for (int i = 0; i < numSlots + 3; ++i)
    {
        const juce::var values[] = { i, "x" };
        holder.callWithArgumentArray (values, i < numSlots - 1 ? 2 : 1);
    }

    const juce::var text[] = { juce::String ("t"), juce::String ("u") };
    holder.callWithArgumentArray (text, 2);

    const juce::var tooMany[PendingCallbackCall::maxArguments + 1];
    holder.callWithArgumentArray (tooMany, PendingCallbackCall::maxArguments + 1);

    EXPECT_TRUE (owner.jobs.empty()) << "a job was built on the audio thread";
    EXPECT_EQ (owner.numListed, 1);

    EXPECT_EQ (owner.queueListedCallsAgain(), 2);
    ASSERT_EQ (owner.jobs.size(), (size_t) numSlots);

    for (auto& job : owner.jobs)
        EXPECT_TRUE (job().wasOk());

    juce::StringArray expected;

    for (int i = 0; i < numSlots - 1; ++i)
        expected.add (juce::String (i) + ":x");

    expected.add (juce::String (numSlots + 2));
    EXPECT_EQ (engine.evaluate ("got.join(\",\")").toString(), expected.joinIntoString (","));
}

namespace
{
    /** A script object with a property, which a function reads through "this". */
    struct ThisObject  : public juce::DynamicObject,
                         public DebugableObjectBase
    {
        ThisObject()                                        { setProperty ("value", 5); }
        juce::Identifier getObjectName() const override     { return "ThisObject"; }
    };
}

TEST (WeakCallbackHolder, AWeaklyHeldThisObjectIsPassedWhileItExists)
{
    QueueingOwner owner;
    OrvoJavascriptEngine engine (&owner);
    ASSERT_TRUE (engine.execute ("function f() { return this.value; }").wasOk());

    WeakCallbackHolder holder (&owner, &engine, engine.getRootObject()->getProperty ("f"), 0);
    EXPECT_TRUE (holder.getThisObject().isUndefined());

    // Objects that are not debuggable are not taken.
    juce::DynamicObject::Ptr plain (new juce::DynamicObject());
    holder.setThisObject (plain.get());
    EXPECT_TRUE (holder.getThisObject().isUndefined());

    juce::ReferenceCountedObjectPtr<ThisObject> object (new ThisObject());
    holder.setThisObject (object.get());
    EXPECT_EQ (holder.getThisObject().getObject(), object.get());

    juce::var result;
    EXPECT_TRUE (holder.callSync (nullptr, 0, &result).wasOk());
    EXPECT_EQ ((int) result, 5);

    // The holder does not keep it alive.
    object = nullptr;
    EXPECT_TRUE (holder.getThisObject().isUndefined());

    // A counted this-value comes first.
    holder.setThisObjectRefCounted (juce::var (plain.get()));
    EXPECT_EQ (holder.getThisObject().getObject(), plain.get());
}

TEST (WeakCallbackHolder, ConcurrencyCallNumbersFromManyThreadsAreDistinct)
{
    QueueingOwner owner;
    OrvoJavascriptEngine engine (&owner);
    ASSERT_TRUE (engine.execute ("function f() {}").wasOk());

    auto f = engine.getRootObject()->getProperty ("f");
    std::vector<juce::int64> numbers (8);
    std::vector<std::thread> threads;

    for (size_t t = 0; t < numbers.size(); ++t)
    {
        threads.emplace_back ([&, t]
        {
            QueueingOwner threadOwner;
            WeakCallbackHolder holder (&threadOwner, &engine, f, 0);
            holder.call ({});
            numbers[t] = holder.getCallNumber();
        });
    }

    for (auto& t : threads)
        t.join();

    std::sort (numbers.begin(), numbers.end());
    EXPECT_EQ (std::adjacent_find (numbers.begin(), numbers.end()), numbers.end());
}

// An audio thread calls a callback through a copy while another thread takes the waiting calls
// as they come: nothing is refused, no call runs twice or before an earlier one, and the last
// call runs last.
TEST (WeakCallbackHolder, ConcurrencyAudioThreadCallsTakenWhileTheyComeRunOnceInTheirOrder)
{
    AudioThreadQueueingOwner owner;
    owner.refuse = false;
    OrvoJavascriptEngine engine (&owner);
    ASSERT_TRUE (engine.execute ("var got = []; function f(i) { got.push(i); }").wasOk());

    WeakCallbackHolder holder (&owner, &engine, engine.getRootObject()->getProperty ("f"), 1);
    constexpr int numCalls = 20000;
    std::atomic<bool> done { false };

    std::thread audio ([&done, copy = WeakCallbackHolder (holder)]() mutable
    {
        for (int i = 1; i <= numCalls; ++i)
            copy.callWithOneArgument (i);

        done = true;
    });

    int refused = 0;

    while (! done.load())
        refused += owner.queueListedCallsAgain();

    audio.join();
    refused += owner.queueListedCallsAgain();
    EXPECT_EQ (refused, 0);

    for (auto& job : owner.jobs)
        EXPECT_TRUE (job().wasOk());

    const auto got = engine.evaluate ("got");
    ASSERT_TRUE (got.isArray());
    ASSERT_GT (got.size(), 0);

    for (int k = 1; k < got.size(); ++k)
        ASSERT_GT ((int) got[k], (int) got[k - 1]) << "at " << k;

    EXPECT_EQ ((int) got[got.size() - 1], numCalls);
}

TEST (WeakCallbackHolder, ConcurrencyTwoThreadsCallOneInlineFunctionThroughTheirHolders)
{
    QueueingOwner owner;
    OrvoJavascriptEngine engine (&owner);
    ASSERT_TRUE (engine.execute ("inline function f(a, b) { local t = a - b; return t * 2; }").wasOk());

    const auto f = engine.getInlineFunction ("f");
    std::atomic<int> wrong { 0 };

    auto caller = [&] (int base)
    {
        WeakCallbackHolder holder (&owner, &engine, f, 2);

        for (int i = 0; i < 10000; ++i)
        {
            juce::var args[] = { base + i, 1 }, result;

            if (holder.callSync (args, 2, &result).failed() || (int) result != (base + i - 1) * 2)
                ++wrong;
        }
    };

    std::thread a (caller, 0), b (caller, 500000);
    a.join();
    b.join();

    EXPECT_EQ (wrong.load(), 0);
}

TEST (ScopedLocker, RefusesABlockingLockOnTheAudioThread)
{
    AudioThreadOwner owner;
    OrvoJavascriptEngine engine (&owner);
    const auto r = engine.execute ("var x = 0; { .lock(0); x = 1; }");

    EXPECT_EQ (r.getErrorMessage(), "Error at acquiring MessageLock");
    EXPECT_EQ ((int) engine.evaluate ("x"), 0);
}

TEST (ScopedSetter, RestoresTheValueWhenTheBlockFails)
{
    OrvoJavascriptEngine engine;
    const auto r = engine.execute ("var x = 1; { .set(x, 5); var y = '5' - 1; }");

    EXPECT_EQ (r.getErrorMessage(), "'-' is not allowed on the String type");
    EXPECT_EQ ((int) engine.evaluate ("x"), 1);
}

// The function's tree is shared by the threads that run it: each run restores the value that it
// saved itself, not the one another thread's run saved meanwhile.
TEST (ScopedSetter, ConcurrencyTwoThreadsRunningOneFunctionRestoreTheirOwnValues)
{
    QueueingOwner owner;
    OrvoJavascriptEngine engine (&owner);
    ASSERT_TRUE (engine.execute ("inline function f(o, v) { { .set(o.value, v); } return o.value; }").wasOk());

    const auto f = engine.getInlineFunction ("f");
    std::atomic<int> wrong { 0 };

    auto caller = [&] (int base)
    {
        WeakCallbackHolder holder (&owner, &engine, f, 2);
        juce::DynamicObject::Ptr object (new juce::DynamicObject());
        object->setProperty ("value", base);

        for (int i = 0; i < 10000; ++i)
        {
            juce::var args[] = { juce::var (object.get()), base + i + 1 }, result;

            if (holder.callSync (args, 2, &result).failed() || (int) result != base
                || (int) object->getProperty ("value") != base)
                ++wrong;
        }
    };

    std::thread a (caller, 0), b (caller, 500000);
    a.join();
    b.join();

    EXPECT_EQ (wrong.load(), 0);
}

} // namespace orvo

namespace orvo
{
namespace
{

struct SourceObject  : public DebugableObjectBase
{
    juce::Identifier getObjectName() const override     { return "Source"; }
};

struct HoldingClass  : public ApiClass
{
    HoldingClass() : ApiClass (0) {}
    juce::Identifier getObjectName() const override     { return "Holder"; }
};

} // namespace

TEST (WeakCallbackHolder, ShowsItsFunctionInTheDebugViewsWhileItExists)
{
    QueueingOwner owner;
    auto enginePtr = std::make_unique<OrvoJavascriptEngine> (&owner);
    auto& engine = *enginePtr;
    ASSERT_TRUE (engine.execute ("var f = function(a) { return a; };").wasOk());

    juce::ReferenceCountedObjectPtr<HoldingClass> api (new HoldingClass());
    auto f = engine.getRootObject()->getProperty ("f");
    WeakCallbackHolder holder (&owner, api.get(), &engine, f, 1);
    ASSERT_EQ (api->getDebugReferences().size(), 1);

    SourceObject source;
    holder.registerSource (&source, "onClick", true);
    EXPECT_EQ (holder.getSourceId(), juce::Identifier ("onClick"));
    ASSERT_EQ (engine.getDebugRegistrations().size(), 1);
    EXPECT_EQ (engine.getDebugRegistrations()[0].get(), &source);

    auto entry = holder.createDebugObject ("callback");
    EXPECT_EQ (entry->getTextForName(), "%PARENT%.callback");
    EXPECT_EQ (entry->getType(), 5);
    EXPECT_EQ (entry->getDebugableObject(), dynamic_cast<DebugableObjectBase*> (f.getObject()));

    // Once the function is gone: an empty constant entry, and no source is taken.
    holder.clear();
    auto gone = holder.createDebugObject ("callback");
    EXPECT_EQ (gone->getType(), 2);
    EXPECT_EQ (gone->getTextForName(), "undefined");

    holder.registerSource (nullptr, "later", false);
    EXPECT_EQ (holder.getSourceId(), juce::Identifier ("onClick"));

    // The API object's reference does not keep the function alive.
    entry = nullptr;
    enginePtr.reset();
    f = juce::var();
    EXPECT_EQ (api->getDebugReferences()[0].get(), nullptr);
}

//==============================================================================
namespace
{
/** A callable object that is never called: enough for the list that holds it. */
struct ListedObject  : public WeakCallbackHolder::CallableObject
{
    juce::Result call (OrvoJavascriptEngine*, const juce::var::NativeFunctionArgs&, juce::var*) override   { return juce::Result::ok(); }
    bool isRealtimeSafe() const override                { return false; }
    juce::Identifier getCallId() const override         { return "listed"; }
    juce::ReferenceCountedObject* getAsObject() override    { return nullptr; }
};
} // namespace

TEST (CallableObjectManager, HoldsEachObjectOnceAndTakesOutEveryEntryOfOneKeepingTheOthersInOrder)
{
    WeakCallbackHolder::CallableObjectManager list;
    ListedObject a, b, c;
    auto d = std::make_unique<ListedObject>();

    for (auto* o : { (WeakCallbackHolder::CallableObject*) &a, (WeakCallbackHolder::CallableObject*) &b,
                     (WeakCallbackHolder::CallableObject*) &a, (WeakCallbackHolder::CallableObject*) d.get(),
                     (WeakCallbackHolder::CallableObject*) nullptr, (WeakCallbackHolder::CallableObject*) &c })
        list.registerCallableObject (o);

    const auto entries = [&list]
    {
        juce::Array<WeakCallbackHolder::CallableObject*> e;

        for (int i = 0; i < list.getNumCallableObjects(); ++i)
            e.add (list.getCallableObject (i));

        return e;
    };

    using List = juce::Array<WeakCallbackHolder::CallableObject*>;
    EXPECT_EQ (entries(), (List { &a, &b, d.get(), &c }));

    list.deregisterCallableObject (&b);
    list.deregisterCallableObject (&b);
    EXPECT_EQ (entries(), (List { &a, d.get(), &c }));

    // An object that goes without taking itself out leaves an empty entry behind.
    d.reset();
    EXPECT_EQ (entries(), (List { &a, nullptr, &c }));
    EXPECT_EQ (list.getCallableObject (3), nullptr);

    list.clearCallableObjects();
    EXPECT_EQ (list.getNumCallableObjects(), 0);
}

// Broadcasters are made on the script thread, go wherever their last reference goes, and a
// compile on any thread clears the list: the list's lock keeps them apart.
TEST (CallableObjectManager, ConcurrencyObjectsComeAndGoWhileAnotherThreadClearsAndReadsTheList)
{
    WeakCallbackHolder::CallableObjectManager list;
    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;

    for (int t = 0; t < 3; ++t)
    {
        threads.emplace_back ([&]
        {
            for (int i = 0; i < 2000; ++i)
            {
                auto o = std::make_unique<ListedObject>();
                list.registerCallableObject (o.get());
                list.registerCallableObject (o.get());
                list.deregisterCallableObject (o.get());
            }
        });
    }

    std::thread clearer ([&]
    {
        while (! stop.load())
        {
            list.clearCallableObjects();

            for (int i = 0; i < list.getNumCallableObjects(); ++i)
                list.getCallableObject (i);
        }
    });

    for (auto& t : threads)
        t.join();

    stop = true;
    clearer.join();
    EXPECT_EQ (list.getNumCallableObjects(), 0) << "every object took itself out";
}

} // namespace orvo
