#include "language/interpreter/AssignableDotObject.h"
#include "language/interpreter/ScriptingObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{
namespace
{

/** An object that counts how often the interpreter tells it a call place, and which. */
class PlaceCounter  : public ConstScriptingObject,
                      public AssignableDotObject
{
public:
    PlaceCounter() : ConstScriptingObject (nullptr, 0)
    {
        addFunction0 ("ping", [] (ApiClass* a) -> juce::var { return ++static_cast<PlaceCounter*> (a)->pings; });
    }

    juce::Identifier getObjectName() const override   { static const juce::Identifier id ("Counter"); return id; }

    bool addLocationForFunctionCall (const juce::Identifier& memberId, const DebugableObjectBase::Location& l) override
    {
        told.add (memberId.toString() + "@" + juce::String (l.charNumber));
        return true;
    }

    bool assign (const juce::Identifier&, const juce::var& v) override    { value = v; return true; }
    juce::var getDotProperty (const juce::Identifier&) const override     { return value; }

    juce::StringArray told;
    int pings = 0;
    juce::var value;
};


/** A global object that is not a const scripting object, as the interface's "Content" is. */
class GlobalPlaceCounter  : public ScriptingObject,
                            public juce::DynamicObject
{
public:
    GlobalPlaceCounter() : ScriptingObject (nullptr)
    {
        setMethod ("ping", [this] (const juce::var::NativeFunctionArgs&) -> juce::var { return ++pings; });
    }

    bool addLocationForFunctionCall (const juce::Identifier& memberId, const DebugableObjectBase::Location& l) override
    {
        told.add (memberId.toString() + "@" + juce::String (l.charNumber));
        return true;
    }

    juce::StringArray told;
    int pings = 0;
};

/** A global object that wants the places of its "make" calls told on every run. */
class RetoldPlaceCounter  : public GlobalPlaceCounter
{
public:
    RetoldPlaceCounter()
    {
        setMethod ("make", [this] (const juce::var::NativeFunctionArgs&) -> juce::var { return ++pings; });
    }

    bool wantsCallPlaceOnEveryRun (const juce::Identifier& memberId) const override   { return memberId.toString() == "make"; }
};

} // namespace

// The interpreter tells an object each place that calls it through a const variable when the
// place first runs, and never again: a loop of calls costs the object nothing after the first.
TEST (ScriptCallPlaces, EachPlaceIsToldOnceHoweverOftenItRuns)
{
    struct Case { const char* name; const char* code; int expectedPlaces; int expectedPings; };
    const Case cases[] = {
        { "one place in a loop",   "const var c = Holder.c; for (i = 0; i < 1000; i++) c.ping();", 1, 1000 },
        { "two places",            "const var c = Holder.c; for (i = 0; i < 500; i++) { c.ping(); c.ping(); }", 2, 1000 },
        { "an assignment in a loop", "const var c = Holder.c; for (i = 0; i < 1000; i++) c.x = i;", 1, 0 },
        { "through a plain var",   "var c = Holder.c; for (i = 0; i < 1000; i++) c.ping();", 0, 1000 },
    };

    for (const auto& c : cases)
    {
        OrvoJavascriptEngine engine;
        auto* counter = new PlaceCounter();
        juce::var keep (counter);
        auto* holder = new juce::DynamicObject();
        holder->setProperty ("c", keep);
        engine.registerNativeObject ("Holder", holder);
        engine.registerGlobalStorage (new GlobalVariableObject());

        const auto r = engine.execute (c.code);
        ASSERT_TRUE (r.wasOk()) << c.name << ": " << r.getErrorMessage();
        EXPECT_EQ (counter->told.size(), c.expectedPlaces) << c.name << ": " << counter->told.joinIntoString (",");
        EXPECT_EQ (counter->pings, c.expectedPings) << c.name;
    }
}

// A global object reached by its name learns each place that calls it on the first run of
// that place only; a const scripting object in a plain variable still learns nothing.
TEST (ScriptCallPlaces, AGlobalObjectLearnsEachPlaceThatCallsItOnce)
{
    struct Case { const char* name; const char* code; int expectedPlaces; int expectedPings; };
    const Case cases[] = {
        { "one place in a loop", "for (i = 0; i < 1000; i++) G.ping();", 1, 1000 },
        { "two places",          "for (i = 0; i < 500; i++) { G.ping(); G.ping(); }", 2, 1000 },
        { "in a function",       "function f() { return G.ping(); } for (i = 0; i < 10; i++) f(); G.ping();", 2, 11 },
        { "a const scripting object in a plain var", "var c = Holder.c; for (i = 0; i < 10; i++) c.ping();", 0, 0 },
    };

    for (const auto& c : cases)
    {
        OrvoJavascriptEngine engine;
        auto* global = new GlobalPlaceCounter();
        engine.registerNativeObject ("G", global);

        auto* counter = new PlaceCounter();
        juce::var keep (counter);
        auto* holder = new juce::DynamicObject();
        holder->setProperty ("c", keep);
        engine.registerNativeObject ("Holder", holder);
        engine.registerGlobalStorage (new GlobalVariableObject());

        const auto r = engine.execute (c.code);
        ASSERT_TRUE (r.wasOk()) << c.name << ": " << r.getErrorMessage();
        EXPECT_EQ (global->told.size(), c.expectedPlaces) << c.name << ": " << global->told.joinIntoString (",");
        EXPECT_EQ (global->pings, c.expectedPings) << c.name;
        EXPECT_EQ (counter->told.size(), 0) << c.name;
    }
}

// A global object that wants it is told a place on every run of it, and only that place: the
// places of its other methods are still told once.
TEST (ScriptCallPlaces, AGlobalObjectThatWantsItIsToldAPlaceOnEveryRun)
{
    OrvoJavascriptEngine engine;
    auto* global = new RetoldPlaceCounter();
    engine.registerNativeObject ("G", global);
    engine.registerGlobalStorage (new GlobalVariableObject());

    const auto r = engine.execute ("function f() { return G.make(); }\n"
                                   "for (i = 0; i < 3; i++) { f(); G.ping(); G.make(); }");
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    EXPECT_EQ (global->pings, 9);

    juce::StringArray makes, pings;

    for (const auto& t : global->told)
        (t.startsWith ("make@") ? makes : pings).addIfNotAlreadyThere (t);

    EXPECT_EQ (global->told.size(), 7) << global->told.joinIntoString (",");
    EXPECT_EQ (makes.size(), 2) << global->told.joinIntoString (",");
    EXPECT_EQ (pings.size(), 1) << global->told.joinIntoString (",");
    EXPECT_EQ (global->told.joinIntoString (",").replace (makes[0], "A").replace (makes[1], "B").replace (pings[0], "P"),
               "A,P,B,A,B,A,B");
}

/** Counts, from any thread, how often its "make" place is told and how often it runs. */
class SharedRetoldCounter  : public ScriptingObject,
                             public juce::DynamicObject
{
public:
    SharedRetoldCounter() : ScriptingObject (nullptr)
    {
        setMethod ("make", [this] (const juce::var::NativeFunctionArgs&) -> juce::var { return ++runs; });
        setMethod ("ping", [this] (const juce::var::NativeFunctionArgs&) -> juce::var { return ++runs; });
    }

    bool addLocationForFunctionCall (const juce::Identifier&, const DebugableObjectBase::Location&) override
    {
        ++told;
        return true;
    }

    bool wantsCallPlaceOnEveryRun (const juce::Identifier& memberId) const override   { return memberId.toString() == "make"; }

    std::atomic<int> told { 0 }, runs { 0 };
};

// Two threads running the same places at once: a place told on every run is told on each of
// them, and neither thread waits for the other for good.
TEST (ScriptCallPlacesConcurrency, TwoThreadsRunAPlaceToldOnEveryRun)
{
    OrvoJavascriptEngine engine;
    auto* global = new SharedRetoldCounter();
    engine.registerNativeObject ("G", global);
    engine.registerGlobalStorage (new GlobalVariableObject());
    ASSERT_TRUE (engine.execute ("inline function f(a) { return G.make() + G.ping() + a; }").wasOk());
    const auto f = engine.getInlineFunction ("f");

    std::atomic<int> failures { 0 };

    auto caller = [&]
    {
        for (int i = 0; i < 5000; ++i)
        {
            juce::var args[] = { i };
            auto result = juce::Result::ok();
            engine.executeInlineFunction (f, args, &result);

            if (result.failed())
                ++failures;
        }
    };

    std::thread a (caller), b (caller);
    a.join();
    b.join();

    EXPECT_EQ (failures.load(), 0);
    EXPECT_EQ (global->runs.load(), 20000);
    EXPECT_EQ (global->told.load(), 10001);     // every run of "make", the "ping" place once
}

} // namespace orvo

