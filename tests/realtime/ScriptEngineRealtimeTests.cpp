#include "scripting/api/ArrayComparator.h"
#include "language/interpreter/OrvoJavascriptEngine.h"
#include "language/interpreter/JavascriptNamespace.h"
#include "language/interpreter/RootObject.h"
#include "language/interpreter/NativeStack.h"
#include "language/interpreter/debug/LambdaValueInformation.h"
#include "language/interpreter/tree/ScopedStatementNodes.h"
#include "tests/realtime/support/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace orvo
{
namespace
{

/** An API class with one method, as a script calls it on the audio thread. */
class MixApi  : public ApiClass
{
public:
    MixApi() : ApiClass (0)
    {
        addFunction2 ("mix", [] (ApiClass*, juce::var a, juce::var b) -> juce::var { return (double) a * 0.5 + (double) b; });
    }

    juce::Identifier getObjectName() const override   { static const juce::Identifier id ("Mix"); return id; }
};

} // namespace

TEST (ScriptEngineRealtime, NumbersRegistersConstantsInlineAndApiCallsDoNotAllocate)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    OrvoJavascriptEngine engine;
    engine.registerApiClass (new MixApi());
    engine.registerCallbackName ("onNoteOn", 1, 0.0);

    const auto r = engine.execute (R"(
        const var gain = 3;
        reg total = 0;
        reg count = 0;

        inline function scale (a, b)
        {
            local t = a * b;
            return t + gain;
        }

        function onNoteOn (note)
        {
            local doubled = note * 2;
            total = (total + scale (doubled, 0.5) + Mix.mix (note, 1)) % 100000;

            if (total > 50 && note != 0)
                count += 1;
            else
                count = count - 1 + 1;
        }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    testing::RealtimeCounts counts;
    testing::RealtimeWatch::forgetCallSites();

    std::thread audioThread ([&]
    {
        const testing::RealtimeWatch watch;

        for (int i = 0; i < 10000; ++i)
        {
            engine.setCallbackParameter (0, 0, i % 128);
            engine.executeCallback (0, nullptr);
        }

        counts = watch.getCounts();
    });

    audioThread.join();

    juce::String places;

    for (const auto& site : testing::RealtimeWatch::getCallSites())
        places << site.describe ("executeCallback");

    EXPECT_EQ (counts.allocations, 0) << places;
    EXPECT_EQ (counts.deallocations, 0) << places;
    EXPECT_GT ((int) engine.evaluate ("total"), 0);
}

TEST (ScriptEngineRealtime, ControlFlowNestedInlineCallsAndDynamicCallsDoNotAllocate)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    OrvoJavascriptEngine engine;
    engine.registerApiClass (new MixApi());
    engine.registerCallbackName ("onNoteOn", 2, 0.0);

    const auto r = engine.execute (R"(
        const var table = [1, 2, 3, 4];
        reg acc = 0;
        reg steps = 0;

        namespace Tools
        {
            const var offset = 2;
            inline function clip (v) { local limit = 1000; return v > limit ? limit : v; }
        }

        inline function twice (x) { local t = x + x; return t; }

        function onNoteOn (note, velocity)
        {
            local sum = 0;

            for (i = 0; i < 4; i++)
            {
                if (i == 2)
                    continue;

                sum += table[i] * Tools.offset;
            }

            switch (note % 3)
            {
                case 0: sum += 1;
                case 1: sum += 2; break;
                default: sum -= 1;
            }

            while (steps < 3 && velocity > 0)
                steps++;

            acc = Tools.clip (twice (twice (sum)) + Mix.mix (velocity, note)) % 512;
            steps = 0;
        }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    const auto f = engine.getInlineFunction ("twice");
    testing::RealtimeCounts counts;
    testing::RealtimeWatch::forgetCallSites();

    std::thread audioThread ([&]
    {
        // The first run of a thread claims its slots in the inline functions, and the loop's
        // counter i becomes a property of the root object: both happen once.
        juce::var warmUp[] = { 1 };
        engine.executeInlineFunction (f, warmUp, nullptr);
        engine.executeCallback (0, nullptr);

        const testing::RealtimeWatch watch;

        for (int i = 0; i < 10000; ++i)
        {
            engine.setCallbackParameter (0, 0, i % 128);
            engine.setCallbackParameter (0, 1, (i * 7) % 128);
            engine.executeCallback (0, nullptr);

            juce::var args[] = { i % 100 };
            engine.executeInlineFunction (f, args, nullptr);
        }

        counts = watch.getCounts();
    });

    audioThread.join();

    juce::String places;

    for (const auto& site : testing::RealtimeWatch::getCallSites())
        places << site.describe ("executeCallback");

    EXPECT_EQ (counts.allocations, 0) << places;
    EXPECT_EQ (counts.deallocations, 0) << places;
    EXPECT_GT ((int) engine.evaluate ("acc"), 0);
}

TEST (ScriptEngineRealtime, ACallbacksDebugViewReadingItsManyLocalsLeavesTheAudioThreadClean)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    OrvoJavascriptEngine engine;
    engine.registerCallbackName ("onNoteOn", 1, 0.0);

    // Forty locals holding numbers, texts, lists and objects that the globals keep, so that the
    // callback itself neither allocates nor frees: whatever the watch counts is the hand-over.
    juce::String code = "const var texts = [\"one\", \"two\", \"three\"];\n"
                        "const var lists = [[1, 2], [3, 4], [5]];\n"
                        "const var objects = [{ a: 1 }, { b: 2 }, { c: 3 }];\n"
                        "function onNoteOn (note)\n{\n";

    for (int i = 0; i < 40; ++i)
    {
        const auto source = i % 4 == 0 ? juce::String ("note + " + juce::String (i))
                          : i % 4 == 1 ? "texts[note % 3]"
                          : i % 4 == 2 ? "lists[note % 3]"
                                       : "objects[note % 3]";
        code << "    local v" << i << " = " << source << ";\n";
    }

    code << "}\n";
    const auto r = engine.execute (code);
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    auto* c = engine.getRootObject()->getSpecialData().getCallback ("onNoteOn");
    ASSERT_NE (c, nullptr);
    ASSERT_EQ (c->getNumChildElements(), 41);

    juce::ReferenceCountedArray<DebugInformationBase> entries;

    for (int i = 0; i < c->getNumChildElements(); ++i)
        entries.add (c->getChildElement (i));

    testing::RealtimeCounts counts;
    std::atomic<bool> done { false };
    testing::RealtimeWatch::forgetCallSites();

    std::thread audioThread ([&]
    {
        engine.executeCallback (0, nullptr);
        const testing::RealtimeWatch watch;

        for (int i = 0; i < 20000; ++i)
        {
            engine.setCallbackParameter (0, 0, i % 128);
            engine.executeCallback (0, nullptr);
        }

        counts = watch.getCounts();
        done = true;
    });

    // The view refreshes its entries all the while, and is rebuilt now and then.
    int numRefreshes = 0;

    while (! done.load())
    {
        for (auto* e : entries)
            if (auto* lambda = dynamic_cast<LambdaValueInformation*> (e))
                lambda->getValue (true);

        if (++numRefreshes % 50 == 0)
        {
            entries.clear();

            for (int i = 0; i < c->getNumChildElements(); ++i)
                entries.add (c->getChildElement (i));
        }
    }

    audioThread.join();
    EXPECT_GT (numRefreshes, 0);

    juce::String places;

    for (const auto& site : testing::RealtimeWatch::getCallSites())
        places << site.describe ("executeCallback");

    EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << places;
}

namespace
{

/** An owner that tells one thread apart as the audio thread. */
struct AudioThreadOwner  : public ScriptEngineOwner
{
    bool isOnAudioThread() const override   { return audioThread.load() == std::this_thread::get_id(); }

    std::atomic<std::thread::id> audioThread {};
};

} // namespace

// The callback methods that build no new list, called from a note callback with script
// functions made beforehand.
TEST (ScriptEngineRealtime, ArrayCallbackMethodsOnTheAudioThreadNeitherAllocateNorLock)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    AudioThreadOwner owner;
    OrvoJavascriptEngine engine (&owner);
    engine.registerCallbackName ("onNoteOn", 1, 0.0);

    const auto r = engine.execute (R"(
        var data = [];
        reg acc = 0;
        var addUp = function (x) { acc += x; };
        var isBig = function (x, i) { return x > 9; };
        var holder = { limit: 5 };
        var overLimit = function (x) { return x > this.limit; };
        var probe = [1, 7, 9];
        reg lastIndex = -1;

        for (i = 0; i < 48; i++)
            data.push ((i * 37) % 11);

        function onNoteOn (note)
        {
            data[note % 48] = note % 13;
            data.forEach (addUp);
            acc += data.findIndex (isBig) + data.some (isBig) + data.every (isBig) + data.find (isBig);
            lastIndex = probe.findIndex (overLimit, holder);
        }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    testing::RealtimeCounts counts;
    testing::RealtimeWatch::forgetCallSites();

    std::thread audioThread ([&]
    {
        owner.audioThread.store (std::this_thread::get_id());
        engine.executeCallback (0, nullptr);

        const testing::RealtimeWatch watch;

        for (int i = 0; i < 200; ++i)
        {
            engine.setCallbackParameter (0, 0, i % 128);
            engine.executeCallback (0, nullptr);
        }

        counts = watch.getCounts();
    });

    audioThread.join();

    juce::String places;

    for (const auto& site : testing::RealtimeWatch::getCallSites())
        places << site.describe ("executeCallback");

    EXPECT_EQ (counts.allocations, 0) << places.substring (0, 3000);
    EXPECT_EQ (counts.deallocations, 0);
    EXPECT_EQ (counts.blockingLocks, 0) << places.substring (0, 3000);
    EXPECT_NE ((double) engine.evaluate ("acc"), 0.0);

    // the second argument is the callbacks' "this" there as well as here
    EXPECT_EQ ((int) engine.evaluate ("lastIndex"), 1);
    EXPECT_EQ ((int) engine.evaluate ("probe.findIndex (overLimit, holder)"), 1);
}

TEST (ScriptEngineRealtime, SortingSmallArraysWithAScriptFunctionDoesNotAllocate)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    // the comparison's own this-object is made off the audio thread only
    AudioThreadOwner owner;
    OrvoJavascriptEngine engine (&owner);
    engine.registerCallbackName ("onNoteOn", 1, 0.0);

    const auto r = engine.execute (R"(
        var data = [];
        var cmp = function (a, b) { return a - b; };

        for (i = 0; i < 48; i++)
            data.push ((i * 37) % 11);

        function onNoteOn (note)
        {
            data[note % 48] = (note * 7) % 13;
            data.sort (cmp);
            data.sort();
        }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    auto* root = engine.getRootObject();
    const auto data = root->getProperty ("data");
    const auto cmp = root->getProperty ("cmp");
    testing::RealtimeCounts counts;
    testing::RealtimeWatch::forgetCallSites();

    std::thread audioThread ([&]
    {
        owner.audioThread.store (std::this_thread::get_id());
        engine.executeCallback (0, nullptr);
        const auto first = ArrayComparator::sortWithFunction (engine, data, cmp);
        ASSERT_TRUE (first.wasOk()) << first.getErrorMessage();

        const testing::RealtimeWatch watch;

        for (int i = 0; i < 2000; ++i)
        {
            engine.setCallbackParameter (0, 0, i % 128);
            engine.executeCallback (0, nullptr);
            ArrayComparator::sortWithFunction (engine, data, cmp);
        }

        counts = watch.getCounts();
    });

    audioThread.join();

    juce::String places;

    for (const auto& site : testing::RealtimeWatch::getCallSites())
        places << site.describe ("sort");

    EXPECT_EQ (counts.allocations, 0) << places;
    EXPECT_EQ (counts.deallocations, 0) << places;

    auto* elements = data.getArray();
    ASSERT_EQ (elements->size(), 48);

    for (int i = 1; i < elements->size(); ++i)
        EXPECT_LE ((int) elements->getReference (i - 1), (int) elements->getReference (i));
}

// Arrays longer than the sort keeps on the stack, sorted on the audio thread by a note callback
// and through the sort API: equal numbers differ in type (int or double), so the result shows
// whether the order stayed stable, and it must match the message thread's sort exactly.
TEST (ScriptEngineRealtime, SortingLongArraysOnTheAudioThreadAllocatesNothingAndGivesTheMessageThreadsOrder)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    AudioThreadOwner owner;
    OrvoJavascriptEngine engine (&owner);
    engine.registerCallbackName ("onNoteOn", 1, 0.0);

    const auto r = engine.execute (R"(
        var source = [];
        var work = [];
        var expected = [];
        var descending = function (a, b) { return b - a; };
        reg withFunction = 0;
        reg k = 0;

        function onNoteOn (note)
        {
            for (k = 0; k < source.length; k++)
                work[k] = source[k];

            if (withFunction == 1)
                work.sort (descending);
            else
                work.sort();
        }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    enum class Way { scriptNatural, scriptFunction, sortApi };
    auto* root = engine.getRootObject();

    for (const auto size : { 65, 200, 1000 })
    {
        for (const auto way : { Way::scriptNatural, Way::scriptFunction, Way::sortApi })
        {
            const auto caseName = juce::String (size) + " elements, way " + juce::String ((int) way);
            juce::Array<juce::var> elements;

            for (int i = 0; i < size; ++i)
            {
                const auto key = (i * 37) % 11;
                elements.add (i % 2 == 0 ? juce::var (key) : juce::var ((double) key));
            }

            const juce::var source (elements), work (elements), expected (elements);
            root->setProperty ("source", source);
            root->setProperty ("work", work);
            root->setProperty ("expected", expected);
            ASSERT_TRUE (engine.execute (way == Way::scriptNatural ? "withFunction = 0;" : "withFunction = 1;", false).wasOk());
            engine.evaluate (way == Way::scriptNatural ? "expected.sort()" : "expected.sort (descending)");

            const auto cmp = root->getProperty ("descending");
            testing::RealtimeCounts counts;
            testing::RealtimeWatch::forgetCallSites();

            std::thread audioThread ([&]
            {
                owner.audioThread.store (std::this_thread::get_id());

                auto sortOnce = [&]
                {
                    if (way != Way::sortApi)
                    {
                        engine.executeCallback (0, nullptr);
                        return;
                    }

                    for (int i = 0; i < size; ++i)
                        work.getArray()->getReference (i) = source.getArray()->getReference (i);

                    ArrayComparator::sortWithFunction (engine, work, cmp);
                };

                sortOnce();
                const testing::RealtimeWatch watch;

                for (int i = 0; i < 3; ++i)
                    sortOnce();

                counts = watch.getCounts();
            });

            audioThread.join();
            owner.audioThread.store ({});

            juce::String places;

            for (const auto& site : testing::RealtimeWatch::getCallSites())
                places << site.describe ("sort");

            EXPECT_EQ (counts.allocations, 0) << caseName << "\n" << places.substring (0, 3000);
            EXPECT_EQ (counts.deallocations, 0) << caseName;

            const auto& sorted = *work.getArray();
            const auto& reference = *expected.getArray();
            ASSERT_EQ (sorted.size(), size) << caseName;

            int firstDifference = -1;

            for (int i = 0; i < size && firstDifference < 0; ++i)
                if (! sorted.getReference (i).equalsWithSameType (reference.getReference (i)))
                    firstDifference = i;

            EXPECT_EQ (firstDifference, -1) << caseName;

            // and the message thread's order is the stable one
            std::vector<juce::var> stable (elements.begin(), elements.end());
            std::stable_sort (stable.begin(), stable.end(), [way] (const juce::var& a, const juce::var& b)
            {
                return way == Way::scriptNatural ? (double) a < (double) b : (double) b < (double) a;
            });

            for (int i = 0; i < size; ++i)
                EXPECT_TRUE (reference.getReference (i).equalsWithSameType (stable[(size_t) i])) << caseName << " at " << i;
        }
    }
}

} // namespace orvo

namespace orvo
{

TEST (ScriptEngineRealtime, BuiltInMethodsOfArraysAndTextsAndMathRangesNeitherAllocateNorLock)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    // Each row runs as the note callback; the methods are the built-in classes' own (the value
    // of a method is a function object that juce::var copies to the heap), and the ranges are
    // read by their keys' names.
    const char* bodies[] = {
        "data.push (note); data.pop(); acc += data.indexOf (3) + data.contains (5);",
        "acc += data.indexOf (note % 11); data.insert (0, note); data.shift(); data.reverse();",
        "acc += texts.sortNatural().length + texts.indexOf ('x3');",
        "acc += text.indexOf ('b') + text.length + text.charCodeAt (1);",
        "acc += Math.from0To1 (note / 128, range) + Math.to0To1 (note, r2) + Math.from0To1 (0.5, r3);",
        // script functions keep their last call's values for the debugger
        "acc += twice (note) + twice (acc % 7) + sizeOf (data) + sizeOf (texts);",
    };

    for (auto* body : bodies)
    {
        OrvoJavascriptEngine engine;
        engine.registerCallbackName ("onNoteOn", 1, 0.0);

        const auto script = juce::String ("var data = []; var texts = []; var text = 'abc'; reg acc = 0;"
                                          "var range = {min: 0, max: 100, stepSize: 20, middlePosition: 30, Inverted: true};"
                                          "var r2 = {MinValue: 0, MaxValue: 10, SkewFactor: 2}; var r3 = {Start: 1, End: 3};"
                                          "var twice = function (x) { return x * 2 + 1; }; var sizeOf = function (list) { return list.length; };"
                                          "for (i = 0; i < 48; i++) { data.push ((i * 37) % 11); texts.push ('x' + i % 7); }"
                                          "function onNoteOn (note) { ") + body + " }";

        const auto r = engine.execute (script);
        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

        testing::RealtimeCounts counts;
        testing::RealtimeWatch::forgetCallSites();

        std::thread audioThread ([&]
        {
            engine.executeCallback (0, nullptr);
            const testing::RealtimeWatch watch;

            for (int i = 0; i < 200; ++i)
            {
                engine.setCallbackParameter (0, 0, i % 128);
                engine.executeCallback (0, nullptr);
            }

            counts = watch.getCounts();
        });

        audioThread.join();

        juce::String places;

        for (const auto& site : testing::RealtimeWatch::getCallSites())
            places << site.describe ("executeCallback");

        EXPECT_EQ (counts.allocations, 0) << body << "\n" << places.substring (0, 3000);
        EXPECT_EQ (counts.deallocations, 0) << body;
        EXPECT_EQ (counts.blockingLocks, 0) << body;
        EXPECT_NE ((double) engine.evaluate ("acc"), 0.0) << body;
    }
}

// A function called both by a timer on the script thread and by the note callback: the values
// the script thread's call leaves behind for the debugger (a text made for the call, an array
// nothing else holds) must not be freed by the audio thread's next call.
TEST (ScriptEngineRealtime, AFunctionsValuesKeptFromAnotherThreadAreNotFreedByTheAudioThread)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    OrvoJavascriptEngine engine;
    engine.registerCallbackName ("onNoteOn", 1, 0.0);

    const auto r = engine.execute ("reg acc = 0;\n"
                                   "var show = function (x) { return 1; };\n"
                                   "function onNoteOn (note) { acc += show (note); }\n"
                                   "function fromTimer (n) { show ('made ' + n); show ([n, n + 1]); }");
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    const auto fromTimer = engine.evaluate ("fromTimer");
    std::thread audioThread;
    testing::RealtimeCounts counts;

    for (int round = 0; round < 8; ++round)
    {
        // The script thread's call: its values are kept once it has returned.
        juce::var args[] = { round };
        auto result = juce::Result::ok();
        engine.callExternalFunction (fromTimer, juce::var::NativeFunctionArgs (juce::var(), args, 1), &result);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

        std::thread t ([&]
        {
            if (round == 0)
                engine.executeCallback (0, nullptr);

            const testing::RealtimeWatch watch;

            for (int i = 0; i < 4; ++i)
            {
                engine.setCallbackParameter (0, 0, i);
                engine.executeCallback (0, nullptr);
            }

            const auto c = watch.getCounts();
            counts.allocations += c.allocations;
            counts.deallocations += c.deallocations;
        });

        t.join();
    }

    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.deallocations, 0);
    EXPECT_GT ((int) engine.evaluate ("acc"), 0);
}

// What a call leaves for the debugger changes shape (a local made on one path only, a value that
// another owner let go of): the audio thread's next call must neither allocate a new store nor
// free the old one.
TEST (ScriptEngineRealtime, AFunctionsKeptValuesNeverMakeTheAudioThreadAllocateOrFree)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    // before: the script thread's part ahead of the audio thread's first call; after: its part
    // between the audio thread's two calls.
    struct Case { const char* name; const char* before; const char* after; };

    const Case cases[] = {
        { "nothing changes",              "",                       "" },
        // The script thread's call takes the path with a local: its scope (other names) is kept.
        { "a local on one path",          "show (200, 1);",         "" },
        { "a local on one path, later",   "",                       "show (200, 1);" },
        // The audio thread's own kept value loses its other owner on the script thread.
        { "a text let go of elsewhere",   "held = 'made ' + acc;",  "held = 0;" },
        { "an array let go of elsewhere", "held = [acc, 1];",       "held = 0;" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        AudioThreadOwner owner;
        OrvoJavascriptEngine engine (&owner);
        engine.registerCallbackName ("onNoteOn", 1, 0.0);

        // show (x, 1) makes a local; show (x, n > 1) calls itself, so that it keeps n scopes for
        // later calls: a call that makes a local takes one of them away for good.
        const auto r = engine.execute (juce::String ("reg acc = 0; var held = 0;\n"
                                                     "var show = function (x, mode) { if (mode > 1) { return show (x, mode - 1); } if (mode == 1) { var kept = x; } return 1; };\n"
                                                     "function warmUp() { show (0, 16); }\n"
                                                     "function onNoteOn (note) { acc += show (held, 0); }\n"
                                                     "function before() { ") + c.before + " }\n"
                                                     "function after() { " + c.after + " }");
        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

        testing::RealtimeCounts counts;
        testing::RealtimeWatch::forgetCallSites();

        auto callOnScriptThread = [&] (const char* name)
        {
            auto result = juce::Result::ok();
            engine.callExternalFunction (engine.evaluate (name), juce::var::NativeFunctionArgs (juce::var(), nullptr, 0), &result);
            ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        };

        auto callOnAudioThread = [&] (bool watched)
        {
            std::thread t ([&]
            {
                owner.audioThread.store (std::this_thread::get_id());
                std::optional<testing::RealtimeWatch> watch;

                if (watched)
                    watch.emplace();

                for (int i = 0; i < 4; ++i)
                    engine.executeCallback (0, nullptr);

                if (watch)
                    counts += watch->getCounts();
            });

            t.join();
        };

        // The first call may make the store.
        std::thread warmUp ([&]
        {
            owner.audioThread.store (std::this_thread::get_id());
            callOnScriptThread ("warmUp");
        });
        warmUp.join();
        callOnAudioThread (false);

        for (int round = 0; round < 4; ++round)
        {
            callOnScriptThread ("before");
            callOnAudioThread (true);
            callOnScriptThread ("after");
            callOnAudioThread (true);
        }

        EXPECT_EQ (counts.allocations, 0) << testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        EXPECT_EQ (counts.deallocations, 0) << testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        EXPECT_GT ((int) engine.evaluate ("acc"), 0);
    }
}

} // namespace orvo

namespace orvo
{

// A function that declares variables makes them in its call's scope object: that scope must
// still serve the next call, or every later call on the audio thread makes a new one.
TEST (ScriptEngineRealtime, FunctionsThatDeclareVariablesCallNothingNewOnTheAudioThreadAfterTheirFirstCall)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    const auto poolDepth = OrvoJavascriptEngine::RootObject::FunctionObject::maxNestedCallsOnAudioThread;

    struct Case { const char* name; juce::String functions; juce::String call; };

    const Case cases[] = {
        { "one variable",
          "function f (x) { var y = x * 2; return y; }", "f (note)" },
        { "several variables and a loop head",
          "function f (x) { var a = x; var b = a + 1; for (var i = 0; i < 3; i++) { b += i; } return b; }", "f (note)" },
        { "a variable on every other call",
          "function f (x) { if (x % 2 == 0) { var even = x; return even + 1; } return 1; }", "f (note)" },
        { "a function value",
          "var f = function (x) { var y = x + 1; return y; };", "f (note)" },
        { "a variable in each of 16 nested calls",
          "function depth (n) { var next = n - 1; if (n > 0) return 1 + depth (next); return 1; }", "depth (15)" },
        { "as deep as a function nests on the audio thread",
          "function depth (n) { var next = n - 1; if (n > 0) return 1 + depth (next); return 1; }",
          "depth (" + juce::String (poolDepth - 1) + ")" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        AudioThreadOwner owner;
        OrvoJavascriptEngine engine (&owner);
        engine.registerCallbackName ("onNoteOn", 1, 0.0);

        const auto r = engine.execute ("reg acc = 0;\n" + c.functions
                                       + "\nfunction onNoteOn (note) { acc += " + c.call + "; }");
        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

        testing::RealtimeCounts counts;
        juce::String errors;
        testing::RealtimeWatch::forgetCallSites();

        std::thread audioThread ([&]
        {
            owner.audioThread.store (std::this_thread::get_id());

            // The first call makes what the later ones reuse.
            engine.setCallbackParameter (0, 0, 0);
            engine.executeCallback (0, nullptr);

            const testing::RealtimeWatch watch;

            for (int i = 1; i <= 200; ++i)
            {
                engine.setCallbackParameter (0, 0, i);
                auto result = juce::Result::ok();
                engine.executeCallback (0, &result);

                if (result.failed())
                    errors << result.getErrorMessage() << "\n";
            }

            counts = watch.getCounts();
        });

        audioThread.join();

        EXPECT_TRUE (errors.isEmpty()) << errors;
        EXPECT_EQ (counts.allocations, 0) << testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        EXPECT_EQ (counts.deallocations, 0) << testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        EXPECT_GT ((int) engine.evaluate ("acc"), 0);
    }
}

// The thread that runs a function most keeps scopes of its own for its calls; the scopes that
// its calls found kept for every thread must stay there, or the audio thread's deeper calls
// after a few runs elsewhere have to make theirs.
TEST (ScriptEngineRealtime, ScopesKeptByAnotherThreadsRunsServeTheAudioThreadsNestedCalls)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    AudioThreadOwner owner;
    OrvoJavascriptEngine engine (&owner);
    engine.registerCallbackName ("onNoteOn", 1, 0.0);

    const auto r = engine.execute ("reg acc = 0;\n"
                                   "function depth (n) { var next = n - 1; if (n > 0) return 1 + depth (next); return 1; }\n"
                                   "function onNoteOn (note) { acc = depth (note); }");
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    // Runs on this thread, nested deeper than it keeps scopes of its own for.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ ((int) engine.evaluate ("depth (30)"), 31);

    testing::RealtimeCounts counts;
    auto result = juce::Result::ok();

    std::thread audioThread ([&]
    {
        owner.audioThread.store (std::this_thread::get_id());

        // What the thread itself needs is set up first: its stack bounds (read once per thread,
        // an allocation of the system's) and a shallow call.
        NativeStack::learnThisThread();
        engine.setCallbackParameter (0, 0, 0);
        engine.executeCallback (0, nullptr);

        const testing::RealtimeWatch watch;
        engine.setCallbackParameter (0, 0, 30);
        engine.executeCallback (0, &result);
        counts = watch.getCounts();
    });

    audioThread.join();

    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ ((int) engine.evaluate ("acc"), 31);
    EXPECT_EQ (counts.allocations, 0) << testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_EQ (counts.deallocations, 0) << testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
}

// A depth first reached by later runs elsewhere (after a shallow first run) must leave its
// scopes where the audio thread finds them, as a depth reached by the first run does.
TEST (ScriptEngineRealtime, ScopesOfADepthReachedAfterAShallowFirstRunServeTheAudioThread)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    AudioThreadOwner owner;
    OrvoJavascriptEngine engine (&owner);
    engine.registerCallbackName ("onNoteOn", 1, 0.0);

    const auto r = engine.execute ("reg acc = 0;\n"
                                   "function depth (n) { var next = n - 1; if (n > 0) return 1 + depth (next); return 1; }\n"
                                   "function onNoteOn (note) { acc = depth (note); }");
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    EXPECT_EQ ((int) engine.evaluate ("depth (0)"), 1);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ ((int) engine.evaluate ("depth (8)"), 9);

    testing::RealtimeCounts counts;
    auto result = juce::Result::ok();

    std::thread audioThread ([&]
    {
        owner.audioThread.store (std::this_thread::get_id());
        NativeStack::learnThisThread();

        const testing::RealtimeWatch watch;
        engine.setCallbackParameter (0, 0, 8);
        engine.executeCallback (0, &result);
        counts = watch.getCounts();
    });

    audioThread.join();

    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ ((int) engine.evaluate ("acc"), 9);
    EXPECT_EQ (counts.allocations, 0) << testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_EQ (counts.deallocations, 0) << testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
}

// Deeper than the function keeps scopes for, a call on the audio thread would have to make one:
// it is refused with a script error instead, and the engine goes on; other threads may go deeper.
TEST (ScriptEngineRealtime, NestingDeeperThanTheKeptScopesIsRefusedOnTheAudioThreadOnly)
{
    const auto poolDepth = OrvoJavascriptEngine::RootObject::FunctionObject::maxNestedCallsOnAudioThread;

    AudioThreadOwner owner;
    OrvoJavascriptEngine engine (&owner);
    engine.registerCallbackName ("onNoteOn", 1, 0.0);

    const auto r = engine.execute ("reg acc = 0;\n"
                                   "function depth (n) { var next = n - 1; if (n > 0) return 1 + depth (next); return 1; }\n"
                                   "function onNoteOn (note) { acc = depth (note - 1); }");
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    auto runCallback = [&] (int nesting, bool onAudioThread)
    {
        auto result = juce::Result::ok();

        std::thread t ([&]
        {
            if (onAudioThread)
                owner.audioThread.store (std::this_thread::get_id());

            engine.setCallbackParameter (0, 0, nesting);
            engine.executeCallback (0, &result);
            owner.audioThread.store ({});
        });

        t.join();
        return result;
    };

    EXPECT_TRUE (runCallback (poolDepth, true).wasOk());
    EXPECT_EQ ((int) engine.evaluate ("acc"), poolDepth);

    const auto refused = runCallback (poolDepth + 1, true);
    EXPECT_TRUE (refused.failed());
    EXPECT_TRUE (refused.getErrorMessage().contains ("Too many nested calls of the function depth")) << refused.getErrorMessage();

    EXPECT_TRUE (runCallback (poolDepth + 40, false).wasOk());
    EXPECT_EQ ((int) engine.evaluate ("acc"), poolDepth + 40);

    EXPECT_TRUE (runCallback (10, true).wasOk());
    EXPECT_EQ ((int) engine.evaluate ("acc"), 10);
}

} // namespace orvo

namespace orvo
{

// The state of a for...in loop and the arguments and locals of inline calls live in each run's
// own frame on the stack: running them, recursively too, allocates nothing.
TEST (ScriptEngineRealtime, ForInLoopsAndRecursiveInlineCallsDoNotAllocate)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    OrvoJavascriptEngine engine;
    engine.registerCallbackName ("onNoteOn", 1, 0.0);

    const auto r = engine.execute (R"(
        const var table = [1, 2, 3, 4, 5, 6, 7, 8];
        reg acc = 0;

        inline function fact (n) { if (n <= 1) return 1; local m = n * fact (n - 1); return m; }
        inline function weigh (x, k) { return x * k; }

        function onNoteOn (note)
        {
            var s = 0;

            for (x in table)
                for (y in table)
                    s += weigh (x, y);

            acc = s + fact (note % 6);
        }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    testing::RealtimeCounts counts;
    testing::RealtimeWatch::forgetCallSites();

    std::thread audioThread ([&]
    {
        engine.executeCallback (0, nullptr);

        const testing::RealtimeWatch watch;

        for (int i = 0; i < 2000; ++i)
        {
            engine.setCallbackParameter (0, 0, i % 128);
            engine.executeCallback (0, nullptr);
        }

        counts = watch.getCounts();
    });

    audioThread.join();

    juce::String places;

    for (const auto& site : testing::RealtimeWatch::getCallSites())
        places << site.describe ("executeCallback");

    EXPECT_EQ (counts.allocations, 0) << places;
    EXPECT_EQ (counts.deallocations, 0) << places;
    // The last note is 1999 % 128 = 79: fact (79 % 6) = 1.
    EXPECT_EQ ((int) engine.evaluate ("acc"), 36 * 36 + 1);
}

// The scoped statements of a block keep what each run started in that run's frames: running
// them on the audio thread, in loops left by break and continue, in a function left by return
// and with more arguments than an inline function takes, allocates nothing.
TEST (ScriptEngineRealtime, ScopedBlockStatementsInLoopsCallsAndEarlyExitsDoNotAllocate)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    OrvoJavascriptEngine engine;
    engine.registerCallbackName ("onNoteOn", 1, 0.0);

    const auto r = engine.execute (R"(
        const var table = [1, 2, 3, 4];
        reg x = 0;
        reg n = 0;

        inline function mark (a, b, c, d, e) { n += a + b + c + d + e; }
        inline function early (v) { { .set(x, v * 10); if (v > 2) return x; } return 0; }

        function onNoteOn (note)
        {
            n = 0;

            for (v in table)
            {
                .set(x, v)
                .if(note > 10): call(mark, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1)

                if (v == 2)
                    continue;

                n += x;
            }

            for (i = 0; i < 4; i++)
            {
                .call(mark, i, 0, 0, 0, 0);

                if (i == 1)
                    break;
            }

            n += early (note % 4);
        }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    testing::RealtimeCounts counts;
    testing::RealtimeWatch::forgetCallSites();

    std::thread audioThread ([&]
    {
        engine.setCallbackParameter (0, 0, 11);
        engine.executeCallback (0, nullptr);

        const testing::RealtimeWatch watch;

        for (int i = 0; i < 2000; ++i)
        {
            engine.setCallbackParameter (0, 0, i % 128);
            engine.executeCallback (0, nullptr);
        }

        counts = watch.getCounts();
    });

    audioThread.join();

    juce::String places;

    for (const auto& site : testing::RealtimeWatch::getCallSites())
        places << site.describe ("executeCallback");

    EXPECT_EQ (counts.allocations, 0) << places;
    EXPECT_EQ (counts.deallocations, 0) << places;

    // The last note is 1999 % 128 = 79: four calls of mark with five ones at each start and end
    // of the loop body (40), x summed but for 2 (8), mark (0) and mark (1) twice each (2), and
    // early (3) = 30. x is back to 0.
    EXPECT_EQ ((int) engine.evaluate ("n"), 40 + 8 + 2 + 30);
    EXPECT_EQ ((int) engine.evaluate ("x"), 0);
}

} // namespace orvo

namespace orvo
{

// A timer calls the functions that the audio thread's callback calls, at the same time: the
// audio thread takes the scopes the functions keep without waiting for the timer's calls, and
// so makes and frees none of its own once both have run a while. (A rare first growth of the
// kept scopes under a new interleaving remains.)
TEST (ScriptEngineRealtime, FunctionsATimerCallsMeanwhileKeepServingTheAudioThreadConcurrency)
{
    AudioThreadOwner owner;
    OrvoJavascriptEngine engine (&owner);
    engine.registerCallbackName ("onNoteOn", 1, 0.0);

    const auto r = engine.execute ("reg acc = 0;\n"
                                   "function add (a, b) { var s = a + b; return s; }\n"
                                   "function depth (n) { if (n > 0) return 1 + depth (n - 1); return add (n, 0); }\n"
                                   "function onNoteOn (note) { acc = (acc + depth (3)) % 1000; }\n"
                                   "function timer() { var t = 0; for (i = 0; i < 200; i++) t += depth (3); return t; }");
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    const bool counting = testing::RealtimeWatch::isAvailable();
    const int numCallbacks = counting ? 200000 : 20000;
    std::atomic<bool> stop { false };
    std::atomic<int> timerErrors { 0 };
    juce::String timerResult;
    testing::RealtimeCounts counts;
    testing::RealtimeWatch::forgetCallSites();

    std::thread timerThread ([&]
    {
        const auto timer = engine.evaluate ("timer");

        while (! stop.load())
        {
            auto result = juce::Result::ok();
            const auto v = engine.callExternalFunction (timer, juce::var::NativeFunctionArgs (juce::var(), nullptr, 0), &result);

            if (result.failed() || (int) v != 600)
                ++timerErrors;
        }
    });

    std::thread audioThread ([&]
    {
        owner.audioThread.store (std::this_thread::get_id());

        for (int i = 0; i < numCallbacks / 10; ++i)
            engine.executeCallback (0, nullptr);

        std::optional<testing::RealtimeWatch> watch;

        if (counting)
            watch.emplace();

        for (int i = 0; i < numCallbacks; ++i)
            engine.executeCallback (0, nullptr);

        if (watch)
            counts = watch->getCounts();
    });

    audioThread.join();
    stop = true;
    timerThread.join();

    EXPECT_EQ (timerErrors.load(), 0);
    EXPECT_EQ ((int) engine.evaluate ("acc"), (int) ((numCallbacks + numCallbacks / 10) * 3 % 1000));

    if (counting)
    {
        // Before the pool took no waiting, nearly every callback made and freed a scope.
        EXPECT_LT (counts.allocations, numCallbacks / 10000) << testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        EXPECT_LT (counts.deallocations, numCallbacks / 10000) << testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    }
}

} // namespace orvo

namespace orvo
{

// An inline function watched by the debugger keeps its last call's values per thread. When the
// text it kept on the audio thread has lost its other owners, the audio thread's next call must
// not free it by putting the new values in its place: it keeps showing the previous call.
TEST (ScriptEngineRealtime, AWatchedInlineFunctionNeverFreesAKeptTextOnTheAudioThread)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    AudioThreadOwner owner;
    OrvoJavascriptEngine engine (&owner);
    engine.registerCallbackName ("onNoteOn", 1, 0.0);

    const auto r = engine.execute ("reg acc = 0; var held = 0;\n"
                                   "inline function show (x) { local copy = x; return 1; }\n"
                                   "function onNoteOn (note) { acc += show (held); }");
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    auto* watched = dynamic_cast<DebugableObjectBase*> (engine.evaluate ("show").getObject());
    ASSERT_NE (watched, nullptr);
    watched->setWatchedByDebugger (true);

    testing::RealtimeCounts counts;
    testing::RealtimeWatch::forgetCallSites();

    // One thread throughout: the kept values belong to the thread that made the call.
    std::thread t ([&]
    {
        for (int round = 0; round < 4; ++round)
        {
            // Off the audio thread: the call keeps a text that only the script variable shares.
            owner.audioThread.store ({});
            ASSERT_TRUE (engine.execute ("held = 'made ' + acc;").wasOk());
            engine.executeCallback (0, nullptr);
            ASSERT_TRUE (engine.execute ("held = 0;").wasOk());

            owner.audioThread.store (std::this_thread::get_id());
            const testing::RealtimeWatch watch;
            engine.executeCallback (0, nullptr);
            counts += watch.getCounts();
        }
    });

    t.join();
    watched->setWatchedByDebugger (false);

    EXPECT_EQ (counts.allocations, 0) << testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_EQ (counts.deallocations, 0) << testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_EQ ((int) engine.evaluate ("acc"), 8);
}

} // namespace orvo
