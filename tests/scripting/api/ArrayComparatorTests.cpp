/*
 * Sorts script arrays with comparison functions written in script and checks the order that
 * results. Each table row runs in a fresh engine: its script leaves data, cmp and perhaps self as
 * globals, which the test reads back from the engine's root object and hands to sortWithFunction.
 * The sort works in place, so the outcome is read from the same array, as JSON text.
 */
#include "scripting/api/ArrayComparator.h"
#include "language/interpreter/RootObject.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

struct SortCase
{
    const char* name;
    const char* script;     // defines data, cmp and, optionally, self
    const char* sorted;     // the data as JSON afterwards, or the failure text
};

// The fraction rows need the sign of a small answer kept: 0.5 - 0.7 gives -0.2, which cut to a
// whole number would be 0 and count as equal. In the this-object row k is -1, so a - b is negated
// and 1, 3, 2 comes out as 3, 2, 1.
const SortCase sortCases[] = {
    { "ascending", "var data = [3, 1, 2]; var cmp = function(a, b) { return a - b; };", "[1, 2, 3]" },
    { "descending", "var data = [3, 1, 2]; var cmp = function(a, b) { return b - a; };", "[3, 2, 1]" },
    { "always 0 keeps the order", "var data = [3, 1, 2]; var cmp = function(a, b) { return 0; };", "[3, 1, 2]" },
    { "nothing returned keeps the order", "var data = [3, 1, 2]; var cmp = function(a, b) { };", "[3, 1, 2]" },
    { "equal keys keep their order",
      "var data = [[1, 'a'], [0, 'b'], [1, 'c'], [0, 'd']]; var cmp = function(a, b) { return a[0] - b[0]; };",
      "[[0, \"b\"], [0, \"d\"], [1, \"a\"], [1, \"c\"]]" },
    { "fractions count: less than 0 sorts before",
      "var data = [3, 1, 2]; var cmp = function(a, b) { return a < b ? -0.5 : 0.5; };", "[1, 2, 3]" },
    { "fractions of a difference", "var data = [0.7, 0.5, 0.6]; var cmp = function(a, b) { return a - b; };", "[0.5, 0.6, 0.7]" },
    { "a text answer by its leading number",
      "var data = [3, 1, 2]; var cmp = function(a, b) { return a < b ? '-1 before' : '1'; };", "[1, 2, 3]" },
    { "the this-object",
      "var data = [1, 3, 2]; var self = { k: -1 }; var cmp = function(a, b) { return this.k * (a - b); };", "[3, 2, 1]" },
    { "a script error stops the sort",
      "var data = [3, 1, 2]; var cmp = function(a, b) { return a + '5' - 1; };", "error" },
    { "not a function", "var data = [3, 1, 2]; var cmp = 4;", "not a function" },
    { "not an array", "var data = 5; var cmp = function(a, b) { return a - b; };", "not an array" },
};

} // namespace

TEST (ArrayComparator, SortWithFunctionOrdersByTheScriptsAnswer)
{
    for (const auto& c : sortCases)
    {
        SCOPED_TRACE (c.name);
        ScriptEngineOwner owner;
        OrvoJavascriptEngine engine (&owner);
        ASSERT_TRUE (engine.execute (c.script).wasOk());

        auto* root = engine.getRootObject();
        const auto data = root->getProperty ("data");
        const auto r = ArrayComparator::sortWithFunction (engine, data, root->getProperty ("cmp"), root->getProperty ("self"));

        // This row matches only part of the message, while the other failure rows compare it
        // whole. Here a + '5' makes a string, which the minus then refuses.
        if (juce::String (c.sorted) == "error")
        {
            EXPECT_TRUE (r.failed());
            EXPECT_TRUE (r.getErrorMessage().contains ("'-' is not allowed on the String type")) << r.getErrorMessage();
            // A failed sort leaves this array in its starting order, not half sorted.
            EXPECT_EQ (juce::JSON::toString (data, true), "[3, 1, 2]");
        }
        else if (r.failed())
        {
            // A row that expects an order but fails lands here too, so the mismatch shows its
            // error message.
            EXPECT_EQ (r.getErrorMessage(), c.sorted);
        }
        else
        {
            EXPECT_EQ (juce::JSON::toString (data, true), c.sorted);
        }
    }
}

TEST (ArrayComparator, ASortedArrayIsSeenByTheScriptThatHoldsIt)
{
    ScriptEngineOwner owner;
    OrvoJavascriptEngine engine (&owner);
    ASSERT_TRUE (engine.execute ("var data = [5, 4, 3, 2, 1, 0]; var alias = data; var cmp = function(a, b) { return a - b; };").wasOk());

    auto* root = engine.getRootObject();
    ASSERT_TRUE (ArrayComparator::sortWithFunction (engine, root->getProperty ("data"), root->getProperty ("cmp")).wasOk());
    // Both names refer to one array; sorting a copy would leave 5 down to 0 here.
    EXPECT_EQ (juce::JSON::toString (root->getProperty ("alias"), true), "[0, 1, 2, 3, 4, 5]");
}

} // namespace orvo
