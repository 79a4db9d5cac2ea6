/*
 * Checks that script values which contain themselves, or nest too deeply, are refused or ignored
 * where they would be walked level by level. A rig compiles an interface with a web view, a
 * floating tile and a dynamic container; a table of calls then runs as one parameterised test,
 * each on a new rig. Two more tests cover content data that only becomes a loop after it was set,
 * and data text that is nested too deep. Loops made by a test are broken again at its end, since
 * reference counting alone never frees them.
 */
#include "scripting/components/ScriptFloatingTile.h"

#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{

/** An interface with a web view, a floating tile and a dynamic container whose data gave the
    reference r, for the calls that write, copy or convert a script value level by level.
*/
struct SelfHoldingValueRig
{
    // A constructor cannot use the ASSERT macros, so a failed compile is only recorded here.
    SelfHoldingValueRig()
    {
        const auto r = instrument.compile (ScriptProcessorInstrument::makeScript (
            "const var wv = Content.addWebView (\"Web\", 0, 0);\n"
            "const var T = Content.addFloatingTile (\"T\", 0, 0);\n"
            "const var C = Content.addDynamicContainer (\"C\", 0, 0);\n"
            "const var r = C.setData ({\"id\": \"root\", \"type\": \"Panel\"});\n",
            {}, {}, {}, {}, {}));
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    // Hands the result back instead of checking it, because most callers expect the statements to
    // fail.
    juce::Result run (const juce::String& statements)
    {
        const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
        return instrument.script->getScriptEngine()->execute (statements, false, "test");
    }

    ScriptingApi::Content::ScriptFloatingTile* tile()
    {
        return dynamic_cast<ScriptingApi::Content::ScriptFloatingTile*> (instrument.script->getContent()->getComponentById ("T"));
    }

    ScriptProcessorInstrument instrument;
};

// One refused call: its test name, the statements that build the loop and pass it on, and the
// statement that takes the loop apart.
struct RefusedCall
{
    const char* name;
    const char* statements;
    const char* breakCycle;     ///< the cycle would keep its values alive for ever
};

// The loops differ in where they close: a list in itself, an object in its own property, or an
// object among its own childComponents. A new entry needs a unique name of letters and digits,
// since it becomes part of the test's name.
const RefusedCall refusedCalls[] = {
    { "WebViewCallFunctionWithSelfHoldingList",     "var a = [1]; a.push (a); wv.callFunction (\"f\", a);", "a.clear();" },
    { "WebViewCallFunctionWithSelfHoldingObject",   "var o = {}; o.me = o; wv.callFunction (\"f\", o);", "o.me = undefined;" },
    { "WebViewSendToWebSocketWithSelfHoldingObject", "var o = {}; o.me = o; wv.sendToWebSocket (\"k\", o);", "o.me = undefined;" },
    { "FloatingTileContentDataHoldingItselfOutsideContent", "var o = {\"Type\": \"Keyboard\"}; o.me = o; T.setContentData (o);", "o.me = undefined;" },
    { "DynamicContainerDataHoldingItself",          "var a = [{\"id\": \"x\", \"type\": \"Button\"}]; a.push (a); C.setData (a);", "a.clear();" },
    { "DynamicContainerObjectHoldingItself",        "var o = {\"id\": \"x\", \"type\": \"Button\"}; o.childComponents = [o]; C.setData (o);", "o.childComponents = undefined;" },
    { "ChildReferenceAddChildHoldingItself",        "var o = {\"id\": \"n\", \"type\": \"Label\"}; o.childComponents = [o]; r.addChildComponent (o);", "o.childComponents = undefined;" },
};

struct SelfHoldingValueRefusal  : public ::testing::TestWithParam<RefusedCall> {};

} // namespace

TEST_P (SelfHoldingValueRefusal, IsAScriptErrorBeforeAnythingFollowsIt)
{
    SelfHoldingValueRig rig;
    // The variables are made by the same statements that fail, and they stay in the engine, so
    // breakCycle can still reach them.
    const auto r = rig.run (GetParam().statements);

    // The web view writes its calls on the message thread: let them run.
    runMessageLoopFor (50);

    EXPECT_TRUE (r.failed());
    // Checks the reason too, so that a typing error in the statements does not pass as a refusal.
    EXPECT_TRUE (r.getErrorMessage().contains ("holds itself")) << r.getErrorMessage();

    EXPECT_TRUE (rig.run (GetParam().breakCycle).wasOk());
}

INSTANTIATE_TEST_SUITE_P (Calls, SelfHoldingValueRefusal, ::testing::ValuesIn (refusedCalls),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (FloatingTileContentData, ContentDataMadeToHoldItselfAfterItWasSetShowsAsNoContent)
{
    SelfHoldingValueRig rig;
    // The data is harmless when it is set, so the call succeeds. The loop is closed afterwards
    // through the script's own object, and only reading the data can notice it.
    const auto r = rig.run ("var d = {\"Type\": \"Keyboard\"}; T.setContentData (d); d.me = d;");
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    EXPECT_TRUE (rig.tile()->getContentData().isUndefined());

    // The cycle would keep the data alive for ever.
    EXPECT_TRUE (rig.run ("d.me = undefined;").wasOk());
}

TEST (FloatingTileContentData, FloatingTileDataTextNestedTooDeepMergesNothing)
{
    SelfHoldingValueRig rig;
    const auto r = rig.run ("T.setContentData ({\"Type\": \"Keyboard\"});");
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    // 200000 brackets deep, far more than a parser that calls itself for each level could count on
    // the stack to hold.
    const auto deep = "{\"a\": " + juce::String::repeatedString ("[", 200000) + juce::String::repeatedString ("]", 200000) + "}";
    rig.tile()->setScriptObjectPropertyWithChangeMessage ("Data", deep, false);

    // The text is dropped as a whole, so "a" does not appear, and the Type set before it is still
    // there.
    EXPECT_FALSE (rig.tile()->getContentData().hasProperty ("a"));
    EXPECT_EQ (rig.tile()->getContentData()["Type"].toString(), "Keyboard");
}

} // namespace orvo::testing
