/*
 * Runs short scripts against a four-sample buffer named b and compares the text of an expression's
 * value with the expected text. A row first executes its statements, then evaluates its expression
 * in the same engine, so it can change the buffer and look at the result.
 */
#include "language/interpreter/OrvoJavascriptEngine.h"
#include "engine/foundation/variant/VariantBuffer.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

struct BufferCase
{
    const char* code;
    const char* expression;
    const char* expected;
};

// A buffer [0, 0.5, -1, 0.25] named b: its methods are reached by name like any other
// object's, and the operators work on it in place.
const BufferCase bufferCases[] = {
    { "", "b.getMagnitude()", "1.0" },
    { "", "b.indexOfPeak()", "2" },
    { "", "b.getPeakRange().join(\",\")", "-1.0,0.5" },
    { "", "b.getNextZeroCrossing(0)", "2" },
    { "", "b.trim(1, 1).length", "2" },
    { "", "b.getSlice(1, 2)[1]", "-1.0" },
    { "b.normalise();", "b[1]", "0.5" },
    { "var c = b.toBase64(); b[0] = 0.75; b.fromBase64(c);", "b[0]", "0.0" },
    { "b[3] = 2;", "b[3]", "2.0" },
    { "b * 2;", "b[1]", "1.0" },
    { "", "b.length", "4" },
};

TEST (BufferScriptObject, MethodsAreCalledByNameFromScripts)
{
    for (const auto& c : bufferCases)
    {
        OrvoJavascriptEngine engine;
        auto* buffer = new juce::VariantBuffer (4);
        const float samples[] = { 0.0f, 0.5f, -1.0f, 0.25f };

        // The samples are written again for each row, because rows such as b[3] = 2 change the
        // buffer.
        for (int i = 0; i < 4; ++i)
            buffer->setSample (i, samples[i]);

        engine.registerNativeObject ("b", buffer);

        auto r = engine.execute (c.code);
        ASSERT_TRUE (r.wasOk()) << c.code << ": " << r.getErrorMessage();

        // An evaluation error comes back through this Result, not through the value, so it is
        // checked before the text.
        auto result = juce::Result::ok();
        const auto v = engine.evaluate (c.expression, &result);
        EXPECT_TRUE (result.wasOk()) << c.expression << ": " << result.getErrorMessage();
        EXPECT_EQ (v.toString(), juce::String (c.expected)) << c.code << " / " << c.expression;
    }
}

} // namespace
} // namespace orvo
