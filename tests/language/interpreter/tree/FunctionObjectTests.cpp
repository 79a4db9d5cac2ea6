#include "language/interpreter/OrvoJavascriptEngine.h"
#include "language/interpreter/RootObject.h"
#include "language/interpreter/tree/FunctionNodes.h"
#include "language/interpreter/tree/ScopedStatementNodes.h"
#include "language/interpreter/debug/DebugInformationBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{
namespace
{

/** An object a script can hold, whose end a test can see. */
struct WatchedObject  : public juce::DynamicObject
{
    ~WatchedObject() override       { masterReference.clear(); }

    JUCE_DECLARE_WEAK_REFERENCEABLE (WatchedObject)
};

/** Counts the living ones, for tests whose objects go on more than one thread. */
struct CountedObject  : public juce::DynamicObject
{
    explicit CountedObject (std::atomic<int>& c) : count (c)   { ++count; }
    ~CountedObject() override                                   { --count; }

    std::atomic<int>& count;
};


/** Registers "watch (f)" in the engine: a debug view starts to show the function's last-call
    values, which a function keeps only while a view watches it.
*/
void addWatchFunction (OrvoJavascriptEngine& engine)
{
    engine.getRootObject()->setMethod ("watch", [] (const juce::var::NativeFunctionArgs& a)
    {
        if (a.numArguments > 0)
            if (auto* d = dynamic_cast<DebugableObjectBase*> (a.arguments[0].getObject()))
                d->setWatchedByDebugger (true);

        return juce::var();
    });
}

} // namespace

// The object holds the function and the function's last call holds the object: only the
// engine's end can break that ring.
TEST (FunctionObject, AnObjectItsLastCallHoldsGoesWithTheEngine)
{
    const struct { const char* name; const char* code; } cases[] = {
        { "argument", "var f = function (x) { return 1; };\nwatch (f);\n"
                      "held.callback = f;\n"
                      "f (held);\n" },
        { "local variable", "var f = function () { var keep = held; return 1; };\nwatch (f);\n"
                            "held.callback = f;\n"
                            "f ();\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::WeakReference<WatchedObject> weak;

        {
            OrvoJavascriptEngine engine;
            addWatchFunction (engine);

            {
                juce::DynamicObject::Ptr o (new WatchedObject());
                weak = static_cast<WatchedObject*> (o.get());
                engine.getRootObject()->setProperty ("held", juce::var (o.get()));
            }

            const auto r = engine.execute (juce::String (c.code) + "held = 0;");
            ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

            auto* function = dynamic_cast<DebugableObjectBase*> (engine.evaluate ("f").getObject());
            ASSERT_NE (function, nullptr);
            EXPECT_EQ (function->getNumChildElements(), 1);

            // Only the last call keeps it now.
            ASSERT_TRUE (engine.execute ("f = 0;").wasOk());
            EXPECT_NE (weak.get(), nullptr);
        }

        EXPECT_EQ (weak.get(), nullptr);
    }
}

// Keeping every call's values costs each call a copy of them: only a watched function keeps any.
TEST (FunctionObject, AFunctionNoDebugViewWatchesKeepsNothingOfItsCalls)
{
    juce::WeakReference<WatchedObject> weak;
    OrvoJavascriptEngine engine;

    {
        juce::DynamicObject::Ptr o (new WatchedObject());
        weak = static_cast<WatchedObject*> (o.get());
        engine.getRootObject()->setProperty ("held", juce::var (o.get()));
    }

    ASSERT_TRUE (engine.execute ("var f = function (x) { var y = x; return 1; };\nf (held);\nheld = 0;").wasOk());
    EXPECT_EQ (weak.get(), nullptr);

    auto* function = dynamic_cast<DebugableObjectBase*> (engine.evaluate ("f").getObject());
    ASSERT_NE (function, nullptr);
    EXPECT_EQ (function->getNumChildElements(), 0);

    // Once watched, the next call is shown; once the view stops, calls keep nothing new.
    function->setWatchedByDebugger (true);
    ASSERT_TRUE (engine.execute ("f (5);").wasOk());
    EXPECT_EQ (function->getNumChildElements(), 2);
    EXPECT_EQ (function->getChildElement (0)->getTextForValue(), "5");

    function->setWatchedByDebugger (false);
    ASSERT_TRUE (engine.execute ("f (6);").wasOk());
    EXPECT_EQ (function->getChildElement (0)->getTextForValue(), "5");
}

TEST (FunctionObject, ANewerCallReleasesWhatTheLastOneKept)
{
    juce::WeakReference<WatchedObject> weak;
    OrvoJavascriptEngine engine;
    addWatchFunction (engine);

    {
        juce::DynamicObject::Ptr o (new WatchedObject());
        weak = static_cast<WatchedObject*> (o.get());
        engine.getRootObject()->setProperty ("held", juce::var (o.get()));
    }

    ASSERT_TRUE (engine.execute ("var f = function (x) { return 1; };\nwatch (f);\nf (held);\nheld = 0;").wasOk());
    EXPECT_NE (weak.get(), nullptr);

    ASSERT_TRUE (engine.execute ("f (2);").wasOk());
    EXPECT_EQ (weak.get(), nullptr);
}

// A call reuses the scope of an earlier one: the variables that call declared are not there
// before this call declares them (a read or an assignment reaches the outer name), and the
// debugger shows only this call's.
TEST (FunctionObject, AVariableOfAnEarlierCallIsNotThereBeforeTheNextCallDeclaresIt)
{
    OrvoJavascriptEngine engine;
    addWatchFunction (engine);
    const auto r = engine.execute ("var x = 'outer'; var seen = [];\n"
                                   "var f = function (declare) { seen.push (x); x = x + '!'; if (declare) { var x = 'inner'; var y = 2; } return 1; };\nwatch (f);\n"
                                   "f (true); f (false); f (true);");
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    EXPECT_EQ (engine.evaluate ("seen.join (',')").toString(), "outer,outer!,outer!!");
    EXPECT_EQ (engine.evaluate ("x").toString(), "outer!!!");

    auto* function = dynamic_cast<DebugableObjectBase*> (engine.evaluate ("f").getObject());
    ASSERT_NE (function, nullptr);
    EXPECT_EQ (function->getNumChildElements(), 3);

    ASSERT_TRUE (engine.execute ("f (false);").wasOk());
    EXPECT_EQ (function->getNumChildElements(), 1);
}

// The debugger reads the children on its thread while the script thread keeps calling.
TEST (FunctionObjectConcurrency, TheDebuggerReadsTheLastCallWhileTheScriptCallsTheFunction)
{
    OrvoJavascriptEngine engine;
    addWatchFunction (engine);
    ASSERT_TRUE (engine.execute ("var f = function (a, b) { return a + b; };\nwatch (f);\nf (0, 0);").wasOk());

    const auto functionValue = engine.evaluate ("f");
    auto* function = dynamic_cast<DebugableObjectBase*> (functionValue.getObject());
    ASSERT_NE (function, nullptr);

    std::atomic<bool> done { false };

    std::thread scriptThread ([&]
    {
        for (int i = 0; i < 3000; ++i)
        {
            juce::var args[] = { i, i * 2 };
            auto r = juce::Result::ok();
            engine.callExternalFunction (functionValue, juce::var::NativeFunctionArgs (juce::var(), args, 2), &r);
        }

        done = true;
    });

    int seen = 0;

    do
    {
        const auto n = function->getNumChildElements();

        if (n == 0)
            continue;

        EXPECT_EQ (n, 2);

        auto a = function->getChildElement (0);
        auto b = function->getChildElement (1);

        if (a == nullptr || b == nullptr)
            continue;

        EXPECT_EQ (a->getTextForName(), "%PARENT%.a");
        EXPECT_EQ (b->getTextForName(), "%PARENT%.b");

        // Each read may see a newer call than the one before it, but always a number of one.
        EXPECT_TRUE (a->getTextForValue().containsOnly ("0123456789")) << a->getTextForValue();
        EXPECT_TRUE (b->getTextForValue().containsOnly ("0123456789")) << b->getTextForValue();
        ++seen;
    }
    while (! done);

    scriptThread.join();

    EXPECT_GT (seen, 0);

    // A call that finds the debugger reading keeps nothing, so the thread's last one may have
    // been skipped: one more, with nobody reading, is kept for certain.
    {
        juce::var args[] = { 1, 5998 };
        auto r = juce::Result::ok();
        engine.callExternalFunction (functionValue, juce::var::NativeFunctionArgs (juce::var(), args, 2), &r);
    }

    auto last = function->getChildElement (1);
    ASSERT_NE (last, nullptr);
    EXPECT_EQ (last->getTextForValue(), "5998");
}

// Script processors share their global storage, so one script may call a function another
// made. Only the function's own engine clears what it keeps, so a call from another engine
// (or after the function's engine has gone) must keep nothing, or the caller's objects would
// outlive the caller.
TEST (FunctionObject, ACallFromAnotherEngineKeepsNothingOfTheCallersValues)
{
    const struct { const char* name; bool ownerGoesFirst; } cases[] = {
        { "the function's engine lives on", false },
        { "the function's engine has gone", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::ReferenceCountedObjectPtr<GlobalVariableObject> globals (new GlobalVariableObject());
        juce::WeakReference<WatchedObject> weak;

        auto owner = std::make_unique<OrvoJavascriptEngine>();
        addWatchFunction (*owner);
        owner->registerGlobalStorage (globals.get());
        ASSERT_TRUE (owner->execute ("Globals.f = function (x) { return 1; };\nwatch (Globals.f);").wasOk());

        {
            OrvoJavascriptEngine caller;
            caller.registerGlobalStorage (globals.get());

            {
                juce::DynamicObject::Ptr o (new WatchedObject());
                weak = static_cast<WatchedObject*> (o.get());
                caller.getRootObject()->setProperty ("held", juce::var (o.get()));
            }

            if (c.ownerGoesFirst)
                owner = nullptr;

            const auto r = caller.execute ("Globals.f (held);\nheld = 0;");
            ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
        }

        EXPECT_EQ (weak.get(), nullptr);

        // The function still keeps its own engine's calls.
        if (owner != nullptr)
        {
            ASSERT_TRUE (owner->execute ("Globals.f (5);").wasOk());
            auto* function = dynamic_cast<DebugableObjectBase*> (owner->evaluate ("Globals.f").getObject());
            ASSERT_NE (function, nullptr);
            EXPECT_EQ (function->getNumChildElements(), 1);
        }

        globals->clear();
    }
}

// The note callback on the audio thread and a timer on the script thread call the same
// function at once, with texts and numbers, while the debugger reads what was kept.
TEST (FunctionObjectConcurrency, TwoThreadsCallTheFunctionWhileTheDebuggerReads)
{
    OrvoJavascriptEngine engine;
    addWatchFunction (engine);
    ASSERT_TRUE (engine.execute ("var f = function (a) { return 1; };\nwatch (f);\nf (0);").wasOk());

    const auto functionValue = engine.evaluate ("f");
    auto* function = dynamic_cast<DebugableObjectBase*> (functionValue.getObject());
    ASSERT_NE (function, nullptr);

    std::atomic<int> running { 2 };

    auto caller = [&] (bool texts)
    {
        for (int i = 0; i < 2000; ++i)
        {
            juce::var args[] = { texts ? juce::var (juce::String ("text ") + juce::String (i)) : juce::var (i) };
            auto r = juce::Result::ok();
            engine.callExternalFunction (functionValue, juce::var::NativeFunctionArgs (juce::var(), args, 1), &r);
        }

        --running;
    };

    std::thread audioThread (caller, false);
    std::thread scriptThread (caller, true);

    int seen = 0;

    while (running > 0)
    {
        if (function->getNumChildElements() == 0)
            continue;

        if (auto a = function->getChildElement (0))
        {
            const auto text = a->getTextForValue();
            EXPECT_TRUE (text.containsOnly ("0123456789") || text.startsWith ("text ")) << text;
            ++seen;
        }
    }

    audioThread.join();
    scriptThread.join();
    EXPECT_GT (seen, 0);
}

// A function whose last call kept the function itself is a ring of one: it must go with the
// engine all the same.
TEST (FunctionObject, AFunctionItsOwnLastCallKeptGoesWithTheEngine)
{
    const struct { const char* name; const char* code; } cases[] = {
        { "argument", "var f = function (x) { return 1; };\nwatch (f);\nf (f);\n" },
        { "local variable", "var f = function () { var me = f; return 1; };\nwatch (f);\nf ();\n" },
        { "calling itself", "var f = function (n, self) { return n > 0 ? self (n - 1, self) : 0; };\nwatch (f);\nf (3, f);\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::WeakReference<DebugableObjectBase> weak;

        {
            OrvoJavascriptEngine engine;
            addWatchFunction (engine);
            const auto r = engine.execute (c.code);
            ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

            weak = dynamic_cast<DebugableObjectBase*> (engine.evaluate ("f").getObject());
            ASSERT_NE (weak.get(), nullptr);
            EXPECT_GT (weak->getNumChildElements(), 0);
        }

        EXPECT_EQ (weak.get(), nullptr);
    }
}

// Functions held outside the engine (a callback holder, a job) often lose their last reference
// on another thread while the engine ends and clears what each of its functions kept: each of
// them goes exactly once, and so does every value their last calls kept.
TEST (FunctionObjectConcurrency, FunctionsLetGoOfOnAnotherThreadWhileTheirEngineEnds)
{
    constexpr int numRounds = 60;
    constexpr int numFunctions = 40;
    std::atomic<int> living { 0 };

    for (int round = 0; round < numRounds; ++round)
    {
        auto engine = std::make_unique<OrvoJavascriptEngine>();
        std::vector<juce::var> held;

        for (int i = 0; i < numFunctions; ++i)
        {
            juce::var value (new CountedObject (living));
            const auto name = "f" + juce::String (i);
            const auto made = engine->execute ("var " + name + " = function (x) { var kept = x; return 1; };");
            ASSERT_TRUE (made.wasOk()) << made.getErrorMessage();
            const auto f = engine->evaluate (name);
            ASSERT_TRUE (OrvoJavascriptEngine::isFunctionObject (f));

            juce::var args[] = { value };
            auto r = juce::Result::ok();
            engine->callExternalFunction (f, juce::var::NativeFunctionArgs (juce::var(), args, 1), &r);
            ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

            held.push_back (f);
            ASSERT_TRUE (engine->execute (name + " = 0;").wasOk());
        }

        std::atomic<bool> go { false };

        // Every other round the functions go from last to first, so that the list is walked
        // from both ends while it shrinks.
        std::thread releaser ([&]
        {
            while (! go.load())
                std::this_thread::yield();

            if (round % 2 == 0)
                held.clear();
            else
                while (! held.empty())
                    held.pop_back();
        });

        go.store (true);
        engine = nullptr;
        releaser.join();

        ASSERT_EQ (living.load(), 0) << "round " << round;
    }
}

// A function stored in the shared global storage is called by another engine on its thread
// while the function's own engine ends: the call asks whether it runs in the function's own
// engine without reading a reference that the ending engine clears, and keeps nothing.
TEST (FunctionObjectConcurrency, AnotherEngineCallsAFunctionWhileTheFunctionsEngineEnds)
{
    constexpr int numRounds = 40;
    std::atomic<int> living { 0 };

    for (int round = 0; round < numRounds; ++round)
    {
        juce::ReferenceCountedObjectPtr<GlobalVariableObject> globals (new GlobalVariableObject());
        auto owner = std::make_unique<OrvoJavascriptEngine>();
        addWatchFunction (*owner);
        owner->registerGlobalStorage (globals.get());
        ASSERT_TRUE (owner->execute ("Globals.f = function (x) { return 1; };\nGlobals.f (0);").wasOk());

        OrvoJavascriptEngine caller;
        caller.registerGlobalStorage (globals.get());
        caller.getRootObject()->setProperty ("held", juce::var (new CountedObject (living)));

        std::atomic<bool> started { false }, ownerGone { false };

        std::thread callerThread ([&]
        {
            for (int i = 0; i < 50 || ! ownerGone.load(); ++i)
            {
                ASSERT_TRUE (caller.execute ("Globals.f (held);").wasOk());
                started.store (true);
            }
        });

        while (! started.load())
            std::this_thread::yield();

        owner = nullptr;
        ownerGone.store (true);
        callerThread.join();

        ASSERT_TRUE (caller.execute ("held = 0;").wasOk());
        globals->clear();
        ASSERT_EQ (living.load(), 0) << "round " << round;
    }
}

// The watch table keeps the entries of a function's values and reads them on its thread while
// the script lets go of the function on another: a read never reaches a function that is going,
// and reads undefined once it has gone.
TEST (FunctionObjectConcurrency, TheDebuggerReadsAFunctionsValuesWhileTheFunctionGoes)
{
    constexpr int numRounds = 200;

    for (int round = 0; round < numRounds; ++round)
    {
        OrvoJavascriptEngine engine;
        addWatchFunction (engine);
        ASSERT_TRUE (engine.execute ("var f = function (a, b) { var kept = [a, b, a + b]; return 1; };\nwatch (f);\nf (3, 4);").wasOk());

        auto functionValue = engine.evaluate ("f");
        auto* function = dynamic_cast<DebugableObjectBase*> (functionValue.getObject());
        ASSERT_NE (function, nullptr);
        ASSERT_EQ (function->getNumChildElements(), 3);

        DebugInformationBase::Ptr entries[] = { function->getChildElement (0), function->getChildElement (2) };
        ASSERT_NE (entries[0], nullptr);
        ASSERT_NE (entries[1], nullptr);

        const juce::String shown[] = { entries[0]->getTextForValue(), entries[1]->getTextForValue() };
        ASSERT_EQ (shown[0], "3");
        std::atomic<bool> started { false }, gone { false };

        std::thread debugger ([&]
        {
            while (! gone.load())
            {
                for (int i = 0; i < 2; ++i)
                {
                    const auto text = entries[i]->getTextForValue();
                    EXPECT_TRUE (text == shown[i] || text == "undefined") << text;
                }

                started.store (true);
            }
        });

        while (! started.load())
            std::this_thread::yield();

        ASSERT_TRUE (engine.execute ("f = 0;").wasOk());
        functionValue = juce::var();
        gone.store (true);
        debugger.join();

        EXPECT_EQ (entries[0]->getTextForValue(), "undefined") << "round " << round;
        EXPECT_EQ (entries[1]->getTextForValue(), "undefined") << "round " << round;
    }
}

} // namespace orvo

namespace orvo
{

// A function called by name from inside another gets that one's scope object as this-value,
// so "this.name = v" adds a place to it behind the places its own variables leave. The next
// call must not find that name there (it reaches the outer one), and the debugger shows it
// among the values of the call that made it.
TEST (FunctionObject, ANameAnotherFunctionAddsToTheScopeIsGoneForTheNextCall)
{
    OrvoJavascriptEngine engine;
    addWatchFunction (engine);
    const auto r = engine.execute ("var z = 'outer'; var seen = [];\n"
                                   "function addZ() { this.z = 'added'; }\n"
                                   "var f = function (declare) { seen.push (z); if (declare) { var a = 1; } addZ(); return 1; };\nwatch (f);\n"
                                   "f (true); f (false); f (false); f (true); f (false);");
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    EXPECT_EQ (engine.evaluate ("seen.join (',')").toString(), "outer,outer,outer,outer,outer");

    auto* function = dynamic_cast<DebugableObjectBase*> (engine.evaluate ("f").getObject());
    ASSERT_NE (function, nullptr);
    EXPECT_EQ (function->getNumChildElements(), 2); // declare, z
}

// Calls that leave early (an error, a return from inside a loop head's variable), nest, or
// hand out what their variables hold never let one call's variables into another's.
TEST (FunctionObject, KeptScopesServeRecursionErrorsAndReturnedValuesWithoutMixingCalls)
{
    OrvoJavascriptEngine engine;
    addWatchFunction (engine);
    auto r = engine.execute ("var made = [];\n"
                             "function fact (n) { var here = n; var below = n > 1 ? fact (n - 1) : 1; return here * below; }\n"
                             "function make (v) { var box = { value: v }; made.push (box); return box; }\n"
                             "function loop (n) { for (var i = 0; i < 10; i++) { if (i == n) return i; } return -1; }\n"
                             "function fails (n) { var before = n; if (n == 1) noSuchFunction (n); var after = n; return before + after; }\n");
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    EXPECT_EQ ((int) engine.evaluate ("fact (6)"), 720);
    EXPECT_EQ ((int) engine.evaluate ("fact (5) + fact (3)"), 126);

    ASSERT_TRUE (engine.execute ("make (1); make (2); make (3);").wasOk());
    EXPECT_EQ (engine.evaluate ("made[0].value + ',' + made[1].value + ',' + made[2].value").toString(), "1,2,3");

    EXPECT_EQ ((int) engine.evaluate ("loop (3) + loop (20) + loop (5)"), 7);

    EXPECT_TRUE (engine.execute ("fails (1);").failed());
    EXPECT_EQ ((int) engine.evaluate ("fails (2)"), 4);
    EXPECT_TRUE (engine.execute ("fails (1);").failed());
    EXPECT_EQ ((int) engine.evaluate ("fails (7)"), 14);
}

} // namespace orvo

namespace orvo
{

TEST (FunctionObject, ItsLocalScopeIsACopyOfWhatItsLastCallKept)
{
    OrvoJavascriptEngine engine;
    ASSERT_TRUE (engine.execute ("var f = function (x) { var y = x * 2; return y; };").wasOk());

    auto* function = dynamic_cast<OrvoJavascriptEngine::RootObject::LocalScopeCreator*> (engine.evaluate ("f").getObject());
    ASSERT_NE (function, nullptr) << "a function object makes local scopes";
    EXPECT_EQ (function->createScope()->getProperties().size(), 0) << "nothing kept yet";

    dynamic_cast<DebugableObjectBase*> (engine.evaluate ("f").getObject())->setWatchedByDebugger (true);
    ASSERT_TRUE (engine.execute ("f (4);").wasOk());

    auto scope = function->createScope();
    EXPECT_EQ ((int) scope->getProperty ("x"), 4);
    EXPECT_EQ ((int) scope->getProperty ("y"), 8);

    // A copy: a later call does not change the object handed out.
    ASSERT_TRUE (engine.execute ("f (5);").wasOk());
    EXPECT_EQ ((int) scope->getProperty ("x"), 4);
}

TEST (InlineFunctionObject, AWatchedFunctionKeepsItsLastCallForTheLocalScope)
{
    OrvoJavascriptEngine engine;
    ASSERT_TRUE (engine.execute ("inline function f(a, b) { local t = a * 2; return t; }").wasOk());

    auto* object = dynamic_cast<OrvoJavascriptEngine::RootObject::InlineFunction::Object*> (engine.evaluate ("f").getObject());
    ASSERT_NE (object, nullptr);

    // Unwatched, a finished call keeps nothing: no scope to show and none for a breakpoint.
    ASSERT_TRUE (engine.execute ("f (3, 1);").wasOk());
    EXPECT_EQ (object->createScope()->getProperties().size(), 0);
    EXPECT_TRUE (object->getBreakpointScope().isUndefined());

    object->setWatchedByDebugger (true);
    ASSERT_TRUE (engine.execute ("f (5, 7);").wasOk());

    auto scope = object->createScope();
    EXPECT_EQ ((int) scope->getProperty ("t"), 10);
    EXPECT_EQ ((int) scope->getProperty ("a"), 5);
    EXPECT_EQ ((int) scope->getProperty ("b"), 7);
    EXPECT_TRUE (object->getBreakpointScope().isObject());

    // Another thread never ran it: it sees nothing of this thread's call.
    juce::DynamicObject::Ptr otherThreadScope;
    std::thread other ([&] { otherThreadScope = object->createScope(); });
    other.join();
    EXPECT_EQ (otherThreadScope->getProperties().size(), 0);

    object->setWatchedByDebugger (false);
}

} // namespace orvo
