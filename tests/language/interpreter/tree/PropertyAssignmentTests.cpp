/*
 * Checks that getPropertySlot gives a reference to a property's own storage in a
 * juce::DynamicObject, adding a void property when the name is absent.
 */
#include "language/interpreter/tree/PropertyAssignment.h"

#include <gtest/gtest.h>

namespace orvo
{

TEST (PropertyAssignment, APropertySlotIsMadeOnceAsVoidAndLeavesTheOtherPropertiesAlone)
{
    juce::DynamicObject::Ptr o = new juce::DynamicObject();
    o->setProperty ("a", 1);
    o->setProperty ("b", "two");

    auto& slot = PropertyAssignment::getPropertySlot (*o, "c");
    EXPECT_TRUE (slot.isVoid());
    ASSERT_EQ (o->getProperties().size(), 3);
    EXPECT_TRUE (o->hasProperty ("c"));

    // No property is added while this reference is in use: the object keeps its values in an
    // array, and growing it could move them.
    slot = 3;
    EXPECT_EQ (&PropertyAssignment::getPropertySlot (*o, "c"), &slot) << "the same storage, not a second property";
    EXPECT_EQ (o->getProperties().size(), 3);
    EXPECT_EQ (o->getProperty ("c"), juce::var (3));

    // An existing property's slot is its storage, value untouched; the others keep their order.
    auto& a = PropertyAssignment::getPropertySlot (*o, "a");
    EXPECT_EQ (a, juce::var (1));
    a = 10;

    const juce::StringArray names { "a", "b", "c" };
    // The 10 was written through the slot only, and "c" comes last because it was added last.
    const juce::var values[] { 10, "two", 3 };

    for (int i = 0; i < names.size(); ++i)
    {
        EXPECT_EQ (o->getProperties().getName (i).toString(), names[i]);
        EXPECT_EQ (o->getProperties().getValueAt (i), values[i]) << names[i];
    }
}

} // namespace orvo
