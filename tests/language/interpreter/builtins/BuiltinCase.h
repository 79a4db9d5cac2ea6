#pragma once

#include "language/interpreter/OrvoJavascriptEngine.h"

#include <gtest/gtest.h>

namespace orvo
{

/** One row of a built-in class table: code to run, an expression evaluated after it and the
    text of its value (integers print as 3, doubles as 3.0), or the error text.
*/
struct BuiltinCase
{
    const char* code;
    const char* expression;
    const char* expected;
};

/** Runs a row in a fresh engine; answers the value's text or the error message. */
inline juce::String runBuiltinCase (const BuiltinCase& c)
{
    OrvoJavascriptEngine engine;
    auto r = engine.execute (juce::String::fromUTF8 (c.code));

    if (r.failed())
        return r.getErrorMessage();

    auto result = juce::Result::ok();
    const auto v = engine.evaluate (juce::String::fromUTF8 (c.expression), &result);

    if (result.failed())
        return result.getErrorMessage();

    return v.toString();
}

template <size_t N>
void expectBuiltinCases (const BuiltinCase (&cases)[N])
{
    for (const auto& c : cases)
        EXPECT_EQ (runBuiltinCase (c), juce::String::fromUTF8 (c.expected)) << c.code << " / " << c.expression;
}

} // namespace orvo
