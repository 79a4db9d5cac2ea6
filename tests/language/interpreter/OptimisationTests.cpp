/*
 * Optimisation passes are added to the root namespace, and a following execute() walks the
 * compiled tree with them and hands the owner a text report. One pass here merely counts constant
 * operators, which shows where the walk gets to; another swaps a node, which shows that already
 * used code follows the change. The remaining tests parse expressions directly against an engine's
 * root object to check constness and child replacement, or ask the engine for its hover text.
 */
#include "language/interpreter/parser/ScriptParser.h"
#include "language/interpreter/ApiClass.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

using RootObject = OrvoJavascriptEngine::RootObject;

/** Counts the constant operator nodes it meets, as a folding pass would change them. */
struct CountingPass  : public RootObject::JavascriptNamespace::OptimizationPass
{
    juce::String getPassName() const override   { return name; }

    // Raises the counter without replacing a node, so the script behaves the same and the reported
    // number equals the constant operators met.
    bool visit (RootObject::Statement* node, int& numChanged) override
    {
        if (dynamic_cast<RootObject::BinaryOperatorBase*> (node) != nullptr && node->isConstant())
            ++numChanged;

        return false;
    }

    juce::String name = "Constant folding";
};

struct ReportingOwner  : public ScriptEngineOwner
{
    void setOptimisationReport (const juce::String& r) override    { report = r; }
    juce::String report;
};

} // namespace

TEST (Optimisation, PassesWalkFunctionsInlineFunctionsAndCallbacksAndReportWhatChanged)
{
    ReportingOwner owner;
    OrvoJavascriptEngine engine (&owner);
    engine.registerCallbackName ("onNoteOn", 0, 0.0);
    engine.getRootObject()->getSpecialData().optimizations.add (new CountingPass());

    ASSERT_TRUE (engine.execute ("var x = 1;\n"
                                 "function f() { return 1 + 2; }\n"
                                 "inline function g() { return 3 * 4; }\n"
                                 "function onNoteOn() { var y = 5 - 1 + x; }").wasOk());

    // The three are 1 + 2, 3 * 4 and 5 - 1. The last sits inside (5 - 1) + x, whose outer operator
    // reads a var and is not constant. Only the start is compared because the duration differs
    // from run to run.
    EXPECT_TRUE (owner.report.startsWith ("Constant folding: 3\nOptimization Duration: ")) << owner.report;
}

TEST (Optimisation, NoReportWhenNothingChanged)
{
    ReportingOwner owner;
    OrvoJavascriptEngine engine (&owner);
    engine.getRootObject()->getSpecialData().optimizations.add (new CountingPass());

    // x is a plain var, so x + 1 is not constant and the count stays 0.
    ASSERT_TRUE (engine.execute ("var x = 1; var y = x + 1;").wasOk());
    EXPECT_TRUE (owner.report.isEmpty());
}

TEST (Optimisation, ConstantTestsOfTheNodes)
{
    OrvoJavascriptEngine engine;
    ASSERT_TRUE (engine.execute ("const var n = 3; const var a = [1]; var x = 1;").wasOk());

    struct Case { const char* expression; bool constant; };
    // A const that holds a number is constant, so n * 2 is too. A const array is not, as its
    // elements can still change.
    const Case cases[] = { { "1 + 2", true }, { "1 + x", false }, { "n * 2", true }, { "a", false },
                           { "true ? 1 : 2", true }, { "isDefined(1)", true } };

    for (const auto& c : cases)
    {
        // Parsing against the engine's root lets the expression find n, a and x as the executed
        // script declared them.
        ScriptParser parser (c.expression, {}, engine.getRootObject());
        EXPECT_EQ (parser.parseExpression()->isConstant(), c.constant) << c.expression;
    }
}

TEST (Optimisation, ReplacingAChildHandsTheOldOneBackOrReportsItMissing)
{
    OrvoJavascriptEngine engine;
    ScriptParser parser ("if (x) { y = 1; } else { y = 2; }", {}, engine.getRootObject());
    auto block = parser.parseStatementList();
    auto* ifStatement = block->getChildStatement (0);
    auto* oldCondition = ifStatement->getChildStatement (0);

    // replaceChildStatement() swaps the pointers: on success the caller's pointer owns the old
    // condition. That keeps oldCondition alive for the reads of its location below, and a second
    // attempt fails because it is no longer a child.
    RootObject::StatementPtr replacement (new RootObject::LiteralValue (oldCondition->location, true));
    EXPECT_TRUE (ifStatement->replaceChildStatement (replacement, oldCondition));
    EXPECT_EQ (replacement.get(), oldCondition);
    EXPECT_TRUE (ifStatement->getChildStatement (0)->isConstant());

    RootObject::StatementPtr another (new RootObject::LiteralValue (oldCondition->location, 1));
    EXPECT_FALSE (ifStatement->replaceChildStatement (another, oldCondition));
}

TEST (OrvoJavascriptEngine, HoverTextShowsValuesThatDifferFromTheToken)
{
    OrvoJavascriptEngine engine;
    ASSERT_TRUE (engine.execute ("var x = 5;").wasOk());

    // The text is empty when the value reads just like the token, as for 5, and also when the
    // expression raises an error, as '5' - 1 does.
    EXPECT_EQ (engine.getHoverText ("x"), "x: 5");
    EXPECT_EQ (engine.getHoverText ("5"), "");
    EXPECT_EQ (engine.getHoverText ("'5' - 1"), "");
}

} // namespace orvo

namespace orvo
{
namespace
{

/** Puts a literal in place of the name on the left of every "<" that compares that name, as a
    pass that propagates known values would. The replaced name node is deleted at once.
*/
struct NameToLiteralPass  : public RootObject::JavascriptNamespace::OptimizationPass
{
    juce::String getPassName() const override   { return "Name to literal"; }

    bool visit (RootObject::Statement* node, int& numChanged) override
    {
        auto* op = dynamic_cast<RootObject::LessThanOp*> (node);

        if (op == nullptr || op->lhs->getVariableName() != name)
            return false;

        RootObject::StatementPtr literal (new RootObject::LiteralValue (op->lhs->location, value));

        // After a successful swap the local pointer owns the old name node, which dies when this
        // method returns. Code that kept a bare pointer to that operand would then read freed
        // memory.
        if (op->replaceChildStatement (literal, op->lhs.get()))
            ++numChanged;

        return false;
    }

    juce::Identifier name { "i" };
    juce::var value { 100 };
};

} // namespace

TEST (Optimisation, ALoopThatRanBeforeAPassFollowsTheOperandsThePassPutInItsCondition)
{
    // f() runs once in onInit, so its loop has read its shape before the pass changes it.
    OrvoJavascriptEngine engine;
    engine.getRootObject()->getSpecialData().optimizations.add (new NameToLiteralPass());

    ASSERT_TRUE (engine.execute ("function f() { var n = 0; for (var i = 0; i < 3; i++) n++; return n; }\n"
                                 "var first = f();").wasOk());

    auto result = juce::Result::ok();
    EXPECT_EQ ((int) engine.evaluate ("first", &result), 3);
    EXPECT_EQ ((int) engine.evaluate ("f()", &result), 0) << "the condition is 100 < 3 now";
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
}

TEST (Optimisation, PassesReachTheBodiesOfForInLoops)
{
    ReportingOwner owner;
    OrvoJavascriptEngine engine (&owner);
    engine.getRootObject()->getSpecialData().optimizations.add (new CountingPass());
    // 3 * 4 is the single operator in this script, so a count of 1 means that the walk entered the
    // loop body.
    ASSERT_TRUE (engine.execute ("var arr = [1, 2];\n"
                                 "inline function g() { for (e in arr) { return 3 * 4; } }").wasOk());

    EXPECT_TRUE (owner.report.startsWith ("Constant folding: 1\n")) << owner.report;
}

} // namespace orvo

namespace orvo
{
namespace
{

struct FunctionHoldingClass  : public ApiClass
{
    FunctionHoldingClass() : ApiClass (0) {}
    juce::Identifier getObjectName() const override     { return "Holder"; }
};

} // namespace

TEST (Optimisation, PassesReachTheFunctionsThatOnlyAnApiObjectHolds)
{
    // A function handed to an API object as a callback may be held nowhere else.
    ReportingOwner owner;
    OrvoJavascriptEngine engine (&owner);
    ASSERT_TRUE (engine.execute ("var keep = [function() { return 1 + 2; }];").wasOk());

    juce::ReferenceCountedObjectPtr<FunctionHoldingClass> api (new FunctionHoldingClass());
    api->addDebugReference (engine.evaluate ("keep[0]"));
    ASSERT_EQ (api->getDebugReferences().size(), 1);
    engine.registerApiClass (api.get());

    // The pass is added after the first script ran, and the second script has no operator. The one
    // node reported is therefore 1 + 2 inside the function that was given to the API object.
    engine.getRootObject()->getSpecialData().optimizations.add (new CountingPass());
    ASSERT_TRUE (engine.execute ("var unrelated = 0;").wasOk());

    EXPECT_TRUE (owner.report.startsWith ("Constant folding: 1\n")) << owner.report;
}

} // namespace orvo
