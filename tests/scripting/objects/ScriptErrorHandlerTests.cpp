/*
 * Runs script statements against an error handler object and checks the states and texts its
 * callback receives. Most tests build a HandlerScript, whose script keeps calls, lastState and
 * lastMessage; the C++ side reads them back as expressions. Raising an event and hearing about it
 * are separate steps: a statement sets the state, and the message loop has to run before the
 * callback's results are checked. The last two tests differ: one drives the handler directly from
 * C++ after its instrument is gone, the other sets, clears and delivers states on three threads.
 */
#include "scripting/objects/ScriptErrorHandler.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{
namespace error_handler_tests
{

using testing::ScriptProcessorInstrument;

/** An instrument whose script made the handler "eh" with a callback that counts its calls and
    keeps the last state and message.
*/
struct HandlerScript
{
    // onInit is appended after the callback is registered, so it can use eh and calls, and can try
    // to replace the callback.
    explicit HandlerScript (const juce::String& onInit = {})
    {
        const auto r = s.compile (ScriptProcessorInstrument::makeScript (R"(
            const var eh = Engine.createErrorHandler();
            reg calls = 0;
            reg lastState = -1;
            reg lastMessage = "";
            eh.setErrorCallback(function(state, message)
            {
                calls = calls + 1;
                lastState = state;
                lastMessage = message;
            });
        )" + onInit));

        // The fatal ASSERT macros return from the function and can't be used in a constructor, so
        // a script that fails to compile is reported here and the test carries on.
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    juce::var get (const juce::String& expression)      { return s.evaluateLocked (expression); }

    void run (const juce::String& statement)
    {
        // The lock ends with this method, so runAndWaitForCalls no longer holds it when it starts
        // the message loop.
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
        const auto r = s.script->getScriptEngine()->execute (statement, false);
        EXPECT_TRUE (r.wasOk()) << statement << ": " << r.getErrorMessage();
    }

    /** Runs the statement, then the message loop until the callback ran that often. */
    bool runAndWaitForCalls (const juce::String& statement, int expectedCalls)
    {
        run (statement);
        // expectedCalls is the total since the script was compiled, not the calls caused by this
        // statement, so successive waits in one test count 1, 2, 3. More calls than expected also
        // pass.
        return testing::runMessageLoopUntil ([&] { return (int) get ("calls") >= expectedCalls; }, 5000);
    }

    ScriptProcessorInstrument s;
};

TEST (ScriptErrorHandler, ConstantsNameTheOverlayStates)
{
    HandlerScript f;

    struct Case { const char* name; int value; };
    // The other tests pass these values as plain numbers, so a changed value has to be changed
    // there too.
    const Case cases[] = { { "AppDataDirectoryNotFound", 0 }, { "CriticalCustomErrorMessage", 8 }, { "SamplesNotInstalled", 9 },
                           { "SamplesNotFound", 10 }, { "IllegalBufferSize", 11 }, { "CustomErrorMessage", 12 },
                           { "CustomInformation", 13 } };

    for (const auto& c : cases)
        EXPECT_EQ ((int) f.get (juce::String ("eh.") + c.name), c.value) << c.name;

    EXPECT_EQ (dynamic_cast<ScriptingObjects::ScriptErrorHandler*> (f.get ("eh").getObject())->getObjectName().toString(), "ErrorHandler");
    // No error has been raised yet: having the script create and set up the handler is enough to
    // turn the default overlay off.
    EXPECT_FALSE (f.s.instrument.isUsingDefaultOverlay());
}

TEST (ScriptErrorHandler, ACustomMessageReplacesTheDefaultTextOfItsState)
{
    struct Case { int state; const char* custom; juce::String expected; };
    // An empty custom text means that none is set, so the state's default text is expected.
    const Case cases[] = {
        { 10, "Please find the samples", "Please find the samples" },
        { 11, "", "The audio buffer size should be a multiple of 8. Please adjust your audio settings" },
        { 0, "", "The application directory is not found. (The installation seems to be broken. Please reinstall this software.)" },
    };

    for (const auto& c : cases)
    {
        // Each case needs a fresh handler: the call count must start at 0, and state 10 from the
        // first case would otherwise stay active and, being lower, remain current when 11 is
        // raised.
        HandlerScript f;
        const auto state = juce::String (c.state);

        if (juce::String (c.custom).isNotEmpty())
            f.run ("eh.setCustomMessageToShow(" + state + ", \"" + c.custom + "\");");

        ASSERT_TRUE (f.runAndWaitForCalls ("eh.simulateErrorEvent(" + state + ");", 1)) << c.state;
        EXPECT_EQ ((int) f.get ("lastState"), c.state);
        EXPECT_EQ (f.get ("lastMessage").toString(), c.expected);
        EXPECT_EQ (f.get ("eh.getErrorMessage()").toString(), c.expected);
    }
}

TEST (ScriptErrorHandler, TheLowestStateIsCurrentAndClearingOneReportsTheOther)
{
    HandlerScript f;
    ASSERT_TRUE (f.runAndWaitForCalls ("eh.simulateErrorEvent(11);", 1));
    ASSERT_TRUE (f.runAndWaitForCalls ("eh.simulateErrorEvent(10);", 2));

    EXPECT_EQ ((int) f.get ("eh.getCurrentErrorLevel()"), 10);
    EXPECT_EQ ((int) f.get ("eh.getNumActiveErrors()"), 2);
    EXPECT_EQ ((int) f.get ("lastState"), 10);

    // Nobody raises 11 again: removing 10 makes it the lowest active state, and that change alone
    // causes the third call.
    ASSERT_TRUE (f.runAndWaitForCalls ("eh.clearErrorLevel(10);", 3));
    EXPECT_EQ ((int) f.get ("lastState"), 11);
    EXPECT_EQ ((int) f.get ("eh.getCurrentErrorLevel()"), 11);

    // Clearing the only active state reports nothing.
    f.run ("eh.clearErrorLevel(11);");
    // With no call expected there is no count to wait for, so the loop runs for a fixed time in
    // which an unwanted call could arrive.
    testing::runMessageLoopFor (100);
    EXPECT_EQ ((int) f.get ("calls"), 3);
    // -1 stands for no active state, since 0 is a real one.
    EXPECT_EQ ((int) f.get ("eh.getCurrentErrorLevel()"), -1);
    EXPECT_EQ ((int) f.get ("eh.getNumActiveErrors()"), 0);
    EXPECT_EQ (f.get ("eh.getErrorMessage()").toString(), "");

    ASSERT_TRUE (f.runAndWaitForCalls ("eh.simulateErrorEvent(9);", 4));
    f.run ("eh.clearAllErrors();");
    EXPECT_EQ ((int) f.get ("eh.getNumActiveErrors()"), 0);
}

TEST (ScriptErrorHandler, TextsOfShownMessagesReachTheCallbackAndACriticalErrorStays)
{
    HandlerScript f;
    ASSERT_TRUE (f.runAndWaitForCalls ("Engine.showErrorMessage(\"Disk full\", false);", 1));
    EXPECT_EQ ((int) f.get ("lastState"), 12);
    EXPECT_EQ (f.get ("lastMessage").toString(), "Disk full");

    // The second argument picks the state: false gave 12 above, true gives 8, which is lower and
    // becomes current.
    ASSERT_TRUE (f.runAndWaitForCalls ("Engine.showErrorMessage(\"Fatal\", true);", 2));
    EXPECT_EQ ((int) f.get ("lastState"), 8);
    EXPECT_EQ (f.get ("lastMessage").toString(), "Fatal");

    // Neither event may reach the callback: 8 is already current, and 10 ranks behind it. The
    // count stays at 2 and the text stays "Fatal".
    f.run ("eh.simulateErrorEvent(8);");
    f.run ("eh.simulateErrorEvent(10);");
    testing::runMessageLoopFor (100);
    EXPECT_EQ ((int) f.get ("calls"), 2);
    EXPECT_EQ (f.get ("eh.getErrorMessage()").toString(), "Fatal");
}

TEST (ScriptErrorHandler, StatesOutsideTheKnownRangeAreIgnored)
{
    HandlerScript f;
    f.run ("eh.setCustomMessageToShow(-1, \"x\");");
    f.run ("eh.setCustomMessageToShow(100000000, \"x\");");
    f.run ("eh.simulateErrorEvent(100000000);");
    f.run ("eh.clearErrorLevel(100000000);");
    testing::runMessageLoopFor (100);

    EXPECT_EQ ((int) f.get ("calls"), 0);
    EXPECT_EQ ((int) f.get ("eh.getNumActiveErrors()"), 0);
}

TEST (ScriptErrorHandler, AValueThatCantBeCalledKeepsTheCallback)
{
    // 5 is passed after the counting callback was registered, so a call that still arrives proves
    // the earlier callback was kept.
    HandlerScript f ("eh.setErrorCallback(5);");
    ASSERT_TRUE (f.runAndWaitForCalls ("eh.simulateErrorEvent(10);", 1));
    EXPECT_EQ ((int) f.get ("lastState"), 10);
}

TEST (ScriptErrorHandler, AHandlerKeptPastItsInstrumentReachesItNoMore)
{
    struct Owner  : public ScriptEngineOwner
    {
        MainController* getMainControllerForScripts() override     { return instrument.get(); }
        std::unique_ptr<testing::TestInstrumentProcessor> instrument = std::make_unique<testing::TestInstrumentProcessor>();
    };

    // The handler takes pointers to both owner and engine, so it is declared last and goes first.
    Owner owner;
    OrvoJavascriptEngine engine (&owner);
    juce::ReferenceCountedObjectPtr<ScriptingObjects::ScriptErrorHandler> handler (new ScriptingObjects::ScriptErrorHandler (&owner, &engine));

    // From here on getMainControllerForScripts() returns null, while the handler, engine and owner
    // still exist.
    owner.instrument = nullptr;
    handler->simulateErrorEvent (10);
    EXPECT_EQ (handler->getNumActiveErrors(), 0);
    handler = nullptr;
}

//==============================================================================
// Engine code sets error states on one thread while a script clears and reads them on another
// and the message thread delivers the events to the handler: the handler's states and texts
// stay whole, and every event the callback hears names a state that was set.
TEST (ScriptErrorHandlerConcurrency, StatesSetClearedAndReadOnThreeThreadsStayConsistent)
{
    // This callback replaces the counting one. badState is never reset, so a single wrong state at
    // any point is still visible at the end.
    HandlerScript f ("reg badState = false; eh.setErrorCallback(function(state, message) { calls = calls + 1; if (state != 10 && state != 11) badState = true; });");

    std::atomic<bool> done { false };

    std::thread engineSide ([&]
    {
        for (int i = 0; i < 300; ++i)
        {
            f.s.instrument.setOverlayMessage (i % 2 == 0 ? 10 : 11, "event " + juce::String (i));
            juce::Thread::sleep (1);
        }
    });

    std::thread scriptSide ([&]
    {
        for (int i = 0; i < 300; ++i)
        {
            // Clears 10 when i is 0, 3, 6 and so on, and otherwise changes the text of 11. State
            // 11 is never cleared.
            f.run (i % 3 == 0 ? "eh.clearErrorLevel(10);" : "eh.setCustomMessageToShow(11, \"custom\");");
            juce::ignoreUnused (f.get ("eh.getErrorMessage()"), f.get ("eh.getCurrentErrorLevel()"));
            juce::Thread::sleep (1);
        }

        done.store (true);
    });

    // This thread has to keep delivering events while the other two work. done only tells that
    // scriptSide has finished; engineSide may still be setting states, so the loop runs once more
    // after both joins.
    while (! done.load())
        testing::runMessageLoopFor (2);

    engineSide.join();
    scriptSide.join();
    testing::runMessageLoopFor (50);

    // How many calls arrive depends on thread timing, so only a lower bound is checked. At most
    // two states can be active because only 10 and 11 are ever set.
    EXPECT_GE ((int) f.get ("calls"), 1);
    EXPECT_FALSE ((bool) f.get ("badState"));
    EXPECT_LE ((int) f.get ("eh.getNumActiveErrors()"), 2);
}

} // namespace error_handler_tests
} // namespace orvo
