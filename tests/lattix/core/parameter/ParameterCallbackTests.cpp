/*
 * Checks that a ParameterCallback hands a value to the one setter that staticCallback's index
 * picks at compile time, and drops the call when its object or function is null.
 */
#include "lattix/core/parameter/dynamic_base.h"

#include <gtest/gtest.h>

namespace
{
struct TwoParameterNode
{
    template <int P>
    void setParameter (double v) noexcept     { values[P] = v; }

    double values[2] = { 0.0, 0.0 };
};
}

TEST (ParameterCallback, StaticCallbackAppliesTheValueToItsIndexOfTheNode)
{
    using namespace lattix::parameter;
    TwoParameterNode node;

    const ParameterCallback first { &node, &staticCallback<TwoParameterNode, 0> };
    const ParameterCallback second { &node, &staticCallback<TwoParameterNode, 1> };

    EXPECT_EQ (first.getObject(), &node);

    first.call (0.25);
    second.call (-3.0);
    EXPECT_EQ (node.values[0], 0.25);
    EXPECT_EQ (node.values[1], -3.0);
}

TEST (ParameterCallback, CallDoesNothingWithoutObjectOrFunction)
{
    using namespace lattix::parameter;
    TwoParameterNode node;

    ParameterCallback noObject { nullptr, &staticCallback<TwoParameterNode, 0> };
    ParameterCallback noFunction { &node, nullptr };
    noObject.call (1.0);
    noFunction.call (1.0);
    // The object is still reported without a function, so a non-null getObject doesn't mean that a
    // call has an effect.
    EXPECT_EQ (noFunction.getObject(), &node);
    EXPECT_EQ (node.values[0], 0.0);

    // A dynamic_base forwards the value to its callback and also keeps it for getDisplayValue.
    dynamic_base target (ParameterCallback { &node, &staticCallback<TwoParameterNode, 1> });
    target.call (0.5);
    EXPECT_EQ (node.values[1], 0.5);
    EXPECT_EQ (target.getDisplayValue(), 0.5);
}
