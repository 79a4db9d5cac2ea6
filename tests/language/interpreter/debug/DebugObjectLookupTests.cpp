#include "language/interpreter/OrvoJavascriptEngine.h"
#include "language/interpreter/debug/DynamicDebugableObjectWrapper.h"

#include <gtest/gtest.h>

namespace orvo
{

// The debugger's look-up by token: an object value is wrapped under the token's name and the
// caller owns the wrapper; plain values, failing expressions and an empty token answer none.
TEST (EngineDebugObject, ATokenOfAnObjectIsWrappedAndOtherTokensAnswerNone)
{
    OrvoJavascriptEngine engine;
    ASSERT_TRUE (engine.execute ("var o = { \"a\": 1 }; var n = 5;").wasOk());
    engine.rebuildDebugInformation();

    std::unique_ptr<DebugableObjectBase> owned;
    auto* found = engine.getDebugObject ("o", owned);

    ASSERT_NE (found, nullptr);
    ASSERT_NE (owned, nullptr);
    EXPECT_EQ (found, owned.get());
    EXPECT_EQ (found->getObjectName().toString(), "o");
    EXPECT_EQ (found->getInstanceName().toString(), "o");

    auto* wrapper = dynamic_cast<DynamicDebugableObjectWrapper*> (found);
    ASSERT_NE (wrapper, nullptr);
    EXPECT_EQ (wrapper->getObject(), engine.evaluate ("o").getDynamicObject());

    for (auto* token : { "", "n", "n +", "missingName.x" })
    {
        EXPECT_EQ (engine.getDebugObject (token, owned), nullptr) << token;
        EXPECT_EQ (owned, nullptr) << token;
    }
}

} // namespace orvo
