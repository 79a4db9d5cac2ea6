/*
 * Checks the texts and child lists that parsed syntax trees offer for inspection. Each snippet is
 * parsed against an engine's root object but not executed, and the resulting nodes are examined
 * directly. Children are reached by index, and a null child marks the end of the list.
 */
#include "language/interpreter/debug/SyntaxTreeInspector.h"
#include "language/interpreter/parser/ScriptParser.h"
#include "language/interpreter/tree/ScopedStatementNodes.h"

#include <gtest/gtest.h>

namespace orvo
{

TEST (SyntaxTreeInspector, NodesGiveTheirDisplayTexts)
{
    const struct { const char* code; const char* text; } cases[] = {
        { "if (x) { y = 1; }", "if(...) (line 1)" },
        { "\n\nif (x) { y = 1; }", "if(...) (line 3)" },
        { "var v = 2;", "var v = [...] (line 1)" },
        { "x = 1;", " = " },
        { "Math.abs(1);", "Math.abs()" },
        { "a.b.c;", "a.b.c" },
        { "for (i = 0; i < 2; i++) { x = i; }", "loop {}" },
        { "while (x) x = 0;", "loop:  = " },
        { "\n{ x = 1; }", "{...} (Line 2)" },
        { "f(2);", "f()" },
        { "g(1);", "g()" },
        { "return 1;", "" },
    };

    for (auto& c : cases)
    {
        OrvoJavascriptEngine engine;
        // Running these definitions first gives the parser a root object that already holds f as a
        // function value and g as an inline function, so the two call rows cover both sorts.
        ASSERT_TRUE (engine.execute ("var x = 0; var y = 0; var a = {b: {c: 1}}; var f = function(n) { return n; }; var i = 0; inline function g(p) { return p; }").wasOk());

        // Declared outside the try block because it owns the tree: the node pointers taken below
        // are valid only while it lives.
        std::unique_ptr<OrvoJavascriptEngine::RootObject::BlockStatement> block;

        try
        {
            ScriptParser parser (c.code, {}, engine.getRootObject());
            block = parser.parseStatementList();
        }
        catch (const OrvoJavascriptEngine::RootObject::Error& e)
        {
            // A parse error ends the whole test here, so later rows are not tried.
            FAIL() << c.code << ": " << e.errorMessage;
        }

        ASSERT_NE (block, nullptr) << c.code;

        OrvoJavascriptEngine::RootObject::Statement* last = nullptr;

        for (int i = 0; auto* s = block->getChildStatement (i); ++i)
            last = s;

        ASSERT_NE (last, nullptr) << c.code;
        EXPECT_EQ (SyntaxTreeInspector::getDisplayText (*last), juce::String (c.text)) << c.code;
    }
}

TEST (SyntaxTreeInspector, ABlockOnTheFirstLineOfAFileIsLabelledWithTheFileName)
{
    OrvoJavascriptEngine engine;
    ScriptParser parser ("{ x = 1; }", "scripts/Lib.js", engine.getRootObject());
    auto block = parser.parseStatementList();
    auto* inner = block->getChildStatement (0);
    ASSERT_NE (inner, nullptr);

    EXPECT_EQ (SyntaxTreeInspector::getDisplayText (*inner), "Lib.js");

    ScriptParser mainParser ("{ x = 1; }", {}, engine.getRootObject());
    auto mainBlock = mainParser.parseStatementList();
    EXPECT_EQ (SyntaxTreeInspector::getDisplayText (*mainBlock->getChildStatement (0)), "{...} (Line 1)");
}

} // namespace orvo

namespace orvo
{

TEST (SyntaxTreeInspector, LoopsAndCaseClausesListTheirChildren)
{
    OrvoJavascriptEngine engine;
    ASSERT_TRUE (engine.execute ("var x = 0; var arr = [1, 2];").wasOk());

    // The plain for loop's 4 are its initialiser, condition, step and body; the if has its
    // condition and two branches. Only direct children count, so 1 + 2 is a single child of the
    // assignment.
    const struct { const char* code; int numChildren; } cases[] = {
        { "for (x = 0; x < 2; x++) { x; }", 4 },
        { "for (e in arr) { x = e; }", 2 },
        { "if (x) { x = 1; } else { x = 2; }", 3 },
        { "x = 1 + 2;", 2 },
    };

    for (auto& c : cases)
    {
        ScriptParser parser (c.code, {}, engine.getRootObject());
        auto block = parser.parseStatementList();
        auto* node = block->getChildStatement (0);
        ASSERT_NE (node, nullptr) << c.code;

        int n = 0;

        // The walk stops at the first null, so a gap in a node's child list would show up as too
        // low a count.
        while (node->getChildStatement (n) != nullptr)
            ++n;

        EXPECT_EQ (n, c.numChildren) << c.code;
        EXPECT_EQ (node->getChildStatement (c.numChildren), nullptr);
    }
}

} // namespace orvo
