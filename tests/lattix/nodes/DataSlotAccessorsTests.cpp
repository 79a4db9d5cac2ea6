/*
 * Builds a node from each of four paths, takes its edited data slot and checks that the slot hands
 * out its object through the getter of its own kind, while the other getters return null. The
 * index passed in makes no difference, which is why 3 and -1 are tried beside 0.
 */
#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "lattix/core/WrapperNode.h"
#include "lattix/core/data/dynamic_base.h"
#include "lattix/nodes/NodeLibrary.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

namespace lattix
{

TEST (DataSlotAccessors, ASlotServesItsObjectOnlyAsItsOwnTypeAtEveryIndex)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate ("net");

    // Audio files and slider packs have no enumerator, since no case uses them; their getters have
    // to return null for each of the four nodes.
    enum Kind { displayBuffer, table, filter };
    struct Case { const char* path; Kind kind; };
    int i = 0;

    for (const auto& c : { Case { "core.oscillator", displayBuffer }, Case { "dynamics.comp", displayBuffer },
                           Case { "math.table", table }, Case { "filters.svf", filter } })
    {
        SCOPED_TRACE (c.path);
        auto* node = dynamic_cast<WrapperNode*> (network->createFromValueTree (false, nettest::makeNode (c.path, "n" + juce::String (i++)), true));
        ASSERT_NE (node, nullptr);
        auto* slot = static_cast<data::pimpl::dynamic_base*> (node->getEditedDataSlot());
        ASSERT_NE (slot, nullptr);

        auto* current = slot->getCurrentlyUsedData();
        ASSERT_NE (current, nullptr);
        EXPECT_EQ (current, slot->getInternalData()) << "an unbound slot uses its own object";

        for (int index : { 0, 3, -1 })
        {
            EXPECT_EQ (slot->getDisplayBuffer (index) != nullptr, c.kind == displayBuffer);
            EXPECT_EQ (slot->getTable (index) != nullptr, c.kind == table);
            EXPECT_EQ (slot->getFilterData (index) != nullptr, c.kind == filter);
            EXPECT_EQ (slot->getAudioFile (index), nullptr);
            EXPECT_EQ (slot->getSliderPack (index), nullptr);
        }

        if (c.kind == displayBuffer)
        {
            // A non-null result is not enough: even at index 7 the getter has to return the very
            // object the slot currently uses.
            EXPECT_EQ (slot->getDisplayBuffer (7), orvo::SimpleRingBuffer::fromComplexData (current));
        }
    }
}

} // namespace lattix
