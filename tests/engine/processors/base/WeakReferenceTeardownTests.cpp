/*
 * Checks that JUCE weak references to a data holder and to a macro slot read null once the owning
 * object is deleted. Each test takes its references while the object lives, deletes it by setting
 * its unique_ptr to null, and only then reads them.
 */
#include "engine/main_controller/automation/MacroControlBroadcaster.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <memory>

namespace orvo
{
namespace
{

/** A holder with no data objects. */
struct EmptyHolder  : public kurn::ExternalDataHolder
{
    int getNumDataObjects (kurn::ExternalData::DataType) const override    { return 0; }
    Table* getTable (int) override                                  { return nullptr; }
    SliderPackData* getSliderPack (int) override                    { return nullptr; }
    MultiChannelAudioBuffer* getAudioFile (int) override            { return nullptr; }
    FilterDataObject* getFilterData (int) override                  { return nullptr; }
    SimpleRingBuffer* getDisplayBuffer (int) override               { return nullptr; }
};

} // namespace

// Without the master cleared, the shared holder outlives the object still pointing at it:
// a weak reference would hand out the deleted object.
TEST (WeakReferenceTeardown, WeakReferencesToDataHoldersReadEmptyOnceTheHolderIsGone)
{
    auto holder = std::make_unique<EmptyHolder>();
    juce::WeakReference<kurn::ExternalDataHolder> asHolder (holder.get());
    // The same object is watched through a second base type, so one deletion has to empty the
    // references of both types.
    juce::WeakReference<kurn::DataCountProvider> asProvider (holder.get());

    holder = nullptr;

    EXPECT_EQ (asHolder.get(), nullptr);
    EXPECT_EQ (asProvider.get(), nullptr);
}

TEST (WeakReferenceTeardown, WeakReferencesToMacroSlotsReadEmptyOnceTheirChainIsGone)
{
    testing::TestMainController mc;
    auto chain = std::make_unique<ModulatorSynthChain> (&mc, "Chain", 8);

    // The slot is reached through the chain and never deleted here itself, so deleting the chain
    // has to empty this reference as well.
    juce::WeakReference<MacroControlBroadcaster::MacroControlData> slot (chain->getMacroControlData (0));
    juce::WeakReference<MacroControlBroadcaster> broadcaster (chain.get());
    // Shows that the slot existed first; otherwise the null expected below would prove nothing.
    ASSERT_NE (slot.get(), nullptr);

    chain = nullptr;

    EXPECT_EQ (slot.get(), nullptr);
    EXPECT_EQ (broadcaster.get(), nullptr);
}

} // namespace orvo
