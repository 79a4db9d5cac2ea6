/*
 * Runs small scripts that join and compare strings and checks the result as text, once from inside
 * a function and once at the top level. A last script doubles a string until the engine has to
 * stop it with an error.
 */
#include "language/interpreter/OrvoJavascriptEngine.h"

#include <gtest/gtest.h>

namespace orvo
{

// Operators on two strings read the texts where the values hold them: every operator must
// give what it gives on the texts, and a string with another kind still goes the general way.
TEST (StringOperator, TwoStringsGiveWhatTheirTextsGive)
{
    // Comparisons give a bool, whose text is "1" or "0". The literal for u + a is split because a
    // hex escape would take the letters "ab" as further digits.
    const struct { const char* expression; const char* expected; } cases[] = {
        { "a + b", "abcd" },
        { "a + a + b", "ababcd" },
        { "a + ''", "ab" },
        { "'' + ''", "" },
        { "a == 'ab'", "1" },
        { "a != b", "1" },
        { "a < b", "1" },
        { "b <= a", "0" },
        { "b > a", "1" },
        { "a >= a", "1" },
        { "u + a", "\xc3\xa4\xe2\x82\xac" "ab" },
        { "a + 1", "ab1" },
        { "1 + a", "1ab" },
        { "n + n", "22" },
    };

    for (const auto& c : cases)
    {
        OrvoJavascriptEngine engine;
        // Joining n with '' leaves it a string, so n + n must give "22" and not 4.
        const auto result = engine.execute (juce::String::fromUTF8 ("var a = 'ab'; var b = 'cd'; var n = '2'; n = n + '';\n"
                                                                    "var u = '\xc3\xa4\xe2\x82\xac';\n"
                                                                    "function f() { var x = a; var y = b; return ")
                                            + juce::String::fromUTF8 (c.expression) + "; }\nvar r = f(); var t = "
                                            + juce::String::fromUTF8 (c.expression) + ";");
        ASSERT_TRUE (result.wasOk()) << c.expression << ": " << result.getErrorMessage();
        EXPECT_EQ (engine.evaluate ("r").toString(), juce::String::fromUTF8 (c.expected)) << c.expression;
        EXPECT_EQ (engine.evaluate ("t").toString(), juce::String::fromUTF8 (c.expected)) << c.expression;
    }
}

TEST (StringOperator, ATextTooLongIsStillRefused)
{
    OrvoJavascriptEngine engine;
    // Eight characters doubled 64 times would be 2 to the power of 67, so the loop can only end in
    // the error.
    const auto result = engine.execute ("var s = 'abcdefgh'; for (var i = 0; i < 64; i++) s = s + s;");
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("String too long")) << result.getErrorMessage();
}

} // namespace orvo
