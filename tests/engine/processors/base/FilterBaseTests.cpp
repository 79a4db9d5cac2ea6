/*
 * Checks how a filter_base slot joins the sources of a FilterDataObject and how its coefficient
 * updates reach that object's updater. Binding through setExternalData adds the slot to the new
 * object and takes it out of the old one; sendCoefficientUpdateMessage then sends the slot's
 * position among the sources as the display value. The concurrent tests edit the binding or hold
 * the object's data lock on one thread while another sends, which shows that an update gives way
 * to an editing thread and does not wait for it.
 */
#include "engine/processors/base/filter_base.h"
#include "engine/foundation/complex_data/SliderPackData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace lattix::data
{
namespace
{

/** A filter slot whose curve is a gain of b0. */
struct GainSlot  : public filter_base
{
    orvo::FilterDataObject::DisplayCoefficients getDisplayCoefficients() override
    {
        orvo::FilterDataObject::DisplayCoefficients c;
        c.coefficients.coefficients[0] = 0.5f;
        c.numStages = 1;
        return c;
    }
};

constexpr auto filterType = DataType::FilterCoefficients;

/** A display value no send of a position can give. */
constexpr float untouched = -7.0f;

void clearLastDisplayValue (orvo::FilterDataObject& d)
{
    // Overwrites the last value, so that the next comparison can tell a sent update from a skipped
    // one.
    d.getUpdater().sendDisplayIndexMessage (untouched, juce::sendNotificationAsync, true);
}

} // namespace

TEST (FilterBase, RebindingLeavesTheOldObjectAndJoinsTheNewOne)
{
    orvo::FilterDataObject first, second;
    orvo::SliderPackData notAFilter;

    {
        GainSlot slot;
        slot.setExternalData (filterType, &first, 0);
        EXPECT_EQ (first.getNumFilters(), 1);
        EXPECT_EQ (slot.getBoundFilterData(), &first);

        slot.setExternalData (DataType::Table, &second, 0);
        EXPECT_EQ (second.getNumFilters(), 0) << "other data types are no filter slot";
        EXPECT_EQ (slot.getBoundFilterData(), &first);

        slot.setExternalData (filterType, &second, 0);
        EXPECT_EQ (first.getNumFilters(), 0);
        EXPECT_EQ (second.getNumFilters(), 1);

        // The type says filter but the object is a slider pack: the slot still leaves its old
        // object and ends up bound to nothing.
        slot.setExternalData (filterType, &notAFilter, 0);
        EXPECT_EQ (second.getNumFilters(), 0);
        EXPECT_EQ (slot.getBoundFilterData(), nullptr);

        // Bound once more so that the destructor at the end of the scope has a binding to undo.
        slot.setExternalData (filterType, &second, 0);
    }

    EXPECT_EQ (second.getNumFilters(), 0) << "a destroyed slot leaves its object";
}

TEST (FilterBase, ACoefficientUpdateSendsTheSlotsPositionAmongTheObjectsSources)
{
    orvo::FilterDataObject d;
    // a is bound first and gets position 0, b gets 1. The third slot joins no object, so its
    // update must leave the marker value in place.
    GainSlot a, b, unbound;
    a.setExternalData (filterType, &d, 0);
    b.setExternalData (filterType, &d, 0);

    struct Case { filter_base* slot; float expected; };

    for (const auto& c : { Case { &b, 1.0f }, Case { &a, 0.0f }, Case { &unbound, untouched } })
    {
        clearLastDisplayValue (d);
        c.slot->sendCoefficientUpdateMessage();
        EXPECT_EQ (d.getUpdater().getLastDisplayValue(), c.expected);
    }

    // The last source moves into the place of a removed one.
    a.setExternalData (filterType, nullptr, 0);
    clearLastDisplayValue (d);
    b.sendCoefficientUpdateMessage();
    // b sent 1 in the loop above and sends 0 now, so a position remembered from the time of
    // binding would be stale here.
    EXPECT_EQ (d.getUpdater().getLastDisplayValue(), 0.0f);
}

TEST (FilterBaseConcurrency, ACoefficientUpdateIsSkippedWhileAnotherThreadEditsTheSources)
{
    orvo::FilterDataObject d;
    GainSlot slot;
    slot.setExternalData (filterType, &d, 0);
    // Binding the same object twice must leave one entry, or the slot would be counted double.
    slot.setExternalData (filterType, &d, 0);
    ASSERT_EQ (d.getNumFilters(), 1);

    // The first flag tells the main thread that the write lock is held; without it the update
    // might run too early and prove nothing. The second lets the editor go.
    std::atomic<bool> locked { false }, release { false };

    std::thread editor ([&]
    {
        const orvo::SpinReadWriteLock::ScopedWriteLock sl (d.getDataLock());
        locked = true;

        while (! release.load())
            std::this_thread::yield();
    });

    while (! locked.load())
        std::this_thread::yield();

    clearLastDisplayValue (d);
    // The editor still holds the lock here. An update that waited for it would hang the test,
    // because release is set only after this call returns.
    slot.sendCoefficientUpdateMessage();
    EXPECT_EQ (d.getUpdater().getLastDisplayValue(), untouched);

    release = true;
    editor.join();

    // The thread that edits the list may tell it itself.
    {
        const orvo::SpinReadWriteLock::ScopedWriteLock sl (d.getDataLock());
        slot.sendCoefficientUpdateMessage();
    }

    EXPECT_EQ (d.getUpdater().getLastDisplayValue(), 0.0f);
}

// The message thread rebinds the slot between two objects and none, each time under the lock
// of the object it binds, while the audio thread sends coefficient updates without pause: no
// update reads the binding half-written. Run under ThreadSanitizer.
TEST (FilterBaseConcurrency, CoefficientUpdatesWhileTheSlotIsRebound)
{
    orvo::FilterDataObject first, second;
    GainSlot slot;
    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        while (! done.load())
            slot.sendCoefficientUpdateMessage();
    });

    orvo::FilterDataObject* const objects[] = { &first, &second, nullptr };

    // The index cycles through first, second and none. The last round, n = 2999, gives 2999 % 3 =
    // 2, the null entry, so both source lists must be empty at the end.
    for (int n = 0; n < 3000; ++n)
    {
        auto* next = objects[n % 3];

        if (next != nullptr)
        {
            const orvo::SpinReadWriteLock::ScopedWriteLock sl (next->getDataLock());
            slot.setExternalData (filterType, next, 0);
        }
        else
        {
            slot.setExternalData (filterType, nullptr, 0);
        }
    }

    // Has to come before the join, as the audio thread loops until it sees this flag.
    done = true;
    audio.join();

    EXPECT_EQ (slot.getBoundFilterData(), nullptr);
    EXPECT_EQ (first.getNumFilters() + second.getNumFilters(), 0);
}

} // namespace lattix::data
