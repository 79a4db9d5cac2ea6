#include "language/interpreter/JavascriptNamespace.h"
#include "language/interpreter/debug/DebugInformation.h"
#include "language/interpreter/debug/LambdaValueInformation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{

using RootObject = OrvoJavascriptEngine::RootObject;

namespace
{
    /** What the entry shows when the view refreshes it. */
    juce::var shownValue (DebugInformationBase* entry)
    {
        auto* lambda = dynamic_cast<LambdaValueInformation*> (entry);
        return lambda != nullptr ? lambda->getValue (true) : juce::var();
    }
}

TEST (CallbackDebugView, ShowsItsLoadAndItsArgumentsAndLocalsByName)
{
    OrvoJavascriptEngine engine;
    engine.registerCallbackName ("onNoteOn", 1, 10.0);
    ASSERT_TRUE (engine.execute ("function onNoteOn(n) { local x = n + 1; local s = 0; for (i = 0; i < 20000; i++) s += i; }").wasOk());

    auto* c = engine.getRootObject()->getSpecialData().getCallback ("onNoteOn");
    ASSERT_NE (c, nullptr);

    EXPECT_EQ (c->getObjectName().toString(), "onNoteOn");
    EXPECT_EQ (c->getDebugName(), "onNoteOn()");
    EXPECT_EQ (c->getDebugTypeName(), "Callback");
    EXPECT_EQ (c->getDebugValue(), "0.00%");

    engine.setCallbackParameter (0, 0, 41);
    auto result = juce::Result::ok();
    engine.executeCallback (0, &result);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    // The run took some time: its share of the 10 ms block is shown with two decimals.
    const auto runTime = c->lastExecutionTime.load();
    EXPECT_GT (runTime, 0.0);
    EXPECT_EQ (c->getDebugValue(), juce::String (runTime / 10.0 * 100.0, 2) + "%");

    ASSERT_EQ (c->getNumChildElements(), 3);
    EXPECT_EQ (c->getChildElement (0)->getTextForName(), "%PARENT%.n");
    EXPECT_EQ (c->getChildElement (1)->getTextForName(), "%PARENT%.x");
    EXPECT_EQ (c->getChildElement (2)->getTextForName(), "%PARENT%.s");
    EXPECT_EQ (c->getChildElement (0)->getType(), (int) DebugInformation::Callback);
    EXPECT_EQ (c->getChildElement (3), nullptr);

    // The entries show the values as the last run left them, not what is assigned meanwhile:
    // nothing before a run that they watched.
    auto argument = c->getChildElement (0);
    auto local = c->getChildElement (1);
    EXPECT_TRUE (shownValue (argument.get()).isUndefined());

    engine.setCallbackParameter (0, 0, 41);
    engine.executeCallback (0, &result);
    EXPECT_EQ (shownValue (argument.get()).toString(), "41");
    EXPECT_EQ (shownValue (local.get()).toString(), "42");

    c->setParameterValue (0, 7);
    c->localProperties.set ("x", 8);
    EXPECT_EQ (shownValue (local.get()).toString(), "42");

    engine.setCallbackParameter (0, 0, 7);
    engine.executeCallback (0, &result);
    EXPECT_EQ (shownValue (argument.get()).toString(), "7");
    EXPECT_EQ (shownValue (local.get()).toString(), "8");
    EXPECT_EQ (shownValue (local.get()).toString(), "8");
}

TEST (CallbackDebugView, RunsAreTimedOnlyOnceTheLoadWasRead)
{
    OrvoJavascriptEngine engine;
    engine.registerCallbackName ("onNoteOn", 1, 10.0);
    ASSERT_TRUE (engine.execute ("function onNoteOn(n) { local s = 0; for (i = 0; i < 20000; i++) s += i; }").wasOk());

    auto* c = engine.getRootObject()->getSpecialData().getCallback ("onNoteOn");
    ASSERT_NE (c, nullptr);

    // Nobody has read the load: the run reads no clock and leaves none.
    auto result = juce::Result::ok();
    engine.executeCallback (0, &result);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_FALSE (c->isLoadWatched());
    EXPECT_EQ (c->lastExecutionTime.load(), 0.0);

    // A view that shows it switches the timing on for the runs that follow.
    EXPECT_EQ (c->getDebugValue(), "0.00%");
    EXPECT_TRUE (c->isLoadWatched());
    engine.executeCallback (0, &result);
    EXPECT_GT (c->lastExecutionTime.load(), 0.0);
}

TEST (CallbackDebugView, ACallbackWithoutAnAudioBlockShowsNoLoad)
{
    OrvoJavascriptEngine engine;
    engine.registerCallbackName ("onTimer", 0, 0.0);
    ASSERT_TRUE (engine.execute ("function onTimer() { var a = 1; }").wasOk());
    engine.executeCallback (0, nullptr);

    auto* c = engine.getRootObject()->getSpecialData().getCallback ("onTimer");
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (c->getDebugValue(), "0.00%");
}

TEST (CallbackDebugViewConcurrency, TheViewReadsLocalsWhileTheCallbackAssignsThem)
{
    OrvoJavascriptEngine engine;
    engine.registerCallbackName ("onNoteOn", 1, 10.0);

    // Each run gives the locals new strings and lists, so that a view reading the slots the
    // callback assigns would copy values while they are replaced and released.
    ASSERT_TRUE (engine.execute ("function onNoteOn(n) { local text = \"note \" + n; local list = [n, text]; }").wasOk());

    auto* c = engine.getRootObject()->getSpecialData().getCallback ("onNoteOn");
    ASSERT_NE (c, nullptr);
    ASSERT_EQ (c->getNumChildElements(), 3);

    juce::ReferenceCountedArray<DebugInformationBase> entries;

    for (int i = 0; i < c->getNumChildElements(); ++i)
        entries.add (c->getChildElement (i));

    constexpr int numRuns = 20000;
    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        for (int i = 0; i < numRuns; ++i)
        {
            engine.setCallbackParameter (0, 0, i);
            engine.executeCallback (0, nullptr);
        }

        done = true;
    });

    int numShown = 0;

    while (! done.load())
    {
        for (auto* e : entries)
        {
            const auto text = shownValue (e).toString();
            numShown += text.isNotEmpty() ? 1 : 0;
        }
    }

    audio.join();
    EXPECT_GT (numShown, 0);

    // Once the view has taken what was handed over, the next run's values reach it.
    shownValue (entries[0].get());
    engine.setCallbackParameter (0, 0, 12345);
    engine.executeCallback (0, nullptr);
    EXPECT_EQ (shownValue (entries[1].get()).toString(), "note 12345");
    EXPECT_EQ ((int) shownValue (entries[2].get())[0], 12345);
}

TEST (CallbackDebugViewConcurrency, ViewsOpenedReadAndClosedOnTwoThreadsWhileACallbackWithManyLocalsRuns)
{
    OrvoJavascriptEngine engine;
    engine.registerCallbackName ("onNoteOn", 1, 10.0);

    // Thirty locals of every kind: numbers, new texts, new lists, new objects and shared ones.
    juce::String code = "const var shared = { name: \"shared\" };\nfunction onNoteOn (n)\n{\n";

    for (int i = 0; i < 30; ++i)
    {
        const auto source = i % 5 == 0 ? juce::String ("n * " + juce::String (i))
                          : i % 5 == 1 ? "\"text \" + n"
                          : i % 5 == 2 ? "[n, " + juce::String (i) + "]"
                          : i % 5 == 3 ? "{ value: n }"
                                       : "shared";
        code << "    local v" << i << " = " << source << ";\n";
    }

    code << "}\n";
    ASSERT_TRUE (engine.execute (code).wasOk());

    auto* c = engine.getRootObject()->getSpecialData().getCallback ("onNoteOn");
    ASSERT_NE (c, nullptr);
    ASSERT_EQ (c->getNumChildElements(), 31);

    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        for (int i = 0; i < 5000; ++i)
        {
            engine.setCallbackParameter (0, 0, i);
            engine.executeCallback (0, nullptr);
        }

        done = true;
    });

    // Each view builds its entries, reads them a few times and drops them, over and over.
    auto view = [&] (std::atomic<int>& numRead)
    {
        while (! done.load())
        {
            juce::ReferenceCountedArray<DebugInformationBase> entries;

            for (int i = 0; i < c->getNumChildElements(); ++i)
                entries.add (c->getChildElement (i));

            for (int pass = 0; pass < 3; ++pass)
                for (auto* e : entries)
                    numRead += shownValue (e).isUndefined() ? 0 : 1;
        }
    };

    std::atomic<int> readByFirst { 0 }, readBySecond { 0 };
    std::thread second ([&] { view (readBySecond); });
    view (readByFirst);

    audio.join();
    second.join();
    EXPECT_GT (readByFirst.load() + readBySecond.load(), 0);

    // The last run's values still reach a view opened afterwards.
    auto entry = c->getChildElement (2);
    shownValue (entry.get());
    engine.setCallbackParameter (0, 0, 77);
    engine.executeCallback (0, nullptr);
    EXPECT_EQ (shownValue (entry.get()).toString(), "text 77");
}

} // namespace orvo
