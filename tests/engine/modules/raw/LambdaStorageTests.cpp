/*
 * Saves a value through a getter into a control tree and restores it through a setter, but only
 * from a tree whose id matches. Both functions are optional, and the second test runs without
 * them.
 */
#include "engine/modules/raw/LambdaStorage.h"

#include <gtest/gtest.h>

namespace raw
{
namespace
{

TEST (LambdaStorage, SavesItsIdAndValueAndRestoresOnlyItsOwnControl)
{
    float value = 0.25f;
    LambdaStorage<float> storage (nullptr, "Volume");
    // Both functions capture the local by reference, so it is declared before the storage and
    // outlives it.
    storage.setGetter ([&value] { return value; });
    storage.setSetter ([&value] (float v) { value = v; });

    const auto saved = storage.exportState();
    EXPECT_EQ (saved.getType().toString(), "Control");
    EXPECT_EQ (saved["id"].toString(), "Volume");
    EXPECT_TRUE (saved["value"].isDouble());
    // 0.25 is exact in binary, so the float survives the widening to double and can be compared
    // for equality.
    EXPECT_EQ ((double) saved["value"], 0.25);

    juce::ValueTree other ("Control");
    other.setProperty ("id", "Pan", nullptr);
    other.setProperty ("value", 0.75, nullptr);
    storage.restoreState (other);
    EXPECT_EQ (value, 0.25f) << "another parameter's control changes nothing";

    other.setProperty ("id", "Volume", nullptr);
    storage.restoreState (other);
    EXPECT_EQ (value, 0.75f);
}

TEST (LambdaStorage, WithoutFunctionsItSavesAVoidValueAndIgnoresValues)
{
    LambdaStorage<float> storage (nullptr, "Volume");
    EXPECT_TRUE (storage.exportState()["value"].isVoid());
    EXPECT_TRUE (storage.getValue().isVoid());

    storage.setValue (0.5);    // no setter: nothing happens
}

} // namespace
} // namespace raw
