/*
 * Checks what a callback shows in the debug view: its load as a percentage, and an entry for each
 * argument and local. Each test registers a callback name, executes a script that defines the
 * function, runs it by index and reads the callback object obtained from the root object.
 */
#include "scripting/engine/JavascriptNamespace.h"
#include "scripting/engine/debug/DebugInformation.h"

#include <gtest/gtest.h>

namespace orvo
{

using RootObject = OrvoJavascriptEngine::RootObject;

TEST (CallbackDebugView, ShowsItsLoadAndItsArgumentsAndLocalsByName)
{
    OrvoJavascriptEngine engine;
    engine.registerCallbackName ("onNoteOn", 1, 10.0);
    // The long loop gives the run a duration that can be measured, which the check for a time
    // above zero relies on.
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
    // A run of 0.25 ms, for example, gives 0.25 / 10.0 * 100.0 and shows as 2.50%.
    EXPECT_EQ (c->getDebugValue(), juce::String (runTime / 10.0 * 100.0, 2) + "%");

    // The argument comes first, then the locals in the order they are declared; i is assigned
    // without local and has no entry. Index 3 is one past the end and answers null.
    ASSERT_EQ (c->getNumChildElements(), 3);
    EXPECT_EQ (c->getChildElement (0)->getTextForName(), "%PARENT%.n");
    EXPECT_EQ (c->getChildElement (1)->getTextForName(), "%PARENT%.x");
    EXPECT_EQ (c->getChildElement (2)->getTextForName(), "%PARENT%.s");
    EXPECT_EQ (c->getChildElement (0)->getType(), (int) DebugInformation::Callback);
    EXPECT_EQ (c->getChildElement (3), nullptr);

    // The values are read when shown: while the callback sets them, its entries show them.
    auto argument = c->getChildElement (0);
    auto local = c->getChildElement (1);
    c->setParameterValue (0, 7);
    c->localProperties.set ("x", 8);
    EXPECT_EQ (argument->getVariantCopy().toString(), "7");
    EXPECT_EQ (local->getVariantCopy().toString(), "8");
}

TEST (CallbackDebugView, ACallbackWithoutAnAudioBlockShowsNoLoad)
{
    OrvoJavascriptEngine engine;
    engine.registerCallbackName ("onTimer", 0, 0.0);
    ASSERT_TRUE (engine.execute ("function onTimer() { var a = 1; }").wasOk());
    engine.executeCallback (0, nullptr);

    auto* c = engine.getRootObject()->getSpecialData().getCallback ("onTimer");
    ASSERT_NE (c, nullptr);
    // The block length registered above is 0.0, so there is nothing to divide by, and the text
    // stays at zero even after a run.
    EXPECT_EQ (c->getDebugValue(), "0.00%");
}

} // namespace orvo
